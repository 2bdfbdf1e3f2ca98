// The footprint decal's vertex colours against the validator's blocked cells:
// a vertex is red when one of the four cells it touches is marked, cells
// outside the mark grid are free, and a placement refused outright is red
// all over.
#include <gtest/gtest.h>

#include <cstdint>

#include "control/GameMouse.h"
#include "game/PlacementFootprintDecal.h"

namespace {

constexpr uint32_t kRed = 0x00FF0000u, kBlack = 0u;
// A 4 x 4 grid from column 10, row 20 with cell (11, 21) marked.
uint32_t g_bits[1] = {1u << (1 * 4 + 1)};
bool g_allBlocked = false;

class PlacementFootprintDecalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = GameMouse::placementHooks;
    GameMouse::PlacementHooks& h = GameMouse::placementHooks;
    h = {};
    h.loadGhost = [](int32_t, float& x, float& y) {
      x = y = 2.0f;
      return true;
    };
    h.validate = [](int32_t, Z_Vector&, float, const Z_Vector&) { return false; };
    h.blockedCells = [](GameMouse::PlacementGrid& out) {
      out.bits = g_bits;
      out.bitCount = 16;
      out.width = out.height = 4;
      out.originX = 10, out.originY = 20;
      out.allBlocked = g_allBlocked;
      return true;
    };
    g_allBlocked = false;
  }
  void TearDown() override {
    GameMouse::CancelBuildingPlacement();
    GameMouse::placementHooks = saved_;
  }
  GameMouse::PlacementHooks saved_;
};

TEST_F(PlacementFootprintDecalTest, VertexColoursFollowTheMarkedCells) {
  GameMouse::BeginBuildingPlacement(3);
  ASSERT_TRUE(GameMouse::IsPlacing());
  GameMouse::ValidatePlacement();
  const struct {
    float x, y;
    uint32_t colour;
  } cases[] = {
      {22.0f, 42.0f, kRed},    // corner (11, 21): the marked cell's lower corner
      {24.0f, 44.0f, kRed},    // corner (12, 22): its upper corner
      {24.0f, 42.0f, kRed},    // corner (12, 21)
      {22.1f, 43.9f, kRed},    // a hair off corner (11, 22) still takes it
      {26.0f, 46.0f, kBlack},  // corner (13, 23): no marked cell around
      {20.0f, 40.0f, kBlack},  // the grid's first corner: cell (10, 20) is free
      {18.0f, 38.0f, kBlack},  // before the grid's origin: free, never a negative bit
      {40.0f, 60.0f, kBlack},  // past its end
      {-5.0f, -5.0f, kBlack},  // off the map
  };
  for (const auto& c : cases)
    EXPECT_EQ(PlacementFootprintDecal::ColourAt(c.x, c.y, 2.0f), c.colour) << c.x << ", " << c.y;
  // No terrain cell size: nothing to look up.
  EXPECT_EQ(PlacementFootprintDecal::ColourAt(22.0f, 42.0f, 0.0f), kBlack);
}

TEST_F(PlacementFootprintDecalTest, ARefusedPlacementIsRedEverywhere) {
  g_allBlocked = true;
  GameMouse::BeginBuildingPlacement(3);
  GameMouse::ValidatePlacement();
  EXPECT_EQ(PlacementFootprintDecal::ColourAt(26.0f, 46.0f, 2.0f), kRed);
  EXPECT_EQ(PlacementFootprintDecal::ColourAt(-50.0f, 500.0f, 2.0f), kRed);
  // Placement over: the last grid is dropped, nothing shows red.
  GameMouse::CancelBuildingPlacement();
  EXPECT_EQ(PlacementFootprintDecal::ColourAt(26.0f, 46.0f, 2.0f), kBlack);
}

}  // namespace
