/*
 * Strikes projectiles on demand and checks what follows: bounces, stops, fades, events, sounds and
 * the lifetime of visual objects. While g_log.strikeObjects is set, ticks report a hit wherever
 * the projectile is, so tests choose the time of impact instead of flying to a surface. The impact
 * mode in the type description selects the response, and the outcome is read from the projectile's
 * state and velocity, from g_log and from visuals_. Tests that look at visuals_ pass true as the
 * second argument of Use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/ProjectileType.h"
#include "effects/ToolScriptExecutor.h"
#include "tests/effects/ProjectileTestSupport.h"

namespace {

using namespace projectile_test;

// A counting handler in the last slot of the event table.
constexpr uint32_t kCountingSlot = 48;
// Kept at namespace scope because the handler is a plain function with no object to count in. The
// value outlives a test, so SetUp and the event cases set it back to 0.
int g_dispatched = 0;
uint32_t g_dispatchedOwner = ToolScriptExecutor::kNoOwner;
int32_t CountDispatch(const uint8_t*, uint32_t, uint32_t owner) {
  ++g_dispatched;
  g_dispatchedOwner = owner;
  return 0;
}
// The first byte is the slot number, which is how a dispatched event reaches CountDispatch.
const std::vector<uint8_t> kEvent = {uint8_t(kCountingSlot), 0, 0, 0, 5};

class ProjectileImpacts : public ProjectileFixture {
 protected:
  // A fatal assertion here makes the test framework skip the test body, so no test runs without an
  // event table.
  void SetUp() override {
    ToolScriptExecutor::RegisterHandler(kCountingSlot, CountDispatch);
    ASSERT_TRUE(ToolScriptExecutor::CreateTable(ToolScriptExecutor::kSlotCount));
    g_dispatched = 0;
  }
  // The registered handlers are cleared separately from the table, so CountDispatch does not stay
  // registered for later tests. The base fixture is taken down last.
  void TearDown() override {
    ToolScriptExecutor::Shutdown();
    ToolScriptExecutor::ClearRegisteredHandlers();
    ProjectileFixture::TearDown();
  }
};

// A straight shot falling towards the ground at 45 degrees.
kit::ProjectileDesc Falling(uint32_t mode) {
  // The hit limit of 100 is far above the bounce limit of 4, so the bounce limit decides when the
  // projectile stops unless a test lowers the hit limit. The second value of each damping and
  // bounce pair is 0, which lets the tests expect exactly half the speed and exactly 4 bounces.
  kit::ProjectileDesc d = Moving(1, 10.0f, 20000);
  d.hitLimit[0] = 100;
  d.defaultImpact.mode = mode;
  d.defaultImpact.damping[0] = 0.5f;
  d.defaultImpact.damping[1] = 0.0f;
  d.defaultImpact.bounceLimit[0] = 4;
  d.defaultImpact.bounceLimit[1] = 0;
  return d;
}

TEST_F(ProjectileImpacts, FourBouncesThenAStopAtTheFifthImpact) {
  Use({Falling(0)});
  ProjectileInstance* p = ProjectileEngine::Launch(0, 0, P(100, 0, 0), P(0, 0, 100));
  ASSERT_NE(p, nullptr);
  const float speed = p->velocity.Length();
  g_log.strikeObjects = true;
  ProjectileEngine::Tick(100);
  EXPECT_EQ(g_log.impacts, 1);  // the game hears of the first impact only
  EXPECT_EQ(p->state, uint32_t(ProjectileInstance::kStruck));
  EXPECT_GT(p->velocity.z, 0.0f);  // reflected off the ground's normal
  EXPECT_NEAR(p->velocity.Length(), speed * 0.5f, 1e-3f);
  // Each tick is one more impact: bounces two to four fall at 200, 300 and 400, and the speed
  // halves each time, from 10 at launch to about 0.6. The fifth impact, at 500, finds the bounces
  // used up.
  Run(200, 400, 100);
  EXPECT_EQ(p->bounceCount, 4u);
  EXPECT_EQ(p->state, uint32_t(ProjectileInstance::kStruck));
  ProjectileEngine::Tick(500);
  EXPECT_EQ(p->state, uint32_t(ProjectileInstance::kStopped));
  EXPECT_EQ(p->stopTime, 500u);
  EXPECT_TRUE(p->velocity.IsZero());
  // The surface normal is asked for at all five impacts, including the one that stops the
  // projectile, while the game is told of an impact once.
  EXPECT_EQ(g_log.normals, 5);
  EXPECT_EQ(g_log.impacts, 1);
}

TEST_F(ProjectileImpacts, AHitLimitDrawnAsZeroStopsAtTheFirstImpactUnlessTheResponseMovedOn) {
  kit::ProjectileDesc bounce = Falling(0), ricochet = Falling(1);
  bounce.hitLimit[0] = ricochet.hitLimit[0] = 0;
  ricochet.defaultImpact.drop[0] = 2.0f;
  Use({bounce, ricochet});
  g_log.strikeObjects = true;
  ProjectileInstance* a = ProjectileEngine::Launch(0, 0, P(100, 0, 0), P(0, 0, 100));
  ProjectileInstance* b = ProjectileEngine::Launch(1, 0, P(100, 0, 0), P(0, 0, 100));
  ProjectileEngine::Tick(100);
  // A drawn limit of 0 is raised to 1, so the first impact already reaches it. The bounce is
  // stopped by that, but the ricochet has gone over to dropping by then and the limit leaves that
  // state alone.
  EXPECT_EQ(a->hitLimit, 1u);
  EXPECT_EQ(a->state, uint32_t(ProjectileInstance::kStopped));
  EXPECT_EQ(b->state, uint32_t(ProjectileInstance::kDropping));
}

TEST_F(ProjectileImpacts, EachResponse) {
  kit::ProjectileDesc ricochet = Falling(1), handOff = Falling(2), deflect = Falling(3), flatBounce = Falling(0);
  ricochet.defaultImpact.angle[0] = 90;  // any reflection is taken
  ricochet.defaultImpact.drop[0] = 3.0f;
  handOff.defaultImpact.handOff = 42;
  deflect.defaultImpact.angle[0] = 60;
  Use({ricochet, handOff, deflect, flatBounce});
  g_log.strikeObjects = true;

  // Ricochet: reflected, and with a horizontal speed of at least 1 it flies on.
  ProjectileInstance* p = ProjectileEngine::Launch(0, 0, P(100, 0, 0), P(0, 0, 100));
  // The shot comes in with about 7.07 of horizontal speed; even halved by the damping that is
  // about 3.5, well over the 1 needed to fly on.
  ProjectileEngine::Tick(100);
  EXPECT_EQ(g_log.normals, 1);
  EXPECT_GT(p->velocity.z, 0.0f);
  EXPECT_EQ(p->state, uint32_t(ProjectileInstance::kStruck));
  // Strikes stay switched on throughout, so a projectile left over from one case would be hit
  // again in the next and disturb its counts.
  ProjectileEngine::ClearAll();
  // Straight down: the reflection has no horizontal speed, so it drops.
  p = ProjectileEngine::Launch(0, 0, P(0, 0, 0), P(0, 0, 100));
  ProjectileEngine::Tick(100);
  EXPECT_EQ(p->state, uint32_t(ProjectileInstance::kDropping));
  // The fall speed is the drop value of 3 from the description, not what is left of the flight
  // speed.
  EXPECT_EQ(p->velocity.z, -3.0f);
  ProjectileEngine::ClearAll();

  p = ProjectileEngine::Launch(1, 0, P(100, 0, 0), P(0, 0, 100));
  ProjectileEngine::Tick(100);
  EXPECT_EQ(g_log.handOffs, 1);
  EXPECT_EQ(g_log.handOffValue, 42);
  ProjectileEngine::ClearAll();

  p = ProjectileEngine::Launch(2, 0, P(100, 0, 0), P(0, 0, 100));
  const Z_Vector before = p->velocity;
  ProjectileEngine::Tick(100);
  EXPECT_NEAR(p->velocity.Length(), before.Length(), 1e-3f);
  // Only the angle between the old and new directions is checked, not the side it turned to. The
  // speed is kept although the description has a damping of 0.5.
  const float cosine = Z_Vector::Dot(before, p->velocity) / (before.Length() * p->velocity.Length());
  EXPECT_NEAR(cosine, 0.5f, 2e-3f);  // turned by 60 degrees
  ProjectileEngine::ClearAll();

  // A zero normal skips the reflection: only the damping applies.
  g_log.normal = Z_Vector{0, 0, 0, 0};
  p = ProjectileEngine::Launch(3, 0, P(100, 0, 0), P(0, 0, 100));
  const Z_Vector v0 = p->velocity;
  ProjectileEngine::Tick(100);
  // Without a reflection z keeps its sign: about -7.07 becomes about -3.54, so the projectile is
  // still falling.
  EXPECT_NEAR(p->velocity.x, v0.x * 0.5f, 1e-4f);
  EXPECT_NEAR(p->velocity.z, v0.z * 0.5f, 1e-4f);
  EXPECT_TRUE(std::isfinite(p->velocity.x));
}

TEST_F(ProjectileImpacts, LingerAndFade) {
  kit::ProjectileDesc now = Falling(4), slow = Falling(4);
  now.hitLimit[0] = slow.hitLimit[0] = 1;
  slow.defaultImpact.linger[0] = 1.0f;
  slow.defaultImpact.fade[0] = 1.0f;
  kit::ProjectileVisualDesc model;
  model.kind = 0;
  model.resource = 3;
  slow.visual = {model};
  Use({now, slow}, true);
  g_log.strikeObjects = true;
  ProjectileInstance* a = ProjectileEngine::Launch(0, 0, P(100, 0, 0), P(0, 0, 100));
  ProjectileEngine::Tick(100);
  g_log.strikeObjects = false;
  EXPECT_EQ(a->state, uint32_t(ProjectileInstance::kStopped));
  // With no linger and no fade the end still takes separate ticks: stopped at 100, finished at
  // 200, then removed and its type released at 300. The pointer may be read up to the finished
  // state.
  ProjectileEngine::Tick(200);
  EXPECT_EQ(a->state, uint32_t(ProjectileInstance::kFinished));
  EXPECT_EQ(g_log.released, 0);
  ProjectileEngine::Tick(300);
  EXPECT_EQ(ProjectileEngine::LiveCount(), 0u);
  EXPECT_EQ(g_log.released, 1);

  g_log.strikeObjects = true;
  ProjectileInstance* b = ProjectileEngine::Launch(1, 1000, P(100, 0, 0), P(0, 0, 100));
  ProjectileEngine::Tick(1100);  // stops at age 100
  g_log.strikeObjects = false;
  ProjectileEngine::Tick(2100);  // lingering: opacity untouched
  EXPECT_EQ(visuals_.opacity, 1.0f);
  // The stop came at 1100, one second of linger ends at 2100 and the fade runs to 3100, so 2600
  // gives an opacity of 1 - 500 / 1000 = 0.5.
  ProjectileEngine::Tick(2600);  // half-way through the fade
  EXPECT_NEAR(visuals_.opacity, 0.5f, 1e-6f);
  EXPECT_EQ(b->state, uint32_t(ProjectileInstance::kStopped));
  ProjectileEngine::Tick(3100);
  EXPECT_EQ(visuals_.opacity, 0.0f);
  EXPECT_EQ(b->state, uint32_t(ProjectileInstance::kFinished));
  // The finished projectile keeps its model, at opacity 0, until this tick removes it.
  ProjectileEngine::Tick(3200);
  EXPECT_EQ(visuals_.models, 0);
}

TEST_F(ProjectileImpacts, FlightEvents) {
  kit::ProjectileDesc d = Moving(1, 1.0f, 10000);
  kit::ProjectileEventDesc atZero, atOne, every, zeroInterval, near;
  atZero.eventSwitch = atOne.eventSwitch = every.eventSwitch = zeroInterval.eventSwitch = near.eventSwitch = 0;
  atZero.eventBytes = atOne.eventBytes = every.eventBytes = zeroInterval.eventBytes = near.eventBytes = kEvent;
  atOne.seconds[0] = 1;
  // Trigger 0 fires once after its delay, 1 repeats at its interval and 2 goes by the distance to
  // the target. The fields not set here keep their defaults, which is how zeroInterval gets its
  // interval of 0.
  every.trigger = zeroInterval.trigger = 1;
  every.seconds[0] = 1;
  near.trigger = 2;
  near.distance[0] = 2.0f;
  const struct {
    const char* what;
    kit::ProjectileEventDesc event;
    int fires;
  } cases[] = {
      {"once at 0: the first tick", atZero, 1},
      {"once at 1 s, with a tick ending exactly there", atOne, 1},
      {"every second over 3.5 s", every, 3},
      {"an interval drawn to 0: every tick", zeroInterval, 7},
      {"near the target: within 2 of it", near, 6},
  };
  // One type is built for each case, in the same order, so the case index also serves as the type
  // number at launch.
  std::vector<kit::ProjectileDesc> types;
  for (const auto& c : cases) {
    types.push_back(d);
    types.back().events = {c.event};
  }
  Use(types);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    g_dispatched = 0;
    ProjectileInstance* p = ProjectileEngine::Launch(int32_t(i), 0, P(3, 0, 0), P(0, 0, 0));
    ASSERT_NE(p, nullptr);
    // Seven ticks end at 0.5 to 3.5 s. At speed 1 towards a target 3 away the distances are 2.5,
    // 2, 1.5, 1, 0.5, 0 and 0.5; six of them are within 2, as exactly 2 counts. The one-second
    // interval falls due at 1, 2 and 3 s, giving three.
    Run(500, 3500, 500);
    EXPECT_EQ(g_dispatched, cases[i].fires);
    if (g_dispatched) {
      // Without a game record the event has no owner to name.
      EXPECT_EQ(g_dispatchedOwner, ToolScriptExecutor::kNoOwner);
    }
    ProjectileEngine::ClearAll();
  }
}

TEST_F(ProjectileImpacts, ImpactEventsSoundsAndEffects) {
  kit::ProjectileDesc d = Falling(0);
  d.defaultImpact.eventSwitch = 0;
  d.defaultImpact.eventBytes = kEvent;
  d.defaultImpact.soundId = 7;
  d.defaultImpact.effectType = 2;
  d.defaultImpact.impactEventId = 9;
  Use({d}, true);
  g_log.strikeObjects = true;
  ProjectileEngine::Launch(0, 0, P(100, 0, 0), P(0, 0, 100));
  // Both copies are advanced twice, in turn and with strikes on, so a sound or effect started
  // separately by each copy would show up as a count above 1.
  ProjectileEngine::UpdatePresentation(50);
  ProjectileEngine::Tick(100);
  ProjectileEngine::UpdatePresentation(150);
  ProjectileEngine::Tick(200);
  // The animation event runs at every impact of the simulation copy; the
  // sound, effect and event id belong to the copy that shows the impact
  // first, and the presentation copy has had its own flight since the first.
  EXPECT_EQ(g_dispatched, 2);
  EXPECT_EQ(visuals_.sounds, 1);
  EXPECT_EQ(ProjectileEngine::ImpactEffectCount(), 1u);
  EXPECT_EQ(g_log.impactEvents, 1);
  // Finished impact effects are destroyed by the next tick.
  visuals_.finished = true;
  g_log.strikeObjects = false;
  // Setting the flag destroys nothing by itself; the tick notices it and lets the effect go.
  ProjectileEngine::Tick(300);
  EXPECT_EQ(ProjectileEngine::ImpactEffectCount(), 0u);
  EXPECT_EQ(visuals_.effects, 0);
}

TEST_F(ProjectileImpacts, TheSimulationCopyOwnsEveryVisualObject) {
  kit::ProjectileDesc d = Moving(1, 2.0f);
  kit::ProjectileVisualDesc a, b;
  a.kind = 0;
  a.resource = 1;
  // Both slot effects are still made, which the count of 2 after the launch confirms.
  a.slots = {{5, 1, 0}, {6, 9, 0}};  // the second joint is beyond the model's bones
  b = a;
  b.time = 500.0f;
  b.kind = 1;
  b.resource = 3;
  b.slots = {{5, 1, 0}, {8, -1, 0}};
  d.visual = {a, b};
  d.useJoint = 1;
  d.joint = 1;
  Use({d}, true);
  ProjectileInstance* p = ProjectileEngine::Launch(0, 0, P(100, 0, 0), P(0, 0, 0));
  EXPECT_EQ(visuals_.models, 1);
  EXPECT_EQ(visuals_.effects, 2);
  // These updates end at 384, before the second key at 500, so they must not change any visual.
  // The simulation has not ticked yet and its copy still supplies what is drawn.
  for (uint32_t t = 16; t < 400; t += 16) ProjectileEngine::UpdatePresentation(t);
  ProjectileEngine::Draw(400);
  EXPECT_EQ(visuals_.drawn, 1);
  EXPECT_EQ(visuals_.created, 2);  // the presentation copy made nothing of its own
  ProjectileEngine::Tick(100);
  // The hit tests follow joint 1 (2 above the projectile).
  Z_Vector from{}, to{};
  p->CollisionSegment(from, to);
  EXPECT_NEAR(to.z - p->position.z, 2.0f, 1e-5f);
  // Slot 0 is the same in both keys and keeps its effect. Slot 1 changes from 6 to 8 and the key
  // brings an effect of its own, so two are made and one is destroyed: 2 + 2 = 4 created, 4 - 1 =
  // 3 alive.
  ProjectileEngine::Tick(600);  // the effect key: the model goes, slot 1 changes, slot 0 stays
  EXPECT_EQ(visuals_.models, 0);
  EXPECT_EQ(visuals_.effects, 3);
  EXPECT_EQ(visuals_.created, 4);
  // Clearing in mid-flight must also give back the slot effects and the key's own effect, with no
  // further tick to do it.
  ProjectileEngine::ClearAll();
  EXPECT_EQ(visuals_.models, 0);
  EXPECT_EQ(visuals_.effects, 0);
}

}  // namespace
