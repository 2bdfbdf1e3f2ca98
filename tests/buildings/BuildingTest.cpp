// Buildings: creation, construction by workers, damage, damage levels,
// destruction and its bookkeeping, fades, applied upgrades and morphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "database/GameParameters.h"
#include "scene/HandleLookups.h"
#include "scene/SyncCheckBuffer.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"

namespace {

// The values are row numbers: each must match the position of its entry in types[] in SetUp, since
// records get their index from the order in which they are added.
constexpr int32_t kKeep = 0, kTower = 1, kShrine = 2, kLoopA = 3, kLoopB = 4, kQuick = 5, kHollow = 6;
// Same rule as for the types: the order of the technique loop in SetUp gives these numbers, and
// kStrongStone names kStone as the technique it replaces.
constexpr int32_t kStone = 0, kStrongStone = 1, kNoFactor = 2;
constexpr int32_t kRam = 0, kFireArrow = 1;
constexpr int32_t kNarration = 77;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The hooks installed in SetUp capture nothing, so what they read and what they record has to live
// at namespace scope.
uint32_t g_now = 0;
bool g_instant = false;
std::vector<int32_t> g_narrations;
std::vector<Z_Vector> g_finished;
std::vector<int32_t> g_alerts;
std::vector<int32_t> g_sounds;

// Types: a keep (1000 hit points, 10 s to build, housing 5, armour 12), a
// tower upgraded from the keep, an invulnerable shrine, two types whose
// upgrade chain loops, one built in no time and one with no hit points.
// Techniques: stone walls (hit points x2, sight x1.5), strong stone replacing
// them (x1.5) and one whose factors are 0. Weapons: a ram with a x2 bonus
// against buildings and a fire arrow whose impact class is outside the table.
class Buildings : public testing::Test {
 protected:
  // The order matters: the tables are built and loaded first, then the parameter pointers are
  // taken from them, then players, services and pools are set up. A failed ASSERT here makes gtest
  // skip the test body, while TearDown still runs.
  void SetUp() override {
    kit::KitDatabase db;
    // All three rows carry the same narration, so the tests do not depend on which of them a
    // player's lookup lands on.
    for (int s = 0; s < 3; ++s) db.Add<19>().constructionCompleteNarration = kNarration;
    auto& g = db.Add<31>();
    // A keep's foundation therefore starts at 1000 x 0.1 = 100 hit points, which leaves 900 for
    // the workers to add.
    g.initialConstructionFraction = 0.1f;
    g.extraWorkerReduction = 0.25f;
    g.damagePowerFactor = 1.0f;
    g.populationLimit = 500;
    struct TypeDesc {
      int32_t hitPoints, time, upgradedFrom, invulnerable;
    };
    const TypeDesc types[] = {{1000, 10000, -1, 0}, {2000, 10000, kKeep, 0}, {500, 10000, -1, 1}, {100, 1000, kLoopB, 0},
                              {100, 1000, kLoopA, 0}, {100, 0, -1, 0},       {0, 1000, -1, 0}};
    for (const TypeDesc& t : types) {
      auto& b = db.Add<25>();
      b.side = 1;
      b.baseMaxHitPoints = t.hitPoints;
      b.productionTime = DatabaseValue::FromInt(t.time);
      b.upgradedFrom = t.upgradedFrom;
      b.invulnerable = t.invulnerable;
      b.housing = 5;
      b.armourValue = 12.0f;
      b.armourClass = 1;
      b.sightRadius = 10.0f;
      b.fireMax = 100.0f;
      b.upgradesTo = -1;
      // Row 0 is a real record, the ram in the weapon table for instance, so having none must be
      // written as -1.
      for (int32_t* none : {&b.weapon0, &b.weapon1, &b.weapon2, &b.destructionEffect, &b.destructionSound,
                            &b.damageLevel1Effect, &b.damageLevel1Sound, &b.damageLevel2Effect, &b.damageLevel2Sound})
        *none = -1;
    }
    // Only the first element spells out std::tuple; the list's type is deduced from it, which lets
    // the others be plain braces.
    for (auto [superseded, hp, sight] : {std::tuple{-1, 2.0f, 1.5f}, {kStone, 1.5f, 1.0f}, {-1, 0.0f, 0.0f}}) {
      auto& t = db.Add<28>();
      t.supersededTechnique = superseded;
      t.hitPointFactor = hp;
      t.sightFactor = sight;
      t.missileWeapon = -1;
    }
    auto& ram = db.Add<29>();
    ram.buildingBonusFlag = 1;
    ram.buildingBonusFactor = 2.0f;
    ram.powerFactor = 1.0f;
    ram.impactClass = 99;
    auto& arrow = db.Add<29>();
    arrow.impactClass = -1;
    arrow.powerFactor = 1.0f;
    // The records pass through the same byte reader as a real database, so a table added to SetUp
    // must be listed here too or the code under test will not see it.
    for (int table : {19, 25, 28, 29, 31}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size())) << table;
    }
    // Row 0 is the one record added to table 31. The pointer can only be taken once that table has
    // been read.
    GameParameters::current = GetGameParametersRecord(0);
    PlayerManager::parameters = GameParameters::current;
    for (int32_t p = 0; p < 3; ++p) PlayerManager::SetupPlayer(p, Z_String(u"P"), 1);
    PlayerManager::SetLocalPlayerIndex(0);
    // The alliance is set from both sides. Player 2 stays outside it and serves as the enemy in
    // the tests about attacks and alerts.
    PlayerManager::players[0].SetAlliedWith(1);
    PlayerManager::players[1].SetAlliedWith(0);

    // These outlive a single test, so without the reset the recorded calls of one test would show
    // up in the next.
    g_now = 0;
    g_instant = false;
    g_narrations.clear();
    g_finished.clear();
    g_alerts.clear();
    g_sounds.clear();
    BuildingServices& s = BuildingServices::Installed();
    s.now = [] { return g_now; };
    s.instantConstruction = [] { return g_instant; };
    s.playNarration = [](int32_t n) { g_narrations.push_back(n); };
    s.buildingFinishedNotice = [](const Z_Vector& at) { g_finished.push_back(at); };
    s.alert = [](int32_t kind, const Z_Vector&, ObjectHandle) { g_alerts.push_back(kind); };
    s.playSoundAt = [](int32_t sound, const Z_Vector&, float) {
      g_sounds.push_back(sound);
      return 1u;
    };
    ASSERT_TRUE(BuildingManager::Init());
    // Buildings keep their workers as handles, so the fixture's units need a registered pool
    // through which a handle can be turned back into a unit.
    ASSERT_TRUE(RegisterHandlePoolArray(object_handle::kUnit, units, kUnits));
    for (uint32_t i = 0; i < kUnits; ++i) units[i].InitHandle(i, object_handle::kUnit);
  }
  // The unit pool is an array inside the fixture and must be unregistered before the fixture is
  // destroyed. The construction multiplier is static and goes back to 1 because one test sets it
  // to 0, and the parameter pointers are dropped before the tables they point into are cleared.
  void TearDown() override {
    BuildingManager::Shutdown();
    UnregisterHandlePool(object_handle::kUnit);
    BuildingServices::Clear();
    Building::SetConstructionTimeMultiplier(1.0f);
    PlayerManager::DestroyPlayers();
    PlayerManager::parameters = nullptr;
    GameParameters::current = nullptr;
    Database::Instance().Clear();
  }

  // As the game's creators do: a building made complete brings its housing.
  static Building* Make(int32_t type, bool complete, int32_t owner = 0) {
    // The fixed position is relied on elsewhere: the completion test expects the finished notice
    // at x 10, y 20.
    Building* b =
        BuildingManager::CreateBuilding(type, owner, Z_Vector{10.0f, 20.0f, 0.0f, 1.0f}, Z_Quaternion(), complete);
    // Creation can fail and give null, which is passed on to the caller. A foundation adds nothing
    // here, because its housing comes when ConstructionStep completes it.
    if (b && complete) PlayerManager::players[owner].AddPopulationCap(uint32_t(b->GetTypeRecord()->housing));
    return b;
  }
  // The index must stay below kUnits. Activating a slot again gives it a new handle, so handles
  // taken earlier from the same slot go stale.
  Unit& Worker(uint32_t i, int32_t owner = 0) {
    units[i].ActivateHandle();
    units[i].SetOwner(owner);
    return units[i];
  }
  static uint32_t PopulationCap(int32_t p) { return PlayerManager::players[p].populationCapRaw; }
  static uint32_t Count(int32_t p, uint32_t counter) { return PlayerManager::players[p].statistics.Get(counter); }

  static constexpr uint32_t kUnits = 4;
  Unit units[kUnits];
};

TEST_F(Buildings, CreatedCompleteOrAsAFoundationAndRemovedWithoutATrace) {
  Building* keep = Make(kKeep, true);
  ASSERT_NE(keep, nullptr);
  EXPECT_EQ(keep->GetState(), Building::kComplete);
  EXPECT_EQ(keep->GetHitPoints(), 1000.0f);
  EXPECT_EQ(keep->GetDamageLevel(), 3);
  // Had CreateBuilding added the housing as well, the cap would be 10 here.
  EXPECT_EQ(PopulationCap(0), 5u) << "the creator gives the housing once, not the construction";
  EXPECT_EQ(keep->GetAnimation(), 0);
  EXPECT_EQ(GetBuildingByHandle(keep->GetHandle()), keep);

  Building* site = Make(kKeep, false, 1);
  ASSERT_NE(site, nullptr);
  EXPECT_EQ(site->GetState(), Building::kUnderConstruction);
  EXPECT_FLOAT_EQ(site->GetHitPoints(), 100.0f);
  EXPECT_FLOAT_EQ(site->GetConstructionStartHitPoints(), 100.0f);
  EXPECT_EQ(PopulationCap(1), 0u);

  // The handle is copied first because the building is looked up by it after the deletion. The
  // pointer can still be read afterwards: the pool keeps the slot and only marks it free.
  const ObjectHandle h = keep->GetHandle();
  keep->Select();
  BuildingManager::DeleteBuilding(keep);
  EXPECT_EQ(GetBuildingByHandle(h), nullptr);
  EXPECT_FALSE(keep->IsSelected());
  EXPECT_EQ(keep->GetState(), Building::kFree);
  BuildingManager::Cursor cursor;
  // The keep was player 0's only building, so the owner's list must now be empty, while player 1's
  // site still counts as the one live building.
  EXPECT_EQ(BuildingManager::FirstBuildingOfPlayer(0, cursor), nullptr);
  EXPECT_EQ(BuildingManager::LiveCount(), 1u);
}

TEST_F(Buildings, ATypeOutsideTheTableOrWithoutARecordIsNeverCreated) {
  // Types 0 to 6 have records, so 7 is the first number without one.
  for (int32_t type : {-1, 41, 7, 1000}) EXPECT_EQ(Make(type, true), nullptr) << type;
  EXPECT_EQ(BuildingManager::LiveCount(), 0u);
}

bool HasAll(const void*, int32_t) { return true; }
bool HasNone(const void*, int32_t) { return false; }
// 11, 12 and 13 are the three damage looks of activity 5 in the table of the animation test, so
// this model lacks exactly the look that leads into activity 4.
bool HasNoTrainingStart(const void*, int32_t a) { return a != 11 && a != 12 && a != 13; }

TEST_F(Buildings, ActivitiesShowTheirStartAndEndLooksWhenTheModelHasThem) {
  // Asked for 4 while 0 is shown, the result is 5 first; going back from 4 to 0 gives 6. Activity
  // 1 has 2 and 3 in the same roles. With the immediate flag, or when the model lacks the look in
  // between, the requested activity is shown directly.
  struct Case {
    int32_t requested, shown;
    bool immediate;
    Building::HasAnimationFn has;
    int32_t want;
  } cases[] = {
      {4, 0, false, HasAll, 5},    {0, 4, false, HasAll, 6},   {0, 5, false, HasAll, 6},
      {1, 0, false, HasAll, 2},    {0, 1, false, HasAll, 3},   {4, 5, false, HasAll, 5},
      {4, 0, true, HasAll, 4},     {4, 0, false, HasNone, 4},  {0, 4, false, HasNone, 0},
      {4, 0, false, HasNoTrainingStart, 4},                    {0, 0, false, HasAll, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Building::NextShownActivity(c.requested, c.shown, c.immediate, 3, c.has, nullptr), c.want)
        << c.requested << " over " << c.shown;
}

TEST_F(Buildings, TheAnimationFollowsStateActivityAndDamageLevel) {
  // Rows are activities 0 to 6 and columns damage levels 1 to 3, so the undamaged look stands
  // last: activity 0 at level 3 is animation 0, at level 1 it is 2.
  const int32_t complete[7][3] = {{2, 1, 0}, {7, 8, 6}, {22, 21, 20}, {25, 24, 23},
                                  {4, 5, 3}, {13, 12, 11}, {16, 15, 14}};
  float hold = 0.0f;
  for (int32_t a = 0; a < 7; ++a)
    for (int32_t level = 1; level <= 3; ++level)
      EXPECT_EQ(Building::AnimationFor(1, a, level, 1.0f, HasAll, nullptr, hold), complete[a][level - 1]);
  // The two destroyed states ignore activity and level: state 2 gives 10 and state 3 gives 26.
  EXPECT_EQ(Building::AnimationFor(2, 0, 1, 0.0f, HasAll, nullptr, hold), 10);
  EXPECT_EQ(Building::AnimationFor(3, 0, 1, 0.0f, HasAll, nullptr, hold), 26);
  // Under construction: three looks by fraction, or one animation held at a step.
  for (auto [fraction, look] : {std::pair{0.0f, 19}, {0.329f, 19}, {0.33f, 17}, {0.659f, 17}, {0.66f, 18}}) {
    EXPECT_EQ(Building::AnimationFor(0, 0, 1, fraction, HasAll, nullptr, hold), look) << fraction;
    // A hold of -1 means that the animation is not frozen at a step.
    EXPECT_EQ(hold, -1.0f);
  }
  // Without the three looks, animation 9 is held at the fraction rounded down to a step of 0.2:
  // 0.5 gives 0.4, and 0.79 gives 0.6 rather than 0.8.
  for (auto [fraction, at] : {std::pair{0.1f, 0.0f}, {0.2f, 0.2f}, {0.5f, 0.4f}, {0.79f, 0.6f}, {0.95f, 0.8f}}) {
    EXPECT_EQ(Building::AnimationFor(0, 0, 1, fraction, HasNone, nullptr, hold), 9);
    EXPECT_EQ(hold, at) << fraction;
  }
}

TEST_F(Buildings, EachExtraWorkerTakesAQuarterOffTheRemainingTime) {
  // 900 hit points to gain over 10 s: 90 per second with one worker.
  for (auto [workers, gain] : {std::pair{1u, 90.0f}, {2u, 120.0f}, {3u, 160.0f}}) {
    Building* b = Make(kKeep, false);
    ASSERT_NE(b, nullptr);
    for (uint32_t i = 0; i < workers; ++i) b->AddWorker(Worker(i).GetHandle());
    b->ConstructionStep(1000);  // the first call only records the time
    EXPECT_FLOAT_EQ(b->GetHitPoints(), 100.0f);
    b->ConstructionStep(2000);
    EXPECT_FLOAT_EQ(b->GetHitPoints(), 100.0f + gain) << workers;
    // Each round starts from a fresh site, and Worker reuses the same unit slots, which would
    // leave an older site holding stale handles.
    BuildingManager::DeleteBuilding(b);
  }
  // Without a living worker nothing rises; a worker whose slot was reused no
  // longer counts.
  Building* b = Make(kKeep, false);
  // The handle is taken before the slot is activated again, so it names a unit that no longer
  // exists although the slot itself is in use.
  const ObjectHandle gone = Worker(0).GetHandle();
  b->AddWorker(gone);
  units[0].ActivateHandle();  // the slot now holds another unit
  b->ConstructionStep(0);
  b->ConstructionStep(1000);
  EXPECT_FLOAT_EQ(b->GetHitPoints(), 100.0f);
  EXPECT_EQ(b->CountWorkers(), 0u);
}

TEST_F(Buildings, CompletionAddsHousingAndNarratesForTheLocalOwnerOnly) {
  // Player 1 is allied with the local player but is not the local player, so that completion gives
  // housing without narration or notice.
  for (int32_t owner : {0, 1}) {
    Building* b = Make(kKeep, false, owner);
    b->AddWorker(Worker(uint32_t(owner), owner).GetHandle());
    b->ConstructionStep(0);
    // One step of the full 10 s adds all 900 missing hit points, so a single call has to both
    // reach the maximum and change the state.
    b->ConstructionStep(10000);
    EXPECT_EQ(b->GetState(), Building::kComplete);
    EXPECT_EQ(b->GetHitPoints(), 1000.0f);
    EXPECT_EQ(PopulationCap(owner), 5u);
  }
  EXPECT_EQ(g_narrations, std::vector<int32_t>{kNarration});
  // The interface hears of the local owner's finished building, at it.
  ASSERT_EQ(g_finished.size(), 1u);
  EXPECT_EQ(g_finished[0].x, 10.0f);
  EXPECT_EQ(g_finished[0].y, 20.0f);
}

TEST_F(Buildings, InstantOrZeroTimeConstructionFinishesAtOnce) {
  g_instant = true;
  Building* a = Make(kKeep, false);
  a->AddWorker(Worker(0).GetHandle());
  // The first step otherwise only records the time, so completing here shows that the instant case
  // does not wait for a second call.
  a->ConstructionStep(0);
  EXPECT_EQ(a->GetState(), Building::kComplete);
  // Switched off again so that the following buildings finish because of their zero time and not
  // because of this flag.
  g_instant = false;
  // No time, a multiplier of 0 or a reduction that eats all the time would
  // divide by zero: they finish as instant construction does.
  Building* quick = Make(kQuick, false);
  quick->AddWorker(Worker(1).GetHandle());
  quick->ConstructionStep(0);
  EXPECT_EQ(quick->GetState(), Building::kComplete);
  // The multiplier is static and applies to all construction from here on; TearDown restores it.
  Building::SetConstructionTimeMultiplier(0.0f);
  Building* keep = Make(kKeep, false);
  keep->AddWorker(Worker(2).GetHandle());
  keep->ConstructionStep(0);
  EXPECT_EQ(keep->GetState(), Building::kComplete);
  EXPECT_TRUE(std::isfinite(keep->GetHitPoints()));
}

TEST_F(Buildings, DamagePerSecondLessArmourOverTheDuration) {
  Building* b = Make(kKeep, true, 2);
  const Z_Vector at{0, 0, 0, 1};
  // Armour comes off the damage per second, before the duration is applied. 10 against 12 would be
  // negative, so the minimum of 1 counts, for half a second.
  b->TakeDamage(nullptr, 10.0f, 500.0f, at, Z_Quaternion(), -1);
  EXPECT_FLOAT_EQ(b->GetHitPoints(), 999.5f);  // max(1, 10 - 12) x 0.5
  // The ram's bonus is applied before the armour: 44 - 12 = 32. Doubling after the armour would
  // take only 20.
  b->TakeDamage(nullptr, 22.0f, 1000.0f, at, Z_Quaternion(), kRam);
  EXPECT_FLOAT_EQ(b->GetHitPoints(), 967.5f);  // (22 x 2 - 12) x 1
  // What is not a number changes nothing.
  for (auto [damage, duration] : {std::pair{kNaN, 1000.0f}, {kInf, 1000.0f}, {50.0f, kNaN}, {50.0f, kInf}})
    b->TakeDamage(nullptr, damage, duration, at, Z_Quaternion(), -1);
  b->ChangeHitPoints(kNaN, false);
  b->ChangeHitPoints(-kInf, false);
  EXPECT_FLOAT_EQ(b->GetHitPoints(), 967.5f);
  // An impact class outside the table plays nothing.
  b->TakeDamage(nullptr, 20.0f, 100.0f, at, Z_Quaternion(), kFireArrow);
  EXPECT_TRUE(g_sounds.empty());
}

TEST_F(Buildings, DamageLevelsFollowTheFraction) {
  // The limits lie at thirds, with values just on either side of them. Level 0 is kept for exactly
  // no hit points, so even 0.0001 is still level 1.
  for (auto [fraction, level] : {std::pair{1.0f, 3}, {0.667f, 3}, {0.666f, 2}, {0.334f, 2}, {0.333f, 1},
                                 {0.0001f, 1}, {0.0f, 0}})
    EXPECT_EQ(Building::DamageLevelFor(fraction), level) << fraction;
  Building* b = Make(kKeep, true);
  b->SetHitPoints(667.0f);
  EXPECT_EQ(b->GetDamageLevel(), 3);
  b->SetHitPoints(666.0f);
  EXPECT_EQ(b->GetDamageLevel(), 2);
  b->SetHitPoints(1.0f);
  EXPECT_EQ(b->GetDamageLevel(), 1);
  // Animation 2 is the level 1 look of activity 0, so changing the hit points has also refreshed
  // the animation.
  EXPECT_EQ(b->GetAnimation(), 2);
  // A type without hit points has no fraction rather than a division by zero.
  Building* hollow = Make(kHollow, false);
  ASSERT_NE(hollow, nullptr);
  EXPECT_EQ(hollow->GetHitPointFraction(), 0.0f);
}

TEST_F(Buildings, AnInvulnerableBuildingIgnoresHarmButHeals) {
  Building* shrine = Make(kShrine, true);
  // SetHitPoints works on an invulnerable building too. It leaves room below the maximum of 500,
  // without which the healing could not be seen.
  shrine->SetHitPoints(200.0f);
  shrine->ChangeHitPoints(-150.0f, false);
  shrine->TakeDamage(nullptr, 500.0f, 1000.0f, shrine->position, Z_Quaternion(), -1);
  EXPECT_EQ(shrine->GetHitPoints(), 200.0f);
  shrine->ChangeHitPoints(50.0f, false);
  EXPECT_EQ(shrine->GetHitPoints(), 250.0f);
  Building* keep = Make(kKeep, true);
  // The keep's type can be harmed, so this covers the flag on a single building, as opposed to the
  // one in the type record.
  keep->SetInvulnerable(true);
  keep->Kill();
  EXPECT_FALSE(keep->IsDestroyed());
}

TEST_F(Buildings, DestructionUnderConstructionGivesStateThreeAndNoHousingBack) {
  Building* site = Make(kKeep, false);
  Building* keep = Make(kKeep, true);
  ASSERT_EQ(PopulationCap(0), 5u);
  site->Kill();
  EXPECT_EQ(site->GetState(), Building::kDestroyedUnbuilt);
  EXPECT_EQ(site->GetAnimation(), 26);
  // The 5 comes from the complete keep. The site never gave any housing, so taking some back here
  // would cost the owner the keep's share.
  EXPECT_EQ(PopulationCap(0), 5u);
  keep->Kill();
  EXPECT_EQ(keep->GetState(), Building::kDestroyed);
  EXPECT_EQ(keep->GetAnimation(), 10);
  EXPECT_EQ(PopulationCap(0), 0u);
  // The dead take no more harm and gain nothing.
  keep->ChangeHitPoints(100.0f, false);
  EXPECT_EQ(keep->GetHitPoints(), 0.0f);
}

TEST_F(Buildings, AnAttackingUnitsPlayerGetsPowerAndTheCountsAndTheOwnerIsAlerted) {
  // This switch is static and TearDown does not touch it, so the test turns it off itself at the
  // end.
  PlayerManager::fateAccumulation = true;
  Unit& soldier = Worker(0, 2);
  soldier.position = Z_Vector{12.0f, 20.0f, 0.0f, 1.0f};
  // The attacker's multiplier is applied before the armour: 11 x 2 = 22, less 12 leaves 10.
  soldier.damageMultiplier = 2.0f;
  Building* keep = Make(kKeep, true, 0);
  keep->SetHitPoints(30.0f);
  const float store = PlayerManager::players[2].powerStore;
  keep->TakeDamage(&soldier, 11.0f, 1000.0f, keep->position, Z_Quaternion(), -1);  // (22 - 12) x 1
  EXPECT_FLOAT_EQ(keep->GetHitPoints(), 20.0f);
  EXPECT_GE(PlayerManager::players[2].powerStore, store);
  // 50 x 2 - 12 = 88 is more than the 20 hit points left, so this hit destroys the keep and the
  // counts move.
  keep->TakeDamage(&soldier, 50.0f, 1000.0f, keep->position, Z_Quaternion(), -1);
  EXPECT_EQ(keep->GetState(), Building::kDestroyed);
  EXPECT_EQ(Count(2, PlayerStatistics::kBuildingsDestroyed), 1u);
  EXPECT_EQ(Count(0, PlayerStatistics::kBuildingsLost), 1u);
  EXPECT_EQ(g_alerts, (std::vector<int32_t>{1, 1})) << "the local owner hears of each hit";
  // An ally's building raises the ally alert; an enemy's raises none.
  g_alerts.clear();
  Make(kKeep, true, 1)->TakeDamage(&soldier, 20.0f, 100.0f, soldier.position, Z_Quaternion(), -1);
  // Player 2 is neither the local player nor an ally, so the only alert recorded is the 4 from the
  // line above.
  Make(kKeep, true, 2)->TakeDamage(nullptr, 20.0f, 100.0f, soldier.position, Z_Quaternion(), -1);
  EXPECT_EQ(g_alerts, std::vector<int32_t>{4});
  PlayerManager::fateAccumulation = false;
}

TEST_F(Buildings, FireCountsTheLossForTheOneWhoSetItOnlyWhenThatIsAPlayer) {
  // The second fire has no player behind it: the counts stay as the first left them.
  for (int32_t setter : {1, -1}) {
    Building* b = Make(kKeep, true, 2);
    b->SetFireValue(10.0f, setter);
    // The second argument marks the harm as coming from fire, so the loss is put down to the
    // player stored by SetFireValue, as there is no attacking unit to name.
    b->ChangeHitPoints(-5000.0f, true);
    EXPECT_TRUE(b->IsDestroyed());
    // The counters for losses to a given player form a block with one entry per player, so the
    // offset is the number of the one who set the fire. With setter -1 even the general loss count
    // stays at 1.
    EXPECT_EQ(Count(2, PlayerStatistics::kBuildingsLostToPlayer + 1), 1u) << setter;
    EXPECT_EQ(Count(2, PlayerStatistics::kBuildingsLost), 1u) << setter;
    EXPECT_EQ(Count(1, PlayerStatistics::kBuildingsDestroyed), 1u) << setter;
  }
}

TEST_F(Buildings, SettingAPercentClampsAndZeroDestroysWithTheBookkeeping) {
  Building* b = Make(kKeep, true);
  b->SetHitPoints(10.0f);
  b->SetHitPointPercent(100.0f);
  EXPECT_EQ(b->GetHitPoints(), 1000.0f);
  b->SetHitPointPercent(150.0f);
  EXPECT_EQ(b->GetHitPoints(), 1000.0f);
  b->SetHitPointPercent(50.0f);
  EXPECT_EQ(b->GetHitPoints(), 500.0f);
  EXPECT_EQ(b->GetDamageLevel(), 2);
  ASSERT_EQ(PopulationCap(0), 5u);
  // A fire set by player 1 is burning, so a path that did count the loss would have someone to
  // credit. Destruction by percentage must still leave the statistics alone.
  b->SetFireValue(10.0f, 1);
  b->SetHitPointPercent(0.0f);
  EXPECT_EQ(b->GetState(), Building::kDestroyed);
  EXPECT_EQ(b->GetDamageLevel(), 0);
  EXPECT_EQ(PopulationCap(0), 0u) << "the owner does not keep the housing of a building that is gone";
  EXPECT_EQ(Count(0, PlayerStatistics::kBuildingsLost), 0u) << "no statistics";
  EXPECT_EQ(g_sounds.size(), 0u) << "no destruction effects";
}

TEST_F(Buildings, ADestroyedBuildingFadesFromTwoToFourSecondsAndIsThenRemoved) {
  // The clock is set before Kill because the fade is measured from the time of destruction, which
  // comes from the now service.
  g_now = 1000;
  Building* b = Make(kKeep, true);
  const ObjectHandle h = b->GetHandle();
  b->Kill();
  // Times are in milliseconds from death at 1000: opaque up to 3000, then falling evenly to 0 at
  // 5000, so 4000 gives 0.5.
  for (auto [t, alpha] : {std::pair{1000u, 1.0f}, {3000u, 1.0f}, {4000u, 0.5f}, {5000u, 0.0f}})
    EXPECT_FLOAT_EQ(b->GetFadeAlpha(t), alpha) << t;
  // At exactly 4 s the building is already invisible but still there; it is removed only once that
  // time has been passed.
  BuildingManager::UpdateAll(5000, 1);
  EXPECT_EQ(GetBuildingByHandle(h), b);
  BuildingManager::UpdateAll(5001, 2);
  EXPECT_EQ(GetBuildingByHandle(h), nullptr);
  EXPECT_EQ(BuildingManager::LiveCount(), 0u);
}

TEST_F(Buildings, AnUpgradeAppliesOnceAndAReplacingOneTakesItsPlace) {
  Building* b = Make(kKeep, true);
  b->SetHitPoints(500.0f);
  b->ApplyUpgrade(kStone);
  // The second call must change nothing, or the multiplier would be 4 and a single removal could
  // not bring it back to 1.
  b->ApplyUpgrade(kStone);
  EXPECT_EQ(b->UpgradeCount(), 1u);
  EXPECT_EQ(b->GetHitPointMultiplier(), 2.0f);
  EXPECT_EQ(b->GetMaxHitPoints(), 2000u);
  EXPECT_EQ(b->GetHitPoints(), 1500.0f);  // + (2000 - 1000)
  // The replaced technique is divided out before the new one goes in: 2 / 2 x 1.5 = 1.5 for hit
  // points and 1.5 / 1.5 x 1 = 1 for sight.
  b->ApplyUpgrade(kStrongStone);
  EXPECT_FALSE(b->HasUpgrade(kStone));
  EXPECT_TRUE(b->HasUpgrade(kStrongStone));
  EXPECT_EQ(b->GetHitPointMultiplier(), 1.5f);
  EXPECT_EQ(b->GetSightMultiplier(), 1.0f);
  uint32_t cursor = 0;
  EXPECT_EQ(b->FirstUpgrade(cursor), kStrongStone);
  EXPECT_EQ(b->NextUpgrade(cursor), -1);
  // A factor of 0 counts as 1: it can be divided out again.
  b->ApplyUpgrade(kNoFactor);
  EXPECT_EQ(b->GetHitPointMultiplier(), 1.5f);
  b->RemoveUpgrade(kNoFactor);
  b->RemoveUpgrade(kStrongStone);
  EXPECT_EQ(b->GetHitPointMultiplier(), 1.0f);
  EXPECT_EQ(b->GetMaxHitPoints(), 1000u);
}

TEST_F(Buildings, AMorphKeepsTheFractionOrTheHitPoints) {
  Building* b = Make(kKeep, true);
  b->SetHitPoints(500.0f);
  // With false as the last argument the fraction is kept: 500 of 1000 becomes 1000 of 2000.
  ASSERT_TRUE(b->Morph(kTower, 0, false));
  EXPECT_EQ(b->GetType(), kTower);
  EXPECT_EQ(b->GetHitPoints(), 1000.0f);  // half of the tower's 2000
  EXPECT_EQ(b->GetState(), Building::kComplete);
  // The type stays the same, so only the owner changes. The building must move to the new owner's
  // list, while its first owner remains on record.
  ASSERT_TRUE(b->Morph(kTower, 1, true));
  EXPECT_EQ(b->GetOwner(), 1);
  EXPECT_EQ(b->GetFirstOwner(), 0);
  EXPECT_EQ(b->GetHitPoints(), 1000.0f);
  BuildingManager::Cursor cursor;
  EXPECT_EQ(BuildingManager::FirstBuildingOfPlayer(1, cursor), b);
  EXPECT_EQ(BuildingManager::FirstBuildingOfPlayer(0, cursor), nullptr);
  // A type without a record is refused, and the building keeps the type it had.
  EXPECT_FALSE(b->Morph(41, 1, true));
  EXPECT_EQ(b->GetType(), kTower);
}

TEST_F(Buildings, UpgradeChainsEndEvenWhenTheyLoop) {
  Building* tower = Make(kTower, true);
  // A type counts as an upgrade of itself, since the walk along upgradedFrom includes its starting
  // point.
  EXPECT_TRUE(tower->IsUpgradeOf(kTower));
  EXPECT_TRUE(tower->IsUpgradeOf(kKeep));
  EXPECT_FALSE(tower->IsUpgradeOf(kShrine));
  Building* loop = Make(kLoopA, true);
  EXPECT_TRUE(loop->IsUpgradeOf(kLoopB));
  // Types 3 and 4 name each other as their origin, so a search for the keep never meets the -1
  // that normally ends the chain. The walk needs a limit of its own to return at all.
  EXPECT_FALSE(loop->IsUpgradeOf(kKeep));
}

// The looped sound: the same sound still playing is left alone; another one
// playing is set to the new volume before the new sound starts, one that
// stopped is only forgotten; stopping sets a playing sound's volume and forgets
// it; removal stops it at volume 0.
TEST_F(Buildings, ALoopedSoundIsKeptReplacedOrTurnedDown) {
  // Static locals can be used in a lambda without being captured. They keep their contents between
  // runs of the test, which is why they are cleared below.
  static std::vector<uint32_t> playing;
  static std::vector<std::pair<uint32_t, float>> volumes;
  static uint32_t next = 0;
  playing.clear();
  volumes.clear();
  next = 100;
  BuildingServices& s = BuildingServices::Installed();
  s.playSoundAt = [](int32_t sound, const Z_Vector&, float) {
    g_sounds.push_back(sound);
    // The counter is raised before use, so the handles run 101, 102 and so on, and the volume
    // checks below name them directly.
    playing.push_back(++next);
    return next;
  };
  s.isSoundPlaying = [](uint32_t h) { return std::find(playing.begin(), playing.end(), h) != playing.end(); };
  s.setSoundVolume = [](uint32_t h, float v) { volumes.emplace_back(h, v); };
  Building* b = Make(kKeep, true);
  ASSERT_NE(b, nullptr);

  b->PlayLoopedSound(7, 1.0f);
  b->PlayLoopedSound(7, 0.5f);  // still playing: nothing
  EXPECT_EQ(g_sounds, (std::vector<int32_t>{7}));
  EXPECT_TRUE(volumes.empty());

  // The given volume goes to the old sound as well as the new one, so 101 is set to 0.3 although
  // it was started at 1.
  b->PlayLoopedSound(8, 0.3f);  // sound 101 turned to 0.3, 102 started
  EXPECT_EQ(g_sounds, (std::vector<int32_t>{7, 8}));
  EXPECT_EQ(volumes, (std::vector<std::pair<uint32_t, float>>{{101u, 0.3f}}));

  playing.clear();  // 102 ended by itself: forgotten, no volume set
  b->PlayLoopedSound(8, 0.6f);
  EXPECT_EQ(g_sounds, (std::vector<int32_t>{7, 8, 8}));
  EXPECT_EQ(volumes.size(), 1u);

  b->StopLoopedSound(0.2f);
  // 103 is the handle of the second start of sound 8; the one that had ended, 102, must not be
  // touched.
  EXPECT_EQ(volumes.back(), (std::pair<uint32_t, float>{103u, 0.2f}));
  b->StopLoopedSound(0.9f);  // nothing left to turn down
  EXPECT_EQ(volumes.size(), 2u);

  b->PlayLoopedSound(9, 1.0f);
  // 104 is still playing when the building goes, and once it is removed nothing would be left that
  // knows the handle.
  b->Remove();
  EXPECT_EQ(volumes.back(), (std::pair<uint32_t, float>{104u, 0.0f}));
}

TEST_F(Buildings, HitPointsGoIntoTheSyncBufferOnTheirTick) {
  SyncCheckBuffer::ResetAll();
  ASSERT_NE(SyncCheckBuffer::Open(1), nullptr);
  Make(kKeep, true);
  // The length is taken after tick 19, so the difference below holds only what tick 20 writes.
  // With one building alive that is a single entry.
  BuildingManager::UpdateAll(100, 19);
  const uint32_t before = SyncCheckBuffer::Current()->Length();
  BuildingManager::UpdateAll(200, 20);
  EXPECT_EQ(SyncCheckBuffer::Current()->Length(), before + 7);  // id, kind, float
  // The buffers are shared beyond this test, so the one opened here is cleared away again.
  SyncCheckBuffer::ResetAll();
}

}  // namespace
