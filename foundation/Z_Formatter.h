#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

class Z_String;

// A printf-style format that must be known at compile time. Text that comes
// from data (file names, names read from files, peer text) can never become
// a format: it cannot be turned into a Z_FormatText.
template <typename Ch>
class Z_FormatText {
 public:
  consteval Z_FormatText(const Ch* text) : text_(text) {}
  const Ch* Get() const { return text_; }

 private:
  const Ch* text_;
};

// One formatting argument with its type kept, so a conversion never depends on
// how a platform passes variable arguments. Narrow text (UTF-8 const char*)
// and wide text (const char16_t*, Z_String) are told apart by their type, so
// "%s" prints either; integers keep their width so "%u" and "%x" of a negative
// int print its 32-bit form as printf does.
struct Z_FormatArg {
  enum class Kind : uint8_t { None, Signed, Unsigned, Float, Narrow, Wide, Pointer };

  Kind kind = Kind::None;
  uint8_t size = 0;  // bytes of an integer argument
  union {
    int64_t i;
    uint64_t u;
    double f;
    const char* narrow;
    const char16_t* wide;
    const void* pointer;
  };

  Z_FormatArg() : u(0) {}
  template <typename T>
    requires std::is_integral_v<T>
  Z_FormatArg(T v) : size(sizeof(T)) {
    if constexpr (std::is_signed_v<T>) {
      kind = Kind::Signed;
      i = v;
    } else {
      kind = Kind::Unsigned;
      u = v;
    }
  }
  template <typename T>
    requires std::is_enum_v<T>
  Z_FormatArg(T v) : Z_FormatArg(static_cast<std::underlying_type_t<T>>(v)) {}
  Z_FormatArg(double v) : kind(Kind::Float), f(v) {}
  Z_FormatArg(const char* s) : kind(Kind::Narrow), narrow(s) {}
  Z_FormatArg(const char16_t* s) : kind(Kind::Wide), wide(s) {}
  Z_FormatArg(const Z_String& s);
  Z_FormatArg(const void* p) : kind(Kind::Pointer), pointer(p) {}
  Z_FormatArg(std::nullptr_t) : kind(Kind::Pointer), pointer(nullptr) {}
};

// The engine's printf: UTF-16 output, standard printf behaviour for
// %d %i %u %o %x %X %c %s %f %F %e %E %g %G %a %A %p %% with the flags
// '-', '+', ' ', '#', '0', widths and precisions (also '*'). Length modifiers
// (h, hh, l, ll, L, j, z, t, I64, I32, w) are accepted and ignored: the
// argument's own type decides. %S is %s. %n writes nothing. A missing or
// mismatched argument prints nothing for its conversion.
class Z_Formatter {
 public:
  // Prints into out, which has room for limit units plus a terminator; output
  // past limit is cut. Returns the length the whole output would have.
  static uint64_t Print(char16_t* out, uint64_t limit, const char* format, const Z_FormatArg* args,
                        uint32_t count);
  static uint64_t Print(char16_t* out, uint64_t limit, const char16_t* format, const Z_FormatArg* args,
                        uint32_t count);
};
