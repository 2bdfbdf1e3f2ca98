/*
 * Checks two kinds of motion by reading them at hand-picked times: one hands out a fixed
 * displacement in steps, the other is a throw under gravity whose landing time is already known
 * once it starts. The last test drives a throw through a unit's orders: the first tick starts the
 * fall and settles whether it kills, and a later tick lands the unit. Ground height, clock and
 * damage factor come from replaceable service functions that outlive a test, so the tests reset
 * them around their use.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "tests/units/UnitOrderFixture.h"
#include "units/BallisticMotion.h"
#include "units/LinearMotion.h"

namespace {

TEST(LinearMotion, SpreadsTheDisplacementOverItsDurationAfterItsDelay) {
  LinearMotion m;
  m.Start(Z_Vector{10, 0, 0, 1}, 1000, 0, 0);
  // A read returns what has accrued since the previous one: 250 of 1000 ms is a quarter of 10, and
  // the fourth read uses up the rest.
  for (uint32_t t = 250; t <= 1000; t += 250) EXPECT_FLOAT_EQ(m.StepA(t).x, 2.5f) << t;
  EXPECT_FALSE(m.IsActive());
  EXPECT_EQ(m.StepA(1250).x, 0.0f);

  m.Start(Z_Vector{10, 0, 0, 1}, 1000, 0, 0);
  EXPECT_FLOAT_EQ(m.StepA(1500).x, 10.0f) << "late: the whole rest at once";
  EXPECT_FALSE(m.IsActive());

  m.Start(Z_Vector{10, 0, 0, 1}, 1000, 200, 0);
  EXPECT_EQ(m.StepA(150).x, 0.0f);
  // Reading A alone runs down both delays: 200 - 150 leaves 50 for each.
  EXPECT_EQ(m.delayA, 50u);
  EXPECT_EQ(m.delayB, 50u);
  // Of the 100 ms since the last read, 50 were still delay, yet the step is 10 x 100 / 1000 = 1.0,
  // not 0.5.
  EXPECT_FLOAT_EQ(m.StepA(250).x, 1.0f) << "the whole 100 ms moves once the delay is over";

  // The frame read-out runs ahead on its own; the tick read-out brings it back in step.
  m.Start(Z_Vector{0, 8, 0, 1}, 800, 0, 0);
  EXPECT_FLOAT_EQ(m.StepB(400).y, 4.0f);
  EXPECT_FLOAT_EQ(m.StepA(200).y, 2.0f);
  // B had 4 left after running to 400 ms; A's read at 200 ms leaves 6 and puts B back to that
  // amount and time.
  EXPECT_EQ(m.remainingB.y, m.remainingA.y);
  EXPECT_EQ(m.lastTimeB, 200u);
  EXPECT_FLOAT_EQ(m.StepB(900).y, 6.0f);
  EXPECT_TRUE(m.IsActive()) << "B's end leaves the record to A";
}

float g_cliff(int32_t, float x, float) { return x < 50.0f ? 20.0f : 0.0f; }
float g_rising(int32_t, float x, float) { return x; }
float g_flat(int32_t, float, float) { return 0.0f; }

// Landing times of throws, including those the plain "above, then not" rule
// would search for ever.
TEST(BallisticMotion, FindsTheLandingOfEveryThrow) {
  struct Case {
    const char* what;
    float (*ground)(int32_t, float, float);
    // Rising ground stays above the throw throughout, so the landing falls back on this height: 10
    // - 4.9 t^2 passes 0 at 1.43 s, giving 1500. Without it the search stops at 60000.
    bool lowestKnown;
    Z_Vector from, velocity;
    // Milliseconds after the start, in steps of 100. Thrown up at 2 from below the ground, the
    // throw peaks at 0.204 s without surfacing and ends at the next step, 300.
    uint32_t duration;
  } cases[] = {
      {"dropped from 10 above flat ground", &g_flat, false, {100, 100, 10, 1}, {0, 0, 0, 1}, 1500},
      {"tossed up from the ground", &g_flat, false, {100, 100, 0, 1}, {0, 0, 4.9f, 1}, 1000},
      {"vertical, standing on the ground", &g_flat, false, {100, 100, 0, 1}, {0, 0, 0, 1}, 100},
      {"vertical, below the ground", &g_flat, false, {100, 100, -3, 1}, {0, 0, 0, 1}, 100},
      {"vertical, below the ground, thrown up", &g_flat, false, {100, 100, -3, 1}, {0, 0, 2, 1}, 300},
      {"level off a cliff edge lands at its foot", &g_cliff, false, {47, 100, 20, 1}, {10, 0, 0, 1}, 2100},
      {"into rising ground, under the lowest terrain", &g_rising, true, {10, 100, 10, 1}, {10, 0, 0, 1}, 1500},
      {"into rising ground, no lowest height", &g_rising, false, {10, 100, 10, 1}, {10, 0, 0, 1}, 60000},
      {"a NaN velocity", &g_flat, true, {100, 100, 5, 1}, {std::nanf(""), 0, std::nanf(""), 1}, 60000},
      {"off the map edge", &g_flat, false, {1023, 100, 4, 1}, {1e30f, 0, 0, 1}, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UnitOrderServices::Reset();
    UnitOrderServices::Get().walkableHeight = c.ground;
    if (c.lowestKnown) UnitOrderServices::Get().lowestTerrainHeight = [](float& out) {
      out = 0.0f;
      return true;
    };
    BallisticMotion b;
    // The nonzero start time shows that the duration is relative to it.
    b.Start(c.from, c.velocity, 5000);
    EXPECT_EQ(b.duration, c.duration);
    EXPECT_EQ(b.active, 1);
  }
  UnitOrderServices::Reset();
}

TEST(BallisticMotion, AfterTheLandingThereIsNoHeightAndNothingRemains) {
  UnitServices::Reset();
  // Static, so that the lambda can read it without a capture.
  static uint32_t now = 0;
  UnitServices::Get().gameTime = [] { return now; };
  BallisticMotion b;
  b.Start(Z_Vector{100, 100, 10, 1}, Z_Vector{0, 0, 0, 1}, 0);
  float h = 0.0f;
  now = 1000;
  ASSERT_TRUE(b.GetHeight(now, h));
  EXPECT_FLOAT_EQ(h, 10.0f - 4.9f);
  EXPECT_FLOAT_EQ(b.GetRemaining(), 0.5f);
  EXPECT_TRUE(b.IsInFlight());
  now = 1500;
  EXPECT_FALSE(b.GetHeight(now, h));
  EXPECT_EQ(b.GetRemaining(), 0.0f);
  EXPECT_FALSE(b.IsInFlight());
  // The duration outlasts the landing; Reset clears it.
  EXPECT_FLOAT_EQ(b.GetDuration(), 1.5f);
  b.Reset();
  EXPECT_EQ(b.GetDuration(), 0.0f);
  UnitServices::Reset();
}

// A fall from a height whose damage (height x factor x maximum health)
// exceeds the health is deadly; landing leaves a corpse.
TEST_F(UnitOrderTest, AFallKillsOnlyWhenItsDamageExceedsTheHealth) {
  UnitOrderServices::Get().fallDamageFactor = [] { return 0.01f; };
  struct Case {
    // The damage is 30 x 0.01 x 100 = 30, so a health of exactly 30 survives.
    float health;
    bool dies;
  } cases[] = {{31.0f, false}, {30.0f, false}, {29.0f, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.health);
    g_world.animationEnded = false;
    g_world.deaths.clear();
    Unit* u = Create(kSoldier, 1);  // maximum health 100
    u->health = k.health;
    u->TeleportTo(Z_Vector{100, 100, 30, 1});
    UnitOrderController& c = u->orderController;
    c.BeginFalling();
    Tick(u);
    EXPECT_EQ(c.subState, k.dies ? 2 : 1);
    EXPECT_EQ(g_world.deaths.size(), k.dies ? 1u : 0u);
    EXPECT_TRUE(u->ballisticMotion.active);
    EXPECT_EQ(u->ballisticMotion.duration, 2500u) << "30 - 4.9 t^2 meets the ground after 2.5 s";
    // Death is settled as the fall begins, while the unit is still in the air.
    EXPECT_EQ(u->IsDeadOrDying(), k.dies);
    // The tick's own read-out of the motion; then the landing.
    for (int i = 0; i < 30; ++i) u->linearMotion.StepA(g_world.now += 100);
    // The 30 steps add up to 3000 ms, past the 2500 ms flight, so the next tick finds the throw
    // over.
    g_world.animationEnded = true;
    Tick(u);
    EXPECT_EQ(c.state, k.dies ? UnitOrderController::kDying : UnitOrderController::kThrown);
    EXPECT_EQ(c.subState, k.dies ? 3 : 6);
    EXPECT_EQ(u->position.z, 0.0f) << "on the ground";
    UnitManager::DestroyUnit(u);
  }

  // A cell the unit may not stand on kills it whatever the height.
  UnitOrderServices::Get().passableAt = [](const Unit&, float, float) { return false; };
  Unit* u = Create(kSoldier, 1);
  u->orderController.BeginFalling();
  Tick(u);
  EXPECT_EQ(u->orderController.subState, 2);
  EXPECT_EQ(u->onGround2, 0);
}

}  // namespace
