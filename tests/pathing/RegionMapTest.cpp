#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pathing/GridCell.h"
#include "pathing/RegionMap.h"
#include "pathing/Regions.h"
#include "pathing/RoadblockManager.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_VertexBufferManager.h"
#include "tests/pathing/PathingTestSupport.h"

using namespace pathing_test;

namespace {

// 8 x 5 cells of 16 units (128 x 80). Row 1 is short (its last two cells
// have no run); region 7 is a run of one cell at the map's left edge.
const std::vector<uint16_t> kCells = {
    8, 8, 8, 8, 8, 8, 8, 8,  // row 0
    4, 4, 4, 4, 4, 4, F, F,  // row 1
    7, 2, 3, 3, 5, 5, F, 6,  // row 2
    0, 0, 0, 0, 1, 1, 1, 1,  // row 3
    0, 0, 0, 0, 1, 1, 1, 1,  // row 4
};

class RegionMapTest : public testing::Test {
 protected:
  void SetUp() override {
    kit::RegionSetDesc d = SetFromCells(8, kCells, 9);
    // Region 3: the border with 5 (x = 64 over row 2), and a point border with 2.
    d.regions[3].neighbours = {{5, 0, {}, 0, {64, 32, 64, 48}}, {2, 0, {}, 0, {32, 40, 32, 40}}};
    ASSERT_TRUE(LoadSet(set, d, Grid(8, 5, 16.0f))) << set.LoadError();
    ASSERT_TRUE(map.Build(&set));
  }
  uint16_t IdAt(float x, float y, int32_t preferred) {
    const RegionNode* n = map.GetRegion(x, y, preferred);
    return n ? static_cast<uint16_t>(n->id) : F;
  }

  Regions set;
  RegionMap map;
};

TEST_F(RegionMapTest, LookupsWithTheBorderRetry) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float x, y;
    int32_t preferred;
    uint16_t id;
  } cases[] = {
      {1, 40, -1, 7},        // a run of length 1
      {17, 40, -1, 2},       // the run after it
      {90, 20, -1, 4},       // inside the short row
      {113, 20, -1, F},      // past the short row's runs
      {64, 40, 5, 5},        // on the border of 3 and 5: the preferred side
      {64, 40, -1, 3},       // no preference: the lower-x side
      {112, 40, -1, 6},      // lower-x side without a region, the other at the edge: the point's own
      {64, 48, -1, 3},       // corner: (x - h, y - h) first
      {64, 48, 1, 1},        // corner: the preferred one of the four
      {64, 48, 0, 0},        //
      {16, 40, 7, 2},        // next to the map edge: (8, 40) is not inside by more than h
      {40, 16, 8, 4},        // the same at the lower edge
      {-0.5f, 40, -1, F},    // left of the map
      {128, 40, -1, F},      // right of it
      {40, 80, -1, F},       // above it
      {nan, 40, -1, F},      //
      {40, nan, -1, F},      //
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IdAt(c.x, c.y, c.preferred), c.id) << c.x << ", " << c.y << " preferring " << c.preferred;
    if (c.preferred == -1) {
      EXPECT_EQ(map.RegionIdAt(c.x, c.y), c.id) << c.x << ", " << c.y;
    }
  }
  // The run map alone never retries: on the border it answers the cell above the line.
  EXPECT_EQ(map.RunMap().RegionIdAt(64, 40), 5);
  EXPECT_EQ(map.GetRegionById(0xFFFF), nullptr);
  EXPECT_EQ(map.GetRegionById(9), nullptr);
  ASSERT_NE(map.GetRegionOfCell(GridCell{3, 3}), nullptr);
  EXPECT_EQ(map.GetRegionOfCell(GridCell{3, 3})->id, 3u);
  EXPECT_EQ(map.GetRegionOfCell(GridCell{1, 4})->id, 0u);
  const Z_Vector centre = GridCellCentre(GridCell{2, 1}, 16.0f);
  EXPECT_EQ(centre.x, 24.0f);
  EXPECT_EQ(centre.y, 8.0f);
}

TEST_F(RegionMapTest, TheFlatCellTableAnswersAsTheRunMapInAndAroundTheMap) {
  // Off every cell line (those take the border retry), over the map and past
  // each edge, the short row included; whole-number points are left to the
  // retry cases above.
  std::vector<float> xs, ys;
  for (float v = -20.25f; v < 150.0f; v += 0.75f) xs.push_back(v), ys.push_back(v);
  for (float edge : {0.0f, 16.0f, 80.0f, 96.0f, 112.0f, 128.0f}) {
    xs.insert(xs.end(), {std::nextafter(edge, -1e9f), std::nextafter(edge, 1e9f)});
    ys.insert(ys.end(), {std::nextafter(edge, -1e9f), std::nextafter(edge, 1e9f)});
  }
  const float inf = std::numeric_limits<float>::infinity();
  for (float odd : {std::nanf(""), inf, -inf, 3e9f + 0.5f, -3e9f}) xs.push_back(odd), ys.push_back(odd);
  int regions = 0;
  const auto whole = [](float v) { return std::isfinite(v) && std::fabs(v) < 1e9f && std::trunc(v) == v; };
  for (float x : xs)
    for (float y : ys) {
      if (whole(x) || whole(y)) continue;
      const uint16_t want = map.RunMap().RegionIdAt(x, y);
      EXPECT_EQ(map.RegionIdAt(x, y), want) << x << ", " << y;
      const RegionNode* node = map.GetRegion(x, y);
      EXPECT_EQ(node ? node->id : uint32_t{F}, want) << x << ", " << y;
      regions += want != F;
    }
  EXPECT_GT(regions, 1000);
  // Freed, and never built: no region anywhere.
  map.Free();
  EXPECT_EQ(map.RegionIdAt(40.5f, 40.5f), F);
  RegionMap unbuilt;
  EXPECT_EQ(unbuilt.RegionIdAt(40.5f, 40.5f), F);
  EXPECT_EQ(unbuilt.GetRegion(40.5f, 40.5f), nullptr);
}

TEST_F(RegionMapTest, RepeatedWholePointsAnswerAsAFreshMapAndARebuildForgetsThem) {
  // Points on and between cell lines, each asked right after others that
  // share a coordinate with it, again at once, and with preferred sides in
  // between; the answer must be a freshly built map's every time.
  std::vector<std::pair<float, float>> points;
  for (float x = -16; x <= 144; x += 8)
    for (float y = -16; y <= 96; y += 8) points.emplace_back(x, y);
  for (size_t i = 0; i < points.size(); i += 7) points.push_back(points[i]);  // some again, later
  std::vector<std::pair<float, float>> order;
  for (size_t i = 0; i < points.size(); ++i) order.push_back(points[(i * 37) % points.size()]);
  int inRegions = 0;
  const auto idOf = [](const RegionNode* n) { return n ? n->id : uint32_t{F}; };
  for (const auto& [px, py] : order) {
    // Its neighbours on the same row and then the same column first, then the point itself.
    for (const auto& [x, y] : {std::pair{px + 8, py}, std::pair{px, py + 8}, std::pair{px, py}}) {
      RegionMap fresh;
      ASSERT_TRUE(fresh.Build(&set, false));
      const RegionNode* want = fresh.GetRegion(x, y);
      for (int32_t preferred : {-1, -1, 5, 0, -1}) {
        const RegionNode* wantHere = preferred < 0 ? want : fresh.GetRegion(x, y, preferred);
        ASSERT_EQ(idOf(map.GetRegion(x, y, preferred)), idOf(wantHere)) << x << ", " << y << " preferring " << preferred;
      }
      EXPECT_EQ(map.RegionIdAt(x, y), idOf(want)) << x << ", " << y;
      inRegions += want != nullptr;
    }
  }
  EXPECT_GT(inRegions, 50);

  // Rebuilt from a set whose cells differ: the last point asked is read anew.
  EXPECT_EQ(IdAt(64, 40, -1), 3);
  const std::vector<uint16_t> halves = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                        1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Regions other;
  ASSERT_TRUE(LoadSet(other, SetFromCells(8, halves, 2), Grid(8, 5, 16.0f))) << other.LoadError();
  ASSERT_TRUE(map.Build(&other, false));
  EXPECT_EQ(IdAt(64, 40, -1), 1);
  EXPECT_EQ(map.RegionIdAt(64, 40), 1);
  map.Free();
  EXPECT_EQ(IdAt(64, 40, -1), F);
}

TEST(RegionGrid, ABorderLineIsWhatTheExactRemainderSays) {
  // Whole cell sizes take the integer remainder; the rest keep the library's.
  const auto byRemainder = [](float v, float size) {
    const int32_t whole = TruncateToInt(v);
    return whole != INT32_MIN && static_cast<float>(whole) == v && std::fmod(v, size) == 0.0f;
  };
  std::vector<float> values;
  for (int v = -300; v <= 300; ++v) values.insert(values.end(), {float(v), float(v) + 0.5f});
  for (float big : {16777216.0f, 16777218.0f, 33554436.0f, 2147483520.0f, 2147483648.0f, 1073741824.0f,
                    -2147483648.0f, -2147483520.0f, 3e9f, 1e-30f, -0.0f})
    values.push_back(big), values.push_back(-big);
  values.push_back(std::nanf(""));
  values.push_back(std::numeric_limits<float>::infinity());
  int onLines = 0;
  for (float size : {1.0f, 2.0f, 3.0f, 16.0f, 7.0f, 65536.0f, 0.5f, 0.25f, 0.0009765625f, 1.1754944e-38f, 0.75f, 1.5f,
                     2.5f, 0.1f, 1e-3f, 3e9f, 5e-39f, -0.5f, -2.0f}) {
    RegionGrid g;
    g.cellSize = size;
    for (float v : values) {
      EXPECT_EQ(g.OnBorderLine(v), byRemainder(v, size)) << v << " with cells of " << size;
      onLines += g.OnBorderLine(v);
    }
  }
  EXPECT_GT(onLines, 1000);
}

TEST_F(RegionMapTest, NodesTakeTheStoredRegions) {
  EXPECT_EQ(map.RegionCount(), 9);
  EXPECT_EQ(map.MetaRegionCount(), 1u);
  const RegionNode& r = *map.GetRegionById(4);
  EXPECT_EQ(r.minX, 0.0f);
  EXPECT_EQ(r.maxX, 96.0f);
  EXPECT_EQ(r.minY, 16.0f);
  EXPECT_EQ(r.maxY, 32.0f);
  EXPECT_EQ(r.movementMask, 1);
  EXPECT_EQ(r.closed, 0);
  const RegionNode& three = *map.GetRegionById(3);
  ASSERT_EQ(three.neighbours.size(), 2u);
  EXPECT_EQ(three.neighbours[0].regionId, 5u);
  EXPECT_EQ(three.neighbours[0].end.y, 48.0f);
  // Free drops it all; a second Free has nothing to do.
  EXPECT_TRUE(map.Free());
  EXPECT_FALSE(map.Free());
  EXPECT_EQ(map.GetRegionById(0), nullptr);
  EXPECT_EQ(map.RegionIdAt(40, 40), F);
}

TEST_F(RegionMapTest, FindPointInRegionTriesHalfACellAround) {
  const RegionNode& three = *map.GetRegionById(3);
  Z_Vector out{};
  ASSERT_TRUE(map.FindPointInRegion(three, Z_Vector{27, 40, 5, 1}, out));
  EXPECT_EQ(out.x, 35.0f);
  EXPECT_EQ(out.y, 40.0f);
  EXPECT_EQ(out.z, 5.0f);
  ASSERT_TRUE(map.FindPointInRegion(three, Z_Vector{40, 40, 2, 1}, out));
  EXPECT_EQ(out.x, 40.0f);
  // Right, left, then up into region 0.
  ASSERT_TRUE(map.FindPointInRegion(*map.GetRegionById(0), Z_Vector{44, 44, 0, 1}, out));
  EXPECT_EQ(out.x, 44.0f);
  EXPECT_EQ(out.y, 52.0f);
  EXPECT_FALSE(map.FindPointInRegion(*map.GetRegionById(0), Z_Vector{8, 8, 0, 1}, out));
}

TEST_F(RegionMapTest, BorderPoints) {
  const RegionNode& three = *map.GetRegionById(3);
  auto expectXy = [](const Z_Vector& v, float x, float y) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
  };
  expectXy(three.BorderMidpoint(0), 64, 40);
  expectXy(three.BorderMidpoint(1), 32, 40);  // a point segment gives its start
  const struct {
    uint32_t neighbour;
    Z_Vector from, to;
    float x, y;
  } cases[] = {
      {0, {56, 40, 0, 1}, {72, 44, 0, 1}, 64, 42},        // a plain crossing
      {0, {56, 0, 0, 1}, {72, 16, 0, 1}, 64, 32},         // clamped into the segment's box
      {0, {56, 60, 0, 1}, {60, 70, 0, 1}, 64, 48},        // beyond the far end: clamped
      {0, {60, 0, 0, 1}, {60.00005f, 100, 0, 1}, 64, 40},  // parallel within 0.001: the midpoint
      {1, {0, 0, 0, 1}, {100, 100, 0, 1}, 32, 40},        // a point segment: its start
  };
  for (const auto& c : cases) expectXy(three.BorderCrossing(c.neighbour, c.from, c.to), c.x, c.y);
}

TEST(RegionNode, UsabilityFollowsMaskClosedAndBlocked) {
  RegionNode n;
  EXPECT_TRUE(n.IsUsable(0));  // a mask of 1 accepts every mask, 0 included
  EXPECT_TRUE(n.IsUsable(0x80));
  n.movementMask = 6;
  EXPECT_FALSE(n.IsUsable(1));
  EXPECT_TRUE(n.IsUsable(2));
  EXPECT_FALSE(n.IsUsable(0));
  n.movementMask = 1;
  n.blocked = 1;
  EXPECT_FALSE(n.IsUsable(1));
  n.blocked = 0;
  n.closed = 1;
  EXPECT_FALSE(n.IsUsable(1));
}

// A row of cells, one region per cell, roadblock i + 1 over cell i for the
// first `roadblocks` cells.
kit::RegionBuild RowOfRoadblocks(uint32_t cells, uint32_t roadblocks) {
  std::vector<kit::RoadblockAreaDesc> areas;
  for (uint32_t i = 0; i < roadblocks; ++i) areas.push_back({int32_t(i + 1), i, 0, i, 0});
  return kit::BuildRegionsFromBitmap(std::vector<uint8_t>(cells, 1), cells, 1, 4.0f, 1, areas);
}

TEST(Roadblocks, ClosingBlocksEveryMemberForEveryMaskAndOpeningRestores) {
  // 16 x 2 cells in blocks of 2: roadblock 9 over columns 4..7 (two regions), 3 over column 12.
  kit::RegionBuild b = kit::BuildRegionsFromBitmap(std::vector<uint8_t>(32, 1), 16, 2, 4.0f, 2,
                                                   {{9, 4, 0, 7, 1}, {3, 12, 0, 13, 1}});
  Regions set;
  ASSERT_TRUE(LoadSet(set, b.set, Grid(16, 2, 4.0f)));
  RegionMap& map = *RegionMap::Global(0);
  map.Build(&set);
  RoadblockManager::Init(set.RegionCount());
  ASSERT_TRUE(RoadblockManager::Build(set));
  EXPECT_EQ(RoadblockManager::UsedCount(), 2u);
  const Roadblock* r = RoadblockManager::FindById(9);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->members.SetCount(), 2u);
  EXPECT_EQ(r->closed, 0);
  EXPECT_EQ(RoadblockManager::FindById(1), nullptr);

  const uint16_t a = b.cellRegion[4], c = b.cellRegion[6], other = b.cellRegion[12], free = b.cellRegion[0];
  const uint32_t masks[] = {0, 1, 2, 9, 0xFFFF, 0xFFFFFFFF};
  ASSERT_TRUE(RoadblockManager::SetPassability(9, true));
  for (uint32_t m : masks) {
    EXPECT_FALSE(map.GetRegionById(a)->IsUsable(m)) << m;
    EXPECT_FALSE(map.GetRegionById(c)->IsUsable(m)) << m;
    EXPECT_TRUE(map.GetRegionById(other)->IsUsable(m)) << m;
    EXPECT_TRUE(map.GetRegionById(free)->IsUsable(m)) << m;
  }
  // An id no roadblock has changes nothing.
  EXPECT_FALSE(RoadblockManager::SetPassability(4, false));
  EXPECT_FALSE(map.GetRegionById(a)->IsUsable(1));
  ASSERT_TRUE(RoadblockManager::SetPassability(9, false));
  for (uint32_t m : masks) EXPECT_TRUE(map.GetRegionById(a)->IsUsable(m)) << m;
  map.Free();
  RoadblockManager::Clear();
}

TEST(Roadblocks, TwoHundredFitAndOneMoreFailsTheBuild) {
  for (uint32_t n : {200u, 201u}) {
    kit::RegionBuild b = RowOfRoadblocks(210, n);
    Regions set;
    ASSERT_TRUE(LoadSet(set, b.set, Grid(210, 1, 4.0f)));
    RegionMap::Global(0)->Build(&set);
    RoadblockManager::Init(set.RegionCount());
    EXPECT_EQ(RoadblockManager::Build(set), n <= RoadblockManager::kPoolSize) << n;
    RegionMap::Global(0)->Free();
  }
  RoadblockManager::Clear();
}

int g_window;

TEST(RegionMapDevice, BuildMakesTheDebugBuffersAndFreeGivesThemBack) {
  Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
  Z_DisplaySettings s;
  s.modeIndex = 0;
  s.depthStencilFormat = 75;
  ASSERT_TRUE(Z_Rasterizer::Init(s, &g_window));
  const uint32_t vertices = Z_VertexBufferManager::Instance().ActiveCount();
  const uint32_t indices = Z_IndexBufferManager::Instance().ActiveCount();
  RegionMap map;
  map.Build(nullptr);
  EXPECT_NE(map.DebugVertexBuffer(), 0u);
  EXPECT_NE(map.DebugIndexBuffer(), 0u);
  EXPECT_EQ(Z_VertexBufferManager::Get(map.DebugVertexBuffer())->count, RegionMap::kDebugVertices);
  EXPECT_EQ(map.RegionIdAt(1, 1), F);  // built from nothing: no regions
  map.Free();
  EXPECT_EQ(Z_VertexBufferManager::Instance().ActiveCount(), vertices);
  EXPECT_EQ(Z_IndexBufferManager::Instance().ActiveCount(), indices);
  map.Build(nullptr, false);
  EXPECT_EQ(map.DebugVertexBuffer(), 0u);
  map.Free();
  Z_Rasterizer::Kill();
}

}  // namespace
