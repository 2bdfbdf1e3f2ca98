#include "foundation/SineTable.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <climits>
#include <cmath>

namespace {

TEST(SineTable, EntriesAreTheSinesOfTenthsOfADegree) {
  BuildSineTable();
  ASSERT_TRUE(SineTableBuilt());
  const float* t = SineTableEntries();
  unsigned saved = _mm_getcsr();
  for (int i = 0; i <= 4500; ++i) {
    // The angle as the engine forms it: two float products rounded toward zero.
    _mm_setcsr(saved | 0x6000u);
    volatile float c1 = 0.017453292f, c2 = 0.1f;
    volatile float angle = static_cast<float>(i) * c1;
    angle = angle * c2;
    _mm_setcsr(saved);
    ASSERT_EQ(t[i], static_cast<float>(std::sin(static_cast<double>(angle)))) << "entry " << i;
  }
  EXPECT_EQ(t[0], 0.0f);
  EXPECT_EQ(t[900], 1.0f);
  EXPECT_EQ(t[4500], 1.0f);
  EXPECT_EQ(SineView(), t);
  EXPECT_EQ(CosineView(), t + 900);
}

TEST(SineTable, IntegerAnglesWrapIntoOneTurn) {
  const float* s = SineView();
  const float* c = CosineView();
  const struct {
    int32_t tenths;
    int entry;
  } kCases[] = {{0, 0},       {1, 1},       {-1, 3599},  {-3600, 0}, {-3601, 3599}, {3599, 3599},
                {3600, 0},    {7201, 1},    {-7201, 3599}, {INT32_MAX, INT32_MAX % 3600},
                {INT32_MIN, 3600 - static_cast<int>(-(static_cast<int64_t>(INT32_MIN)) % 3600)}};
  for (const auto& k : kCases) {
    EXPECT_EQ(SinTenths(k.tenths), s[k.entry]) << k.tenths;
    EXPECT_EQ(CosTenths(k.tenths), c[k.entry]) << k.tenths;
  }
}

TEST(SineTable, NearestTruncatesRadiansToTenths) {
  const float* s = SineView();
  const float* c = CosineView();
  // 30.07 degrees truncates to entry 300; -0.05 degrees truncates to 0.
  float x = 30.07f * 0.017453292f;
  EXPECT_EQ(SinNearest(x), s[300]);
  EXPECT_EQ(CosNearest(x), c[300]);
  EXPECT_EQ(SinNearest(-0.05f * 0.017453292f), s[0]);
  // -0.25 degrees is -2.5 tenths, truncated to -2: entry 3598.
  EXPECT_EQ(SinNearest(-0.25f * 0.017453292f), s[3598]);
  EXPECT_EQ(CosNearest(-0.25f * 0.017453292f), c[3598]);
}

TEST(SineTable, FastSinAndCosInterpolate) {
  const float* s = SineView();
  const float* c = CosineView();
  EXPECT_EQ(FastSin(0.0f), 0.0f);
  EXPECT_EQ(FastCos(0.0f), 1.0f);

  // An angle of -0.3 tenths reads entries 3599 and 3600 with f = 0.7.
  float x = -0.3f / 572.9578f;
  float t = x * 572.9578f;
  float f = (t - 0.0f) + 1.0f;
  EXPECT_NEAR(f, 0.7f, 1e-6f);
  EXPECT_EQ(FastSin(x), s[3599] + f * (s[3600] - s[3599]));
  EXPECT_EQ(FastCos(x), c[3599] + f * (c[3600] - c[3599]));
  EXPECT_NEAR(FastSin(x), std::sin(x), 1e-6);
  EXPECT_NEAR(FastCos(x), 1.0f, 1e-6f);

  // Index 4498 (449.8 degrees and a bit): unwrapped for the sine, 898 for the cosine.
  float y = 4498.5f / 572.9578f;
  float ty = y * 572.9578f;
  float fy = ty - 4498.0f;
  ASSERT_GE(ty, 4498.0f);
  ASSERT_LT(ty, 4499.0f);
  EXPECT_EQ(FastSin(y), s[4498] + fy * (s[4499] - s[4498]));
  EXPECT_EQ(FastCos(y), c[898] + fy * (c[899] - c[898]));
  EXPECT_NEAR(FastSin(y), std::sin(static_cast<double>(y)), 1e-5);
  EXPECT_NEAR(FastCos(y), std::cos(static_cast<double>(y)), 1e-5);
}

TEST(SineTable, FastSinTracksTheTrueSineOverManyTurns) {
  for (float x = -40.0f; x < 40.0f; x += 0.0137f) {
    ASSERT_NEAR(FastSin(x), std::sin(static_cast<double>(x)), 2e-5) << x;
    ASSERT_NEAR(FastCos(x), std::cos(static_cast<double>(x)), 2e-5) << x;
    // One turn later differs only by the rounding of t and of the entries.
    ASSERT_NEAR(FastSin(x + 6.2831855f), FastSin(x), 5e-5) << x;
  }
}

TEST(SineTable, AnglesOutsideTheDomainStayInsideTheTable) {
  // NaN and huge angles are no caller's input, but must not read outside the table.
  const float kOdd[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 3.0e9f, -3.0e9f};
  for (float x : kOdd) {
    (void)FastSin(x);
    (void)FastCos(x);
    (void)SinNearest(x);
    (void)CosNearest(x);
  }
  SUCCEED();
}

}  // namespace
