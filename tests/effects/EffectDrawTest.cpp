/*
 * Draws effect particles through a recording device and checks the calls, buffer offsets and
 * render states that result. The fixture brings up the rasterizer and the effect buffers; a test
 * then fills the system's draw list, with fake particles or by running a real effect, and Draw
 * sorts that list, joins neighbours of equal state and empties it. Both the list and the recorded
 * calls live on between frames, so they have to be cleared before being read again. The last tests
 * use the draw list alone, without a device.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "effects/Effect.h"
#include "effects/EffectBatchRenderer.h"
#include "effects/EffectDefinition.h"
#include "effects/EffectDefinitionCache.h"
#include "effects/EffectDrawFrame.h"
#include "effects/EffectDrawList.h"
#include "effects/EffectModelPool.h"
#include "effects/EffectDrawRecord.h"
#include "effects/EffectParticle.h"
#include "effects/EffectSystem.h"
#include "effects/EffectVertex.h"
#include "effects/EffectVisuals.h"
#include "effects/SpriteParticle.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_List.h"
#include "platform/GfxRecordingDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"
#include "tests/render/ModelInstanceFixture.h"
#include "tests/render/RasterizerTestSupport.h"
#include "tools/kit/KitEffect.h"

using platform::GfxCall;
using platform::GfxCallKind;
namespace GfxRS = platform::GfxRS;

namespace {

// A particle whose draw description and geometry the test chooses; its
// vertices carry its id in x so the written buffer can be read back.
class FakeParticle : public EffectParticle {
 public:
  uint32_t GetType() const override { return type; }
  void Update(uint32_t) override {}
  // Copies the fields that decide whether two neighbours may share a call; the batching tests
  // change them one at a time.
  void FillDrawDesc(uint32_t, EffectDrawRecord& d) override {
    d.texture = texture;
    d.addressMode = addressMode;
    d.batchKey = key;
    d.additive = additive;
    d.zWrite = zWrite;
    d.modelRecord = model;
  }
  // Indices count from the batch's first free vertex: with first = 8 and the default quad they are
  // 8, 9, 10, 11, 8, 9. They need not form a sensible shape, as only offsets are checked, but
  // vertices must not be 0 while indices is above 0.
  void WriteGeometry(EffectVertex* v, uint16_t* i, uint16_t first) override {
    for (uint32_t n = 0; n < vertices; ++n) v[n] = EffectVertex{float(id), 0, 0, 0, 0, 0, 0};
    for (uint32_t n = 0; n < indices; ++n) i[n] = uint16_t(first + n % vertices);
    writtenAt = first;
    ++writes;
  }
  void WriteModelRecord(EffectDrawRecord& r) override {
    r.modelColour = Z_Color(0xFF00FF00u);
    ++writes;
  }
  uint32_t VertexCount() const override { return vertices; }
  uint32_t IndexCount() const override { return indices; }
  uint32_t PrimitiveCount() const override { return indices / 3; }

  uint32_t type = kSprite;
  // The default is a quad: four vertices and six indices, hence two triangles. The expected
  // numbers in the tests build on this.
  uint32_t id = 0, vertices = 4, indices = 6;
  uint32_t texture = 1, addressMode = 0, key = 0;
  uint8_t additive = 0, zWrite = 0, model = 0;
  // writtenAt is the vertex offset within the batch and writes counts calls of either write
  // method, so writes == 0 means that the renderer passed the particle over.
  uint32_t writtenAt = 0, writes = 0;
};

struct Draw {
  uint32_t startIndex, primitives;
};

class EffectDraw : public testing::Test {
 protected:
  // The order is fixed: the recording system must be in place before Init creates the device from
  // it, and the effect buffers need that device. The asserts stop a test from running without
  // them.
  void SetUp() override {
    ErrorLog::Install();
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &window_));
    ASSERT_TRUE(EffectVisuals::Init());
    ASSERT_TRUE(EffectBatchRenderer::Instance().HasBuffers());
  }
  // Undoes SetUp in reverse. The draw list goes first because it holds pointers to the test's
  // particles, and the effect visuals go before the rasterizer whose device they use.
  void TearDown() override {
    system.ClearDrawList();
    EffectVisuals::Shutdown();
    Z_Rasterizer::Kill();
  }
  // The cast holds only because SetUp installed the recording system before Init.
  static platform::GfxRecordingDevice& Device() {
    return *static_cast<platform::GfxRecordingDevice*>(Z_Rasterizer::GetDevice());
  }
  // Particles queued nearest last, so the sort keeps the given order.
  FakeParticle* Add(FakeParticle p) {
    p.id = uint32_t(particles.size());
    particles.push_back(p);
    return &particles.back();
  }
  // Keys fall from the particle count to 1, so three particles get 3, 2 and 1. As the farthest is
  // drawn first, they are written in the order they were added.
  void Queue() {
    for (size_t i = 0; i < particles.size(); ++i)
      ASSERT_TRUE(system.AddToDrawList(&particles[i], float(particles.size() - i)));
  }
  // Calls are cleared after queueing and before drawing, so the recording holds this one frame. In
  // a recorded draw, c is taken as the start index and b as the number of primitives.
  std::vector<Draw> DrawFrame() {
    Queue();
    Device().ClearCalls();
    system.Draw(1000);
    std::vector<Draw> draws;
    for (const GfxCall& c : Device().Calls())
      if (c.kind == GfxCallKind::DrawIndexedPrimitive) draws.push_back({c.c, c.b});
    return draws;
  }
  // Looks at the calls since the last ClearCalls, which after DrawFrame means one frame.
  int DiscardLocks() const {
    int n = 0;
    for (const GfxCall& c : Device().Calls())
      if (c.kind == GfxCallKind::LockBuffer && (c.b & platform::GfxLock::Discard)) ++n;
    return n;
  }

  // Members are destroyed in reverse order, so the particles go before the system that may point
  // to them. TearDown has emptied the list by then.
  EffectSystem system;
  std::vector<FakeParticle> particles;

 private:
  int window_ = 0;
};

TEST_F(EffectDraw, EqualStateSharesOneCallAndADifferentTextureSplitsIt) {
  particles.reserve(8);
  for (int i = 0; i < 3; ++i) Add({});
  std::vector<Draw> draws = DrawFrame();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].startIndex, 0u);
  // Three quads of two triangles each in a single call.
  EXPECT_EQ(draws[0].primitives, 6u);
  // Indices are offset by the vertices written before each particle.
  EXPECT_EQ(particles[2].writtenAt, 8u);

  // Changing the middle particle gives three calls, not two: the first and third have equal state
  // but are not neighbours, and joining them would break the depth order.
  particles[1].texture = 2;
  draws = DrawFrame();
  ASSERT_EQ(draws.size(), 3u);
  // The start indices go on at 6 and 12, so a change of state splits the call but keeps filling
  // the same buffers.
  EXPECT_EQ(draws[1].startIndex, 6u);
  EXPECT_EQ(draws[2].startIndex, 12u);
  for (const Draw& d : draws) EXPECT_EQ(d.primitives, 2u);
}

TEST_F(EffectDraw, EachStateFieldSplitsTheCall) {
  struct Case {
    const char* name;
    void (*change)(FakeParticle&);
  } cases[] = {
      {"addressing", [](FakeParticle& p) { p.addressMode = 3; }},
      {"batch key", [](FakeParticle& p) { p.key = 0xFF808080u; }},
      {"additive", [](FakeParticle& p) { p.additive = 1; }},
      {"depth writes", [](FakeParticle& p) { p.zWrite = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    particles.clear();
    particles.reserve(2);
    Add({});
    // Both particles start out equal and only the second is changed, so two calls can come only
    // from the one field named. The reference stays valid because room for two was reserved.
    c.change(*Add({}));
    EXPECT_EQ(DrawFrame().size(), 2u);
    EXPECT_EQ(system.GetDrawCount(), 0u);
  }
}

TEST_F(EffectDraw, FullBuffersStartANewBatch) {
  // 255 quads fill 1020 vertices; the 256th would reach 1024 exactly.
  particles.reserve(300);
  // The capacity is not used to the last vertex: a quad that would end at 1024 goes to the next
  // batch. The first call thus has 255 * 2 = 510 triangles, and particle 255 starts again at
  // vertex 0.
  for (int i = 0; i < 256; ++i) Add({});
  std::vector<Draw> draws = DrawFrame();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].primitives, 510u);
  EXPECT_EQ(draws[1].startIndex, 0u);
  EXPECT_EQ(draws[1].primitives, 2u);
  EXPECT_EQ(particles[255].writtenAt, 0u);
  EXPECT_EQ(DiscardLocks(), 4);  // both buffers, twice

  // Indices run out first: 3 vertices and 9 indices each, 227 fill 2043.
  particles.clear();
  // Here 227 particles need only 681 vertices, so the vertex limit plays no part. The 228th would
  // bring the indices to 2043 + 9 = 2052 and therefore opens a second batch.
  for (int i = 0; i < 228; ++i) {
    FakeParticle p;
    p.vertices = 3;
    p.indices = 9;
    Add(p);
  }
  draws = DrawFrame();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].primitives, 227u * 3u);
  EXPECT_EQ(draws[1].primitives, 3u);
}

TEST_F(EffectDraw, LightsAndOversizedParticlesDrawNothingAndTheListEmpties) {
  FakeParticle light;
  light.type = EffectParticle::kLight;
  Add(light);
  // A light has nothing to draw but must still leave the list, or it would be queued twice in the
  // next frame.
  EXPECT_TRUE(DrawFrame().empty());
  EXPECT_EQ(particles[0].writes, 0u);
  EXPECT_EQ(system.GetDrawCount(), 0u);

  // Larger than the buffers: skipped, the rest drawn.
  particles.clear();
  particles.reserve(3);
  FakeParticle huge;
  huge.vertices = EffectBatchRenderer::kVertexCapacity + 1;
  Add({});
  Add(huge);
  Add({});
  const std::vector<Draw> draws = DrawFrame();
  ASSERT_EQ(draws.size(), 1u);
  // Both quads share one call, so a skipped particle does not split the batch around it.
  EXPECT_EQ(draws[0].primitives, 4u);
  EXPECT_EQ(particles[1].writes, 0u);
}

TEST_F(EffectDraw, RunningOutOfRecordsDropsTheRestOfTheFrame) {
  // Alternating textures need a record each: 512 are drawn, the rest not.
  particles.reserve(600);
  for (int i = 0; i < 600; ++i) {
    FakeParticle p;
    // One vertex and three indices keep the buffers from filling first: 512 particles use 512
    // vertices and 1536 indices, so it is the records that run out.
    p.vertices = 1;
    p.indices = 3;
    p.texture = 1 + uint32_t(i % 2);
    Add(p);
  }
  const std::vector<Draw> draws = DrawFrame();
  EXPECT_EQ(draws.size(), EffectBatchRenderer::kRecordCount);
  // Particle 511 is the 512th and gets the last record; particle 512 finds none and is not
  // written. The list and the records must both be released at the end, or the next frame would
  // start short.
  EXPECT_EQ(particles[511].writes, 1u);
  EXPECT_EQ(particles[512].writes, 0u);
  EXPECT_EQ(system.GetDrawCount(), 0u);
  EXPECT_EQ(EffectBatchRenderer::Instance().FreeRecordCount(), EffectBatchRenderer::kRecordCount);
}

TEST_F(EffectDraw, SortsFarthestFirst) {
  particles.reserve(3);
  for (int i = 0; i < 3; ++i) Add({});
  const float keys[] = {4.0f, 9.0f, 1.0f};
  // Queues by hand, because DrawFrame would give the particles falling keys and hide the sort.
  for (size_t i = 0; i < 3; ++i) ASSERT_TRUE(system.AddToDrawList(&particles[i], keys[i]));
  system.Draw(0);
  // Written in order 1, 0, 2: their vertex offsets tell.
  EXPECT_EQ(particles[1].writtenAt, 0u);
  EXPECT_EQ(particles[0].writtenAt, 4u);
  EXPECT_EQ(particles[2].writtenAt, 8u);
}

TEST_F(EffectDraw, StatesAreRestoredAndBlendFollowsTheRecord) {
  particles.reserve(2);
  Add({});
  FakeParticle additive;
  additive.additive = 1;
  additive.zWrite = 1;
  Add(additive);
  // Distinctive states before the draw.
  Z_Rasterizer::SetCullMode(platform::GfxCull::Clockwise);
  Z_Rasterizer::EnableLighting(true);
  Z_Rasterizer::EnableAlphaBlend(false);
  Z_Rasterizer::EnableAlphaTest(true);
  Z_Rasterizer::EnableNormalizingNormals(true);
  Z_Rasterizer::EnableZWrites(true);
  Z_Rasterizer::SetBlendModes(platform::GfxBlend::One, platform::GfxBlend::Zero);
  // A copy taken by value; a reference would follow the draw and compare the state with itself.
  const platform::GfxStateBlock before = Device().State();

  std::vector<std::pair<uint32_t, uint32_t>> blendAtDraw;  // destination blend, depth writes
  // Runs at each draw call and sees the states in force at that moment, which are gone again once
  // Draw returns. It refers to locals of this test, so nothing may be drawn after they end.
  Device().SetDrawHook([&](const GfxCall&) {
    const auto& rs = Device().State().renderStates;
    blendAtDraw.push_back({rs[GfxRS::DestBlend], rs[GfxRS::ZWriteEnable]});
    EXPECT_EQ(rs[GfxRS::CullMode], platform::GfxCull::None);
    EXPECT_EQ(rs[GfxRS::Lighting], 0u);
    EXPECT_EQ(rs[GfxRS::AlphaBlendEnable], 1u);
    EXPECT_EQ(rs[GfxRS::AlphaTestEnable], 0u);
    EXPECT_EQ(rs[GfxRS::SrcBlend], platform::GfxBlend::SrcAlpha);
  });
  ASSERT_EQ(DrawFrame().size(), 2u);
  ASSERT_EQ(blendAtDraw.size(), 2u);
  // The ordinary particle blends by inverse source alpha without depth writes. The additive one
  // adds to the target and writes depth as it asked, so both settings must change between two
  // calls of one frame.
  EXPECT_EQ(blendAtDraw[0], std::make_pair(uint32_t(platform::GfxBlend::InvSrcAlpha), 0u));
  EXPECT_EQ(blendAtDraw[1], std::make_pair(uint32_t(platform::GfxBlend::One), 1u));
  for (uint32_t state : {GfxRS::CullMode, GfxRS::Lighting, GfxRS::AlphaBlendEnable, GfxRS::AlphaTestEnable,
                         GfxRS::NormalizeNormals, GfxRS::ZWriteEnable, GfxRS::SrcBlend, GfxRS::DestBlend})
    EXPECT_EQ(Device().State().renderStates[state], before.renderStates[state]) << state;
}

TEST_F(EffectDraw, AFailedLockDrawsNothingYetEmptiesTheListAndRestoresStates) {
  particles.reserve(2);
  Add({});
  Add({});
  Z_Rasterizer::EnableZWrites(true);
  // Refuses the next lock only, so the frame after this one can draw without any reset.
  Device().FailNext(GfxCallKind::LockBuffer, platform::GFXERR_INVALIDCALL);
  EXPECT_TRUE(DrawFrame().empty());
  EXPECT_EQ(system.GetDrawCount(), 0u);
  EXPECT_EQ(particles[0].writes, 0u);
  EXPECT_EQ(Device().State().renderStates[GfxRS::ZWriteEnable], 1u);
  EXPECT_EQ(EffectBatchRenderer::Instance().FreeRecordCount(), EffectBatchRenderer::kRecordCount);
  // The next frame draws again.
  EXPECT_EQ(DrawFrame().size(), 1u);

  // A lock refused after a mid-frame flush ends the frame there.
  particles.clear();
  particles.reserve(300);
  for (int i = 0; i < 300; ++i) Add({});
  // The failure is armed from inside the first draw call, so the first batch gets through and the
  // lock for the second is refused. Of 300 quads, the 255 in the first batch are drawn and the
  // rest are dropped.
  Device().SetDrawHook([&](const GfxCall&) { Device().FailNext(GfxCallKind::LockBuffer, platform::GFXERR_INVALIDCALL); });
  EXPECT_EQ(DrawFrame().size(), 1u);
  EXPECT_EQ(particles[256].writes, 0u);
  EXPECT_EQ(system.GetDrawCount(), 0u);
}

// Keeps what each flush of the effect render context drew.
struct CountingQueue : RecordingDrawTarget {
  // Takes the count before the base class flushes, since the draws may no longer be there
  // afterwards.
  void Flush() override {
    drawn.push_back(uint32_t(draws.size()));
    RecordingDrawTarget::Flush();
  }
  std::vector<uint32_t> drawn;
};

TEST_F(EffectDraw, AModelParticleUpdatesTintsAndRendersItsPooledInstance) {
  constexpr uint32_t kModelEntry = 12;
  modelfix::MemorySource source;
  source.entries[kModelEntry] = kit::WriteModel(modelfix::Child());
  source.paths[u"child.zms"] = kit::WriteMesh(kit::MakeBoxMesh({0, 0, 0, 1}, {0.2f, 0.2f, 0.2f, 0}, 0xFFFF0000u));
  CountingQueue queue;
  EffectModelPool& pool = EffectModelPool::Instance();
  pool.Context().AttachDrawQueue(&queue);
  const Z_RenderContext::Archives archives;
  const Z_RenderContext::Settings settings{0x212, 6100, 1};
  // Missing archives must be refused, and the refusal must not stop the valid call that follows.
  EXPECT_FALSE(pool.InitRenderContext(nullptr, &settings, 0));
  ASSERT_TRUE(pool.InitRenderContext(&archives, &settings, 0));
  // All four caches are pointed at the same memory source, so the model, its mesh and whatever
  // else it names are found there and not on disk.
  pool.Context().ModelDataCache().SetSource(&source);
  pool.Context().MeshCache().SetSource(&source);
  pool.Context().SkeletonCache().SetSource(&source);
  pool.Context().WeightsCache().SetSource(&source);
  pool.Init();
  // Must be installed before the definition is read: the read itself takes the instance, which is
  // why the pool counts one in use before any effect exists.
  EffectDefinition::SetModelSource(&pool);

  // One sprite whose key shows the model, tinted.
  kit::EffectDesc d;
  // Effect and particle both last far longer than the 20 time units the test runs, so nothing
  // expires before it is drawn.
  d.duration = 100000;
  kit::SpriteDesc sprite;
  sprite.base.life = 100000;
  // One default motion key is needed because the reader refuses a sprite without any.
  sprite.base.motion.keys.push_back({});
  kit::SpriteKeyDesc key;
  key.visualKind = 1;
  key.modelId = kModelEntry;
  key.colour = 0xFF2040C0u;
  key.size[2] = 3.0f;
  sprite.keys.push_back(key);
  d.sprites.push_back(sprite);
  kit::EmitterDesc e;
  e.base.emissionMode = 2;
  // At most one live particle, so there is a single entry to draw and it must be the sprite under
  // test.
  e.base.maxLiveParticles = 1;
  kit::SpawnKeyDesc k;
  k.parameter1 = 0.0f;
  k.choiceCount = 1;
  k.records[0] = 0;
  e.base.spawnKeys.push_back(k);
  e.transformKeys.push_back({});
  d.emitters.push_back(e);
  EffectDefinition* def = EffectDefinitionCache::Instance().CreateEmpty();
  const std::vector<uint8_t> bytes = kit::BuildEffect(d);
  Z_ByteReader in(bytes.data(), bytes.size());
  ASSERT_TRUE(def->Read(in));
  EXPECT_EQ(pool.UsedCount(), 1u);

  Effect* effect = system.CreateEffect(def, false);
  ASSERT_TRUE(effect);
  effect->position = Z_Vector{5.0f, 6.0f, 7.0f, 1.0f};
  effect->Start(0);
  system.Update(10);
  system.Update(20);
  ASSERT_EQ(system.GetDrawCount(), 1u);
  Z_ModelInstance* model = nullptr;
  // The cast to a sprite is valid because the effect has no other kind of particle. Reading the
  // model here, before Draw empties the list, is the last chance to get it that way.
  system.ForEachDrawn([&](const EffectParticle* p) { model = static_cast<const SpriteParticle*>(p)->GetModel(); });
  ASSERT_TRUE(model);
  EXPECT_EQ(pool.ModelIdOf(model), int32_t(kModelEntry));

  Device().ClearCalls();
  system.Draw(20);
  // Updated to the frame's time at the particle, tinted, drawn and flushed.
  EXPECT_EQ(model->GetUpdateTime(), 20u);
  ASSERT_TRUE(model->GetColorOverride(0));
  EXPECT_EQ(model->GetColorOverride(0)->modes[0], 1);
  EXPECT_EQ(model->GetColorOverride(0)->colours[0].ToColor(), 0xFF2040C0u);
  ASSERT_EQ(queue.drawn.size(), 1u);
  EXPECT_GT(queue.drawn[0], 0u);
  EXPECT_EQ(Device().Count(GfxCallKind::DrawIndexedPrimitive), 0);  // no particle range drawn

  // The order matters. The effect goes before the definition it uses, and the definition must
  // return its instance while the pool is still installed and alive. Only then is the source
  // removed and the pool cleared. The queue is a local object, so it is detached, and the visuals
  // are brought up again because TearDown shuts them down.
  system.DestroyAll();
  EffectVisuals::Shutdown();  // the definition gives its model back
  EXPECT_EQ(pool.UsedCount(), 0u);
  EffectDefinition::SetModelSource(nullptr);
  pool.Clear();
  pool.Reset();
  pool.Context().AttachDrawQueue(nullptr);
  ASSERT_TRUE(EffectVisuals::Init());
}

TEST_F(EffectDraw, ASpriteWritesItsQuadOrTriangleAboutItsPositionInItsTurnedFrame) {
  struct Case {
    uint32_t shape;
    std::vector<std::pair<float, float>> corners;  // size 2 by 4: half extents 1 and 2
    std::vector<uint16_t> indices;
  };
  // Indices start at 7, the first vertex passed below. The quad's triangles share the edge 8-9 and
  // turn the same way. Shape 1 keeps the 2 by 4 extent but sits a quarter of it lower on both
  // axes: -1 - 0.5 = -1.5 and -2 - 1 = -3.
  const Case cases[] = {{0, {{-1.0f, -2.0f}, {1.0f, -2.0f}, {-1.0f, 2.0f}, {1.0f, 2.0f}}, {7, 8, 9, 8, 10, 9}},
                        {2, {{-1.0f, -2.0f}, {1.0f, -2.0f}, {0.0f, 2.0f}}, {7, 8, 9}},  // the apex
                        {1, {{-1.5f, -3.0f}, {0.5f, -3.0f}, {-1.5f, 1.0f}}, {7, 8, 9}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    kit::EffectDesc d;
    d.duration = 100000;
    kit::SpriteDesc sprite;
    sprite.base.life = 100000;
    // Motion words are raw 32-bit values, so a float is given by its bit pattern; this one is 0.5.
    sprite.base.motion.words[4] = 0x3F000000u;  // word 5: turned in the view plane by 0.5
    sprite.base.motion.keys.push_back({});
    kit::SpriteKeyDesc key;
    key.size[0] = 2.0f;
    key.size[1] = 4.0f;
    key.colour = 0x80FFC040u;
    key.uv.shape = c.shape;
    sprite.keys.push_back(key);
    d.sprites.push_back(sprite);
    kit::EmitterDesc e;
    e.base.emissionMode = 2;
    e.base.life = 100000;
    e.base.maxLiveParticles = 1;
    kit::SpawnKeyDesc k;
    k.choiceCount = 1;
    k.records[0] = 0;
    e.base.spawnKeys.push_back(k);
    e.transformKeys.push_back({});
    d.emitters.push_back(e);
    const std::vector<uint8_t> bytes = kit::BuildEffect(d);
    Z_ByteReader in(bytes.data(), bytes.size());
    EffectDefinition* def = EffectDefinitionCache::Instance().CreateEmpty();
    ASSERT_TRUE(def->Read(in));
    Effect* effect = system.CreateEffect(def, false);
    effect->position = Z_Vector{3.0f, -1.0f, 2.0f, 1.0f};
    effect->Start(0);
    system.Update(40);
    const SpriteParticle* p = nullptr;
    system.ForEachDrawn([&](const EffectParticle* q) { p = static_cast<const SpriteParticle*>(q); });
    ASSERT_TRUE(p);
    // Exact equality holds because the default motion key does not turn the sprite during the
    // update. If the angle drifted, the frame built below would no longer match the sprite's.
    ASSERT_EQ(p->GetAngle(), 0.5f);
    Z_Vector right, up, forward;
    Z_Rasterizer::GetCameraRightVector(right);
    Z_Rasterizer::GetCameraUpVector(up);
    Z_Rasterizer::GetCameraForwardVector(forward);
    // The expected corners come from the same frame class and the current camera, so the test
    // checks which corners are written, not the frame's own arithmetic. It also makes exact float
    // comparison possible.
    EffectDrawFrame frame = EffectDrawFrame::CameraFacing(right, up, forward);
    frame.TurnInPlane(0.5f);
    EffectVertex v[4] = {};
    uint16_t i[6] = {};
    // The draw list hands out const pointers while writing geometry is not const; the particle
    // itself was not created const. A first vertex other than 0 reveals indices written without
    // the offset.
    const_cast<SpriteParticle*>(p)->WriteGeometry(v, i, 7);
    uint32_t counts[3];
    p->GeometryCounts(counts[0], counts[1], counts[2]);
    EXPECT_EQ(counts[0], c.corners.size());
    EXPECT_EQ(counts[1], c.indices.size());
    EXPECT_EQ(counts[2], c.indices.size() / 3);
    EXPECT_EQ(std::vector<uint16_t>(i, i + c.indices.size()), c.indices);
    for (size_t n = 0; n < c.corners.size(); ++n) {
      const Z_Vector want = frame.Point(p->motion.worldPosition, c.corners[n].first, c.corners[n].second);
      EXPECT_EQ(v[n].x, want.x) << n;
      EXPECT_EQ(v[n].y, want.y) << n;
      EXPECT_EQ(v[n].z, want.z) << n;
      EXPECT_EQ(v[n].diffuse, 0x80FFC040u) << n;
    }
    // The next shape needs a fresh start: with the old effect or its queued particle still around,
    // the search for the drawn sprite could find the wrong one.
    system.DestroyEffect(effect);
    system.ClearDrawList();
  }
}

}  // namespace

// The draw list's array sort must give every particle the place sorting a
// linked list of the particles by their keys gives it, equal keys included
// (the draw order of equal distances shows on screen).
TEST(EffectDrawList, SortsAsTheLinkedListSortDoesEqualKeysIncluded) {
  struct Case {
    const char* name;
    uint32_t count;
    float (*key)(uint32_t i);
  };
  // Products of unsigned numbers wrap at 2^32 by definition, so the scattered keys are the same on
  // every run. In "few values" the keys repeat as 0, 4, 3, 2, 1, and in "falling with one tie"
  // particle 150 gets 851, the same as particle 149.
  const Case cases[] = {
      {"two equal", 2, [](uint32_t) { return 1.0f; }},
      {"nine rising", 9, [](uint32_t i) { return float(i); }},
      {"ten falling", 10, [](uint32_t i) { return float(100 - i); }},
      {"eleven with ties", 11, [](uint32_t i) { return float(i % 3); }},
      {"all equal", 200, [](uint32_t) { return 5.0f; }},
      {"few values", 1000, [](uint32_t i) { return float((i * 7919u) % 5u); }},
      {"scattered", 10000, [](uint32_t i) { return float((i * 2654435761u) % 100003u) * 0.25f; }},
      {"scattered with ties", 10000, [](uint32_t i) { return float((i * 2654435761u) % 97u); }},
      {"with unordered keys", 500, [](uint32_t i) { return i % 37 == 0 ? std::numeric_limits<float>::quiet_NaN() : float((i * 31u) % 11u); }},
      // Already in order: left as they are only where the sort would leave them.
      {"long falling", 10000, [](uint32_t i) { return float(20000 - i); }},
      {"falling with one tie", 300, [](uint32_t i) { return float(1000 - i + (i == 150)); }},
      {"equal, then falling", 300, [](uint32_t i) { return i < 200 ? 1000.0f : float(1200 - i); }},
      {"falling around an unordered key", 300, [](uint32_t i) { return i == 150 ? std::numeric_limits<float>::quiet_NaN() : float(1000 - i); }},
      {"rising at the end", 300, [](uint32_t i) { return i == 299 ? 5000.0f : float(1000 - i); }},
      {"an unordered key among equal ones", 300, [](uint32_t i) { return i == 0 ? std::numeric_limits<float>::quiet_NaN() : 2.0f; }},
      {"equal zeros of both signs", 300, [](uint32_t i) { return i % 2 ? -0.0f : 0.0f; }},
  };
  for (const Case& c : cases) {
    // Created at full size at once, because both lists keep pointers into the vector.
    std::vector<FakeParticle> particles(c.count);
    Z_List<FakeParticle> linked;
    linked.Init(c.count, 0);
    EffectDrawList flat;
    flat.Reserve(c.count);
    for (uint32_t i = 0; i < c.count; ++i) {
      particles[i].id = i;
      particles[i].cameraDistance = c.key(i);
      ASSERT_NE(linked.Add(&particles[i]), nullptr);
      ASSERT_TRUE(flat.Add(&particles[i], c.key(i)));
    }
    // An unordered key compares as neither smaller nor larger, so it counts as equal to every
    // other. The expected order then depends on the steps of the sort, and the array sort has to
    // arrive at the same one.
    linked.SetCompare([](const FakeParticle* a, const FakeParticle* b) {
      return a->cameraDistance < b->cameraDistance ? -1 : (b->cameraDistance < a->cameraDistance ? 1 : 0);
    });
    linked.Sort(false);
    flat.SortFarthestFirst();
    // Ids are compared, not keys: particles with equal keys could change places without the keys
    // showing it.
    std::vector<uint32_t> want, got;
    for (auto* n = linked.Head(); n; n = n->next) want.push_back(n->value->id);
    for (const EffectDrawList::Entry& e : flat) got.push_back(static_cast<const FakeParticle*>(flat.ParticleOf(e))->id);
    EXPECT_EQ(got, want) << c.name;
  }
}

// A full list refuses more; removing an effect's particles keeps the others
// in order, also when more are added afterwards.
TEST(EffectDrawList, FullRefusesAndRemovingAnEffectKeepsTheRestInOrder) {
  std::vector<FakeParticle> particles(5);
  // Serve only as two different owners; neither effect is started.
  Effect effects[2];
  Effect* a = &effects[0];
  Effect* b = &effects[1];
  EffectDrawList list;
  list.Reserve(4);
  for (uint32_t i = 0; i < 4; ++i) {
    particles[i].id = i;
    // Odd ids belong to a and even ones to b, so the removal takes 1 and 3 out from between the
    // others and leaves no block that could simply be cut off.
    particles[i].effect = i % 2 ? a : b;
    ASSERT_TRUE(list.Add(&particles[i], float(i)));
  }
  EXPECT_FALSE(list.Add(&particles[4], 9.0f));
  EXPECT_FALSE(list.Add(nullptr, 1.0f));
  list.Reserve(8);  // growing keeps what is queued
  EXPECT_EQ(list.Count(), 4u);
  list.RemoveEffect(a);
  particles[4].id = 4;
  ASSERT_TRUE(list.Add(&particles[4], 4.0f));  // after a removal: the others stay
  std::vector<uint32_t> ids;
  for (const EffectDrawList::Entry& e : list) ids.push_back(static_cast<const FakeParticle*>(list.ParticleOf(e))->id);
  // The list is read without sorting, so this is the order of adding: 0 and 2 close up and 4 joins
  // behind them.
  EXPECT_EQ(ids, (std::vector<uint32_t>{0, 2, 4}));
}
