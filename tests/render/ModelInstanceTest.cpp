#include <gtest/gtest.h>

#include <map>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_OrientedBox.h"
#include "render/Z_Animation.h"
#include "render/Z_EffectSystemBase.h"
#include "render/Z_Material.h"
#include "render/Z_ModelResources.h"
#include "render/Z_SkinnedMesh.h"
#include "tests/render/ModelInstanceFixture.h"

namespace {

using modelfix::World;

TEST(ModelInstance, InitBuildsSkeletonMeshesSubModelsAndEffects) {
  World w;
  Z_ModelInstance m;
  ASSERT_TRUE(w.Make(m));
  EXPECT_TRUE(m.IsInitialised());
  EXPECT_EQ(m.GetStatus(), 5);
  EXPECT_NE(m.GetSkeleton(), nullptr);
  EXPECT_EQ(m.GetMeshCount(), 1u);
  EXPECT_NE(m.GetMesh(0), nullptr);
  ASSERT_EQ(m.GetSubModelCount(), 1u);
  EXPECT_TRUE(m.GetSubModel(0)->IsInitialised());
  EXPECT_EQ(m.GetEffectCount(), 1u);
  // User masks start all shown, animation masks all hidden.
  EXPECT_FALSE(m.IsSubModelVisible(0));
  EXPECT_FALSE(m.IsEffectAttachmentEnabled(0));
  EXPECT_TRUE(m.IsMeshVisible(0));
  m.Release();
  m.Release();  // twice is harmless
  EXPECT_FALSE(m.IsInitialised());
}

TEST(ModelInstance, InitSkipFlagsAndFailures) {
  World w;
  struct Case {
    int32_t level;
    uint8_t skip[4];
    bool ok;
    uint32_t subModels;
  } cases[] = {
      {-1, {0, 0, 0, 0}, false, 0},  // meshes need a detail level
      {-1, {1, 0, 0, 0}, false, 0},  // and so do the weights
      {-1, {1, 1, 0, 0}, false, 0},  // sub-models are built with no skip flags
      {-1, {1, 1, 1, 0}, true, 0},
      {0, {0, 0, 1, 0}, true, 0},  // sub-models skipped
      {0, {0, 0, 0, 1}, true, 1},  // cloth skipped: effects still set up
  };
  for (const Case& c : cases) {
    Z_ModelInstance m;
    EXPECT_EQ(w.Make(m, c.level, c.skip), c.ok) << c.level << int(c.skip[0]) << int(c.skip[1]);
    EXPECT_EQ(m.GetSubModelCount(), c.subModels);
    if (c.ok) {
      EXPECT_EQ(m.GetEffectCount(), 1u);
    }
  }
  // Detail level 1 has no mesh id: the slot stays empty.
  Z_ModelInstance low;
  ASSERT_TRUE(w.Make(low, 1));
  EXPECT_EQ(low.GetMesh(0), nullptr);
  // A missing definition, and a sub-model that cannot be built, fail and leave
  // the instance released.
  Z_ModelInstance bad;
  EXPECT_FALSE(bad.InitFromPath(u"none.zmd", &w.context, 0, nullptr));
  w.source.paths.erase(u"child.zmd");
  w.context.ModelDataCache().Clear();
  EXPECT_FALSE(w.Make(bad));
  EXPECT_FALSE(bad.IsInitialised());
  EXPECT_EQ(bad.GetSkeleton(), nullptr);
  EXPECT_EQ(bad.GetSubModelCount(), 0u);
}

TEST(ModelInstance, WeightedChoiceFollowsTheRunningSums) {
  World w;
  Z_ModelInstance m;
  ASSERT_TRUE(w.Make(m));
  const Z_AnimationSet* set = m.GetModelData()->GetAnimationSet(0);  // weights 3 and 5, total 8
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    w.renderRandom.Seed(seed);
    Z_Random copy;
    copy.Seed(seed);
    const uint32_t r = copy.Next() % 8;
    EXPECT_EQ(m.ChooseRandomAnimation(set), r <= 3 ? 0 : 1) << "r " << r;
    EXPECT_EQ(w.renderRandom.DrawCount(), 1u);
  }
  // Total weight 0: every draw picks variant 0 (and still draws once).
  Z_AnimationSet zero = *set;
  zero.totalWeight = 0;
  const uint32_t before = w.renderRandom.DrawCount();
  EXPECT_EQ(m.ChooseRandomAnimation(&zero), 0);
  EXPECT_EQ(w.renderRandom.DrawCount(), before + 1);
  EXPECT_EQ(m.ChooseRandomAnimation(nullptr), -1);
}

TEST(ModelInstance, DrawsPerCallAreFixed) {
  World w;
  Z_ModelInstance m;
  ASSERT_TRUE(w.Make(m));
  const uint32_t r0 = w.renderRandom.DrawCount(), g0 = w.gameRandom.DrawCount();
  EXPECT_EQ(m.PlayAnimationSet(0, 0, false, false, false), 0);  // random set: choice + queue
  EXPECT_EQ(w.renderRandom.DrawCount(), r0 + 2);
  m.PlayAnimation(0, 1, 0, false, false, false, true);  // one draw for the queue
  EXPECT_EQ(w.renderRandom.DrawCount(), r0 + 3);
  m.PlayAnimationSet(1, 0, false, false, false);  // one variant: no draw
  EXPECT_EQ(w.renderRandom.DrawCount(), r0 + 3);
  m.PlayAnimationSet(1, 0, false, false, false);  // already current: only hold cleared
  EXPECT_EQ(w.renderRandom.DrawCount(), r0 + 3);
  EXPECT_EQ(w.gameRandom.DrawCount(), g0);
  // A game-random instance draws from the simulation's generator.
  m.SetUseGameRandom(true);
  m.PlayAnimationSet(0, 0, false, false, false);
  EXPECT_EQ(w.gameRandom.DrawCount(), g0 + 2);
  EXPECT_EQ(w.renderRandom.DrawCount(), r0 + 3);
}

TEST(ModelInstance, FailedQueueDrawChangesNothing) {
  World w;
  Z_ModelInstance m;
  ASSERT_TRUE(w.Make(m));
  m.PlayAnimationSet(1, 0, false, false, false);
  const Z_Animation* before = m.GetCurrentAnimation();
  const Z_AnimationSet* failing = m.GetModelData()->GetAnimationSet(3);
  // Find a seed whose next draw fails the choice (r above the weights' sum).
  uint32_t seed = 1;
  for (;; ++seed) {
    Z_Random probe;
    probe.Seed(seed);
    if (probe.Next() % 100 > 2) break;
  }
  w.renderRandom.Seed(seed);
  m.PlayAnimation(3, 1, 10, false, false, false, false);
  EXPECT_EQ(w.renderRandom.DrawCount(), 1u);
  EXPECT_EQ(m.GetCurrentAnimation(), before);
  EXPECT_EQ(m.GetAnimationSet(), 1);
  EXPECT_EQ(m.GetAnimationVariant(), 0);
  EXPECT_NE(m.GetCurrentAnimation(), failing->GetAnimation(1));
}

TEST(ModelInstance, RandomSetChainsToTheVariantDrawnOneCycleAhead) {
  World w;
  Z_ModelInstance m;
  ASSERT_TRUE(w.Make(m));
  m.PlayAnimationSet(0, 0, false, false, false);
  uint32_t draws = w.renderRandom.DrawCount();
  int32_t current = m.GetAnimationVariant();
  int32_t queued = m.GetQueuedVariant();
  bool sawChange = false;
  for (uint32_t t = 250; t <= 12000; t += 250) {
    const bool wraps = m.WillWrapAt(t);
    ASSERT_TRUE(m.UpdateAnimation(t, false, false, -1));
    if (!wraps) {
      EXPECT_EQ(w.renderRandom.DrawCount(), draws) << t;  // no decision drawn mid-cycle
      EXPECT_EQ(m.GetAnimationVariant(), current);
      continue;
    }
    EXPECT_EQ(w.renderRandom.DrawCount(), draws + 1) << t;
    draws = w.renderRandom.DrawCount();
    // The cycle that starts now plays what was queued a cycle ago.
    EXPECT_EQ(m.GetAnimationVariant(), queued) << t;
    sawChange |= queued != current;
    current = m.GetAnimationVariant();
    queued = m.GetQueuedVariant();
  }
  EXPECT_TRUE(sawChange);
}

TEST(ModelInstance, HoldStopsTheQueue) {
  World w;
  Z_ModelInstance m;
  ASSERT_TRUE(w.Make(m));
  m.PlayAnimation(0, 0, 0, false, true, false, false);
  const uint32_t draws = w.renderRandom.DrawCount();
  for (uint32_t t = 500; t <= 5000; t += 500) m.UpdateAnimation(t, false, false, -1);
  EXPECT_EQ(w.renderRandom.DrawCount(), draws);
  EXPECT_EQ(m.GetAnimationVariant(), 0);
}

std::vector<uint32_t> g_fired;
int32_t Record(const uint8_t* bytes, uint32_t count, uint32_t) {
  g_fired.push_back(count == 4 ? bytes[0] : 0xFFFFFFFFu);
  return 0;
}

TEST(ModelInstance, EventsFireOncePerCycleAtTheirTime) {
  World w;
  Z_ModelInstance m;
  ASSERT_TRUE(w.Make(m));
  Z_ModelInstance::SetEventDispatcher(Record);
  g_fired.clear();
  m.PlayAnimationSet(1, 0, false, false, false);  // event at 0.45 of a 1 s loop
  std::vector<uint32_t> firedAt;
  for (uint32_t t = 100; t <= 2900; t += 100) {
    const size_t before = g_fired.size();
    m.UpdateAnimation(t, false, false, -1);
    m.Update(t, m.GetWorld());
    if (g_fired.size() != before) firedAt.push_back(t);
  }
  EXPECT_EQ(firedAt, (std::vector<uint32_t>{500, 1500, 2500}));
  for (uint32_t c : g_fired) EXPECT_EQ(c, 9u);
  // Disabled events stay silent.
  m.SetEventsEnabled(false);
  g_fired.clear();
  for (uint32_t t = 3000; t <= 4000; t += 100) m.UpdateAnimation(t, false, false, -1);
  EXPECT_TRUE(g_fired.empty());
  Z_ModelInstance::SetEventDispatcher(nullptr);
}

TEST(ModelInstance, SetAnimationPositionClampsAndFiresPassedEvents) {
  World w;
  Z_ModelInstance m;
  ASSERT_TRUE(w.Make(m));
  Z_ModelInstance::SetEventDispatcher(Record);
  g_fired.clear();
  m.PlayAnimationSet(1, 0, false, false, false);
  m.SetAnimationPosition(1.5f, false, false);
  EXPECT_EQ(m.GetAnimationPosition(), 1.0f);
  m.SetAnimationPosition(-1.0f, false, false);
  EXPECT_EQ(m.GetAnimationPosition(), 0.0f);
  EXPECT_TRUE(g_fired.empty());
  m.SetAnimationPosition(0.7f, false, true);  // passes the event at 0.45
  EXPECT_EQ(g_fired.size(), 1u);
  Z_ModelInstance::SetEventDispatcher(nullptr);
}

TEST(ModelInstance, FinishAnimationStopsAtTheCycleEnd) {
  World w;
  Z_ModelInstance m;
  ASSERT_TRUE(w.Make(m));
  m.PlayAnimationSet(1, 0, false, false, false);  // a looping 1 s set
  m.UpdateAnimation(300, false, false, -1);
  EXPECT_FALSE(m.IsAnimationStopping());
  m.FinishAnimation(false);
  EXPECT_TRUE(m.IsAnimationStopping());
  EXPECT_FALSE(m.IsAnimationAtEnd());
  m.UpdateAnimation(1200, false, false, -1);
  EXPECT_TRUE(m.IsAnimationAtEnd());
  EXPECT_FALSE(m.IsAnimationPlaying());
  EXPECT_EQ(m.GetAnimationPosition(), 1.0f);
  m.RestartAnimation(1300, false);
  EXPECT_TRUE(m.IsAnimationPlaying());
}

TEST(ModelInstance, VisibilityIsUserAndAnimation) {
  World w;
  Z_ModelInstance m;
  ASSERT_TRUE(w.Make(m));
  m.PlayAnimationSet(1, 0, false, false, false);  // its mask shows the sub-model
  for (int user = 0; user < 2; ++user)
    for (int anim = 0; anim < 2; ++anim) {
      m.SetSubModelVisible(true, 0, user, false);
      m.SetSubModelVisible(false, 0, anim, false);
      m.SetEffectAttachmentEnabled(true, 0, user);
      m.SetEffectAttachmentEnabled(false, 0, anim);
      EXPECT_EQ(m.IsSubModelVisible(0), user && anim);
      EXPECT_EQ(m.IsEffectAttachmentEnabled(0), user && anim);
    }
  // A new animation whose mask clears the bit hides what game code showed.
  m.SetSubModelVisible(true, 0, true, false);
  m.PlayAnimationSet(2, 0, false, false, false);
  EXPECT_FALSE(m.IsSubModelVisible(0));
  // By flags: only records whose masks contain the flags.
  m.SetEffectAttachmentsEnabledByFlags(true, 0x10, 0, false);
  m.SetEffectAttachmentEnabled(false, 0, true);
  EXPECT_FALSE(m.IsEffectAttachmentEnabled(0));
  m.SetEffectAttachmentsEnabledByFlags(true, 0x20, 0, true);
  EXPECT_FALSE(m.IsEffectAttachmentEnabled(0));
  m.SetEffectAttachmentsEnabledByFlags(true, 0x10, 0, true);
  EXPECT_TRUE(m.IsEffectAttachmentEnabled(0));
}

// An effects manager that hands out numbered handles and remembers what the
// model asks of them.
class FakeEffects : public Z_EffectSystemBase {
 public:
  uint32_t CreateEffect(int32_t definition, bool) override {
    created.push_back(definition);
    live.push_back(++next);
    return next;
  }
  void DestroyEffect(uint32_t h) override { std::erase(live, h); }
  Effect* GetEffect(uint32_t) override { return nullptr; }
  bool IsEffectFinished(uint32_t h) override { return h == finished; }
  void ReleaseAllEffects() override { live.clear(); }
  void StartEffect(uint32_t h, uint32_t time) override { started[h] = time; }
  void StopEffect(uint32_t h, uint32_t time) override { stopped[h] = time; }
  void KillEffect(uint32_t h) override { stopped[h] = 0xFFFFFFFFu; }
  bool IsEffectRunning(uint32_t h) override { return started.count(h) && !stopped.count(h); }
  void SetEffectPlacement(uint32_t, const Z_Vector& p, const Z_Quaternion&) override { position = p; }
  void SetEffectColour(uint32_t, uint32_t i, uint32_t argb) override { colours[i] = argb; }
  void SetEffectOpacity(uint32_t, float o) override { opacity = o; }
  std::map<uint32_t, uint32_t> colours;
  float opacity = -1.0f;
  std::vector<int32_t> created;
  std::vector<uint32_t> live;
  std::map<uint32_t, uint32_t> started, stopped;
  Z_Vector position{};
  uint32_t next = 0, finished = 0;
};

TEST(ModelInstance, EffectAttachmentsFollowTheirMasks) {
  World w;
  FakeEffects fx;
  w.context.SetEffectSystem(&fx);
  Z_ModelInstance m;
  ASSERT_TRUE(w.Make(m));
  m.Update(0, m.GetWorld());
  EXPECT_TRUE(fx.created.empty());  // no animation has enabled it yet
  m.PlayAnimationSet(1, 0, false, false, false);
  m.Update(100, m.GetWorld());
  ASSERT_EQ(fx.created, (std::vector<int32_t>{5}));
  EXPECT_EQ(m.GetEffectId(0), 1u);
  EXPECT_EQ(fx.started[1], 100u);
  // Disabled while running: stopped at the update time and given back to the
  // render context, which frees it once played out.
  m.SetEffectAttachmentEnabled(true, 0, false);
  m.Update(200, m.GetWorld());
  EXPECT_EQ(m.GetEffectId(0), 0u);
  EXPECT_EQ(fx.stopped[1], 200u);
  EXPECT_EQ(w.context.GetEffectList().Count(), 1u);
  fx.finished = 1;
  w.context.PurgeFinishedEffects();
  EXPECT_TRUE(fx.live.empty());
  // Enabled again: a new effect.
  m.SetEffectAttachmentEnabled(true, 0, true);
  m.Update(300, m.GetWorld());
  EXPECT_EQ(m.GetEffectId(0), 2u);
  // A finished effect is given back; the next update starts another.
  fx.finished = 2;
  m.Update(400, m.GetWorld());
  EXPECT_EQ(m.GetEffectId(0), 0u);
  m.Update(500, m.GetWorld());
  EXPECT_EQ(m.GetEffectId(0), 3u);
  // The model goes: its running effect stops where it is.
  m.Release();
  EXPECT_EQ(fx.stopped.count(3), 1u);
  EXPECT_EQ(w.context.GetEffectList().Count(), 2u);
}

TEST(ModelInstance, AttachedEffectSitsOnItsBoneInTheWorld) {
  World w;
  FakeEffects fx;
  w.context.SetEffectSystem(&fx);
  Z_ModelInstance m;
  ASSERT_TRUE(w.Make(m));
  m.PlayAnimationSet(1, 0, false, false, false);
  for (uint32_t t : {100u, 350u}) {
    Z_Matrix world(Z_Vector{10.0f, -4.0f, 2.0f, 1.0f});
    m.UpdateAnimation(t, false, false, -1);
    m.Update(t, world);
    ASSERT_NE(m.GetEffectId(0), 0u);
    const Z_Vector bone = m.GetBonePosition(1, true);
    EXPECT_NEAR(fx.position.x, bone.x + 10.0f, 1e-5f) << t;
    EXPECT_NEAR(fx.position.y, bone.y - 4.0f, 1e-5f) << t;
    EXPECT_NEAR(fx.position.z, bone.z + 2.0f, 1e-5f) << t;
  }
  // The keys reach the running effect: colour A between red and green, the
  // opacity between 1 and 0; colour B is not keyed.
  ASSERT_EQ(fx.colours.count(0), 1u);
  EXPECT_EQ(fx.colours.count(1), 0u);
  const Z_Color a(fx.colours[0]);
  EXPECT_GT(a.Red(), 0);
  EXPECT_GT(a.Green(), 0);
  EXPECT_GT(fx.opacity, 0.0f);
  EXPECT_LT(fx.opacity, 1.0f);
}

TEST(ModelInstance, DroppedSubModelStaysWhereTheObjectWasAtTheKey) {
  World w;
  Z_ModelInstance m;
  ASSERT_TRUE(w.Make(m));
  m.PlayAnimationSet(4, 0, false, false, false);  // drop key at 0.4 of 1 s
  Z_Matrix world;
  world.Identity();
  m.Update(0, world);
  // The object moves one unit along y per 100 ms.
  for (uint32_t t = 100; t <= 900; t += 100) {
    world.m[3][1] = float(t) / 100.0f;
    m.UpdateAnimation(t, false, false, -1);
    m.Update(t, world);
  }
  EXPECT_FALSE(m.IsSubModelShown(0));
  // Frozen where the object stood at position 0.4 (y = 4 at 400 ms), plus
  // the one unit of the bone it hangs on; the object is now at y = 9.
  EXPECT_FLOAT_EQ(m.GetSubModelTransform(0).m[3][1], 5.0f);
}

TEST(ModelInstance, ColoursOpacityAndTint) {
  World w;
  Z_ModelInstance m;
  ASSERT_TRUE(w.Make(m));
  m.SetDiffuseColor(0, Z_ColorFloat(0.2f, 0.4f, 0.6f, 1.0f), true);
  m.SetOpacity(0, 0.5f, false);
  const Z_MeshColorOverride* o = m.GetColorOverride(0);
  EXPECT_EQ(o->colours[0], Z_ColorFloat(0.2f, 0.4f, 0.6f, 0.5f));  // only the alpha changed
  EXPECT_EQ(m.GetMesh(0)->GetDiffuseOverride(), nullptr);        // vertex colours untouched
  EXPECT_EQ(m.GetSubModel(0)->GetColorOverride(0)->colours[0].r, 0.2f);

  m.SetTintColor(Z_Color(0xFF8040FFu), true);
  EXPECT_EQ(m.GetSubModel(0)->GetColorOverride(0)->tint.argb, 0xFF8040FFu);
  m.SetTintAlpha(0.5f, false);
  EXPECT_EQ(m.GetColorOverride(0)->tint.argb >> 24, 127u);

  m.SetFade(2.0f);
  EXPECT_EQ(m.GetFade(), 1.0f);
  EXPECT_EQ(m.GetSubModel(0)->GetFade(), 1.0f);

  // The draw gets the tint modulated by the key-driven multiplier.
  m.PlayAnimationSet(1, 0, false, false, false);
  m.Update(0, m.GetWorld());
  m.Render(0);
  ASSERT_FALSE(w.queue.draws.empty());
  EXPECT_EQ(w.queue.draws[0].textureFactor, 0x7F8040FFu);
  EXPECT_EQ(w.queue.draws[0].fogScale, 1.0f);
  // Hidden instances still draw their sub-models.
  w.queue.draws.clear();
  m.SetVisible(false);
  m.SetSubModelVisible(true, 0, true, false);
  m.Render(0);
  ASSERT_EQ(w.queue.draws.size(), 1u);
  EXPECT_EQ(w.queue.draws[0].mesh, m.GetSubModel(0)->GetMesh(0)->GetMesh());
}

// Texture and material managers that count what they hand out.
class CountingResources : public Z_ModelResources {
 public:
  uint32_t LoadTexture(bool, uint32_t, const std::u16string&) override { return ++next, ++textures, next; }
  void ReleaseTexture(uint32_t) override { --textures; }
  uint32_t LoadMaterial(bool, uint32_t, const std::u16string&) override { return ++next, ++materials, next; }
  void ReleaseMaterial(uint32_t) override { --materials; }
  uint32_t PrepareDrawMaterial(uint32_t, const uint32_t*, const int32_t*, const float*, const float*,
                               const Z_MeshColorOverride&) override {
    return 0x5C;
  }
  const Z_Material* ResolveMaterial(uint32_t material) override {
    return material == 0x5C ? &drawMaterial : material > 100 ? &setMaterial : nullptr;
  }
  Z_Material drawMaterial;
  Z_Material setMaterial;  // behind every handle LoadMaterial hands out
  uint32_t next = 100;
  int textures = 0, materials = 0;
};

TEST(ModelInstance, MaterialSetsAndTexturesWithOwnership) {
  World w;
  Z_ModelData parent = modelfix::Parent();
  parent.materialSets = {modelfix::Levels(u"a.mtl", {0, 0})};
  parent.textures.resize(1);
  parent.textures[0].textures = modelfix::Levels(u"a.tga", {0, 0});
  parent.textures[0].slots[2] = 1;
  w.source.paths[u"parent.zmd"] = kit::WriteModel(parent);
  CountingResources res;
  Z_ModelResources::Install(&res);
  {
    Z_ModelInstance m;
    ASSERT_TRUE(w.Make(m));
    m.SetMaterialSet(0, false, false);
    EXPECT_EQ(res.materials, 1);
    EXPECT_NE(m.GetOverrideMaterial(), 0u);
    m.SetMaterialSet(5, false, false);  // out of range: nothing
    EXPECT_EQ(m.GetMaterialSet(), 0);
    m.Update(0, m.GetWorld());
    m.Render(0);
    ASSERT_FALSE(w.queue.draws.empty());
    EXPECT_EQ(w.queue.draws[0].material, &res.drawMaterial);
    m.SetMaterialSet(-1, false, false);
    EXPECT_EQ(res.materials, 0);

    m.SetTextureVariant(0, false, false);  // the entry applies to slot 2
    EXPECT_EQ(m.GetTextureId(2), 0);
    EXPECT_EQ(res.textures, 1);
    m.SetTexture(0, 2, false, false);  // same id, not forced: nothing
    EXPECT_EQ(res.textures, 1);
    m.SetTextureOverride(777, 3);  // borrowed: never released here
    EXPECT_EQ(m.GetTexture(3), 777u);
  }
  EXPECT_EQ(res.textures, 0);
  EXPECT_EQ(res.materials, 0);
  Z_ModelResources::Install(nullptr);
}

TEST(ModelInstance, MaterialSetCopiesItsColoursIntoEveryMesh) {
  World w;
  Z_ModelData parent = modelfix::Parent();
  parent.materialSets = {modelfix::Levels(u"a.mtl", {0, 0})};
  w.source.paths[u"parent.zmd"] = kit::WriteModel(parent);
  CountingResources res;
  Z_Material& mat = res.setMaterial;
  mat.diffuse = Z_ColorFloat(0.1f, 0.2f, 0.3f, 0.4f);
  mat.ambient = Z_ColorFloat(0.5f, 0.6f, 0.7f, 0.8f);
  mat.specular = Z_ColorFloat(0.9f, 0.8f, 0.7f, 0.6f);
  mat.emissive = Z_ColorFloat(0.3f, 0.3f, 0.2f, 0.1f);
  mat.power = 12.5f;
  // Distinct sources: the material keeps them in another order than the override.
  mat.diffuseSource = 1, mat.specularSource = 2, mat.ambientSource = 0, mat.emissiveSource = 3;
  Z_ModelResources::Install(&res);
  {
    Z_ModelInstance m;
    ASSERT_TRUE(w.Make(m));
    ASSERT_GT(m.GetMeshCount(), 0u);
    m.SetMaterialSet(0, false, false);
    for (uint32_t i = 0; i < m.GetMeshCount(); ++i) {
      const Z_MeshColorOverride* o = m.GetColorOverride(i);
      ASSERT_NE(o, nullptr);
      EXPECT_EQ(o->colours[0], mat.diffuse) << i;
      EXPECT_EQ(o->colours[1], mat.ambient) << i;
      EXPECT_EQ(o->colours[2], mat.specular) << i;
      EXPECT_EQ(o->colours[3], mat.emissive) << i;
      EXPECT_EQ(o->power, 12.5f) << i;
      EXPECT_EQ(o->modes[0], 1) << i;
      EXPECT_EQ(o->modes[1], 0) << i;
      EXPECT_EQ(o->modes[2], 2) << i;
      EXPECT_EQ(o->modes[3], 3) << i;
    }
    // Not recursive: the sub-model keeps its white overrides.
    EXPECT_EQ(m.GetSubModel(0)->GetColorOverride(0)->colours[0], Z_ColorFloat(1, 1, 1, 1));
    // Dropping the set releases the material and leaves the copied colours.
    m.SetMaterialSet(-1, false, false);
    EXPECT_EQ(res.materials, 0);
    EXPECT_EQ(m.GetColorOverride(0)->colours[0], mat.diffuse);
  }
  Z_ModelResources::Install(nullptr);
}

TEST(ModelInstance, DetailLevelRebuildsMeshes) {
  World w;
  Z_ModelInstance m;
  ASSERT_TRUE(w.Make(m));
  m.PlayAnimationSet(1, 0, false, false, false);
  ASSERT_NE(m.GetMesh(0), nullptr);
  m.SetDetailLevel(1, 100, true, false);
  EXPECT_EQ(m.GetDetailLevel(), 1);
  EXPECT_EQ(m.GetMesh(0), nullptr);
  EXPECT_EQ(m.GetSubModel(0)->GetDetailLevel(), 1);
  m.SetDetailLevel(0, 200, true, false);
  EXPECT_NE(m.GetMesh(0), nullptr);
}

TEST(ModelInstance, BonesAttachmentPointsAndProperties) {
  World w;
  Z_ModelInstance m;
  ASSERT_TRUE(w.Make(m));
  EXPECT_EQ(m.GetBoneCount(), 2u);
  EXPECT_EQ(m.FindBoneByFlags(0), 0);
  EXPECT_EQ(m.FindBoneByFlags(0x4), 1);
  EXPECT_EQ(m.FindBoneByFlags(0x8), -1);
  EXPECT_EQ(m.FindAttachmentPointByFlags(0x4), 0);
  EXPECT_EQ(m.FindAttachmentPointByFlags(0x1), -1);
  Z_OrientedBox box;
  m.SetScale(Z_Vector{2, 2, 2, 1}, false);
  ASSERT_TRUE(m.GetAttachmentPoint(0, 0, box, false, false));
  EXPECT_EQ(box.centre.y, 2.0f);  // not bone-relative: the definition's box
  ASSERT_TRUE(m.GetAttachmentPoint(0, 0, box, true, false));
  EXPECT_EQ(box.centre.y, 4.0f);
  EXPECT_EQ(m.GetSubModel(0)->GetScale().x, 2.0f);
  ASSERT_TRUE(m.GetMeshOrientedBox(0, box));
  EXPECT_EQ(box.halfExtents.z, 1.0f);
  Z_AnimationProperty p;
  EXPECT_FALSE(m.GetAnimationProperty(3, p));
  EXPECT_EQ(p.key, -1);
  m.PlayAnimationSet(1, 0, false, false, false);
  EXPECT_TRUE(m.GetAnimationProperty(3, p));
  EXPECT_EQ(p.value, 44);
  EXPECT_TRUE(Z_ModelInstance::HasModelAttachmentPoint(&m, 4));
  EXPECT_FALSE(Z_ModelInstance::HasModelAttachmentPoint(&m, 9));
}

TEST(ModelInstance, SavedFormsRoundTrip) {
  World w;
  Z_ModelInstance a;
  ASSERT_TRUE(w.Make(a));
  a.PlayAnimationSet(1, 1000, false, false, false);
  a.SetSubModelVisible(true, 0, false, false);
  Z_Matrix world;
  world.Identity();
  world.m[3][0] = 5.0f;
  a.UpdateAnimation(1300, false, false, -1);
  a.Update(1300, world);
  a.SetScale(Z_Vector{1.5f, 1.5f, 1.5f, 1}, false);
  Z_ByteWriter out;
  ASSERT_TRUE(a.Save(out));

  Z_ModelInstance b;
  ASSERT_TRUE(w.Make(b));
  Z_ByteReader in(out.Data(), out.Size());
  ASSERT_TRUE(b.Load(in));
  EXPECT_EQ(b.GetAnimationSet(), 1);
  EXPECT_EQ(b.GetAnimationVariant(), 0);
  EXPECT_FLOAT_EQ(b.GetAnimationPosition(), a.GetAnimationPosition());
  EXPECT_EQ(b.GetUpdateTime(), 1300u);
  EXPECT_TRUE(b.IsAnimationPlaying());
  EXPECT_EQ(b.GetWorld().m[3][0], 5.0f);
  EXPECT_EQ(b.GetScale().x, 1.5f);
  b.SetSubModelVisible(false, 0, true, false);
  EXPECT_FALSE(b.IsSubModelVisible(0));  // the user bit came back cleared

  // Version 1 has no update time: the loaded instance keeps its own.
  const std::vector<uint8_t> v2(out.Data(), out.Data() + out.Size());
  std::vector<uint8_t> v1 = v2;
  v1[0] = 1;
  v1.erase(v1.begin() + 4 + 7 + 8, v1.begin() + 4 + 7 + 12);
  Z_ModelInstance c;
  ASSERT_TRUE(w.Make(c));
  c.Update(4242, c.GetWorld());
  Z_ByteReader in1(v1.data(), v1.size());
  ASSERT_TRUE(c.Load(in1));
  EXPECT_EQ(c.GetUpdateTime(), 4242u);
  EXPECT_EQ(c.GetAnimationSet(), 1);
  EXPECT_EQ(c.GetScale().x, 1.5f);

  // Only versions 1 and 2 load: each other version fails on a form that would
  // read whole as either.
  for (uint8_t version : {0, 3, 255}) {
    for (const std::vector<uint8_t>* form : std::initializer_list<const std::vector<uint8_t>*>{&v1, &v2}) {
      std::vector<uint8_t> bad = *form;
      bad[0] = version;
      Z_ByteReader r(bad.data(), bad.size());
      EXPECT_FALSE(c.Load(r)) << int(version);
    }
  }
  Z_ByteReader shortForm(out.Data(), out.Size() - 1);
  EXPECT_FALSE(c.Load(shortForm));
}

// Between battles the render context frees what no model holds; a model
// kept across the change keeps its definition, skeleton and meshes, draws
// as before, and the context's archives, generators and working arrays stay.
TEST(ModelInstance, ACacheResetFreesOnlyWhatNoModelHolds) {
  World w;
  Z_RenderContext::Archives archives;
  for (int i = 0; i < 7; ++i) archives.handles[i] = uint32_t(20 + i);
  ASSERT_TRUE(w.context.Init({0x212, 6100, 4}, archives, &w.renderRandom, &w.gameRandom, false));
  auto cached = [&w] {
    return w.context.ModelDataCache().GetCount() + w.context.SkeletonCache().GetCount() +
           w.context.MeshCache().GetCount() + w.context.WeightsCache().GetCount();
  };
  Z_ModelInstance kept, gone;
  ASSERT_TRUE(w.Make(kept));
  ASSERT_TRUE(w.Make(gone));
  const uint32_t all = cached();
  ASSERT_GE(all, 4u);  // two definitions, a skeleton, two meshes
  gone.Release();

  EXPECT_EQ(w.context.ResetCaches(), 0u);
  EXPECT_EQ(cached(), all);
  EXPECT_GT(w.context.MeshCache().GetUseCount(kept.GetMesh(0)->GetMesh()), 0);
  EXPECT_EQ(w.context.GetArchive(Z_RenderContext::kModels), 20u);
  EXPECT_EQ(w.context.GetRenderRandom(), &w.renderRandom);
  EXPECT_EQ(w.context.GetGameRandom(), &w.gameRandom);
  EXPECT_EQ(w.context.SkeletonCache().GetCapacity(), 200u);
  EXPECT_EQ(w.context.MeshCache().GetMaxVertexCount(), 6100u);
  w.queue.draws.clear();
  kept.Update(0, kept.GetWorld());
  kept.Render(0);
  ASSERT_FALSE(w.queue.draws.empty());
  EXPECT_EQ(w.queue.draws[0].mesh, kept.GetMesh(0)->GetMesh());

  kept.Release();
  EXPECT_EQ(w.context.ResetCaches(), all);
  EXPECT_EQ(cached(), 0u);
  // The next level loads its models again from the same sources.
  Z_ModelInstance next;
  ASSERT_TRUE(w.Make(next));
  EXPECT_EQ(cached(), all);
}

}  // namespace
