/*
 * Drives a small water surface through ripple steps, drops, splashes and waves, and checks the
 * heights, velocities, offsets and normals against the same sums worked out in the tests. Ripple
 * heights live in their own buffers; Update adds them to the waves, limits the result by the
 * ground depth and writes it to the vertices with their normals. The depth and level callbacks
 * read two globals, so a test can change the ground or the wave level between updates. A surface
 * has to be loaded and its visible patches rebuilt before Update can move its vertices.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "TerrainTestSupport.h"
#include "WaterTestSupport.h"
#include "foundation/SineTable.h"
#include "terrain/WaterSurfaces.h"

namespace {

// The callbacks receive no context pointer, so the values they answer with are kept in globals.
float g_depth = 10.0f;
float g_level = 0.5f;
float Depth(float, float) { return g_depth; }
// The ground slopes from depth 0 at x = 0 to depth 4 at x = 16.
float DepthAlongX(float x, float) { return x * 0.25f; }
float Level() { return g_level; }

// A 16 x 16 surface of one patch (17 x 17 vertices), cell size 1, at the
// origin, every patch visible, the depth and level callbacks installed.
class WaterAnimationTest : public testing::Test {
 protected:
  void SetUp() override { Install(Depth); }
  void TearDown() override { WaterSurfaces::Shutdown(); }

  // A test may call this again to change the depth callback. It resets both globals, so a test's
  // own depth or level must be set afterwards.
  void Install(WaterSurfaces::DepthCallback depth) {
    const uint32_t archives[WaterSurfaces::kArchiveCount] = {};
    WaterSurfaces::Init(archives, depth, Level);
    g_depth = 10.0f;
    g_level = 0.5f;
  }

  static kit::WaterDesc Desc() {
    kit::WaterDesc d;
    d.cellSize = 1.0f;
    d.cellsX = d.cellsY = 16;
    d.blockX = d.blockY = 16;
    d.patchCells = 16;
    d.layers.resize(1);
    d.layers[0].tileW = d.layers[0].tileH = 16;
    return d;
  }

  void Load(const kit::WaterDesc& d) {
    ASSERT_TRUE(water_test::LoadDesc(s, d)) << s.LoadError();
    // Loading leaves nothing visible, so the visible list is built here. The single patch gives 17
    // * 17 = 289 vertices.
    s.RebuildVisible(water_test::LookDown(8, 8, 40));
    ASSERT_EQ(s.VisiblePatches().Count(), 1u);
    ASSERT_EQ(s.VisibleVertices().size(), 289u);
  }

  float Offset(uint32_t c, uint32_t r) { return s.Vertex(r * 17 + c).heightOffset; }

  WaterSurface s;
};

// A step sets each inner height to half the sum of its four neighbours minus the height one step
// earlier, then takes off the damping share d. Velocity is the new height minus the old one, so
// the raised vertex falling from 1 to 0 reads -1.
TEST_F(WaterAnimationTest, RippleStepDampsByTheCalmFactor) {
  Load(Desc());
  // This moves the damping one fifth of the way from the ripples' own value towards 0.5.
  s.SetCalmFactor(0.2f);
  WaterRipples& r = s.Ripples();
  r.SetHeight(5, 5, 1.0f);
  r.SetHeight(1, 9, 1.0f);
  // Computed at run time, in the process's floating-point mode, as the step is.
  const float d = r.damping + (0.5f - r.damping) * s.CalmFactor();
  r.Step(66);
  EXPECT_FLOAT_EQ(r.GetHeight(4, 5), 0.5f - 0.5f * d);
  EXPECT_FLOAT_EQ(r.GetHeight(5, 5), 0.0f);
  EXPECT_FLOAT_EQ(r.GetVelocity(5, 5), -1.0f);
  // The outermost column is never stepped.
  EXPECT_FLOAT_EQ(r.GetHeight(0, 9), 0.0f);
  EXPECT_FLOAT_EQ(r.GetHeight(2, 9), 0.5f - 0.5f * d);
  // Not due yet: nothing moves.
  r.Step(100);
  // Time 100 is only 34 after the last step, while 132 is 66 after it and brings the next one.
  EXPECT_FLOAT_EQ(r.GetHeight(4, 5), 0.5f - 0.5f * d);
  r.Step(132);
  const float n = 0.5f - 0.5f * d;
  const float t = (n + n + n + n) * 0.5f - 1.0f;
  // All four neighbours hold n, and the 1.0 subtracted is the height that stood here before the
  // first step.
  EXPECT_FLOAT_EQ(r.GetHeight(5, 5), t - t * d);
}

TEST_F(WaterAnimationTest, DropsStrikeEveryFifteenthEligibleVertex) {
  Load(Desc());
  WaterRipples& r = s.Ripples();
  r.dropsEnabled = 1;
  r.AddDrops(499);
  EXPECT_EQ(r.lastDrop, 0u);
  r.AddDrops(500);
  EXPECT_EQ(r.lastDrop, 500u);
  // 289 vertices, skip 0.95: a quota of 14 spared, then one struck.
  const float strength = 0.5f * (0.05f - 0.006f) + 0.006f;
  int struck = 0;
  for (uint32_t row = 0; row < 17; ++row)
    for (uint32_t col = 0; col < 17; ++col) {
      const float h = r.GetHeight(col, row);
      if (h == 0.0f) continue;
      ++struck;
      EXPECT_LE(std::fabs(h), strength);
      // Eligible vertices are counted row by row over columns and rows 1..15.
      const uint32_t eligible = (row - 1) * 15 + (col - 1);
      // The struck indexes are 14, 29 and so on up to 224, which puts one drop in column 15 of
      // each row from 1 to 15.
      EXPECT_EQ(eligible % 15, 14u) << col << ", " << row;
    }
  // There are 15 * 15 = 225 eligible vertices, and one in fifteen is struck.
  EXPECT_EQ(struck, 15);
}

TEST_F(WaterAnimationTest, WavesFollowTheSineTable) {
  kit::WaterDesc d = Desc();
  d.ripples.enabled = 0;
  d.calmFactor = 0.25f;
  d.waves.resize(2);
  d.waves[0].amplitude = 0.3f;
  d.waves[0].wavelength = 4.0f;
  d.waves[1].amplitude = 0.5f;
  d.waves[1].wavelength = 25.0f;  // clamped to 10
  d.waves[1].speed = 2.0f;
  d.waves[1].levelScaled = 1;
  d.waves[1].direction[0] = 0.0f;
  d.waves[1].direction[1] = 1.0f;
  Load(d);
  g_level = 0.8f;
  s.Update(1000);
  // With the loaded calm factor of 0.25 this is 0.8 * 0.75 = 0.6, so the second wave's amplitude
  // drops from 0.5 to 0.3. The first wave is not level scaled and keeps its full 0.3.
  const float level = g_level * (1.0f - s.CalmFactor());
  const float k0 = s.Wave(0).speed / s.Wave(0).wavelength, k1 = s.Wave(1).speed / 10.0f;
  for (uint32_t c : {1u, 3u, 7u, 15u})
    for (uint32_t row : {1u, 6u}) {
      // With cell size 1 and the surface at the origin, vertex indexes are also positions. The
      // first wave runs along x and the second along y.
      const float x = float(c), y = float(row);
      const float expected = SinNearest(x * k0 - s.Wave(0).phase) * s.Wave(0).amplitude +
                             SinNearest(y * k1 - s.Wave(1).phase) * (level * s.Wave(1).amplitude);
      EXPECT_FLOAT_EQ(Offset(c, row), expected) << c << ", " << row;
    }
  // The phase grows by speed times the elapsed time over 1000, so speeds 1 and 2 give 1 and 2.
  EXPECT_FLOAT_EQ(s.Wave(0).phase, 1.0f);
  EXPECT_FLOAT_EQ(s.Wave(1).phase, 2.0f);
  EXPECT_FLOAT_EQ(s.Wave(1).wavelength, 10.0f);
  EXPECT_FLOAT_EQ(Offset(0, 5), 0.0f);
  EXPECT_FLOAT_EQ(Offset(16, 5), 0.0f);
}

TEST_F(WaterAnimationTest, ShallowWavesShrinkWithDepthAndZeroWavelengthAddsNothing) {
  Install(DepthAlongX);
  kit::WaterDesc d = Desc();
  d.ripples.enabled = 0;
  d.waves.resize(2);
  d.waves[0].amplitude = 2.0f;
  d.waves[0].depthLimited = 1;
  d.waves[0].direction[0] = 0.0f;
  d.waves[0].direction[1] = 1.0f;
  d.waves[1].wavelength = 0.0f;
  Load(d);
  s.Update(250);
  const uint32_t row = 3;
  // The wave runs along y, so the whole row shares one sine: 3 / 4 minus the phase of 0.25 after
  // 250, or 0.5.
  const float sine = SinNearest(3.0f * 0.25f - 0.25f);
  // A negative sine would make a dip, which the ground limit could change, and the plain product
  // below would no longer hold.
  ASSERT_GT(sine, 0.0f);
  for (uint32_t c : {1u, 4u, 8u, 12u, 15u}) {
    const float depth = float(c) * 0.25f;
    // Below depth 3 the amplitude grows in proportion to depth: at column 4 the depth is 1 and the
    // amplitude 2/3, and from column 12 on it is the full 2.
    float a = depth < 3.0f ? depth * (1.0f / 3.0f) * 2.0f : 2.0f;
    if (a > depth) a = depth;
    EXPECT_FLOAT_EQ(Offset(c, row), sine * a) << c;
  }
}

TEST_F(WaterAnimationTest, OffsetsStayWithinTwoAndAboveTheGround) {
  Load(Desc());
  g_depth = 1.0f;
  WaterRipples& r = s.Ripples();
  r.SetHeight(5, 5, 5.0f);
  r.SetHeight(6, 5, -5.0f);
  r.SetHeight(7, 5, -0.5f);
  s.Update(10);  // no ripple step due
  EXPECT_FLOAT_EQ(Offset(5, 5), 2.0f);
  // The lowest offset allowed is 0.01 minus 0.9 times the depth, here -0.89. The dip of -0.5 stays
  // above it and is kept.
  EXPECT_FLOAT_EQ(Offset(6, 5), 0.01f - 0.9f);
  EXPECT_FLOAT_EQ(Offset(7, 5), -0.5f);
  // No depth callback: every dip becomes 0.01.
  Install(nullptr);
  r.SetHeight(7, 5, -0.5f);
  s.Update(20);
  EXPECT_FLOAT_EQ(Offset(7, 5), 0.01f);
  // The normals lean away from the raised vertex.
  EXPECT_GT(s.Vertex(5 * 17 + 6).normal.x, 0.0f);
  // The x lean is the left offset minus the right: 0 - 2 at column 4, and 2 - 0.01 at column 6.
  EXPECT_LT(s.Vertex(5 * 17 + 4).normal.x, 0.0f);
}

// Every normal, edges included, from the limited heights around it, after
// the frames of a spreading splash over ground that stops some dips.
TEST_F(WaterAnimationTest, NormalsLeanAwayFromTheirLimitedNeighbours) {
  Install(DepthAlongX);
  Load(Desc());
  s.Splash(6.0f, 7.0f, 4.0f, 3.0f);
  for (uint32_t now = 70; now <= 350; now += 70) s.Update(now);
  // The division is between integers, so 17 / 17 + 1 is 2 and z is 1.5 for every vertex.
  const float z = 0.75f * static_cast<float>(17 / 17 + 1);
  int leaning = 0;
  for (uint32_t r = 0; r < 17; ++r)
    for (uint32_t c = 0; c < 17; ++c) {
      // At an edge the vertex itself stands in for the missing neighbour, which leaves a one-sided
      // difference.
      const float x = Offset(c > 0 ? c - 1 : c, r) - Offset(c < 16 ? c + 1 : c, r);
      const float y = Offset(c, r > 0 ? r - 1 : r) - Offset(c, r < 16 ? r + 1 : r);
      const float inv = 1.0f / std::sqrt(x * x + y * y + z * z);
      const WaterNormal& n = s.Vertex(r * 17 + c).normal;
      EXPECT_EQ(n.x, x * inv) << c << "," << r;
      EXPECT_EQ(n.y, y * inv) << c << "," << r;
      EXPECT_EQ(n.z, z * inv) << c << "," << r;
      leaning += n.x != 0.0f ? 1 : 0;
    }
  // Flat water would pass the comparisons above with upright normals, so enough of them must
  // really lean.
  EXPECT_GT(leaning, 20);
}

// Update works a due ripple step out in its own walk; the heights must be
// those of the ripples' own step, still vertices and outer rows included.
TEST_F(WaterAnimationTest, RippleStepsInsideTheUpdateMatchTheRipplesOwnStep) {
  Load(Desc());
  WaterSurface plain;
  ASSERT_TRUE(water_test::LoadDesc(plain, Desc()));
  plain.RebuildVisible(water_test::LookDown(8, 8, 40));
  for (WaterSurface* w : {&s, &plain}) {
    // The still vertex is the splash's own centre, so the heights around it depend on how both
    // paths treat it.
    w->Vertex(6 * 17 + 7).flags |= WaterVertex::kStill;
    w->Splash(7.0f, 6.0f, 4.0f, 2.0f);
  }
  for (uint32_t now = 70; now <= 700; now += 70) {
    s.Update(now);
    // This surface is stepped only through its ripples and never updated, which makes it the
    // reference for the other.
    plain.Ripples().Step(now);
  }
  int moving = 0;
  for (uint32_t r = 0; r < 17; ++r)
    for (uint32_t c = 0; c < 17; ++c) {
      EXPECT_EQ(s.Ripples().GetHeight(c, r), plain.Ripples().GetHeight(c, r)) << c << "," << r;
      EXPECT_EQ(s.Ripples().GetVelocity(c, r), plain.Ripples().GetVelocity(c, r)) << c << "," << r;
      moving += s.Ripples().GetHeight(c, r) != 0.0f ? 1 : 0;
    }
  EXPECT_GT(moving, 50);
}

TEST_F(WaterAnimationTest, SplashSparesTheTwoOuterRowsAndColumns) {
  Load(Desc());
  s.Splash(8.0f, 8.0f, 100.0f, 1.0f);
  // The position is cut down to vertex (8, 8), the centre with the full -1. Rounding 8.7 up to row
  // 9 would read -0.99.
  EXPECT_FLOAT_EQ(s.GetRippleHeightAt(8.2f, 8.7f), -1.0f);
  // Height falls off linearly with distance: sqrt(72) is about 8.49, so a radius of 100 leaves
  // about -0.915 here.
  EXPECT_FLOAT_EQ(s.Ripples().GetHeight(2, 2), -(100.0f - std::sqrt(72.0f)) / 100.0f);
  for (uint32_t i = 0; i < 17; ++i)
    for (uint32_t edge : {0u, 1u, 15u, 16u}) {
      EXPECT_EQ(s.Ripples().GetHeight(edge, i), 0.0f) << edge << ", " << i;
      EXPECT_EQ(s.Ripples().GetHeight(i, edge), 0.0f) << i << ", " << edge;
    }
  // A small splash reaches only the vertices within its radius; none for a radius of 0.
  s.Ripples().Clear();
  s.Splash(6.0f, 6.0f, 1.5f, 2.0f);
  EXPECT_FLOAT_EQ(s.Ripples().GetHeight(5, 5), -(2.0f * (1.5f - std::sqrt(0.5f * 0.5f * 2.0f)) / 1.5f));
  EXPECT_EQ(s.Ripples().GetHeight(7, 7), 0.0f);
  s.Ripples().Clear();
  s.Splash(6.0f, 6.0f, 0.0f, 2.0f);
  s.Splash(6.0f, 6.0f, -1.0f, 2.0f);
  for (uint32_t i = 0; i < 17 * 17; ++i) ASSERT_EQ(s.Ripples().Current()[i], 0.0f);
}

TEST_F(WaterAnimationTest, DisabledRipplesReadZeroIgnoreSplashesAndFlatten) {
  Load(Desc());
  s.Ripples().SetHeight(5, 5, 1.0f);
  s.Ripples().SetEnabled(false);
  EXPECT_FALSE(s.Ripples().HasBuffers());
  EXPECT_EQ(s.GetRippleHeightAt(5, 5), 0.0f);
  EXPECT_EQ(s.GetRippleVelocityAt(5, 5), 0.0f);
  s.Splash(8, 8, 4, 1);
  // This stands for an offset left on the vertex from earlier; Update must flatten it even with no
  // ripples to add.
  s.Vertex(5 * 17 + 5).heightOffset = 0.7f;
  s.Update(100);
  EXPECT_EQ(Offset(5, 5), 0.0f);
  s.Ripples().SetEnabled(true);
  EXPECT_EQ(s.GetRippleHeightAt(5, 5), 0.0f);
}

TEST_F(WaterAnimationTest, SwitchingRipplesOffAndOnRestartsFromRest) {
  WaterSurface* pooled = WaterSurfaces::Get(WaterSurfaces::Acquire());
  ASSERT_NE(pooled, nullptr);
  ASSERT_TRUE(water_test::LoadDesc(*pooled, Desc()));
  pooled->Ripples().SetHeight(5, 5, 1.0f);
  // After this step the previous buffer holds the 1.0, so both buffers have something to clear. A
  // leftover previous height would set the water moving again at the next step.
  pooled->Ripples().Step(66);
  WaterSurfaces::SetRipplesAllowed(false);
  EXPECT_EQ(pooled->GetRippleHeightAt(5, 5), 0.0f);
  pooled->Splash(8, 8, 4, 1);
  WaterSurfaces::SetRipplesAllowed(true);
  for (uint32_t i = 0; i < 17 * 17; ++i) {
    ASSERT_EQ(pooled->Ripples().Current()[i], 0.0f);
    ASSERT_EQ(pooled->Ripples().Previous()[i], 0.0f);
  }
}

// A surface loaded again (as a pooled surface is for the next map) starts
// with nothing visible: the last map's visible runs would index past the
// smaller vertex list.
TEST_F(WaterAnimationTest, AReloadedSurfaceForgetsTheVisibleRuns) {
  Load(Desc());
  ASSERT_FALSE(s.VisibleRuns().empty());
  kit::WaterDesc small = Desc();
  small.cellsX = small.cellsY = small.blockX = small.blockY = small.patchCells = 4;
  small.layers[0].tileW = small.layers[0].tileH = 4;
  ASSERT_TRUE(water_test::LoadDesc(s, small)) << s.LoadError();
  EXPECT_TRUE(s.VisibleRuns().empty());
  // No RebuildVisible comes before this Update, and the surface now has 5 * 5 = 25 vertices
  // instead of 289, so any run kept from before would reach past them.
  s.Update(100);
}

}  // namespace
