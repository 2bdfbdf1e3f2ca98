// The cursor's building placement mode: what entering, leaving and a
// commanded placement ask of the game, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/GameMouse.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"

namespace {

std::vector<std::string> g_calls;

class Placement : public testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    GameMouse::PlacementHooks& h = GameMouse::placementHooks;
    h.showTerritoryCircles = [](bool show) { g_calls.push_back(show ? "circles on" : "circles off"); };
    h.placeSiteGhosts = [](int32_t type, int32_t site, const Z_Quaternion&) {
      g_calls.push_back("site ghosts " + std::to_string(type) + " on " + std::to_string(site));
    };
    h.removeSiteGhosts = [] { g_calls.push_back("site ghosts off"); };
    h.constructionOrdered = [](int32_t type, const Z_Vector& at, const Z_Quaternion&) {
      g_calls.push_back("ghost " + std::to_string(type) + " at " + std::to_string(int(at.x)));
    };
  }
  void TearDown() override {
    GameMouse::EndPlacement();
    GameMouse::placementHooks = GameMouse::PlacementHooks{};
  }
};

TEST_F(Placement, EnteringShowsCirclesAndSiteGhostsAndACommandLeavesAGhostAndEndsTheMode) {
  GameMouse::BeginPlacement(26, 11, Z_Quaternion());
  EXPECT_TRUE(GameMouse::IsPlacing());
  EXPECT_EQ(GameMouse::PlacementType(), 26);
  GameMouse::PlacementCommanded(Z_Vector{40, 50, 0, 1}, Z_Quaternion());
  EXPECT_FALSE(GameMouse::IsPlacing());
  EXPECT_EQ(GameMouse::PlacementType(), -1);
  const std::vector<std::string> expected = {"circles on", "site ghosts 26 on 11", "circles off", "site ghosts off",
                                             "ghost 26 at 40"};
  EXPECT_EQ(g_calls, expected);
}

// The test before a command sees the type being placed and may move the pose;
// outside the mode, or with no test installed, nothing may be placed.
TEST_F(Placement, TheTestBeforeACommandTakesTheTypeAndMayMoveThePose) {
  Z_Vector at{10, 20, 0, 1};
  float angle = 0.5f;
  EXPECT_FALSE(GameMouse::TestPlacement(at, angle, Z_Vector{}));
  GameMouse::placementHooks.testPlacement = [](int32_t type, Z_Vector& to, float& turn, const Z_Vector&) {
    to.x += float(type);
    turn = 0.0f;
    return type == 24;
  };
  EXPECT_FALSE(GameMouse::TestPlacement(at, angle, Z_Vector{}));
  GameMouse::BeginPlacement(24, -1, Z_Quaternion());
  EXPECT_TRUE(GameMouse::TestPlacement(at, angle, Z_Vector{}));
  EXPECT_EQ(at.x, 34.0f);
  EXPECT_EQ(angle, 0.0f);
}

TEST_F(Placement, ATypeWithoutSitesPlacesNoSiteGhostsAndNothingHappensOutsideTheMode) {
  GameMouse::PlacementCommanded(Z_Vector{1, 1, 0, 1}, Z_Quaternion());
  GameMouse::EndPlacement();
  EXPECT_TRUE(g_calls.empty());
  GameMouse::BeginPlacement(1, -1, Z_Quaternion());
  // A new placement while one runs ends the first.
  GameMouse::BeginPlacement(2, -1, Z_Quaternion());
  GameMouse::EndPlacement();
  const std::vector<std::string> expected = {"circles on", "circles off", "site ghosts off", "circles on",
                                             "circles off", "site ghosts off"};
  EXPECT_EQ(g_calls, expected);
}

}  // namespace
