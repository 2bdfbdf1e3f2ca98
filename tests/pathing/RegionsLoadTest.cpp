/*
 * Loads region sets that the kit builds from a small bitmap and checks what Regions hands back.
 * The bitmap becomes a set description, a test changes it where needed, and it is written to bytes
 * and read by Load, through LoadSet or through a Z_ByteReader after AttachGrid. The grid has to be
 * attached first, since Load refuses a set without a terrain. Good bytes must give the description
 * back value for value; damaged, miscounted or shortened ones must fail and leave no regions.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "pathing/RegionMap.h"
#include "pathing/Regions.h"
#include "tests/pathing/PathingTestSupport.h"

using namespace pathing_test;

namespace {

// 40 x 24 cells of 2 units: a wall down column 20 with a gap in rows 10..11,
// a closed pocket in the corner, regions in blocks of 8 cells.
std::vector<uint8_t> Bitmap() {
  // Cells lie row by row, so row r, column c is open[r * 40 + c]; 1 is open and 0 is blocked.
  std::vector<uint8_t> open(40 * 24, 1);
  for (uint32_t r = 0; r < 24; ++r)
    if (r < 10 || r > 11) open[r * 40 + 20] = 0;
  // Closes row 4 from column 31 on and leaves the wall cell at column 20 as it was. With column 30
  // closed in rows 0..3, the pocket touches the outside only at the corner between (row 3, column
  // 31) and (row 4, column 30), so it stays apart only while corners do not join cells.
  for (uint32_t c = 0; c < 40; ++c) open[4 * 40 + c] = c > 30 ? 0 : open[4 * 40 + c];
  for (uint32_t r = 0; r < 4; ++r) open[r * 40 + 30] = 0;
  return open;
}

}  // namespace

TEST(Regions, KitSetsOfBothVersionsReadBack) {
  const kit::RegionBuild build = kit::BuildRegionsFromBitmap(Bitmap(), 40, 24, 2.0f, 8, {{7, 0, 0, 7, 7}});
  for (uint32_t version : {100u, 101u}) {
    // Each version works on its own copy, so the edits below do not pile up in the build.
    kit::RegionSetDesc d = build.set;
    d.version = version;
    // Header words must not be zero, or the load fails; the fault table below covers that.
    d.headerWord1 = 3;
    d.headerWord2 = 9;
    d.runMapHeaderWord = 0xABCD;
    d.regions[1].word = 77;
    d.regions[1].neighbours[0].values = {5, 6};
    d.metaregions[0].value = 12;
    Regions set;
    ASSERT_TRUE(LoadSet(set, d, Grid(40, 24, 2.0f))) << set.LoadError();
    EXPECT_EQ(set.Version(), version);
    EXPECT_EQ(set.HeaderWord1(), 3u);
    EXPECT_EQ(set.HeaderWord2(), 9u);
    EXPECT_EQ(set.RunMap().HeaderWord(), 0xABCDu);
    ASSERT_EQ(set.RegionCount(), d.regions.size());
    ASSERT_EQ(set.MetaRegionCount(), d.metaregions.size());
    // The pocket (columns 31..39 of rows 0..3) reaches nothing else.
    EXPECT_GE(set.MetaRegionCount(), 2u);
    for (uint32_t i = 0; i < set.RegionCount(); ++i) {
      const Region& r = *set.GetRegion(i);
      const kit::RegionDesc& k = d.regions[i];
      EXPECT_EQ(r.id, i);
      EXPECT_EQ(r.metaregionId, k.metaregionId);
      EXPECT_EQ(r.value, k.value);
      EXPECT_EQ(r.word, k.word);
      EXPECT_EQ(r.minColumn, k.minColumn);
      EXPECT_EQ(r.maxRow, k.maxRow);
      EXPECT_EQ(r.roadblockId, k.roadblockId);
      EXPECT_EQ(r.point.x, k.point[0]);
      ASSERT_EQ(r.neighbours.size(), k.neighbours.size());
      // borders[n] belongs to neighbours[n], so both lists must keep the same order.
      for (size_t n = 0; n < r.neighbours.size(); ++n) {
        EXPECT_EQ(r.neighbours[n].regionId, k.neighbours[n].regionId);
        EXPECT_EQ(r.neighbours[n].values, k.neighbours[n].values);
        EXPECT_EQ(r.borders[n].x1, k.neighbours[n].border[0]);
        EXPECT_EQ(r.borders[n].y2, k.neighbours[n].border[3]);
      }
    }
    EXPECT_EQ(set.GetRegion(0)->roadblockId, 7);
    EXPECT_EQ(set.GetMetaRegion(0)->value, 12);
    EXPECT_EQ(set.GetMetaRegion(0)->regionIds, d.metaregions[0].regionIds);
    // The file's first matrix (the identity) is kept second.
    const uint32_t m = set.MetaRegionCount();
    // A matrix holds one bit for each pair of metaregions. Row 1, column 1 is bit m + 1; with m =
    // 2 the identity sets bits 0 and 3 of 4.
    ASSERT_EQ(set.Connectivity(1).BitCount(), m * m);
    EXPECT_EQ(set.Connectivity(1).SetCount(), m);
    EXPECT_TRUE(set.Connectivity(1).Test(m + 1));
    EXPECT_EQ(set.Connectivity(0).SetCount(), 0u);
  }
}

TEST(Regions, TheRegionAtAPointIsTheKitsCellRegion) {
  const kit::RegionBuild build = kit::BuildRegionsFromBitmap(Bitmap(), 40, 24, 2.0f, 8);
  // The wall splits every block it crosses; the gap joins the two sides.
  EXPECT_EQ(build.cellRegion[0 * 40 + 20], F);
  // Columns 19 and 21 lie in the same block (16..23), so only the wall between them can give them
  // different regions.
  EXPECT_NE(build.cellRegion[0 * 40 + 19], build.cellRegion[0 * 40 + 21]);
  EXPECT_EQ(build.set.regions[build.cellRegion[10 * 40 + 19]].metaregionId,
            build.set.regions[build.cellRegion[10 * 40 + 21]].metaregionId);
  EXPECT_NE(build.set.regions[build.cellRegion[0]].metaregionId, build.set.regions[build.cellRegion[39]].metaregionId);

  Regions set;
  ASSERT_TRUE(LoadSet(set, build.set, Grid(40, 24, 2.0f))) << set.LoadError();
  RegionMap map;
  map.Build(&set);
  std::mt19937 random(7);
  // The bounds stay below 80 and 48, the map's size in units, so the cell computed below never
  // passes column 39 or row 23.
  std::uniform_real_distribution<float> x(0.0f, 79.99f), y(0.0f, 47.99f);
  for (int i = 0; i < 5000; ++i) {
    const float px = x(random), py = y(random);
    // The point (41, 3) gives row 1, column 20, index 60: a wall cell, so F is expected.
    const uint16_t expected = build.cellRegion[uint32_t(py / 2.0f) * 40 + uint32_t(px / 2.0f)];
    ASSERT_EQ(set.RunMap().RegionIdAt(px, py), expected) << px << ", " << py;
    ASSERT_EQ(map.RegionIdAt(px, py), expected) << px << ", " << py;
  }
}

namespace {

struct Fault {
  const char* name;
  // Changes a copy of a good description in one respect, so the reason reported can be traced to
  // it.
  std::function<void(kit::RegionSetDesc&)> damage;
  const char* reason;  // a part of LoadError()
};

}  // namespace

TEST(Regions, EachFaultFailsTheLoadWithItsReason) {
  const kit::RegionBuild build = kit::BuildRegionsFromBitmap(Bitmap(), 40, 24, 2.0f, 8);
  // The values sit just past a rule where they can: maxRow 24 when the rows are 0..23, or version
  // 102 when 100 and 101 load. The row size 0x7FFFFFFC is a multiple of 4, so it passes that check
  // and fails on the bytes left instead.
  const Fault faults[] = {
      {"set version", [](auto& d) { d.version = 102; }, "Invalid version in Regions::Load()"},
      {"region version", [](auto& d) { d.regions[2].version = 101; }, "Invalid version in Region::Load()"},
      {"metaregion version", [](auto& d) { d.metaregions[0].version = 99; }, "Invalid version in MetaRegion::Load()"},
      {"zero header word", [](auto& d) { d.headerWord2 = 0; }, "header word is zero"},
      {"region id not its index", [](auto& d) { d.regions[3].id = 4; }, "id is not its index"},
      {"metaregion id past the count", [](auto& d) { d.regions[1].metaregionId = 50; }, "metaregion past"},
      {"metaregion's own id", [](auto& d) { d.metaregions[0].id = 50; }, "metaregion's id"},
      {"neighbour id", [](auto& d) { d.regions[0].neighbours[0].regionId = 5000; }, "neighbour id"},
      {"member id", [](auto& d) { d.metaregions[0].regionIds.push_back(5000); }, "member"},
      {"reversed range", [](auto& d) { d.regions[0].minColumn = d.regions[0].maxColumn + 1; }, "cell range"},
      {"range past the terrain", [](auto& d) { d.regions[0].maxRow = 24; }, "cell range"},
      {"row count", [](auto& d) { d.rows.pop_back(); }, "row count"},
      {"row size not a multiple of 4", [](auto& d) { d.rowSizeOverride = {6}; }, "multiple of 4"},
      {"row size past the file", [](auto& d) { d.rowSizeOverride = {0x7FFFFFFC}; }, "ends inside the run map"},
      {"run id", [](auto& d) { d.rows[0][0].regionId = 9000; }, "past the region count"},
      {"runs past the columns", [](auto& d) { d.rows[5].push_back({F, 1}); }, "past the terrain's cell columns"},
  };
  for (const Fault& f : faults) {
    kit::RegionSetDesc d = build.set;
    f.damage(d);
    Regions set;
    EXPECT_FALSE(LoadSet(set, d, Grid(40, 24, 2.0f))) << f.name;
    ASSERT_NE(set.LoadError(), nullptr) << f.name;
    EXPECT_NE(std::string(set.LoadError()).find(f.reason), std::string::npos) << f.name << ": " << set.LoadError();
    // A failed load must not leave a half-read set behind.
    EXPECT_EQ(set.RegionCount(), 0u) << f.name;
  }
  // Without a terrain (or grid) no set loads.
  Regions bare;
  // These bytes are good, so only the missing grid can fail this load.
  const std::vector<uint8_t> bytes = kit::BuildRegionSet(build.set);
  Z_ByteReader in(bytes.data(), bytes.size());
  EXPECT_FALSE(bare.Load(in));
  EXPECT_NE(std::string(bare.LoadError()).find("no terrain"), std::string::npos);
}

// Counts are checked against the bytes left before anything is allocated.
TEST(Regions, CountsTheFileCannotHoldFail) {
  const kit::RegionBuild build = kit::BuildRegionsFromBitmap(Bitmap(), 40, 24, 2.0f, 8);
  const std::vector<uint8_t> good = kit::BuildRegionSet(build.set);
  // Takes the bytes by value, so good stays unchanged and each case differs from it in one 4-byte
  // number.
  auto put = [](std::vector<uint8_t> bytes, size_t at, uint32_t v) {
    std::memcpy(bytes.data() + at, &v, 4);
    return bytes;
  };
  // Region count above 0xFFFF, region and metaregion counts past the bytes,
  // a neighbour count and an M of 0xFFFFFFFF (region 0 begins at byte 20; its
  // neighbour count at 32, its first neighbour's M at 88).
  const std::vector<std::vector<uint8_t>> cases = {
      put(good, 12, 0x10000),    put(good, 12, 0xFFFF),     put(good, 16, 0xFFFFFFFF),
      put(good, 32, 0xFFFFFFFF), put(good, 88, 0xFFFFFFFF),
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    Regions set;
    set.AttachGrid(Grid(40, 24, 2.0f));
    Z_ByteReader in(cases[i].data(), cases[i].size());
    EXPECT_FALSE(set.Load(in)) << i;
  }
  // A connectivity matrix of a huge metaregion count: the count itself is
  // refused by the bytes left, and a matrix of the wrong size is refused.
  kit::RegionSetDesc d = build.set;
  // The extra metaregion has its index as id and no members, so the file is consistent until its
  // count is lowered. If m were 2, the file would hold matrices for 3 (9 bits) while claiming 2 (4
  // bits).
  d.metaregions.push_back(d.metaregions.back());
  d.metaregions.back().id = uint32_t(d.metaregions.size() - 1);
  d.metaregions.back().regionIds = {};
  std::vector<uint8_t> bytes = kit::BuildRegionSet(d);
  Regions set;
  set.AttachGrid(Grid(40, 24, 2.0f));
  // Claim one metaregion fewer: the matrices no longer match count².
  std::vector<uint8_t> fewer = put(bytes, 16, uint32_t(d.metaregions.size() - 1));
  Z_ByteReader in(fewer.data(), fewer.size());
  EXPECT_FALSE(set.Load(in));
}

TEST(Regions, EveryTruncationFailsCleanly) {
  const kit::RegionBuild build = kit::BuildRegionsFromBitmap(Bitmap(), 40, 24, 2.0f, 8);
  const std::vector<uint8_t> bytes = kit::BuildRegionSet(build.set);
  // One set takes all the failed loads and then the good one, which shows that a failure leaves
  // nothing that spoils a later load.
  Regions set;
  set.AttachGrid(Grid(40, 24, 2.0f));
  for (size_t n = 0; n < bytes.size(); ++n) {
    Z_ByteReader in(bytes.data(), n);
    ASSERT_FALSE(set.Load(in)) << n;
    ASSERT_EQ(set.RegionCount(), 0u);
  }
  Z_ByteReader in(bytes.data(), bytes.size());
  EXPECT_TRUE(set.Load(in));
  EXPECT_TRUE(in.AtEnd());
}
