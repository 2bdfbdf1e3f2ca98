// The level's own buildings: what each placement entry gives its building,
// and the objects that give way to a new building.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "database/DatabaseCatalogue.h"
#include "game/BuildingServiceHooks.h"
#include "game/MapBuildings.h"
#include "tests/buildings/BuildingFixture.h"
#include "tests/game/ObjectWorldFixture.h"

using namespace objfix;

namespace {

constexpr int32_t kHut = 0, kFarm = 1;

std::vector<ObjectHandle> g_named;

// A hut (housing 5) and a farm worked through a deposit; rocks give way to
// buildings.
class LevelBuildings : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // The housing counts below start from players 0 and 1 set up afresh,
    // whatever an earlier test in this program left in their books.
    savedParameters_ = PlayerManager::parameters;
    PlayerManager::parameters = nullptr;
    PlayerManager::DestroyPlayers();
    for (int32_t p = 0; p < 2; ++p) PlayerManager::SetupPlayer(p, Z_String(), 1)->active = 1;
    kit::KitDatabase db;
    db.Add<31>();
    for (int32_t linked : {-1, int32_t(kDeposit)}) {
      auto& b = db.Add<25>();
      b.baseMaxHitPoints = 1000;
      b.boundingRadius = 4.0f;
      b.housing = 5;
      b.fireMax = 100.0f;
      b.harvestFlag = linked != -1;
      b.linkedObjectType = linked;
      b.upgradesTo = b.upgradedFrom = -1;
      buildfix::ClearEffectIds(b);
    }
    for (int table : {25, 31}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size())) << table;
    }
    const_cast<ObjectTypeRecord*>(GetObjectTypeRecord(kRock))->givesWayToBuildings = 1;
    const_cast<ObjectTypeRecord*>(GetObjectTypeRecord(kDeposit))->givesWayToBuildings = 1;
    g_named.clear();
    ObjectServices::Installed().registerName = [](const Z_String&, ObjectHandle h) { g_named.push_back(h); };
    BuildingServices::Installed().clearObjectsUnder = &MapBuildings::ClearObjectsUnder;
    ASSERT_TRUE(BuildingManager::Create());
  }
  void TearDown() override {
    BuildingManager::Destroy();
    BuildingServices::Clear();
    PlayerManager::DestroyPlayers();
    PlayerManager::parameters = savedParameters_;
    ObjectWorld::TearDown();
  }
  const GameParametersRecord* savedParameters_ = nullptr;

  static ::World::Placement Entry(int32_t type, uint32_t owner, float x, uint32_t percent, float fire = 0.0f,
                                  uint32_t supply = 0, uint32_t name = 0) {
    ::World::Placement p;
    p.placementKind = 1;
    p.placementType = uint32_t(type);
    p.placementPlayer = owner;
    p.position = Z_Vector{x, 100.0f, 0.0f, 1.0f};
    p.placementValue68 = percent;
    p.placementValue64 = fire;
    p.placementValue100 = supply;
    p.name = name;
    return p;
  }
};

TEST_F(LevelBuildings, EntriesGiveHousingHitPointsFireNamesAndLinkedSupply) {
  ::World world;
  world.placements = {Entry(kHut, 0, 50, 150),          Entry(kHut, 0, 70, 50, 10.0f),
                      Entry(kFarm, 1, 90, 100, 0, 400, 1), Entry(kHut, 12, 110, 100),
                      Entry(kHut, 0, 130, 100)};
  world.placements[4].rotationZ = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(MapBuildings::CreateLevelBuildings(world, 0), 3);
  EXPECT_EQ(PlayerManager::players[0].populationCapRaw, 10u);
  EXPECT_EQ(PlayerManager::players[1].populationCapRaw, 5u);
  Building* full = BuildingManager::Slot(0);
  Building* half = BuildingManager::Slot(1);
  Building* farm = BuildingManager::Slot(2);
  EXPECT_EQ(full->GetHitPoints(), 1000.0f) << "150 % is 100 %";
  EXPECT_EQ(half->GetHitPoints(), 500.0f);
  EXPECT_TRUE(half->IsBurning());
  EXPECT_FALSE(full->IsBurning());
  EXPECT_TRUE(g_named.empty()) << "an entry without a name registers nothing";
  Object* deposit = GetObjectByHandle(farm->GetLinkedObject());
  ASSERT_NE(deposit, nullptr);
  EXPECT_EQ(deposit->GetContainedResource(), 400.0f);
  EXPECT_EQ(deposit->owningBuilding, farm);

  // Game type 2 leaves sites without their objects.
  BuildingManager::ResetLevel();
  ::World bare;
  bare.placements = {Entry(kFarm, 1, 90, 100, 0, 400)};
  EXPECT_EQ(MapBuildings::CreateLevelBuildings(bare, 2), 1);
  EXPECT_EQ(BuildingManager::Slot(0)->GetLinkedObject(), object_handle::kNone);
}

TEST_F(LevelBuildings, ObjectsThatGiveWayGoAndResourcesStay) {
  Object* under = Make(kRock, 50.0f, 101.0f);
  Object* second = Make(kRock, 52.0f, 99.0f);
  Object* beside = Make(kRock, 80.0f, 100.0f);
  Object* deposit = Make(kDeposit, 49.0f, 99.0f);
  Object* tree = Make(kTree, 51.0f, 100.0f);
  ASSERT_TRUE(under && second && beside && deposit && tree);
  ASSERT_NE(BuildingManager::CreateBuilding(kHut, 0, Z_Vector{50, 100, 0, 1}, Z_Quaternion(), true), nullptr);
  EXPECT_TRUE(under->IsDead());
  EXPECT_TRUE(second->IsDead());
  EXPECT_FALSE(beside->IsDead());
  EXPECT_FALSE(deposit->IsDead()) << "holds a resource";
  EXPECT_FALSE(tree->IsDead()) << "does not give way";
}

// A farm raised where its deposit stands takes that deposit (the first live,
// unowned one of its type exactly at its spot), and a level entry there makes
// no second one; a deposit beside it, or of another type, is not taken.
// Removing the farm lets the deposit go, so no later building in the same slot
// finds itself owning it.
TEST_F(LevelBuildings, AFarmTakesTheDepositAtItsSpotAndLetsItGoWhenRemoved) {
  BuildingServices::Installed().linkObjectAt = &BuildingServiceHooks::LinkObjectAt;
  BuildingServices::Installed().unlinkObject = &BuildingServiceHooks::UnlinkObject;
  Object* beside = Make(kDeposit, 90.5f, 100.0f);
  Object* rock = Make(kRock, 90.0f, 100.0f);
  Object* deposit = Make(kDeposit, 90.0f, 100.0f);
  ASSERT_TRUE(beside && rock && deposit);
  deposit->SetContainedResource(250.0f);
  Building* farm = BuildingManager::CreateBuilding(kFarm, 1, Z_Vector{90, 100, 0, 1}, Z_Quaternion(), true);
  ASSERT_NE(farm, nullptr);
  EXPECT_EQ(farm->GetLinkedObject(), deposit->handle);
  EXPECT_EQ(deposit->owningBuilding, farm);
  EXPECT_EQ(beside->owningBuilding, nullptr);

  // A hut (no linked type) takes nothing.
  Building* hut = BuildingManager::CreateBuilding(kHut, 1, Z_Vector{90.5f, 100, 0, 1}, Z_Quaternion(), true);
  ASSERT_NE(hut, nullptr);
  EXPECT_EQ(hut->GetLinkedObject(), object_handle::kNone);
  EXPECT_EQ(beside->owningBuilding, nullptr);

  const uint32_t objects = ObjectManager::Instance().ActiveList().Count();
  farm->Remove();
  EXPECT_EQ(deposit->owningBuilding, nullptr);
  EXPECT_FALSE(deposit->IsDead());

  // The level's farm over a standing deposit keeps it and adds none.
  ::World world;
  world.placements = {Entry(kFarm, 1, 90, 100, 0, 400)};
  EXPECT_EQ(MapBuildings::CreateLevelBuildings(world, 0), 1);
  EXPECT_EQ(ObjectManager::Instance().ActiveList().Count(), objects);
  const Building* again = static_cast<const Building*>(deposit->owningBuilding);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetLinkedObject(), deposit->handle);
  EXPECT_EQ(deposit->GetContainedResource(), 250.0f);
}

}  // namespace
