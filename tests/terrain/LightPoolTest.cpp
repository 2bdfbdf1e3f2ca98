// The game's light pool on the recording device: which lights in view get
// the device's slots, and lights the culler must find.
#include <gtest/gtest.h>

#include <vector>

#include "render/Z_Light.h"
#include "render/Z_LightManager.h"
#include "render/Z_ProjectionParameters.h"
#include "render/Z_Rasterizer.h"
#include "scene/SObjectVisibilityCuller.h"
#include "terrain/GameLight.h"
#include "terrain/LightPool.h"

namespace {

class LightPoolTest : public testing::Test {
 protected:
  void SetUp() override {
    // The program's recording device is up.
    ASSERT_TRUE(Z_Rasterizer::IsInitialized());
    ASSERT_TRUE(SObjectVisibilityCuller::Primary().Init(256.0f, 256.0f, 5));
    LightPool::Init();
    // Looking down at (64, 64) from 60 up, tilted forward.
    Z_Rasterizer::SetProjectionMatrix(Z_ProjectionParameters{});
    Z_Rasterizer::SetViewMatrix({64, 34, 60, 1}, {64, 64, 0, 1}, {0, 0, 1, 1});
  }
  void TearDown() override {
    LightPool::Free();
    SObjectVisibilityCuller::Primary().Free();
  }
  static HZLIGHT Point(float x, float y, uint32_t priority, float range = 2.0f) {
    const HZLIGHT h = Z_LightManager::CreateLight(Z_Light::kPoint);
    Z_Light* l = Z_LightManager::GetLight(h);
    l->SetRange(range);
    l->SetPosition({x, y, 1, 1});
    l->priority = priority;
    l->enabled = 1;
    return h;
  }
  static void Cull() {
    SObjectVisibilityCuller::Primary().RefreshBounds(false);
    SObjectVisibilityCuller::Primary().CollectVisible();
    LightPool::SetCullingStarted(true);
  }
  static bool On(HZLIGHT h) { return Z_LightManager::GetSlot(h) >= 0; }
};

TEST_F(LightPoolTest, HighestPrioritiesInViewTakeTheSlots) {
  std::vector<HZLIGHT> lights;
  for (uint32_t p = 1; p <= 10; ++p) lights.push_back(Point(60.0f + float(p), 64.0f, p));
  const HZLIGHT disabled = Point(64, 66, 100);
  Z_LightManager::GetLight(disabled)->enabled = 0;
  const HZLIGHT outOfView = Point(240, 240, 50);
  Cull();
  EXPECT_FALSE(LightPool::ActivateVisibleLights());  // two lights found no slot
  for (uint32_t p = 1; p <= 10; ++p) EXPECT_EQ(On(lights[p - 1]), p >= 3) << p;
  EXPECT_FALSE(On(disabled));
  EXPECT_FALSE(On(outOfView));
}

TEST_F(LightPoolTest, SpotReachingIntoViewAndLightsMadeMidFrame) {
  Cull();
  // A light made after culling, inside the view, is lit in the same frame.
  const HZLIGHT late = Point(64, 64, 1);
  // A spot light behind the camera's view, pointing into it: its reach is.
  const HZLIGHT spot = Z_LightManager::CreateLight(Z_Light::kSpot);
  Z_Light* s = Z_LightManager::GetLight(spot);
  s->SetRange(80.0f);
  s->SetDirection({0, 1, 0, 0});
  s->SetPosition({64, -20, 1, 1});
  s->enabled = 1;
  // The same, pointing away, reaches nothing in view.
  const HZLIGHT away = Z_LightManager::CreateLight(Z_Light::kSpot);
  Z_Light* a = Z_LightManager::GetLight(away);
  a->SetRange(80.0f);
  a->SetDirection({0, -1, 0, 0});
  a->SetPosition({64, -20, 1, 1});
  a->enabled = 1;
  EXPECT_TRUE(LightPool::ActivateVisibleLights());
  EXPECT_TRUE(On(late));
  Cull();
  EXPECT_TRUE(LightPool::ActivateVisibleLights());
  EXPECT_TRUE(On(late));
  EXPECT_TRUE(On(spot));
  EXPECT_FALSE(On(away));
  // Deleted lights leave the culler.
  Z_LightManager::DeleteLight(spot);
  Cull();
  EXPECT_TRUE(LightPool::ActivateVisibleLights());
  EXPECT_EQ(SObjectVisibilityCuller::Primary().VisibleList(SObjectVisibilityCuller::kGameLights).Count(), 1u);
}

}  // namespace
