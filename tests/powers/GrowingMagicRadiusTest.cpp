// Growing magic radius bands over real units, buildings and players, with map
// objects standing in through the bands' world hooks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "buildings/PlayerStatistics.h"
#include "foundation/Z_Random.h"
#include "powers/GrowingMagicRadius.h"
#include "powers/GrowingMagicRadiusManager.h"
#include "powers/GrowingMagicRadiusWorld.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "tests/buildings/BuildingFixture.h"
#include "tests/powers/BattleGearFixture.h"
#include "tests/scene/SceneTestObject.h"
#include "tests/units/UnitManagerFixture.h"
#include "units/UnitDamageServices.h"
#include "units/UnitOrderController.h"

namespace {

using Band = GrowingMagicRadius;
using Manager = GrowingMagicRadiusManager;

// The one clock of the suite: the units read it through the gameTime service, and TickTo sets it
// to the same value it gives the band manager. Tests that run several scenes put it back to 0
// before they grow a band, so that a tick time is also the band's age, 250 being a quarter of a
// 1000 ms duration.
uint32_t g_time = 0;

// Map objects of the tests: views by pool slot, each with a scene object in
// category index 0, and what the bands asked of them.
struct FakeObjects {
  // A view's place in the vector is its pool slot, so views are appended and none is erased
  // singly; removing one would shift the slots behind it away from their handles.
  std::vector<MagicRadiusObjectView> views;
  // Owned here, while the spatial index refers to the same objects. Each has to be taken out of
  // category 0 before it is destroyed.
  std::vector<std::unique_ptr<TestSceneObject>> scenes;
  std::vector<std::string> calls;
};
// The world hooks capture nothing and reach the running test's objects through this pointer. It is
// valid from SetUp until TearDown has uninstalled the hooks.
FakeObjects* g_objects = nullptr;

// Compares the whole handle, generation and kind included, so a handle that shares only the slot
// finds nothing. The result points into the vector and holds until the next MakeObject.
MagicRadiusObjectView* FindObject(ObjectHandle h) {
  for (MagicRadiusObjectView& v : g_objects->views)
    if (v.handle == h) return &v;
  return nullptr;
}

PlayerStatistics& Stats(int32_t player) { return PlayerManager::players[player].statistics; }

// Players 0..3 as the gear tests make them: 1 is 0's enemy, 2 its ally, 3
// neutral to it. Soldiers gib; workers cannot be thrown.
class MagicBands : public ::testing::Test {
 protected:
  // Builds the world from the bottom up: unit and building tables, services, players, spatial
  // indexes, then the unit, building and band managers. The hooks come last, once g_objects is
  // set, since they read through it.
  void SetUp() override {
    kit::KitDatabase db;
    AddManagerTypes(db, [](int32_t type, UnitTypeRecord& r) {
      r.gibFlag = type == kSoldier ? 1 : 0;
      r.knockBackImmune = type == kWorker ? 1 : 0;
    });
    LoadTables(db, {24, 27});
    ASSERT_TRUE(buildfix::LoadPlainTypes(3));
    UnitServices::Reset();
    UnitServices::Get().gameTime = [] { return g_time; };
    InstallManagerServices();
    // The units' own books, as the game keeps them.
    UnitDamageServices::Reset();
    // Books each event to player p's own statistics. Only a loss uses the other player, to record
    // whom the unit was lost to.
    UnitDamageServices::Get().count = [](int32_t p, UnitDamageServices::Count what, int32_t other) {
      // Guards the index into the players array, which is read for 0 to 9 here.
      if (p < 0 || p > 9) return;
      PlayerStatistics& s = PlayerManager::players[p].statistics;
      switch (what) {
        case UnitDamageServices::Count::kLossToPlayer: s.AddLossToPlayer(other); break;
        case UnitDamageServices::Count::kKill: s.Add(PlayerStatistics::kEnemyUnitsKilled); break;
        case UnitDamageServices::Count::kHeroKill: s.Add(PlayerStatistics::kHeroesKilled); break;
        case UnitDamageServices::Count::kUnitLost: s.Add(PlayerStatistics::kUnitsLost); break;
        case UnitDamageServices::Count::kHeroLost: s.Add(PlayerStatistics::kHeroesLost); break;
      }
    };
    SynchronisedRandoms::Seed(41);
    g_time = 0;
    gearfix::CreatePlayers();
    // The map must reach past x = 304, where some tests place units well away from the band at
    // (100, 100).
    ASSERT_TRUE(SpatialIndexes::SizeForMap(512.0f, 512.0f));
    ASSERT_TRUE(UnitManager::Init());
    UnitManager::LevelInit();
    ASSERT_TRUE(BuildingManager::Init());
    Manager::Init();
    g_objects = &objects_;
    GrowingMagicRadiusWorld w;
    // Copies the view out, so what a band does to its copy changes nothing here. False means that
    // the slot lies past the last object made.
    w.objectAt = [](uint32_t slot, MagicRadiusObjectView& out) {
      if (slot >= g_objects->views.size()) return false;
      out = g_objects->views[slot];
      return true;
    };
    // Logs the slot and marks the view as destroyed, so that a later lookup of the same slot shows
    // a wreck instead of a live object.
    w.destroyObject = [](ObjectHandle h) {
      g_objects->calls.push_back("destroy " + std::to_string(object_handle::SlotOf(h)));
      if (MagicRadiusObjectView* v = FindObject(h)) v->destroyed = true;
    };
    // Only logs: the view keeps its hit points and is never marked destroyed by damage. %g drops
    // trailing zeros, so an amount of 40.0 reads "damage 0 40 ..." in the expected strings.
    w.damageObject = [](ObjectHandle h, float amount, uint32_t ms, int32_t weapon) {
      char text[96];
      std::snprintf(text, sizeof text, "damage %u %g %u %d", object_handle::SlotOf(h), double(amount), ms, weapon);
      g_objects->calls.emplace_back(text);
    };
    GrowingMagicRadiusWorld::Install(w);
  }

  // Undoes SetUp with the hooks first, as they use g_objects. The scene objects leave category 0
  // before FreeAll drops the indexes and before objects_ is destroyed with the fixture.
  void TearDown() override {
    GrowingMagicRadiusWorld::Uninstall();
    Manager::Shutdown();
    for (auto& s : objects_.scenes) SpatialIndexes::Category(0)->Remove(*s);
    g_objects = nullptr;
    BuildingManager::Shutdown();
    UnitManager::Shutdown();
    PlayerManager::DestroyPlayers();
    SpatialIndexes::FreeAll();
    UnitDamageServices::Reset();
    UnitManagerServices::Reset();
    UnitServices::Reset();
    Database::Instance().Clear();
  }

  // Returns null when the manager gives no unit, for example for a taken slot or a full pool, so
  // callers assert on it where that matters.
  static Unit* MakeUnit(int32_t type, int32_t owner, float x, float y, float z = 0.0f,
                        int32_t slot = UnitManager::kAnySlot) {
    Unit* u = UnitManager::CreateUnit(UnitManagerTest::At(x, y), owner, type, 1.0f, slot, true, false);
    if (u) {
      // The creation transform carries only x and y, so the height is set afterwards and the unit
      // index is told of the changed position.
      u->position.z = z;
      SpatialIndexes::Get(SpatialIndexes::kUnits).Update(*u);
    }
    return u;
  }
  static Building* MakeBuilding(int32_t owner, float x, float y) {
    return BuildingManager::CreateBuilding(0, owner, Z_Vector{x, y, 0.0f, 1.0f}, Z_Quaternion(), true);
  }
  // A map object in the next pool slot (its handle of generation 1).
  void MakeObject(int32_t type, int32_t owner, float x, float y, bool destructible, float hitPoints = 200.0f) {
    // Taken before the push, so the first object gets slot 0, the next slot 1, and the logged
    // calls can name them by the order in which they were made.
    const uint32_t slot = uint32_t(objects_.views.size());
    MagicRadiusObjectView v;
    // Packs three fields into one handle: the slot in the low bits, generation 1 above it and the
    // map object kind above that. SlotOf in the hooks gets the slot back.
    v.handle =
        slot | (1u << object_handle::kGenerationShift) | (object_handle::kMapObject << object_handle::kKindShift);
    v.type = type;
    v.position = Z_Vector{x, y, 0.0f, 1.0f};
    v.destructible = destructible;
    v.typeHitPoints = hitPoints;
    (void)owner;  // the bands never ask an object's owner
    objects_.views.push_back(v);
    auto scene = std::make_unique<TestSceneObject>();
    scene->position = v.position;
    scene->footprintHalfExtents = Z_Vector{0.5f, 0.5f, 1.0f, 1.0f};
    // The index stores the slot beside the scene object, and the objectAt hook takes the same
    // number, which ties a spatial hit to its view.
    ASSERT_TRUE(SpatialIndexes::Category(0)->Insert(*scene, slot));
    // Moving the unique_ptr leaves the scene object at its address, so the reference given to the
    // index stays good even when the vector grows.
    objects_.scenes.push_back(std::move(scene));
  }

  // A band of player 0 about (100, 100) from 0, 0 to 0, outer over duration ms.
  static Band* Grow(int32_t kind, float outer, uint32_t duration) {
    // The band belongs to the manager, and null comes back when the pool is full. Callers set
    // flags and amounts on it after this call and before the first TickTo, because that update
    // already acts. With duration 0 the first update works at the full outer radius.
    return Manager::Create(kind, 0, Z_Vector{100.0f, 100.0f, 0.0f, 1.0f}, 0.0f, 0.0f, 0.0f, outer, duration);
  }
  // The clock moves before the update, so that units struck during it read the same time as the
  // band.
  static void TickTo(uint32_t now) {
    g_time = now;
    Manager::Update(now);
  }

  FakeObjects objects_;
};

// ---- growth, once per target and fade ----

TEST_F(MagicBands, TheOuterEdgeHitsEachUnitAsItPassesOnceOrEveryTickWithFade) {
  // Each row of health is one tick and each column one unit. The outer edge grows 20 over 1000 ms,
  // so it stands at 5, 10, 15 and 20 on the four ticks and meets a unit exactly on the edge each
  // time, which counts as inside.
  struct Case {
    const char* name;
    bool once, fade;
    // Health of the units 5, 10 and 15 from the centre after the ticks at
    // 250, 500, 750 and 1000 ms.
    float health[4][3];
  };
  // Without once per target, the nearest unit is struck on all four ticks and falls from 100 to
  // 60. With fade, the unit at 15 is first met at 750 ms and takes 10 * 0.25 = 2.5, leaving 97.5.
  const Case cases[] = {
      {"once", true, false, {{90, 100, 100}, {90, 90, 100}, {90, 90, 90}, {90, 90, 90}}},
      {"every tick", false, false, {{90, 100, 100}, {80, 90, 100}, {70, 80, 90}, {60, 70, 80}}},
      // A hit at a quarter of the duration deals three quarters, at half one half.
      {"once with fade", true, true, {{92.5f, 100, 100}, {92.5f, 95, 100}, {92.5f, 95, 97.5f}, {92.5f, 95, 97.5f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Manager::Clear();
    g_time = 0;
    Unit* units[3] = {MakeUnit(kHero, 1, 105.0f, 100.0f), MakeUnit(kHero, 1, 100.0f, 110.0f),
                      MakeUnit(kHero, 1, 85.0f, 100.0f)};
    for (Unit* u : units) {
      ASSERT_NE(u, nullptr);
      // Sets a round starting value below the hero's maximum of 120, so the table can be read as
      // 100 less the damage.
      u->SetHealth(100.0f);
    }
    Band* band = Grow(Band::kDamage, 20.0f, 1000);
    ASSERT_NE(band, nullptr);
    band->damageAmount = 10.0f;
    band->oncePerTarget = c.once ? 1 : 0;
    band->fade = c.fade ? 1 : 0;
    for (int step = 0; step < 4; ++step) {
      TickTo(250u * uint32_t(step + 1));
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(units[k]->GetHealth(), c.health[step][k], 1e-3f) << "tick " << step << " unit " << k;
      // The list of the hit grows with them (the band is gone after the last tick).
      if (step < 3) {
        // The list is kept only for once per target: it holds 1, 2, then 3 units, and stays empty
        // otherwise.
        EXPECT_EQ(band->affectedUnits.Count(), c.once ? uint32_t(step + 1) : 0u);
      }
    }
    // Clears the units away, or those of this case would still stand in the radius of the next
    // case's band.
    for (Unit* u : units) UnitManager::DestroyUnit(u);
  }
}

TEST_F(MagicBands, RelationsChooseTheUnitsAndBuildingsObjectsAreHitWhoeverOwnsThem) {
  // The band's own things follow the ally flag: player 0 is spared by "enemies only" and hit by
  // "allies too".
  struct Case {
    const char* name;
    uint8_t enemies, allies, neutrals;
    bool hit[4];  // the things of players 0 (the band's own), 1 enemy, 2 ally, 3 neutral
  };
  const Case cases[] = {
      {"enemies only", 1, 0, 0, {false, true, false, false}},
      {"allies too", 1, 1, 0, {true, true, true, false}},
      {"neutrals only", 0, 0, 1, {false, false, false, true}},
      {"everyone", 1, 1, 1, {true, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Manager::Clear();
    Unit* units[4];
    Building* buildings[4];
    for (int32_t p = 0; p < 4; ++p) {
      units[p] = MakeUnit(kHero, p, 100.0f + float(p), 100.0f);
      buildings[p] = MakeBuilding(p, 100.0f, 100.0f + 2.0f * float(p));
      ASSERT_TRUE(units[p] && buildings[p]);
    }
    // All eight targets stand within 10 of the centre, the farthest being the building at (100,
    // 106), so only the relation flags decide who is hit.
    Band* band = Grow(Band::kDamage, 10.0f, 0);
    band->affectsBuildings = 1;
    band->damageAmount = 10.0f;
    band->affectsEnemies = c.enemies;
    band->affectsAllies = c.allies;
    band->affectsNeutrals = c.neutrals;
    TickTo(0);
    for (int32_t p = 0; p < 4; ++p) {
      // Asks only whether health was lost, not how much; units and buildings start at full
      // strength in each case.
      EXPECT_EQ(units[p]->GetHealth() < float(units[p]->GetMaxHealth()), c.hit[p]) << "unit of " << p;
      EXPECT_EQ(buildings[p]->GetHitPoints() < 1000.0f, c.hit[p]) << "building of " << p;
    }
    for (int32_t p = 0; p < 4; ++p) {
      UnitManager::DestroyUnit(units[p]);
      BuildingManager::DeleteBuilding(buildings[p]);
    }
  }

  // Objects: enemies only, yet the band's own player's object is hit; only
  // destructible objects are acted on, and a wreck is left alone.
  MakeObject(3, 0, 101.0f, 100.0f, true);
  MakeObject(3, 1, 102.0f, 100.0f, true);
  MakeObject(3, 9, 103.0f, 100.0f, false);
  MakeObject(3, 9, 104.0f, 100.0f, true);
  // The fourth object is in range, destructible and of an accepted type, so its destroyed mark is
  // the one thing that spares it.
  objects_.views[3].destroyed = true;
  Band* band = Grow(Band::kKill, 10.0f, 0);
  band->affectsUnits = 0;
  band->affectsObjects = 1;
  TickTo(0);
  // Sorted because the test is about which objects are hit, not the order in which the spatial
  // index yields them.
  std::sort(objects_.calls.begin(), objects_.calls.end());
  EXPECT_EQ(objects_.calls, (std::vector<std::string>{"destroy 0", "destroy 1"}));
}

// Both runs use radius 10 and the same unit. Measured flat it is 8 away and dies; measured in
// space it is sqrt(64 + 64), about 11.3, away and lives.
TEST_F(MagicBands, DistancesAreOnTheGroundPlaneUnlessThreeDimensionalOnASlope) {
  // Eight across and eight up the slope: 8 on the ground, 11.3 in space.
  for (const bool threeD : {false, true}) {
    SCOPED_TRACE(threeD ? "3-D" : "ground plane");
    Manager::Clear();
    Unit* u = MakeUnit(kHero, 1, 108.0f, 100.0f, 8.0f);
    Band* band = Grow(Band::kKill, 10.0f, 0);
    band->distance3D = threeD ? 1 : 0;
    TickTo(0);
    EXPECT_EQ(u->IsDeadOrDying(), !threeD);
    UnitManager::DestroyUnit(u);
  }
}

// ---- the kinds ----

TEST_F(MagicBands, EachKindActsOnUnitsBuildingsAndObjectsAndMovesTheCounters) {
  // One row per kind, with the outcome for all four targets and both players' books. Kills are
  // split by victim: in the kill rows the soldier counts as a unit kill and the hero as a hero
  // kill, while both count as units lost.
  struct Case {
    int32_t kind;
    // After one update at half the duration, with fade, amount 40 and
    // fraction 0.25: the soldier (gibs) and the hero, the building (1000 hit
    // points) and the object (200).
    bool soldierDying, soldierGibbed, heroDying;
    float heroHealth, buildingHitPoints;
    const char* objectCall;
    // Player 1's units lost and losses to player 0, player 0's unit and hero
    // kills; player 1's buildings lost, player 0's buildings destroyed.
    uint32_t unitsLost, lossesTo0, kills, heroKills, buildingsLost, buildingsDestroyed;
  };
  const Case cases[] = {
      {Band::kKill, true, false, true, 0.0f, 0.0f, "destroy 0", 2, 2, 1, 1, 1, 1},
      {Band::kKillGib, true, true, true, 0.0f, 1000.0f, "", 2, 2, 1, 1, 0, 0},
      {Band::kKnockBack, false, false, false, 120.0f, 1000.0f, "", 0, 0, 0, 0, 0, 0},
      // 40 faded to 20; the object takes the whole amount.
      {Band::kDamage, false, false, false, 100.0f, 980.0f, "damage 0 40 1000 -1", 0, 0, 0, 0, 0, 0},
      // A quarter of the maximum, halved: 15 of the hero's 120, 125 of 1000, 25 of 200.
      {Band::kDamageFraction, false, false, false, 105.0f, 875.0f, "damage 0 25 1000 -1", 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Manager::Clear();
    // Both books start from zero in each case, so the expected counts are those of a single
    // update.
    PlayerManager::players[0].statistics.Reset();
    PlayerManager::players[1].statistics.Reset();
    objects_.calls.clear();
    objects_.views.clear();
    // The old scene objects leave the index before they are freed, and the views are emptied too,
    // so this case's object is slot 0 again, as the expected calls assume.
    for (auto& s : objects_.scenes) SpatialIndexes::Category(0)->Remove(*s);
    objects_.scenes.clear();
    Unit* soldier = MakeUnit(kSoldier, 1, 103.0f, 100.0f);
    Unit* hero = MakeUnit(kHero, 1, 100.0f, 103.0f);
    Building* building = MakeBuilding(1, 97.0f, 100.0f);
    MakeObject(7, 1, 100.0f, 97.0f, true);
    ASSERT_TRUE(soldier && hero && building);
    // Kept because gibbing takes the unit out of its slot at once. A handle that has changed
    // afterwards is how the test sees it, and such a soldier must not be asked about its state or
    // destroyed again.
    const ObjectHandle soldierHandle = soldier->handle;
    g_time = 0;
    Band* band = Grow(c.kind, 10.0f, 1000);
    band->affectsBuildings = band->affectsObjects = 1;
    band->fade = 1;
    band->damageAmount = 40.0f;
    band->damageFraction = 0.25f;
    // Half of 1000 ms puts the outer edge at 5, beyond all four targets at distance 3, and sets
    // the fade factor to 0.5.
    TickTo(500);
    EXPECT_EQ(soldier->handle != soldierHandle, c.soldierGibbed);
    if (!c.soldierGibbed) {
      EXPECT_EQ(soldier->IsDeadOrDying(), c.soldierDying);
    }
    EXPECT_EQ(hero->IsDeadOrDying(), c.heroDying);
    if (!c.heroDying) {
      EXPECT_FLOAT_EQ(hero->GetHealth(), c.heroHealth);
    }
    EXPECT_FLOAT_EQ(building->GetHitPoints(), c.buildingHitPoints);
    EXPECT_EQ(building->IsDestroyed(), c.buildingHitPoints == 0.0f);
    // An empty expected string stands for no call at all, so it becomes an empty list and not a
    // list with one empty entry.
    EXPECT_EQ(objects_.calls, c.objectCall[0] ? std::vector<std::string>{c.objectCall} : std::vector<std::string>{});
    const PlayerStatistics& victim = PlayerManager::players[1].statistics;
    const PlayerStatistics& band0 = PlayerManager::players[0].statistics;
    EXPECT_EQ(victim.UnitsLost(), c.unitsLost);
    EXPECT_EQ(victim.GetUnitsLostTo(0), c.lossesTo0);
    EXPECT_EQ(band0.EnemyUnitsKilled(), c.kills);
    EXPECT_EQ(band0.HeroesKilled(), c.heroKills);
    EXPECT_EQ(victim.BuildingsLost(), c.buildingsLost);
    EXPECT_EQ(victim.GetBuildingsLostTo(0), c.buildingsLost);
    EXPECT_EQ(band0.BuildingsDestroyed(), c.buildingsDestroyed);
    if (!c.soldierGibbed) UnitManager::DestroyUnit(soldier);
    UnitManager::DestroyUnit(hero);
    BuildingManager::DeleteBuilding(building);
  }
}

// The struck hero has 5 health against 50 damage, the other is invincible. One loss and one hero
// kill must result, and no plain unit kill, since a hero is booked under its own counter.
TEST_F(MagicBands, DamageThatKillsCountsTheKillOnceAndAProtectedUnitCountsNothing) {
  Unit* weak = MakeUnit(kHero, 1, 102.0f, 100.0f);
  Unit* guarded = MakeUnit(kHero, 1, 100.0f, 102.0f);
  weak->SetHealth(5.0f);
  guarded->invincible = 1;
  Band* band = Grow(Band::kDamage, 10.0f, 0);
  band->damageAmount = 50.0f;
  band->noGibbing = 1;
  TickTo(0);
  EXPECT_TRUE(weak->IsDeadOrDying());
  EXPECT_FALSE(guarded->IsDeadOrDying());
  EXPECT_EQ(Stats(1).UnitsLost(), 1u);
  EXPECT_EQ(Stats(1).GetUnitsLostTo(0), 1u);
  EXPECT_EQ(Stats(0).HeroesKilled(), 1u);
  EXPECT_EQ(Stats(0).EnemyUnitsKilled(), 0u);

  // A kill band on an invincible unit records no kill either.
  Band* kill = Grow(Band::kKill, 10.0f, 0);
  ASSERT_NE(kill, nullptr);
  TickTo(0);
  EXPECT_FALSE(guarded->IsDeadOrDying());
  EXPECT_EQ(Stats(0).HeroesKilled(), 1u);
}

TEST_F(MagicBands, KnockBackDrawsAngleThenForceForEveryThrowableUnitWhateverItsState) {
  // A thrown unit, one whose pause refuses the throw, and one immune to it.
  Unit* thrown = MakeUnit(kHero, 1, 104.0f, 100.0f);
  Unit* paused = MakeUnit(kHero, 1, 100.0f, 104.0f);
  Unit* immune = MakeUnit(kWorker, 1, 96.0f, 100.0f);
  ASSERT_TRUE(thrown && paused && immune);
  paused->orderController.state = UnitOrderController::kPaused;
  // Reseeded after the units are made, so that the band's first draw is also the first draw of
  // seed 77 and the replica below can repeat it.
  SynchronisedRandoms::Seed(77);
  const uint32_t before = SynchronisedRandoms::General().DrawCount();
  Band* band = Grow(Band::kKnockBack, 10.0f, 0);
  band->knockBackAngle = 40.0f;
  band->knockBackAngleSpread = 10.0f;
  band->knockBackForce = 12.0f;
  band->knockBackForceSpread = 3.0f;
  TickTo(0);
  // Two draws for the thrown unit and two for the paused one, whose throw is refused only after
  // drawing; the immune worker costs none. A change here would shift every later number of the
  // synchronised stream.
  EXPECT_EQ(SynchronisedRandoms::General().DrawCount() - before, 4u);
  EXPECT_EQ(thrown->orderController.state, UnitOrderController::kThrown);
  EXPECT_EQ(paused->orderController.state, UnitOrderController::kPaused);
  EXPECT_NE(immune->orderController.state, UnitOrderController::kThrown);

  // The same throw by hand, from the seed's first two draws, angle first.
  Z_Random replica;
  replica.Seed(77);
  // The spread goes both ways: the angle falls within 30 to 50 and the force within 9 to 15.
  // Swapping these two lines would give each the other's draw and break the match.
  const float angle = 40.0f + replica.RangeFloat(-10.0f, 10.0f);
  const float force = 12.0f + replica.RangeFloat(-3.0f, 3.0f);
  // The twin stands 4 to the right of a centre that is itself moved by 200, so both throws have
  // the same geometry and their landing points differ by 200 in x alone. It is far outside the
  // band's radius.
  Unit* twin = MakeUnit(kHero, 1, 304.0f, 100.0f);
  twin->orderController.KnockBack(Z_Vector{300.0f, 100.0f, 0.0f, 1.0f}, force, angle);
  const Z_Vector a = thrown->orderController.knockBackTarget, b = twin->orderController.knockBackTarget;
  EXPECT_NEAR(a.x + 200.0f, b.x, 1e-3f);
  EXPECT_NEAR(a.y, b.y, 1e-3f);
  EXPECT_NEAR(a.z, b.z, 1e-3f);
  EXPECT_NE(a.x, 104.0f);  // it did fly
}

// With the trace on, each unit a band throws, strikes or kills is one line,
// in the band's order; a unit the throw passes over is none.
TEST_F(MagicBands, EveryVictimIsOneLineOfTheTrace) {
  // Static so that the trace hook can use it without a capture. It outlives a run of the test,
  // hence the clear that follows.
  static std::vector<std::string> lines;
  lines.clear();
  // Starts from the hooks already installed and adds only the trace, so the fixture's object hooks
  // stay in place.
  GrowingMagicRadiusWorld w = GrowingMagicRadiusWorld::Current();
  w.trace = [](const char* kind, const char* what) {
    // A match at position 0 makes this a test for the prefix, which leaves out trace lines that do
    // not begin with a band.
    if (std::string(what).rfind("band ", 0) == 0) lines.push_back(std::string(kind) + ": " + what);
  };
  GrowingMagicRadiusWorld::Install(w);
  const auto line = [](const Band* band, const char* what, const Unit* u) {
    char text[96];
    std::snprintf(text, sizeof text, "magic band: band %d %s unit %08x of player 1", band->index, what, u->handle);
    return std::string(text);
  };
  std::vector<std::string> expected;
  Unit* thrown = MakeUnit(kHero, 1, 104.0f, 100.0f);
  Unit* paused = MakeUnit(kHero, 1, 100.0f, 104.0f);
  ASSERT_TRUE(thrown && paused);
  paused->orderController.state = UnitOrderController::kPaused;
  // The expected line is made before the tick, while band and unit are both live. The paused unit
  // gets no line, although it is within reach.
  expected.push_back(line(Grow(Band::kKnockBack, 10.0f, 0), "throws", thrown));
  TickTo(0);
  paused->orderController.state = UnitOrderController::kNormal;
  UnitManager::DestroyUnit(paused);
  UnitManager::DestroyUnit(thrown);
  Unit* struck = MakeUnit(kHero, 1, 100.0f, 96.0f);
  ASSERT_TRUE(struck);
  Band* damage = Grow(Band::kDamage, 10.0f, 0);
  damage->damageAmount = 5.0f;
  expected.push_back(line(damage, "strikes", struck));
  TickTo(10);
  // The damage band had duration 0 and was released by the tick at 10, so the tick at 20 adds only
  // the kill band's line. The 5 damage before it left the unit alive to be killed.
  expected.push_back(line(Grow(Band::kKill, 10.0f, 0), "kills", struck));
  TickTo(20);
  EXPECT_EQ(lines, expected);
}

// ---- the pool ----

TEST_F(MagicBands, ABandIsReleasedAfterItsUpdateAtTheEndAndAZeroDurationEndsAtOnce) {
  // The instant band comes first: its release must not cut the walk short.
  Band* instant = Manager::Create(Band::kKill, 0, Z_Vector{300.0f, 300.0f, 0.0f, 1.0f}, 0.0f, 0.0f, 0.0f, 5.0f, 0);
  Band* band = Grow(Band::kKill, 20.0f, 1000);
  Unit* nearInstant = MakeUnit(kHero, 1, 304.0f, 300.0f);
  Unit* inside = MakeUnit(kHero, 1, 110.0f, 100.0f);
  Unit* atEdge = MakeUnit(kHero, 1, 120.0f, 100.0f);
  ASSERT_TRUE(band && instant && atEdge && inside && nearInstant);
  // At 999 ms the outer edge is at 19.98: past the unit at 10 but just short of the one at 20,
  // which dies only with the last update at 1000.
  TickTo(999);
  EXPECT_FALSE(Manager::IsActive(instant->index));  // one update at the end radii, then gone
  EXPECT_TRUE(nearInstant->IsDeadOrDying());
  EXPECT_TRUE(Manager::IsActive(band->index));
  EXPECT_TRUE(inside->IsDeadOrDying());
  EXPECT_FALSE(atEdge->IsDeadOrDying());
  TickTo(1000);
  EXPECT_TRUE(atEdge->IsDeadOrDying());
  EXPECT_FALSE(Manager::IsActive(band->index));
  // A released band stays in the manager's pool, so the pointer can still be read; its kind marks
  // it as free.
  EXPECT_EQ(band->kind, Band::kFree);
  EXPECT_EQ(Manager::ActiveCount(), 0u);
}

// Each refused row has one bad value among good ones. Kinds run from 0 to 4 and players from 0 to
// 9, so 5 and 10 are the first values past the end.
TEST_F(MagicBands, CreateRefusesBadInputsAndTheHundredAndFirstBand) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    int32_t kind, player;
    float x, outer;
  };
  const Case refused[] = {
      {"kind -1", -1, 0, 1.0f, 1.0f}, {"kind 5", 5, 0, 1.0f, 1.0f},     {"player -1", 0, -1, 1.0f, 1.0f},
      {"player 10", 0, 10, 1.0f, 1.0f}, {"centre NaN", 0, 0, nan, 1.0f}, {"radius inf", 0, 0, 1.0f, inf},
  };
  for (const Case& c : refused) {
    const Z_Vector centre{c.x, 1.0f, 0.0f, 1.0f};
    EXPECT_EQ(Manager::Create(c.kind, c.player, centre, 0.0f, 0.0f, 0.0f, c.outer, 10), nullptr) << c.name;
  }
  // A refused call must not use up a band, or the loop below could not fill the whole pool.
  EXPECT_EQ(Manager::ActiveCount(), 0u);
  for (int32_t i = 0; i < Manager::kBandCount; ++i) {
    Band* b = Manager::Create(i % 5, i % 10, Z_Vector{1.0f, 1.0f, 0.0f, 1.0f}, 0.0f, 0.0f, 0.0f, 1.0f, 10);
    ASSERT_NE(b, nullptr);
    // A fresh free list hands out bands in index order. Each new band also starts with every unit
    // and object type bit set, so tests only clear what they want to exclude.
    EXPECT_EQ(b->index, i);
    EXPECT_EQ(b->unitTypes.SetCount(), Band::kUnitTypeBits);
    EXPECT_EQ(b->objectTypes.SetCount(), Band::kObjectTypeBits);
  }
  EXPECT_EQ(Grow(Band::kKill, 1.0f, 10), nullptr);
}

TEST_F(MagicBands, ClearSortsTheFreeListAndTakeBandAtIndexTakesOnlyFreeBands) {
  Band* b[6];
  // Takes bands 0 to 5. Releasing 4 and then 1 leaves 1 at the tail, out of index order, which
  // gives Clear something to sort.
  for (Band*& x : b) x = Grow(Band::kDamage, 1.0f, 100);
  Manager::Release(b[4]);
  Manager::Release(b[1]);
  // Released bands go to the end of the free list.
  EXPECT_EQ(Manager::FreeList().Tail()->value->index, 1);
  Manager::Clear();
  int32_t expected = 0;
  for (auto* n = Manager::FreeList().Head(); n; n = n->next) EXPECT_EQ(n->value->index, expected++);
  EXPECT_EQ(expected, Manager::kBandCount);

  EXPECT_EQ(Manager::TakeBandAtIndex(-1), nullptr);
  EXPECT_EQ(Manager::TakeBandAtIndex(100), nullptr);
  // Band 7 is taken from the middle of the sorted list. Asking again gives null because it is now
  // active, and the next plain creation still gets the head, band 0.
  Band* taken = Manager::TakeBandAtIndex(7);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->index, 7);
  EXPECT_EQ(Manager::TakeBandAtIndex(7), nullptr);
  EXPECT_EQ(Grow(Band::kKill, 1.0f, 10)->index, 0);
  EXPECT_EQ(Manager::ActiveCount(), 2u);
}

TEST_F(MagicBands, AUnitInAReusedSlotIsANewTarget) {
  Unit* first = MakeUnit(kHero, 1, 103.0f, 100.0f);
  const ObjectHandle old = first->handle;
  Band* band = Grow(Band::kDamage, 10.0f, 1000);
  // The band keeps its default of once per target, so the later checks show a list of handles at
  // work: one entry for each unit struck.
  band->damageAmount = 10.0f;
  TickTo(500);
  EXPECT_TRUE(band->HasAffected(old));
  UnitManager::DestroyUnit(first);
  // Asks for the very slot the first unit left. The slot is the same but the handle differs, so
  // the new unit must not pass for one already hit.
  Unit* second = MakeUnit(kHero, 1, 103.0f, 100.0f, 0.0f, int32_t(object_handle::SlotOf(old)));
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(object_handle::SlotOf(second->handle), object_handle::SlotOf(old));
  ASSERT_NE(second->handle, old);
  EXPECT_FALSE(band->HasAffected(second->handle));
  TickTo(600);
  EXPECT_LT(second->GetHealth(), float(second->GetMaxHealth()));
  // The old unit's handle stays in the list beside the new one; destroying a unit does not take it
  // out.
  EXPECT_EQ(band->affectedUnits.Count(), 2u);
  TickTo(700);
  // The tick at 700 does not strike the second unit again, so it has lost 10 once.
  EXPECT_FLOAT_EQ(second->GetHealth(), float(second->GetMaxHealth()) - 10.0f);
}

TEST_F(MagicBands, TypeSetsIgnoreClearedAndOutOfRangeTypes) {
  Unit* hero = MakeUnit(kHero, 1, 103.0f, 100.0f);
  Unit* worker = MakeUnit(kWorker, 1, 100.0f, 103.0f);
  MakeObject(600, 1, 97.0f, 100.0f, true);  // a type past the 566 bits
  MakeObject(5, 1, 100.0f, 97.0f, true);
  Band* band = Grow(Band::kKill, 10.0f, 0);
  band->affectsObjects = 1;
  // The worker is an enemy within reach, so its cleared type bit alone spares it. The object of
  // type 600 in slot 0 is spared likewise, as a type past the end of the set counts as not
  // included.
  band->unitTypes.ClearBit(kWorker);
  TickTo(0);
  EXPECT_TRUE(hero->IsDeadOrDying());
  EXPECT_FALSE(worker->IsDeadOrDying());
  EXPECT_EQ(objects_.calls, std::vector<std::string>{"destroy 1"});
}

// Two runs of one scene from one seed: the same bands, the same throws.
TEST_F(MagicBands, ARunRepeatsFromTheSameSeed) {
  // Plays the scene once and returns a trail of 26 values a tick: the band state hash, the draw
  // count, and the health bits and order state of twelve units.
  auto run = [] {
    SynchronisedRandoms::Seed(5);
    g_time = 0;
    std::vector<Unit*> units;
    // A grid of four by three, 3 apart, with the farthest unit about 10.8 from the centre and so
    // within the final radius of 15. Owner and type both follow i % 3, so the workers are all
    // player 1's.
    for (int i = 0; i < 12; ++i)
      units.push_back(MakeUnit(i % 3 == 0 ? kWorker : kHero, 1 + i % 3, 100.0f + float(i % 4) * 3.0f,
                               100.0f + float(i / 4) * 3.0f));
    std::vector<uint64_t> trail;
    Band* push = Grow(Band::kKnockBack, 15.0f, 400);
    push->knockBackForce = 8.0f;
    push->knockBackForceSpread = 2.0f;
    push->knockBackAngle = 30.0f;
    push->knockBackAngleSpread = 20.0f;
    // Player 1's units are all workers, which cannot be thrown, so the neutral heroes of player 3
    // are what gives this band throws and draws.
    push->affectsNeutrals = 1;
    Band* hurt = Grow(Band::kDamageFraction, 15.0f, 600);
    hurt->damageFraction = 0.3f;
    hurt->fade = 1;
    hurt->oncePerTarget = 0;
    // Runs past both ends: the push is over at 400, the damage at 600, and the tick at 700 records
    // a world without bands.
    for (uint32_t t = 100; t <= 700; t += 100) {
      TickTo(t);
      trail.push_back(Manager::StateHash());
      trail.push_back(SynchronisedRandoms::General().DrawCount());
      for (Unit* u : units) {
        uint32_t bits;
        const float h = u->GetHealth();
        // Health is compared bit for bit, since a repeated run has to match exactly and not just
        // within a tolerance.
        std::memcpy(&bits, &h, 4);
        trail.push_back(bits);
        trail.push_back(uint64_t(u->orderController.state));
      }
    }
    for (Unit* u : units) UnitManager::DestroyUnit(u);
    // Puts the free list back in order, so that the second run gets the same band indexes and its
    // state hashes can agree.
    Manager::Clear();
    return trail;
  };
  const std::vector<uint64_t> a = run(), b = run();
  EXPECT_EQ(a, b);
}

}  // namespace
