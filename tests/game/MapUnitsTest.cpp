/*
 * Builds a small unit database and the demo map in memory, then checks what creating and
 * destroying units does to the live unit list, the player books, carried hero records, a
 * building's inside list and the fog's unit lists. The fixture fills the tables, sets up players 0
 * and 1, installs the game's unit services and then initialises UnitManager. All of these are
 * shared by the whole process, so TearDown takes them down again. The hero tests shut UnitManager
 * down and load a second database, because the default one has no hero type.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "game/FogOfWar.h"
#include "game/GameSetup.h"
#include "game/GameUnitServices.h"
#include "game/MapUnits.h"
#include "game/World.h"
#include "foundation/Z_Matrix.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitMap.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitManagerServices.h"
#include "units/UnitServices.h"
#include "tests/buildings/BuildingFixture.h"
#include "save/PlayerProfile.h"

namespace {

class MapUnitsTest : public ::testing::Test {
 protected:
  // No type index equals -1, so the default database has six plain types and no hero.
  void SetUp() override { LoadDatabase(-1); }
  // Types 0..types-1 (heroType a hero), the game parameters and a mine; players 0 and 1.
  void LoadDatabase(int32_t heroType, int32_t types = 6) {
    Database::Instance().Clear();
    kit::KitDatabase kdb;
    for (int32_t t = 0; t < types; ++t) {
      auto& r = kdb.Add<24>();
      r.heroFlag = t == heroType ? 1 : 0;
      r.maxHealth = 100;
      r.sightRange = 20.0f;
      r.innateGear = r.meleeWeapon = r.missileWeapon = r.baseValue = -1;
      r.revealBitA1 = r.revealBitA2 = r.revealBitB1 = r.revealBitB2 = -1;
      r.battleGear0 = r.battleGear1 = r.battleGear2 = r.battleGear3 = -1;
      r.populationCost = 1;  // population cost
      r.housing = t == 0 ? 4 : 0;  // housing
    }
    // The limit of 3 lies below the 4 housing of type 0, so a single placed unit of that type is
    // enough to show the effective cap being held down.
    kdb.Add<31>().populationLimit = 3;
    // A building for gatherers to enter.
    auto& mine = kdb.Add<25>();
    mine.baseMaxHitPoints = 1000;
    mine.boundingRadius = 4.0f;
    mine.upgradesTo = mine.upgradedFrom = -1;
    buildfix::ClearEffectIds(mine);
    // The records go through the same ReadTable call as table bytes from elsewhere. A failed
    // ASSERT here leaves LoadDatabase alone; the caller carries on with the failure recorded.
    for (int table : {24, 25, 31}) {
      const std::vector<uint8_t> bytes = kdb.TableBytes(table);
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size()));
    }
    PlayerManager::DestroyPlayers();
    // The record is looked up in the database just read, so this has to follow the ReadTable loop.
    PlayerManager::parameters = GetGameParametersRecord(0);
    for (int p = 0; p < 2; ++p) PlayerManager::SetupPlayer(p, Z_String(), 1)->active = 1;
    InstallGameUnitServices();
    // A fixed seed makes the synchronised random draws repeat from run to run.
    SynchronisedRandoms::Seed(5);
    ASSERT_TRUE(UnitManager::Init());
  }
  void TearDown() override {
    // Units go first, while the services and player books they were created with are still
    // installed. The parameters pointer is cleared before the database it was looked up in.
    UnitManager::Shutdown();
    UnitManagerServices::Reset();
    UnitServices::Reset();
    PlayerManager::DestroyPlayers();
    PlayerManager::parameters = nullptr;
    Database::Instance().Clear();
  }
};

TEST_F(MapUnitsTest, PlacedUnitsAreCreatedForTheirPlayersAndBadEntriesSkipped) {
  kit::MapDesc d = kit::DemoMap();
  // The one description is reused, and each push mends the fault before it, so every entry has a
  // single reason to be refused: type 99 is beyond types 0 to 5, then type 1 names player 12, then
  // player 0 has a NaN x.
  kit::MapPlacementDesc bad;
  bad.type = 99;
  d.placements.push_back(bad);
  bad.type = 1;
  bad.player = 12;
  d.placements.push_back(bad);
  bad.player = 0;
  bad.position = {std::nanf(""), 3, 0, 1};
  d.placements.push_back(bad);
  const std::vector<uint8_t> bytes = kit::BuildMap(d, 125);
  World w;
  ASSERT_TRUE(w.LoadFromMemory(bytes.data(), bytes.size())) << w.LoadFailure();

  EXPECT_EQ(MapUnits::Create(w), 6);
  struct Expected {
    int32_t type, owner;
    float x;
  };
  // Listed in the order of the live list, so the test pins the creation order as well as the
  // values. Player 0 has two units and player 1 four, which the population checks below rely on at
  // a cost of 1 each.
  const Expected expected[] = {{0, 0, 16.0f}, {1, 0, 18.0f}, {3, 1, 20.0f}, {4, 1, 20.0f}, {3, 1, 49.0f}, {3, 1, 49.0f}};
  size_t i = 0;
  for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next, ++i) {
    ASSERT_LT(i, 6u);
    EXPECT_EQ(n->value->typeId, expected[i].type);
    EXPECT_EQ(n->value->owner, expected[i].owner);
    EXPECT_EQ(n->value->position.x, expected[i].x);
  }
  EXPECT_EQ(i, 6u);
  // Population and housing land in the player books; the cap stops at the limit.
  EXPECT_EQ(PlayerManager::players[0].populationUsed, 2u);
  // The raw cap keeps the full 4 from the type 0 unit, while the effective cap is the smaller of 4
  // and the limit 3.
  EXPECT_EQ(PlayerManager::players[0].populationCapRaw, 4u);
  EXPECT_EQ(PlayerManager::players[0].populationCapEffective, 3u);
  EXPECT_EQ(UnitManager::GetPopulationUsed(1), 4);

  // A second load starts from empty slots.
  EXPECT_EQ(MapUnits::Create(w), 6);
  EXPECT_EQ(UnitManager::LiveUnits().Count(), 6u);
}

// A campaign mission's profile carries player 0's heroes in: the placed hero
// of a carried type comes back with its veterancy. Records that name no unit
// type or hold broken numbers stay out; without a profile nothing is carried.
TEST_F(MapUnitsTest, ACampaignProfilesHeroRecordsReachThePlacedHeroes) {
  // SetUp has already initialised UnitManager over the database without heroes, so it is shut down
  // before the tables are replaced.
  UnitManager::Shutdown();
  LoadDatabase(1);  // the demo map's second unit of player 0
  ASSERT_TRUE(UnitManager::Init());
  const std::vector<uint8_t> bytes = kit::BuildMap(kit::DemoMap(), 125);
  World w;
  ASSERT_TRUE(w.LoadFromMemory(bytes.data(), bytes.size())) << w.LoadFailure();

  auto record = [](int32_t type, float experience, int32_t level, int32_t kills) {
    CarriedRecord r;
    // A record is eight 32-bit words with floats kept bit for bit. The level's start and end
    // derive from the experience: 250 gives 240 and 350, which the checks below read back. A NaN
    // or infinite experience therefore spoils those two words as well.
    const uint32_t words[8] = {std::bit_cast<uint32_t>(type), std::bit_cast<uint32_t>(experience),
                               std::bit_cast<uint32_t>(level), std::bit_cast<uint32_t>(experience - 10.0f),
                               std::bit_cast<uint32_t>(experience + 100.0f), std::bit_cast<uint32_t>(kills),
                               5u, std::bit_cast<uint32_t>(1.5f)};
    std::copy(words, words + 8, r.values);
    return r;
  };
  PlayerProfile profile;
  // Types 85 and -1 lie outside the six types; 2 and 3 are valid, so only their NaN and infinity
  // can refuse them. Type 4 is no hero in this database, yet its record counts.
  profile.carriedRecords = {record(1, 250.0f, 3, 7), record(4, 80.0f, 2, 1), record(85, 1.0f, 2, 0),
                            record(-1, 1.0f, 2, 0), record(2, std::nanf(""), 2, 0),
                            record(3, std::numeric_limits<float>::infinity(), 2, 0)};
  ASSERT_EQ(MapUnits::Create(w, &profile), 6);
  EXPECT_EQ(UnitManager::HeroRecordCount(0), 2) << "types 1 and 4; the other four refused";
  EXPECT_EQ(UnitManager::HeroRecordCount(1), 0) << "only player 0's";
  const Unit* hero = UnitManager::GetFirstUnitOfType(0, 1);
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->experience, 250.0f);
  EXPECT_EQ(hero->level, 3);
  EXPECT_EQ(hero->levelStartExperience, 240.0f);
  EXPECT_EQ(hero->nextLevelExperience, 350.0f);
  EXPECT_EQ(hero->killCount, 7);
  EXPECT_EQ(UnitManager::GetFirstUnitOfType(0, 0)->level, 1) << "not a hero";
  EXPECT_EQ(UnitManager::GetFirstUnitOfType(1, 4)->level, 1) << "player 1's unit of a carried type";

  // A record of a type carried twice replaces the first.
  profile.carriedRecords.push_back(record(1, 600.0f, 5, 9));
  ASSERT_EQ(MapUnits::Create(w, &profile), 6);
  EXPECT_EQ(UnitManager::HeroRecordCount(0), 2);
  EXPECT_EQ(UnitManager::GetFirstUnitOfType(0, 1)->level, 5);

  // Creating without a profile also drops the records left by the previous call, so the count
  // falls from 2 to 0.
  ASSERT_EQ(MapUnits::Create(w), 6);
  EXPECT_EQ(UnitManager::HeroRecordCount(0), 0);
  EXPECT_EQ(UnitManager::GetFirstUnitOfType(0, 1)->level, 1) << "a skirmish carries nothing";
}

// The first hero (type 11) lost in a campaign mission, the battle a mission
// script drives, is remembered for its player; in a skirmish it is not.
TEST_F(MapUnitsTest, TheFirstHerosLossCountsOnlyInACampaignMission) {
  UnitManager::Shutdown();
  // Twelve types are needed for index 11 to exist.
  LoadDatabase(11, 12);
  ASSERT_TRUE(UnitManager::Init());
  GameSetup& setup = GameSetup::Instance();
  for (bool campaign : {false, true}) {
    SCOPED_TRACE(campaign);
    setup.scriptPath = campaign ? u"Mission01" : u"";
    // Each pass starts a level afresh; the two differ only in the script path.
    UnitManager::LevelInit();
    Z_Matrix at;
    at.Identity();
    // Row 3 of the matrix holds the translation, so the hero stands at 30, 30.
    at.m[3][0] = at.m[3][1] = 30.0f;
    Unit* hero = UnitManager::CreateUnit(at, 0, 11, 1.0f, UnitManager::kAnySlot, true, false);
    ASSERT_NE(hero, nullptr);
    hero->experience = 120.0f;
    UnitManager::DestroyUnit(hero);
    EXPECT_EQ(UnitManager::IsHeroLost(0), campaign);
    UnitManager::VeterancyRecord r;
    // The veterancy is kept on destruction in both passes; only the loss flag depends on the
    // mission.
    EXPECT_TRUE(UnitManager::FindHeroVeterancy(0, 11, r));
    EXPECT_EQ(r.experience, 120.0f);
  }
  // GameSetup outlives the test and TearDown does not touch it, so the path is emptied here.
  setup.scriptPath = u"";
}

TEST_F(MapUnitsTest, PlayerBooksNeverFallBelowZero) {
  const UnitManagerServices& books = UnitManagerServices::Get();
  // Both counts start at 0, and taking 5 from an unsigned 32-bit zero would wrap to 4294967291
  // instead of stopping.
  books.addPopulation(1, -5);
  books.addHousing(1, -5);
  EXPECT_EQ(PlayerManager::players[1].populationUsed, 0u);
  EXPECT_EQ(PlayerManager::players[1].populationCapRaw, 0u);
  EXPECT_EQ(PlayerManager::players[1].populationCapEffective, 0u);
  books.addHousing(7, 5);  // no such player
  EXPECT_EQ(PlayerManager::players[7].populationCapRaw, 0u);
  // The second argument is not an amount: one call with 2 leaves the heroes trained at 1.
  books.countTrained(1, 2);
  EXPECT_EQ(PlayerManager::players[1].statistics.Get(PlayerStatistics::kHeroesTrained), 1u);
}

TEST_F(MapUnitsTest, AUnitDestroyedInsideABuildingLeavesItsLists) {
  // The fixture only loads the building's record, so this test creates the manager itself and
  // frees it and the spatial indexes at the end.
  ASSERT_TRUE(BuildingManager::Create());
  Building* b = BuildingManager::CreateBuilding(0, 0, Z_Vector{50, 50, 0, 1}, Z_Quaternion(), true);
  ASSERT_NE(b, nullptr);
  auto spawn = [] {
    return UnitManager::CreateUnit(Z_Matrix(Z_Vector{10, 10, 0, 1}), 0, 1, 1.0f, UnitManager::kAnySlot, false, false);
  };
  Unit* inside = spawn();
  Unit* kept = spawn();
  ASSERT_TRUE(b->AddInsideUnit(inside));
  ASSERT_TRUE(b->AddInsideUnit(kept));
  // Destroyed directly, without first leaving the building, so the destruction itself has to take
  // the unit off the inside list.
  UnitManager::DestroyUnit(inside);
  EXPECT_EQ(b->InsideCount(), 1u) << "a gatherer destroyed inside is not counted";
  EXPECT_TRUE(b->HasInsideUnit(kept));
  BuildingManager::Destroy();
  SpatialIndexes::FreeAll();
}

TEST_F(MapUnitsTest, ASlotsNextUnitDoesNotInheritTheSightItsLastUnitLent) {
  auto spawn = [](int32_t slot) {
    return UnitManager::CreateUnit(Z_Matrix(Z_Vector{10, 10, 0, 1}), 0, 1, 1.0f, slot, false, false);
  };
  Unit* lender = spawn(UnitManager::kAnySlot);
  ASSERT_NE(lender, nullptr);
  // The slot is the masked part of the handle; asking for it by number below forces the reuse.
  const int32_t slot = int32_t(lender->GetHandle() & object_handle::kSlotMask);
  FogOfWar& fog = FogOfWar::Instance();
  // The lender belongs to player 0 and is listed for player 1.
  fog.AddPlayerUnit(1, lender);
  UnitManager::DestroyUnit(lender);
  EXPECT_EQ(fog.FirstPlayerUnit(1), nullptr);
  Unit* next = spawn(slot);
  // The same address proves the reuse, without which the empty list below would show nothing.
  ASSERT_EQ(next, lender) << "the slot is reused";
  EXPECT_EQ(fog.FirstPlayerUnit(1), nullptr);
  // The fog is shared by the process, so the unit is taken off its list before TearDown destroys
  // it.
  fog.RemovePlayerUnit(1, next);
}

}  // namespace
