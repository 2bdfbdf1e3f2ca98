/*
 * Prints a printf-style format with typed arguments as UTF-16 text. Both Print overloads lead to
 * PrintImpl, which copies plain text, parses each '%' sequence into a Conversion, takes arguments
 * strictly in order and hands them to the Emit function for the conversion letter. Output goes
 * through one Sink, which stores what fits and counts everything, so printing and measuring share
 * the same path. Floating-point digits come from the C library; integers, text, characters and
 * pointers are laid out here.
 */
#include "foundation/Z_Formatter.h"

#include <cstdio>
#include <vector>

#include "foundation/Z_String.h"
#include "foundation/Z_Utf8.h"

// Only the pointer is stored, so the string must stay alive and unchanged until Print returns.
Z_FormatArg::Z_FormatArg(const Z_String& s) : kind(Kind::Wide), wide(s.GetWide()) {}

namespace {

// Keeps counting past the limit: with limit 3, "hello" stores "hel", puts the terminator at index
// 3 and answers 5. The buffer therefore needs limit + 1 units. With a null out it only counts.
class Sink {
 public:
  Sink(char16_t* out, uint64_t limit) : out_(out), limit_(limit) {}
  void Put(char16_t c) {
    if (out_ && pos_ < limit_) out_[pos_] = c;
    ++pos_;
  }
  void Repeat(char16_t c, int64_t n) {
    for (int64_t k = 0; k < n; ++k) Put(c);
  }
  uint64_t Finish() {
    if (out_) out_[pos_ < limit_ ? pos_ : limit_] = 0;
    return pos_;
  }

 private:
  char16_t* out_;
  uint64_t limit_;
  uint64_t pos_ = 0;
};

struct Conversion {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int64_t width = 0;
  int64_t precision = -1;  // -1: none given
  char conv = 0;
};

// Integer argument as printf reads it: narrower types promoted to int (their
// value kept), then read as 32 or 64 bits.
int64_t AsSigned(const Z_FormatArg& a) {
  switch (a.kind) {
    case Z_FormatArg::Kind::Signed:
    case Z_FormatArg::Kind::Unsigned:
      // Reading the low 32 bits as int keeps a uint8_t 200 as 200 and turns a uint32_t 4294967295
      // into -1.
      return a.size == 8 ? static_cast<int64_t>(a.u) : static_cast<int32_t>(a.u);
    case Z_FormatArg::Kind::Float: return static_cast<int64_t>(a.f);
    default: return 0;
  }
}

uint64_t AsUnsigned(const Z_FormatArg& a) {
  switch (a.kind) {
    case Z_FormatArg::Kind::Signed:
    case Z_FormatArg::Kind::Unsigned:
      return a.size == 8 ? a.u : static_cast<uint32_t>(a.u);
    // Going through int64_t lets a negative value wrap, so -1.0 gives 2^64 - 1; converting a
    // negative double straight to unsigned is undefined.
    case Z_FormatArg::Kind::Float: return static_cast<uint64_t>(static_cast<int64_t>(a.f));
    case Z_FormatArg::Kind::Pointer: return reinterpret_cast<uintptr_t>(a.pointer);
    default: return 0;
  }
}

bool IsNumber(const Z_FormatArg& a) {
  return a.kind == Z_FormatArg::Kind::Signed || a.kind == Z_FormatArg::Kind::Unsigned ||
         a.kind == Z_FormatArg::Kind::Float;
}

// Pads body (already with its sign/prefix split off) to the width.
void Emit(Sink& sink, const Conversion& s, const char* prefix, const char16_t* body, int64_t bodyLen,
          bool zeroPad) {
  int64_t prefixLen = 0;
  while (prefix[prefixLen]) ++prefixLen;
  // Zeros go between prefix and digits, spaces outside both: -42 in width 6 prints as "-00042", as
  // "   -42", or as "-42   " when left-aligned.
  const int64_t pad = s.width > prefixLen + bodyLen ? s.width - prefixLen - bodyLen : 0;
  if (!s.left && !zeroPad) sink.Repeat(u' ', pad);
  for (int64_t k = 0; k < prefixLen; ++k) sink.Put(static_cast<char16_t>(prefix[k]));
  if (!s.left && zeroPad) sink.Repeat(u'0', pad);
  for (int64_t k = 0; k < bodyLen; ++k) sink.Put(body[k]);
  if (s.left) sink.Repeat(u' ', pad);
}

void EmitInteger(Sink& sink, const Conversion& s, const Z_FormatArg& a) {
  if (!IsNumber(a) && a.kind != Z_FormatArg::Kind::Pointer) return;
  bool negative = false;
  uint64_t v;
  if (s.conv == 'd' || s.conv == 'i') {
    const int64_t sv = AsSigned(a);
    negative = sv < 0;
    // Negating in unsigned arithmetic also yields the magnitude of the lowest 64-bit value, where
    // negating sv itself would overflow.
    v = negative ? 0 - static_cast<uint64_t>(sv) : static_cast<uint64_t>(sv);
  } else {
    v = AsUnsigned(a);
  }
  const unsigned base = s.conv == 'o' ? 8 : (s.conv == 'x' || s.conv == 'X') ? 16 : 10;
  const char* digitSet = s.conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";

  // At most 64 digits after the precision check below, plus one octal zero, fit in 80. A 64-bit
  // value has at most 22 octal digits, which fit in the 24 of reversed.
  char16_t digits[80];
  int64_t n = 0;
  char16_t reversed[24];
  int64_t r = 0;
  for (uint64_t t = v; t != 0; t /= base) reversed[r++] = static_cast<char16_t>(digitSet[t % base]);
  // The loop above yields no digits for 0, so the default minimum of 1 supplies the "0"; an
  // explicit precision of 0 prints no digit.
  const int64_t minDigits = s.precision >= 0 ? s.precision : 1;
  if (minDigits > 64) return;  // no format the engine uses asks for this
  for (int64_t k = r; k < minDigits; ++k) digits[n++] = u'0';
  while (r > 0) digits[n++] = reversed[--r];
  // Adds one leading zero unless there is one: "%#o" of 8 gives "010", and "%#.0o" of 0 still
  // gives "0".
  if (s.alt && s.conv == 'o' && (n == 0 || digits[0] != u'0')) {
    for (int64_t k = n; k > 0; --k) digits[k] = digits[k - 1];
    digits[0] = u'0';
    ++n;
  }

  const char* prefix = "";
  if (s.conv == 'd' || s.conv == 'i') {
    prefix = negative ? "-" : s.plus ? "+" : s.space ? " " : "";
  } else if (s.alt && v != 0 && s.conv == 'x') {
    prefix = "0x";
  } else if (s.alt && v != 0 && s.conv == 'X') {
    prefix = "0X";
  }
  // A given precision switches the zero flag off: "%08.3d" of 5 prints five spaces and "005".
  Emit(sink, s, prefix, digits, n, s.zero && !s.left && s.precision < 0);
}

void EmitFloat(Sink& sink, const Conversion& s, const Z_FormatArg& a) {
  if (!IsNumber(a)) return;
  const double v = a.kind == Z_FormatArg::Kind::Float ? a.f
                   : a.kind == Z_FormatArg::Kind::Signed ? static_cast<double>(AsSigned(a))
                                                         : static_cast<double>(AsUnsigned(a));
  // The C library's conversion gives the exact printf digits and rounding.
  char pattern[32];
  int k = 0;
  pattern[k++] = '%';
  if (s.left) pattern[k++] = '-';
  if (s.plus) pattern[k++] = '+';
  if (s.space) pattern[k++] = ' ';
  if (s.alt) pattern[k++] = '#';
  if (s.zero) pattern[k++] = '0';
  pattern[k++] = '*';
  pattern[k++] = '.';
  pattern[k++] = '*';
  pattern[k++] = s.conv;
  pattern[k] = 0;
  const int width = static_cast<int>(s.width > 100000 ? 100000 : s.width);
  // Without a precision the default is 6, but 'a' and 'A' pass -1, which the C library reads as
  // not given and so prints the digits the value needs.
  const int precision = static_cast<int>(s.precision < 0 ? (s.conv == 'a' || s.conv == 'A' ? -1 : 6)
                                                        : s.precision > 1000 ? 1000 : s.precision);
  char small[128];
  int len = std::snprintf(small, sizeof small, pattern, width, precision, v);
  if (len < 0) return;
  const char* text = small;
  std::vector<char> big;
  // len leaves out the terminator, so 128 characters already need the larger buffer; "%f" of 1e300
  // takes 308.
  if (static_cast<size_t>(len) >= sizeof small) {
    big.resize(static_cast<size_t>(len) + 1);
    std::snprintf(big.data(), big.size(), pattern, width, precision, v);
    text = big.data();
  }
  for (int c = 0; c < len; ++c) sink.Put(static_cast<char16_t>(static_cast<uint8_t>(text[c])));
}

void EmitText(Sink& sink, const Conversion& s, const Z_FormatArg& a) {
  // The precision counts UTF-16 units of output, not bytes, and cuts "(null)" as well: "%.3s" of a
  // null text prints "(nu".
  const uint64_t maxUnits = s.precision >= 0 ? static_cast<uint64_t>(s.precision) : UINT64_MAX;
  const char16_t* wide = nullptr;
  const char* narrow = nullptr;
  if (a.kind == Z_FormatArg::Kind::Wide) {
    wide = a.wide ? a.wide : u"(null)";
  } else if (a.kind == Z_FormatArg::Kind::Narrow) {
    narrow = a.narrow ? a.narrow : "(null)";
  } else if (a.kind == Z_FormatArg::Kind::Pointer && !a.pointer) {
    narrow = "(null)";
  } else {
    return;
  }
  uint64_t len = 0;
  if (wide) {
    while (len < maxUnits && wide[len]) ++len;
  } else {
    uint64_t bytes = 0;
    while (narrow[bytes]) ++bytes;
    // Called without a buffer to get the length in UTF-16 units, which the padding needs before
    // any text is put. Narrow text must be terminated even when a precision is given.
    len = Z_Utf8::ToUtf16(nullptr, 0, narrow, bytes);
    if (len > maxUnits) len = maxUnits;
  }
  const int64_t pad = s.width > static_cast<int64_t>(len) ? s.width - static_cast<int64_t>(len) : 0;
  if (!s.left) sink.Repeat(u' ', pad);
  if (wide) {
    for (uint64_t k = 0; k < len; ++k) sink.Put(wide[k]);
  } else {
    uint64_t pos = 0, done = 0;
    while (done < len) {
      const uint32_t cp = Z_Utf8::DecodeOne(narrow, UINT64_MAX, pos);
      if (cp >= 0x10000) {
        // Splits a code point into a surrogate pair: U+1F600 gives D83D and DE00. Each half counts
        // as one unit, so the output stays at the len used for the padding.
        sink.Put(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        if (++done == len) break;
        sink.Put(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
      } else {
        sink.Put(static_cast<char16_t>(cp));
      }
      ++done;
    }
  }
  if (s.left) sink.Repeat(u' ', pad);
}

void EmitChar(Sink& sink, const Conversion& s, const Z_FormatArg& a) {
  if (a.kind != Z_FormatArg::Kind::Signed && a.kind != Z_FormatArg::Kind::Unsigned) return;
  // A narrow char is a byte: its value, not its sign extension.
  const char16_t c = a.size == 1 ? static_cast<char16_t>(static_cast<uint8_t>(a.u)) : static_cast<char16_t>(a.u);
  const int64_t pad = s.width > 1 ? s.width - 1 : 0;
  if (!s.left) sink.Repeat(u' ', pad);
  sink.Put(c);
  if (s.left) sink.Repeat(u' ', pad);
}

void EmitPointer(Sink& sink, const Conversion& s, const Z_FormatArg& a) {
  if (a.kind != Z_FormatArg::Kind::Pointer) return;
  Conversion t = s;
  if (!a.pointer) {
    // A precision would cut the text: "%.2p" would print "(n". The width still applies.
    t.precision = -1;
    Z_FormatArg text("(nil)");
    EmitText(sink, t, text);
    return;
  }
  t.conv = 'x';
  t.alt = true;
  EmitInteger(sink, t, a);
}

// Reads the next unit of the format: narrow formats are UTF-8.
uint32_t NextUnit(const char* f, uint64_t& pos) { return Z_Utf8::DecodeOne(f, UINT64_MAX, pos); }
// Wide formats pass unit by unit, surrogate halves included, so the splitting of code points in
// PrintImpl serves narrow formats.
uint32_t NextUnit(const char16_t* f, uint64_t& pos) { return f[pos++]; }

template <typename Ch>
uint64_t PrintImpl(char16_t* out, uint64_t limit, const Ch* format, const Z_FormatArg* args, uint32_t count) {
  Sink sink(out, limit);
  if (!format) return sink.Finish();
  uint32_t next = 0;
  const Z_FormatArg none;
  // Past the last argument this gives one of kind None, which the Emit functions refuse and
  // AsSigned reads as 0 for a '*'.
  auto take = [&]() -> const Z_FormatArg& { return next < count ? args[next++] : none; };
  uint64_t pos = 0;
  while (format[pos]) {
    if (format[pos] != Ch('%')) {
      const uint32_t cp = NextUnit(format, pos);
      if (cp >= 0x10000) {
        sink.Put(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        sink.Put(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
      } else {
        sink.Put(static_cast<char16_t>(cp));
      }
      continue;
    }
    const uint64_t start = pos++;
    Conversion s;
    for (;; ++pos) {
      const Ch c = format[pos];
      if (c == Ch('-')) s.left = true;
      else if (c == Ch('+')) s.plus = true;
      else if (c == Ch(' ')) s.space = true;
      else if (c == Ch('#')) s.alt = true;
      else if (c == Ch('0')) s.zero = true;
      else break;
    }
    if (format[pos] == Ch('*')) {
      ++pos;
      // A '*' takes its argument before the value does, so the order is width, precision, value. A
      // width of -8 means left-aligned in 8.
      s.width = AsSigned(take());
      if (s.width < 0) {
        s.left = true;
        s.width = -s.width;
      }
    } else {
      while (format[pos] >= Ch('0') && format[pos] <= Ch('9')) {
        // The value stops growing once it reaches 1000000, which rules out overflow, while the
        // remaining digits are still consumed.
        if (s.width < 1000000) s.width = s.width * 10 + (format[pos] - Ch('0'));
        ++pos;
      }
    }
    if (format[pos] == Ch('.')) {
      ++pos;
      s.precision = 0;
      if (format[pos] == Ch('*')) {
        ++pos;
        s.precision = AsSigned(take());
        if (s.precision < 0) s.precision = -1;
      } else {
        while (format[pos] >= Ch('0') && format[pos] <= Ch('9')) {
          if (s.precision < 1000000) s.precision = s.precision * 10 + (format[pos] - Ch('0'));
          ++pos;
        }
      }
    }
    for (;;) {
      const Ch c = format[pos];
      if (c == Ch('h') || c == Ch('l') || c == Ch('L') || c == Ch('j') || c == Ch('z') || c == Ch('t') ||
          c == Ch('q') || c == Ch('w')) {
        // Skipped without effect, because the argument carries its own size. The look-ahead below
        // stops at the first mismatch and so does not read past the terminator.
        ++pos;
      } else if (c == Ch('I') && ((format[pos + 1] == Ch('6') && format[pos + 2] == Ch('4')) ||
                                  (format[pos + 1] == Ch('3') && format[pos + 2] == Ch('2')))) {
        pos += 3;
      } else {
        break;
      }
    }
    const Ch conv = format[pos];
    if (conv == 0) {  // a lone '%' at the end prints as it stands
      for (uint64_t k = start; k < pos; ++k) sink.Put(static_cast<char16_t>(format[k]));
      break;
    }
    ++pos;
    // Without this test the cast could turn a wide unit into an unrelated letter: U+0164 would
    // become 0x64, which is 'd'. As '?' it reaches the default case.
    s.conv = conv < 0x80 ? static_cast<char>(conv) : '?';
    switch (s.conv) {
      case 'd': case 'i': case 'u': case 'o': case 'x': case 'X':
        EmitInteger(sink, s, take());
        break;
      case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
        EmitFloat(sink, s, take());
        break;
      case 's': case 'S':
        EmitText(sink, s, take());
        break;
      case 'c': case 'C':
        EmitChar(sink, s, take());
        break;
      case 'p':
        EmitPointer(sink, s, take());
        break;
      case 'n':
        // The argument is consumed so that later conversions stay aligned, but nothing is written
        // through it.
        take();
        break;
      case '%':
        sink.Put(u'%');
        break;
      default:  // unknown conversions print as they stand
        // No argument is taken for the unknown letter, so the next conversion gets it.
        for (uint64_t k = start; k < pos; ++k) sink.Put(static_cast<char16_t>(format[k]));
        break;
    }
  }
  return sink.Finish();
}

}  // namespace

// A result greater than limit tells the caller that the text was cut.
uint64_t Z_Formatter::Print(char16_t* out, uint64_t limit, const char* format, const Z_FormatArg* args,
                            uint32_t count) {
  return PrintImpl(out, limit, format, args, count);
}

uint64_t Z_Formatter::Print(char16_t* out, uint64_t limit, const char16_t* format, const Z_FormatArg* args,
                            uint32_t count) {
  return PrintImpl(out, limit, format, args, count);
}
