// Particle motion: integration, drag, turbulence, attraction and what happens
// at the ground, on records built in memory and a flat ground through the hooks.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "effects/Effect.h"
#include "effects/EffectGroundHooks.h"
#include "effects/EffectParticle.h"
#include "effects/GroundCollisionQuery.h"
#include "effects/MotionRecord.h"
#include "effects/ParticleMotion.h"

namespace {

// A record with one key at time 0, shaped by the caller.
struct OneKeyRecord {
  explicit OneKeyRecord(uint32_t groundMode = 0) {
    record.words[3] = groundMode;
    record.keys.Prepare(1);
    record.keys.track.Insert(&record.keys.keys[0], 0.0f);
  }
  MotionKey& Key() { return record.keys.keys[0]; }
  MotionRecord record;
};

// The owner a motion kills or links at its contacts.
class RecordingParticle : public EffectParticle {
 public:
  uint32_t GetType() const override { return kSprite; }
  void Update(uint32_t) override {}
  void Kill(uint32_t now, uint32_t end, uint32_t index, bool) override {
    dead = true;
    kills.push_back({now, end, index});
  }
  void SpawnLinked(uint32_t now, uint32_t end, uint32_t index) override { links.push_back({now, end, index}); }
  struct Call {
    uint32_t now, end, index;
  };
  std::vector<Call> kills, links;
};

// Flat ground at z = 0 whose every query hits at the step's end, with the
// share of the step and the surface kind the test sets.
float g_fraction = 1.0f;
bool HitAlways(GroundCollisionQuery& q) {
  q.contact = Z_Vector{q.to.x, q.to.y, 0.0f, 1.0f};
  q.normal = Z_Vector{0.0f, 0.0f, 1.0f, 0.0f};
  q.stepFraction = g_fraction;
  q.surfaceKind = 3;
  return true;
}
float HeightAboveFlat(const Z_Vector& p, float radius) { return p.z - radius - 0.01f; }

class Ground : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fraction = 1.0f;
    EffectGroundHooks::Set(HitAlways, HeightAboveFlat, nullptr);
  }
  void TearDown() override { EffectGroundHooks::Set(nullptr, nullptr, nullptr); }
};

TEST(ParticleMotion, FallsFourPointNineUnitsInOneSecond) {
  OneKeyRecord r;
  r.Key().parameters[6] = 1.0f;  // gravity factor
  ParticleMotion m;
  m.Start(&r.record, 5000, 0, false, true);
  Z_Vector normal{};
  for (uint32_t t = 10; t <= 1000; t += 10) m.Update(t, 0.0f, normal, nullptr);
  EXPECT_NEAR(m.worldPosition.z, -4.9f, 1e-3f);
  EXPECT_NEAR(m.velocity.z, -9.8f, 1e-3f);
}

TEST(ParticleMotion, DragIsNotClampedAtZero) {
  OneKeyRecord r;
  r.Key().parameters[10] = 2.0f;  // drag per second
  ParticleMotion m;
  m.Start(&r.record, 5000, 0, false, true);
  m.velocity = Z_Vector{1.0f, 0.0f, 0.0f, 0.0f};
  Z_Vector normal{};
  m.Update(600, 0.0f, normal, nullptr);
  EXPECT_NEAR(m.velocity.x, -0.2f, 1e-5f);
}

// The direction follows its tilt angles from update to update, also when
// they change after it was first turned (and again when they change back),
// and an update puts it back after someone else wrote it (a sub-emitter born
// from a particle takes over that particle's direction).
TEST(ParticleMotion, TheDirectionFollowsItsTilt) {
  OneKeyRecord r;
  ParticleMotion m;
  m.Start(&r.record, 5000, 0, false, true);
  Z_Vector normal{};
  struct Step {
    float aboutZ, aboutX;  // parameters 3 and 5
    Z_Vector expected;
    bool writtenBefore;    // the direction set from outside before the update
  };
  const float quarter = 1.5707964f;
  const Step steps[] = {{0.0f, 0.0f, {0, 1, 0, 0}, false},
                        {0.0f, 0.0f, {0, 1, 0, 0}, false},
                        {0.0f, 0.0f, {0, 1, 0, 0}, true},
                        {quarter, 0.0f, {-1, 0, 0, 0}, false},
                        {quarter, 0.0f, {-1, 0, 0, 0}, true},
                        {0.0f, quarter, {0, 0, 1, 0}, false},
                        {0.0f, 0.0f, {0, 1, 0, 0}, false}};
  uint32_t t = 0;
  for (const Step& s : steps) {
    r.Key().parameters[2] = s.aboutZ;
    r.Key().parameters[4] = s.aboutX;
    if (s.writtenBefore) m.direction = Z_Vector{0.6f, 0.0f, 0.8f, 0.0f};
    m.Update(t += 10, 0.0f, normal, nullptr);
    EXPECT_NEAR(std::fabs(m.direction.x), std::fabs(s.expected.x), 1e-3f) << t;
    EXPECT_NEAR(m.direction.y, s.expected.y, 1e-3f) << t;
    EXPECT_NEAR(std::fabs(m.direction.z), std::fabs(s.expected.z), 1e-3f) << t;
  }
}

// The remembered key lookup answers as the plain one for each record and
// fraction asked, whichever was asked before.
TEST(ParticleMotion, TheRememberedKeyFollowsTheRecordAndTheFraction) {
  MotionRecord two;
  two.keys.Prepare(2);
  two.keys.keys[0].time = 0.0f;
  two.keys.keys[1].time = 0.5f;
  two.keys.track.Insert(&two.keys.keys[0], 0.0f);
  two.keys.track.Insert(&two.keys.keys[1], 0.5f);
  OneKeyRecord one;
  ParticleMotion m;
  struct Ask {
    const MotionRecord* record;
    float fraction;
  };
  const Ask asks[] = {{&two, 0.25f}, {&two, 0.25f}, {&two, 0.75f}, {&one.record, 0.75f},
                      {&two, 0.75f}, {&two, 0.25f}, {nullptr, 0.25f}, {&two, 0.25f}};
  for (const Ask& a : asks) {
    const MotionKey* wantNext = nullptr;
    const MotionKey* gotNext = nullptr;
    float wantG = -1.0f, gotG = -2.0f;
    const MotionKey& want = ParticleMotion::KeyAt(a.record, a.fraction, &wantNext, &wantG);
    const MotionKey& got = m.KeyAtRemembered(a.record, a.fraction, &gotNext, &gotG);
    EXPECT_EQ(&got, &want) << a.fraction;
    EXPECT_EQ(gotNext, wantNext) << a.fraction;
    EXPECT_EQ(gotG, wantG) << a.fraction;
  }
}

TEST(ParticleMotion, ThePhaseWrapsAsTheRemainderDoesBitForBit) {
  const float inf = std::numeric_limits<float>::infinity();
  const float xs[] = {0.0f,  -0.0f, 0.25f, 0.99999994f, 1.0f, 1.00000012f, 1.5f, 1.99999988f, 2.0f,
                      3.75f, 1e20f, -0.25f, -1.5f,      inf,  -inf,        NAN,  1e-45f};
  for (float x : xs) {
    const float want = std::fmod(x, 1.0f), got = ParticleMotion::WrapPhase(x);
    EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want)) << x;
  }
}

TEST(ParticleMotion, TheOffsetFadesFromTheOldTurbulenceToTheNew) {
  OneKeyRecord r;
  r.Key().parameter28 = 4.0f;
  r.Key().parameter29 = 250;
  ParticleMotion m;
  m.Start(&r.record, 100000, 0, false, true);
  Z_Vector normal{};
  m.Update(260, 0.0f, normal, nullptr);  // a new turbulence from here
  ASSERT_EQ(m.lastTurbulenceTime, 260u);
  ASSERT_FALSE(m.previousTurbulence == m.turbulence);
  for (uint32_t t : {300u, 385u, 500u}) {
    m.Update(t, 0.0f, normal, nullptr);
    Z_Vector want = m.turbulence;
    VectorLerpClamped(m.previousTurbulence, m.turbulence, want, float(t - 260) / 250.0f);
    EXPECT_EQ(m.offset.x, want.x) << t;
    EXPECT_EQ(m.offset.y, want.y) << t;
    EXPECT_EQ(m.offset.z, want.z) << t;
  }
}

TEST(ParticleMotion, TurbulenceIsDrawnOnlyWhileThereIsTimeToFadeIt) {
  OneKeyRecord r;
  r.Key().parameter28 = 4.0f;
  r.Key().parameter29 = 250;
  ParticleMotion m;
  m.Start(&r.record, 1000, 0, false, true);
  Z_Vector normal{};
  std::vector<std::pair<uint32_t, bool>> changes;  // age, turbulence drawn
  for (uint32_t t = 10; t < 1000; t += 10) {
    const uint32_t before = m.lastTurbulenceTime;
    m.Update(t, 0.0f, normal, nullptr);
    if (m.lastTurbulenceTime != before) changes.push_back({t, !m.turbulence.IsZero()});
  }
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0], std::make_pair(260u, true));
  EXPECT_EQ(changes[1], std::make_pair(520u, true));
  EXPECT_EQ(changes[2], std::make_pair(780u, false));  // past 1000 - 1.5 x 250
}

TEST(ParticleMotion, ArrivalAtTheEffectTargetKillsAtOnce) {
  OneKeyRecord r;
  r.record.words[2] = 4;  // toward the effect's target, die on arrival
  Effect effect;
  effect.target = Z_Vector{0.05f, 0.0f, 0.0f, 1.0f};
  effect.targetRadius = 0.1f;
  RecordingParticle p;
  p.motion.Start(&r.record, 5000, 100, false, true);
  p.motion.effect = &effect;
  Z_Vector normal{};
  p.motion.Update(110, 0.0f, normal, &p);
  ASSERT_EQ(p.kills.size(), 1u);
  EXPECT_EQ(p.kills[0].end, 109u);
  EXPECT_EQ(p.kills[0].index, uint32_t(-1));
}

TEST_F(Ground, BounceLossTable) {
  OneKeyRecord r(2);
  r.record.words[8] = std::bit_cast<uint32_t>(0.5f);  // loss at the first bounce
  r.record.words[10] = 5;                              // maximum bounces
  ParticleMotion m;
  m.Start(&r.record, 100000, 0, false, true);
  m.velocity = Z_Vector{0.0f, 0.0f, -1000.0f, 0.0f};
  Z_Vector normal{};
  const float kept[] = {0.4f, 0.3f, 0.2f, 0.1f, 0.0f, 0.0f, 0.0f};
  uint32_t t = 0;
  for (float k : kept) {
    const float before = m.velocity.Length();
    m.Update(t += 10, 0.0f, normal, nullptr);
    if (before > 0.0f) {
      EXPECT_NEAR(m.velocity.Length() / before, k, 1e-4f) << "bounce " << m.bounceCount;
    }
    EXPECT_LE(m.bounceCount, 5u);
  }
  EXPECT_EQ(m.bounceLoss, 1.0f);
  EXPECT_TRUE(m.velocity.IsZero());
}

TEST_F(Ground, ContactTimesOfDyingParticles) {
  struct Case {
    float fraction;
    uint32_t expectedEnd;
  };
  // A quick hit dies at the update's own time; a hit half way through the
  // 33 ms step dies at its middle, truncated to the millisecond.
  for (const Case c : {Case{1.0f, 1033}, Case{0.5f, 1016}}) {
    g_fraction = c.fraction;
    OneKeyRecord r(1);
    RecordingParticle p;
    p.motion.Start(&r.record, 5000, 1000, false, true);
    p.motion.velocity = Z_Vector{0.0f, 0.0f, -1.0f, 0.0f};
    Z_Vector normal{};
    p.motion.Update(1033, 0.0f, normal, &p);
    ASSERT_EQ(p.kills.size(), 1u);
    EXPECT_EQ(p.kills[0].now, 1033u);
    EXPECT_EQ(p.kills[0].end, c.expectedEnd);
    EXPECT_EQ(p.kills[0].index, 3u);  // the surface kind
  }
}

TEST_F(Ground, FreezingLinksAtTheContactAndStaysPut) {
  g_fraction = 0.5f;
  OneKeyRecord r(5);
  RecordingParticle p;
  p.motion.Start(&r.record, 5000, 0, false, true);
  p.motion.velocity = Z_Vector{3.0f, 0.0f, -1.0f, 0.0f};
  Z_Vector normal{};
  p.motion.Update(100, 0.0f, normal, &p);
  ASSERT_EQ(p.links.size(), 1u);
  EXPECT_EQ(p.links[0].end, 50u);
  EXPECT_TRUE(p.motion.frozen);
  const Z_Vector at = p.motion.worldPosition;
  p.motion.Update(200, 0.0f, normal, &p);
  EXPECT_EQ(p.motion.worldPosition, at);
}

// Parameters that would divide by zero leave every value finite.
TEST_F(Ground, DegenerateParametersStayFinite) {
  OneKeyRecord r(2);
  r.record.words[10] = 0;  // no bounces allowed: each bounce loses everything
  r.Key().parameters[19] = 0.0f;  // wobble period 0
  r.Key().parameters[21] = 1.0f;
  r.Key().parameter29 = 0;        // turbulence interval 0
  r.Key().parameter28 = 1.0f;
  r.record.words[1] = 2;          // wobble offset
  ParticleMotion m;
  m.Start(&r.record, 0, 0, false, true);  // life 0
  m.velocity = Z_Vector{1.0f, 2.0f, -3.0f, 0.0f};
  Z_Vector normal{};
  for (uint32_t t = 16; t < 200; t += 16) m.Update(t, 0.1f, normal, nullptr);
  for (float v : {m.worldPosition.x, m.worldPosition.y, m.worldPosition.z, m.velocity.x, m.velocity.y, m.velocity.z,
                  m.wobblePhase, m.bounceLoss, m.offset.x, m.offset.y, m.offset.z})
    EXPECT_TRUE(std::isfinite(v));
  EXPECT_EQ(m.wobblePhase, 0.0f);
  EXPECT_EQ(m.bounceLoss, 1.0f);
}

}  // namespace
