/*
 * Checks how a blast spreads damage over nearby units, buildings and objects, and how a queue of
 * timed events hands them to its handlers. Each blast test places targets in the spatial indexes
 * at chosen distances, calls ApplyAreaDamage and compares the health left. The event tests install
 * handlers that append to a shared log, schedule events, then move time on by hand and compare the
 * log. The event fixture builds on the blast fixture, so its animation tests can use real unit
 * handles. Set-up and tear-down matter because pools, indexes and handlers are reached through
 * global access and outlast a single test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "buildings/Building.h"
#include "tests/buildings/BuildingFixture.h"
#include "game/AreaDamage.h"
#include "game/DeferredEventQueue.h"
#include "tests/game/ObjectWorldFixture.h"
#include "units/Unit.h"

using namespace objfix;

namespace {

// Units and buildings in pools of their own, in the world's indexes.
class AreaDamage : public ObjectWorld {
 protected:
  static constexpr uint32_t kUnits = 8;
  void SetUp() override {
    ObjectWorld::SetUp();
    ASSERT_TRUE(RegisterHandlePoolArray(object_handle::kUnit, units, kUnits));
    ASSERT_TRUE(RegisterHandlePoolArray(object_handle::kBuilding, buildings, 2));
  }
  void TearDown() override {
    // Runs over the whole array although a test places at most five units, so Remove has to accept
    // a unit that was never inserted. The entries must go before the fixture's arrays do.
    for (Unit& u : units) SpatialIndexes::Get(SpatialIndexes::kUnits).Remove(u);
    for (Building& b : buildings)
      if (!b.IsInactive()) b.Remove();
    UnregisterHandlePool(object_handle::kUnit);
    UnregisterHandlePool(object_handle::kBuilding);
    ObjectWorld::TearDown();
  }
  // Handle, owner, position and footprint are set before Insert, so that the index entry is made
  // from finished values. A failed assertion in here leaves only this helper; the test itself runs
  // on.
  template <class T>
  static void Place(T& o, uint32_t slot, uint32_t kind, int32_t owner, float x, float y, SpatialIndexes::Which index) {
    o.InitHandle(slot, kind);
    o.ActivateHandle();
    o.SetOwner(owner);
    o.position = Z_Vector{x, y, 0.0f, 1.0f};
    o.footprintHalfExtents = Z_Vector{0.5f, 0.5f, 1.0f, 1.0f};
    ASSERT_TRUE(SpatialIndexes::Get(index).Insert(o, slot));
  }
  Unit& PlaceUnit(uint32_t slot, int32_t owner, float x, float y) {
    Place(units[slot], slot, object_handle::kUnit, owner, x, y, SpatialIndexes::kUnits);
    // Every unit starts at 100, so expected values below read as 100 minus the damage taken.
    units[slot].SetHealth(100.0f, false);
    return units[slot];
  }

  Unit units[kUnits];
  Building buildings[2];
};

// The blast of 40 reaches 10 units. At distance 0 it takes 40, at 5 it takes 30, which fits 1 -
// (5/10)^2 = 0.75, and at 10 nothing is left but the minimum of 1. The unit at 210.5 has a
// footprint that begins at 210, yet it stays at 100: touching the rim with an edge is not enough.
TEST_F(AreaDamage, FalloffIsFullAtTheCentreThreeQuartersHalfwayNoneAtTheRadius) {
  Unit& centre = PlaceUnit(0, 2, 200, 200);
  Unit& half = PlaceUnit(1, 2, 205, 200);
  Unit& edge = PlaceUnit(2, 2, 200, 210);
  Unit& outside = PlaceUnit(3, 2, 210.5f, 200);
  ApplyAreaDamage(Z_Vector{200, 200, 0, 1}, nullptr, 40.0f, kBlast, 0, object_handle::kNone);
  EXPECT_EQ(centre.GetHealth(), 60.0f);
  EXPECT_EQ(half.GetHealth(), 70.0f);
  EXPECT_EQ(edge.GetHealth(), 99.0f);  // hit: no damage left, but a hit takes at least 1
  EXPECT_EQ(outside.GetHealth(), 100.0f);
  // The flat weapon takes the full 40 even at the rim: 99 - 40 = 59.
  ApplyAreaDamage(Z_Vector{200, 200, 0, 1}, nullptr, 40.0f, kFlatBlast, 0, object_handle::kNone);
  EXPECT_EQ(edge.GetHealth(), 59.0f);
  // No damage, no weapon, no radius: nothing happens.
  for (auto [amount, weapon] : {std::pair{0.0f, kBlast}, {-5.0f, kBlast}, {40.0f, 99}, {40.0f, kFireWeapon}})
    ApplyAreaDamage(Z_Vector{200, 200, 0, 1}, nullptr, amount, weapon, 0, object_handle::kNone);
  // 100 - 40 - 40 = 20 after the two real blasts. The four calls in the loop took nothing, not
  // even the minimum of 1.
  EXPECT_EQ(centre.GetHealth(), 20.0f);
}

TEST_F(AreaDamage, AlliesAndTheSparedAreUntouchedAndVictimsRaiseTheAlarm) {
  // The alliance is set on both sides, so the outcome does not depend on which player's record is
  // asked.
  PlayerManager::players[3].SetAlliedWith(1);  // 3 and 1 are allied
  PlayerManager::players[1].SetAlliedWith(3);
  Unit& attacker = PlaceUnit(0, 1, 200, 200);
  Unit& ally = PlaceUnit(1, 3, 201, 200);
  Unit& enemy = PlaceUnit(2, 2, 202, 200);
  Unit& spared = PlaceUnit(3, 2, 203, 200);
  Unit& dying = PlaceUnit(4, 2, 204, 200);
  dying.SetDeadOrDying(true);
  ASSERT_TRUE(buildfix::LoadPlainTypes(1));
  for (uint32_t i : {0u, 1u}) {
    // Owner is 3 - i: building 0 belongs to player 3, the attacker's ally, and building 1 to
    // player 2, an enemy. Hence 1000 stays for the first and 1000 - 40 = 960 for the second.
    ASSERT_TRUE(buildfix::Stand(buildings[i], i, 3 - int32_t(i), Z_Vector{200.0f, 203.0f + float(i), 0.0f, 1.0f}));
    buildings[i].footprintHalfExtents = Z_Vector{0.5f, 0.5f, 1.0f, 1.0f};
    // Taken out and inserted again because the footprint was changed after Stand, so the index
    // entry is made with the new extents.
    SpatialIndexes::Get(SpatialIndexes::kBuildings).Remove(buildings[i]);
    ASSERT_TRUE(SpatialIndexes::Get(SpatialIndexes::kBuildings).Insert(buildings[i], i));
  }
  ApplyAreaDamage(Z_Vector{200, 200, 0, 1}, &attacker, 40.0f, kFlatBlast, 0, spared.handle);
  for (const Unit* u : {&attacker, &ally, &spared, &dying}) EXPECT_EQ(u->GetHealth(), 100.0f);
  EXPECT_EQ(enemy.GetHealth(), 60.0f);
  EXPECT_EQ(enemy.AlarmRaisedAgainst(), attacker.handle);
  EXPECT_EQ(spared.AlarmRaisedAgainst(), object_handle::kNone);
  EXPECT_EQ(buildings[0].GetHitPoints(), 1000.0f);
  EXPECT_EQ(buildings[1].GetHitPoints(), 960.0f);
  // Without an attacker everyone is fair game, and nobody raises an alarm.
  ApplyAreaDamage(Z_Vector{200, 200, 0, 1}, nullptr, 10.0f, kFlatBlast, 0, object_handle::kNone);
  EXPECT_EQ(ally.GetHealth(), 90.0f);
  EXPECT_EQ(ally.AlarmRaisedAgainst(), object_handle::kNone);
}

TEST_F(AreaDamage, ObjectsByTheirTypesRulesAndNeverInTheCommonIndex) {
  Unit& attacker = PlaceUnit(0, 1, 300, 300);
  Object* rock = Make(kRock, 301, 300, 2);
  Object* common = Make(kCommon, 302, 300, 2);
  Object* tree = Make(kTree, 303, 300, 2);        // not from anyone: only units that may
  Object* friendly = Make(kEnemyOnly, 304, 300, 9);  // nature is nobody's enemy
  Object* hostile = Make(kEnemyOnly, 305, 300, 2);
  ASSERT_TRUE(rock && common && tree && friendly && hostile);
  ApplyAreaDamage(Z_Vector{300, 300, 0, 1}, &attacker, 12.0f, kFlatBlast, 1000, object_handle::kNone);
  EXPECT_EQ(rock->GetHealth(), 80.0f);  // (12 - armour 2) for 1000 ms
  EXPECT_EQ(common->GetHealth(), 90.0f);
  EXPECT_EQ(tree->GetHealth(), 90.0f);
  EXPECT_EQ(friendly->GetHealth(), 90.0f);
  EXPECT_EQ(hostile->GetHealth(), 80.0f);
  // With the attacker's type on the tree's list, the same blast that left it at 90 now takes 12 -
  // 2 = 10.
  tree->AddDestroyableUnitType(attacker.GetTypeId());
  ApplyAreaDamage(Z_Vector{300, 300, 0, 1}, &attacker, 12.0f, kFlatBlast, 1000, object_handle::kNone);
  EXPECT_EQ(tree->GetHealth(), 80.0f);
}

// A victim that dies and leaves the index during the hit does not disturb
// the others of the same walk.
TEST_F(AreaDamage, TargetsLeavingTheIndexMidWalkDoNotSkipOthers) {
  Object* first = Make(kNoFade, 400, 400, 2);  // health 0: dies at once
  Object* second = Make(kRock, 401, 400, 2);
  ASSERT_TRUE(first && second);
  ObjectServices::Installed().playSound = [](int32_t, const Z_Vector*) -> uint32_t { return 0; };
  first->SetDestroyable(true);
  // Removing the first from its index during the walk, as a deletion would.
  ObjectServices::Installed().onObjectAttacked = [](Object& o, SceneObject*) {
    // Deletes only the first object, from inside the hit callback, so the index changes while the
    // blast is still working through its targets. Were the second skipped, it would keep 90
    // instead of 80.
    if (o.GetTypeId() == kNoFade) ObjectManager::Instance().DeleteObject(&o);
  };
  ApplyAreaDamage(Z_Vector{400, 400, 0, 1}, nullptr, 12.0f, kFlatBlast, 1000, object_handle::kNone);
  EXPECT_EQ(second->GetHealth(), 80.0f);
}

// ---- deferred events ----

struct Fired {
  // Static because the handlers capture nothing and need a place to write to. It outlives each
  // test, so SetUp clears it. The type numbers are 1 sound, 2 speech, 3 unit animation, 4 catapult
  // impact and 5 effect.
  static std::vector<std::pair<int, int32_t>> log;  // type, id
};
std::vector<std::pair<int, int32_t>> Fired::log;

class Events : public AreaDamage {
 protected:
  void SetUp() override {
    AreaDamage::SetUp();
    queue.Init();
    Fired::log.clear();
    DeferredEventQueue::Handlers& h = DeferredEventQueue::InstalledHandlers();
    h = DeferredEventQueue::Handlers{};
    h.playSound = [](int32_t s, float) { Fired::log.push_back({1, s}); };
    h.playSpeechEvent = [](int32_t s, int32_t) -> uint32_t {
      Fired::log.push_back({2, s});
      return 0;
    };
    h.playUnitAnimation = [](ObjectHandle, int32_t a, uint8_t) { Fired::log.push_back({3, a}); };
    h.catapultImpact = [](const Z_Vector&, int32_t p) { Fired::log.push_back({4, p}); };
    h.playEffect = [](int32_t e, const Z_Vector&) { Fired::log.push_back({5, e}); };
  }
  void TearDown() override {
    // The handlers are shared by the whole process; left in place, they would go on logging for
    // later tests.
    DeferredEventQueue::InstalledHandlers() = DeferredEventQueue::Handlers{};
    queue.Free();
    AreaDamage::TearDown();
  }
  DeferredEventQueue queue;
};

TEST_F(Events, DueEventsFireInSchedulingOrderAndOnlyOnce) {
  queue.ScheduleEffect(500, 50, Z_Vector{1, 2, 3, 1});
  queue.ScheduleSound(300, 30, 1.0f);
  queue.ScheduleCatapultImpact(500, Z_Vector{1, 2, 3, 1}, 4);
  queue.ScheduleSpeech(501, 51, 1.0f, 0);
  queue.ScheduleSound(100, 10, 1.0f);  // later, for an earlier time: list order among the due
  queue.Update(499);
  EXPECT_EQ(Fired::log, (std::vector<std::pair<int, int32_t>>{{1, 30}, {1, 10}}));
  queue.Update(500);  // due exactly now
  EXPECT_EQ(Fired::log.size(), 4u);
  EXPECT_EQ(Fired::log[2], (std::pair<int, int32_t>{5, 50}));
  EXPECT_EQ(Fired::log[3], (std::pair<int, int32_t>{4, 4}));
  queue.Update(500);
  EXPECT_EQ(Fired::log.size(), 4u);
  // The speech due at 501 is the one left; Reset then drops it without firing it.
  EXPECT_EQ(queue.PendingCount(), 1u);
  queue.Reset();
  EXPECT_EQ(queue.PendingCount(), 0u);
  EXPECT_EQ(queue.FreeCount(), DeferredEventQueue::kRecordCount);
  queue.Update(10000);
  EXPECT_EQ(Fired::log.size(), 4u);  // events never outlive a reset
}

TEST_F(Events, SoundsBetweenTicksFireInTheFrameAndOthersWaitForTheTick) {
  queue.ScheduleSound(150, 7, 0.5f);
  queue.ScheduleEffect(150, 8, Z_Vector{0, 0, 0, 1});
  queue.UpdateSounds(160);  // a frame between the ticks at 100 and 200
  EXPECT_EQ(Fired::log, (std::vector<std::pair<int, int32_t>>{{1, 7}}));
  queue.Update(200);
  // Two entries, not three: the sound already fired by UpdateSounds does not fire again at the
  // tick.
  EXPECT_EQ(Fired::log.size(), 2u);
  EXPECT_EQ(Fired::log[1], (std::pair<int, int32_t>{5, 8}));
}

TEST_F(Events, AFullQueueSchedulesNothingAndStaleUnitsGetNoAnimation) {
  for (uint32_t i = 0; i < DeferredEventQueue::kRecordCount; ++i) ASSERT_NE(queue.ScheduleSound(5, 1, 1.0f), nullptr);
  EXPECT_EQ(queue.ScheduleSound(5, 2, 1.0f), nullptr);
  EXPECT_EQ(queue.ScheduleUnitAnimation(5, 0, 3, 0), nullptr);
  EXPECT_EQ(queue.Allocate(), nullptr);
  EXPECT_EQ(queue.PendingCount(), DeferredEventQueue::kRecordCount);
  // Empties the full queue without firing. Otherwise Update(5) below would log all those sounds,
  // which are due at 5 too.
  queue.Reset();

  Unit& live = PlaceUnit(0, 2, 10, 10);
  Unit& dying = PlaceUnit(1, 2, 12, 10);
  dying.SetDeadOrDying(true);
  queue.ScheduleUnitAnimation(5, live.handle, 31, 0);
  queue.ScheduleUnitAnimation(5, dying.handle, 32, 0);
  // Same slot as the live unit but one generation on, so the handle no longer matches the unit
  // standing there.
  queue.ScheduleUnitAnimation(5, live.handle + (1u << object_handle::kGenerationShift), 33, 0);  // stale
  queue.Update(5);
  EXPECT_EQ(Fired::log, (std::vector<std::pair<int, int32_t>>{{3, 31}}));

  // Claim takes one particular record by its id. A second claim of the same id gets null, and so
  // does kRecordCount, the first id past the end.
  DeferredEventQueue::Event* claimed = queue.Claim(17);
  ASSERT_NE(claimed, nullptr);
  EXPECT_EQ(claimed->id, 17u);
  EXPECT_EQ(queue.Claim(17), nullptr);
  EXPECT_EQ(queue.Claim(DeferredEventQueue::kRecordCount), nullptr);
}

}  // namespace
