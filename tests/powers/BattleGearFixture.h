#pragma once
// Real units, buildings and players around the battle gear instance pool:
// the tests describe their definitions, entries and filters in a kit
// database, and the pool runs them with chain recording on (the entries that
// fired, in order) besides their effect records.
#include <vector>

#include <gtest/gtest.h>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "powers/BattleGearDefinitions.h"
#include "powers/BattleGearInstance.h"
#include "powers/BattleGearInstancePool.h"
#include "powers/BattleGearNoticeHooks.h"
#include "powers/BattleGearWorld.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "tests/buildings/BuildingFixture.h"
#include "tests/units/UnitManagerFixture.h"
#include "tools/kit/KitDatabase.h"

namespace gearfix {

inline uint32_t g_now = 1000;

// Players 0..3: 1 is 0's enemy, 2 its ally, 3 neutral to it.
inline void CreatePlayers() {
  PlayerCreation c;
  c.networkMode = 1;  // players from the setup's slots
  for (int32_t i = 0; i < 4; ++i) {
    c.slots[i].used = 1;
    c.slots[i].name = u"P";
    c.slots[i].team = i;
    c.slots[i].colour = i;
    c.slots[i].kind = 3;
  }
  PlayerManager::CreatePlayers(c);
  Player* p = PlayerManager::players;
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j < 4; ++j)
      if (i != j) {
        p[i].SetNotAlliedWith(j);
        p[i].SetNotNeutralWith(j);
      }
  p[0].SetAlliedWith(2);
  p[2].SetAlliedWith(0);
  p[0].SetNeutralWith(3);
  p[3].SetNeutralWith(0);
}

// A filter that lets everything through but locations and buildings: units
// and objects of every relation, health and kind, with no range limit.
inline BattleGearTargetFilterRecord& AddOpenFilter(kit::KitDatabase& db) {
  BattleGearTargetFilterRecord& f = db.Add<104>();
  f.targetsUnits = f.targetsObjects = 1;
  f.allowsEnemies = f.allowsAllies = f.allowsNeutrals = 1;
  f.minHealth = 0.0f;
  f.maxHealth = 1.0f;
  f.allowsLiving = 1;
  f.allowsWorkers = f.allowsNonWorkers = f.allowsHeroes = f.allowsNonHeroes = f.allowsOwner = 1;
  f.alwaysValidType0 = f.alwaysValidType1 = f.alwaysValidType2 = f.alwaysValidType3 = -1;
  f.excludedType0 = f.excludedType1 = -1;
  f.buildingType0 = f.buildingType1 = f.buildingType2 = -1;
  f.rangeKind = 3;
  f.weapon = -1;
  f.limitType = -1;
  f.nearbyFilter = -1;
  return f;
}

inline BattleGearDefinitionRecord& AddDefinition(kit::KitDatabase& db, int32_t firstEntry, int32_t filter = -1,
                                                 float rechargeSeconds = 0.0f) {
  BattleGearDefinitionRecord& d = db.Add<86>();
  d.firstEntry = firstEntry;
  d.targetFilter = filter;
  d.rechargeTime = rechargeSeconds;
  d.maxPerPlayer = -1;
  return d;
}

// An entry of the category whose chain goes on to next (-1 ends it).
inline BattleGearEffectListRecord& AddEntry(kit::KitDatabase& db, int32_t category, int32_t next, int32_t filter = -1) {
  BattleGearEffectListRecord& e = db.Add<98>();
  e.nextEntry = next;
  e.firstEffect = -1;
  e.category = category;
  e.definition = e.animation = e.eventCode = e.projectileType = e.timer = -1;
  e.filter = filter;
  return e;
}

class GearTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AddManagerTypes(db_);
    auto& weapon = db_.Add<29>();  // weapon 0: a band of 2 to 8
    weapon.minRange = 2.0f;
    weapon.maxRange = 8.0f;
    weapon.projectile = -1;
    UnitServices::Reset();
    UnitServices::Get().gameTime = [] { return g_now; };
    InstallManagerServices();
    SynchronisedRandoms::Seed(41);
    g_now = 1000;
  }

  // Loads the tables described so far and starts the pool and the world.
  void Start() {
    LoadTables(db_, {24, 27, 29, 31, 86, 98, 99, 104});
    ASSERT_TRUE(buildfix::LoadPlainTypes(3));
    CreatePlayers();
    ASSERT_TRUE(SpatialIndexes::SizeForMap(512.0f, 512.0f));
    ASSERT_TRUE(UnitManager::Init());
    UnitManager::LevelInit();
    ASSERT_TRUE(BuildingManager::Init());
    ASSERT_TRUE(BattleGearDefinitions::Build());
    ASSERT_TRUE(BattleGearInstancePool::Init());
    BattleGearNoticeHooks::Install();
    BattleGearInstancePool::SetChainRunner(nullptr);
    BattleGearInstancePool::SetChainRecording(true);
    BattleGearInstancePool::ClearRecordedCalls();
  }

  void TearDown() override {
    BattleGearInstancePool::Shutdown();
    BattleGearNoticeHooks::Uninstall();
    BattleGearWorld::Uninstall();
    BattleGearDefinitions::Reset();
    BattleGearInstancePool::SetChainRunner(nullptr);
    BattleGearInstancePool::SetChainRecording(false);
    BattleGearInstancePool::ClearRecordedCalls();
    BuildingManager::Shutdown();
    UnitManager::Shutdown();
    PlayerManager::DestroyPlayers();
    SpatialIndexes::FreeAll();
    UnitManagerServices::Reset();
    UnitServices::Reset();
    Database::Instance().Clear();
  }

  static Unit* MakeUnit(int32_t type, int32_t owner, float x, float y) {
    Unit* u = UnitManager::CreateUnit(UnitManagerTest::At(x, y), owner, type, 1.0f, UnitManager::kAnySlot, true, false);
    if (u) SpatialIndexes::Get(SpatialIndexes::kUnits).Update(*u);
    return u;
  }
  static void MoveUnit(Unit* u, float x, float y) {
    u->position.x = x;
    u->position.y = y;
    SpatialIndexes::Get(SpatialIndexes::kUnits).Update(*u);
  }
  static ObjectHandle H(const Unit* u) { return ObjectHandle(u->GetHandle()); }

  static Building* MakeBuilding(int32_t owner, float x, float y, int32_t type = 0, bool complete = true) {
    return BuildingManager::CreateBuilding(type, owner, Z_Vector{x, y, 0.0f, 1.0f}, Z_Quaternion(), complete);
  }

  static BattleGearInstance* Create(int32_t definition, const Unit* owner = nullptr) {
    BattleGearInstance* g = BattleGearInstancePool::CreateInstance(definition);
    if (g && owner) g->AttachToUnit(H(owner));
    return g;
  }
  // The entries whose chains ran, in order (and clears the record).
  static std::vector<int32_t> Ran() {
    std::vector<int32_t> out;
    for (const auto& c : BattleGearInstancePool::RecordedCalls()) out.push_back(c.entry);
    BattleGearInstancePool::ClearRecordedCalls();
    return out;
  }
  static void TickTo(uint32_t now) {
    g_now = now;
    BattleGearInstancePool::Update(now);
  }

  kit::KitDatabase db_;
};

}  // namespace gearfix
