// A trained unit leaves through its building's exit bone: it appears at the
// bone facing away, turned with the building, and is sent out past the
// footprint.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingServices.h"
#include "buildings/PlayerManager.h"
#include "buildings/ProductionQueue.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Quaternion.h"
#include "tests/buildings/BuildingFixture.h"
#include "tests/game/FireModelFixture.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrderPool.h"

namespace {

Z_RenderContext* g_exitContext = nullptr;
constexpr int32_t kLeaveProductionOrder = 33;

// One plain building type drawn with the burn model, whose bone 1 (at
// (1, 0, 1)) carries the exit flag; one unit type.
class ProductionExit : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(buildfix::LoadPlainTypes(1));
    kit::KitDatabase db;
    auto& u = db.Add<24>();
    u.maxHealth = 100;
    u.specialSlotKind = -1;
    u.innateGear = u.meleeWeapon = u.missileWeapon = u.baseValue = -1;
    u.battleGear0 = u.battleGear1 = u.battleGear2 = u.battleGear3 = -1;
    u.revealBitA1 = u.revealBitA2 = u.revealBitB1 = u.revealBitB2 = -1;
    const std::vector<uint8_t> bytes = db.TableBytes(24);
    ASSERT_TRUE(Database::Instance().ReadTable(24, bytes.data(), bytes.size()));
    models.world.source.entries[0] = kit::WriteModel(firefix::Model());
    g_exitContext = &models.world.context;
    BuildingServices::Installed().renderContext = [] { return g_exitContext; };
    PlayerManager::SetupPlayer(1, Z_String(u"P"), 1);
    ASSERT_TRUE(UnitManager::Init());
    ASSERT_TRUE(UnitOrderPool::Create());
  }
  void TearDown() override {
    if (!building.IsInactive()) building.Remove();
    UnitOrderPool::Destroy();
    UnitManager::Shutdown();
    PlayerManager::DestroyPlayers();
    BuildingServices::Clear();
    Database::Instance().Clear();
  }

  firefix::Models models{{Building::kExitBoneFlag}};
  Building building;
};

TEST_F(ProductionExit, TheUnitAppearsAtTheExitBoneFacingAwayAndIsSentOut) {
  Z_Quaternion quarter;
  Z_Quaternion::FromAxisAngleDegrees(0.0f, 0.0f, 1.0f, quarter, 90.0f);
  const struct {
    Z_Quaternion turn;
    float x, y;  // where the bone is in the world
  } cases[] = {{Z_Quaternion(), 11.0f, 20.0f}, {quarter, 10.0f, 21.0f}};
  for (const auto& c : cases) {
    ASSERT_TRUE(buildfix::Stand(building, 0, 1, Z_Vector{10.0f, 20.0f, 0.0f, 1.0f}, 0));
    building.SetOrientation(c.turn);
    ASSERT_GE(building.GetExitAttachment(), 0);
    building.CompleteProductionEntry(ProductionQueue::Entry{ProductionQueue::kUnit, 0, 0, 0, 0});
    Unit* u = UnitManager::GetFirstUnitOfType(1, 0);
    ASSERT_NE(u, nullptr);
    EXPECT_NEAR(u->position.x, c.x, 1e-3f);
    EXPECT_NEAR(u->position.y, c.y, 1e-3f);
    // Facing the other way from the building's own front.
    Z_Vector unitFront{0.0f, 1.0f, 0.0f, 0.0f}, buildingFront{0.0f, 1.0f, 0.0f, 0.0f};
    Z_Quaternion::RotateVector(u->orientation, unitFront);
    Z_Quaternion::RotateVector(c.turn, buildingFront);
    EXPECT_NEAR(unitFront.x, -buildingFront.x, 1e-3f);
    EXPECT_NEAR(unitFront.y, -buildingFront.y, 1e-3f);
    // Out through the footprint, away from the centre.
    EXPECT_EQ(u->orderController.GetFrontOrderType(), kLeaveProductionOrder);
    UnitManager::DestroyUnit(u);
  }
}

}  // namespace
