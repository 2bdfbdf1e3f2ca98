/*
 * Throws units with KnockBack and checks where they are to land, which states they pass through
 * and when nothing may happen. A landing place is looked for from the farthest candidate back
 * towards the unit, and each query for reachable ground is counted in g_searches. That count shows
 * whether a search ran at all and how far it had to go. A thrown unit then flies, lies on the
 * ground and gets up, or stays down as a corpse, with the fixture's animationEnded flag deciding
 * when its animations are over.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "tests/units/UnitOrderFixture.h"

namespace {

int g_searches = 0;

class KnockBackTest : public UnitOrderTest {
 protected:
  void SetUp() override {
    UnitOrderTest::SetUp();
    g_searches = 0;
    // All ground counts as reachable, so only walls and the map's edge can rule a candidate out.
    UnitOrderServices::Get().reachable = [](int32_t, const Z_Vector&, const Z_Vector&) {
      ++g_searches;
      return true;
    };
  }
};

TEST_F(KnockBackTest, OnFlatOpenGroundTheUnitLandsNoFartherThanTheFirstCandidate) {
  Unit* u = Create(kSoldier, 1, 100.0f, 100.0f);
  UnitOrderController& c = u->orderController;
  // The source is 10 units to the left, so the push goes along positive x. At 45 degrees the
  // horizontal share of force 10 is about 7.07, which puts the first candidate at x 107.07.
  c.KnockBack(Z_Vector{90, 100, 0, 1}, 10.0f, 45.0f);
  EXPECT_EQ(c.state, UnitOrderController::kThrown);
  EXPECT_EQ(c.subState, 3);
  const float first = 100.0f + 10.0f * std::sqrt(0.5f);
  EXPECT_GT(c.knockBackTarget.x, 106.0f);
  EXPECT_LE(c.knockBackTarget.x, first + 1e-4f);
  EXPECT_NEAR(c.knockBackTarget.y, 100.0f, 1e-3f);
  EXPECT_EQ(g_searches, 1) << "the first candidate takes the arc";
  EXPECT_EQ(u->inFlight, 1);
  EXPECT_EQ(u->onGround2, 0);
  EXPECT_EQ(u->currentAnimation, 37);
  EXPECT_GT(u->ballisticMotion.verticalSpeed, 0.0f);
  EXPECT_GT(u->ballisticMotion.duration, 0u);
  EXPECT_TRUE(u->linearMotion.IsActive());
  EXPECT_GT(u->linearMotion.remainingA.x, 5.0f) << "the flight carries it away from the source";

  // It lands, lies for a second and gets up.
  g_world.animationEnded = true;
  Tick(u);
  EXPECT_EQ(c.subState, 6);
  // Cleared so that only time can end the lying phase. Ten ticks, one second, still leave it lying
  // and the eleventh starts the getting up.
  g_world.animationEnded = false;
  Tick(u, 10);
  EXPECT_EQ(c.subState, 6);
  Tick(u);
  EXPECT_EQ(c.subState, 7);
  EXPECT_EQ(u->currentAnimation, 34);
  g_world.animationEnded = true;
  Tick(u);
  EXPECT_EQ(c.state, UnitOrderController::kNormal);
}

TEST_F(KnockBackTest, AWallBehindTheUnitKeepsItsLandingInFront) {
  UnitOrderServices::Get().boundsHitObject = [](const Unit&, const Z_Vector& p) {
    // A slab one unit thick and 5 high. Spots past x 105 are free in themselves, but a flight to
    // them that passes the slab below height 5 hits it, so the landing has to be before x 104.
    return p.x >= 104.0f && p.x <= 105.0f && p.z < 5.0f;
  };
  Unit* u = Create(kSoldier, 1, 100.0f, 100.0f);
  u->orderController.KnockBack(Z_Vector{90, 100, 0, 1}, 10.0f, 45.0f);
  EXPECT_EQ(u->orderController.state, UnitOrderController::kThrown);
  EXPECT_LT(u->orderController.knockBackTarget.x, 104.0f);
  EXPECT_GT(u->orderController.knockBackTarget.x, 100.0f);
  EXPECT_GT(g_searches, 1) << "the candidates behind the wall failed their arcs";
}

TEST_F(KnockBackTest, SomeUnitsAreNeverThrown) {
  struct Case {
    const char* what;
    int32_t type;
    void (*prepare)(Unit&);
  } cases[] = {
      {"a creature", kCreature, [](Unit&) {}},
      {"a dying unit", kSoldier, [](Unit& u) { u.orderController.BeginDying(); }},
      {"a unit already thrown", kSoldier, [](Unit& u) { u.orderController.BeginFalling(); }},
      {"a looped scripted animation", kSoldier, [](Unit& u) { u.orderController.PlayAnimationLooped(71, -1); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Unit* u = Create(k.type, 1, 100.0f, 100.0f);
    k.prepare(*u);
    // Taken after the preparation, since a dying or falling unit is no longer in the normal state.
    // KnockBack must leave whatever it finds as it is.
    const int32_t state = u->orderController.state, sub = u->orderController.subState;
    u->orderController.KnockBack(Z_Vector{90, 100, 0, 1}, 10.0f, 45.0f);
    EXPECT_EQ(u->orderController.state, state);
    EXPECT_EQ(u->orderController.subState, sub);
    EXPECT_EQ(u->inFlight, 0);
    // The refusal comes before any search for a landing place.
    EXPECT_EQ(g_searches, 0);
  }
}

// A push without a horizontal part (a steep angle, a source on the unit or
// straight above it) is a jump in place with half the force, and nothing is
// searched; a force that is not positive and finite throws nothing at all.
TEST_F(KnockBackTest, DegenerateBlowsJumpInPlaceOrDoNothingWithoutASearch) {
  struct Case {
    const char* what;
    Z_Vector source;
    float force, angle;
    bool jumps;
  } cases[] = {
      {"90 degrees", {90, 100, 0, 1}, 10.0f, 90.0f, true},
      {"120 degrees", {90, 100, 0, 1}, 10.0f, 120.0f, true},
      {"a source on the unit", {100, 100, 0, 1}, 10.0f, 45.0f, true},
      {"a source straight above", {100, 100, 30, 1}, 10.0f, 45.0f, true},
      {"a NaN angle", {90, 100, 0, 1}, 10.0f, std::nanf(""), true},
      {"force 0", {90, 100, 0, 1}, 0.0f, 45.0f, false},
      {"a negative force", {90, 100, 0, 1}, -5.0f, 45.0f, false},
      {"an infinite force", {90, 100, 0, 1}, INFINITY, 45.0f, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Unit* u = Create(kSoldier, 1, 100.0f, 100.0f);
    u->orderController.KnockBack(k.source, k.force, k.angle);
    EXPECT_EQ(g_searches, 0);
    // Force decides whether anything happens, the direction only how. A bad angle or source still
    // gives a jump, while zero, negative or infinite force leaves the state normal.
    EXPECT_EQ(u->orderController.state, k.jumps ? UnitOrderController::kThrown : UnitOrderController::kNormal);
    if (!k.jumps) continue;
    EXPECT_EQ(u->orderController.knockBackTarget.x, 100.0f);
    EXPECT_EQ(u->orderController.knockBackTarget.y, 100.0f);
    // Force 10 gives an upward speed of 5.
    EXPECT_FLOAT_EQ(u->ballisticMotion.verticalSpeed, k.force * 0.5f);
    // A linear motion may be active here as long as it carries the unit nowhere along x.
    EXPECT_FALSE(u->linearMotion.IsActive() && u->linearMotion.remainingA.x != 0.0f);
    UnitManager::DestroyUnit(u);
  }
}

// The unit stands 24 units from the edge at x 1024. Candidates beyond the edge must be skipped
// without a query, or a force of 1e15 would mean an endless search. The square of 1e30 no longer
// fits a float, so that case also covers overflow.
TEST_F(KnockBackTest, AHugeForceSearchesOnlyWhatLiesOnTheMap) {
  for (float force : {1e15f, 1e30f}) {
    SCOPED_TRACE(force);
    // Each force needs its own count, because both limits below apply to a single throw.
    g_searches = 0;
    Unit* u = Create(kSoldier, 1, 1000.0f, 100.0f);
    u->orderController.KnockBack(Z_Vector{990, 100, 0, 1}, force, 30.0f);
    EXPECT_EQ(u->orderController.state, UnitOrderController::kThrown);
    EXPECT_GE(g_searches, 1);
    EXPECT_LE(g_searches, 24) << "from the map's edge back to the unit";
    EXPECT_LT(u->orderController.knockBackTarget.x, 1024.0f);
    EXPECT_GT(u->orderController.knockBackTarget.x, 1020.0f) << "thrown to the far edge";
    UnitManager::DestroyUnit(u);
  }
}

TEST_F(KnockBackTest, AUnitThrownDeadLandsAsACorpse) {
  Unit* u = Create(kSoldier, 1, 100.0f, 100.0f);
  u->health = 0.0f;
  u->orderController.KnockBack(Z_Vector{90, 100, 0, 1}, 10.0f, 45.0f);
  // A living unit is thrown in substate 3 and a dead one in 4. Substate numbers count only
  // together with the state: the 3 after landing belongs to kDying.
  EXPECT_EQ(u->orderController.subState, 4);
  EXPECT_TRUE(u->IsDeadOrDying());
  g_world.animationEnded = true;
  Tick(u);
  EXPECT_EQ(u->orderController.state, UnitOrderController::kDying);
  EXPECT_EQ(u->orderController.subState, 3);
  EXPECT_TRUE(u->orderController.IsDead());

  // Killed while thrown alive: the same landing, dead.
  Unit* v = Create(kSoldier, 1, 200.0f, 100.0f);
  // Set back to false because the first unit's landing needed it true. The second unit has to be
  // still in the air when it dies.
  g_world.animationEnded = false;
  v->orderController.KnockBack(Z_Vector{190, 100, 0, 1}, 10.0f, 45.0f);
  // Dying in flight doesn't break off the throw. The substate changes from 3 to 4 and the unit is
  // deselected at once, before it lands.
  v->orderController.BeginDying();
  EXPECT_EQ(v->orderController.subState, 4);
  EXPECT_EQ(g_world.deselected.back(), v);
}

}  // namespace
