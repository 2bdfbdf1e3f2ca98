#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {
struct CivilTime;
}

class Z_String;

// A calendar time, as the system clock gives it.
struct Z_SystemTime {
  uint16_t year = 0;
  uint16_t month = 0;      // 1..12
  uint16_t dayOfWeek = 0;  // 0 = Sunday .. 6
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;
};

// The system clock now, in UTC.
Z_SystemTime CurrentSystemTime();
// The engine's time record from the platform clock's civil time.
Z_SystemTime SystemTimeFromCivil(const platform::CivilTime& civil);
// UTC to local time; false (out unchanged) when the time cannot be converted.
bool SystemTimeToLocal(const Z_SystemTime& utc, Z_SystemTime& local);

// Date formats 1..9 and time formats 1..6 of an already local time, written as
// narrow text into out (always terminated, cut at capacity); other formats read
// "Unknown". Answers the length written. These use no heap and no library
// formatting, so the crash handler can use them inside a signal handler.
size_t FormatLocalDate(char* out, size_t capacity, int format, const Z_SystemTime& local);
size_t FormatLocalTime(char* out, size_t capacity, int format, const Z_SystemTime& local);

// The same texts into a string (a Z_FixedString<255> at the call sites): FormatDate
// and FormatTime take a UTC time and show it in local time (the UTC time as it is
// when it cannot be converted); the Current forms take the system clock's time.
void FormatDate(Z_String& out, int format, const Z_SystemTime& utc);
void FormatTime(Z_String& out, int format, const Z_SystemTime& utc);
void CurrentDateString(Z_String& out, int format);
void CurrentTimeString(Z_String& out, int format);
