// Height, normal, index, colour, intersection and surface queries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

#include "TerrainTestSupport.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_Geometry.h"
#include "foundation/Z_LineSegment.h"
#include "foundation/Z_Random.h"
#include "terrain/TerrainPool.h"
#include "tools/kit/QvxWriter.h"

using terrain_test::LoadDesc;
using terrain_test::SmallDesc;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// 8 x 8 cells of 8 units with heights from f(col, row).
template <class F>
kit::TerrainDesc Shaped(F f, uint32_t cells = 8) {
  // The heights are pushed row by row, with one more vertex than cells each way: 8 cells need 81
  // heights and 16 cells need 289. Any f that draws random numbers is therefore called in a fixed
  // order.
  kit::TerrainDesc d = SmallDesc();
  d.width = d.depth = 8.0f * cells;
  d.grids.clear();
  // The grids were just removed, so the stage must name none; a real grid index would be past the
  // count and fail the load.
  d.layers[0].stages = {{0xFFFFFFFFu, 0}};
  for (uint32_t r = 0; r <= cells; ++r)
    for (uint32_t c = 0; c <= cells; ++c) d.heights.push_back(f(c, r));
  return d;
}

// The plane z = (2x + 3y) / 8 sampled at the vertices.
float Planar(uint32_t c, uint32_t r) { return float(2 * c + 3 * r); }
// Column c lies at x = 8c, so this agrees with Planar() at the vertices: (8, 0) gives 16 / 8 = 2,
// the same as Planar(1, 0).
float PlaneZ(float x, float y) { return (2.0f * x + 3.0f * y) / 8.0f; }
// The c * c and c * r terms and the remainder bend the cells, so the two triangles of a cell
// usually differ. Cell (1, 1) has corner heights 5, 9, 9 and 3, and picking the wrong triangle
// there changes the answer.
float Bumpy(uint32_t c, uint32_t r) { return float((c * c + 3 * r + c * r) % 11); }

// Holds the one terrain that a test loads and then queries. Make() may be called several times in
// a test, and each call loads over the terrain before it.
class TerrainQuery : public testing::Test {
 protected:
  template <class F>
  void Make(F f, uint32_t cells = 8) {
    ASSERT_TRUE(LoadDesc(t, Shaped(f, cells))) << t.LoadError();
  }
  // The stride is the number of vertices across, one more than the cells, so V(8, 2) on the small
  // map is vertex 26.
  const Z_TerrainVertex& V(uint32_t c, uint32_t r) const { return t.Vertex(r * t.VertsX() + c); }
  Z_Terrain t;
};

TEST_F(TerrainQuery, HeightOfAPlaneEverywhereOnTheMapAndAlongTheFarEdge) {
  Make(Planar);
  // x = 64 is the far edge itself, which belongs to the virtual column 8 beyond the last real
  // cell.
  for (float x : {0.0f, 3.0f, 8.0f, 13.5f, 40.25f, 63.9f, 64.0f})
    for (float y : {0.0f, 1.0f, 17.0f, 63.0f}) EXPECT_NEAR(t.GetHeight(x, y), PlaneZ(x, y), 1e-3f) << x << ", " << y;
  // Between -cellSize and 0 truncation gives column 0, which extrapolates the plane.
  EXPECT_NEAR(t.GetHeight(-3.0f, 20.0f), PlaneZ(-3.0f, 20.0f), 1e-3f);
}

TEST_F(TerrainQuery, DiagonalTieTakesTheFarPlane) {
  Make(Bumpy);
  // In the virtual cell beyond the last column the two planes do not share
  // the diagonal, so the choice shows: (64 + 4, 16 + 4) has d00 = d11.
  const Z_TerrainVertex& v = V(8, 2);
  const float x = 68.0f, y = 20.0f;
  // If the two planes agreed at this point, the checks below could not tell which one was used.
  ASSERT_NE(v.farPlane.GetZAt(x, y), v.nearPlane.GetZAt(x, y));
  EXPECT_EQ(t.GetHeight(x, y), v.farPlane.GetZAt(x, y));
  EXPECT_EQ(t.GetHeight(x - 0.5f, y), v.nearPlane.GetZAt(x - 0.5f, y)) << "nearer (c, r): near plane";
}

// The height reads the planes of the vertex whose cell holds the point, bit
// for bit, in every cell and the virtual ones beyond the edges, and a terrain
// loaded again over another reads its new planes.
TEST_F(TerrainQuery, HeightIsTheCellsOwnPlaneEverywhereAndAfterALoadOverAnother) {
  // Works out the height independently: find the cell, pick the near or far plane by distance, and
  // evaluate it at the point.
  auto expected = [this](float x, float y) {
    uint32_t c = 0, r = 0;
    t.GetCellIndex(x, y, c, r);
    // GetCellIndex() stops at the last real cell, 7, so points on or past the edge at 64 are moved
    // to the virtual cell 8 by hand.
    c = x >= 64.0f ? 8 : c;
    r = y >= 64.0f ? 8 : r;
    const float ax = x - 8.0f * float(c), ay = y - 8.0f * float(r), bx = ax - 8.0f, by = ay - 8.0f;
    const Z_TerrainVertex& v = V(c, r);
    // The near plane belongs to the corner (c, r) and the far plane to the corner opposite. The <=
    // gives a tie to the far plane, as the test before this one requires.
    return (bx * bx + by * by <= ax * ax + ay * ay ? v.farPlane : v.nearPlane).GetZAt(x, y);
  };
  // The unary plus turns each lambda into a function pointer. Two lambdas have different types and
  // could not share one list otherwise.
  for (auto heights : {+[](uint32_t c, uint32_t r) { return Bumpy(c, r); },
                       +[](uint32_t c, uint32_t r) { return float((5 * c + r * r) % 7) - 2.5f; }}) {
    Make(heights);
    for (float x = 0.0f; x <= 70.0f; x += 0.75f)
      for (float y = 0.0f; y <= 70.0f; y += 1.25f) ASSERT_EQ(t.GetHeight(x, y), expected(x, y)) << x << ", " << y;
  }
}

TEST_F(TerrainQuery, FarNegativeAndInvalidCoordinatesClampToTheLastColumn) {
  Make(Bumpy);
  const Z_TerrainVertex& last = V(8, 2);
  // -8 / 8 is -1, which the clamp treats as beyond the last column and turns into 8. -3 / 8
  // truncates to 0 and stays in the first column.
  EXPECT_EQ(t.GetHeight(-8.0f, 20.0f), last.nearPlane.GetZAt(-8.0f, 20.0f));
  EXPECT_EQ(t.GetHeight(-1000.0f, 20.0f), last.nearPlane.GetZAt(-1000.0f, 20.0f));
  EXPECT_EQ(t.GetHeight(-3.0f, 20.0f), V(0, 2).nearPlane.GetZAt(-3.0f, 20.0f));
  // NaN and huge values go through the same clamp instead of undefined behaviour.
  (void)t.GetHeight(kNaN, kNaN);
  (void)t.GetHeight(3e30f, -3e30f);
  uint32_t c = 0, r = 0;
  t.GetCellIndex(kNaN, -1.0f, c, r);
  EXPECT_EQ(c, 7u);
  EXPECT_EQ(r, 0u);
}

TEST_F(TerrainQuery, IndexQueriesClampAsEachOneSays) {
  Make(Planar);
  uint32_t c = 0, r = 0;
  // 70 / 8 truncates to 8. The cell query caps that at the last cell, 7, while the vertex query
  // keeps 8, since there are nine vertices across. 12 / 8 truncates to 1 for both.
  t.GetCellIndex(70.0f, 12.0f, c, r);
  EXPECT_EQ(c, 7u);
  EXPECT_EQ(r, 1u);
  t.GetVertexIndex(70.0f, 12.0f, c, r);
  EXPECT_EQ(c, 8u);
  EXPECT_EQ(t.GetVertexIndexAt(70.0f, 12.0f), 1u * 9 + 8);
  // The nearest vertex comes from rounding: 3.9 / 8 is just under a half and gives 0, while 4 / 8
  // is exactly a half and goes up to 1.
  t.GetNearestVertex(3.9f, 4.0f, c, r);
  EXPECT_EQ(c, 0u);
  EXPECT_EQ(r, 1u);
  EXPECT_EQ(t.GetNearestVertexIndex(1000.0f, 1000.0f), 80u);
  float x = 0, y = 0;
  // Cell column 100 is capped at 7, whose corner lies at 7 * 8 = 56.
  t.GetCellCorner(100, 2, x, y);
  EXPECT_EQ(x, 56.0f);
  EXPECT_EQ(y, 16.0f);
  Z_Vector p{0, 0, 0, 1};
  t.GetCornerPosition(3, 2, p);
  EXPECT_EQ(p.x, 24.0f);
  EXPECT_EQ(p.z, Planar(3, 2));
  EXPECT_EQ(t.GetVertexHeight(2 * 9 + 3), Planar(3, 2));
}

TEST_F(TerrainQuery, HeightAndNormalChoosesByRemainderAndRefusesBeyondTheVirtualCell) {
  Make(Bumpy);
  Z_Vector n{9, 9, 9, 9};
  const float h = t.GetHeightAndNormal(10.0f, 10.0f, n);  // fx + fy = 4 < 8: near
  EXPECT_EQ(h, V(1, 1).nearPlane.GetZAt(10.0f, 10.0f));
  EXPECT_EQ(n.z, V(1, 1).nearPlane.normal.z);
  // The remainders are 7 and 6. Their sum of 13 is not below the cell size of 8, so the far plane
  // is used.
  t.GetHeightAndNormal(15.0f, 14.0f, n);
  EXPECT_EQ(n.x, V(1, 1).farPlane.normal.x);
  Z_Vector untouched{9, 9, 9, 9};
  // 73 / 8 truncates to 9, one past the virtual column. The query then returns 0 and leaves the
  // caller's normal alone, so the return value cannot be told from a real height of 0.
  EXPECT_EQ(t.GetHeightAndNormal(73.0f, 10.0f, untouched), 0.0f);
  EXPECT_EQ(untouched.x, 9.0f);
  t.GetTrianglePlane(300.0f, 10.0f, n);  // clamped to column 8; 4 + 2 < 8: near
  EXPECT_EQ(n.x, V(8, 1).nearPlane.normal.x);
  EXPECT_EQ(n.y, V(8, 1).nearPlane.normal.y);
}

TEST_F(TerrainQuery, EdgePlanesContinueTheLastRealTriangle) {
  Make(Bumpy);
  // The near plane of a vertex in the last column takes the normal of the far plane of the cell to
  // its left, but it still has to pass through its own vertex, which the height check confirms.
  for (uint32_t r = 0; r < 8; ++r) {
    const Z_TerrainVertex& edge = V(8, r);
    EXPECT_EQ(edge.nearPlane.normal.x, V(7, r).farPlane.normal.x) << r;
    EXPECT_EQ(edge.nearPlane.normal.z, V(7, r).farPlane.normal.z) << r;
    EXPECT_NEAR(edge.nearPlane.GetZAt(64.0f, 8.0f * r), edge.height, 1e-4f);
  }
  for (uint32_t c = 0; c <= 8; ++c) {
    // The last row's rule comes second and wins at the last vertex.
    EXPECT_EQ(V(c, 8).nearPlane.normal.y, V(c, 7).farPlane.normal.y) << c;
  }
  // Far planes of the edge keep their first values: the corners beyond the edge repeat h00.
  const Z_TerrainVertex& e = V(8, 3);
  EXPECT_NEAR(e.farPlane.GetZAt(72.0f, 32.0f), e.height, 1e-3f);
}

TEST_F(TerrainQuery, VertexNormalsOfAPlaneAreItsNormal) {
  Make(Planar);
  // The plane rises by 2/8 along x and 3/8 along y, so its upward normal is (-2, -3, 8) divided by
  // the root of 77.
  const float len = std::sqrt(2.0f * 2.0f + 3.0f * 3.0f + 64.0f);
  for (uint32_t i : {0u, 10u, 40u, 80u}) {
    const Z_Vector& n = t.Vertex(i).normal;
    EXPECT_NEAR(n.x, -2.0f / len, 1e-4f) << i;
    EXPECT_NEAR(n.y, -3.0f / len, 1e-4f) << i;
    EXPECT_NEAR(n.z, 8.0f / len, 1e-4f) << i;
  }
  Z_Vector n{0, 0, 0, 0};
  // Far coordinates are capped to the last cell, so this is vertex (7, 7) and not the corner
  // vertex (8, 8).
  t.GetNormal(1000.0f, 1000.0f, n);
  EXPECT_EQ(n.x, V(7, 7).normal.x);
}

TEST_F(TerrainQuery, VertexAlphaClampsAndColoursKeepTheirTint) {
  Make(Planar);
  struct Case {
    float in;
    uint8_t stored;
    float out;
  } cases[] = {{1.5f, 255, 1.0f}, {-1.0f, 0, 0.0f}, {kNaN, 0, 0.0f}, {0.5f, 127, 127 * (1.0f / 255)}};
  // Alpha is cut down to a whole step and not rounded: 0.5 * 255 = 127.5 is stored as 127 and
  // reads back as about 0.498. NaN ends up as 0.
  for (const Case& c : cases) {
    t.SetVertexAlpha(4, c.in);
    EXPECT_EQ(t.Vertex(4).color.Alpha(), c.stored) << c.in;
    EXPECT_FLOAT_EQ(t.GetVertexAlpha(4), c.out) << c.in;
    EXPECT_EQ(t.Vertex(4).color.argb & 0xFFFFFF, 0xFFFFFFu);
  }
  t.SetSecondColor(9, Z_Color(0x80112233u));
  // With nine vertices in a row, index 9 is the first vertex of row 1.
  EXPECT_EQ(t.GetSecondColorAt(0, 1).argb, 0x80112233u);
  EXPECT_EQ(t.GetColor(1.0f, 1.0f).argb, t.GetColorAt(0, 0).argb);
}

TEST_F(TerrainQuery, ShadeDarkensByLevel) {
  kit::TerrainDesc d = Shaped(Planar);
  d.colors.assign(81, 0xFF808080u);
  d.flags.assign(81, 0);
  d.flags[1] = 63u << 16;
  // The mask sets all bits outside 16 to 21, so this vertex must still read as level 32. Level 63
  // above is the largest those six bits hold.
  d.flags[2] = (32u << 16) | 0xFFC0FFFFu;  // other bits are not the level
  d.shadeColor = 0xFF4080C0u;
  ASSERT_TRUE(LoadDesc(t, d)) << t.LoadError();
  t.ApplyShade();
  EXPECT_EQ(t.Vertex(0).color.argb, 0xFF808080u) << "level 0 is white";
  Z_Color expect(0xFF808080u);
  expect.Modulate(Z_Color(0xFF4080C0u));
  EXPECT_EQ(t.Vertex(1).color.argb, expect.argb) << "level 63 is the shade colour";
  EXPECT_EQ(t.ShadeTableEntry(32).argb, t.ShadeTableEntry(32).argb);
  Z_Color mid(0xFF808080u);
  mid.Modulate(t.ShadeTableEntry(32));
  EXPECT_EQ(t.Vertex(2).color.argb, mid.argb);
}

// ---- Segments and spheres against every triangle ----

struct BruteHit {
  bool hit = false;
  // Squared distance from the start over the squared length, so the midpoint gives 0.25. It orders
  // hits just as the true fraction would, without a square root.
  float t = 0;
  Z_Vector p{0, 0, 0, 1};
};

// The hit nearest the start over every triangle of the map.
BruteHit BruteSegment(const Z_Terrain& t, const Z_LineSegment& s) {
  BruteHit best;
  const float len2 = (s.end.x - s.start.x) * (s.end.x - s.start.x) + (s.end.y - s.start.y) * (s.end.y - s.start.y) +
                     (s.end.z - s.start.z) * (s.end.z - s.start.z);
  for (uint32_t r = 0; r < t.CellsY(); ++r)
    for (uint32_t c = 0; c < t.CellsX(); ++c) {
      Z_Vector p00, p10, p01, p11, hit;
      t.GetCornerPosition(c, r, p00);
      t.GetCornerPosition(c + 1, r, p10);
      t.GetCornerPosition(c, r + 1, p01);
      t.GetCornerPosition(c + 1, r + 1, p11);
      // Set by hand so that the corners are points whatever the corner query leaves in w.
      p00.w = p10.w = p01.w = p11.w = 1;
      const Z_TerrainVertex& v = t.Vertex(r * t.VertsX() + c);
      for (int k = 0; k < 2; ++k) {
        // A cell is split along the diagonal from (c + 1, r) to (c, r + 1). The near triangle
        // holds the corner (c, r) and the far one the corner (c + 1, r + 1).
        const bool ok = k == 0 ? IntersectSegmentTriangle(v.nearPlane, s.start, s.end, p00, p10, p01, hit)
                               : IntersectSegmentTriangle(v.farPlane, s.start, s.end, p10, p11, p01, hit);
        if (!ok) continue;
        const float d = (hit.x - s.start.x) * (hit.x - s.start.x) + (hit.y - s.start.y) * (hit.y - s.start.y) +
                        (hit.z - s.start.z) * (hit.z - s.start.z);
        // A segment of no length has len2 = 0, and the test avoids dividing by it.
        const float tt = len2 > 0 ? d / len2 : 0;
        if (!best.hit || tt < best.t) best = {true, tt, hit};
      }
    }
  return best;
}

// The slow counterpart to IntersectSphere(). It tries both triangles of every cell and gives just
// a yes or no, since several triangles can touch the sphere at different points.
bool BruteSphere(const Z_Terrain& t, const Z_Vector& centre, float radius) {
  for (uint32_t r = 0; r < t.CellsY(); ++r)
    for (uint32_t c = 0; c < t.CellsX(); ++c) {
      Z_Vector p00, p10, p01, p11, hit;
      t.GetCornerPosition(c, r, p00);
      t.GetCornerPosition(c + 1, r, p10);
      t.GetCornerPosition(c, r + 1, p01);
      t.GetCornerPosition(c + 1, r + 1, p11);
      p00.w = p10.w = p01.w = p11.w = 1;
      if (SphereTouchesTriangle(p00, p10, p01, centre, radius, hit) ||
          SphereTouchesTriangle(p10, p11, p01, centre, radius, hit))
        return true;
    }
  return false;
}

// A seeded random 16 x 16 terrain.
kit::TerrainDesc RandomDesc(uint32_t seed) {
  // Heights run from 0 to 19.99 in steps of 0.01 over a map 128 units wide. The same seed gives
  // the same terrain again.
  Z_Random random;
  random.Seed(seed);
  return Shaped([&](uint32_t, uint32_t) { return float(random.Next() % 2000) / 100.0f; }, 16);
}

TEST_F(TerrainQuery, SegmentHitsMatchEveryTriangle) {
  ASSERT_TRUE(LoadDesc(t, RandomDesc(7))) << t.LoadError();
  Z_Random random;
  random.Seed(99);
  auto coord = [&](float lo, float hi) { return lo + (hi - lo) * float(random.Next() % 10000) / 10000.0f; };
  int hits = 0, misses = 0;
  for (int i = 0; i < 3000; ++i) {
    // The ends stay inside the 128-unit map, while their heights reach from below the lowest
    // ground to above the highest, so there are plenty of both hits and misses.
    Z_LineSegment s(coord(1, 127), coord(1, 127), coord(-5, 30), coord(1, 127), coord(1, 127), coord(-5, 30));
    // Every fifth segment is made vertical, a case in which both ends share one x and y.
    if (i % 5 == 0) s.end.x = s.start.x, s.end.y = s.start.y;  // vertical
    Z_Vector p{0, 0, 0, 1}, n{0, 0, 0, 0};
    const bool got = t.IntersectSegment(s, p, &n);
    const BruteHit want = BruteSegment(t, s);
    if (got != want.hit) {
      // Only a graze within the inside-test tolerance may differ.
      ASSERT_NEAR(want.hit ? want.p.z : p.z, t.GetHeight(want.hit ? want.p.x : p.x, want.hit ? want.p.y : p.y), 0.05f)
          << "segment " << i;
      continue;
    }
    if (!got) {
      ++misses;
      continue;
    }
    ++hits;
    EXPECT_NEAR(p.x, want.p.x, 0.05f) << i;
    EXPECT_NEAR(p.y, want.p.y, 0.05f) << i;
    EXPECT_NEAR(p.z, want.p.z, 0.05f) << i;
    EXPECT_NEAR(n.z * n.z + n.x * n.x + n.y * n.y, 1.0f, 1e-3f);
  }
  // Guards against a run in which nearly all segments hit or nearly all miss, which would compare
  // very little.
  EXPECT_GT(hits, 300);
  EXPECT_GT(misses, 300);
}

TEST_F(TerrainQuery, VerticalSegmentTouchingAtAnEndHits) {
  Make(Bumpy);
  const float x = 21.0f, y = 13.0f;
  Z_Vector n{0, 0, 0, 0};
  // Taking h from the terrain itself puts the segment's end exactly on the ground. A mere 0.01
  // above it must already miss.
  const float h = t.GetHeightAndNormal(x, y, n);
  Z_Vector p{0, 0, 0, 1};
  EXPECT_TRUE(t.IntersectSegment(Z_LineSegment(x, y, h, x, y, h + 5), p, nullptr));
  EXPECT_EQ(p.z, h);
  EXPECT_TRUE(t.IntersectSegment(Z_LineSegment(x, y, h - 5, x, y, h), p, nullptr));
  EXPECT_FALSE(t.IntersectSegment(Z_LineSegment(x, y, h + 0.01f, x, y, h + 5), p, nullptr));
  // A ray straight down from above hits the same point.
  EXPECT_TRUE(t.IntersectRay(Z_Vector{x, y, 50, 1}, Z_Vector{0, 0, -1, 0}, p, &n));
  EXPECT_NEAR(p.z, h, 1e-3f);
}

TEST_F(TerrainQuery, NonFiniteSegmentsAndSpheresMiss) {
  Make(Bumpy);
  Z_Vector p{0, 0, 0, 1};
  EXPECT_FALSE(t.IntersectSegment(Z_LineSegment(kNaN, 3, 50, 10, 10, -50), p, nullptr));
  EXPECT_FALSE(
      t.IntersectSegment(Z_LineSegment(3, 3, 50, 10, std::numeric_limits<float>::infinity(), -50), p, nullptr));
  EXPECT_FALSE(t.IntersectSphere(Z_Vector{kNaN, 3, 3, 1}, 5, p, nullptr));
  EXPECT_FALSE(t.IntersectSphere(Z_Vector{10, 10, 3, 1}, kNaN, p, nullptr));
  EXPECT_FALSE(t.IntersectSphere(Z_Vector{10, 10, 3, 1}, std::numeric_limits<float>::infinity(), p, nullptr));
  // A long segment crossing the whole map ends (the walk is bounded).
  EXPECT_TRUE(t.IntersectSegment(Z_LineSegment(-1e30f, -1e30f, 1e3f, 1e30f, 1e30f, -1e3f), p, nullptr));
}

TEST_F(TerrainQuery, SphereHitsMatchEveryTriangle) {
  ASSERT_TRUE(LoadDesc(t, RandomDesc(11))) << t.LoadError();
  Z_Random random;
  random.Seed(5);
  auto coord = [&](float lo, float hi) { return lo + (hi - lo) * float(random.Next() % 10000) / 10000.0f; };
  int hits = 0;
  for (int i = 0; i < 2000; ++i) {
    // Centres reach 4 units beyond the map and radii go up to almost 6, so spheres standing
    // outside the edge can still touch it.
    const Z_Vector c{coord(-4, 132), coord(-4, 132), coord(-5, 30), 1};
    const float radius = coord(0.2f, 6.0f);
    Z_Vector p{0, 0, 0, 1}, n{0, 0, 0, 0};
    const bool got = t.IntersectSphere(c, radius, p, &n);
    // Unlike the segments, spheres have no allowance for grazes: the answer must equal the slow
    // one each time.
    ASSERT_EQ(got, BruteSphere(t, c, radius)) << i;
    if (!got) continue;
    ++hits;
    const float dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
    EXPECT_LE(dx * dx + dy * dy + dz * dz, radius * radius * 1.0001f);
  }
  EXPECT_GT(hits, 200);
  // A sphere smaller than a cell touching inside that cell.
  Make(Planar);
  Z_Vector p{0, 0, 0, 1};
  // The distance is measured square to the slope, so 0.5 above the plane is about 0.46 away,
  // within the radius of 1. The 2.0 below is about 1.82 away and misses.
  EXPECT_TRUE(t.IntersectSphere(Z_Vector{20, 20, PlaneZ(20, 20) + 0.5f, 1}, 1.0f, p, nullptr));
  EXPECT_FALSE(t.IntersectSphere(Z_Vector{20, 20, PlaneZ(20, 20) + 2.0f, 1}, 1.0f, p, nullptr));
}

// ---- Surface types ----

kit::TerrainSetDesc SurfaceSet() {
  kit::TerrainSetDesc s;
  // Id 200 does not fit in a signed byte, so it shows whether ids stay unsigned along the way.
  s.surfaces = {{u"grass", 1, u"Grass", 10, 11}, {u"deep", 200, u"Deep", 20, 21}};
  return s;
}

TEST_F(TerrainQuery, SurfaceValuesByIdWithHighIdsAndMissingEntries) {
  kit::TerrainDesc d = Shaped(Planar);
  d.surfaceBlockW = d.surfaceBlockH = 4;  // 3 x 3 blocks over 9 x 9 vertices
  // By rows the blocks are 0 1 200, then 5 1 1, then 1 1 200. Nine vertices in blocks of 4 need
  // three blocks, the last holding a single vertex.
  d.surfaceIds = {0, 1, 200, 5, 1, 1, 1, 1, 200};
  ASSERT_TRUE(LoadDesc(t, d)) << t.LoadError();
  EXPECT_EQ(t.SurfaceTypeCount(), 0u) << "no terrain set";
  EXPECT_EQ(t.GetSurfaceValue(5, 0), 0u) << "no entry for id 1 yet";
  const std::vector<uint8_t> set = kit::BuildTerrainSet(SurfaceSet());
  Z_ByteReader in(set.data(), set.size());
  t.ReadSurfaceTypes(in);
  ASSERT_EQ(t.SurfaceTypeCount(), 2u);
  struct Case {
    uint32_t col, row, value;
  } cases[] = {{0, 0, 0}, {5, 0, 10}, {8, 0, 20}, {0, 4, 0} /* id 5: no entry */, {100, 100, 20}};
  // Column 5 is in block 1 with id 1, so its value is 10. (0, 4) has id 5, which has no entry and
  // gives 0. (100, 100) is capped to the last block with id 200 and gives 20.
  for (const Case& c : cases) EXPECT_EQ(t.GetSurfaceValue(c.col, c.row), c.value) << c.col << ", " << c.row;
  EXPECT_EQ(t.SurfaceGrid().GetTypeAt(70.0f, 0.0f), 200);
  EXPECT_EQ(t.GetSurfaceType(200)->secondValue, 21u);
  // From the highest byte down, the quad holds the two blocks of the next row and then the two of
  // this row, left before right in both: 5 and 1, then 0 and 1.
  EXPECT_EQ(t.SurfaceGrid().GetTypeQuad(0, 0), 0x05010001u);
  EXPECT_EQ(t.SurfaceGrid().GetTypeQuad(100, 100), 0x01C80101u) << "the last 2 x 2 blocks";
}

TEST_F(TerrainQuery, SurfaceQuadOfAGridOneBlockWide) {
  kit::TerrainDesc d = Shaped(Planar);
  d.surfaceBlockW = 16;  // one block across
  d.surfaceBlockH = 4;   // three down
  d.surfaceIds = {3, 4, 5};
  ASSERT_TRUE(LoadDesc(t, d)) << t.LoadError();
  // There is no block to the right, so the single column is used twice: 4 and 4 from the row
  // below, then 3 and 3.
  EXPECT_EQ(t.SurfaceGrid().GetTypeQuad(8, 0), 0x04040303u);
  d.surfaceBlockH = 16;
  d.surfaceIds = {9};
  ASSERT_TRUE(LoadDesc(t, d)) << t.LoadError();
  EXPECT_EQ(t.SurfaceGrid().GetTypeQuad(8, 8), 0x09090909u);
}

TEST_F(TerrainQuery, VersionHundredSurfaceGridLeavesTheLastRowAndColumnZero) {
  kit::TerrainDesc d = Shaped(Planar);
  d.surfaceVersion = 100;
  d.surfaceBlockW = d.surfaceBlockH = 4;
  // Version 100 stores ids for the 8 x 8 cells, which is 2 x 2 blocks, while the grid in memory
  // covers 9 x 9 vertices with 3 x 3 blocks. Column 8 and row 8 fall in blocks the file does not
  // fill.
  d.surfaceIds = {1, 2, 3, 4};
  ASSERT_TRUE(LoadDesc(t, d)) << t.LoadError();
  EXPECT_EQ(t.SurfaceGrid().GetType(4, 4), 4);
  EXPECT_EQ(t.SurfaceGrid().GetType(8, 0), 0);
  EXPECT_EQ(t.SurfaceGrid().GetType(0, 8), 0);
}

TEST_F(TerrainQuery, SurfaceTypeCountIsBoundedByTheEntry) {
  Make(Planar);
  std::vector<uint8_t> set = kit::BuildTerrainSet(SurfaceSet());
  // The count follows the two values and the empty-ish name: claim four billion.
  const size_t countAt = 4 + 4 + 1 + 4 + 2 * 5;
  set[countAt] = set[countAt + 1] = set[countAt + 2] = set[countAt + 3] = 0xFF;
  Z_ByteReader in(set.data(), set.size());
  t.ReadSurfaceTypes(in);
  EXPECT_EQ(t.SurfaceTypeCount(), 2u) << "the records read stay";
}

TEST_F(TerrainQuery, SurfaceTypesComeFromTheTerrainSetArchive) {
  // A writable array is needed because mkdtemp() replaces the X characters in place.
  char tmpl[] = "/tmp/vorns-terrainset-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  kit::QvxWriter writer;
  // The set without surfaces goes in first, so a loader that ignored the entry number and took
  // entry 0 would find no types.
  writer.Add(u"TerrainSets", u"Other.tset", kit::BuildTerrainSet(kit::TerrainSetDesc{}), true);
  writer.Add(u"TerrainSets", u"Moor.tset", kit::BuildTerrainSet(SurfaceSet()), true);
  const std::string path = std::string(tmpl) + "/TerrainSets.QVX";
  std::string error;
  ASSERT_TRUE(writer.WriteFile(path, error)) << error;
  const Z_Archive::Handle archive = Z_Archive::Open(Z_String(path.c_str()), true);
  ASSERT_NE(archive, 0u);
  // The terrain set archive is the last of the seven. Loading finds it through the pool's table,
  // even though this terrain was not acquired from the pool.
  const uint32_t archives[TerrainPool::kArchiveCount] = {0, 0, 0, 0, 0, 0, archive};
  TerrainPool::Init(archives);
  kit::TerrainDesc d = Shaped(Planar);
  d.terrainSetEntry = 1;
  ASSERT_TRUE(LoadDesc(t, d)) << t.LoadError();
  EXPECT_EQ(t.SurfaceTypeCount(), 2u);
  d.terrainSetEntry = 7;  // no such entry: no types, still loads
  ASSERT_TRUE(LoadDesc(t, d)) << t.LoadError();
  EXPECT_EQ(t.SurfaceTypeCount(), 0u);
  // The pool drops its archive handles before the archive is closed, so it never holds a closed
  // one.
  TerrainPool::Clear();
  Z_Archive::Close(archive);
}

// ---- The same answers in every process ----

uint64_t QueryHash() {
  Z_Terrain t;
  // 0 stands for a failed load, which the parent test checks before it compares.
  if (!LoadDesc(t, RandomDesc(3))) return 0;
  uint64_t h = 1469598103934665603ull;
  // Mixes in the exact bits of the float, so even a difference in the last place or in the sign of
  // zero changes the hash. The order of the calls matters too.
  auto mix = [&](float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    h = (h ^ bits) * 1099511628211ull;
  };
  // The sweep starts 3 units before the map and ends almost 4 past its 128 units, so the clamped
  // and virtual cells are hashed as well.
  for (float y = -3.0f; y < 132.0f; y += 1.7f)
    for (float x = -3.0f; x < 132.0f; x += 1.3f) {
      Z_Vector n{0, 0, 0, 0}, p{0, 0, 0, 1};
      mix(t.GetHeight(x, y));
      mix(t.GetHeightAndNormal(x, y, n));
      mix(n.x), mix(n.y), mix(n.z);
      if (t.IntersectSegment(Z_LineSegment(x, y, 30.0f, x + 7.0f, y - 5.0f, -2.0f), p, &n))
        mix(p.x), mix(p.y), mix(p.z);
      if (t.IntersectSphere(Z_Vector{x, y, 12.0f, 1}, 3.0f, p, &n)) mix(p.x), mix(p.z), mix(n.y);
    }
  for (uint32_t i = 0; i < t.VertexCount(); ++i) mix(t.Vertex(i).normal.x), mix(t.Vertex(i).farPlane.d);
  return h;
}

// Run by the next test in a second process.
TEST(TerrainDeterminism, WriteHashForParent) {
  const char* out = std::getenv("VORNS_TERRAIN_HASH_FILE");
  if (!out) GTEST_SKIP() << "only in the child process";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the process exits.
  std::ofstream(out) << QueryHash();
}

// Runs the same queries here and in a child process. Results that depended on addresses or
// leftover memory could differ between the two.
TEST(TerrainDeterminism, HeightsNormalsAndHitsHashAlikeInTwoProcesses) {
  const uint64_t here = QueryHash();
  ASSERT_NE(here, 0u);
  char tmpl[] = "/tmp/vorns-terrain-hash-XXXXXX";
  const int fd = mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  // Just the file's name is needed, since the child opens it again by path.
  close(fd);
  // The path uses this process's own id, because /proc/self/exe would name the shell that runs the
  // command.
  const std::string command = "VORNS_TERRAIN_HASH_FILE=" + std::string(tmpl) + " /proc/" + std::to_string(getpid()) +
                              "/exe --gtest_filter=TerrainDeterminism.WriteHashForParent > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // If the child wrote nothing, for example because its test was skipped, this stays 0 and cannot
  // equal the non-zero hash from here.
  uint64_t there = 0;
  std::ifstream(tmpl) >> there;
  std::remove(tmpl);
  EXPECT_EQ(there, here);
}

}  // namespace
