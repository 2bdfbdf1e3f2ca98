// Battle-gear orders: switching gear on and off and using it on a unit, a
// building, an object or a point. The gear types come from a small database
// (a band of 2 to 10, an unlimited one, one without a target filter, one
// with a range kind nobody knows, one without a record); whether the gear
// takes a use, and what the use does, is the test's.
#include <gtest/gtest.h>

#include <vector>

#include "scene/HandleLookups.h"
#include "scene/ObjectHandle.h"
#include "tests/units/UnitOrderFixture.h"
#include "units/BattleGearOperations.h"
#include "units/UnitBase.h"
#include "units/UnitCombatServices.h"
#include "units/UnitEconomyServices.h"
#include "units/UnitMovementServices.h"

namespace gear_order_test {

// Order types as the controller reports them; the next line holds suborder types, a separate
// numbering in which 4 is also a move.
constexpr int32_t kGearActivateOrder = 22, kGearUnitOrder = 24, kGearObjectOrder = 26, kGearLocationOrder = 27,
                  kMoveOrder = 4;
constexpr int32_t kMoveToPosition = 4, kMoveIntoGearRange = 30, kHoldGround = 1;
// The values are also the record numbers in the gear table, so SetUp must add the records in this
// order.
enum GearType : int32_t { kBand = 0, kUnlimited = 1, kNoFilter = 2, kOddKind = 3, kNoRecord = 4 };

// One call of the spender, with the amounts in the order it receives them.
struct Charge {
  int32_t player, food, ore, power;
};
// What the stubbed services answer, and a log of what they were asked. Assigning a fresh GearWorld
// restores the answers and empties the log, which SetUp does and some tests repeat between cases.
struct GearWorld {
  bool answer = true;
  bool sees = true;
  bool spotFound = true;
  bool pushMoveOnUse = false;
  std::vector<BattleGearOperations::Use> uses;
  std::vector<Charge> charges;
};
GearWorld g_gear;
UnitBase g_thing;  // a world object

class GearOrderTest : public UnitOrderTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, since the tables and services below are laid over what it sets
    // up; TearDown undoes them in the opposite order.
    UnitOrderTest::SetUp();
    kit::KitDatabase kdb;
    AddManagerTypes(kdb);
    // Filter record for gear 0 to 3. The band gear takes filter 0, the unlimited one filter 1, the
    // third has none (-1) and the odd one takes filter 2.
    const int32_t filters[] = {0, 1, -1, 2};
    for (int32_t t = 0; t < 4; ++t) {
      auto& g = kdb.Add<26>();
      g.roams = t;  // its definition
      // The three costs differ (food 5, power 7, ore 3), so amounts handed over in the wrong order
      // would show up in the charge.
      g.field2 = 5;  // food, power and ore use costs, which apply
      g.creatureUnitType = 7;
      g.slowTurn = 3;
      g.roamPauseSpread = 1;
      auto& d = kdb.Add<86>();
      d.targetFilter = filters[t];
    }
    // Takes slot 4 without a record, which makes kNoRecord a type inside the table that still has
    // no data.
    kdb.AddAbsent<26>();
    // Range kinds of filters 0 to 2. The three share the distances 2 and 10, so the kind alone
    // decides how they are read.
    const int32_t kinds[] = {4, 3, 9};
    for (int32_t kind : kinds) {
      auto& f = kdb.Add<104>();
      f.rangeKind = kind;
      f.minRange = 2.0f;
      f.maxRange = 10.0f;
    }
    LoadTables(kdb, {26, 86, 104});
    g_gear = GearWorld{};
    // The use is logged before the answer is given, so a refused use still counts as asked.
    BattleGearOperations::SetUseAnswer([](const BattleGearEntry& e, BattleGearOperations::Use use, uint32_t,
                                          const Z_Vector*) {
      g_gear.uses.push_back(use);
      // Issued while the gear order is still being processed, so that the order finds another one
      // in front of it when the use returns.
      if (g_gear.pushMoveOnUse) UnitOrderPool::IssueMove(e.unit, 0.0f, 0.0f, 0.0f, 0, 0, 2, 0);
      return g_gear.answer;
    });
    BattleGearOperations::SetSpender([](int32_t player, int32_t food, int32_t ore, int32_t power) {
      g_gear.charges.push_back(Charge{player, food, ore, power});
    });
    UnitOrderServices::Get().playerSeesUnit = [](int32_t, const Unit&) { return g_gear.sees; };
    UnitCombatServices::Reset();
    UnitCombatServices::Get().findInCircles = [](const Z_Vector& centre, float, float, float maxR, bool,
                                                 const Unit&, uint32_t, uint32_t, bool, bool (*)(const Z_Vector&),
                                                 const Z_Vector*, float, Z_Vector& out) {
      // The spot lies maxR along x from the centre: a centre at x 150 with a maximum of 10 gives
      // 160. It is written even when the answer is false, so a caller has to go by the return
      // value.
      out = Z_Vector{centre.x + maxR, centre.y, 0.0f, 1.0f};
      return g_gear.spotFound;
    };
    g_thing.handle = object_handle::kMapObject << object_handle::kKindShift;
    g_thing.position = Z_Vector{1000.0f, 1000.0f, 0.0f, 1.0f};
    ASSERT_TRUE(RegisterHandlePoolArray<UnitBase>(object_handle::kMapObject, &g_thing, 1));
  }
  void TearDown() override {
    UnregisterHandlePool(object_handle::kMapObject);
    UnitCombatServices::Reset();
    // The callbacks are static and outlast the fixture; left in place, they would answer for later
    // tests.
    BattleGearOperations::SetUseAnswer(nullptr);
    BattleGearOperations::SetSpender(nullptr);
    UnitOrderTest::TearDown();
  }
  static Unit* Hero(float x = 100.0f) {
    Unit* u = Create(kHero, 1, x, 100.0f);
    u->footprintRadius = 0.5f;
    // The hero carries kNoRecord too, so a refusal of that type comes from the missing record and
    // not from gear it lacks.
    for (int32_t g : {kBand, kUnlimited, kNoFilter, kOddKind, kNoRecord}) u->AddBattleGear(g, false);
    return u;
  }
  static int32_t FrontType(const Unit* u) { return u->orderController.GetFrontOrderType(); }
  // The front order's step alone: the walks it pushes stay queued.
  static void Step(Unit* u) { u->orderController.GetFrontOrder()->Process(); }
};

// One order step per case. Out of the band the order stays and pushes a walk; in the other cases
// it ends within the step, whether or not the gear was used.
TEST_F(GearOrderTest, UsingGearOnAUnitChecksTheInclusiveBandTheSightAndTheGearsAnswer) {
  struct Case {
    const char* name;
    float distance;
    bool sees, answer;
    int32_t gear;
    // Used means the gear was asked, charged means it also accepted. The two part ways for a gear
    // that refuses.
    bool used, charged, walks;
  };
  const Case cases[] = {
      {"exactly at the maximum range", 10.0f, true, true, kBand, true, true, false},
      {"exactly at the minimum range", 2.0f, true, true, kBand, true, true, false},
      {"0.001 beyond the maximum: walks first", 10.001f, true, true, kBand, false, false, true},
      {"nearer than the minimum: walks first", 1.0f, true, true, kBand, false, false, true},
      {"a target the owner cannot see", 5.0f, false, true, kBand, false, false, false},
      {"a gear that refuses", 5.0f, true, false, kBand, true, false, false},
      {"no target filter: only on the spot", 0.0f, true, true, kNoFilter, true, true, false},
      {"an unknown range kind: never in range", 5.0f, true, true, kOddKind, false, false, false},
      {"a type without a record", 5.0f, true, true, kNoRecord, false, false, false},
      {"a type the unit does not carry", 5.0f, true, true, 40, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_gear = GearWorld{};
    g_gear.sees = c.sees;
    g_gear.answer = c.answer;
    Unit* u = Hero();
    // Hero and target share y 100, so the distance is the difference in x alone.
    Unit* t = Create(kSoldier, 2, 100.0f + c.distance, 100.0f);
    UnitOrderPool::IssueBattleGearTargetUnit(u, t->handle, static_cast<uint32_t>(c.gear), 0, 0, 1, 0);
    Step(u);
    EXPECT_EQ(g_gear.uses.size(), c.used ? 1u : 0u);
    // Asserted, because charges[0] is read next.
    ASSERT_EQ(g_gear.charges.size(), c.charged ? 1u : 0u);
    if (c.charged) {
      const Charge& ch = g_gear.charges[0];
      EXPECT_EQ(ch.player, 1);
      EXPECT_EQ(ch.food, 5);
      EXPECT_EQ(ch.ore, 3);
      EXPECT_EQ(ch.power, 7);
    }
    if (c.walks) {
      EXPECT_EQ(FrontType(u), kGearUnitOrder);
      ASSERT_EQ(SuborderTypes(u), std::vector<int32_t>{kMoveIntoGearRange});
      EXPECT_EQ(u->orderController.GetFrontSuborder()->GetDataMaxRadius(), 10.0f);
    } else {
      EXPECT_NE(FrontType(u), kGearUnitOrder);
      EXPECT_TRUE(SuborderTypes(u).empty());
    }
    // Both units go before the next case puts new ones on the same spots.
    UnitManager::DestroyUnit(u);
    UnitManager::DestroyUnit(t);
  }
}

TEST_F(GearOrderTest, ARefusedActivationCostsNothingButTheSuborderIsCancelledAllTheSame) {
  Unit* u = Hero();
  g_gear.answer = false;
  UnitOrderPool::IssueBattleGearActivate(u, kNoFilter, 1, 0);
  // Gives the activation a suborder to cancel; without it the empty list at the end would prove
  // nothing.
  UnitSuborderPool::PushHoldGround(u, 0, 0, 0, 0, 0);
  ASSERT_EQ(SuborderTypes(u), std::vector<int32_t>{kHoldGround});
  Tick(u);
  EXPECT_EQ(g_gear.uses.size(), 1u);
  EXPECT_TRUE(g_gear.charges.empty());
  EXPECT_NE(FrontType(u), kGearActivateOrder);
  EXPECT_TRUE(SuborderTypes(u).empty());
}

TEST_F(GearOrderTest, ObjectGearIsUsedAtAnyDistanceAndAUseThatGivesANewFrontOrderLeavesTheGearOrderQueued) {
  Unit* u = Hero();
  // The object stands at (1000, 1000) and the hero at (100, 100), about 1273 apart, far beyond the
  // band's maximum of 10.
  UnitOrderPool::IssueBattleGearTargetObject(u, g_thing.handle, kBand, 0, 0, 1, 0);
  Tick(u);
  ASSERT_EQ(g_gear.uses.size(), 1u);
  EXPECT_EQ(g_gear.uses[0], BattleGearOperations::Use::kObject);
  EXPECT_EQ(g_gear.charges.size(), 1u);
  EXPECT_NE(FrontType(u), kGearObjectOrder);

  g_gear = GearWorld{};
  g_gear.pushMoveOnUse = true;
  UnitOrderPool::IssueBattleGearTargetObject(u, g_thing.handle, kBand, 0, 0, 1, 0);
  Tick(u);
  EXPECT_EQ(g_gear.charges.size(), 1u) << "the use is paid for";
  // The use put a move in front, so the gear order is no longer at the front to be ended and
  // remains second in the queue, although it has been paid for.
  const std::vector<int32_t> queue = OrderTypes(u);
  ASSERT_GE(queue.size(), 2u);
  EXPECT_EQ(queue[0], kMoveOrder);
  EXPECT_EQ(queue[1], kGearObjectOrder);
}

TEST_F(GearOrderTest, WithTheCostsSwitchOffAUseIsFree) {
  Unit* u = Hero();
  // The record still holds its costs of 5, 3 and 7; this switch alone makes the use free.
  UnitEconomyServices::Get().costsOn = [] { return false; };
  UnitOrderPool::IssueBattleGearTargetObject(u, g_thing.handle, kBand, 0, 0, 1, 0);
  Tick(u);
  UnitEconomyServices::Get().costsOn = nullptr;
  EXPECT_EQ(g_gear.uses.size(), 1u);
  EXPECT_TRUE(g_gear.charges.empty());
  EXPECT_NE(FrontType(u), kGearObjectOrder);
}

TEST_F(GearOrderTest, GearOnAPointWalksToASpotOfTheBandAndEndsWhenThereIsNone) {
  Unit* u = Hero();
  // The point is 50 from the hero, beyond the maximum of 10, so the order has to walk first.
  UnitOrderPool::IssueBattleGearTargetLocation(u, 150.0f, 100.0f, 0.0f, kBand, 0, 0, 1, 0);
  Step(u);
  EXPECT_TRUE(g_gear.uses.empty());
  ASSERT_EQ(SuborderTypes(u), std::vector<int32_t>{kMoveToPosition});
  EXPECT_EQ(u->orderController.GetFrontSuborder()->GetDataX(), 160.0f);
  EXPECT_EQ(FrontType(u), kGearLocationOrder);

  Unit* v = Hero();
  g_gear.spotFound = false;
  UnitOrderPool::IssueBattleGearTargetLocation(v, 150.0f, 100.0f, 0.0f, kBand, 0, 0, 1, 0);
  // With no spot to walk to, the order ends rather than waiting and trying again.
  Tick(v);
  EXPECT_NE(FrontType(v), kGearLocationOrder);
  EXPECT_TRUE(SuborderTypes(v).empty());
  EXPECT_TRUE(g_gear.uses.empty());
}

}  // namespace gear_order_test
