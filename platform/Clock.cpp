/*
 * Reads the monotonic and the system clock and breaks seconds since 1970 into calendar fields.
 * NowUtc and LocalNowSignalSafe share FromEpoch, which does the arithmetic itself, while
 * UtcToLocal goes through the C library's time zone rules. RememberLocalOffset must run before
 * LocalNowSignalSafe, which otherwise answers UTC.
 */
#include "platform/Clock.h"

#include <atomic>
#include <ctime>

namespace platform {
namespace {

std::atomic<long> g_localOffsetSeconds{0};

// Days since 1970-01-01 to a civil date (proleptic Gregorian), without any library call
// so that it is safe inside a signal handler.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  // Counts days from 0000-03-01, so that a leap day falls at the end of a year. Day 0 gives z =
  // 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, which is 1 January 1970.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

CivilTime FromEpoch(int64_t seconds, int millisecond) {
  CivilTime t;
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  // Division truncates toward zero, so times before 1970 need a borrow: second -1 becomes day -1
  // and rest 86399, or 23:59:59 on 31 December 1969.
  if (rest < 0) {
    rest += 86400;
    days -= 1;
  }
  CivilFromDays(days, t.year, t.month, t.day);
  t.dayOfWeek = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  t.millisecond = millisecond;
  return t;
}

}  // namespace

uint64_t PerformanceCounter() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

int64_t PerformanceFrequency() { return 1000000000; }

uint32_t TickCountMs() { return static_cast<uint32_t>(PerformanceCounter() / 1000000ull); }

CivilTime NowUtc() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return FromEpoch(ts.tv_sec, static_cast<int>(ts.tv_nsec / 1000000));
}

bool UtcToLocal(const CivilTime& utc, CivilTime& local) {
  std::tm in{};
  in.tm_year = utc.year - 1900;
  in.tm_mon = utc.month - 1;
  in.tm_mday = utc.day;
  in.tm_hour = utc.hour;
  in.tm_min = utc.minute;
  in.tm_sec = utc.second;
  time_t seconds = timegm(&in);
  // The -1 of timegm is also the valid second before 1970, so it counts as a failure only outside
  // December 1969.
  if (seconds == static_cast<time_t>(-1) && !(utc.year == 1969 && utc.month == 12)) return false;
  std::tm out{};
  if (!localtime_r(&seconds, &out)) return false;
  local.year = out.tm_year + 1900;
  local.month = out.tm_mon + 1;
  local.day = out.tm_mday;
  local.dayOfWeek = out.tm_wday;
  local.hour = out.tm_hour;
  local.minute = out.tm_min;
  local.second = out.tm_sec;
  local.millisecond = utc.millisecond;
  return true;
}

void RememberLocalOffset() {
  time_t now = time(nullptr);
  std::tm local{};
  // A failed conversion keeps the offset remembered before.
  if (localtime_r(&now, &local)) g_localOffsetSeconds.store(local.tm_gmtoff);
}

CivilTime LocalNowSignalSafe() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return FromEpoch(static_cast<int64_t>(ts.tv_sec) + g_localOffsetSeconds.load(),
                   static_cast<int>(ts.tv_nsec / 1000000));
}

}  // namespace platform
