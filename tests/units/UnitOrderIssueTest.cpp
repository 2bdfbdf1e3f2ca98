/*
 * Checks what the order pool's issue calls write into an order and when they refuse to make one.
 * The orders are read back from the unit's front order or by walking its queue, and the pool's
 * used count shows whether a refusal cost a record. Several tests set the animation lock by hand
 * and use it as a marker: it survives the repeat path of mode 1 and is cleared by the plain
 * replace.
 */
#include <gtest/gtest.h>

#include "foundation/Z_Matrix.h"
#include "tests/units/UnitOrderFixture.h"

namespace {

constexpr uint8_t kNo = 0;

// The repeat rule of mode 1: the same order again within 2000 ms on the same
// target cancels the front order and replaces, leaving the attack-animation
// lock as it was; otherwise the plain replace clears the lock.
TEST_F(UnitOrderTest, TheRepeatRuleTakesTheSameOrderWithinTwoSeconds) {
  // The pairs sit on both sides of the limits: 2000 ms repeats and 2001 does not, a point 0.9 away
  // repeats and one 1.1 away does not. For a construction the building type must match as well as
  // the place.
  struct Case {
    const char* what;
    uint32_t later;
    void (*first)(Unit*);
    void (*second)(Unit*);
    bool repeats;
  } cases[] = {
      {"garrison, same building, 2000 ms", 2000,
       [](Unit* u) { UnitOrderPool::IssueGarrisonBuilding(u, 0x42, kNo, kNo, 1, kNo); },
       [](Unit* u) { UnitOrderPool::IssueGarrisonBuilding(u, 0x42, kNo, kNo, 1, kNo); }, true},
      {"garrison, same building, 2001 ms", 2001,
       [](Unit* u) { UnitOrderPool::IssueGarrisonBuilding(u, 0x42, kNo, kNo, 1, kNo); },
       [](Unit* u) { UnitOrderPool::IssueGarrisonBuilding(u, 0x42, kNo, kNo, 1, kNo); }, false},
      {"garrison, another building", 10,
       [](Unit* u) { UnitOrderPool::IssueGarrisonBuilding(u, 0x42, kNo, kNo, 1, kNo); },
       [](Unit* u) { UnitOrderPool::IssueGarrisonBuilding(u, 0x43, kNo, kNo, 1, kNo); }, false},
      {"fire at a point 0.9 away", 500,
       [](Unit* u) { UnitOrderPool::IssueAttackPosition(u, Z_Vector{50, 50, 0, 1}, kNo, kNo, 1, kNo); },
       [](Unit* u) { UnitOrderPool::IssueAttackPosition(u, Z_Vector{50.9f, 50, 0, 1}, kNo, kNo, 1, kNo); }, true},
      {"fire at a point 1.1 away", 500,
       [](Unit* u) { UnitOrderPool::IssueAttackPosition(u, Z_Vector{50, 50, 0, 1}, kNo, kNo, 1, kNo); },
       [](Unit* u) { UnitOrderPool::IssueAttackPosition(u, Z_Vector{51.1f, 50, 0, 1}, kNo, kNo, 1, kNo); }, false},
      {"a new building at the same place", 100,
       [](Unit* u) { UnitOrderPool::IssueConstructNewBuilding(u, 3, Z_Matrix(Z_Vector{7, 7, 0, 1}), kNo, kNo, 1, kNo); },
       [](Unit* u) { UnitOrderPool::IssueConstructNewBuilding(u, 3, Z_Matrix(Z_Vector{7.5f, 7, 0, 1}), kNo, kNo, 1, kNo); },
       true},
      {"another building type at the same place", 100,
       [](Unit* u) { UnitOrderPool::IssueConstructNewBuilding(u, 3, Z_Matrix(Z_Vector{7, 7, 0, 1}), kNo, kNo, 1, kNo); },
       [](Unit* u) { UnitOrderPool::IssueConstructNewBuilding(u, 4, Z_Matrix(Z_Vector{7, 7, 0, 1}), kNo, kNo, 1, kNo); },
       false},
      {"a move to the same point", 10,
       [](Unit* u) { UnitOrderPool::IssueMove(u, Z_Vector{5, 5, 0, 1}, kNo, kNo, 1, kNo); },
       [](Unit* u) { UnitOrderPool::IssueMove(u, Z_Vector{5, 5, 0, 1}, kNo, kNo, 1, kNo); }, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Unit* u = Create(kSoldier, 1);
    UnitOrderController& c = u->orderController;
    k.first(u);
    // The issued order and the idle order behind it.
    ASSERT_EQ(c.orders.Count(), 2u);
    const UnitOrder* firstOrder = c.GetFrontOrder();
    // Both paths end with two orders and a new front record, so the queue cannot tell them apart.
    // The made-up lock can: 77 and 1 are left by a repeat, -1 and 0 follow a plain replace.
    c.lockOwner = 77;
    c.animationLocked = 1;
    g_world.now += k.later;
    k.second(u);
    EXPECT_EQ(c.orders.Count(), 2u);
    EXPECT_NE(c.GetFrontOrder(), firstOrder);
    EXPECT_EQ(c.lockOwner, k.repeats ? 77 : -1);
    EXPECT_EQ(c.animationLocked, k.repeats ? 1 : 0);
    // Destroyed so that the next case starts with a fresh unit and an empty queue.
    UnitManager::DestroyUnit(u);
  }
}

// The order stores the target's position and the issue time along with its handle. The repeat rule
// compares the position, so even a different unit counts as the same target if it stands close
// enough to where the first one stood.
TEST_F(UnitOrderTest, AnAttackOnAUnitRemembersWhereAndWhenAndNeedsALiveTarget) {
  Unit* u = Create(kSoldier, 1);
  Unit* target = Create(kSoldier, 2, 130.0f, 120.0f);
  UnitOrderPool::IssueAttackUnit(u, target->handle, kNo, kNo, 0, kNo);
  const UnitOrder* o = u->orderController.GetFrontOrder();
  ASSERT_EQ(o->type, 9);
  EXPECT_EQ(o->GetDataUnitID(), target->handle);
  EXPECT_EQ(o->GetDataX(), 130.0f);
  EXPECT_EQ(o->GetDataY(), 120.0f);
  EXPECT_EQ(o->data[3], g_world.now) << "the issue time";
  EXPECT_EQ(u->orderController.lockOwner, -1);

  // Another unit standing where the first stood, within 2000 ms: the repeat path.
  Unit* other = Create(kSoldier, 2, 130.5f, 120.0f);
  // The marker again: it stays 5 if the repeat path is taken, although the handle is a new one.
  u->orderController.lockOwner = 5;
  UnitOrderPool::IssueAttackUnit(u, other->handle, kNo, kNo, 1, kNo);
  EXPECT_EQ(u->orderController.lockOwner, 5);
  EXPECT_EQ(u->orderController.GetFrontOrder()->GetDataUnitID(), other->handle);

  const uint32_t stale = target->handle;
  UnitManager::DestroyUnit(target);
  // Measured after the destroy, so that the target's own removal does not enter the comparison.
  const uint32_t used = UnitOrderPool::UsedCount();
  UnitOrderPool::IssueAttackUnit(u, stale, kNo, kNo, 0, kNo);
  UnitOrderPool::IssueFreeFromWeb(u, stale, kNo, kNo, 0, kNo);
  // This target still exists, but a dying unit has to be refused just like a stale handle.
  other->orderController.BeginDying();
  UnitOrderPool::IssueFreeFromEggSac(u, other->handle, kNo, kNo, 0, kNo);
  UnitOrderPool::IssueMineSuppliesFromBuilding(u, nullptr, kNo, kNo, 0, kNo);
  UnitOrderPool::IssueAttackBuilding(u, 0x00200001u, kNo, kNo, 0, kNo);  // no such building
  EXPECT_EQ(UnitOrderPool::UsedCount(), used) << "no order for a target that is gone";
}

TEST_F(UnitOrderTest, IssueOperationsSetTheirMembersFlagsAndExtraSteps) {
  Unit* u = Create(kSoldier, 1);
  UnitOrderController& c = u->orderController;
  UnitOrderPool::IssueGuardLocation(u, Z_Vector{3, 4, 5, 1}, 0, 1, 0, 1);
  const UnitOrder* guard = c.GetFrontOrder();
  // The call passed 0 for this flag, so the 1 comes from the issue operation itself.
  EXPECT_EQ(guard->noAutoEngage, 1) << "a guard never engages by itself";
  EXPECT_EQ(guard->run, 1);
  EXPECT_EQ(guard->scriptOrder, 1);
  EXPECT_EQ(guard->GetDataZ(), 5.0f);
  EXPECT_EQ(g_world.reservationsReleased[Unit::kDestination], 1) << "the movement reset";

  // A gear order on a target stops the running steps at once, even when queued.
  c.QueueSuborder(Suborder(u, 4));
  // Mode 0 only queues the order behind the guard, yet the running suborder goes. Other queued
  // orders would leave the steps of the front order alone.
  UnitOrderPool::IssueBattleGearTargetUnit(u, 0x99, 6, kNo, kNo, 0, kNo);
  EXPECT_EQ(OrderTypes(u), (std::vector<int32_t>{3, 24, 0}));
  EXPECT_TRUE(SuborderTypes(u).empty());
  const UnitOrder* gear = c.orders.Head()->next->value;
  EXPECT_EQ(gear->GetDataBattleGear(), 6u);
  EXPECT_EQ(gear->GetDataUnitID(), 0x99u);

  UnitOrderPool::IssueBattleGearActivate(u, 2, 2, 1);
  EXPECT_EQ(c.GetFrontOrderType(), 22);
  // This call has no arguments for the two flags, and the sum is 0 only if both are.
  EXPECT_EQ(c.GetFrontOrder()->noAutoEngage + c.GetFrontOrder()->run, 0);
  EXPECT_EQ(c.GetFrontOrder()->scriptOrder, 1);

  UnitOrderPool::IssueHarvest(u, 0x55, kNo, kNo, 2, kNo);
  // A reset record holds zeros, so the places without a target have to be filled with kNone
  // explicitly.
  EXPECT_EQ(c.GetFrontOrder()->GetDataBuildingID2(), UnitOrderPool::kNone);
  EXPECT_EQ(c.GetFrontOrder()->GetDataObjectID(), UnitOrderPool::kNone);
  // A null object still makes an order here, unlike the null building of the test above; its id is
  // stored as kNone.
  UnitOrderPool::IssueMineSuppliesOnObject(u, nullptr, kNo, kNo, 2, kNo);
  EXPECT_EQ(c.GetFrontOrder()->GetDataObjectID1(), UnitOrderPool::kNone);

  Z_Matrix at(Z_Vector{10, 20, 0, 1});
  UnitOrderPool::IssueConstructNewBuilding(u, 8, at, kNo, kNo, 2, kNo);
  // The building does not exist yet, so there is no id to store, only its type and placement.
  EXPECT_EQ(c.GetFrontOrder()->GetDataBuildingID(), UnitOrderPool::kNone);
  EXPECT_EQ(c.GetFrontOrder()->GetDataX(), 10.0f);

  UnitOrderPool::IssueIdle(u);
  EXPECT_EQ(OrderTypes(u), (std::vector<int32_t>{0}));
  UnitOrderPool::IssueRoam(u);
  // Roaming stands alone in the queue, without the idle order that the other issue calls leave at
  // the end.
  EXPECT_EQ(OrderTypes(u), (std::vector<int32_t>{30}));
}

TEST_F(UnitOrderTest, AnEmptyPoolGivesNoOrder) {
  Unit* u = Create(kSoldier, 1);
  // Holds every record that was still free, so that the move below finds the pool empty.
  std::vector<UnitOrder*> all;
  while (UnitOrder* o = UnitOrderPool::Take()) all.push_back(o);
  UnitOrderPool::IssueMove(u, Z_Vector{1, 1, 0, 1}, kNo, kNo, 1, kNo);
  // Mode 1 would replace the queue, but without a record for the new order the unit keeps its idle
  // one.
  EXPECT_EQ(OrderTypes(u), (std::vector<int32_t>{0}));
  // No unit owns these records, so the test has to return them itself.
  for (UnitOrder* o : all) UnitOrderPool::Release(o);
}

}  // namespace
