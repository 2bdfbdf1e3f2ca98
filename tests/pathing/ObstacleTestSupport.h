#pragma once
// Obstacle groups on an open map: the movement fixture with the obstacle
// manager set up, players 1 to 3 enemies of each other, units that register
// footprints as fighters do and buildings placed into groups of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buildings/PlayerManager.h"
#include "pathing/DynamicObstacleManager.h"
#include "tests/pathing/UnitMovementFixture.h"
#include "units/UnitSuborder.h"
#include "units/UnitSuborderPool.h"

namespace obstacle_test {

// An open map of 8 x 8 cells of 16 (128 x 128).
inline std::vector<std::string> OpenMap() { return std::vector<std::string>(8, std::string(8, '.')); }

class ObstacleTest : public movement_test::MovementTest {
 protected:
  void SetUp() override {
    MovementTest::SetUp();
    SetUpMap(OpenMap());
    ASSERT_TRUE(DynamicObstacleManager::Init());
    DynamicObstacleManager::LevelReset();
    DynamicObstacleManager::SetCollisionBoxSource(
        [](Building& b, Z_OrientedBox& out) { return movement_test::BoxFromFootprint(b, out); });
    for (int32_t p = 1; p <= 3; ++p) PlayerManager::players[p].index = p;
  }
  void TearDown() override {
    // Nothing of the groups outlives the test.
    DynamicObstacleManager::Shutdown();
    DynamicObstacleManager::SetCollisionBoxSource(nullptr);
    for (int32_t p = 1; p <= 3; ++p) PlayerManager::players[p].index = -1;
    MovementTest::TearDown();
  }

  // A unit of the owner standing at (x, y) that registers a footprint of the radius.
  Unit* Fighter(float x, float y, int32_t owner, float radius) {
    Unit* u = Walker(x, y);
    if (!u) return nullptr;
    u->SetOwner(owner);
    u->RegisterFootprint(radius);
    return u;
  }
  // The unit's front suborder strikes a unit.
  static void Strike(Unit& u) {
    UnitSuborder* s = UnitSuborderPool::Take();
    ASSERT_NE(s, nullptr);
    s->type = UnitSuborder::kStrikeUnit;
    s->Init(&u, 0, 0, 0, 0);
    u.orderController.QueueSuborder(s);
  }
  // A building with its box at (x, y), placed into a group of its own.
  Building& Placed(uint32_t slot, float x, float y, float hx, float hy) {
    Building& b = PlaceBuilding(slot, x, y, hx, hy);
    b.obstacleGroup = nullptr;
    DynamicObstacleManager::PlaceBuilding(b);
    return b;
  }
};

}  // namespace obstacle_test
