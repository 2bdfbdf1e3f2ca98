// Techniques: who holds which, the start grants, the hand-out to existing
// and later units and buildings, level families, the applies-to rules, the
// research switch, the scaled research cost and the faults a bad database or
// a bad caller brings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "buildings/TechniqueManager.h"
#include "database/Database.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "database/GameParameters.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "tests/buildings/BuildingFixture.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitManagerServices.h"

namespace {

// Unit types: a soldier, an archer (a missile weapon), a worker, a hero.
constexpr int32_t kSoldier = 0, kArcher = 1, kWorker = 2, kHero = 3;
// Building types: a hall and a tower.
constexpr int32_t kHall = 0, kTower = 1;
// Techniques.
enum : int32_t {
  // Each value is the index of a record in table 28. SetUp appends those records in a loop from 0
  // to 16, so a new technique needs its constant, the size of d and the loop bound changed
  // together.
  kStart = 0,       // every unit, granted at start
  kDrill1 = 1,      // level 1 of a family, not cumulative, all units
  kDrill2 = 2,      // level 2, replaces level 1
  kArmour1 = 3,     // level 1, cumulative, all units
  kArmour2 = 4,     // level 2
  kMasonry = 5,     // every building
  kFletching = 6,   // ranged units
  kTools = 7,       // workers
  kValour = 8,      // units that gain experience
  kSoldierOnly = 9, // the soldier by its type
  kTowerOnly = 10,  // the tower by its type
  kLoopA = 11,      // a cycle of level links: 11 <-> 12
  kLoopB = 12,
  kAbsent = 13,     // no record
  kPricey = 14,     // 75 food, 75 ore, 75 power
  kWalls1 = 15,     // building family: level 1 of the walls
  kWalls2 = 16,
};

// One row of the technique table, as SetUp copies it into a record. Links and types default to -1
// for "none", because 0 is a real id here (kStart, kSoldier, kHall). Designated initialisers must
// name the fields in the order declared here.
struct TechniqueDesc {
  int32_t previous = -1, next = -1, cumulative = 0, start = 0;
  int32_t allUnits = 0, allBuildings = 0, ranged = 0, workers = 0, experienced = 0;
  int32_t unitType = -1, buildingType = -1, cost = 0;
};

// Runs each test on a small database built in memory and loaded through the real table reader,
// with live player, building, unit and technique managers on top. All of these are global state,
// so whatever SetUp fills in, TearDown has to empty again before the next test.
class Techniques : public testing::Test {
 protected:
  void SetUp() override {
    kit::KitDatabase db;
    db.Add<19>();
    db.Add<31>();
    for (int32_t t = 0; t < 2; ++t) {
      auto& b = db.Add<25>();
      b.baseMaxHitPoints = 1000;
      b.sightRadius = 10.0f;
      // Set to -1 because 0 would name the hall as the other end of an upgrade link.
      b.upgradesTo = b.upgradedFrom = -1;
      b.placeOfPowerType = -1;
      buildfix::ClearEffectIds(b);
    }
    for (int32_t t : {kSoldier, kArcher, kWorker, kHero}) {
      auto& u = db.Add<24>();
      u.maxHealth = 100;
      u.meleeWeapon = u.missileWeapon = -1;
      // Weapon 0 is a valid index and -1 means none, so this line is what makes the archer the one
      // ranged unit that kFletching is expected to reach.
      if (t == kArcher) u.missileWeapon = 0;
      u.workerFlag = t == kWorker ? 1 : 0;
      // The hero differs from the soldier by this flag alone, and it is what the kValour case
      // relies on to tell the two apart.
      u.heroFlag = t == kHero ? 1 : 0;
      u.innateGear = u.baseValue = -1;
      u.revealBitA1 = u.revealBitA2 = u.revealBitB1 = u.revealBitB2 = -1;
      u.battleGear0 = u.battleGear1 = u.battleGear2 = u.battleGear3 = -1;
    }
    // Indexed by technique id, with room for kAbsent, whose row stays at the defaults and is not
    // read.
    TechniqueDesc d[17];
    d[kStart].start = d[kStart].allUnits = 1;
    d[kDrill1] = {.next = kDrill2, .allUnits = 1};
    d[kDrill2] = {.previous = kDrill1, .allUnits = 1};
    // The cumulative mark sits on the lower level: it lets level 1 stay beside level 2. kDrill1
    // lacks it and so gives way to kDrill2.
    d[kArmour1] = {.next = kArmour2, .cumulative = 1, .allUnits = 1};
    d[kArmour2] = {.previous = kArmour1, .allUnits = 1};
    d[kMasonry].allBuildings = 1;
    d[kFletching].ranged = 1;
    d[kTools].workers = 1;
    d[kValour].experienced = 1;
    d[kSoldierOnly].unitType = kSoldier;
    d[kTowerOnly].buildingType = kTower;
    // Neither end of the loop has an applies-to flag or a listed type, so these two serve the
    // level walks and not the hand-out.
    d[kLoopA] = {.previous = kLoopB, .next = kLoopB};
    d[kLoopB] = {.previous = kLoopA, .next = kLoopA};
    d[kPricey].cost = 75;
    d[kWalls1] = {.next = kWalls2, .cumulative = 1, .allBuildings = 1};
    d[kWalls2] = {.previous = kWalls1, .allBuildings = 1};
    for (int32_t t = 0; t < 17; ++t) {
      if (t == kAbsent) {
        // The gap still uses up index 13. Without it kPricey, kWalls1 and kWalls2 would each land
        // one record too low and no longer match their constants.
        db.AddAbsent<28>();
        continue;
      }
      auto& r = db.Add<28>();
      r.ownId = t;
      r.supersededTechnique = d[t].previous;
      r.nextLevel = d[t].next;
      r.keptFlag = d[t].cumulative;
      r.grantedAtStart = d[t].start;
      r.allUnits = d[t].allUnits;
      r.allBuildings = d[t].allBuildings;
      r.rangedUnits = d[t].ranged;
      r.workers = d[t].workers;
      r.experiencedUnits = d[t].experienced;
      // Every entry is cleared first, since a 0 left in the list would mean the soldier.
      for (int32_t& u : r.appliesToUnitTypes) u = -1;
      // The type goes into the fifth entry, behind four entries of -1, so a lookup that stops at
      // the first -1 would miss it. The building list does the same with its second entry.
      r.appliesToUnitTypes[4] = d[t].unitType;
      r.appliesToBuildingTypes[0] = -1;
      r.appliesToBuildingTypes[1] = d[t].buildingType;
      r.foodCost = r.oreCost = r.powerCost = d[t].cost;
      r.visibility = 1;
      r.hitPointFactor = r.sightFactor = r.rangeFactor = r.animationRate = 1.0f;
      r.meleeWeapon = r.missileWeapon = r.grantedGear = r.revokedGear = -1;
    }
    for (int table : {19, 24, 25, 28, 31}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      // A fatal failure here makes gtest skip the test body, but TearDown still runs.
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size())) << table;
    }
    // Needs the tables loaded above. TearDown nulls both pointers before it clears the database,
    // so that neither outlives the data it came from.
    GameParameters::current = GetGameParametersRecord(0);
    PlayerManager::parameters = GameParameters::current;
    // Players 0..2 take part; 3 has a record but sits out.
    for (int32_t p = 0; p < 4; ++p) PlayerManager::SetupPlayer(p, Z_String(u"P"), 1)->active = p < 3 ? 1 : 0;
    ASSERT_TRUE(BuildingManager::Create());
    ASSERT_TRUE(UnitManager::Init());
    // Connects unit creation to the technique manager, which is how units spawned after a grant
    // come to hold the technique. The unit manager must be initialised first, and TearDown resets
    // the hook before shutting that manager down.
    UnitManagerServices::Get().unitCreated = TechniqueManager::OnUnitCreated;
    // Init alone grants nothing, not even kStart; that takes a Reset. Tests that skip Reset
    // therefore begin with zero grants and can compare exact sets.
    ASSERT_TRUE(TechniqueManager::Init());
  }
  void TearDown() override {
    TechniqueManager::Clear();
    UnitManagerServices::Reset();
    UnitManager::Shutdown();
    BuildingManager::Destroy();
    PlayerManager::DestroyPlayers();
    PlayerManager::parameters = nullptr;
    GameParameters::current = nullptr;
    Database::Instance().Clear();
  }

  // The unit belongs to the manager, so tests must not delete it. All units share one position, as
  // nothing here depends on where they stand.
  static Unit* Spawn(int32_t type, int32_t owner) {
    return UnitManager::CreateUnit(Z_Matrix(Z_Vector{10, 10, 0, 1}), owner, type, 1.0f, UnitManager::kAnySlot, false,
                                   false);
  }
  static Building* Make(int32_t type, int32_t owner) {
    return BuildingManager::CreateBuilding(type, owner, Z_Vector{50, 50, 0, 1}, Z_Quaternion(), true);
  }
  // A set hides duplicates, so a test that cares whether a technique is held twice has to look at
  // TechniqueCount instead.
  static std::set<int32_t> Held(const Unit& u) {
    std::set<int32_t> s;
    for (int32_t i = 0; i < u.TechniqueCount(); ++i) s.insert(u.TechniqueAt(i));
    return s;
  }
  static std::set<int32_t> Held(const Building& b) {
    std::set<int32_t> s;
    // The cursor is shared by FirstUpgrade and NextUpgrade and carries the place in the list from
    // one call to the next; -1 marks the end.
    uint32_t c = 0;
    for (int32_t t = b.FirstUpgrade(c); t != -1; t = b.NextUpgrade(c)) s.insert(t);
    return s;
  }
};

TEST_F(Techniques, StartGrantsReachEveryActivePlayerWithItsResearchedBit) {
  // Spawned before the Reset, so it can get kStart only through the hand-out to existing units.
  // The archer below takes the other path, through the creation hook.
  Unit* early = Spawn(kSoldier, 0);
  TechniqueManager::Reset();
  for (int32_t p = 0; p < 4; ++p) {
    const bool active = p < 3;
    EXPECT_EQ(TechniqueManager::PlayerHasTechnique(kStart, p), active) << p;
    // The grant is visible in two places, the manager's own records and the player's researched
    // bit, and both must agree.
    EXPECT_EQ(PlayerManager::GetPlayer(p)->HasTechnique(kStart), active) << p;
  }
  // One start technique times three active players.
  EXPECT_EQ(TechniqueManager::ActiveGrantCount(), 3u);
  EXPECT_EQ(Held(*early), std::set<int32_t>{kStart}) << "existing units receive the start grant";
  EXPECT_EQ(Held(*Spawn(kArcher, 1)), std::set<int32_t>{kStart});
  // A second reset starts over: no grant is doubled.
  TechniqueManager::Reset();
  EXPECT_EQ(TechniqueManager::ActiveGrantCount(), 3u);
}

TEST_F(Techniques, GrantsReachExistingAndLaterUnitsAndBuildingsOfThePlayerOnce) {
  Unit* soldier = Spawn(kSoldier, 2);
  Unit* otherPlayers = Spawn(kSoldier, 1);
  Building* hall = Make(kHall, 2);
  TechniqueManager::Grant(kSoldierOnly, 2);
  TechniqueManager::Grant(kSoldierOnly, 2);
  TechniqueManager::Grant(kMasonry, 2);
  EXPECT_EQ(TechniqueManager::ActiveGrantCount(), 3u) << "a double grant makes two records";
  EXPECT_TRUE(TechniqueManager::PlayerHasTechnique(kSoldierOnly, 2));
  EXPECT_FALSE(TechniqueManager::PlayerHasTechnique(kSoldierOnly, 1));
  // Two grant records for the same technique still leave one entry on the unit, so the hand-out
  // must check what the unit already holds.
  EXPECT_EQ(soldier->TechniqueCount(), 1) << "held once";
  // This check has to stay above the kDrill1 grant to player 1, which applies to all units and
  // would reach this one too.
  EXPECT_TRUE(Held(*otherPlayers).empty());
  EXPECT_EQ(Held(*hall), std::set<int32_t>{kMasonry});
  EXPECT_EQ(Held(*Spawn(kSoldier, 2)), std::set<int32_t>{kSoldierOnly});
  EXPECT_TRUE(Held(*Spawn(kArcher, 2)).empty()) << "the archer is not the listed type";
  EXPECT_EQ(Held(*Make(kTower, 2)), std::set<int32_t>{kMasonry});
  // A unit changing owner takes the new owner's techniques, keeping those of
  // its first owner.
  TechniqueManager::Grant(kDrill1, 1);
  ASSERT_NE(UnitManager::ChangeUnitTypeOrOwner(soldier, kSoldier, 1, -1, false), nullptr);
  EXPECT_EQ(Held(*soldier), (std::set<int32_t>{kSoldierOnly, kDrill1}));
}

TEST_F(Techniques, LevelFamiliesHoldTheHighestLevelUnlessTheLowerIsCumulative) {
  struct Case {
    int32_t first, second;
    std::set<int32_t> expected;
  };
  const Case cases[] = {
      {kDrill1, kDrill2, {kDrill2}},
      {kDrill2, kDrill1, {kDrill2}},
      {kArmour1, kArmour2, {kArmour1, kArmour2}},
      {kArmour2, kArmour1, {kArmour1, kArmour2}},
  };
  // Each case gets a player of its own, 0 to 3, so grants from one case cannot leak into the next.
  // Player 3 sits out, yet its grants count: only the start grants look at the active flag.
  int32_t player = 0;
  for (const Case& c : cases) {
    Unit* existing = Spawn(kSoldier, player);
    TechniqueManager::Grant(c.first, player);
    TechniqueManager::Grant(c.second, player);
    EXPECT_EQ(Held(*Spawn(kSoldier, player)), c.expected) << "a later unit, grants " << c.first << ", " << c.second;
    // Ids rise with the level inside a family, so first < second means level 1 was granted before
    // level 2. For the reverse order only the later unit is checked.
    if (c.first < c.second) {  // granted in level order, the existing unit steps up alike
      EXPECT_EQ(Held(*existing), c.expected) << "an existing unit, grants " << c.first << ", " << c.second;
    }
    ++player;
  }
  // A building never keeps a lower level, cumulative or not.
  TechniqueManager::Grant(kWalls2, 3);
  // The lower level comes second and is marked cumulative, yet the hall ends up with kWalls2
  // alone. Player 3 also has both armour grants from the last case, but those apply to units and
  // do not show on a building.
  TechniqueManager::Grant(kWalls1, 3);
  EXPECT_EQ(Held(*Make(kHall, 3)), std::set<int32_t>{kWalls2});
}

TEST_F(Techniques, EachAppliesToRule) {
  struct Case {
    int32_t technique;
    std::set<int32_t> unitTypes, buildingTypes;
  };
  const Case cases[] = {
      {kStart, {kSoldier, kArcher, kWorker, kHero}, {}},
      {kMasonry, {}, {kHall, kTower}},
      {kFletching, {kArcher}, {}},
      {kTools, {kWorker}, {}},
      {kValour, {kHero}, {}},
      {kSoldierOnly, {kSoldier}, {}},
      {kTowerOnly, {}, {kTower}},
      {kAbsent, {}, {}},
  };
  for (const Case& c : cases) {
    for (int32_t u = 0; u < 4; ++u)
      EXPECT_EQ(TechniqueAppliesToUnitType(u, c.technique), c.unitTypes.count(u) == 1) << c.technique << " " << u;
    for (int32_t b = 0; b < 2; ++b)
      EXPECT_EQ(TechniqueAppliesToBuildingType(b, c.technique), c.buildingTypes.count(b) == 1)
          << c.technique << " " << b;
  }
  // Ids below zero and past the loaded records must answer false in either argument, before any
  // record is read.
  for (auto [type, technique] : {std::pair<int32_t, int32_t>{-1, kStart}, {kSoldier, -1}, {85, kStart}, {kSoldier, 70}})
    EXPECT_FALSE(TechniqueAppliesToUnitType(type, technique)) << type << " " << technique;
  EXPECT_FALSE(TechniqueAppliesToBuildingType(-1, kMasonry));
  EXPECT_FALSE(TechniqueAppliesToBuildingType(41, kMasonry));
}

TEST_F(Techniques, BadTechniquesAndPlayersGrantNothing) {
  Unit* u = Spawn(kSoldier, 0);
  // Covers a negative id, an id past the table, an index without a record, and bad player numbers
  // on both sides with a valid technique.
  for (auto [technique, player] : {std::pair<int32_t, int32_t>{-1, 0}, {70, 0}, {kAbsent, 0}, {kStart, -1}, {kStart, 10}}) {
    TechniqueManager::Grant(technique, player);
    EXPECT_FALSE(TechniqueManager::PlayerHasTechnique(technique, player)) << technique << " " << player;
  }
  EXPECT_EQ(TechniqueManager::ActiveGrantCount(), 0u);
  EXPECT_EQ(u->TechniqueCount(), 0);
  // A technique without a record costs 0, so a zero cost does not prove that the technique exists.
  EXPECT_EQ(GetTechniqueFoodCost(kAbsent, 0), 0u);
  EXPECT_EQ(GetTechniqueFoodCost(70, 0), 0u);
}

TEST_F(Techniques, TheSevenHundredAndFirstGrantIsDropped) {
  // Repeated grants each take a record, so one technique can fill the table: 234 records for
  // player 0 and 233 each for players 1 and 2.
  for (int i = 0; i < 700; ++i) TechniqueManager::Grant(kSoldierOnly, i % 3);
  EXPECT_EQ(TechniqueManager::ActiveGrantCount(), 700u);
  // kTools was not granted before, so a false answer below can only mean this grant was dropped.
  // The worker confirms it, since kSoldierOnly does not apply to it.
  TechniqueManager::Grant(kTools, 0);
  EXPECT_EQ(TechniqueManager::ActiveGrantCount(), 700u);
  EXPECT_FALSE(TechniqueManager::PlayerHasTechnique(kTools, 0));
  EXPECT_TRUE(Held(*Spawn(kWorker, 0)).empty());
}

TEST_F(Techniques, LevelWalksFollowTheLinksAndEndOnACycle) {
  EXPECT_TRUE(TechniqueHasLaterLevel(kDrill1, kDrill2));
  EXPECT_FALSE(TechniqueHasLaterLevel(kDrill2, kDrill1));
  EXPECT_TRUE(TechniqueHasEarlierLevel(kDrill2, kDrill1));
  EXPECT_FALSE(TechniqueHasEarlierLevel(kDrill1, kDrill1)) << "a technique is not its own earlier level";
  EXPECT_FALSE(TechniqueHasLaterLevel(-1, kDrill2));
  EXPECT_FALSE(TechniqueHasLaterLevel(kDrill1, -1));
  // The kit's database loops 11 <-> 12: the walks end, answering what they met.
  EXPECT_TRUE(TechniqueHasLaterLevel(kLoopA, kLoopB));
  // kDrill1 is not on the loop, so the walk 11, 12, 11 would not meet it or a -1 end and needs a
  // bound of its own.
  EXPECT_FALSE(TechniqueHasLaterLevel(kLoopA, kDrill1));
  EXPECT_FALSE(TechniqueHasEarlierLevel(kLoopB, kDrill1));
  const int32_t held[] = {kLoopA};
  // The link after 12 is 11, so on the loop kLoopA counts as a higher level than kLoopB.
  EXPECT_TRUE(HoldsHigherLevel(held, 1, kLoopB));
  const int32_t drills[] = {kDrill1};
  EXPECT_FALSE(HoldsHigherLevel(drills, 1, kDrill2));
  const int32_t higher[] = {kDrill2};
  EXPECT_TRUE(HoldsHigherLevel(higher, 1, kDrill1));
  // A unit of a player holding both ends of the loop is created at all.
  TechniqueManager::Grant(kLoopA, 0);
  TechniqueManager::Grant(kLoopB, 0);
  // Checks only that creation returns a unit instead of hanging on the cyclic links.
  EXPECT_NE(Spawn(kSoldier, 0), nullptr);
}

TEST_F(Techniques, ResearchCostsScaleTruncateAndClamp) {
  EXPECT_EQ(GetTechniqueFoodCost(kPricey, 0), 75u) << "no places of power: factor 1";
  EXPECT_EQ(GetTechniqueOreCost(kPricey, 0), 75u);
  EXPECT_EQ(GetTechniquePowerCost(kPricey, 0), 75u);
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    int32_t cost;
    float factor;
    uint32_t expected;
  };
  // 75 x 0.5 is 37.5 and truncates to 37. Negative products and NaN give 0, while infinity and
  // INT32_MAX x 4, about 8.6 billion, stop at UINT32_MAX. The clamp has to come before the
  // conversion, because casting an out-of-range float to an unsigned integer is undefined in C++.
  for (const Case& c : {Case{75, 0.5f, 37u}, Case{75, 1.0f, 75u}, Case{-5, 1.0f, 0u}, Case{10, -1.0f, 0u},
                        Case{10, std::nanf(""), 0u}, Case{10, inf, UINT32_MAX}, Case{10, -inf, 0u},
                        Case{INT32_MAX, 4.0f, UINT32_MAX}, Case{10, 0.0f, 0u}})
    EXPECT_EQ(ScaledTechniqueCost(c.cost, c.factor), c.expected) << c.cost << " x " << c.factor;
}

TEST_F(Techniques, TheResearchSwitchLastsUntilTheNextReset) {
  TechniqueManager::EnableTechnique(kDrill1, false);
  // Ids outside the table are ignored, and asking about one later answers "not disabled".
  TechniqueManager::EnableTechnique(-1, false);
  TechniqueManager::EnableTechnique(70, false);
  EXPECT_TRUE(TechniqueManager::IsResearchDisabled(kDrill1));
  EXPECT_FALSE(TechniqueManager::IsResearchDisabled(kDrill2));
  EXPECT_FALSE(TechniqueManager::IsResearchDisabled(70));
  TechniqueManager::EnableTechnique(kDrill1, true);
  EXPECT_FALSE(TechniqueManager::IsResearchDisabled(kDrill1));
  // Uses kDrill2 because kDrill1 was already switched back on by hand; here only the Reset can
  // clear the switch.
  TechniqueManager::EnableTechnique(kDrill2, false);
  TechniqueManager::Reset();
  EXPECT_FALSE(TechniqueManager::IsResearchDisabled(kDrill2));
}

}  // namespace
