#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "pathing/GridCell.h"
#include "pathing/GridLineWalk.h"
#include "pathing/PathingWorld.h"
#include "tests/pathing/PathingTestSupport.h"

namespace {

using Cells = std::vector<std::pair<int32_t, int32_t>>;

struct Recorder {
  Cells cells;
  int32_t refuseColumn = -1000;
  size_t limit = 100000;
};

bool Record(int32_t c, int32_t r, int32_t one, void* user) {
  Recorder& rec = *static_cast<Recorder*>(user);
  EXPECT_EQ(one, 1);
  rec.cells.emplace_back(c, r);
  return c != rec.refuseColumn && rec.cells.size() < rec.limit;
}

Cells Walk(float x0, float y0, float x1, float y1, bool* result = nullptr, int32_t refuse = -1000) {
  Recorder rec;
  rec.refuseColumn = refuse;
  const bool ok = GridLineWalk(x0, y0, x1, y1, 16.0f, 16.0f, Record, &rec);
  if (result) *result = ok;
  return rec.cells;
}

class LineWalk : public ::testing::Test {
 protected:
  void SetUp() override { PathingWorld::SetGrid(pathing_test::Grid(8, 8, 16.0f)); }
  void TearDown() override { PathingWorld::Clear(); }
};

TEST_F(LineWalk, OneRowVisitsExactlyItsColumnsInTheDirectionOfTravel) {
  EXPECT_EQ(Walk(20, 40, 90, 41), (Cells{{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}));
  EXPECT_EQ(Walk(90, 40, 20, 44), (Cells{{5, 2}, {4, 2}, {3, 2}, {2, 2}, {1, 2}}));
  // The y-major twin walks one column.
  EXPECT_EQ(Walk(40, 20, 41, 90), (Cells{{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}}));
  bool ok = true;
  EXPECT_EQ(Walk(20, 40, 90, 41, &ok, 3), (Cells{{1, 2}, {2, 2}, {3, 2}}));
  EXPECT_FALSE(ok);
}

TEST_F(LineWalk, ACornerCrossingVisitsTheDiagonalCellNotTheSideCells) {
  // From the centre of (0, 0) through the corner (16, 16) to the centre of (2, 2).
  EXPECT_EQ(Walk(8, 8, 40, 40), (Cells{{0, 0}, {1, 1}, {2, 2}}));
  // Slightly x-major through the same corner: still no side cell.
  EXPECT_EQ(Walk(8, 12, 32, 24), (Cells{{0, 0}, {1, 1}}));
  // A line that passes just above the corners visits the cells above them.
  EXPECT_EQ(Walk(8, 9, 40, 40), (Cells{{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 2}}));
}

TEST_F(LineWalk, ShallowAndSteepLinesVisitEveryCellTheyCross) {
  // x-major: rises one row over four columns.
  EXPECT_EQ(Walk(8, 4, 72, 28), (Cells{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {3, 1}, {4, 1}}));
  // The y-major twin, mirrored in the diagonal.
  EXPECT_EQ(Walk(4, 8, 28, 72), (Cells{{0, 0}, {0, 1}, {0, 2}, {1, 2}, {1, 3}, {1, 4}}));
}

TEST_F(LineWalk, OffMapAndNonFiniteEndsAreBoundedAndRefusable) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  bool ok = true;
  EXPECT_TRUE(Walk(8, 8, inf, 8, &ok).empty());
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Walk(nan, 8, 8, 8, &ok).empty());
  EXPECT_FALSE(ok);
  // Huge coordinates are clipped to the map widened by one cell: a bounded walk
  // that ends in the cell beyond the edge, which a callback can refuse.
  const Cells huge = Walk(8, 8, 3.0e38f, 8, &ok);
  ASSERT_FALSE(huge.empty());
  EXPECT_LE(huge.size(), 10u);
  EXPECT_EQ(huge.back(), std::make_pair(8, 0));
  // Left of the map is column -1, not column 0.
  EXPECT_EQ(Walk(-4, 8, 8, 8).front(), std::make_pair(-1, 0));
  EXPECT_EQ(Walk(-1.0e30f, -1.0e30f, -2.0e30f, -1.0e30f).size(), 1u);
}

TEST(GridCellMapping, CellsAreOneBasedAndOffMapPointsFallOutside) {
  const float inv = 1.0f / 16.0f;
  const GridCell a = WorldToGridCell(pathing_test::At(0.0f, 15.99f), inv);
  EXPECT_EQ(a.column, 1);
  EXPECT_EQ(a.row, 1);
  const GridCell b = WorldToGridCell(pathing_test::At(16.0f, 40.0f), inv);
  EXPECT_EQ(b.column, 2);
  EXPECT_EQ(b.row, 3);
  EXPECT_EQ(WorldToGridCell(pathing_test::At(-0.5f, 8.0f), inv).column, 0);
  EXPECT_EQ(WorldToGridCell(pathing_test::At(std::nanf(""), 8.0f), inv).column, 0);
  EXPECT_EQ(WorldToGridCell(pathing_test::At(1.0e30f, 8.0f), inv).column, 0xFFFF);
  const Z_Vector c = GridCellCentre(b, 16.0f);
  EXPECT_EQ(c.x, 24.0f);
  EXPECT_EQ(c.y, 40.0f);
}

}  // namespace
