// The effect widget over the demo effects in the interface's own effect
// system (recording device): it makes its effect once per index, not
// running; starts and stops it at its last update time; takes its opacity
// from the current state's colour; and lets go of an effect the system
// dropped without touching whatever later takes its slot.
#include <gtest/gtest.h>

#include <memory>

#include "effects/Effect.h"
#include "effects/EffectDefinitionCache.h"
#include "effects/EffectSystem.h"
#include "effects/EffectVisuals.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"
#include "tests/render/KitArchiveFile.h"
#include "tests/render/RasterizerTestSupport.h"
#include "tools/kit/KitEffect.h"
#include "ui/UIEffect.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace {

constexpr int32_t kFlames = int32_t(kit::kDemoFlames), kDust = int32_t(kit::kDemoDust);

class UIEffectWidget : public testing::Test {
 protected:
  void SetUp() override {
    ErrorLog::Install();
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings s;
    s.modeIndex = 0;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &window_));
    ASSERT_TRUE(EffectVisuals::Init());
    kit::QvxWriter writer;
    kit::AddDemoEffects(writer);
    archive_ = std::make_unique<KitArchiveFile>(writer);
    EffectDefinitionCache::Instance().SetArchive(uint32_t(writer.Count()), archive_->Get());
  }
  void TearDown() override {
    UIManager::Effects().DestroyAll();
    EffectDefinitionCache::Instance().SetArchive(0, nullptr);
    EffectVisuals::Shutdown();
    Z_Rasterizer::Kill();
  }
  static EffectSystem& System() { return UIManager::Effects(); }

  int window_ = 0;
  std::unique_ptr<KitArchiveFile> archive_;
};

TEST_F(UIEffectWidget, WithoutAnEffectRestartAndStopDoNothing) {
  UIEffect w;
  w.SetEffect(-1);
  w.RestartEffect();
  w.StopEffect();
  EXPECT_EQ(w.GetEffect(), nullptr);
  // An index the effect archive lacks makes nothing either.
  w.SetEffect(900);
  EXPECT_EQ(w.GetEffect(), nullptr);
  EXPECT_EQ(System().GetEffectCount(), 0u);
}

TEST_F(UIEffectWidget, TheSameIndexNeitherRestartsNorRecreates) {
  UIEffect w;
  w.SetPositionVector(Z_Vector{1.0f, -10.0f, 2.0f, 1.0f});
  w.SetEffect(kFlames);
  Effect* e = w.GetEffect();
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->IsRunning());
  EXPECT_EQ(e->position, (Z_Vector{1.0f, -10.0f, 2.0f, 1.0f}));

  w.Update(500);
  w.RestartEffect();
  EXPECT_TRUE(e->IsRunning());
  EXPECT_EQ(e->GetStartTime(), 500u);
  w.SetEffect(kFlames);
  EXPECT_EQ(w.GetEffect(), e);
  EXPECT_TRUE(e->IsRunning());
  EXPECT_EQ(System().GetEffectCount(), 1u);

  // Another index replaces it; -1 leaves none.
  w.SetEffect(kDust);
  ASSERT_NE(w.GetEffect(), nullptr);
  EXPECT_EQ(w.GetEffect()->GetCacheIndex(), kDust);
  EXPECT_EQ(System().GetEffectCount(), 1u);
  w.SetEffect(-1);
  EXPECT_EQ(System().GetEffectCount(), 0u);
}

TEST_F(UIEffectWidget, OpacityFollowsTheCurrentStatesColour) {
  UIEffect w;
  w.SetEffect(kFlames);
  ASSERT_NE(w.GetEffect(), nullptr);
  w.SetColor(Z_Color(0x80FFFFFFu));
  EXPECT_FLOAT_EQ(w.GetEffect()->GetOpacity(), 128.0f / 255.0f);
  w.SetDisabledColor(Z_Color(0x33FFFFFFu));  // not the current state's
  EXPECT_FLOAT_EQ(w.GetEffect()->GetOpacity(), 128.0f / 255.0f);
  w.Disable();
  EXPECT_FLOAT_EQ(w.GetEffect()->GetOpacity(), 128.0f / 255.0f);
  w.SetDisabledColor(Z_Color(0x33FFFFFFu));
  EXPECT_FLOAT_EQ(w.GetEffect()->GetOpacity(), 0.2f);
}

TEST_F(UIEffectWidget, AnEffectTheSystemDroppedIsNone) {
  UIEffect w;
  w.SetEffect(kFlames);
  ASSERT_NE(w.GetEffect(), nullptr);
  System().DestroyAll();
  // Another owner's effect takes the slot the widget's had: the widget
  // neither starts, moves nor destroys it.
  Effect* other = nullptr;
  for (uint32_t i = 0; i < EffectVisuals::EffectCapacity() && !other; ++i) {
    Effect* e = System().CreateEffectByIndex(uint32_t(kDust), false);
    ASSERT_NE(e, nullptr);
    if (System().HandleOf(e) == w.holder.handle) other = e;
  }
  ASSERT_NE(other, nullptr);
  w.Update(300);
  w.RestartEffect();
  w.SetPositionVector(Z_Vector{7.0f, 7.0f, 7.0f, 1.0f});
  EXPECT_EQ(w.GetEffect(), nullptr);
  EXPECT_FALSE(other->IsRunning());
  const uint32_t count = System().GetEffectCount();
  w.ReleaseResources();
  EXPECT_EQ(System().GetEffectCount(), count);
  EXPECT_NE(other->position.x, 7.0f);
}

TEST_F(UIEffectWidget, ACopyPlaysItsOwnEffectAndRemovalDestroysIt) {
  UIScreen screen;
  auto* w = static_cast<UIEffect*>(screen.controls.ResolveHandle(screen.AddEffect()));
  ASSERT_NE(w, nullptr);
  w->SetEffect(kFlames);
  {
    UIEffect copy(*w);
    ASSERT_NE(copy.GetEffect(), nullptr);
    EXPECT_NE(copy.GetEffect(), w->GetEffect());
    EXPECT_EQ(System().GetEffectCount(), 2u);
  }
  ASSERT_NE(w->GetEffect(), nullptr);
  EXPECT_EQ(System().GetEffectCount(), 1u);
  screen.RemoveControl(w);
  EXPECT_EQ(System().GetEffectCount(), 0u);
}

}  // namespace
