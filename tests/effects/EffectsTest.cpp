#include <gtest/gtest.h>

#include <memory>

#include "effects/Effect.h"
#include "effects/EffectDefinitionCache.h"
#include "effects/EffectSystem.h"
#include "effects/EffectVisuals.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Random.h"
#include "render/Z_AnimationEvent.h"
#include "render/Z_RenderContext.h"
#include "tests/render/KitArchiveFile.h"
#include "tests/render/RecordingDrawTarget.h"
#include "tools/kit/KitEffect.h"
#include "tools/kit/QvxWriter.h"

namespace {

// Render contexts take their effects from an effect system by handle; the
// effects are the runtime's own, made from the definition cache.
class ContextEffects : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EffectVisuals::Init());
    kit::EffectDesc empty;  // no emitters: a stopped effect is over at its next update
    writer.Add(u"", u"a", kit::BuildEffect(empty), false);
    archive = std::make_unique<KitArchiveFile>(writer);
    ASSERT_NE(archive->Get(), nullptr);
    EffectDefinitionCache::Instance().SetArchive(405, archive->Get());
    ctx.AttachDrawQueue(&queue);
    ASSERT_TRUE(ctx.Init({0x112, 2000, 1}, {}, &random, &random, false));
    ctx.SetEffectSystem(&effects);
  }
  void TearDown() override {
    ctx.FreeResources();
    effects.DestroyAll();
    other.DestroyAll();
    EffectDefinitionCache::Instance().SetArchive(0, nullptr);
    EffectVisuals::Shutdown();
  }
  std::vector<uint32_t> Listed() {
    std::vector<uint32_t> out;
    Z_ValueList<uint32_t>& list = const_cast<Z_ValueList<uint32_t>&>(ctx.GetEffectList());
    for (uint32_t* h = list.First(); h; h = list.Next()) out.push_back(*h);
    return out;
  }
  kit::QvxWriter writer;
  std::unique_ptr<KitArchiveFile> archive;
  EffectSystem effects, other;
  Z_Random random;
  RecordingDrawTarget queue;
  Z_RenderContext ctx;
};

TEST_F(ContextEffects, CreatedEffectsStartAtOnce) {
  effects.SetTime(1234);
  const uint32_t h = ctx.CreateEffect(0);
  ASSERT_NE(h, 0u);
  Effect* e = ctx.GetEffect(h);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(h, uint32_t(EffectVisuals::SlotOf(e)) + 1);  // handles are pool slots + 1
  EXPECT_TRUE(e->IsRunning());
  EXPECT_EQ(e->GetStartTime(), 1234u);
  EXPECT_EQ(e->GetEffectType(), 0);
  EXPECT_EQ(ctx.GetEffect(0), nullptr);
  EXPECT_EQ(other.GetEffect(h), nullptr);  // another system's effect is not this one's
  EXPECT_EQ(ctx.CreateEffect(7), 0u);      // no such definition
  EXPECT_EQ(ctx.CreateEffect(-1), 0u);
  ctx.DestroyEffect(h);
  EXPECT_EQ(ctx.GetEffect(h), nullptr);
  EXPECT_EQ(EffectDefinitionCache::Instance().GetReferenceCount(0), 0u);

  Z_RenderContext bare;  // no effects manager: nothing is made
  EXPECT_EQ(bare.CreateEffect(0), 0u);
  EXPECT_EQ(bare.GetEffect(h), nullptr);
}

TEST_F(ContextEffects, The513thEffectDestroysTheOldest) {
  std::vector<uint32_t> handles;
  for (int i = 0; i < 513; ++i) {
    handles.push_back(ctx.CreateEffect(0));
    ctx.AddEffect(handles.back());
  }
  const auto listed = Listed();
  ASSERT_EQ(listed.size(), 512u);
  EXPECT_EQ(std::vector<uint32_t>(handles.begin() + 1, handles.end()), listed);
  EXPECT_EQ(ctx.GetEffect(handles[0]), nullptr);  // destroyed
  EXPECT_NE(ctx.GetEffect(handles[1]), nullptr);
  EXPECT_EQ(effects.GetEffectCount(), 512u);
}

TEST_F(ContextEffects, PurgeDestroysFinishedEffectsInOrder) {
  uint32_t h[4];
  for (uint32_t& x : h) {
    x = ctx.CreateEffect(0);
    ctx.AddEffect(x);
  }
  // Stopped effects are finished once an update finds them played out.
  effects.GetEffect(h[1])->Stop(10);
  effects.GetEffect(h[3])->Stop(10);
  EXPECT_FALSE(effects.IsEffectFinished(h[1]));
  effects.Update(20);
  ctx.PurgeFinishedEffects();
  EXPECT_EQ(Listed(), (std::vector<uint32_t>{h[0], h[2]}));
  EXPECT_EQ(effects.GetEffectCount(), 2u);

  ctx.FreeResources();  // battle unload: every effect released
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(effects.GetEffectCount(), 0u);
  EXPECT_EQ(EffectVisuals::FreeEffectCount(), EffectVisuals::EffectCapacity());

  ctx.AddEffect(77);
  ctx.SetEffectSystem(nullptr);
  ctx.PurgeFinishedEffects();  // without a manager the list is emptied
  EXPECT_TRUE(Listed().empty());
}

}  // namespace
