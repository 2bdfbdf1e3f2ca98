/*
 * Checks how a unit's front order and suborder decide whether it counts as fighting, busy with
 * something special or scripted. Each case calls Hold to give one long-lived soldier a known pair
 * of types, then puts the question to AIActivity. A death check comes last in its test, because
 * nothing brings the soldier back afterwards. The closing test needs no orders and follows the
 * unit's base and war party ids until it leaves the world.
 */
#include <gtest/gtest.h>

#include "ai/AIServices.h"
#include "ai/warparty/AIActivity.h"
#include "tests/ai/AIQueryFixture.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderPool.h"
#include "units/UnitSuborder.h"
#include "units/UnitSuborderPool.h"

namespace {

using namespace aifix;

class Activity : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    unit = MakeUnit(kSoldier, 0, 100.0f, 100.0f);
    ASSERT_NE(unit, nullptr);
  }
  // The unit holds only this order (type -1: none) and suborder.
  void Hold(int32_t orderType, int32_t suborderType, bool scriptedOrder = false, bool scriptedSuborder = false) {
    // Without this the entry from the previous loop pass could still be in front, and the new type
    // would go untested.
    unit->orderController.Clear();
    if (orderType != -1) {
      UnitOrder* o = UnitOrderPool::Take();
      ASSERT_NE(o, nullptr);
      o->type = orderType;
      o->scriptOrder = scriptedOrder ? 1 : 0;
      ASSERT_TRUE(unit->orderController.QueueOrder(o));
    }
    if (suborderType != -1) {
      UnitSuborder* s = UnitSuborderPool::Take();
      ASSERT_NE(s, nullptr);
      s->type = suborderType;
      s->scriptOrder = scriptedSuborder ? 1 : 0;
      unit->orderController.QueueSuborder(s);
    }
    // An empty queue reads -1, the value Hold takes for none, so one comparison covers both cases.
    ASSERT_EQ(unit->orderController.GetFrontOrderType(), orderType);
    ASSERT_EQ(unit->orderController.GetFrontSuborderType(), suborderType);
  }
  Unit* unit = nullptr;
};

TEST_F(Activity, FightingAndSpecialOrdersAndSuborders) {
  for (int32_t type = 0; type < UnitOrder::kTypeCount; ++type) {
    Hold(type, -1);
    const bool fights = type == 5 || type == 7 || type == 8 || type == 9 || type == 10 || type == 17 || type == 32;
    const bool special = type == 11 || (type >= 22 && type <= 27);
    EXPECT_EQ(AIActivity::IsUnitFighting(*unit), fights) << "order " << type;
    EXPECT_EQ(AIActivity::IsUnitBusyWithSpecial(*unit), special) << "order " << type;
  }
  // With no order held, a true answer can come only from the suborder.
  for (int32_t type = 0; type < 30; ++type) {
    Hold(-1, type);
    const bool fights = (type >= 5 && type <= 12) || type == 14 || type == 18 || type == 24 || type == 28;
    EXPECT_EQ(AIActivity::IsUnitFighting(*unit), fights) << "suborder " << type;
    EXPECT_EQ(AIActivity::IsUnitBusyWithSpecial(*unit), type == 20) << "suborder " << type;
  }
  // The dead and the inactive do nothing.
  Hold(9, 20);
  // Order 9 counts as fighting and suborder 20 as special, so death alone must silence both
  // answers.
  EXPECT_TRUE(AIActivity::IsUnitFighting(*unit));
  unit->SetDeadOrDying(true);
  EXPECT_FALSE(AIActivity::IsUnitFighting(*unit));
  EXPECT_FALSE(AIActivity::IsUnitBusyWithSpecial(*unit));
}

TEST_F(Activity, TheScriptedMarkOnTheOrderTheSuborderOrTheWarParty) {
  Hold(4, 1);
  EXPECT_FALSE(AIActivity::IsUnitScripted(*unit));
  Hold(4, 1, true, false);
  EXPECT_TRUE(AIActivity::IsUnitScripted(*unit));
  Hold(4, 1, false, true);
  EXPECT_TRUE(AIActivity::IsUnitScripted(*unit));
  Hold(-1, -1);
  EXPECT_FALSE(AIActivity::IsUnitScripted(*unit));
  // Both marks are set, so only the death can make the answer false.
  Hold(4, 1, true, true);
  unit->SetDeadOrDying(true);
  EXPECT_FALSE(AIActivity::IsUnitScripted(*unit));
}

TEST_F(World, BaseAndWarPartyIdsStartAndEndAtNone) {
  Unit* u = MakeUnit(kSoldier, 0, 100.0f, 100.0f);
  EXPECT_EQ(u->baseId, -1);
  EXPECT_EQ(u->warPartyId, -1);
  // Values other than -1 are needed here, or the reset on detaching could not be told from the
  // starting state.
  u->baseId = 2;
  u->warPartyId = 5;
  u->DetachFromWorld();
  EXPECT_EQ(u->baseId, -1);
  EXPECT_EQ(u->warPartyId, -1);
}

}  // namespace
