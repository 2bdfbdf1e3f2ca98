#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/Effect.h"
#include "effects/EffectDefinition.h"
#include "effects/EffectDefinitionCache.h"
#include "effects/EffectDrawRecord.h"
#include "effects/EffectEmitterBase.h"
#include "effects/EffectSystem.h"
#include "effects/EffectVertex.h"
#include "effects/EffectVisuals.h"
#include "effects/TrailNodeParticle.h"
#include "effects/TrailParticle.h"
#include "foundation/Z_ByteReader.h"
#include "tools/kit/KitEffect.h"

namespace {

using namespace kit;

void ViewPoint(Z_Vector& eye) { eye = Z_Vector{0.0f, -20.0f, 5.0f, 1.0f}; }
bool AllInView(const Z_Vector&, float) { return true; }

// One trail, made at the start by an emitter that runs on, leaving nodes of record 0.
EffectDesc TrailEffect(uint32_t interval, uint32_t trailLife, uint32_t nodeLife, uint32_t sides = 2) {
  EffectDesc d;
  d.duration = 1000000;
  TrailNodeDesc node;
  node.base.life = nodeLife;
  node.base.motion.keys.push_back({});
  node.keys.push_back({});
  d.trailNodes.push_back(node);
  TrailDesc trail;
  trail.base.life = trailLife;
  trail.sideCount = sides;
  trail.base.motion.keys.push_back({});
  TrailKeyDesc key;
  key.nodeInterval = interval;
  key.nodeChoiceCount = 1;
  key.nodeRecords[0] = 0;
  trail.keys.push_back(key);
  d.trails.push_back(trail);
  EmitterDesc e;
  e.base.particleKind = 4;
  e.base.emissionMode = 1;
  e.base.life = 4000000000u;
  e.base.maxLiveParticles = 1;
  SpawnKeyDesc k;
  k.spawnInterval = 1000;
  k.choiceCount = 1;
  k.records[0] = 0;
  e.base.spawnKeys.push_back(k);
  e.transformKeys.push_back({});
  d.emitters.push_back(e);
  return d;
}

class Trails : public testing::Test {
 protected:
  void SetUp() override {
    EffectSystem::SetViewServices(ViewPoint, AllInView);
    ASSERT_TRUE(EffectVisuals::Init());
  }
  void TearDown() override {
    system.DestroyAll();
    EffectVisuals::Shutdown();
    EffectSystem::SetViewServices(nullptr, nullptr);
  }
  Effect* Play(const EffectDesc& desc, uint32_t at = 0) {
    EffectDefinition* d = EffectDefinitionCache::Instance().CreateEmpty();
    const std::vector<uint8_t> bytes = BuildEffect(desc);
    Z_ByteReader in(bytes.data(), bytes.size());
    if (!d || !d->Read(in)) return nullptr;
    Effect* e = system.CreateEffect(d, false);
    if (e) e->Start(at);
    // The emitter makes its trail in this update; the trail runs from the next.
    system.Update(at + 1);
    return e;
  }
  static TrailParticle* TrailOf(Effect* e) {
    EffectEmitterBase* em = e ? e->GetEmitter(0) : nullptr;
    return em && em->FirstParticle() ? static_cast<TrailParticle*>(em->FirstParticle()) : nullptr;
  }
  EffectSystem system;
};

TEST_F(Trails, AZeroIntervalLeavesOneNodePerMillisecond) {
  Effect* e = Play(TrailEffect(0, 100000, 100000));
  ASSERT_TRUE(e);
  system.Update(11);
  TrailParticle* t = TrailOf(e);
  ASSERT_TRUE(t);
  const uint32_t first = t->NodeCount();
  system.Update(51);
  EXPECT_EQ(t->NodeCount() - first, 40u);
  EXPECT_EQ(t->GetNodeClock(), 51u);
  // Each node chains to the one before it.
  for (uint32_t i = 1; i < t->NodeCount(); ++i) EXPECT_EQ(t->NodeAt(i)->older, t->NodeAt(i - 1));
  EXPECT_EQ(t->HeadAnchor()->older, t->NewestNode());
}

TEST_F(Trails, AFullTrailMakesNoNodeUntilOneDies) {
  Effect* e = Play(TrailEffect(1, 100000000, 400));
  ASSERT_TRUE(e);
  system.Update(300);
  TrailParticle* t = TrailOf(e);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->NodeCount(), TrailParticle::kMaxNodes);
  EXPECT_EQ(t->GetNodeClock(), 300u);
  const TrailNodeParticle* oldest = t->NodeAt(0);
  const uint32_t born = oldest->startTime;
  system.Update(399 + born);
  EXPECT_EQ(t->NodeCount(), TrailParticle::kMaxNodes);
  // The oldest dies at 400 ms of age: one node takes its place.
  system.Update(400 + born);
  EXPECT_EQ(t->NodeCount(), TrailParticle::kMaxNodes);
  EXPECT_NE(t->NodeAt(0)->startTime, born);
  EXPECT_EQ(t->NewestNode()->startTime, 400u + born - 1u);
}

TEST_F(Trails, AFullTrailMovesItsClockToTheLimitAtOnce) {
  // A long life with a 1 ms interval: stepping to the limit would take billions of steps.
  EffectDesc d = TrailEffect(1, 2000000000u, 2000000000u);
  d.duration = 2000000000u;
  Effect* e = Play(d);
  ASSERT_TRUE(e);
  system.Update(300);
  system.Update(1500000000u);
  TrailParticle* t = TrailOf(e);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->GetNodeClock(), 1500000000u);
  EXPECT_EQ(t->NodeCount(), TrailParticle::kMaxNodes);
}

TEST_F(Trails, TravelToTargetTakesItsLifeFromTheNodeSpeed) {
  for (float speed : {0.0f, 10.0f}) {
    SCOPED_TRACE(speed);
    EffectDesc d = TrailEffect(10, 1234, 1000);
    d.trails[0].travelMode = 2;
    d.trails[0].keys[0].nodeSpeed = speed;
    EffectDefinition* def = EffectDefinitionCache::Instance().CreateEmpty();
    const std::vector<uint8_t> bytes = BuildEffect(d);
    Z_ByteReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(def->Read(in));
    Effect* e = system.CreateEffect(def, false);
    e->target = Z_Vector{20.0f, 0.0f, 0.0f, 1.0f};
    e->Start(5000);
    system.Update(5001);
    TrailParticle* t = TrailOf(e);
    ASSERT_TRUE(t);
    // 20 units at 10 a second: 2000 ms; without a speed the record's life stays.
    EXPECT_EQ(t->life, speed > 0.0f ? 2000u : 1234u);
    system.DestroyEffect(e);
  }
}

TEST_F(Trails, NodeRecordsOutsideTheDefinitionMakeNoNode) {
  EffectDesc d = TrailEffect(5, 10000, 10000);
  d.trails[0].keys[0].nodeRecords[0] = 3;  // one node record only
  d.trails[0].base.linkedMode = 1;
  d.trails[0].base.linked[0] = 9;  // no such trail record
  Effect* e = Play(d);
  ASSERT_TRUE(e);
  system.Update(100);
  TrailParticle* t = TrailOf(e);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->NodeCount(), 0u);
  EXPECT_EQ(t->HeadAnchor(), nullptr);
  const TrailRecord* before = t->GetRecord();
  t->SpawnLinked(100, 100, uint32_t(-1));
  EXPECT_EQ(t->GetRecord(), before);
  EXPECT_FALSE(t->dead);
}

TEST_F(Trails, CurveParameterStaysInItsRange) {
  struct Case {
    uint32_t t, last, now;
    float expected;
  } cases[] = {{10, 10, 20, 1.0f}, {15, 10, 20, 1.5f}, {20, 10, 20, 2.0f}, {20, 20, 20, 2.0f}};
  for (const Case& c : cases) EXPECT_EQ(TrailParticle::CurveParameter(c.t, c.last, c.now), c.expected) << c.t;
}

// The index list of one segment, relative to its first vertex.
std::vector<uint16_t> SegmentIndices(TrailNodeParticle* node) {
  std::vector<EffectVertex> v(node->VertexCount());
  std::vector<uint16_t> i(node->IndexCount());
  node->WriteGeometry(v.data(), i.data(), 100);
  for (uint16_t& x : i) x = uint16_t(x - 100);
  return i;
}

TEST_F(Trails, RibbonsAndTubesIndexTheirSegments) {
  struct Case {
    uint32_t sides, vertices, primitives;
    std::vector<uint16_t> indices;  // empty: not listed
  } cases[] = {
      {2, 6, 2, {0, 1, 2, 1, 3, 2}},
      {3, 8, 6, {0, 1, 4, 1, 5, 4, 1, 2, 5, 2, 6, 5, 7, 6, 3, 6, 2, 3}},
      {6, 14, 12, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sides);
    Effect* e = Play(TrailEffect(10, 100000, 100000, c.sides));
    ASSERT_TRUE(e);
    system.Update(100);
    TrailParticle* t = TrailOf(e);
    ASSERT_TRUE(t);
    ASSERT_GE(t->NodeCount(), 3u);
    TrailNodeParticle* n = t->NodeAt(2);
    ASSERT_TRUE(n->older);
    EXPECT_EQ(n->VertexCount(), c.vertices);
    EXPECT_EQ(n->IndexCount(), 3 * c.primitives);
    EXPECT_EQ(n->PrimitiveCount(), c.primitives);
    if (!c.indices.empty()) {
      EXPECT_EQ(SegmentIndices(n), c.indices);
    }
    EffectDrawRecord desc;
    n->FillDrawDesc(100, desc);
    EXPECT_EQ(desc.zWrite, c.sides > 2);
    // The oldest node has nothing to join and counts nothing.
    EXPECT_EQ(t->NodeAt(0)->older, nullptr);
    EXPECT_EQ(t->NodeAt(0)->VertexCount(), 0u);
    system.DestroyEffect(e);
  }
}

TEST_F(Trails, StoppedTrailsFadeOutAndGiveEverythingBack) {
  const uint32_t freeNodes = EffectVisuals::FreeTrailNodeCount();
  const uint32_t freeTrails = EffectVisuals::FreeTrailCount();
  Effect* e = Play(TrailEffect(10, 100000, 300));
  ASSERT_TRUE(e);
  system.Update(200);
  TrailParticle* t = TrailOf(e);
  ASSERT_TRUE(t);
  EXPECT_GT(t->NodeCount(), 10u);
  e->GetEmitter(0)->Stop(200);
  EXPECT_FALSE(t->IsStarted());
  for (uint32_t now = 210; now < 1000; now += 10) system.Update(now);
  // Every node died, the trail with them, and each went home.
  EXPECT_TRUE(!e->GetEmitter(0) || e->GetEmitter(0)->GetParticleCount() == 0u);
  EXPECT_EQ(EffectVisuals::FreeTrailNodeCount(), freeNodes);
  EXPECT_EQ(EffectVisuals::FreeTrailCount(), freeTrails);
}

TEST_F(Trails, NodesAreOfferedForDrawingWithTheirKeys) {
  Effect* e = Play(TrailEffect(10, 100000, 100000));
  ASSERT_TRUE(e);
  system.Update(100);
  system.Update(105);  // makes the node of 100 ms, offered from the next update
  TrailParticle* t = TrailOf(e);
  ASSERT_TRUE(t);
  uint32_t nodes = 0, trails = 0;
  system.ForEachDrawn([&](const EffectParticle* p) {
    nodes += p->GetType() == EffectParticle::kTrailNode;
    trails += p->GetType() == EffectParticle::kTrail;
  });
  EXPECT_EQ(trails, 0u);
  // The nodes there before this update with an older neighbour (all but the
  // oldest), and the head anchor.
  EXPECT_EQ(nodes, (t->NodeCount() - 1 - 1) + 1);
  system.ClearDrawList();
}

TEST_F(Trails, ARestartAfterBeingUnseenKeepsTheChainOnLiveNodes) {
  Effect* e = Play(TrailEffect(10, 100000, 150));
  ASSERT_TRUE(e);
  system.Update(100);
  system.Update(200);  // the oldest nodes die: the next is linked to the tail anchor
  TrailParticle* t = TrailOf(e);
  ASSERT_TRUE(t);
  e->SetVisible(false);
  system.Update(300);
  e->SetVisible(true);
  system.Update(320);  // not drawn last time: the trail starts again with new anchors
  ASSERT_GT(t->NodeCount(), 1u);
  for (uint32_t i = 0; i < t->NodeCount(); ++i) {
    const TrailNodeParticle* older = t->NodeAt(i)->older;
    const bool known = !older || older == t->TailAnchor() || (i > 0 && older == t->NodeAt(i - 1));
    EXPECT_TRUE(known) << i;
  }
}

bool Finite(const Z_Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST_F(Trails, DegenerateTrailsStayFinite) {
  struct Case {
    const char* name;
    uint32_t travelMode;
    float nodeSpeed;
    uint32_t interval;
  } cases[] = {
      // The target sits on the trail: nodes sit on their neighbours.
      {"target on the head", 2, 5.0f, 1},
      // One node at most: the head anchor joins the tail anchor at the node clock.
      {"no node falls due", 0, 0.0f, 4000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EffectDesc d = TrailEffect(c.interval, 100000, 100000, 3);
    d.trails[0].travelMode = c.travelMode;
    d.trails[0].continuous = 1;
    d.trails[0].keys[0].nodeSpeed = c.nodeSpeed;
    Effect* e = Play(d);
    ASSERT_TRUE(e);
    e->target = e->position;
    for (uint32_t now = 2; now < 400; now += 7) {
      system.Update(now);
      TrailParticle* t = TrailOf(e);
      if (!t) break;
      for (TrailNodeParticle* n : {t->HeadAnchor(), t->TailAnchor()}) {
        if (!n) continue;
        EXPECT_TRUE(std::isfinite(n->texturePosition)) << now;
        EXPECT_TRUE(Finite(n->Position())) << now;
      }
      for (uint32_t i = 0; i < t->NodeCount(); ++i) EXPECT_TRUE(Finite(t->NodeAt(i)->Position())) << now;
    }
    system.DestroyEffect(e);
  }
}

}  // namespace
