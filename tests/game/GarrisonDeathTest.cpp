// A unit that dies inside a garrison, through the game's installed damage
// hooks: its owner's building lets it out, so the body lies in the world and
// the garrison has room again.
#include <gtest/gtest.h>

#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "database/GameParameters.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "game/GameDamageServices.h"
#include "scene/SpatialIndexes.h"
#include "tests/buildings/BuildingFixture.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitDamageServices.h"
#include "units/UnitManager.h"
#include "units/UnitOrderPool.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"

namespace garrison_death {

// A tower holding one unit, and a soldier type that may garrison.
class GarrisonDeath : public testing::Test {
 protected:
  // The order is fixed: the tables are read first, then the parameters record is fetched from
  // them, then the players and managers that rely on both are set up. A failed ASSERT here skips
  // the test body, but TearDown still runs.
  void SetUp() override {
    kit::KitDatabase db;
    db.Add<19>();
    db.Add<31>();
    auto& b = db.Add<25>();
    b.baseMaxHitPoints = 1000;
    b.boundingRadius = 4.0f;
    b.garrisonFlag = 1;
    b.garrisonCapacity = 1;
    // No upgrade in either direction. Record ids start at 0, so a 0 here would name this very
    // tower.
    b.upgradesTo = b.upgradedFrom = -1;
    buildfix::ClearEffectIds(b);
    auto& u = db.Add<24>();
    u.maxHealth = 100;
    u.garrisonFlag = 1;
    u.specialSlotKind = -1;
    u.battleGear0 = u.battleGear1 = u.battleGear2 = u.battleGear3 = u.innateGear = -1;
    // The records only become visible to the game code once their bytes have gone through the
    // database's own reader.
    for (int table : {19, 24, 25, 31}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size())) << table;
    }
    GameParameters::current = GetGameParametersRecord(0);
    PlayerManager::parameters = GameParameters::current;
    for (int32_t p = 0; p < 2; ++p) PlayerManager::SetupPlayer(p, Z_String(u"P"), 0);
    PlayerManager::SetLocalPlayerIndex(0);
    ASSERT_TRUE(BuildingManager::Create());
    ASSERT_TRUE(UnitManager::Init());
    ASSERT_TRUE(UnitOrderPool::Create());
  }
  // Objects and managers go first and the database last. The two parameter pointers are cleared
  // before it, so that they do not outlive the record they were taken from.
  void TearDown() override {
    BuildingManager::Destroy();
    UnitManager::Shutdown();
    UnitOrderPool::Destroy();
    UnitOrderServices::Reset();
    UnitDamageServices::Reset();
    SpatialIndexes::FreeAll();
    UnitServices::Reset();
    BuildingServices::Clear();
    PlayerManager::DestroyPlayers();
    PlayerManager::parameters = nullptr;
    GameParameters::current = nullptr;
    Database::Instance().Clear();
  }
};

TEST_F(GarrisonDeath, AUnitDyingInsideIsLetOutAndItsPlaceFreed) {
  // Must come before the kill, because a death reaches the tower through these hooks. TearDown
  // resets them.
  InstallGameDamageServices();
  Building* tower =
      BuildingManager::CreateBuilding(0, 0, Z_Vector{50.0f, 50.0f, 0.0f, 1.0f}, Z_Quaternion(), true);
  ASSERT_NE(tower, nullptr);
  // Units of the tower's own player, placed about 57 units away from it. GarrisonUnit is called
  // directly, so nobody has to walk there.
  auto spawn = [] {
    return UnitManager::CreateUnit(Z_Matrix(Z_Vector{10.0f, 10.0f, 0, 1}), 0, 0, 1.0f, UnitManager::kAnySlot, false,
                                   false);
  };
  Unit* a = spawn();
  Unit* b = spawn();
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(tower->GarrisonUnit(a));
  // With a capacity of 1 the first unit fills the tower. This refusal gives the last check its
  // meaning, since the same unit must be accepted there.
  ASSERT_FALSE(tower->CanGarrisonUnit(b)) << "full";
  // No update runs between this call and the checks, so the release has to happen within the kill
  // itself.
  a->Kill(true);
  EXPECT_TRUE(a->IsDeadOrDying());
  EXPECT_FALSE(UnitManager::IsInLimbo(a)) << "the body stays out of the world";
  // Both ends of the link must be undone: the unit no longer names a building, and the tower's
  // count falls from 1 to 0.
  EXPECT_EQ(a->garrisonBuilding, object_handle::kNone);
  EXPECT_EQ(tower->GarrisonCount(), 0u);
  EXPECT_TRUE(tower->CanGarrisonUnit(b)) << "the dead keep no place";
}

}  // namespace garrison_death
