/*
 * Checks segment, ray and sphere queries against a water surface by comparing them with a slow
 * search over its wet cells. SetUp loads one surface with dry cells, Tri rebuilds the two flat
 * triangles of a cell, and the Brute methods test them one cell after another to give the expected
 * answer. Random queries with fixed seeds cover the bulk, and hand-made ones cover vertical,
 * outside, dry and non-finite input.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "TerrainTestSupport.h"
#include "WaterTestSupport.h"
#include "foundation/Z_Geometry.h"
#include "foundation/Z_LineSegment.h"
#include "foundation/Z_Random.h"

namespace {

// An origin away from zero and cells of 1.5 units make a mix-up of world units and cell numbers
// show. The surface spans x from 3 to 21 and y from -2 to 13.
constexpr float kOx = 3.0f, kOy = -2.0f, kH = 1.25f, kCell = 1.5f;
constexpr uint32_t kCx = 12, kCy = 10;

// 12 x 10 cells with a dry island and a dry corner.
class WaterHitTest : public testing::Test {
 protected:
  void SetUp() override {
    kit::WaterDesc d;
    d.cellSize = kCell;
    d.cellsX = kCx;
    d.cellsY = kCy;
    d.origin[0] = kOx;
    d.origin[1] = kOy;
    d.origin[2] = kH;
    d.offsets.assign(13 * 11, 0.0f);
    for (uint32_t i = 0; i < 13 * 11; ++i) d.offsets[i] = 0.1f * float(i % 7);  // hits ignore the animation
    d.flags.assign(13 * 11, 0);
    // Rows 3 to 5 and columns 4 to 7 form the island of 12 dry cells.
    for (uint32_t r = 3; r < 6; ++r)
      for (uint32_t c = 4; c < 8; ++c) d.flags[r * 13 + c] = 1;
    d.flags[0] = 1;
    // The value 3 sets a second bit beside the dry bit. The cell must still count as dry, so the
    // test is on bit 0 and not on equality with 1.
    d.flags[1] = 3;
    ASSERT_TRUE(water_test::LoadDesc(s, d)) << s.LoadError();
  }

  // Writes the upper right half to t[0..2] and the lower left half to t[3..5], both
  // counterclockwise seen from above. All corners lie at kH, without the height offsets, because
  // the queries work on the flat water plane.
  static void Tri(uint32_t c, uint32_t r, Z_Vector t[6]) {
    const float x0 = kOx + float(c) * kCell, x1 = kOx + float(c + 1) * kCell;
    const float y0 = kOy + float(r) * kCell, y1 = kOy + float(r + 1) * kCell;
    t[0] = {x1, y0, kH, 1};
    t[1] = {x1, y1, kH, 1};
    t[2] = {x0, y1, kH, 1};
    t[3] = {x0, y0, kH, 1};
    t[4] = {x1, y0, kH, 1};
    t[5] = {x0, y1, kH, 1};
  }
  bool Wet(uint32_t c, uint32_t r) const { return (s.Vertex(r * 13 + c).flags & 1) == 0; }

  // Stopping at the first wet cell is enough: all triangles lie in one plane, so a segment
  // crossing it has the same hit point whichever cell reports it.
  bool BruteSegment(const Z_Vector& a, const Z_Vector& b, Z_Vector& out) const {
    for (uint32_t r = 0; r < kCy; ++r)
      for (uint32_t c = 0; c < kCx; ++c) {
        if (!Wet(c, r)) continue;
        Z_Vector t[6];
        Tri(c, r, t);
        if (IntersectSegmentTriangle(s.WaterPlane(), a, b, t[0], t[1], t[2], out) ||
            IntersectSegmentTriangle(s.WaterPlane(), a, b, t[3], t[4], t[5], out))
          return true;
      }
    return false;
  }
  // Only the yes or no is returned. The touching point depends on which triangle is found first,
  // so it is no use for a comparison.
  bool BruteSphere(const Z_Vector& centre, float radius) const {
    Z_Vector out;
    for (uint32_t r = 0; r < kCy; ++r)
      for (uint32_t c = 0; c < kCx; ++c) {
        if (!Wet(c, r)) continue;
        Z_Vector t[6];
        Tri(c, r, t);
        if (SphereTouchesTriangle(t[0], t[1], t[2], centre, radius, out) ||
            SphereTouchesTriangle(t[3], t[4], t[5], centre, radius, out))
          return true;
      }
    return false;
  }

  WaterSurface s;
};

TEST_F(WaterHitTest, SegmentsAndRaysMatchABruteForceTestOfEveryWetCell) {
  Z_Random random;
  // A fixed seed repeats the same queries on each run, so the index printed on a failure leads
  // back to the same segment.
  random.Seed(7);
  const float w = kCx * kCell, dep = kCy * kCell;
  int hits = 0, compared = 0;
  for (int i = 0; i < 3000; ++i) {
    // Starts lie mostly above the water and ends mostly below, both up to 5 units outside the
    // sides, so the mix holds crossings, misses and segments that stay on one side.
    const Z_Vector a{random.RangeFloat(kOx - 5, kOx + w + 5), random.RangeFloat(kOy - 5, kOy + dep + 5),
                     random.RangeFloat(kH - 3, kH + 8), 1};
    const Z_Vector b{random.RangeFloat(kOx - 5, kOx + w + 5), random.RangeFloat(kOy - 5, kOy + dep + 5),
                     random.RangeFloat(kH - 8, kH + 3), 1};
    Z_Vector expected, got, normal;
    const bool brute = BruteSegment(a, b, expected);
    // The surface ends 0.01 short of its extent; a crossing in that sliver is not compared.
    if (brute && (expected.x > kOx + w - 0.02f || expected.y > kOy + dep - 0.02f)) continue;
    const bool hit = s.IntersectSegment(Z_LineSegment(a, b), got, &normal);
    ++compared;
    ASSERT_EQ(hit, brute) << i;
    if (!hit) continue;
    ++hits;
    EXPECT_NEAR(got.x, expected.x, 1e-3f);
    EXPECT_NEAR(got.y, expected.y, 1e-3f);
    EXPECT_FLOAT_EQ(got.z, kH);
    EXPECT_FLOAT_EQ(normal.z, 1.0f);
  }
  // These limits keep the loop from passing emptily, with hardly any hits or with too many
  // segments skipped.
  EXPECT_GT(hits, 300);
  EXPECT_GT(compared, 2500);
  // A ray is the segment a hundred thousand units long.
  Z_Vector p;
  // The point is 14 / 1.5 = 9.33 cells up, in row 9 and column 0, which is wet. The same start
  // pointing upwards must miss.
  ASSERT_TRUE(s.IntersectRay(Z_Vector{kOx + 1, kOy + 14, kH + 50, 1}, Z_Vector{0, 0, -1, 0}, p, nullptr));
  EXPECT_FLOAT_EQ(p.y, kOy + 14);
  EXPECT_FALSE(s.IntersectRay(Z_Vector{kOx + 1, kOy + 14, kH + 50, 1}, Z_Vector{0, 0, 1, 0}, p, nullptr));
}

TEST_F(WaterHitTest, VerticalOutsideDryAndNonFiniteSegments) {
  Z_Vector p;
  // The wet point lies in column 1, row 1 (2.0 / 1.5 = 1.33), the dry one in column 5, row 4 of
  // the island. The slanted case moves from 0.2 to 0.7 within that 1.5 unit cell, so it never gets
  // over wet water.
  const float wetX = kOx + 1.0f * kCell + 0.3f, wetY = kOy + 2.0f;
  const float dryX = kOx + 5 * kCell + 0.2f, dryY = kOy + 4 * kCell + 0.2f;
  struct Case {
    const char* name;
    Z_LineSegment seg;
    bool hit;
  } const cases[] = {
      {"vertical starting at the water height", Z_LineSegment(wetX, wetY, kH, wetX, wetY, kH - 4), true},
      {"vertical ending at the water height", Z_LineSegment(wetX, wetY, kH + 4, wetX, wetY, kH), true},
      {"vertical above the water", Z_LineSegment(wetX, wetY, kH + 4, wetX, wetY, kH + 0.5f), false},
      {"vertical over the island", Z_LineSegment(dryX, dryY, kH + 4, dryX, dryY, kH - 4), false},
      {"slanted over the island only", Z_LineSegment(dryX, dryY, kH + 1, dryX + 0.5f, dryY + 0.5f, kH - 1), false},
      {"wholly outside", Z_LineSegment(kOx - 10, kOy, kH + 1, kOx - 2, kOy + 3, kH - 1), false},
      {"not a number", Z_LineSegment(NAN, wetY, kH + 1, wetX, wetY, kH - 1), false},
      {"infinite", Z_LineSegment(wetX, wetY, INFINITY, wetX, wetY, -INFINITY), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.IntersectSegment(c.seg, p, nullptr), c.hit) << c.name;
    // The point is checked only after a hit; on a miss its content has no meaning here.
    if (c.hit) {
      EXPECT_FLOAT_EQ(p.x, wetX);
      EXPECT_FLOAT_EQ(p.z, kH);
    }
  }
}

TEST_F(WaterHitTest, SpheresMatchABruteForceTestOfEveryWetCell) {
  Z_Random random;
  random.Seed(11);
  const float w = kCx * kCell, dep = kCy * kCell;
  int hits = 0;
  for (int i = 0; i < 2000; ++i) {
    // Centres reach 3 units beyond the near sides but stay 0.5 inside the far ones, away from the
    // strip where the surface ends 0.01 early.
    const Z_Vector c{random.RangeFloat(kOx - 3, kOx + w - 0.5f), random.RangeFloat(kOy - 3, kOy + dep - 0.5f),
                     random.RangeFloat(kH - 2, kH + 2), 1};
    const float radius = random.RangeFloat(0.05f, 2.5f);
    Z_Vector p, normal;
    const bool hit = s.IntersectSphere(c, radius, p, &normal);
    ASSERT_EQ(hit, BruteSphere(c, radius)) << i;
    if (hit) {
      ++hits;
      EXPECT_FLOAT_EQ(p.z, kH);
      // The contact point is not compared with the slow search but must lie within the sphere; the
      // factor leaves room for rounding.
      EXPECT_LE(Z_Vector::DistanceSquared(p, c), radius * radius * 1.0001f);
    }
  }
  EXPECT_GT(hits, 200);
  Z_Vector p;
  // A small sphere inside one wet cell hits (its square covers one cell);
  // non-finite input does not.
  EXPECT_TRUE(s.IntersectSphere(Z_Vector{kOx + 0.3f * kCell + kCell, kOy + 2.0f, kH + 0.05f, 1}, 0.1f, p, nullptr));
  EXPECT_FALSE(s.IntersectSphere(Z_Vector{NAN, 0, 0, 1}, 1.0f, p, nullptr));
  // An infinite radius would reach every cell by plain arithmetic, yet it is refused just as a
  // centre that is not a number.
  EXPECT_FALSE(s.IntersectSphere(Z_Vector{kOx + 2, kOy + 2, kH, 1}, INFINITY, p, nullptr));
}

}  // namespace
