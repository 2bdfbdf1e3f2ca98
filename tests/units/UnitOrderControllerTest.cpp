/*
 * Drives a unit's order controller through the order pool's issue calls and through the
 * controller's own methods, then reads back the queues, the animation lock, the volley and the
 * state. Time stands still unless a test moves it: Tick advances the shared clock by 100 ms and
 * calls Update, while g_world.animationEnded tells the controller whether the playing animation is
 * over. What the controller asks of its services is recorded in g_world, where the tests count it.
 * Expected tick counts rest on a duration having to be exceeded, not just reached, so a 500 ms
 * pause ends on the sixth tick.
 */
#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

#include "scene/HandleLookups.h"
#include "tests/scene/SceneTestObject.h"
#include "tests/units/UnitOrderFixture.h"
#include "units/UnitTickServices.h"

namespace {

// Order types as OrderTypes returns them; type 0, the idle order a unit starts with, is written as
// a plain 0 in the expectations.
constexpr int32_t kAttackUnit = 9, kAttackPosition = 10, kMove = 4, kHarvest = 13, kMine = 14;
constexpr uint8_t kNo = 0;

// Mode 0 queues in front of the idle order, 1 replaces the queue and 2 goes to the front. Since y
// is fixed, x is what tells one issued order from another when it is read back.
void AttackAt(Unit* u, float x, uint32_t mode) {
  UnitOrderPool::IssueAttackPosition(u, Z_Vector{x, 5.0f, 0.0f, 1.0f}, kNo, kNo, mode, kNo);
}

// The limit of ten counts the idle order, so nine attacks fill the queue. Modes 0 and 2 are then
// refused, while mode 1 still works because it empties the queue first.
TEST_F(UnitOrderTest, QueueModesRefuseTheEleventhOrderExceptReplace) {
  Unit* u = Create(kSoldier, 1);
  ASSERT_EQ(OrderTypes(u), (std::vector<int32_t>{0}));
  for (int i = 0; i < 9; ++i) AttackAt(u, float(i), 0);
  ASSERT_EQ(u->orderController.Orders().Count(), 10u);
  EXPECT_EQ(OrderTypes(u).back(), 0) << "the idle order stays last";
  // The count covers the whole pool, so a refused order whose record was not handed back would
  // show here even though the unit's queue looks right.
  const uint32_t used = UnitOrderPool::UsedCount();
  AttackAt(u, 50.0f, 0);
  AttackAt(u, 60.0f, 2);
  EXPECT_EQ(u->orderController.Orders().Count(), 10u);
  EXPECT_EQ(UnitOrderPool::UsedCount(), used) << "refused records are back in the pool";
  AttackAt(u, 70.0f, 7);  // no such mode
  EXPECT_EQ(UnitOrderPool::UsedCount(), used);
  AttackAt(u, 80.0f, 1);
  EXPECT_EQ(OrderTypes(u), (std::vector<int32_t>{kAttackPosition, 0}));
  EXPECT_EQ(u->orderController.GetFrontOrder()->GetDataX(), 80.0f);
  // Ten records were held before the replace and two after it, the new attack and the idle order:
  // 10 - 8 = 2.
  EXPECT_EQ(UnitOrderPool::UsedCount(), used - 8);
}

TEST_F(UnitOrderTest, ReplaceCancelsTheFrontDropsTheQueuedAndKeepsTheIdleOrder) {
  Unit* u = Create(kSoldier, 1);
  Unit* target = Create(kSoldier, 2, 110.0f, 100.0f);
  UnitOrderPool::IssueAttackUnit(u, target->handle, kNo, kNo, 0, kNo);
  UnitOrderPool::IssueMove(u, Z_Vector{1, 1, 0, 1}, kNo, kNo, 0, kNo);
  ASSERT_EQ(OrderTypes(u), (std::vector<int32_t>{kAttackUnit, kMove, 0}));
  // Head is the attack, so the next node is the queued move. The pointer is kept for comparing
  // addresses only, because the replace below gives the record back to the pool.
  const UnitOrder* oldMove = u->orderController.Orders().Head()->next->value;
  // Gives the front order a running step, so that the replace has a suborder to cancel.
  u->orderController.QueueSuborder(Suborder(u, 28));
  UnitOrderPool::IssueMove(u, Z_Vector{9, 9, 0, 1}, kNo, kNo, 1, kNo);
  EXPECT_EQ(OrderTypes(u), (std::vector<int32_t>{kMove, 0}));
  EXPECT_NE(u->orderController.GetFrontOrder(), oldMove);
  EXPECT_EQ(u->orderController.GetFrontOrder()->GetDataX(), 9.0f);
  EXPECT_TRUE(SuborderTypes(u).empty()) << "the suborders were cancelled";
  EXPECT_EQ(UnitOrderPool::UsedCount(), 2u + 1u) << "two orders here, one idle order of the target";

  // An idle order empties the queue down to itself.
  for (int i = 0; i < 4; ++i) AttackAt(u, float(i), 0);
  UnitOrderPool::IssueIdle(u);
  EXPECT_EQ(OrderTypes(u), (std::vector<int32_t>{0}));
  // What remains is one idle order for each of the two units.
  EXPECT_EQ(UnitOrderPool::UsedCount(), 2u);
}

// A strike that loses the front has to undo what it set up: it starts over from sub-state 0,
// leaves its target's attackers, and gives up its work spot and its footprint. Otherwise these
// would stay claimed while another suborder runs.
TEST_F(UnitOrderTest, PushingInFrontWindsTheInterruptedStrikeDown) {
  Unit* u = Create(kSoldier, 1);
  UnitSuborder* strike = Suborder(u, UnitSuborder::kStrikeUnit);
  // The id names no created unit. It only has to come back unchanged through the
  // leaveUnitAttackers hook.
  strike->SetDataUnitID(0x1234);
  // A value other than 0, so that the return to 0 after the push can be seen.
  strike->subState = 3;
  u->orderController.QueueSuborder(strike);
  UnitSuborder* walk = Suborder(u, 28);
  u->orderController.PushSuborderFront(walk);
  EXPECT_EQ(SuborderTypes(u), (std::vector<int32_t>{28, UnitSuborder::kStrikeUnit}));
  EXPECT_EQ(strike->subState, 0u);
  EXPECT_EQ(g_world.leftUnitAttackers, (std::vector<uint32_t>{0x1234}));
  EXPECT_EQ(g_world.reservationsReleased[Unit::kWorkSpot], 1);
  EXPECT_EQ(g_world.footprintsRemoved, 1);

  // Remove finishes and frees the front; an unqueued one is left alone.
  u->orderController.RemoveSuborder(nullptr);
  EXPECT_EQ(u->orderController.GetFrontSuborder(), strike);
  u->orderController.RemoveSuborder(walk);
  EXPECT_EQ(SuborderTypes(u), (std::vector<int32_t>{UnitSuborder::kStrikeUnit}));

  // Cancelling all keeps a DropCargo; discarding frees everything.
  u->orderController.QueueSuborder(Suborder(u, UnitSuborder::kDropCargo));
  // The strike was alone, so DropCargo was queued in front of it, and this push then goes ahead of
  // both: 4, DropCargo, strike.
  u->orderController.PushSuborderFront(Suborder(u, 4));
  ASSERT_EQ(SuborderTypes(u), (std::vector<int32_t>{4, UnitSuborder::kDropCargo, UnitSuborder::kStrikeUnit}))
      << "queueing goes in front of the last suborder";
  u->orderController.CancelAllSuborders();
  EXPECT_EQ(SuborderTypes(u), (std::vector<int32_t>{UnitSuborder::kDropCargo}));
  // Replacing is stricter than cancelling: the DropCargo that survived the cancel goes too.
  u->orderController.ReplaceSuborders(Suborder(u, 31));
  EXPECT_EQ(SuborderTypes(u), (std::vector<int32_t>{31}));
  u->orderController.DiscardSuborders();
  // Zero for the whole pool shows that the removed, cancelled and replaced suborders were released
  // as well, not just unlinked from the unit.
  EXPECT_EQ(UnitSuborderPool::UsedCount(), 0u);
}

// A worker's job follows the front order, and the manager keeps workers filed by player and job.
// Popping an order therefore has to refile the worker under the job of the order that comes up,
// unless the caller asks to keep the job.
TEST_F(UnitOrderTest, AWorkerIsRefiledByTheOrderThatComesToTheFront) {
  Unit* w = Create(kWorker, 3);
  UnitOrderPool::IssueHarvest(w, 0xBEEF, kNo, kNo, 0, kNo);
  UnitOrderPool::IssueMineSupplies(w, 0xF00D, kNo, kNo, 0, kNo);
  ASSERT_EQ(OrderTypes(w), (std::vector<int32_t>{kHarvest, kMine, 0}));
  // Issuing the two orders may already have reported a change, so the list is emptied to count the
  // pop alone.
  g_world.gearOrderChanged.clear();
  w->orderController.PopFrontOrder(false);
  EXPECT_EQ(w->workerJob, 2);
  EXPECT_EQ(UnitManager::GetFirstWorkerOfJob(3, 2), w);
  EXPECT_EQ(g_world.gearOrderChanged.size(), 1u);
  // The idle order comes to the front now. It would end the job, but the argument true holds the
  // worker at job 2.
  w->orderController.PopFrontOrder(true);
  EXPECT_EQ(w->workerJob, 2) << "keepJob";
  // Mode 2 puts the harvest ahead of the idle order and the move is queued behind it, so the next
  // pop brings up the move.
  UnitOrderPool::IssueHarvest(w, 0xBEEF, kNo, kNo, 2, kNo);
  UnitOrderPool::IssueMove(w, Z_Vector{1, 1, 0, 1}, kNo, kNo, 0, kNo);
  w->orderController.PopFrontOrder(false);
  EXPECT_EQ(w->workerJob, 0) << "a move is no job";
  // Both counts are checked because a refiled worker must enter the new job's list and also leave
  // the old one.
  EXPECT_EQ(UnitManager::GetWorkerJobCount(3, 0), 1);
  EXPECT_EQ(UnitManager::GetWorkerJobCount(3, 2), 0);
}

// An action animation locks out requests from other suborders. The lock belongs to the front
// suborder at the time of the request and is known by its pool index. A refused request is not
// lost: it waits in pendingAnimation until the locked animation has ended.
TEST_F(UnitOrderTest, TheAnimationLockHoldsOnlyAgainstOthersUntilTheAnimationEnds) {
  Unit* u = Create(kSoldier, 1);
  UnitOrderController& c = u->orderController;
  UnitSuborder* strike = Suborder(u, UnitSuborder::kStrikeUnit);
  c.QueueSuborder(strike);
  u->currentAnimation = 96;  // walking: not one that always gives way
  ASSERT_TRUE(c.RequestAnimation(12, 0));
  EXPECT_EQ(c.lockOwner, int32_t(strike->poolIndex));
  EXPECT_EQ(c.animationLocked, 1);
  EXPECT_FALSE(c.IsAnimationLocked(int32_t(strike->poolIndex))) << "never against its owner";
  // -1 stands for no suborder, which is not the owner here and so finds the lock closed.
  EXPECT_TRUE(c.IsAnimationLocked(-1));
  UnitSuborder* other = Suborder(u, 30);
  // The push changes the front but not the owner, so the new front suborder is refused while the
  // strike's animation 12 plays.
  c.PushSuborderFront(other);
  EXPECT_TRUE(c.IsAnimationLocked(int32_t(other->poolIndex)));
  EXPECT_FALSE(c.RequestAnimation(96, 0));
  EXPECT_EQ(c.pendingAnimation, 96);
  EXPECT_EQ(u->currentAnimation, 12);

  // The order step replays the waiting request once the strike has played out
  // (the records' own steps are kept out of it).
  UnitTickServices& hooks = UnitTickServices::Get();
  hooks.orderStepStandIn = [](UnitOrder&) {};
  hooks.suborderHandlerStandIn = [](UnitSuborder&) {};
  // The animation has not ended yet, so this pass must leave both the lock and the waiting request
  // alone.
  c.RunOrders();
  EXPECT_EQ(u->currentAnimation, 12);
  g_world.animationEnded = true;
  c.RunOrders();
  EXPECT_EQ(u->currentAnimation, 96);
  EXPECT_EQ(c.pendingAnimation, -1);
  EXPECT_EQ(c.lockOwner, -1);
  hooks.orderStepStandIn = nullptr;
  hooks.suborderHandlerStandIn = nullptr;

  // Without a front suborder an action animation holds only until one comes.
  g_world.animationEnded = false;
  c.DiscardSuborders();
  // Set by hand back to walking, which gives way to the request that follows.
  u->currentAnimation = 96;
  ASSERT_TRUE(c.RequestAnimation(2, 0));
  // There is no front suborder to own the lock, so it is closed with owner -1. Asking with -1
  // still finds it closed, and the first suborder to come is let through.
  EXPECT_EQ(c.lockOwner, -1);
  EXPECT_TRUE(c.IsAnimationLocked(-1));
  c.QueueSuborder(Suborder(u, 28));
  EXPECT_FALSE(c.IsAnimationLocked(int32_t(c.GetFrontSuborder()->poolIndex)));
}

// The volley keeps handles and looks the units up again when asked. A slot can be reused by
// another unit, and the new handle differs from the old, so a stale entry gives null instead of
// the newcomer.
TEST_F(UnitOrderTest, VolleyTargetsAreHandlesAndADeadTargetsSlotIsNotTakenForIt) {
  UnitOrderServices::Get().volleyWeapon = [](int32_t weapon, int32_t& extra, float& spread, float& hop) {
    if (weapon != 3) return false;  // any other weapon has no record
    extra = 2;
    spread = 10.0f;
    hop = 6.0f;
    return true;
  };
  Unit* archer = Create(kSoldier, 1, 50.0f, 50.0f);
  Unit* first = Create(kSoldier, 2, 100.0f, 100.0f);
  Unit* near = Create(kSoldier, 2, 103.0f, 100.0f);
  // It is 5 from the first target, inside the spread of 10, and about 5.83 from near (3 across, 5
  // up), just inside the hop of 6. So it is reached as the second extra.
  Unit* farther = Create(kSoldier, 2, 100.0f, 105.0f);
  Create(kSoldier, 1, 101.0f, 100.0f);  // a friend
  UnitOrderController& c = archer->orderController;
  c.AimVolley(first, 1);
  EXPECT_EQ(c.VolleyTargetCount(), 1u) << "a weapon without a record hits only its target";
  c.ClearVolley();
  c.AimVolley(first, 3);
  ASSERT_EQ(c.VolleyTargetCount(), 3u);
  EXPECT_EQ(c.VolleyTarget(1), near) << "nearest to the previous target";
  EXPECT_EQ(c.VolleyTarget(2), farther);
  EXPECT_EQ(c.volleyAimPoint.x, 100.0f);

  const ObjectHandle old = near->handle;
  // Slot and handle are read before the destroy, since afterwards the unit can no longer be asked
  // for them.
  const int32_t slot = Slot(near);
  UnitManager::DestroyUnit(near);
  // Asking for the same slot forces the reuse; with another slot the old handle would be dead
  // without testing anything about its successor.
  Unit* reused = Create(kSoldier, 2, 103.0f, 100.0f, slot);
  ASSERT_EQ(reused, near) << "the slot is taken again";
  EXPECT_NE(reused->handle, old);
  EXPECT_EQ(c.VolleyTarget(1), nullptr) << "the dead target is gone, not its slot's new unit";
  EXPECT_EQ(c.VolleyTarget(0), first);
}

// The volley's extras: each further unit within the hop range of the one
// before and the spread range of the first, taken until the count is reached
// or a search finds none. The first target is at (100, 100).
struct VolleyCase {
  const char* what;
  int32_t extra;
  float spread, hop;
  std::vector<std::pair<float, float>> enemies;  // in creation order
  std::vector<int> taken;                        // indices into enemies, in volley order
  int dying = -1;                                // an enemy that is dying when the volley is aimed
};
// The volleyWeapon hook reads its numbers from here. The loop copies a case in before it aims, so
// one hook serves the whole table.
VolleyCase g_volley;

TEST_F(UnitOrderTest, AVolleyTakesUnitsWithinBothRangesUpToTheCount) {
  UnitOrderServices::Get().volleyWeapon = [](int32_t weapon, int32_t& extra, float& spread, float& hop) {
    if (weapon != 3) return false;
    extra = g_volley.extra;
    spread = g_volley.spread;
    hop = g_volley.hop;
    return true;
  };
  // Comparisons with NaN are false, so a test written as "too far, skip" would let units through
  // where "near enough, take" does not.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // With spread 20 and hop 5, the enemy at 108 is 8 from the first target but 4 from the one at
  // 104, so it is taken. With spread 5 and hop 6 the same hop of 4 fails, since 8 is more than 5.
  // The negative range meets an enemy at distance 0 because squaring -1 gives 1, which a distance
  // of 0 would pass.
  const VolleyCase cases[] = {
      {"the count caps the extras", 1, 10.0f, 6.0f, {{103.0f, 100.0f}, {100.0f, 104.0f}}, {0}},
      {"the nearest to the previous target first", 2, 10.0f, 6.0f, {{100.0f, 104.0f}, {103.0f, 100.0f}}, {1, 0}},
      {"each hop starts at the unit before", 2, 20.0f, 5.0f, {{104.0f, 100.0f}, {108.0f, 100.0f}}, {0, 1}},
      {"beyond the spread range of the first", 2, 5.0f, 6.0f, {{104.0f, 100.0f}, {108.0f, 100.0f}}, {0}},
      {"beyond the hop range nothing more", 3, 20.0f, 3.0f, {{104.0f, 100.0f}, {100.0f, 104.0f}}, {}},
      {"a dying unit is passed over", 2, 10.0f, 6.0f, {{102.0f, 100.0f}, {104.0f, 100.0f}}, {1}, 0},
      {"a range that is no number takes none", 2, nan, nan, {{102.0f, 100.0f}}, {}},
      {"a negative range takes none", 2, -1.0f, -1.0f, {{100.0f, 100.0f}}, {}},
  };
  Unit* archer = Create(kSoldier, 1, 50.0f, 50.0f);
  Create(kSoldier, 1, 101.0f, 100.0f);  // a friend beside the first target is never taken
  UnitOrderController& c = archer->orderController;
  for (const VolleyCase& v : cases) {
    SCOPED_TRACE(v.what);
    g_volley = v;
    Unit* first = Create(kSoldier, 2, 100.0f, 100.0f);
    std::vector<Unit*> enemies;
    for (const auto& [x, y] : v.enemies) enemies.push_back(Create(kSoldier, 2, x, y));
    // Done after all enemies stand and before aiming, so the dying unit is still there to be found
    // and has to be passed over by its state.
    if (v.dying >= 0) enemies[size_t(v.dying)]->orderController.BeginDying();
    c.ClearVolley();
    c.AimVolley(first, 3);
    // Stops here on a wrong count, so the loop below does not go on to compare entries the volley
    // does not have.
    ASSERT_EQ(c.VolleyTargetCount(), 1u + v.taken.size());
    EXPECT_EQ(c.VolleyTarget(0), first);
    // Entry 0 is the first target, so the extra i sits at i + 1.
    for (size_t i = 0; i < v.taken.size(); ++i) EXPECT_EQ(c.VolleyTarget(uint32_t(i + 1)), enemies[size_t(v.taken[i])]);
    // The units of one case must be gone before the next, or they would be taken as extras there.
    UnitManager::DestroyUnit(first);
    for (Unit* e : enemies) UnitManager::DestroyUnit(e);
  }
  c.ClearVolley();
}

// A building takes the volley alone; any other target (an object) draws the
// units around it.
TEST_F(UnitOrderTest, ABuildingTakesTheVolleyAloneAnObjectDrawsUnitsAroundIt) {
  UnitOrderServices::Get().volleyWeapon = [](int32_t, int32_t& extra, float& spread, float& hop) {
    extra = 2;
    spread = hop = 10.0f;
    return true;
  };
  Unit* archer = Create(kSoldier, 1, 50.0f, 50.0f);
  Unit* near = Create(kSoldier, 2, 103.0f, 100.0f);
  UnitOrderController& c = archer->orderController;
  // Position, weapon and neighbour are the same in both passes; the handle's kind alone decides
  // whether the unit 3 away is drawn in.
  for (const auto& [kind, extras] : {std::pair{object_handle::kBuilding, 0u}, std::pair{object_handle::kMapObject, 1u}}) {
    SCOPED_TRACE(kind);
    TestSceneObject target;
    target.InitHandle(3, kind);
    target.ActivateHandle();
    target.position = Z_Vector{100.0f, 100.0f, 0.0f, 1.0f};
    // The previous pass's target was a local that no longer exists, so its volley is dropped
    // before a new one is aimed.
    c.ClearVolley();
    c.AimVolley(&target, 3);
    ASSERT_EQ(c.VolleyTargetCount(), 1u + extras);
    EXPECT_EQ(c.volleyAimPoint.x, 100.0f);
    if (extras) {
      EXPECT_EQ(c.VolleyTarget(1), near);
    }
  }
  c.ClearVolley();
}

// The last heal and the innate gear's last use are forgotten by Clear and by
// Init (a slot's next unit starts afresh).
TEST_F(UnitOrderTest, ClearAndInitForgetTheLastHealAndTheGearStamp) {
  Unit* u = Create(kSoldier, 1);
  UnitOrderController& c = u->orderController;
  for (bool init : {false, true}) {
    SCOPED_TRACE(init ? "Init" : "Clear");
    // Set again in each pass, since the first pass has already brought both back to 0.
    c.lastHealTime = 1234;
    c.innateGearStamp = 5678;
    if (init) {
      c.Init(u);
    } else {
      c.Clear();
    }
    EXPECT_EQ(c.lastHealTime, 0u);
    EXPECT_EQ(c.innateGearStamp, 0u);
  }
}

TEST_F(UnitOrderTest, StunsAndPausesEndOnTime) {
  Unit* u = Create(kSoldier, 1);
  UnitOrderController& c = u->orderController;
  c.Stun(500);
  EXPECT_EQ(c.state, UnitOrderController::kStunned);
  EXPECT_EQ(u->currentAnimation, 25);
  // 300 ms of the first stun pass here. If the second stun did not start the time afresh, the unit
  // would be free before the eight ticks below are over.
  Tick(u, 3);
  c.Stun(800);  // restarts
  // Exactly 800 ms after the restart, which is not yet more than 800; the next tick makes it 900
  // and ends the stun.
  Tick(u, 8);
  EXPECT_EQ(c.state, UnitOrderController::kStunned);
  Tick(u);
  EXPECT_EQ(c.state, UnitOrderController::kNormal);
  EXPECT_EQ(c.stunDuration, -1);
  EXPECT_EQ(u->currentAnimation, 35) << "back to the idle animation";

  c.BeginTimedPause(500);
  EXPECT_EQ(c.state, UnitOrderController::kPaused);
  c.Stun(100);
  EXPECT_EQ(c.state, UnitOrderController::kPaused) << "only from normal or stunned";
  Tick(u, 5);
  EXPECT_EQ(c.state, UnitOrderController::kPaused) << "500 ms is not more than 500";
  Tick(u);
  EXPECT_EQ(c.state, UnitOrderController::kNormal);
  // A duration of -1 has no end by time: ten seconds pass below and the pause holds until
  // EndTimedPause.
  c.BeginTimedPause(-1);
  Tick(u, 100);
  EXPECT_EQ(c.state, UnitOrderController::kPaused);
  c.EndTimedPause();
  EXPECT_EQ(c.state, UnitOrderController::kNormal);

  // A held unit goes back to holding, by the step or by the end call.
  u->noAutoAttackOverride = 1;
  c.BeginTimedPause(200);
  // Two ticks only reach the 200 ms; the third exceeds them.
  Tick(u, 3);
  EXPECT_EQ(c.state, UnitOrderController::kHold);
  c.ResetState();
  c.BeginTimedPause(-1);
  c.EndTimedPause();
  EXPECT_EQ(c.state, UnitOrderController::kHold);

  c.ResetState();
  c.BeginDying();
  c.Stun(100);
  EXPECT_EQ(c.state, UnitOrderController::kDying) << "the dying are not stunned";
}

// The death chain: the death animation, the corpse for the type's corpse
// time, 1500 ms of removal, then the slot is free again.
TEST_F(UnitOrderTest, TheDeathChainKeepsTheCorpseItsTimeAndThenFreesTheSlot) {
  struct Case {
    bool corpse;
    // Three seconds of corpse time are 30 ticks of 100 ms, after which the corpse still lies; one
    // more tick moves it on. A type without a corpse skips this wait.
    int ticksAsCorpse;
  } cases[] = {{true, 30}, {false, 0}};
  UnitOrderServices::Get().corpseSeconds = [] { return 3; };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.corpse);
    UnitOrderServices::Get().typeHasCorpse = nullptr;
    if (!k.corpse) UnitOrderServices::Get().typeHasCorpse = [](int32_t) { return false; };
    // The previous pass left this true, which would end the new unit's death animation at once.
    g_world.animationEnded = false;
    Unit* u = Create(kSoldier, 1);
    const ObjectHandle handle = u->handle;
    UnitOrderController& c = u->orderController;
    c.BeginDying();
    EXPECT_EQ(c.state, UnitOrderController::kDying);
    // The sub-states are 2 while the death animation plays, 3 while the corpse lies and 5 during
    // removal.
    EXPECT_EQ(c.subState, 2);
    EXPECT_TRUE(u->IsDeadOrDying());
    EXPECT_EQ(u->health, 0.0f);
    EXPECT_EQ(g_world.deaths.back(), u);
    Tick(u);
    EXPECT_EQ(u->currentAnimation, 26);
    EXPECT_EQ(UnitManager::CountUnitsOfType(1, kSoldier), 0) << "out of the type lists";
    Tick(u);
    EXPECT_EQ(c.subState, 2);
    g_world.animationEnded = true;
    Tick(u);
    EXPECT_EQ(c.subState, k.corpse ? 3 : 5) << "a type without a corpse passes on in the same tick";
    EXPECT_EQ(c.IsDead(), true);
    Tick(u, k.ticksAsCorpse);
    EXPECT_EQ(c.subState, k.corpse ? 3 : 5);
    if (k.corpse) Tick(u);
    EXPECT_EQ(c.subState, 5);
    // 15 ticks are exactly the 1500 ms of removal, so the unit still exists; the sixteenth
    // destroys it.
    Tick(u, 15);
    EXPECT_EQ(c.subState, 5);
    EXPECT_EQ(GetUnitByHandle(handle), u);
    Tick(u);
    EXPECT_EQ(GetUnitByHandle(handle), nullptr) << "destroyed";
    // The pointer and the controller reference can still be read because the unit lives in a slot
    // that is marked free, not deallocated.
    EXPECT_TRUE(u->IsFree());
    EXPECT_EQ(c.state, -1) << "cleared with its unit";
  }
}

// A model that holds no death still dies once, lies as a corpse for the
// corpse time and is removed, without waiting for an animation to end.
TEST_F(UnitOrderTest, AModelWithoutADeathLiesDownAtOnceAndIsRemovedInTime) {
  // Claims that the model has animation 35 and no other. Taking the claim back in the destructor
  // means it is undone however the test ends.
  struct IdleOnlyModel {
    IdleOnlyModel() { Unit::SetModelAnimationTest([](const Unit&, int32_t id) { return id == 35; }); }
    ~IdleOnlyModel() { Unit::SetModelAnimationTest(nullptr); }
  } model;
  UnitOrderServices::Get().corpseSeconds = [] { return 3; };
  const struct {
    const char* what;
    bool withEffect;
    int32_t playing;  // before the death
    // BeginDying needs one tick to reach the corpse stage, the death with effect two.
    int ticksToCorpse;
  } cases[] = {{"idling", false, 35, 1}, {"playing nothing", false, -1, 1}, {"death with effect", true, 35, 2}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Emptied so that the size checked below counts this unit's death alone, and a second report
    // of the same death would show.
    g_world.deaths.clear();
    Unit* u = Create(kSoldier, 1);
    const ObjectHandle handle = u->handle;
    UnitOrderController& c = u->orderController;
    u->currentAnimation = k.playing;
    if (k.withEffect) c.BeginDeathWithEffect();
    else c.BeginDying();
    Tick(u, k.ticksToCorpse);
    EXPECT_EQ(c.subState, 3);
    EXPECT_TRUE(c.IsDead());
    // Without a death to play, the model keeps what it played before, even if that was nothing
    // (-1).
    EXPECT_EQ(u->currentAnimation, k.playing);
    EXPECT_EQ(u->health, 0.0f);
    EXPECT_EQ(UnitManager::CountUnitsOfType(1, kSoldier), 0) << "out of the type lists";
    EXPECT_EQ(g_world.deaths.size(), 1u);
    // 3100 ms exceed the three seconds as a corpse; the 16 ticks after that exceed the 1500 ms of
    // removal.
    Tick(u, 31);
    EXPECT_EQ(c.subState, 5) << "after the corpse time";
    Tick(u, 16);
    EXPECT_EQ(GetUnitByHandle(handle), nullptr) << "destroyed";
  }
}

// A hit in the sac does not lead straight to kDying. The unit stays in kEggSac for sub-states 3
// and 4, plays the sac's own death animation, and then joins the usual chain at the corpse stage.
TEST_F(UnitOrderTest, AGestatingSpiderHitInItsSacDiesThereAndLiesAsACorpse) {
  Unit* u = Create(kSoldier, 1);
  UnitOrderController& c = u->orderController;
  c.StartGestating();
  // 75 ticks are 7.5 s, half of the 15 s that the growth takes.
  Tick(u, 75);
  EXPECT_NEAR(u->scale.x, 0.7f, 0.01f) << "halfway grown";
  EXPECT_EQ(u->tintAlpha, 0.0f);
  c.BeginDying();
  EXPECT_EQ(c.state, UnitOrderController::kEggSac);
  EXPECT_EQ(c.subState, 3);
  EXPECT_EQ(g_world.deselected.size(), 1u);
  Tick(u);
  EXPECT_EQ(c.subState, 4);
  EXPECT_EQ(u->currentAnimation, 93);
  EXPECT_TRUE(u->IsDeadOrDying());
  g_world.animationEnded = true;
  Tick(u);
  EXPECT_EQ(c.state, UnitOrderController::kDying);
  // Sub-state 3 at once: the death was already played in the sac, so the death animation of
  // sub-state 2 is skipped.
  EXPECT_EQ(c.subState, 3);

  // Grown and out: the spider fades in over two seconds.
  Unit* v = Create(kSoldier, 1);
  g_world.animationEnded = false;
  v->orderController.StartGestating();
  // 150 ticks reach the 15 s of growth and the next one exceeds them, which is when the spider
  // comes out at full scale.
  Tick(v, 151);
  EXPECT_EQ(v->orderController.subState, 2);
  EXPECT_EQ(v->scale.x, 1.0f);
  // One second of the two-second fade gives an alpha of 0.5.
  Tick(v, 10);
  EXPECT_NEAR(v->tintAlpha, 0.5f, 1e-6f);
}

TEST_F(UnitOrderTest, ScriptedAnimationsEndInNormalOrHoldAndTellTheGear) {
  Unit* u = Create(kSoldier, 1);
  UnitOrderController& c = u->orderController;
  c.PlayAnimationOnce(70, -1);
  EXPECT_EQ(c.state, UnitOrderController::kAnimationOnce);
  Tick(u);
  EXPECT_EQ(c.state, UnitOrderController::kAnimationOnce);
  g_world.animationEnded = true;
  Tick(u);
  EXPECT_EQ(c.state, UnitOrderController::kNormal);
  EXPECT_EQ(u->currentAnimation, 35);
  EXPECT_EQ(g_world.gearAnimationDone.size(), 1u);

  u->noAutoAttackOverride = 1;
  c.PlayAnimationOnce(70, -1);
  Tick(u);
  EXPECT_EQ(c.state, UnitOrderController::kHold);

  // animationEnded is still true from above. It would finish a single play in one tick, but a
  // looped one goes on.
  c.PlayAnimationLooped(71, -1);
  Tick(u, 5);
  EXPECT_EQ(c.state, UnitOrderController::kAnimationLooped);
  EXPECT_EQ(u->currentAnimation, 71);
  c.KnockBack(Z_Vector{90, 100, 0, 1}, 10.0f, 45.0f);
  EXPECT_EQ(c.state, UnitOrderController::kAnimationLooped) << "not thrown out of a looped animation";
}

TEST_F(UnitOrderTest, ASpiderLyingInWaitEmergesWhenAnEnemyComesNear) {
  UnitOrderServices::Get().lyingInWaitRadius = [] { return 15.0f; };
  Unit* spider = Create(kSoldier, 1, 100.0f, 100.0f);
  Unit* enemy = Create(kSoldier, 2, 130.0f, 100.0f);
  UnitOrderController& c = spider->orderController;
  c.EnterLyingInWait(false);
  // Only 5 away and well inside the radius, so staying put shows that the argument false turns the
  // watch off.
  enemy->TeleportTo(Z_Vector{105, 100, 0, 1});
  Tick(spider, 3);
  EXPECT_EQ(c.state, UnitOrderController::kLyingInWait) << "not waiting: stays";
  EXPECT_EQ(spider->currentAnimation, 90);
  c.EnterLyingInWait(true);
  enemy->TeleportTo(Z_Vector{116, 100, 0, 1});
  Tick(spider);
  EXPECT_EQ(c.state, UnitOrderController::kLyingInWait) << "16 is beyond 15";
  enemy->TeleportTo(Z_Vector{110, 100, 0, 1});
  Tick(spider);
  EXPECT_EQ(c.state, UnitOrderController::kEmerging);
  g_world.animationEnded = true;
  Tick(spider);
  EXPECT_EQ(c.state, UnitOrderController::kNormal);
  EXPECT_EQ(spider->currentAnimation, 35);
}

// The run answer depends on what is in front: the order's flag counts for movement until a
// suborder is there, whose own flag then decides.
TEST_F(UnitOrderTest, RunFlagsAndTheUnknownState) {
  Unit* u = Create(kSoldier, 1);
  UnitOrderController& c = u->orderController;
  UnitOrderPool::IssueMove(u, Z_Vector{1, 1, 0, 1}, kNo, 1, 0, 1);
  EXPECT_TRUE(c.HasRunFlag());
  EXPECT_TRUE(c.IsRunningForMovement());
  EXPECT_TRUE(c.IsScriptControlled());
  // The next order is the idle one, which does not run.
  EXPECT_FALSE(c.IsNextOrderRunning());
  c.QueueSuborder(Suborder(u, 28));
  EXPECT_FALSE(c.IsRunningForMovement()) << "the suborder does not run";
  // The statement runs in a child process, so the bad state and the abort do not reach this test's
  // unit.
  EXPECT_DEATH(
      {
        c.state = 8;
        c.Update();
      },
      "UNKNOWN STATE!");
}

}  // namespace
