// Decals: timing, placement on the terrain's grid, the saved record, the
// shared batch and the pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "TerrainTestSupport.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/SineTable.h"
#include "platform/GfxRecordingDevice.h"
#include "render/Z_Material.h"
#include "render/Z_MaterialManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_VertexFormat.h"
#include "terrain/Z_Decal.h"
#include "terrain/Z_DecalBatch.h"
#include "terrain/Z_DecalPool.h"
#include "tools/kit/KitDecal.h"

using platform::GfxCallKind;
using platform::GfxRecordingDevice;
using terrain_test::LoadDesc;
using terrain_test::SmallDesc;

namespace {

// Checks decals by drawing them through a batch onto a recording graphics device and comparing the
// result with values worked out by hand. The terrain tests set a decal up, call Update to build
// its placement and then Draw, in that order; a capturing generator copies the finished vertices
// into a vector reached through a global. Further tests save and load the record as bytes, read
// the draw calls a batch issues on Flush, and follow a pool as it hands out, retires and draws
// decals. The water functions, fill hook and capture pointer are shared by the whole program, so
// the fixture resets them around its tests.
constexpr uint32_t kFvf = 722;  // position, normal, diffuse, specular, two coordinate sets

GfxRecordingDevice& Device() { return *static_cast<GfxRecordingDevice*>(Z_Rasterizer::GetDevice()); }

// Counts calls of one kind from index `from` on. The recording keeps growing across tests, so a
// test notes its length first and passes that mark to see only its own calls.
size_t CountCalls(GfxCallKind kind, size_t from = 0) {
  size_t n = 0;
  const auto& calls = Device().Calls();
  for (size_t i = from; i < calls.size(); ++i) n += calls[i].kind == kind;
  return n;
}

// What one grid vertex carried when its coordinates were generated.
struct Written {
  // col and row are the grid position handed to the generator; the rest is read back from the
  // vertex buffer.
  float col, row, x, y, z, u, v, u1, v1;
  uint32_t diffuse, specular;
  float normal[3];
};
// Generators are plain functions, so Capture finds its output here. It does not test for null: a
// decal carrying Capture may only be drawn while this points at a live vector.
std::vector<Written>* g_written = nullptr;

// A generator on the last stage that reads back what was written before it.
void Capture(const Z_Decal&, float col, float row, int, const Z_VertexFormat& f, void* buffer, uint32_t vertex,
             uintptr_t) {
  // Position sits at the start of the vertex and the other parts at the offsets the format gives.
  // The values are copied with memcpy because the buffer is raw bytes, not an array of a vertex
  // type.
  const uint8_t* p = static_cast<const uint8_t*>(buffer) + size_t(vertex) * f.stride;
  Written w{col, row, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0}};
  std::memcpy(&w.x, p, 4);
  std::memcpy(&w.y, p + 4, 4);
  std::memcpy(&w.z, p + 8, 4);
  std::memcpy(&w.u, p + f.texCoordOffset[0], 4);
  std::memcpy(&w.v, p + f.texCoordOffset[0] + 4, 4);
  std::memcpy(&w.u1, p + f.texCoordOffset[1], 4);
  std::memcpy(&w.v1, p + f.texCoordOffset[1] + 4, 4);
  std::memcpy(&w.diffuse, p + f.diffuseOffset, 4);
  std::memcpy(&w.specular, p + f.specularOffset, 4);
  for (int k = 0; k < 3; ++k) std::memcpy(&w.normal[k], p + f.normalOffset[k], 4);
  g_written->push_back(w);
}

// The comparison is strict, so a vertex at exactly x = 32 (column 4) is dry, while column 3 at x =
// 24 is wet.
bool WaterLeftHalf(float x, float) { return x < 32.0f; }
float DepthTwo(float, float) { return 2.0f; }

// A sloping 8 x 8 cell terrain, a batch large enough for a decal over the whole map, and the
// captured vertices. Heights rise by 1 per column, so a wrong column shows up in a vertex's z.
class Decals : public testing::Test {
 protected:
  void SetUp() override {
    kit::TerrainDesc d = SmallDesc();
    // 8 x 8 cells of 8 units; the height of a vertex is its column.
    for (uint32_t r = 0; r <= 8; ++r)
      for (uint32_t c = 0; c <= 8; ++c) d.heights.push_back(float(c));
    ASSERT_TRUE(LoadDesc(t, d)) << t.LoadError();
    // First column, first row, last column, last row, the last ones included: the whole map counts
    // as drawn until a test narrows it.
    t.SetVisibleWindow(0, 0, 7, 7);
    ASSERT_TRUE(batch.Init(10000, 64, kFvf, false));
    Z_Decal::SetWaterFunctions(nullptr, nullptr);
    Z_Decal::SetFillHook(nullptr);
    g_written = &written;
  }
  // The static hooks and g_written outlive the fixture. Left set, g_written would point into a
  // destroyed vector when the next test draws.
  void TearDown() override {
    batch.Free();
    Z_Decal::SetWaterFunctions(nullptr, nullptr);
    Z_Decal::SetFillHook(nullptr);
    g_written = nullptr;
  }
  // A decal of w x h units at full scale and alpha, built at time 0.
  void Place(Z_Decal& d, float x, float y, float w, float h, float rotation = 0.0f) {
    // Update comes last because it builds the placement from everything set before it. Flags that
    // affect the build, such as allowedOverWater, must therefore be set on the decal before Place
    // is called.
    d.terrain = &t;
    d.SetPosition(Z_Vector{x, y, 0.0f, 1.0f});
    d.SetBaseSize(Z_Vector{w, h, 1.0f, 1.0f});
    d.SetRotation(rotation);
    d.SetStartScaleX(1, 0);
    d.SetStartScaleY(1, 0);
    d.SetEndScaleX(1, 0);
    d.SetEndScaleY(1, 0);
    d.SetAlpha(1, 0);
    d.SetTexCoordGenerator(Z_Decal::PlanarTexCoords, 0, 0);
    // The format has coordinate sets 0 and 1 only, so stage 2 adds nothing to the vertex; Capture
    // runs there after the earlier stages have written theirs.
    d.SetTexCoordGenerator(Capture, 2, 0);
    d.Update(0);
  }
  // Finds a captured vertex by grid position, or gives null if it was not written. The pointer
  // goes into `written`, so the next draw or clear can invalidate it.
  const Written* At(float col, float row) const {
    for (const Written& w : written)
      if (w.col == col && w.row == row) return &w;
    return nullptr;
  }
  Z_Terrain t;
  Z_DecalBatch batch;
  std::vector<Written> written;
};

// ---- timing ----

TEST(DecalTiming, FadesInLivesAndFadesOut) {
  // `time` is absolute while the durations count from the start time of 100. Half-way through the
  // fade-out is 100 + 1000 + 250 = 1350, where 0.8 has dropped to 0.4; at 100 + 1000 + 500 = 1600
  // the decal is finished.
  struct Case {
    const char* what;
    uint32_t delay, fadeIn;
    int32_t lifetime;
    uint32_t fadeOut, time;
    float alpha;
    bool finished;
  };
  // Start time 100, maximum alpha 0.8.
  const Case cases[] = {
      {"forever, ramping up", 0, 1000, -1, 0, 600, 0.4f, false},
      {"forever, at the top", 0, 1000, -1, 0, 1100, 0.8f, false},
      {"forever never finishes", 0, 1000, -1, 500, 4000000000u, 0.8f, false},
      {"delay without fade time: before", 1000, 0, -1, 0, 1099, 0.0f, false},
      {"delay without fade time: from then on", 1000, 0, -1, 0, 1100, 0.8f, false},
      {"fade-out starts at the full alpha", 0, 0, 1000, 500, 1100, 0.8f, false},
      {"half-way through the fade-out", 0, 0, 1000, 500, 1350, 0.4f, false},
      {"lifetime and fade-out over", 0, 0, 1000, 500, 1600, 0.0f, true},
  };
  for (const Case& c : cases) {
    Z_Decal d;
    d.startTime = 100;
    d.SetAlpha(0.8f, 0);
    d.SetFadeInDelay(int32_t(c.delay), 0);
    d.SetFadeInTime(int32_t(c.fadeIn), 0);
    d.SetLifetime(c.lifetime, 0);
    d.SetFadeOutTime(int32_t(c.fadeOut), 0);
    d.Update(c.time);
    EXPECT_EQ(d.finished != 0, c.finished) << c.what;
    // The alpha of a finished decal is not compared; the 0 in that row is only a filler.
    if (!c.finished) {
      EXPECT_NEAR(d.alpha, c.alpha, 1e-6f) << c.what;
    }
  }
}

// The request turns an endless decal into one whose lifetime ends at the next update: 500 - 100 =
// 400. The fade-out of 400 then runs from 500 to 900, so alpha is still 1 at 500 and 0.5 at 700.
TEST(DecalTiming, FadeOutNowEndsTheLifetimeAtTheNextUpdate) {
  Z_Decal d;
  d.startTime = 100;
  d.SetAlpha(1, 0);
  d.SetLifetime(-1, 0);
  d.SetFadeOutTime(400, 0);
  d.Update(300);
  d.fadeOutNow = 1;
  d.Update(500);
  EXPECT_EQ(d.lifetime, 400u);
  EXPECT_EQ(d.fadeOutNow, 0);
  EXPECT_FLOAT_EQ(d.alpha, 1.0f);
  d.Update(700);
  EXPECT_FLOAT_EQ(d.alpha, 0.5f);
  d.Update(900);
  EXPECT_TRUE(d.finished);
}

// Growth waits for the delay of 100, then runs for 200. At time 200 half of it has passed, giving
// x = 1 + (3 - 1) / 2 = 2 and y = 2 + (6 - 2) / 2 = 4; after 300 the end scale holds.
TEST(DecalTiming, GrowsFromTheStartToTheEndScale) {
  Z_Decal d;
  d.SetStartScaleX(1, 0);
  d.SetStartScaleY(2, 0);
  d.SetEndScaleX(3, 0);
  d.SetEndScaleY(6, 0);
  d.SetGrowDelay(100, 0);
  d.SetGrowTime(200, 0);
  const struct {
    uint32_t time;
    float x, y;
  } steps[] = {{50, 1, 2}, {100, 1, 2}, {200, 2, 4}, {300, 3, 6}, {5000, 3, 6}};
  for (const auto& s : steps) {
    d.Update(s.time);
    EXPECT_FLOAT_EQ(d.scaleX, s.x) << s.time;
    EXPECT_FLOAT_EQ(d.scaleY, s.y) << s.time;
  }
}

TEST(DecalTiming, SettersClampAndKeepForever) {
  Z_Decal d;
  d.SetAlpha(1.5f, 0);
  EXPECT_EQ(d.maxAlpha, 1.0f);
  d.SetStartScaleX(-2, 0);
  EXPECT_EQ(d.startScaleX, 0.0f);
  d.SetFadeInDelay(-5, 0);
  EXPECT_EQ(d.fadeInDelay, 0u);
  // Only -1 means forever, and the second argument of 1000 does not disturb it. Other negative
  // lifetimes, such as the -7 below, become 0.
  d.SetLifetime(-1, 1000);
  EXPECT_EQ(d.lifetime, Z_Decal::kForever);
  d.SetLifetime(-7, 0);
  EXPECT_EQ(d.lifetime, 0u);
}

// ---- placement ----

TEST_F(Decals, AThreeByOneRectangleBecomesASquareOfThreeByThree) {
  // The decal spans x 8..32, which is columns 1 to 3, and y 16..24, which is row 2 alone. The
  // shorter side is extended to three rows starting at row 2, and vSize becomes 3 to match.
  Z_Decal d;
  Place(d, 20, 20, 24, 8);
  EXPECT_EQ(d.grid.firstColumn, 1);
  EXPECT_EQ(d.grid.firstRow, 2);
  EXPECT_EQ(d.grid.columns, 3);
  EXPECT_EQ(d.grid.rows, 3);
  EXPECT_FLOAT_EQ(d.uSize, 1.0f);
  EXPECT_FLOAT_EQ(d.vSize, 3.0f);
  EXPECT_FALSE(d.geometryDirty);
}

// Unrotated, the half extents are half the sides: 12 and 4. With any other angle tried here both
// become 24 * 0.7071, about 17, half the diagonal of a square on the longer side, which holds the
// decal however it is turned.
TEST_F(Decals, OnlyExactlyZeroOrOneFullTurnCountsAsUnrotated) {
  const struct {
    float rotation;
    float ex, ey;
  } cases[] = {{0.0f, 12, 4}, {6.2831855f, 12, 4}, {6.28f, 24 * 0.70710677f, 24 * 0.70710677f}};
  for (const auto& c : cases) {
    Z_Decal d;
    Place(d, 32, 32, 24, 8, c.rotation);
    float ex, ey;
    d.GetHalfExtents(ex, ey);
    EXPECT_FLOAT_EQ(ex, c.ex) << c.rotation;
    EXPECT_FLOAT_EQ(ey, c.ey) << c.rotation;
  }
}

TEST_F(Decals, APartOffTheTerrainIsClippedWithTheTextureInPlace) {
  Z_Decal d;
  Place(d, 4, 60, 24, 24);  // cells -1..2 across, 6..9 up, on a map of 8
  // One column is cut off on the left, the one from x = -8 to 0, and one row beyond y = 64. Two by
  // two cells remain, hence the nine vertices below.
  EXPECT_EQ(d.grid.clippedBefore, 1);
  EXPECT_EQ(d.grid.clippedAfter, 1);
  EXPECT_EQ(d.grid.firstColumn, 0);
  EXPECT_EQ(d.grid.columns, 2);
  EXPECT_EQ(d.grid.firstRow, 6);
  EXPECT_EQ(d.grid.rows, 2);
  d.Draw(batch);
  ASSERT_EQ(written.size(), 9u);
  // Unclipped, u runs 0..1 over x = -8..16 and v 1..0 over y = 48..72.
  EXPECT_NEAR(At(0, 6)->u, 1.0f / 3.0f, 1e-5f);
  EXPECT_NEAR(At(2, 6)->u, 1.0f, 1e-5f);
  EXPECT_NEAR(At(0, 6)->v, 1.0f, 1e-5f);
  EXPECT_NEAR(At(0, 8)->v, 1.0f / 3.0f, 1e-5f);
  batch.Flush();
}

TEST_F(Decals, TheDrawIsClippedToTheCellsTheTerrainDrew) {
  Z_Decal d;
  Place(d, 32, 32, 64, 64);  // the whole map
  // Set after Place to show that the window is applied when drawing. Columns 2..4 and rows 3..5
  // stay, so 4 x 4 = 16 vertices are written, and the offsets of 2 and 3 - 1 style counts are
  // taken from the decal's own grid.
  t.SetVisibleWindow(2, 3, 4, 5);
  d.Draw(batch);
  EXPECT_EQ(d.window.firstColumn, 2);
  EXPECT_EQ(d.window.columns, 3);
  EXPECT_EQ(d.window.columnOffset, 2);
  EXPECT_EQ(d.window.firstRow, 3);
  EXPECT_EQ(d.window.rows, 3);
  EXPECT_EQ(d.window.rowOffset, 2);
  EXPECT_EQ(written.size(), 16u);
  EXPECT_EQ(batch.UsedIndices(), 3u * 3u * 6u);
  // Empties the batch, so that the record count of 0 checked further down can only come from the
  // small decal adding nothing.
  batch.Flush();

  Z_Decal small;
  Place(small, 4, 4, 8, 8);  // cells 0..1, outside the window
  written.clear();
  small.Draw(batch);
  EXPECT_EQ(small.window.columns, 0);
  EXPECT_TRUE(written.empty());
  EXPECT_EQ(batch.RecordCount(), 0u);
}

TEST_F(Decals, WaterHidesADecalUnlessAllowedAndFollowingLiftsIt) {
  Z_Decal::SetWaterFunctions(WaterLeftHalf, DepthTwo);
  Z_Decal dry;
  Place(dry, 16, 16, 16, 16);
  // The decal spans x 8..24, all of it over water. No placement is built and the dirty flag stays
  // set, unlike after a successful build.
  EXPECT_FALSE(dry.geometryValid);
  EXPECT_TRUE(dry.geometryDirty);
  dry.Draw(batch);
  EXPECT_EQ(batch.RecordCount(), 0u);

  Z_Decal wet;
  wet.allowedOverWater = 1;
  wet.followWater = 1;
  Place(wet, 32, 16, 16, 16);  // columns 3..5: water left of x = 32
  ASSERT_TRUE(wet.geometryValid);
  wet.Draw(batch);
  ASSERT_FALSE(written.empty());
  // Column 3 is at x = 24: ground height 3 plus a lift of 0.01, then the water depth of 2 plus
  // another 0.01. Column 4 is dry and gets the ground lift alone.
  EXPECT_FLOAT_EQ(At(3, 1)->z, 3.0f + 0.01f + 2.0f + 0.01f);
  EXPECT_FLOAT_EQ(At(4, 1)->z, 4.0f + 0.01f);
  batch.Flush();
}

// The scanned heights run from 1 to 3, so the centre is 2 plus the lift of 0.01 and the half
// height is (3 - 1) / 2 = 1. Including the last column, of height 4, would change both.
TEST_F(Decals, BoundsFollowTheGroundUnlessAlwaysVisible) {
  Z_Decal d;
  d.alwaysVisible = 0;
  Place(d, 20, 20, 16, 16);  // grid columns 1..4; heights 1..3, the last column not scanned
  EXPECT_FLOAT_EQ(d.position.z, 2.01f);
  EXPECT_FLOAT_EQ(d.halfHeight, 1.0f);
  EXPECT_FLOAT_EQ(d.boundsHalfExtents.x, 8.0f);
  EXPECT_FLOAT_EQ(d.boundsCentre.x, 20.0f);
}

TEST_F(Decals, HugeOrBrokenSizesAndPositionsStayOnTheGrid) {
  // Infinity, NaN and 1e30 cannot be turned into a cell number directly, since converting an
  // out-of-range float to an integer is undefined in C++. The grid has to be limited whatever
  // comes in, and may end up empty.
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  for (Z_Vector p : {Z_Vector{1e30f, 1e30f, 0, 1}, Z_Vector{nan, 5, 0, 1}, Z_Vector{-inf, 5, 0, 1}})
    for (float size : {8.0f, 1e30f}) {
      Z_Decal d;
      Place(d, p.x, p.y, size, size);
      EXPECT_GE(d.grid.firstColumn, 0);
      EXPECT_LE(d.grid.firstColumn + d.grid.columns, 8);
      EXPECT_GE(d.grid.rows, 0);
      d.Draw(batch);  // must stay inside the terrain and the batch
    }
  batch.Flush();
}

TEST_F(Decals, AFillHookThatFoundSurfacesHidesTerrainVerticesAwayFromTheDecal) {
  // Returning true tells the fill that the hook found surfaces, which is what switches on the
  // height check for the terrain's own vertices.
  Z_Decal::SetFillHook([](Z_Decal&, Z_DecalBatch&) { return true; });
  for (uint8_t noCheck : {0, 1}) {
    Z_Decal d;
    d.noHeightCheck = noCheck;
    Place(d, 16, 16, 32, 32);  // columns 0..4, height = column
    // Overwrites the height after the build, so the check measures from 2. Column 2 is then near,
    // while columns 0 and 4 are about 2 away and get alpha 0 unless noHeightCheck is set.
    d.position.z = 2.0f;
    written.clear();
    d.Draw(batch);
    for (const Written& w : written) {
      const bool near = std::fabs(w.z - 2.0f) <= 1.0f;
      EXPECT_EQ(w.diffuse >> 24, (near || noCheck) ? 255u : 0u) << w.col << " " << int(noCheck);
    }
  }
  batch.Flush();
}

// The planar mapping handed over as any other generator.
void PlanarByCall(const Z_Decal& d, float col, float row, int stage, const Z_VertexFormat& f, void* buffer,
                  uint32_t vertex, uintptr_t user) {
  // The wrapper has an address of its own, so the fill sees just another generator and calls it,
  // instead of using its built-in planar stage.
  Z_Decal::PlanarTexCoords(d, col, row, stage, f, buffer, vertex, user);
}

TEST_F(Decals, TheFillWritesTheGroundsNormalsAndThePlanarMappingBitForBit) {
  // Rotated, partly clipped, over water it follows: the fill's own planar
  // stage must match the generator called like any other, bit for bit.
  Z_Decal::SetWaterFunctions(WaterLeftHalf, DepthTwo);
  std::vector<Written> direct;
  for (const bool byCall : {false, true}) {
    Z_Decal d;
    d.allowedOverWater = 1;
    d.followWater = 1;
    Place(d, 30, 6, 40, 24, 0.7f);
    if (byCall) d.SetTexCoordGenerator(PlanarByCall, 0, 0);
    written.clear();
    d.Draw(batch);
    batch.Flush();
    // Guards the comparison: two empty or tiny captures would also match.
    ASSERT_GT(written.size(), 9u);
    if (!byCall) {
      direct = written;
      continue;
    }
    ASSERT_EQ(written.size(), direct.size());
    // memcmp is usable because Written consists of fourteen 4-byte values without padding. It is
    // stricter than ==, as it also tells -0 from 0.
    for (size_t i = 0; i < written.size(); ++i)
      EXPECT_EQ(std::memcmp(&written[i], &direct[i], sizeof(Written)), 0) << i;
  }
  for (const Written& w : direct) {
    const Z_Vector& n = t.Vertex(uint32_t(w.row) * t.VertsX() + uint32_t(w.col)).normal;
    EXPECT_EQ(w.normal[0], n.x);
    EXPECT_EQ(w.normal[1], n.y);
    EXPECT_EQ(w.normal[2], n.z);
  }
  // A sanity check on the slope itself: on flat ground the exact comparisons above would pass with
  // one constant normal.
  EXPECT_LT(At(1, 0)->normal[0], 0.0f);  // the ground rises with the column
}

TEST_F(Decals, ADecalWithoutAMaterialDrawsWithTheDefaultOne) {
  const HZMATERIAL red = Z_MaterialManager::CreateMaterial();
  Z_MaterialManager::GetMaterial(red)->diffuse = {1, 0, 0, 1};
  Z_Decal first, second;
  Place(first, 16, 16, 8, 8);
  first.SetMaterial(red);
  Place(second, 40, 40, 8, 8);
  first.Draw(batch);
  second.Draw(batch);
  ASSERT_EQ(batch.RecordCount(), 2u);
  // The first material given to the batch is recorded as 0, and a piece without a material as -1.
  EXPECT_EQ(batch.RecordAt(0).material, 0);
  EXPECT_EQ(batch.RecordAt(1).material, -1);
  // The draws happen here, so the material may be deleted only afterwards.
  batch.Flush();
  Z_MaterialManager::DeleteMaterial(red);
}

TEST(DecalCallbacks, TerrainCoordinatesAndTheTerrainsTexturePan) {
  // Two grids of 4 x 4 blocks and two coordinate sets, both used by the one layer.
  kit::TerrainDesc desc = SmallDesc();
  desc.grids.resize(2);
  desc.sets.resize(2);
  desc.layers[0].stages = {{0, 0}, {1, 1}};
  Z_Terrain t;
  ASSERT_TRUE(LoadDesc(t, desc)) << t.LoadError();
  t.SetVisibleWindow(0, 0, 7, 7);
  Z_DecalBatch batch;
  ASSERT_TRUE(batch.Init(1000, 8, kFvf, false));
  std::vector<Written> written;
  // There is no fixture here, so the pointer is set by hand. It is cleared again before the next
  // ASSERT, which could leave the test while the vector is going out of scope.
  g_written = &written;
  Z_Decal d;
  d.terrain = &t;
  d.SetPosition(Z_Vector{36, 28, 0, 1});
  d.SetBaseSize(Z_Vector{40, 40, 1, 1});
  d.SetStartScaleX(1, 0);
  d.SetStartScaleY(1, 0);
  d.SetEndScaleX(1, 0);
  d.SetEndScaleY(1, 0);
  d.SetTexCoordGenerator(Z_Decal::TerrainTexCoords, 1, 0);
  d.SetTexCoordGenerator(Capture, 2, 0);
  d.Update(0);
  d.Draw(batch);
  batch.Flush();
  g_written = nullptr;
  ASSERT_FALSE(written.empty());
  // u = the set's u at (x mod 5, y mod 5) + x / 5; v = the set's v there - y / 5.
  for (const Written& w : written) {
    // A block of 4 x 4 cells has 5 vertices a side, hence the 5. Column 7, for example, reads the
    // set at 7 mod 5 = 2 and adds 7 / 5 = 1.4.
    const uint32_t a = uint32_t(w.col) % 5, b = uint32_t(w.row) % 5;
    EXPECT_FLOAT_EQ(w.u1, t.GetTextureCoordinateU(a, b, 1) + w.col / 5.0f) << w.col << ", " << w.row;
    EXPECT_FLOAT_EQ(w.v1, t.GetTextureCoordinateV(a, b, 1) - w.row / 5.0f) << w.col << ", " << w.row;
  }

  Z_Material* ground = Z_MaterialManager::GetMaterial(t.GetLayerMaterial(0));
  ASSERT_NE(ground, nullptr);
  ground->SetTexturePan(1, 0.25f, -0.5f);
  const HZMATERIAL own = Z_MaterialManager::CreateMaterial();
  Z_Decal::SyncTerrainTexturePan(d, 0);  // no material of its own: nothing happens
  d.SetMaterial(own);
  Z_Decal::SyncTerrainTexturePan(d, 0);
  EXPECT_EQ(Z_MaterialManager::GetMaterial(own)->texCoords[1].panU, 0.25f);
  EXPECT_EQ(Z_MaterialManager::GetMaterial(own)->texCoords[1].panV, -0.5f);
  // Detaches the material first, so the decal does not keep the handle of a deleted one.
  d.SetMaterial(0);
  Z_MaterialManager::DeleteMaterial(own);
}

// ---- saved record ----

// A decal with a value of its own in every saved field.
void FillForSave(Z_Decal& d) {
  // Paired fields such as baseSize and builtBaseSize get different values, so a load that swapped
  // them would change the second save.
  d.baseSize = Z_Vector{2, 3, 4, 5};
  d.builtBaseSize = Z_Vector{6, 7, 8, 9};
  d.position = Z_Vector{10, 11, 12, 1};
  d.builtPosition = Z_Vector{13, 14, 15, 1};
  d.rotation = 0.5f;
  d.builtRotation = 0.25f;
  d.alpha = 0.3f;
  d.maxAlpha = 0.9f;
  d.scaleX = 1.5f;
  d.endScaleY = 2.5f;
  d.startTime = 77;
  d.lifetime = 5000;
  d.growTime = 300;
  d.finished = 0;
  d.fadeOutNow = 1;
  d.diffuse = Z_Color{0x80112233u};
  d.specular = Z_Color{0x01020304u};
  d.sortValue = -4;
  d.layer = 3;
  d.alwaysVisible = 0;
  d.storedFlag = 1;
  d.diffuseFromTerrain = 0;
  d.allowedOverWater = 1;
  d.followWater = 1;
  d.matureContent = 1;
  d.noHeightCheck = 1;
  d.specularFromTerrain = 0;
  d.geometryDirty = 0;
  d.geometryValid = 1;
  d.grid = Z_Decal::GridPlacement{1, 2, 3, 4, 5, 6};
  d.window = Z_Decal::VisibleWindow{7, 8, 9, 10, 11, 12};
  d.uSize = 1.25f;
  d.vStep = 0.125f;
  d.boundsHalfExtents = Z_Vector{1, 2, 3, 1};
  d.boundsCentre = Z_Vector{4, 5, 6, 1};
  d.halfHeight = 0.75f;
  d.enabled = 0;
  d.visibleThisFrame = 1;
  d.additive = 1;
}

std::vector<uint8_t> Saved(const Z_Decal& d) {
  Z_ByteWriter out;
  // EXPECT rather than ASSERT, because GoogleTest's fatal assertions can only be used in functions
  // returning void.
  EXPECT_TRUE(d.Save(out));
  return out.Bytes();
}

bool LoadBytes(Z_Decal& d, const std::vector<uint8_t>& bytes) {
  Z_ByteReader in(bytes.data(), bytes.size());
  return d.Load(in);
}

TEST(DecalRecord, VersionThreeRoundTripsByteForByte) {
  Z_Decal d;
  FillForSave(d);
  const std::vector<uint8_t> bytes = Saved(d);
  ASSERT_EQ(bytes.size(), 284u);
  Z_Decal loaded;
  ASSERT_TRUE(LoadBytes(loaded, bytes));
  EXPECT_EQ(Saved(loaded), bytes);
  EXPECT_EQ(loaded.sortValue, -4);
  EXPECT_EQ(loaded.additive, 1);
  // FillForSave sets rotation directly and never touches the matrix, so a matching sine here shows
  // that loading recomputes it from the angle.
  EXPECT_FLOAT_EQ(loaded.rotationMatrix[1], FastSin(0.5f));
}

// Version 1 lacks noHeightCheck and versions 1 and 2 lack specularFromTerrain; these load as 0 and
// 1, the opposite of what k holds. Fields stored after them, such as sortValue, must still arrive
// although they sit at other offsets.
TEST(DecalRecord, OlderVersionsLoadWithTheLaterFieldsMovedUp) {
  kit::DecalRecordDesc k;
  k.noHeightCheck = 1;
  k.specularFromTerrain = 0;
  k.geometryValid = 0;
  k.grid[4] = 5;
  k.halfHeight = 0.5f;
  k.additive = 1;
  k.sortValue = 9;
  for (uint32_t version : {1u, 2u, 3u}) {
    k.version = version;
    const std::vector<uint8_t> bytes = kit::BuildDecalRecord(k);
    ASSERT_EQ(bytes.size(), Z_Decal::kSavedSize[version]);
    Z_Decal d;
    ASSERT_TRUE(LoadBytes(d, bytes)) << version;
    EXPECT_EQ(d.noHeightCheck, version >= 2 ? 1 : 0) << version;
    EXPECT_EQ(d.specularFromTerrain, version >= 3 ? 0 : 1) << version;
    EXPECT_EQ(d.geometryValid, 0) << version;
    EXPECT_EQ(d.grid.columns, 5) << version;
    EXPECT_EQ(d.halfHeight, 0.5f) << version;
    EXPECT_EQ(d.additive, 1) << version;
    EXPECT_EQ(d.sortValue, 9) << version;
  }
}

TEST(DecalRecord, BadVersionsTruncationsAndNonFiniteValuesFailAndLeaveTheDecalReset) {
  kit::DecalRecordDesc k;
  k.position[0] = 5;
  k.layer = 7;
  std::vector<std::vector<uint8_t>> bad;
  for (uint32_t version : {0u, 4u}) {
    k.version = version;
    bad.push_back(kit::BuildDecalRecord(k));
  }
  k.version = 3;
  const std::vector<uint8_t> good = kit::BuildDecalRecord(k);
  // Every shorter prefix of a good record, from no bytes up to one byte missing.
  for (size_t n = 0; n < good.size(); ++n) bad.emplace_back(good.begin(), good.begin() + long(n));
  for (float f : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    kit::DecalRecordDesc broken = k;
    broken.baseSize[0] = f;
    bad.push_back(kit::BuildDecalRecord(broken));
    // Starts again from k, so each record has just one non-finite value and both fields are tested
    // separately.
    broken = k;
    broken.halfHeight = f;
    bad.push_back(kit::BuildDecalRecord(broken));
  }
  for (const std::vector<uint8_t>& bytes : bad) {
    Z_Decal d;
    // Neither this 3 nor the record's 7 may survive a failed load; the decal must be back at layer
    // 0, position 0 and base size 1.
    d.layer = 3;
    EXPECT_FALSE(LoadBytes(d, bytes)) << bytes.size();
    EXPECT_EQ(d.layer, 0) << bytes.size();
    EXPECT_EQ(d.position.x, 0.0f) << bytes.size();
    EXPECT_EQ(d.baseSize.x, 1.0f) << bytes.size();
  }
  // The unaltered record loads, so the failures above come from the damage and not from k.
  Z_Decal d;
  EXPECT_TRUE(LoadBytes(d, good));
}

TEST_F(Decals, ALoadedPlacementIsRebuiltBeforeAnythingIsDrawn) {
  kit::DecalRecordDesc k;
  // A clean, valid stored placement on cell (2, 2) for a decal that lies on cell (6, 6).
  const int32_t grid[6] = {2, 2, 0, 0, 1, 1};
  std::copy(grid, grid + 6, k.grid);
  k.geometryDirty = 0;
  // The built values equal the current ones, so nothing looks moved and only the load itself can
  // cause a rebuild. At 52 with size 8 the decal spans 48..56, which is cell 6.
  k.position[0] = k.builtPosition[0] = 52;
  k.position[1] = k.builtPosition[1] = 52;
  k.baseSize[0] = k.builtBaseSize[0] = 8;
  k.baseSize[1] = k.builtBaseSize[1] = 8;
  k.scale[0] = k.scale[1] = k.builtScale[0] = k.builtScale[1] = 1;
  k.startScale[0] = k.startScale[1] = k.endScale[0] = k.endScale[1] = 1;
  k.maxAlpha = 1;
  Z_Decal d;
  ASSERT_TRUE(LoadBytes(d, kit::BuildDecalRecord(k)));
  d.terrain = &t;
  d.Draw(batch);
  EXPECT_EQ(batch.RecordCount(), 0u);
  d.Update(0);
  EXPECT_EQ(d.grid.firstColumn, 6);
  EXPECT_EQ(d.grid.columns, 1);
  d.Draw(batch);
  EXPECT_EQ(batch.RecordCount(), 1u);
  batch.Flush();
}

// ---- the batch ----

// Plain materials told apart by their diffuse colour.
struct Materials {
  // A test declares this before its batch, so the batch is destroyed first and the materials last.
  Materials() {
    for (int i = 0; i < 2; ++i) {
      handles[i] = Z_MaterialManager::CreateMaterial();
      Z_MaterialManager::GetMaterial(handles[i])->diffuse = {float(i), 0, 0, 1};
    }
  }
  ~Materials() {
    for (HZMATERIAL h : handles) Z_MaterialManager::DeleteMaterial(h);
  }
  const Z_Material* operator[](int i) const { return Z_MaterialManager::GetMaterial(handles[i]); }
  HZMATERIAL handles[2];
};

// The first index of every indexed draw since `from`.
std::vector<uint32_t> DrawStarts(size_t from) {
  std::vector<uint32_t> starts;
  const auto& calls = Device().Calls();
  for (size_t i = from; i < calls.size(); ++i)
    if (calls[i].kind == GfxCallKind::DrawIndexedPrimitive) starts.push_back(calls[i].c);
  return starts;
}

// The vertices are taken as one square grid with 6 indices per cell: 10000 is 100 x 100 vertices,
// so 99 x 99 cells. Zero vertices must give 0, not a wrapped -1.
TEST(DecalBatch, IndexCapacityFollowsTheVertexCapacity) {
  EXPECT_EQ(Z_DecalBatch::IndexCapacityFor(10000), 99u * 99u * 6u);
  EXPECT_EQ(Z_DecalBatch::IndexCapacityFor(5625), 74u * 74u * 6u);
  EXPECT_EQ(Z_DecalBatch::IndexCapacityFor(0), 0u);
}

TEST(DecalBatch, DrawsRunsSortedBySortValueThenMaterialWithOneCallAndOneChangeEach) {
  Materials m;
  Z_DecalBatch batch;
  ASSERT_TRUE(batch.Init(1000, 64, kFvf, false));
  // {sort value, material, indices}, in this order; the sizes tell the runs apart.
  const struct {
    int32_t sort;
    int material;
    uint32_t indices;
  } pieces[] = {{2, 0, 6}, {1, 1, 12}, {1, 0, 18}, {2, 1, 24}, {1, 1, 30}, {2, 0, 42}};
  for (const auto& p : pieces) {
    Z_DecalBatch::Reservation r;
    ASSERT_TRUE(batch.Reserve(4, p.indices, m[p.material], p.sort, false, r));
    // Fills the reserved space with a valid index from the piece itself; the triangles have no
    // area, as only the calls matter here.
    for (uint32_t i = 0; i < p.indices; ++i) r.indices[i] = uint16_t(r.firstVertex);
  }
  // Makes the first run count as a material change even if an earlier test left the same material
  // set; the expected count of 4 relies on it.
  Z_Material::ForgetCurrent();
  const size_t from = Device().Calls().size();
  batch.Flush();
  // Runs (1, 0), (1, 1), (2, 0), (2, 1): one draw each, one after another in the buffer.
  std::vector<std::pair<uint32_t, uint32_t>> draws;
  for (size_t i = from; i < Device().Calls().size(); ++i) {
    const auto& c = Device().Calls()[i];
    if (c.kind == GfxCallKind::DrawIndexedPrimitive) draws.push_back({c.c, c.b});
  }
  // Pairs of first index and triangle count. Run (1, 1) joins 12 + 30 = 42 indices into 14
  // triangles starting after the 18 of run (1, 0), so the next run starts at 60.
  EXPECT_EQ(draws, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 6}, {18, 14}, {60, 16}, {108, 8}}));
  EXPECT_EQ(CountCalls(GfxCallKind::SetMaterial, from), 4u);
  EXPECT_EQ(batch.RecordCount(), 0u);
  EXPECT_EQ(batch.UsedVertices(), 0u);
}

TEST(DecalBatch, AFullRecordTableFlushesAndAnOversizedPieceIsRefused) {
  Z_DecalBatch batch;
  ASSERT_TRUE(batch.Init(16, 2, kFvf, false));
  Z_DecalBatch::Reservation r;
  const size_t from = Device().Calls().size();
  ASSERT_TRUE(batch.Reserve(4, 6, nullptr, 0, false, r));
  ASSERT_TRUE(batch.Reserve(4, 6, nullptr, 0, true, r));
  EXPECT_EQ(DrawStarts(from).size(), 0u);
  // The table holds two records, so this third piece flushes first. The two waiting ones differ in
  // the fifth argument and come out as two draws; the new piece then starts at vertex 0.
  ASSERT_TRUE(batch.Reserve(4, 6, nullptr, 0, false, r));
  EXPECT_EQ(DrawStarts(from).size(), 2u);
  EXPECT_EQ(batch.RecordCount(), 1u);
  EXPECT_EQ(r.firstVertex, 0u);
  // Larger than the whole batch: refused, and what was collected stays.
  EXPECT_FALSE(batch.Reserve(17, 6, nullptr, 0, false, r));
  EXPECT_FALSE(batch.Reserve(4, batch.IndexCapacity() + 1, nullptr, 0, false, r));
  EXPECT_EQ(batch.RecordCount(), 1u);
  // Vertices that no longer fit flush first.
  ASSERT_TRUE(batch.Reserve(14, 0, nullptr, 0, false, r));
  EXPECT_EQ(r.firstVertex, 0u);
  EXPECT_EQ(batch.RecordAt(0).indexed, 0);
  batch.Flush();
  EXPECT_EQ(CountCalls(GfxCallKind::DrawPrimitive, from), 1u);
}

// ---- the pool ----

TEST(DecalPool, CapacityZeroStaysUninitialisedAndExhaustionGivesNull) {
  Z_DecalPool empty;
  EXPECT_FALSE(empty.Init(true, 0, kFvf, 100, nullptr, nullptr, false));
  EXPECT_FALSE(empty.IsInitialised());
  EXPECT_EQ(empty.Allocate(0), nullptr);

  Z_DecalPool pool;
  ASSERT_TRUE(pool.Init(true, 2, kFvf, 100, nullptr, nullptr, false));
  // The argument becomes the decal's start time, as checked below for b.
  Z_DecalPool::Handle a = pool.Allocate(5), b = pool.Allocate(6);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(pool.Allocate(7), nullptr);
  EXPECT_EQ(pool.GetDecal(b)->startTime, 6u);
  EXPECT_FALSE(pool.AddFreeDecal(pool.GetDecal(a))) << "an owning pool takes no outside decals";
  pool.Release(a);
  EXPECT_EQ(pool.ActiveCount(), 1u);
  EXPECT_NE(pool.Allocate(8), nullptr);
  pool.ReleaseAll();
  EXPECT_EQ(pool.FreeCount(), 2u);
}

TEST(DecalPool, UpdateRetiresFinishedDecalsAndKeepsWalking) {
  Z_DecalPool pool;
  ASSERT_TRUE(pool.Init(true, 3, kFvf, 100, nullptr, nullptr, false));
  // The endless decal sits between two that finish, so the walk must carry on after removing an
  // entry both before and after it.
  for (int32_t lifetime : {100, -1, 100}) pool.GetDecal(pool.Allocate(0))->SetLifetime(lifetime, 0);
  pool.Update(50);
  EXPECT_EQ(pool.ActiveCount(), 3u);
  pool.Update(100);
  ASSERT_EQ(pool.ActiveCount(), 1u);
  EXPECT_EQ(pool.ActiveList().First()->lifetime, Z_Decal::kForever);
  EXPECT_EQ(pool.FreeCount(), 2u);
}

TEST_F(Decals, ThePoolDrawsVisibleDecalsAndSkipsOneTooLargeForItsBatch) {
  Z_DecalPool pool;
  // With 16 vertices a batch cannot hold the 32-unit decal even when empty. It is skipped without
  // stopping the pass, and with the layer 0 decal below the threshold a single draw remains.
  ASSERT_TRUE(pool.Init(true, 3, kFvf, 16, nullptr, nullptr, false));  // 16 vertices: at most 3 x 3 cells
  pool.SetClearVisibilityAfterPass(true);
  pool.SetLayerThreshold(1);
  const struct {
    float size;
    int32_t layer;
  } decals[] = {{32, 1}, {8, 1}, {8, 0}};  // 5 x 5 vertices; 2 x 2; below the threshold
  for (const auto& c : decals) {
    Z_Decal* d = pool.GetDecal(pool.Allocate(0));
    Place(*d, 20, 20, c.size, c.size);
    d->layer = c.layer;
    d->visibleThisFrame = 1;
  }
  const size_t from = Device().Calls().size();
  pool.Draw();
  const std::vector<uint32_t> starts = DrawStarts(from);
  ASSERT_EQ(starts.size(), 1u);
  // The marks are cleared on skipped decals as well as on the drawn one.
  for (Z_Decal* d = pool.ActiveList().First(); d; d = pool.ActiveList().Next()) EXPECT_EQ(d->visibleThisFrame, 0);
  pool.Draw();
  EXPECT_EQ(DrawStarts(from).size(), 1u) << "nothing is drawn without the culler marking it again";
}

}  // namespace
