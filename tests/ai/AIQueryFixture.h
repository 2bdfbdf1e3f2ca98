#pragma once
// A small world for the computer player's queries: ten players (0 allied
// with 1, everyone else enemies; 9 is nature), the unit, building, battle
// gear and place-of-power managers over a 512 x 512 map, and a database of
// the types, techniques, gear and weapons the evaluation reads.
#include <gtest/gtest.h>

#include <vector>

#include "ai/AIServices.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/BuildingWeaponPool.h"
#include "buildings/PlaceOfPower.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "database/GameParameters.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_String.h"
#include "powers/BattleGearDefinitions.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace aifix {

enum UnitTypes : int32_t {
  kSoldier = 0,    // melee, the sword
  kWorker = 1,
  kHealer = 2,
  kArcher = 3,     // the bow; unit type flag 2
  kHero = 4,
  kGearHero = 5,   // carries gear 0 (the bolt, kind 0); missile type
  kBadWeapons = 6, // melee weapon and missile weapon without records
  kCycleHero = 7,  // carries gear 2, whose effect chain comes back on itself
  kFlagged = 8,    // unit flag 1
  kBuilder = 50,
  kUnitTypeCount = 51
};

enum BuildingTypes : int32_t {
  kHut = 0, kWarPost = 1, kBarracks = 2, kTower = 3, kStore = 4, kFarm = 5, kLibrary = 6,
  kHall = 40, kBuildingTypeCount = 41
};

enum Weapons : int32_t { kSword = 0, kBow = 1, kBolt = 2, kLongBow = 3, kAxe = 4 };

// Techniques: 0 every unit (x1.5 damage, +2 armour, x1.2 health, x1.25
// range, the long bow as missile weapon); 1 and 2 the soldier's two levels
// (x2, then x3 with word B set); 3 adds gear 1 to the gear hero, 4 takes it
// away again; 5 is absent; 6 names a next level (75) outside the table and
// adds a gear type (99) outside the gear table for the healer; every one but
// 6 has word A set.
enum Techniques : int32_t { kDrill = 0, kLevel1 = 1, kLevel2 = 2, kGrant = 3, kRevoke = 4, kAbsent = 5, kStray = 6 };

inline Z_Matrix At(float x, float y) {
  Z_Matrix m;
  m.Identity();
  m.m[3][0] = x;
  m.m[3][1] = y;
  return m;
}

inline void FillDatabase(kit::KitDatabase& db) {
  db.Add<19>();
  db.Add<19>();
  db.Add<31>();
  db.Add<27>();
  for (int32_t t = 0; t < kUnitTypeCount; ++t) {
    if (t > kFlagged && t != kBuilder) {
      db.AddAbsent<24>();
      continue;
    }
    auto& r = db.Add<24>();
    r.field1 = 1;
    r.maxHealth = t == kGearHero ? 500 : t == kCycleHero ? 100 : 150;
    r.armour = 2.0f;
    r.sightRange = 20.0f;
    r.moveSpeed = 0.004f;
    r.turnRate = 10;
    r.innateGear = r.baseValue = -1;
    r.revealBitA1 = r.revealBitA2 = r.revealBitB1 = r.revealBitB2 = -1;
    r.battleGear0 = r.battleGear1 = r.battleGear2 = r.battleGear3 = -1;
    r.meleeWeapon = kSword;
    r.missileWeapon = -1;
    r.meleeType = 1;
    r.prerequisite0 = r.prerequisite1 = r.prerequisite2 = -1;
    r.unitLimit = 50;
    r.workerFlag = t == kWorker ? 1 : 0;
    r.healerFlag = t == kHealer ? 1 : 0;
    r.heroFlag = t == kHero || t == kGearHero || t == kCycleHero ? 1 : 0;
    if (t == kArcher || t == kGearHero) {
      r.meleeType = 0;
      r.missileWeapon = kBow;
    }
    r.unitTypeFlag2 = t == kArcher ? 1 : 0;
    r.unitFlag1 = t == kFlagged ? 1 : 0;
    if (t == kGearHero) r.battleGear0 = 0;
    if (t == kCycleHero) r.battleGear0 = 2;
    if (t == kBadWeapons) {
      r.meleeWeapon = 90;
      r.missileWeapon = 91;
    }
  }
  for (int32_t t = 0; t < kBuildingTypeCount; ++t) {
    auto& b = db.Add<25>();
    b.side = 1;
    b.planningFlag = 1;
    b.prerequisite1 = b.prerequisite2 = b.prerequisite3 = -1;
    b.defaultBuildingLimit = 4;
    b.baseMaxHitPoints = 1000;
    b.sightRadius = 10.0f;
    b.upgradesTo = b.upgradedFrom = -1;
    b.placeOfPowerType = -1;
    for (int32_t* none : {&b.weapon0, &b.weapon1, &b.weapon2, &b.destructionEffect, &b.destructionSound,
                          &b.damageLevel1Effect, &b.damageLevel1Sound, &b.damageLevel2Effect, &b.damageLevel2Sound,
                          &b.trainable0, &b.trainable1, &b.trainable2, &b.trainable3, &b.trainable4, &b.trainable5})
      *none = -1;
    if (t == kBarracks) b.trainable1 = kSoldier;
    if (t == kFarm) b.trainable2 = kWorker;
    if (t == kTower) b.weapon1 = 0;
    if (t == kStore) b.dropOffFlag = 1;
    if (t == kLibrary) b.researchTechniques[3] = kDrill;
  }
  // Weapons: sword 10 (knock-back), bow 7 to 24 (bonus against buildings),
  // bolt 15 to 18, long bow 5 to 30, axe 12.
  struct W {
    float damage, range;
    int32_t knockBack, buildingBonus;
  };
  for (const W& w : {W{10.0f, 2.0f, 1, 0}, W{7.0f, 24.0f, 0, 1}, W{15.0f, 18.0f, 0, 0}, W{5.0f, 30.0f, 0, 0},
                     W{12.0f, 2.0f, 0, 0}}) {
    auto& r = db.Add<29>();
    r.damage = w.damage;
    r.maxRange = w.range;
    r.knockBack = w.knockBack;
    r.buildingBonusFlag = w.buildingBonus;
  }
  db.Add<120>();  // the tower's gun
  auto technique = [&db](int32_t next) -> TechniqueTypeRecord& {
    auto& t = db.Add<28>();
    t.ownId = int32_t(t.id);
    t.supersededTechnique = -1;
    t.nextLevel = next;
    t.researchBuilding = t.requiredBuilding = t.requiredTechniqueLevel = -1;
    t.meleeWeapon = t.missileWeapon = t.grantedGear = t.revokedGear = -1;
    for (int32_t& u : t.appliesToUnitTypes) u = -1;
    for (int32_t& b : t.appliesToBuildingTypes) b = -1;
    t.techniqueWordA = 1;
    return t;
  };
  {
    auto& t = technique(-1);
    t.allUnits = 1;
    t.damageMultiplier = 1.5f;
    t.armourBonus = 2.0f;
    t.hitPointFactor = 1.2f;
    t.rangeFactor = 1.25f;
    t.missileWeapon = kLongBow;
  }
  technique(kLevel2).appliesToUnitTypes[0] = kSoldier;
  db.At<28>(kLevel1).damageMultiplier = 2.0f;
  {
    auto& t = technique(-1);
    t.appliesToUnitTypes[0] = kSoldier;
    t.damageMultiplier = 3.0f;
    t.techniqueWordB = 7;
  }
  {
    auto& t = technique(-1);
    t.appliesToUnitTypes[0] = kGearHero;
    t.grantedGear = 1;
  }
  {
    auto& t = technique(-1);
    t.appliesToUnitTypes[0] = kGearHero;
    t.revokedGear = 1;
  }
  db.AddAbsent<28>();
  {
    auto& t = technique(75);
    t.appliesToUnitTypes[0] = kHealer;
    t.grantedGear = 99;
    t.techniqueWordA = 0;
  }
  // Effects (table 99): 0..5 the bolt gear's chain (the bolt as missile
  // weapon, damage x1.5, health x2 and x1.5, armour 9, the switch on); 6 the
  // axe as melee weapon; 7 and 8 health x2 and x3 chained back to 7.
  auto effect = [&db](int32_t kind, int32_t next) -> BattleGearEffectRecord& {
    auto& e = db.Add<99>();
    e.kind = kind;
    e.nextEffect = next;
    e.areaFilter = e.weapon = e.animation = e.variant = e.effectType = -1;
    return e;
  };
  effect(0, 1).weapon = kBolt;
  effect(33, 2).value = 1.5f;
  effect(24, 3).value = 2.0f;
  effect(24, 4).value = 1.5f;
  effect(27, 5).value = 9.0f;
  effect(18, -1).switchValue = 1;
  effect(1, -1).weapon = kAxe;
  effect(24, 8).value = 2.0f;
  effect(24, 7).value = 3.0f;
  // Entries (table 98) and definitions (table 86), one each per gear type.
  for (int32_t first : {0, 6, 7}) {
    auto& entry = db.Add<98>();
    entry.nextEntry = -1;
    entry.firstEffect = first;
    entry.category = 0;
    entry.definition = entry.filter = -1;
    auto& d = db.Add<86>();
    d.firstEntry = int32_t(entry.id);
    d.targetFilter = -1;
    d.indicatorDecalType = -1;
    auto& gear = db.Add<26>();
    gear.roams = int32_t(d.id);  // its definition
  }
  // Ranks (table 145): gear 0 ranks 5, gear 1 ranks 3; gear 2 has none.
  db.Add<145>().value1 = DatabaseValue::FromInt(5);
  db.Add<145>().value1 = DatabaseValue::FromInt(3);
  // War-party types (table 125): primary, secondary and tertiary behaviour.
  // 0 assault, 2 charge, 5 assault with two flanks, 7 and 8 the flank and
  // strike children, 10 raid with a strike, 12 and 14 the place-of-power
  // parties; the others plain.
  for (int32_t t = 0; t < 15; ++t) {
    static constexpr int32_t kRows[15][3] = {{0, -1, -1}, {0, 8, -1},   {2, -1, -1},  {10, -1, -1}, {10, 8, -1},
                                             {0, 8, 8},   {13, -1, -1}, {8, -1, -1},  {7, -1, -1},  {15, -1, -1},
                                             {10, 7, 7},  {11, -1, -1}, {16, -1, -1}, {13, -1, -1}, {17, -1, -1}};
    auto& r = db.Add<125>();
    r.primaryBehaviour = kRows[t][0];
    r.secondaryBehaviour = kRows[t][1];
    r.tertiaryBehaviour = kRows[t][2];
  }
  // Places of power (table 109): all damage x2, melee damage x1.5, missile
  // damage x1.25, health x1.5, armour +3, missile range x2.
  struct Place {
    int32_t kind;
    float factor;
    int32_t amount;
  };
  for (const Place& p : {Place{15, 2.0f, 0}, Place{5, 1.5f, 0}, Place{3, 1.25f, 0}, Place{8, 1.5f, 0},
                         Place{6, 0.0f, 3}, Place{4, 2.0f, 0}}) {
    auto& r = db.Add<109>();
    r.allUnitTypes = 1;
    for (int32_t& t : r.unitTypes) t = -1;
    r.effectKind = p.kind;
    r.effectFactor = p.factor;
    r.effectAmount = p.amount;
  }
}

// Takes down what the world fixtures stand up (the hooks, the managers, the
// players and the database).
inline void TearDownWorld() {
  AIServices::Reset();
  BattleGearDefinitions::Reset();
  PlaceOfPowerManager::Shutdown();
  UnitManager::Shutdown();
  BuildingManager::Destroy();
  BuildingWeaponPool::Destroy();
  SpatialIndexes::FreeAll();
  PlayerManager::DestroyPlayers();
  PlayerManager::parameters = nullptr;
  GameParameters::current = nullptr;
  Database::Instance().Clear();
}

class World : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::KitDatabase db;
    FillDatabase(db);
    AdjustDatabase(db);
    for (int table : {19, 24, 25, 26, 27, 28, 29, 31, 34, 86, 98, 99, 109, 120, 125, 132, 145}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size())) << table;
    }
    GameParameters::current = GetGameParametersRecord(0);
    PlayerManager::parameters = GameParameters::current;
    for (int32_t p = 0; p < PlayerManager::kPlayerCount; ++p) PlayerManager::SetupPlayer(p, Z_String(u"P"), 1);
    PlayerManager::players[0].SetAlliedWith(1);
    PlayerManager::players[1].SetAlliedWith(0);
    SynchronisedRandoms::Seed(7);
    ASSERT_TRUE(SpatialIndexes::SizeForMap(512.0f, 512.0f));
    ASSERT_TRUE(UnitManager::Init());
    UnitManager::LevelInit();
    ASSERT_TRUE(BuildingWeaponPool::Create());
    ASSERT_TRUE(BuildingManager::Create());
    ASSERT_TRUE(PlaceOfPowerManager::Init());
    ASSERT_TRUE(BattleGearDefinitions::Build());
    AIServices::Reset();
    // No pathing here: every point is in reach unless a test says otherwise.
    AIServices::Get().isReachable = [](const Unit&, const Z_Vector&) { return true; };
  }
  // A fixture's own changes to the database before it is read.
  virtual void AdjustDatabase(kit::KitDatabase&) {}
  void TearDown() override { TearDownWorld(); }

 public:
  static Unit* MakeUnit(int32_t type, int32_t owner, float x, float y) {
    return UnitManager::CreateUnit(At(x, y), owner, type, 1.0f, UnitManager::kAnySlot, false, false);
  }
  // Footprints of 2 each way: without models the test gives them.
  static Building* MakeBuilding(int32_t type, int32_t owner, float x, float y, bool complete = true) {
    Building* b = BuildingManager::CreateBuilding(type, owner, Z_Vector{x, y, 0.0f, 1.0f}, Z_Quaternion(), complete);
    if (b) {
      b->footprintHalfExtents = Z_Vector{2.0f, 2.0f, 2.0f, 1.0f};
      b->UpdateSpatialIndex();
    }
    return b;
  }
  static void Research(int32_t player, std::initializer_list<int32_t> techniques) {
    for (int32_t t : techniques) PlayerManager::players[player].researchedTechniques.Set(uint32_t(t), true);
  }
};

}  // namespace aifix
