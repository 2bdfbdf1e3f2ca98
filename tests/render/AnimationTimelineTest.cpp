/*
 * Drives a timeline with made-up clock values and checks its position, wrap count and playing
 * state after each update. Each test calls Init, then sets a speed and starts the clock, or sets a
 * position directly when only the key search matters. Positions are fractions of the duration, so
 * at speed 1 and one second, 300 ms moves 0.3.
 */
#include <gtest/gtest.h>

#include <climits>

#include "render/Z_AnimationTimeline.h"

namespace {

struct UpdateCase {
  const char* name;
  float speed;
  bool looping;
  float start;
  uint32_t ms;  // elapsed milliseconds (duration 1 s)
  float position;
  int32_t wraps;
  bool playing;
};

TEST(AnimationTimeline, UpdateTable) {
  // Wraps count passes over an end: 0.5 + 2.0 = 2.5 leaves 0.5 after two, and 0.0 - 0.3 = -0.3
  // becomes 0.7 after one. Landing exactly on 1.0 is not a pass.
  const UpdateCase cases[] = {
      {"speed 2 for 300 ms", 2.0f, false, 0.0f, 300, 0.6f, 0, true},
      {"loops past the end", 1.0f, true, 0.9f, 400, 0.3f, 1, true},
      {"loops twice", 1.0f, true, 0.5f, 2000, 0.5f, 2, true},
      {"backward loops once", -1.0f, true, 0.0f, 300, 0.7f, 1, true},
      {"stops at the start", -1.0f, false, 0.1f, 300, 0.0f, 0, false},
      {"stops at the end", 1.0f, false, 0.8f, 500, 1.0f, 0, false},
      {"exactly one does not wrap", 1.0f, true, 0.5f, 500, 1.0f, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Z_AnimationTimeline t;
    t.Init(0, 1.0f, nullptr);
    t.SetSpeed(c.speed);
    t.Start(1000, c.looping);
    t.SetPosition(c.start);
    int32_t predictedWraps = -1;
    // Must come before Update, which moves the state the prediction starts from. The -1 shows that
    // a count of 0 was really written.
    const float predicted = t.PredictPosition(1000 + c.ms, predictedWraps);
    t.Update(1000 + c.ms, false);
    EXPECT_NEAR(t.position, c.position, 1e-5);
    EXPECT_NEAR(predicted, c.position, 1e-5);
    EXPECT_EQ(t.wrapCount, c.wraps);
    EXPECT_EQ(predictedWraps, c.wraps);
    EXPECT_EQ(t.wrapped != 0, c.wraps != 0);
    EXPECT_EQ(t.playing != 0, c.playing);
    if (!c.playing) {
      EXPECT_TRUE(t.IsAtEnd());
    }
  }
}

TEST(AnimationTimeline, ElapsedTimeSurvivesTheCounterWrap) {
  Z_AnimationTimeline t;
  t.Init(0, 1.0f, nullptr);
  t.SetSpeed(1.0f);
  t.Start(0xFFFFFF00u, false);
  t.Update(0x00000064u, false);  // 356 ms later
  EXPECT_NEAR(t.position, 0.356f, 1e-5);

  // Far more cycles than an int holds: the count saturates, the position stays 0..1.
  Z_AnimationTimeline fast;
  fast.Init(0, 1e-30f, nullptr);
  fast.SetSpeed(1.0f);
  fast.Start(0, true);
  // 1000 ms over a duration of 1e-30 s is about 1e30 cycles.
  fast.Update(1000, true);
  EXPECT_EQ(fast.wrapCount, INT32_MAX);
  EXPECT_GE(fast.position, 0.0f);
  EXPECT_LE(fast.position, 1.0f);
}

TEST(AnimationTimeline, StopTargetHeldAndZeroDuration) {
  Z_AnimationTimeline t;
  t.Init(0, 1.0f, nullptr);
  t.SetSpeed(1.0f);
  t.Start(0, true);
  t.SetStopTarget(0.25f);
  t.Update(400, false);
  // 400 ms would reach 0.4, so the timeline lands on the target instead and stops, although it was
  // started looping.
  EXPECT_FLOAT_EQ(t.position, 0.25f);
  EXPECT_FALSE(t.playing);

  // Starting again does not rewind: the position is still 0.25 after the held update.
  t.Start(400, false);
  t.SetHeld(true);
  t.Update(900, false);
  EXPECT_FLOAT_EQ(t.position, 0.25f);

  Z_AnimationTimeline z;
  z.Init(0, 0.0f, nullptr);
  z.SetSpeed(1.0f);
  z.Start(0, false);
  z.Update(500, false);
  EXPECT_EQ(z.position, 0.0f);
  EXPECT_TRUE(z.IsAtEnd());
}

TEST(AnimationTimeline, KeySearch) {
  const float times[] = {0.0f, 0.5f, 1.0f};
  // On a key both indices name that key and the fraction is 0. Between keys it is the share of the
  // gap covered: (0.75 - 0.5) / 0.5 = 0.5.
  struct Case {
    float position;
    uint32_t current, next;
    float fraction;
  } cases[] = {{0.5f, 1, 1, 0.0f}, {0.75f, 1, 2, 0.5f}, {0.25f, 0, 1, 0.5f}, {0.0f, 0, 0, 0.0f},
               {1.0f, 2, 2, 0.0f}, {0.9999f, 1, 2, 0.9998f}};
  Z_AnimationTimeline t;
  t.Init(3, 1.0f, times);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    t.SetPosition(c.position);
    EXPECT_EQ(t.currentKey, c.current);
    EXPECT_EQ(t.nextKey, c.next);
    EXPECT_NEAR(t.keyFraction, c.fraction, 1e-4);
  }
  // Uneven keys: the first guess lands past the position and scans back.
  const float uneven[] = {0.0f, 0.1f, 0.2f, 0.9f, 1.0f};
  t.Init(5, 1.0f, uneven);
  t.SetPosition(0.55f);
  EXPECT_EQ(t.currentKey, 2u);
  EXPECT_EQ(t.nextKey, 3u);
  // (0.55 - 0.2) / (0.9 - 0.2) = 0.5.
  EXPECT_NEAR(t.keyFraction, 0.5f, 1e-5);
  // A position outside the keys stays within the key array.
  t.SetPosition(1.5f);
  EXPECT_LT(t.nextKey, 5u);
}

TEST(AnimationTimeline, CopyKeepsItsOwnWrappedFlag) {
  Z_AnimationTimeline a, b;
  a.Init(0, 1.0f, nullptr);
  a.SetSpeed(1.0f);
  a.Start(0, true);
  a.Update(1500, false);
  // Without a wrap in the source, the last check would prove nothing.
  ASSERT_TRUE(a.wrapped);
  b.Copy(a);
  EXPECT_FLOAT_EQ(b.position, a.position);
  EXPECT_FALSE(b.wrapped);
}

}  // namespace
