/*
 * Checks how a camera path turns a flight time into a position and an orientation. Control points
 * shape the route, and an optional timing curve is sampled into a table that maps time to the
 * fraction of the path covered. The helpers fill points and timing keys first and build
 * afterwards, since the table reflects the keys present at that moment. The tests cover empty and
 * single-point paths, times beyond the ends, the table's size and contents, copying, and the table
 * lookup against a plain scan.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "control/CameraPath.h"

namespace camera_path_test {

// The turn is an angle in radians about the Z axis.
CameraPathPoint PointAt(float x, float y, float z, float turn = 0.0f) {
  CameraPathPoint p;
  p.position = Z_Vector{x, y, z, 1.0f};
  Z_Quaternion::FromAxisAngle(kAxisZ, p.orientation, turn);
  return p;
}

// Timing keys (time fraction, path fraction), tangents from the keys.
void SetTiming(CameraPath& path, const std::vector<std::pair<float, float>>& keys) {
  // Old keys are dropped first, so a second call replaces the timing, and an empty list leaves a
  // curve without keys. Tangents depend on neighbouring keys and so come last.
  path.timingCurve.Reset();
  for (const auto& [time, along] : keys) path.timingCurve.AddKey(Z_Vector{time, along, 0.0f, 1.0f});
  path.timingCurve.ComputeTangents(false);
}

CameraPath ThreePointPath(bool timed) {
  CameraPath path;
  path.name = u"Intro";
  // The gaps of 10 and 30 are uneven on purpose of contrast: path fraction and point index do not
  // coincide.
  for (const CameraPathPoint& p : {PointAt(0, 0, 10, 0.0f), PointAt(10, 0, 12, 0.5f), PointAt(40, 0, 10, 1.0f)})
    path.controlPoints.AddTail(p);
  // The flag and the keys must be set before Build, which makes the timing table from them.
  path.useTimingCurve = timed;
  if (timed) SetTiming(path, {{0.0f, 0.0f}, {0.5f, 0.2f}, {1.0f, 1.0f}});
  path.Build();
  return path;
}

// The default tolerance of 0 asks for exact equality. The w component is not compared.
bool Same(const Z_Vector& a, const Z_Vector& b, float tolerance = 0.0f) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

TEST(CameraPath, OnePointIsWhereThePathIsAtEveryTime) {
  CameraPath path;
  const CameraPathPoint only = PointAt(5, 6, 7, 0.7f);
  path.controlPoints.AddTail(only);
  path.useTimingCurve = 1;
  SetTiming(path, {{0.0f, 0.0f}});  // one timing key: no table, fraction 0
  path.Build();
  EXPECT_FALSE(path.HasTimingTable());
  for (float t : {-1.0f, 0.0f, 0.3f, 1.0f, 2.5f}) {
    Z_Vector at{0, 0, 0, 1};
    Z_Quaternion turn;
    ASSERT_TRUE(path.Evaluate(t, at, turn)) << t;
    EXPECT_TRUE(Same(at, only.position)) << t;
    EXPECT_EQ(turn, only.orientation) << t;
    EXPECT_EQ(path.TimeToPathFraction(t), 0.0f) << t;
  }
  // No point at all: nothing to answer, the outputs untouched.
  CameraPath empty;
  Z_Vector at{1, 2, 3, 1};
  Z_Quaternion turn;
  EXPECT_FALSE(empty.Evaluate(0.5f, at, turn));
  EXPECT_TRUE(Same(at, Z_Vector{1, 2, 3, 1}));
}

TEST(CameraPath, TimesOutsideTheFlightAreItsEnds) {
  for (bool timed : {false, true}) {
    const CameraPath path = ThreePointPath(timed);
    Z_Vector start{}, end{}, before{}, after{};
    Z_Quaternion q0, q1, qBefore, qAfter;
    ASSERT_TRUE(path.Evaluate(0.0f, start, q0));
    ASSERT_TRUE(path.Evaluate(1.0f, end, q1));
    ASSERT_TRUE(path.Evaluate(-0.2f, before, qBefore));
    ASSERT_TRUE(path.Evaluate(1.5f, after, qAfter));
    // Times outside 0 to 1 must give exactly the end results, whereas the ends themselves may miss
    // the control points by a small rounding error.
    EXPECT_TRUE(Same(before, start)) << timed;
    EXPECT_TRUE(Same(after, end)) << timed;
    EXPECT_EQ(qBefore, q0) << timed;
    EXPECT_EQ(qAfter, q1) << timed;
    EXPECT_TRUE(Same(start, Z_Vector{0, 0, 10, 1}, 1e-3f)) << timed;
    EXPECT_TRUE(Same(end, Z_Vector{40, 0, 10, 1}, 1e-2f)) << timed;
  }
}

TEST(CameraPath, ALinearTimingCurveGivesAHundredSamplesAndTheTimeBack) {
  CameraPath path;
  path.controlPoints.AddTail(PointAt(0, 0, 0));
  path.controlPoints.AddTail(PointAt(20, 0, 0));
  path.useTimingCurve = 1;
  SetTiming(path, {{0.0f, 0.0f}, {1.0f, 1.0f}});
  path.Build();
  ASSERT_TRUE(path.HasTimingTable());
  // Two keys make one segment, sampled at parameters 0 to 0.99. Time 1 therefore lies past the
  // last sample and is answered by extending the last pair.
  EXPECT_EQ(path.TimingSampleCount(), 100u);
  EXPECT_EQ(path.TimingTable()[0].x, 0.0f);
  for (int i = 0; i <= 20; ++i) {
    const float t = float(i) / 20.0f;
    EXPECT_NEAR(path.TimeToPathFraction(t), t, 1e-3f) << t;
    // On a straight path the eye is that share of the way along.
    Z_Vector at{};
    Z_Quaternion turn;
    ASSERT_TRUE(path.Evaluate(t, at, turn));
    EXPECT_NEAR(at.x, 20.0f * t, 0.05f) << t;
  }
  // A hundred samples to each segment: three keys, two hundred.
  SetTiming(path, {{0.0f, 0.0f}, {0.5f, 0.3f}, {1.0f, 1.0f}});
  // Rebuilds the table alone after the keys changed, without a full Build.
  path.BuildTimingTable();
  ASSERT_EQ(path.TimingSampleCount(), 200u);
  // Sample i is the curve at key parameter i × 0.01.
  for (uint64_t i = 0; i < 200; i += 7) {
    Z_Vector expected{};
    // The whole part of the parameter picks the segment: sample 147 is at 1.47, between the second
    // and third key.
    ASSERT_TRUE(path.timingCurve.Evaluate(expected, float(i) * 0.01f));
    EXPECT_TRUE(Same(path.TimingTable()[i], expected, 1e-5f)) << i;
  }
  // A timing curve that lost its keys loses its table too.
  SetTiming(path, {});
  path.BuildTimingTable();
  EXPECT_FALSE(path.HasTimingTable());
  EXPECT_EQ(path.TimeToPathFraction(0.5f), 0.0f);
}

TEST(CameraPath, CopiesCarryTheTableElementByElementOrNone) {
  const CameraPath timed = ThreePointPath(true);
  ASSERT_EQ(timed.TimingSampleCount(), 200u);
  CameraPath copy(timed);
  ASSERT_EQ(copy.TimingSampleCount(), timed.TimingSampleCount());
  // The copy owns a table of its own, with equal contents at a different address.
  EXPECT_NE(copy.TimingTable(), timed.TimingTable());
  for (uint64_t i = 0; i < copy.TimingSampleCount(); ++i) EXPECT_TRUE(Same(copy.TimingTable()[i], timed.TimingTable()[i]));
  EXPECT_TRUE(copy.name.Equals(timed.name));
  EXPECT_EQ(copy.controlPoints.Count(), 3u);
  EXPECT_EQ(copy.useTimingCurve, 1);
  for (float t : {0.0f, 0.25f, 0.6f, 1.0f}) {
    Z_Vector a{}, b{};
    Z_Quaternion qa, qb;
    ASSERT_TRUE(timed.Evaluate(t, a, qa));
    ASSERT_TRUE(copy.Evaluate(t, b, qb));
    EXPECT_TRUE(Same(a, b)) << t;
    EXPECT_EQ(qa, qb) << t;
  }
  // A path without a table copies as one without, also over one with a table.
  const CameraPath plain = ThreePointPath(false);
  EXPECT_FALSE(CameraPath(plain).HasTimingTable());
  // The target still holds 200 samples here, so assignment has to drop them and not merely skip
  // copying.
  copy = plain;
  EXPECT_FALSE(copy.HasTimingTable());
  EXPECT_EQ(copy.TimingSampleCount(), 0u);
  // Clear also puts the settings back to their defaults, checked below.
  copy.Clear();
  EXPECT_EQ(copy.controlPoints.Count(), 0u);
  EXPECT_TRUE(copy.name.IsEmpty());
  EXPECT_EQ(copy.duration, 10000);
  EXPECT_EQ(copy.curveMode, 1);
  EXPECT_EQ(copy.lookAlongPath, 1);
}

// The pair of samples around t found one by one: the first sample at or past
// t and the one before it (the first pair below the table, the last above it).
float LinearScan(const std::vector<Z_Vector>& table, float t) {
  t = std::fmin(std::fmax(t, 0.0f), 1.0f);
  size_t hi = 0;
  while (hi < table.size() && !(table[hi].x >= t)) ++hi;
  // A time at or before the first sample has no sample before it, so the first pair is used.
  if (hi == 0) hi = 1;
  if (hi == table.size()) hi = table.size() - 1;
  const size_t lo = hi - 1;
  float width = table[hi].x - table[lo].x;
  // Keeps the division defined when two samples share a time; the negated test also catches NaN.
  if (!(width >= 1e-12f)) width = 1e-12f;
  // Outside the table this extends the line of the chosen pair, which is why the result is clamped
  // afterwards.
  const float f = table[lo].y + (t - table[lo].x) / width * (table[hi].y - table[lo].y);
  return std::fmin(std::fmax(f, 0.0f), 1.0f);
}

TEST(CameraPath, TheBisectionFindsWhatALinearScanFinds) {
  // A fixed seed repeats the same tables and times on each run.
  std::mt19937 random(20261217);
  std::uniform_real_distribution<float> step(0.0005f, 0.05f), unit(-0.1f, 1.1f);
  for (size_t count : {2u, 3u, 100u, 517u}) {
    std::vector<Z_Vector> table;
    // The first sample lies between -0.01 and 0.11, so some tables start after time 0 and others
    // may start before it.
    float x = unit(random) * 0.1f, y = 0.0f;
    for (size_t i = 0; i < count; ++i) {
      table.push_back(Z_Vector{x, y, 0.0f, 1.0f});
      // Steps are positive, so times rise as a bisection needs. Dividing by the count keeps the
      // total span near 1 for small and large tables alike.
      x += step(random) * 40.0f / float(count);
      y += step(random) * 40.0f / float(count);
    }
    CameraPath path;
    SetTiming(path, {{0.0f, 0.0f}, {1.0f, 1.0f}});
    ASSERT_TRUE(path.SetTimingTable(table.data(), table.size()));
    std::vector<float> times;
    for (int i = 0; i < 300; ++i) times.push_back(unit(random));
    // Times that hit a sample exactly test which of the two neighbouring pairs is chosen.
    for (const Z_Vector& s : table) times.push_back(s.x);
    // Compared without tolerance, so both must choose the same pair and interpolate in the same
    // way.
    for (float t : times) EXPECT_EQ(path.TimeToPathFraction(t), LinearScan(table, t)) << count << " " << t;
  }
}

}  // namespace camera_path_test
