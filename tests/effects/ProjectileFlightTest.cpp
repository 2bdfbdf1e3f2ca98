/*
 * Flies projectiles through the engine and compares their paths, speeds, spin and offsets with
 * values worked out by hand. Each test gives its type descriptions to Use, where the place in the
 * list is the type number, launches at a chosen time and then moves the clock on with Tick or Run.
 * Tests read the projectile through the pointer from Launch between ticks, so it must still be
 * live at that point. The shared g_log steers the moving target, the ground slope and the strikes,
 * and counts what the engine reports back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/ProjectileType.h"
#include "effects/ToolScriptExecutor.h"
#include "tests/effects/ProjectileTestSupport.h"

namespace {

using namespace projectile_test;

ProjectileInstance* Launch(int32_t type, uint32_t time, Z_Vector target, Z_Vector from = P(0, 0, 0)) {
  return ProjectileEngine::Launch(type, time, target, from);
}

using ProjectileFlight = ProjectileFixture;

TEST_F(ProjectileFlight, FortyFiveDegreesPassesThroughTargetAtSameHeight) {
  Use({Moving(0, 10.0f, 8000)});
  // At 45 degrees the arc is back at launch height at x = 2 * vx * vx / 5.6. A target 20 away
  // therefore needs vx near 7.48 and about 2.7 s, which fits both the loop's 4 s and the 8 s
  // lifetime.
  ProjectileInstance* p = Launch(0, 1000, P(20, 0, 3), P(0, 0, 3));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ProjectileEngine::Gravity(), std::bit_cast<float>(0xC0B33333u));
  const float vx = p->velocity.x;
  EXPECT_NEAR(p->velocity.z, vx, 1e-3f);  // 45 degrees
  EXPECT_EQ(p->velocity.y, 0.0f);
  Z_Vector before = p->pathPosition;
  bool crossed = false;
  for (uint32_t t = 1050; t < 5000 && !crossed; t += 50) {
    ProjectileEngine::Tick(t);
    const Z_Vector now = p->pathPosition;
    // The trapezoid step keeps every tick position on the parabola.
    const float x = now.x;
    EXPECT_NEAR(now.z - 3.0f, x - 5.6f * x * x / (2.0f * vx * vx), 2e-3f) << t;
    // A tick rarely ends exactly at x = 20, so the height there is interpolated between the two
    // ticks on either side.
    if (before.x < 20.0f && now.x >= 20.0f) {
      const float f = (20.0f - before.x) / (now.x - before.x);
      EXPECT_NEAR(before.z + f * (now.z - before.z), 3.0f, 0.02f);
      crossed = true;
    }
    before = now;
  }
  EXPECT_TRUE(crossed);
}

TEST_F(ProjectileFlight, ExpiresJustPastItsLifetimeAndReleasesItsTypeOnce) {
  Use({Moving(1, 1.0f, 1000)});
  ProjectileInstance* a = Launch(0, 500, P(100, 0, 0));
  ProjectileInstance* b = Launch(0, 900, P(100, 0, 0));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // A launch takes two instances, the simulation copy and the presentation copy, but counts as one
  // use of its type: two launches give 2 uses and 4 instances.
  EXPECT_EQ(ProjectileTypeTable::UseCount(0), 2u);
  EXPECT_EQ(ProjectileEngine::InstancesInUse(), 4u);
  ProjectileEngine::Tick(1500);  // a is exactly at its lifetime: it still flies
  EXPECT_EQ(ProjectileEngine::LiveCount(), 2u);
  // Now a is 1001 ms old against a lifetime of 1000, while b, launched at 900, is only 601.
  ProjectileEngine::Tick(1501);
  ASSERT_EQ(ProjectileEngine::LiveCount(), 1u);
  EXPECT_EQ(ProjectileEngine::Live(0), b);
  EXPECT_EQ(g_log.released, 1);
  // The other projectile still holds the type.
  EXPECT_EQ(ProjectileTypeTable::UseCount(0), 1u);
  EXPECT_NE(ProjectileTypeTable::Get(0), nullptr);
  // With the last user gone the use count reaches zero, and the table stops returning the type.
  ProjectileEngine::Release(b);
  EXPECT_EQ(ProjectileTypeTable::Get(0), nullptr);
  EXPECT_EQ(ProjectileEngine::InstancesInUse(), 0u);
  EXPECT_EQ(g_log.released, 2);
}

TEST_F(ProjectileFlight, StraightFlightKeepsItsSpeedAndIgnoresTheTarget) {
  Use({Moving(1, 10.0f)});
  ProjectileInstance* p = Launch(0, 0, P(30, 40, 0));
  ASSERT_NE(p, nullptr);
  g_log.moveTarget = true;  // straight flight never asks
  g_log.moveTargetTo = P(-50, 0, 0);
  // The aim (30, 40) has length 50, so the direction is (0.6, 0.8); at speed 10, one second leads
  // to (6, 8).
  Run(100, 1000, 100);
  EXPECT_NEAR(p->pathPosition.x, 6.0f, 1e-4f);
  EXPECT_NEAR(p->pathPosition.y, 8.0f, 1e-4f);
  EXPECT_NEAR(p->distance, 10.0f, 1e-4f);
}

TEST_F(ProjectileFlight, HomingTurnsTowardsAMovingTargetAtItsTurnRate) {
  Use({Moving(4, 10.0f)});
  ProjectileInstance* p = Launch(0, 0, P(100, 0, 0));
  ASSERT_NE(p, nullptr);
  g_log.moveTarget = true;
  g_log.moveTargetTo = P(0, 100, 0);
  ProjectileEngine::Tick(100);
  // 90 degrees a second: 9 degrees in 100 ms.
  const float turned = std::atan2(p->velocity.y, p->velocity.x) * 57.29578f;
  EXPECT_NEAR(turned, 9.0f, 0.1f);
  EXPECT_NEAR(p->velocity.Length(), 10.0f, 1e-3f);
  // A quarter turn takes one second at this rate, so 2 s are enough. With the speed held at 10, a
  // y above 9.9 means a heading within about 8 degrees of straight +y.
  Run(200, 2000, 100);
  EXPECT_GT(p->velocity.y, 9.9f);  // now heading for the moved target
}

TEST_F(ProjectileFlight, GroundFollowingRidesTheGround) {
  kit::ProjectileDesc d = Moving(2, 5.0f);
  d.radius = 0.5f;
  Use({d});
  g_log.slope = 0.25f;
  ProjectileInstance* p = Launch(0, 0, P(40, 0, 7));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->velocity.z, 0.0f);
  Run(100, 1000, 100);
  EXPECT_NEAR(p->pathPosition.x, 5.0f, 1e-4f);
  // The speed is spent horizontally, so x is 5 after one second despite the climb. The height is
  // 1.25 of ground, 0.5 of radius and 0.01 of clearance, 1.76 in all; the target's height of 7
  // plays no part.
  EXPECT_NEAR(p->pathPosition.z, 0.25f * 5.0f + 0.5f + 0.01f, 1e-4f);
  EXPECT_GT(g_log.stopped, 0);  // it tells the game about the ground it crosses
}

TEST_F(ProjectileFlight, HalfCircleReachesTheTargetHalfWayThroughItsLifetime) {
  // The speed covers the whole circle in the lifetime: the far side, the
  // target, comes at half of it.
  Use({Moving(3, 1.0f, 2000)});
  ProjectileInstance* p = Launch(0, 0, P(10, 0, 0));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->launchPosition.x, 5.0f);  // the centre
  // A circle of radius 5 is about 31.4 long, which over 2 s means a speed near 15.7. Ticks of 10
  // ms keep each step to about 0.16, and longer ones would drift further from the circle.
  for (uint32_t t = 10; t <= 1000; t += 10) {
    ProjectileEngine::Tick(t);
    const float r = std::hypot(p->pathPosition.x - 5.0f, p->pathPosition.y);
    ASSERT_NEAR(r, 5.0f, 0.5f) << t;  // the tangent steps drift outwards a little
  }
  EXPECT_NEAR(p->pathPosition.x, 10.0f, 0.5f);
  EXPECT_NEAR(p->pathPosition.y, 0.0f, 0.5f);
}

TEST_F(ProjectileFlight, DegenerateAimsKeepTheVelocityFinite) {
  kit::ProjectileDesc unfixed = Moving(0, 0.0f);
  unfixed.motion[0].fixedAngle = 0;
  Use({Moving(0, 10.0f), unfixed, Moving(1, 0.0f), Moving(4, 10.0f), Moving(2, 10.0f), Moving(3, 10.0f)});
  // Each aim leaves something undefined: a target at the launch point has no direction, one
  // straight above has no horizontal part, and types 1 and 2 have no speed to divide by.
  const struct {
    int32_t type;
    Z_Vector target;
  } cases[] = {
      {0, P(0, 0, 0)}, {0, P(0, 0, 5)}, {1, P(10, 0, 0)}, {1, P(0, 0, 0)}, {2, P(0, 0, 0)},
      {3, P(0, 0, 0)}, {4, P(0, 0, 9)}, {5, P(0, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    ProjectileInstance* p = Launch(c.type, 0, c.target);
    ASSERT_NE(p, nullptr);
    Run(50, 500, 50);
    for (float v : {p->velocity.x, p->velocity.y, p->velocity.z, p->position.x, p->position.y, p->position.z})
      EXPECT_TRUE(std::isfinite(v));
    ProjectileEngine::ClearAll();
  }
}

TEST_F(ProjectileFlight, SpinAccumulatesOverFinishedKeysAndFreezesAtTheFirstImpact) {
  kit::ProjectileDesc d = Moving(1, 1.0f, 5000);
  kit::ProjectileTransformDesc a, b;
  a.time = 1000.0f;
  a.spinASpeed[0] = 90.0f;
  b.time = 2000.0f;
  b.spinASpeed[0] = 270.0f;
  d.transform = {a, b};
  Use({d});
  ProjectileInstance* p = Launch(0, 0, P(100, 0, 0));
  ASSERT_NE(p, nullptr);
  // The stored angle takes in a stretch of spin only when its key is reached, so it is still 0 at
  // 1900. The 180 at 2000 equals the mean speed (90 + 270) / 2 over the one second between the
  // keys.
  Run(100, 1900, 100);
  EXPECT_EQ(p->transform.angleA, 0.0f);
  ProjectileEngine::Tick(2000);
  EXPECT_NEAR(p->transform.angleA, 180.0f, 1e-3f);
  const Z_Quaternion spinning = p->orientation;
  ProjectileEngine::Tick(2100);
  EXPECT_NE(p->orientation, spinning);
  // Once struck the spin no longer advances.
  g_log.strikeObjects = true;
  ProjectileEngine::Tick(2200);
  g_log.strikeObjects = false;
  EXPECT_EQ(p->firstImpactTime, 2200u);
  const Z_Quaternion frozen = p->orientation;
  // The strike lasted for one tick only, so it is the recorded first impact, not a fresh hit, that
  // holds the orientation here.
  Run(2300, 3000, 100);
  EXPECT_EQ(p->orientation, frozen);
}

TEST_F(ProjectileFlight, WobbleAndSwayOfZeroLeaveTheKeyOffset) {
  kit::ProjectileDesc d = Moving(1, 4.0f);
  kit::ProjectileTransformDesc t;
  t.offset[2] = 0.5f;
  t.offsetScatter[2] = 0.5f;  // scattering a vector towards itself keeps it
  t.wobbleRate[0] = 360;
  t.swayAmplitude[0] = 1.0f;  // no wavelength: no sway
  d.transform = {t};
  kit::ProjectileDesc wobbling = d;
  wobbling.transform[0].wobbleAmplitude[0] = 0.25f;
  Use({d, wobbling});
  ProjectileInstance* still = Launch(0, 0, P(0, 50, 0));
  ProjectileInstance* wobbly = Launch(1, 0, P(0, 50, 0));
  Run(100, 700, 100);
  EXPECT_NEAR(still->offset.x, 0.0f, 1e-5f);
  EXPECT_NEAR(still->offset.z, 0.5f, 1e-5f);
  EXPECT_NEAR(still->position.z - still->pathPosition.z, 0.5f, 1e-5f);
  // The wobble circles the key offset in x and z, across the flight along y. Measuring the radius
  // keeps the check independent of the phase reached at 700 ms.
  const float dx = wobbly->offset.x, dz = wobbly->offset.z - 0.5f;
  EXPECT_NEAR(std::hypot(dx, dz), 0.25f, 1e-3f);
}

}  // namespace
