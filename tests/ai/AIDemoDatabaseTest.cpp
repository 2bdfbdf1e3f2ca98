#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "ai/AIPlayer.h"
#include "ai/AIProfileList.h"
#include "ai/AIUnitProduction.h"
#include "ai/AIServices.h"
#include "ai/warparty/AITypeClasses.h"
#include "ai/warparty/AIUnitEvaluation.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingWeaponPool.h"
#include "buildings/ProductionQueue.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseCatalogue.h"
#include "database/GameParameters.h"
#include "foundation/Z_String.h"
#include "platform/BaseFolder.h"
#include "powers/BattleGearDefinitions.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitDemoComputerPlayer.h"
#include "foundation/Z_Matrix.h"
#include "units/UnitManager.h"

namespace {

// The demo content's types as the computer player rates them.
class DemoDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/vorns-ai-demo-XXXXXX";
    folder_ = mkdtemp(name);
    std::string error;
    ASSERT_TRUE(kit::WriteDemoDatabase(folder_, error)) << error;
    platform::SetBaseFolder(folder_ + "/");
    ASSERT_TRUE(LoadDatabase(Z_String(u"Database\\Vorns.qdb")));
    GameParameters::current = GetGameParametersRecord(0);
    PlayerManager::parameters = GameParameters::current;
    for (int32_t p = 0; p < 2; ++p) PlayerManager::SetupPlayer(p, Z_String(u"P"), 1);
    ASSERT_TRUE(PlaceOfPowerManager::Init());
    ASSERT_TRUE(BattleGearDefinitions::Build());
  }
  void TearDown() override {
    BattleGearDefinitions::Reset();
    PlaceOfPowerManager::Shutdown();
    PlayerManager::DestroyPlayers();
    PlayerManager::parameters = nullptr;
    GameParameters::current = nullptr;
    ClearDatabase();
    platform::SetBaseFolder("");
    std::filesystem::remove_all(folder_);
  }
  std::string folder_;
};

// Demo roles: units 6 acolyte (healer), 11 slinger, 12 warden (a hero whose
// horn lends the staff's bolt, kind 0), 18 archer; weapons 2 bow, 3 staff;
// techniques 6 long bows (the bow for the slinger and the warden), 7 keen
// eyes (the archers detect); building 5 a tower with a gun.
TEST_F(DemoDatabase, TheDemoTypesExerciseEachEvaluation) {
  using E = AIUnitEvaluation;
  EXPECT_EQ(E::GetMissileWeapon(11, 1), 3);
  EXPECT_EQ(E::GetMissileWeapon(12, 1), 3);
  PlayerManager::players[1].researchedTechniques.Set(6, true);
  PlayerManager::players[1].researchedTechniques.Set(7, true);
  // The technique's bow replaces the slinger's bolt; the warden's horn gives
  // the bolt back, and gear outranks techniques.
  EXPECT_EQ(E::GetMissileWeapon(11, 1), 2);
  EXPECT_EQ(E::GetMissileWeapon(12, 1), 3);
  // The horn's damage factor (1.5) and the technique's multiplier (1.2).
  const WeaponTypeRecord* staff = GetWeaponTypeRecord(3);
  ASSERT_NE(staff, nullptr);
  EXPECT_FLOAT_EQ(E::GetDamage(12, 1), staff->damage * 1.5f * 1.2f);
  EXPECT_FLOAT_EQ(E::GetDamage(12, 0), staff->damage * 1.5f);
  // Keen eyes: the archers' armour bonus.
  EXPECT_FLOAT_EQ(E::GetArmour(18, 1), E::GetArmour(18, 0) + 1.0f);
  // The healer and the tower; the warden is the first hero with the horn.
  const UnitTypeRecord* acolyte = GetUnitTypeRecord(6);
  ASSERT_TRUE(acolyte && acolyte->healerFlag);
  const TechniqueTypeRecord* eyes = GetTechniqueTypeRecord(7);
  ASSERT_TRUE(eyes && eyes->detectorFlag);
  bool armedType = false;
  for (int32_t b = 0; b < 41; ++b) armedType = armedType || AITypeClasses::IsArmedType(b);
  EXPECT_TRUE(armedType);
  EXPECT_EQ(AITypeClasses::FindHeroWithGear(2), 12);
  // Ranks of leaders: the warden over the archer over the gatherer.
  EXPECT_GT(GetUnitTypeRecord(12)->leaderRank, GetUnitTypeRecord(18)->leaderRank);
  EXPECT_GT(GetUnitTypeRecord(18)->leaderRank, GetUnitTypeRecord(16)->leaderRank);
}

// A computer player of either side on the demo database, over an empty
// 256 x 256 map: player 0 of the good side, player 1 of the evil side.
class DemoComputerPlayer : public DemoDatabase {
 protected:
  void SetUp() override {
    DemoDatabase::SetUp();
    PlayerManager::SetupPlayer(1, Z_String(u"P"), 2);
    PlayerManager::players[1].active = 1;
    PlayerManager::players[1].computer = 1;
    SynchronisedRandoms::Seed(7);
    ASSERT_TRUE(SpatialIndexes::SizeForMap(256.0f, 256.0f));
    ASSERT_TRUE(UnitManager::Init());
    UnitManager::LevelInit();
    ASSERT_TRUE(BuildingWeaponPool::Create());
    ASSERT_TRUE(BuildingManager::Create());
    AIServices::Reset();
    AIServices::Get().isReachable = [](const Unit&, const Z_Vector&) { return true; };
    AIProfileList::Instance().Build();
  }
  void TearDown() override {
    ai.Reset();
    AIServices::Reset();
    UnitManager::Shutdown();
    BuildingManager::Destroy();
    BuildingWeaponPool::Destroy();
    SpatialIndexes::FreeAll();
    DemoDatabase::TearDown();
  }
  bool Start(int32_t player) {
    Player& p = PlayerManager::players[player];
    p.active = p.computer = 1;
    p.startPosition = Z_Vector{128.0f, 128.0f, 0.0f, 1.0f};
    BuildingManager::ResetBuildingLimits(player);
    // A worker of the side: building requests need one.
    Z_Matrix at;
    at.Identity();
    at.m[3][0] = at.m[3][1] = 120.0f;
    return ai.Init(player) &&
           UnitManager::CreateUnit(at, player, player == 0 ? 0 : 3, 1.0f, UnitManager::kAnySlot, false, false);
  }
  Building* Build(int32_t type, int32_t player, float x) {
    return BuildingManager::CreateBuilding(type, player, Z_Vector{x, 128.0f, 0.0f, 1.0f}, Z_Quaternion(), true);
  }
  const AIRequest* Find(int32_t kind, int32_t type) const {
    for (uint32_t i = 0; i < ai.RequestCount(); ++i)
      if (ai.RequestAt(i).kind == kind && ai.RequestAt(i).type == type) return &ai.RequestAt(i);
    return nullptr;
  }
  AIPlayer ai;
};

TEST_F(DemoComputerPlayer, TheGoodSideRaisesCottagesOnceItHasThreeFarms) {
  constexpr int32_t kFarm = 14;
  ASSERT_TRUE(Start(0));
  Player& me = PlayerManager::players[0];
  me.populationUsed = 20;
  me.populationCapEffective = 22;
  for (int32_t i = 0; i < 3; ++i) {
    ai.ClearRequests();
    ai.unitProduction.Update();
    // Farms first (they stand on food deposits this map lacks).
    EXPECT_EQ(Find(AIRequest::kBuilding, kit::kDemoCottageType), nullptr) << i << " farms";
    ASSERT_NE(Build(kFarm, 0, 100.0f + 20.0f * float(i)), nullptr);
  }
  ai.ClearRequests();
  ai.unitProduction.Update();
  ASSERT_NE(Find(AIRequest::kBuilding, kit::kDemoCottageType), nullptr);
  // A plain house of the good side: costed with its housing as supply.
  float food, ore, supply, power, seconds;
  ASSERT_TRUE(ai.placer.GetBuildCost(kit::kDemoCottageType, food, ore, supply, power, seconds, false));
  EXPECT_EQ(food, 60.0f);
  EXPECT_EQ(ore, 20.0f);
  EXPECT_EQ(supply, -10.0f);
  EXPECT_EQ(GetBuildingTypeRecord(kit::kDemoCottageType)->side, 1);
  EXPECT_EQ(GetBuildingTypeRecord(kit::kDemoCottageType)->dropOffFlag, 0);
}

TEST_F(DemoComputerPlayer, TheEvilSideResearchesItsRitesInOrder) {
  constexpr int32_t kPit = 3, kStockpile = 17;
  const int32_t first = kit::kDemoFirstRite;
  ASSERT_TRUE(Start(1));
  ASSERT_NE(Build(kPit, 1, 100.0f), nullptr);
  // Without a stockpile the last rite cannot be had: the stockpile and the
  // first rite are asked for in its place.
  ai.techniqueProduction.RequestTechnique(first + 2, 40.0f, 3, -1, 0);
  EXPECT_EQ(Find(AIRequest::kTechnique, first + 2), nullptr);
  EXPECT_EQ(Find(AIRequest::kTechnique, first + 1), nullptr);
  EXPECT_NE(Find(AIRequest::kTechnique, first), nullptr);
  const AIRequest* stockpile = Find(AIRequest::kBuilding, kStockpile);
  ASSERT_NE(stockpile, nullptr);
  EXPECT_EQ(stockpile->reason, 6);
  // With the stockpile the choice runs down the chain, one rite known at a time.
  ASSERT_NE(Build(kStockpile, 1, 120.0f), nullptr);
  for (int32_t i = 0; i < kit::kDemoRiteCount; ++i) {
    EXPECT_EQ(ai.techniqueProduction.ChooseNextTechnique(), first + i) << i << " known";
    PlayerManager::players[1].researchedTechniques.Set(uint32_t(first + i), true);
  }
  EXPECT_EQ(ai.techniqueProduction.ChooseNextTechnique(), -1);
}

TEST_F(DemoComputerPlayer, RitesAreResearchedAtTheLeastBusyPitAndOneAtATime) {
  constexpr int32_t kPit = 3;
  const int32_t first = kit::kDemoFirstRite;
  ASSERT_TRUE(Start(1));
  Building* busy = Build(kPit, 1, 100.0f);
  Building* idle = Build(kPit, 1, 140.0f);
  ASSERT_TRUE(busy && idle);
  busy->Queue().Enqueue(ProductionQueue::kUnit, 4, 0, 0, 0);
  Player& me = PlayerManager::players[1];
  me.SetFood(500);
  me.SetOre(500);
  ai.snapshot.food = ai.snapshot.ore = 500;
  // Outside game type 2 research waits for the third deploy.
  AIServices::Get().gameType = [] { return int32_t(1); };
  ai.techniqueProduction.Update();
  EXPECT_EQ(Find(AIRequest::kTechnique, first), nullptr);
  ai.warParties.deployCount = 3;
  ai.techniqueProduction.Update();
  const AIRequest* rite = Find(AIRequest::kTechnique, first);
  ASSERT_NE(rite, nullptr);
  EXPECT_FLOAT_EQ(rite->priority, 40.0f);
  EXPECT_EQ(rite->reason, 3);
  // Served at the pit with the shorter queue, paid for once.
  ASSERT_TRUE(ai.techniqueProduction.ResearchTechnique(*rite));
  EXPECT_EQ(idle->CountQueuedTechnique(first), 1u);
  EXPECT_EQ(busy->CountQueuedTechniques(), 0u);
  EXPECT_EQ(me.food, 440u);
  EXPECT_EQ(me.ore, 470u);
  // While it is researched nothing else is asked for.
  ai.ClearRequests();
  ai.techniqueProduction.Update();
  EXPECT_EQ(ai.RequestCount(), 0u);
}

// The evil side's warpost builder: the fortress trains it, it houses more
// than it takes, and the computer player keeps it on its own list rather
// than among the workers, so a party that needs a builder and a worker gets
// one of each.
TEST_F(DemoComputerPlayer, TheFortressTrainsTheEvilSidesWarpostBuilderWhoIsNoWorker) {
  constexpr int32_t kFortress = 2, kWarpostBuilder = 50;
  ASSERT_TRUE(Start(1));
  ASSERT_NE(Build(kFortress, 1, 100.0f), nullptr);
  const UnitTypeRecord* builder = GetUnitTypeRecord(kWarpostBuilder);
  ASSERT_NE(builder, nullptr);
  EXPECT_EQ(builder->field1, 2) << "side";
  EXPECT_EQ(builder->workerFlag, 0);
  EXPECT_GT(builder->housing, builder->populationCost) << "it grows its side's housing";
  EXPECT_EQ(AIUnitProduction::TrainingBuildingType(kWarpostBuilder), kFortress);
  EXPECT_TRUE(ai.unitProduction.CanTrain(kWarpostBuilder, -1, false));
  ai.unitProduction.RequestUnit(kWarpostBuilder, -1, PlayerManager::players[1].startPosition, 60.0f, 4, -1, 0);
  EXPECT_NE(Find(AIRequest::kUnit, kWarpostBuilder), nullptr) << "a request the fortress can serve";
  // One of each at the base: the thrall is the worker, the builder the
  // special unit.
  Z_Matrix at;
  at.Identity();
  at.m[3][0] = at.m[3][1] = 124.0f;
  Unit* made = UnitManager::CreateUnit(at, 1, kWarpostBuilder, 1.0f, UnitManager::kAnySlot, false, false);
  ASSERT_NE(made, nullptr);
  ai.economy.Update();
  EXPECT_EQ(ai.economy.CountWorkers(), 1);
  const Z_Vector base = PlayerManager::players[1].startPosition;
  EXPECT_EQ(ai.economy.FindNearestSpecialUnitAtBase(-1, base), made);
  const Unit* worker = ai.economy.FindNearestWorkerAtBase(-1, base, true);
  ASSERT_NE(worker, nullptr);
  EXPECT_EQ(worker->typeId, 3);
}

}  // namespace
