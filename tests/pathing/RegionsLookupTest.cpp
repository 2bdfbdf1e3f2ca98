#include <gtest/gtest.h>

#include <vector>

#include "pathing/Regions.h"
#include "tests/pathing/PathingTestSupport.h"

using namespace pathing_test;

namespace {

// 4 x 4 cells of 16, row 0 first: region 0 in the lower-left corner, region 1
// on the right, holes without a region between them.
Regions& Loaded(Regions& set) {
  const std::vector<uint16_t> cells = {
      0, F, 1, 1,  //
      F, F, 1, 1,  //
      0, F, F, 1,  //
      0, 0, 1, 1,  //
  };
  EXPECT_TRUE(LoadSet(set, SetFromCells(4, cells, 2), Grid(4, 4, 16.0f)));
  return set;
}

TEST(RegionsLookup, AnUnloadedSetAnswersNothing) {
  Regions set;
  EXPECT_EQ(set.GetRegionCount(), 0);
  EXPECT_EQ(set.GetMetaregions(), nullptr);
  EXPECT_EQ(set.GetRegionIdAt(8.0f, 8.0f), 0xFFFF);
  Loaded(set);
  EXPECT_EQ(set.GetRegionCount(), 2);
  ASSERT_NE(set.GetMetaregions(), nullptr);
  EXPECT_EQ(set.GetMetaregions()->size(), 1u);
  set.Clear();
  EXPECT_EQ(set.GetRegionCount(), 0);
}

TEST(RegionsLookup, BorderPointsWithoutARegionLookHalfACellAside) {
  Regions set;
  Loaded(set);
  struct Case {
    float x, y;
    uint16_t id;
  } cases[] = {
      {8.0f, 8.0f, 0},       // inside a region's cell
      {24.0f, 24.0f, F},     // inside a hole: no retry
      {20.0f, 24.0f, F},     // inside a hole, near a region: still none
      {32.0f, 24.0f, 1},     // on a border line, but its own cell has a region
      {16.0f, 24.0f, F},     // a border line between a hole and the edge margin
      {32.0f, 32.0f, 1},     // a corner: (24, 24) and (24, 40) are holes, (40, 24) is region 1
      {16.0f, 16.0f, F},     // near the lower-left corner only (24, 24) stays inside: a hole
  };
  for (const Case& c : cases) EXPECT_EQ(set.GetRegionIdAt(c.x, c.y), c.id) << c.x << ", " << c.y;
}

}  // namespace
