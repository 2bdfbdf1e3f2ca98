/*
 * Checks the engine's printf-like formatter, which takes a format and an array of typed arguments
 * and writes 16-bit text. Where the C library can print the same value, snprintf supplies the
 * expected text at run time. Wide text, bad input and cut output are compared with fixed results
 * instead. The helpers bring both sides to the same string type.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "foundation/Z_Formatter.h"
#include "foundation/Z_String.h"

namespace {

// The limit of 511 leaves one of the 512 units for the terminator. Print returns the full length
// even when it cuts, so the check catches a result that did not fit.
std::u16string Print(const char* format, const Z_FormatArg* args, uint32_t count) {
  char16_t out[512];
  const uint64_t n = Z_Formatter::Print(out, 511, format, args, count);
  EXPECT_LT(n, 511u);
  return std::u16string(out);
}

// Copies byte by byte without decoding, so it is right for ASCII text only.
std::u16string Widen(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

template <typename T>
std::u16string ViaPrintf(const char* format, T value) {
  char out[512];
  std::snprintf(out, sizeof out, format, value);
  return Widen(out);
}

}  // namespace

// Every format is checked against the C library's printf with the same value.
TEST(Formatter, IntegersMatchPrintf) {
  struct Case { const char* format; int value; };
  // Some pairs meet special rules: a precision switches off zero padding, so "%08.3d" of -7 is
  // "-007" after four spaces, and "%.0d" of 0 prints no digit at all.
  const Case cases[] = {
      {"%d", 0},        {"%d", -5},        {"%d", INT_MIN},   {"%i", 123},      {"%u", -1},
      {"%02d", 5},      {"%02d", -5},      {"%02d", 123},     {"%5d|", 42},     {"%-5d|", 42},
      {"%+d", 7},       {"% d", 7},        {"%.3d", 7},       {"%08.3d", -7},   {"%.0d", 0},
      {"%5.0d|", 0},    {"%x", 255},       {"%X", 0xBEEF},    {"%#x", 255},     {"%#x", 0},
      {"%08X", 0xABC},  {"%x", -1},        {"%o", 8},         {"%#o", 8},       {"%-+6d|", 3},
      {"[%3d]", 12345}, {"%hd", 5},        {"%hhu", 7},       {"%c", 'x'},      {"%3c|", 'y'},
      {"%-3c|", 'z'},   {"100%%", 0},
  };
  for (const Case& c : cases) {
    const Z_FormatArg arg(c.value);
    EXPECT_EQ(Print(c.format, &arg, 1), ViaPrintf(c.format, c.value)) << c.format << " " << c.value;
  }
  const Z_FormatArg wide[] = {Z_FormatArg(int64_t{-1234567890123}), Z_FormatArg(uint64_t{18446744073709551615u})};
  EXPECT_EQ(Print("%lld %llu", wide, 2), u"-1234567890123 18446744073709551615");
  // Narrow types are promoted to int first, as printf's arguments are.
  const Z_FormatArg narrow[] = {Z_FormatArg(int16_t{-1}), Z_FormatArg(char16_t{0xFFFF}), Z_FormatArg(uint8_t{200})};
  // The int16_t -1 becomes the int -1, which %u shows as 4294967295, while the unsigned 0xFFFF
  // stays 65535.
  EXPECT_EQ(Print("%u %d %d", narrow, 3), ViaPrintf("%u", -1) + u" 65535 200");
  // Each star takes its width from the argument before the value. A negative width means
  // left-aligned, so -4 and 7 give "7" and three spaces.
  const Z_FormatArg star[] = {Z_FormatArg(6), Z_FormatArg(42), Z_FormatArg(-4), Z_FormatArg(7)};
  EXPECT_EQ(Print("[%*d][%*d]", star, 4), u"[    42][7   ]");
}

TEST(Formatter, FloatsMatchPrintf) {
  const char* formats[] = {"%f", "%.2f", "%.0f", "%10.3f|", "%-10.2f|", "%+.1f", "%08.2f", "%e", "%g", "%.3g", "%E"};
  // 0.5 is an exact tie for "%.0f", and -2.675 has no exact binary form, so both show whether
  // rounding works on the stored value.
  const double values[] = {0.0, 3.14159265, -2.675, 0.5, 1e10, 123456.789, -0.001};
  for (const char* f : formats) {
    for (double v : values) {
      const Z_FormatArg arg(v);
      EXPECT_EQ(Print(f, &arg, 1), ViaPrintf(f, v)) << f << " " << v;
    }
  }
  const Z_FormatArg single(1.5f);
  EXPECT_EQ(Print("%.1f", &single, 1), u"1.5");
}

TEST(Formatter, NarrowTextMatchesPrintf) {
  // The precision cuts before the width pads: "%8.2s" of "abc" is six spaces and "ab".
  const char* formats[] = {"%s", "%.3s", "%.0s|", "%8s|", "%-8s|", "%8.2s|", "<%s>"};
  const char* values[] = {"", "abc", "abcdefgh", "Unit_Name 01"};
  for (const char* f : formats) {
    for (const char* v : values) {
      const Z_FormatArg arg(v);
      EXPECT_EQ(Print(f, &arg, 1), ViaPrintf(f, v)) << f << " " << v;
    }
  }
}

TEST(Formatter, WideAndNarrowArgumentsAreToldApartByType) {
  const Z_String name(u"Wide");
  const char16_t* wide = u"wïde";
  const Z_FormatArg args[] = {Z_FormatArg("narr\xC3\xB6w"), Z_FormatArg(wide), Z_FormatArg(name), Z_FormatArg(u'Z')};
  // The argument's own type decides how the text is read, so %s takes wide text and %S takes a
  // Z_String alike.
  EXPECT_EQ(Print("%s|%s|%S|%c", args, 4), u"narröw|wïde|Wide|Z");
  EXPECT_EQ(Print("%.4s|%.2ls|%6s", args, 3), u"narr|wï|  Wide");
  char16_t out[64];
  // The format may be 16-bit text too. Starting at the second argument puts the Z_String under %d.
  Z_Formatter::Print(out, 63, u"%s=%d \u00e9", args + 1, 2);
  EXPECT_EQ(std::u16string(out), u"wïde= é");  // a string given for %d prints nothing
}

TEST(Formatter, OddInputIsHarmless) {
  const Z_FormatArg one(5);
  const Z_FormatArg nullText(static_cast<const char*>(nullptr));
  EXPECT_EQ(Print("%d %d", &one, 1), u"5 ");       // missing argument prints nothing
  EXPECT_EQ(Print("%s", &one, 1), u"");            // mismatched argument prints nothing
  EXPECT_EQ(Print("%s", &nullText, 1), u"(null)");
  // %n uses up the only argument and leaves none for %d; otherwise the result would be "5".
  EXPECT_EQ(Print("%n%d", &one, 1), u"");          // %n consumes and writes nothing
  EXPECT_EQ(Print("50%", &one, 1), u"50%");        // a lone '%' at the end stays
  EXPECT_EQ(Print("%y", &one, 1), u"%y");          // unknown conversions stay as written
  EXPECT_EQ(Print("caf\xC3\xA9 \xF0\x9F\x98\x80", nullptr, 0), u"café 😀");  // UTF-8 literal text
}

TEST(Formatter, CutsAtTheLimitButCountsEverything) {
  // Filled without a zero, so the comparison below holds only if Print writes the terminator after
  // the fifth character.
  char16_t out[6] = {u'x', u'x', u'x', u'x', u'x', u'x'};
  const Z_FormatArg arg(123456789);
  // The returned 9 exceeds the limit of 5, which is how a caller learns that the text was cut.
  EXPECT_EQ(Z_Formatter::Print(out, 5, "%d", &arg, 1), 9u);
  EXPECT_EQ(std::u16string(out), u"12345");
}
