// A turned building keeps units out of the ground its turned footprint covers,
// through the boxes the battle installs for the units' movement and for the
// obstacle groups, and units walk round it to the work spots on its edge.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingServices.h"
#include "database/Database.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Quaternion.h"
#include "game/BattlePathing.h"
#include "pathing/DynamicObstacleManager.h"
#include "pathing/ObstacleGroup.h"
#include "pathing/UnitPathingHooks.h"
#include "tests/game/FireModelFixture.h"
#include "tests/pathing/ObstacleTestSupport.h"
#include "tools/kit/KitDatabase.h"

using movement_test::P;

namespace {

Z_RenderContext* g_turnedContext = nullptr;

// The model's footprint box: off the building's point and longer than wide,
// so that every turning but a full one moves it.
constexpr float kHalfX = 2.0f, kHalfY = 3.0f, kOffsetY = 0.5f;
constexpr int32_t kWorkSlots = 8;

// Building type 0 on model 0, the burn model with the footprint box in set 6,
// and eight work slots round it.
class TurnedBuildings : public obstacle_test::ObstacleTest {
 protected:
  void SetUp() override {
    ObstacleTest::SetUp();
    kit::KitDatabase db;
    auto& t = db.Add<25>();
    t.side = 1;
    t.modelResource = 0;
    t.baseMaxHitPoints = 1000;
    t.workSlotCount = kWorkSlots;
    t.upgradesTo = t.upgradedFrom = -1;
    t.weapon0 = t.weapon1 = t.weapon2 = -1;
    t.destructionEffect = t.destructionSound = -1;
    t.damageLevel1Effect = t.damageLevel1Sound = t.damageLevel2Effect = t.damageLevel2Sound = -1;
    const std::vector<uint8_t> bytes = db.TableBytes(25);
    ASSERT_TRUE(Database::Instance().ReadTable(25, bytes.data(), bytes.size()));
    Z_ModelData model = firefix::Model();
    Z_AttachmentPoint box;
    box.centre = Z_Vector{0.0f, kOffsetY, 1.0f, 1.0f};
    box.halfExtents = Z_Vector{kHalfX, kHalfY, 1.0f, 0.0f};
    std::vector<std::vector<Z_AttachmentPoint>> sets(7);
    sets[6] = {box};
    model.attachmentPoints.Sets() = sets;
    models.world.source.entries[0] = kit::WriteModel(model);
    g_turnedContext = &models.world.context;
    BuildingServices::Installed().renderContext = [] { return g_turnedContext; };
    BattlePathing::InstallBuildingBoxes();
  }
  void TearDown() override {
    Lift();
    BuildingServices::Clear();
    Database::Instance().Clear();
    ObstacleTest::TearDown();
  }

  // The building at (x, y) turned by the angle, in the building index and in
  // an obstacle group of its own, as the battle stands it.
  Building& Stand(float x, float y, float degrees) {
    Lift();
    Building& b = movement_test::g_buildings[0];
    b.InitHandle(0, object_handle::kBuilding);
    Z_Quaternion turning;
    Z_Quaternion::SetFromAxisAngle(turning, 0.0f, 0.0f, 1.0f, degrees * 0.017453292f);
    EXPECT_TRUE(b.Init(0, 1, P(x, y), turning, true));
    // The building index keeps the model's extents unturned, as the game's
    // buildings do: a turned box reaches past that rectangle at its corners,
    // and the rectangle reaches over ground beside the box.
    b.footprintHalfExtents = Z_Vector{kHalfX, kHalfY, 2.0f, 1.0f};
    EXPECT_TRUE(SpatialIndexes::Get(SpatialIndexes::kBuildings).Insert(b, 0));
    b.obstacleGroup = nullptr;
    DynamicObstacleManager::PlaceBuilding(b);
    EXPECT_NE(b.obstacleGroup, nullptr);
    return b;
  }

  // The building leaves the index, its group and the world.
  static void Lift() {
    Building& b = movement_test::g_buildings[0];
    SpatialIndexes::Get(SpatialIndexes::kBuildings).Remove(b);
    DynamicObstacleManager::LevelReset();
    b.obstacleGroup = nullptr;
    if (!b.IsInactive()) b.Remove();
  }

  // Where the point lies in the turned box's frame, worked out here from the
  // building's turning of its own axes: negative inside, positive outside
  // (the larger of the two distances past the half extents).
  static float Depth(const Building& b, const Z_Vector& p) {
    Z_Vector u{1.0f, 0.0f, 0.0f, 0.0f}, v{0.0f, 1.0f, 0.0f, 0.0f};
    Z_Quaternion::RotateVector(b.rotation, u);
    Z_Quaternion::RotateVector(b.rotation, v);
    const double cx = double(b.position.x) + double(v.x) * kOffsetY;
    const double cy = double(b.position.y) + double(v.y) * kOffsetY;
    const double dx = double(p.x) - cx, dy = double(p.y) - cy;
    const double along = std::fabs(dx * u.x + dy * u.y), across = std::fabs(dx * v.x + dy * v.y);
    return float(std::fmax(along - kHalfX, across - kHalfY));
  }

  firefix::Models models{{Building::kExitBoneFlag}};
};

constexpr float kTurnings[] = {0.0f, 90.0f, 45.0f, 37.0f};

TEST_F(TurnedBuildings, ABuildingBlocksTheGroundItsTurnedFootprintCoversAndNoMore) {
  for (float degrees : kTurnings) {
    Building& b = Stand(64.0f, 64.0f, degrees);
    const ObstacleGroup* group = b.obstacleGroup;
    ASSERT_NE(group, nullptr);
    int blocked = 0, free = 0, movedByTheTurning = 0;
    for (float y = 56.0f; y <= 72.0f; y += 0.25f)
      for (float x = 56.0f; x <= 72.0f; x += 0.25f) {
        const Z_Vector p = P(x, y);
        const float depth = Depth(b, p);
        // Points on an edge belong to neither side.
        if (std::fabs(depth) < 0.01f) continue;
        const bool inside = depth < 0.0f;
        (inside ? blocked : free) += 1;
        // The same point against the unturned box.
        const bool unturnedInside = std::fabs(x - 64.0f) < kHalfX && std::fabs(y - 64.0f - kOffsetY) < kHalfY;
        movedByTheTurning += inside != unturnedInside ? 1 : 0;
        EXPECT_EQ(Unit::IsPointInsideBuildingBox(p, nullptr), inside)
            << degrees << " degrees, units at " << x << ", " << y;
        EXPECT_EQ(group->IsPointOutside(x, y), !inside) << degrees << " degrees, obstacle group at " << x << ", " << y;
      }
    EXPECT_GT(blocked, 300) << degrees;
    EXPECT_GT(free, 3000) << degrees;
    if (degrees != 0.0f) {
      EXPECT_GT(movedByTheTurning, 40) << degrees << " degrees moves the box";
    }
  }
}

// From the far side of the building each unit walks round it to a work spot
// on its turned edge, never into the box, and stands there.
TEST_F(TurnedBuildings, AUnitWalksRoundATurnedBuildingToAWorkSpotBesideIt) {
  for (float degrees : kTurnings) {
    Building& b = Stand(64.0f, 64.0f, degrees);
    for (int32_t slot = 0; slot < kWorkSlots; ++slot) {
      Z_Vector spot;
      ASSERT_TRUE(b.GetWorkSlotPosition(slot, spot));
      spot.z = 0.0f;
      ASSERT_LT(std::fabs(Depth(b, spot)), 0.01f) << "slots lie on the turned edge";
      // The worker stands a step out from its slot, along the slot's ray from
      // the building's point, and starts across the building from there.
      const float dx = spot.x - 64.0f, dy = spot.y - 64.0f, length = std::sqrt(dx * dx + dy * dy);
      spot.x += dx / length;
      spot.y += dy / length;
      ASSERT_GT(Depth(b, spot), 0.5f);
      Unit* u = Walker(64.0f - dx * 3.0f, 64.0f - dy * 3.0f);
      ASSERT_NE(u, nullptr);
      ASSERT_TRUE(SendTo(*u, spot));
      int ticks = 0;
      float deepest = 1.0f;
      for (; ticks < 1500 && u->path; ++ticks) {
        movement_test::g_now += 100;
        Tick(*u);
        deepest = std::fmin(deepest, Depth(b, u->position));
      }
      EXPECT_LT(ticks, 1500) << degrees << " degrees, slot " << slot << ": still going at " << u->position.x << ", "
                             << u->position.y;
      EXPECT_GT(deepest, -0.05f) << degrees << " degrees, slot " << slot << ": walked into the building";
      EXPECT_NEAR(u->position.x, spot.x, 0.6f) << degrees << " degrees, slot " << slot;
      EXPECT_NEAR(u->position.y, spot.y, 0.6f) << degrees << " degrees, slot " << slot;
      UnitManager::DestroyUnit(u);
    }
  }
}

}  // namespace
