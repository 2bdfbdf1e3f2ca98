/*
 * Turns calendar times into date and time text without heap use in the core formatters.
 * FormatLocalDate and FormatLocalTime take a time that is already local and write through TextOut,
 * which tracks the length and keeps the buffer terminated. The Z_String forms sit on top: they
 * convert UTC to local time, format into a stack buffer and assign the result. The Current forms
 * add a clock read in front of that.
 */
#include "foundation/DateTimeText.h"

#include "foundation/Z_String.h"
#include "platform/Clock.h"

namespace {

const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};
const char* const kWeekdays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Appends to a fixed buffer; text beyond the capacity is cut.
class TextOut {
 public:
  TextOut(char* out, size_t capacity) : out_(out), capacity_(capacity) {
    if (capacity_ > 0) out_[0] = '\0';
  }
  // Up to maxChars characters of s (a "%.Ns" slot); 0 means all.
  void Str(const char* s, size_t maxChars = 0) {
    for (size_t i = 0; s[i] && (maxChars == 0 || i < maxChars); ++i) Char(s[i]);
  }
  // A non-negative number with at least minDigits digits ("%0Nd" and "%.Nd").
  void Num(int v, int minDigits = 1) {
    // Ten digits are the most a 32-bit value needs. They are collected lowest first and written
    // out backwards.
    char digits[12];
    int n = 0;
    // Negating in unsigned arithmetic keeps the lowest int well defined, where -v would overflow.
    unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
    // The do loop runs at least once, so 0 still gives one digit.
    do {
      digits[n++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u);
    if (v < 0) Char('-');
    // Pads up to minDigits without ever cutting: 5 with 2 gives "05", while 123 with 2 stays
    // "123". A minus sign is not counted as a digit.
    for (int i = n; i < minDigits; ++i) Char('0');
    while (n > 0) Char(digits[--n]);
  }
  void Char(char c) {
    // Leaves room for the terminator and rewrites it after each character, so the text is complete
    // at every step. Once full, further characters are dropped and Length counts only what was
    // stored. With capacity 0 nothing is written at all.
    if (len_ + 1 < capacity_) {
      out_[len_++] = c;
      out_[len_] = '\0';
    }
  }
  size_t Length() const { return len_; }

 private:
  char* out_;
  size_t capacity_;
  size_t len_ = 0;
};

// A month outside 1..12 gives empty text instead of reading past the table, so a default
// Z_SystemTime with month 0 can still be formatted.
const char* MonthName(int month) { return month >= 1 && month <= 12 ? kMonths[month - 1] : ""; }
const char* WeekdayName(int day) { return day >= 0 && day <= 6 ? kWeekdays[day] : ""; }

}  // namespace

Z_SystemTime SystemTimeFromCivil(const platform::CivilTime& c) {
  Z_SystemTime t;
  t.year = static_cast<uint16_t>(c.year);
  t.month = static_cast<uint16_t>(c.month);
  t.dayOfWeek = static_cast<uint16_t>(c.dayOfWeek);
  t.day = static_cast<uint16_t>(c.day);
  t.hour = static_cast<uint16_t>(c.hour);
  t.minute = static_cast<uint16_t>(c.minute);
  t.second = static_cast<uint16_t>(c.second);
  t.milliseconds = static_cast<uint16_t>(c.millisecond);
  return t;
}

Z_SystemTime CurrentSystemTime() { return SystemTimeFromCivil(platform::NowUtc()); }

bool SystemTimeToLocal(const Z_SystemTime& utc, Z_SystemTime& local) {
  platform::CivilTime in;
  in.year = utc.year;
  in.month = utc.month;
  in.dayOfWeek = utc.dayOfWeek;
  in.day = utc.day;
  in.hour = utc.hour;
  in.minute = utc.minute;
  in.second = utc.second;
  in.millisecond = utc.milliseconds;
  platform::CivilTime out;
  // local is assigned only after the conversion succeeds, which LocalOrAsIs relies on. utc has
  // been copied by then, so both arguments may be the same object.
  if (!platform::UtcToLocal(in, out)) return false;
  local = SystemTimeFromCivil(out);
  return true;
}

size_t FormatLocalDate(char* out, size_t capacity, int format, const Z_SystemTime& t) {
  TextOut o(out, capacity);
  const char* month = MonthName(t.month);
  const char* weekday = WeekdayName(t.dayOfWeek);
  switch (format) {
    case 1:  // "%s, %s %d, %d"
    case 2:  // "%.3s, %.3s %d, %d"
      // Paired formats differ only in whether names are cut to three letters: "Thursday, July 4,
      // 2024" against "Thu, Jul 4, 2024". A limit of 0 means the full name.
      o.Str(weekday, format == 2 ? 3 : 0);
      o.Str(", ");
      o.Str(month, format == 2 ? 3 : 0);
      o.Char(' ');
      o.Num(t.day);
      o.Str(", ");
      o.Num(t.year);
      break;
    case 3:  // "%s %d, %d"
    case 4:  // "%.3s %d, %d"
      o.Str(month, format == 4 ? 3 : 0);
      o.Char(' ');
      o.Num(t.day);
      o.Str(", ");
      o.Num(t.year);
      break;
    case 5:  // "%d %s %d"
    case 6:  // "%d %.3s %d"
      o.Num(t.day);
      o.Char(' ');
      o.Str(month, format == 6 ? 3 : 0);
      o.Char(' ');
      o.Num(t.year);
      break;
    case 7:  // "%02d/%02d/%04d"
      o.Num(t.month, 2);
      o.Char('/');
      o.Num(t.day, 2);
      o.Char('/');
      o.Num(t.year, 4);
      break;
    case 8:  // "%02d.%02d.%04d"
      o.Num(t.day, 2);
      o.Char('.');
      o.Num(t.month, 2);
      o.Char('.');
      o.Num(t.year, 4);
      break;
    case 9:  // "%04d-%02d-%02d"
      o.Num(t.year, 4);
      o.Char('-');
      o.Num(t.month, 2);
      o.Char('-');
      o.Num(t.day, 2);
      break;
    default:
      o.Str("Unknown");
      break;
  }
  return o.Length();
}

size_t FormatLocalTime(char* out, size_t capacity, int format, const Z_SystemTime& t) {
  TextOut o(out, capacity);
  // Midnight and noon both read 12 and are told apart by the suffix: hour 0 is 12 AM, 12 is 12 PM
  // and 13 is 1 PM.
  int hour12 = (t.hour == 0 || t.hour == 12) ? 12 : (t.hour > 12 ? t.hour - 12 : t.hour);
  const char* half = t.hour < 12 ? "AM" : "PM";
  switch (format) {
    case 1:  // "%d:%.02d %s"
    case 2:  // "%d:%.02d:%.02d %s"
    case 3:  // "%d:%.02d:%.02d.%.03d %s"
      o.Num(hour12);
      o.Char(':');
      o.Num(t.minute, 2);
      // Formats 1 to 3 build on each other: 2 adds seconds, 3 adds milliseconds as well. Formats 4
      // to 6 repeat this with the 24-hour clock, whose hour is not padded.
      if (format >= 2) {
        o.Char(':');
        o.Num(t.second, 2);
      }
      if (format == 3) {
        o.Char('.');
        o.Num(t.milliseconds, 3);
      }
      o.Char(' ');
      o.Str(half);
      break;
    case 4:  // "%d:%.02d"
    case 5:  // "%d:%.02d:%.02d"
    case 6:  // "%d:%.02d:%.02d.%0.3d"
      o.Num(t.hour);
      o.Char(':');
      o.Num(t.minute, 2);
      if (format >= 5) {
        o.Char(':');
        o.Num(t.second, 2);
      }
      if (format == 6) {
        o.Char('.');
        o.Num(t.milliseconds, 3);
      }
      break;
    default:
      o.Str("Unknown");
      break;
  }
  return o.Length();
}

namespace {

Z_SystemTime LocalOrAsIs(const Z_SystemTime& utc) {
  Z_SystemTime local = utc;
  // The result can be ignored because a failed conversion leaves local as the copy of utc made
  // above.
  SystemTimeToLocal(utc, local);
  return local;
}

}  // namespace

void FormatDate(Z_String& out, int format, const Z_SystemTime& utc) {
  char text[256];
  FormatLocalDate(text, sizeof text, format, LocalOrAsIs(utc));
  out = text;
}

void FormatTime(Z_String& out, int format, const Z_SystemTime& utc) {
  char text[256];
  FormatLocalTime(text, sizeof text, format, LocalOrAsIs(utc));
  out = text;
}

// Date and time strings each read the clock separately, so a pair requested around midnight can
// belong to different days.
void CurrentDateString(Z_String& out, int format) { FormatDate(out, format, CurrentSystemTime()); }
void CurrentTimeString(Z_String& out, int format) { FormatTime(out, format, CurrentSystemTime()); }
