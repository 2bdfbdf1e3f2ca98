#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cfloat>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "foundation/CpuInfo.h"
#include "foundation/DateTimeText.h"
#include "foundation/TimeUtil.h"
#include "foundation/Z_FixedString.h"
#include "foundation/Z_RateMeter.h"
#include "foundation/Z_RunningAverage.h"
#include "foundation/Z_RunningAverageU32.h"
#include "foundation/Z_Timer.h"

namespace {

class FpuModeScope {
 public:
  FpuModeScope() : saved_(_mm_getcsr()) { SetFpuMode(); }
  ~FpuModeScope() { _mm_setcsr(saved_); }

 private:
  unsigned saved_;
};

TEST(Clock, WrapDifferences) {
  EXPECT_EQ(ElapsedTicks(5, 10), 0xFFFFFFFAu);  // 2^32 - 6
  EXPECT_EQ(ElapsedTicks(10, 5), 5u);
  EXPECT_EQ(ElapsedTicks(7, 7), 0u);
  EXPECT_EQ(ElapsedGameTime(3, 0xFFFFFFFFu), 3u);
  EXPECT_EQ(Difference64(10, 5), 0x7FFFFFFFFFFFFFFAull);  // 2^63 - 6
  EXPECT_EQ(Difference64(5, 10), 5u);
  // The comparison is signed: from "negative" to positive counts as forward.
  EXPECT_EQ(Difference64(0xFFFFFFFFFFFFFFFFull, 1), 2u);
  // 32-bit times widen to 64 bits before the difference, so a 32-bit wrap goes the
  // 2^63 - 1 way round; its low 32 bits are one short of the true step.
  EXPECT_EQ(Z_Timer::Difference(0xFFFFFFF0u, 0x10u), 0x7FFFFFFFFFFFFFFFull + 0x10u - 0xFFFFFFF0ull);
  EXPECT_EQ(static_cast<uint32_t>(Z_Timer::Difference(0xFFFFFFF0u, 0x10u)), 0x1Fu);
}

TEST(Clock, TimerNeverGoesBackAcrossThreads) {
  Z_Timer timer;
  uint64_t start = timer.GetTime();
  auto reader = [&timer] {
    uint64_t last = 0;
    for (int i = 0; i < 20000; ++i) {
      uint64_t now = timer.GetTime();
      ASSERT_GE(now, last);
      last = now;
    }
  };
  std::thread a(reader), b(reader);
  a.join();
  b.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  uint64_t elapsed = timer.ElapsedSince(start);
  EXPECT_GE(elapsed, 19u);
  EXPECT_LT(elapsed, 5000u);
  EXPECT_GT(SecondsSince(ReadPerformanceCounter() - 1000000), 0.0009f);
}

// A rate meter on a clock the test moves.
class SteppedRateMeter : public Z_RateMeter {
 public:
  using Z_RateMeter::Z_RateMeter;
  uint32_t now = 1000;

 protected:
  uint32_t NowMs() override { return now; }
};

TEST(Clock, RateMeterSettlesOverItsWindow) {
  FpuModeScope mode;
  SteppedRateMeter meter(2.0f);
  meter.Start();
  float rate = 0;
  for (int i = 0; i < 12; ++i) {
    meter.now += 500;
    rate = meter.Update(100);
  }
  EXPECT_FLOAT_EQ(rate, 200.0f);

  // Without a window the rate is this update's amount over its own interval.
  SteppedRateMeter instant(0.0f);
  instant.Start();
  instant.now += 250;
  EXPECT_FLOAT_EQ(instant.Update(50), 200.0f);
  // No time passed: the largest float for an amount, 0 for none.
  EXPECT_EQ(instant.Update(10), FLT_MAX);
  EXPECT_EQ(instant.Update(0), 0.0f);

  SteppedRateMeter fresh(2.0f);
  EXPECT_EQ(fresh.Update(5), FLT_MAX);  // starts itself; no time has passed
  EXPECT_TRUE(fresh.Started());
  // The clock wrapped between updates: 512 ms pass, counted as 511 (see above).
  SteppedRateMeter wrapping(0.0f);
  wrapping.now = 0xFFFFFF00u;
  wrapping.Start();
  wrapping.now = 0x100u;
  EXPECT_NEAR(wrapping.Update(511), 1000.0f, 0.01f);
}

TEST(Clock, RunningAverages) {
  FpuModeScope mode;
  Z_RunningAverage f;
  f.Reset(3);
  const float kFloatExpected[] = {1.0f, 1.5f, 2.0f, 2.6666665f};
  for (int i = 0; i < 4; ++i) {
    f.AddSample(static_cast<float>(i + 1));
    EXPECT_EQ(f.average, kFloatExpected[i]) << i;
  }
  Z_RunningAverage noWindow;
  noWindow.AddSample(4.0f);
  noWindow.AddSample(9.0f);
  EXPECT_EQ(noWindow.average, 9.0f);

  Z_RunningAverageU32 u;
  u.Reset(4);
  const uint32_t kSamples[] = {4, 8, 12, 16};
  const uint32_t kUnsignedExpected[] = {4, 6, 8, 8};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(u.AddSample(kSamples[i]), kUnsignedExpected[i]) << i;
  EXPECT_EQ(u.count, 4u);
  // The count keeps counting; wrapping to 0 starts over with the sample.
  u.count = 0xFFFFFFFFu;
  EXPECT_EQ(u.AddSample(40), 40u);
  EXPECT_EQ(u.sum, 40u);
}

TEST(Clock, SplitMilliseconds) {
  FpuModeScope mode;
  const struct {
    uint32_t ms, h, m, s;
  } kCases[] = {{0, 0, 0, 0},         {999, 0, 0, 0},       {1000, 0, 0, 1},  {61000, 0, 1, 1},
                {3600000, 1, 0, 0},   {3725000, 1, 2, 5},   {59999, 0, 0, 59}};
  for (const auto& k : kCases) {
    uint32_t h = 9, m = 9, s = 9;
    SplitMilliseconds(k.ms, h, m, s);
    EXPECT_EQ(h, k.h) << k.ms;
    EXPECT_EQ(m, k.m) << k.ms;
    // The float steps truncate, so a whole second can come out one short.
    EXPECT_LE(s, k.s) << k.ms;
    EXPECT_GE(s + 1, k.s) << k.ms;
  }
}

Z_SystemTime At(int year, int month, int day, int weekday, int hour, int minute, int second, int ms) {
  Z_SystemTime t;
  t.year = static_cast<uint16_t>(year);
  t.month = static_cast<uint16_t>(month);
  t.day = static_cast<uint16_t>(day);
  t.dayOfWeek = static_cast<uint16_t>(weekday);
  t.hour = static_cast<uint16_t>(hour);
  t.minute = static_cast<uint16_t>(minute);
  t.second = static_cast<uint16_t>(second);
  t.milliseconds = static_cast<uint16_t>(ms);
  return t;
}

TEST(Clock, DateTexts) {
  Z_SystemTime t = At(2003, 1, 5, 0, 15, 5, 9, 7);  // Sunday 5 January 2003
  const char* kExpected[] = {"Unknown",          "Sunday, January 5, 2003", "Sun, Jan 5, 2003", "January 5, 2003",
                             "Jan 5, 2003",      "5 January 2003",          "5 Jan 2003",       "01/05/2003",
                             "05.01.2003",       "2003-01-05",              "Unknown"};
  for (int format = 0; format <= 10; ++format) {
    char out[255];
    FormatLocalDate(out, sizeof out, format, t);
    EXPECT_STREQ(out, kExpected[format]) << format;
  }
  // Cut at the capacity, always terminated.
  char small[6];
  EXPECT_EQ(FormatLocalDate(small, sizeof small, 9, t), 5u);
  EXPECT_STREQ(small, "2003-");
}

TEST(Clock, TimeTexts) {
  const struct {
    int hour, minute, second, ms, format;
    const char* text;
  } kCases[] = {{13, 5, 0, 0, 1, "1:05 PM"},        {0, 30, 0, 0, 1, "12:30 AM"},     {12, 0, 0, 0, 1, "12:00 PM"},
                {11, 59, 0, 0, 1, "11:59 AM"},      {15, 5, 9, 0, 2, "3:05:09 PM"},   {9, 8, 7, 6, 3, "9:08:07.006 AM"},
                {0, 7, 0, 0, 4, "0:07"},            {23, 59, 58, 0, 5, "23:59:58"},   {1, 2, 3, 45, 6, "1:02:03.045"},
                {1, 2, 3, 4, 7, "Unknown"}};
  for (const auto& k : kCases) {
    char out[255];
    FormatLocalTime(out, sizeof out, k.format, At(2003, 1, 5, 0, k.hour, k.minute, k.second, k.ms));
    EXPECT_STREQ(out, k.text) << k.format;
  }
}

TEST(Clock, UtcConvertsToLocalTime) {
  const char* oldTz = std::getenv("TZ");
  std::string saved = oldTz ? oldTz : "";
  setenv("TZ", "UTC-2", 1);  // two hours east of UTC, no summer time
  tzset();
  Z_SystemTime local;
  ASSERT_TRUE(SystemTimeToLocal(At(2003, 1, 5, 0, 23, 30, 0, 250), local));
  EXPECT_EQ(local.day, 6);
  EXPECT_EQ(local.dayOfWeek, 1);
  EXPECT_EQ(local.hour, 1);
  EXPECT_EQ(local.minute, 30);
  EXPECT_EQ(local.milliseconds, 250);
  // The string forms show a UTC time in local time.
  Z_FixedString<255> text;
  FormatDate(text, 9, At(2003, 1, 5, 0, 23, 30, 0, 250));
  EXPECT_STREQ(text.GetNarrow(), "2003-01-06");
  FormatTime(text, 1, At(2003, 1, 5, 0, 23, 30, 0, 250));
  EXPECT_STREQ(text.GetNarrow(), "1:30 AM");
  if (oldTz) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();

  Z_SystemTime now = CurrentSystemTime();
  EXPECT_GE(now.year, 2024);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  Z_FixedString<255> date;
  CurrentDateString(date, 9);
  EXPECT_EQ(date.GetLength(), 10);
  CurrentTimeString(date, 42);
  EXPECT_STREQ(date.GetNarrow(), "Unknown");
}

}  // namespace
