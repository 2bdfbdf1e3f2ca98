// The shots' default water splash over the demo map's lake in the battle
// world: it pushes the ripples down only where they rest or fall, unless forced.
#include <gtest/gtest.h>

#include <vector>

#include "game/ProjectileGameRules.h"
#include "game/World.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"
#include "terrain/TerrainPool.h"
#include "terrain/WaterSurface.h"
#include "terrain/WaterSurfaces.h"
#include "tools/kit/KitMap.h"

namespace {

TEST(ProjectileWaterSplash, PushesTheLakeDownWhereItsRipplesRest) {
  Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
  Z_DisplaySettings settings;
  settings.modeIndex = 0;
  settings.depthStencilFormat = 75;
  static int window;
  ASSERT_TRUE(Z_Rasterizer::Init(settings, &window));
  ASSERT_TRUE(TerrainPool::Init(nullptr));
  const uint32_t archives[WaterSurfaces::kArchiveCount] = {0, 0, 0};
  WaterSurfaces::Init(archives, nullptr, nullptr);
  const std::vector<uint8_t> bytes = kit::BuildDemoMap();
  World& world = World::Battle();
  ASSERT_TRUE(world.LoadFromMemory(bytes.data(), bytes.size())) << world.LoadFailure();

  const float x = 32.2f, y = 20.2f;  // the middle of the lake
  ASSERT_TRUE(world.IsWaterAt(x, y));
  const WaterBody* body = world.FindWaterBody(world.GetWaterBodyId(x, y));
  ASSERT_TRUE(body && body->surface);
  const WaterSurface& surface = *body->surface;
  ASSERT_EQ(surface.GetRippleHeightAt(x, y), 0.0f);
  ProjectileGameRules::SplashWaterSurface(x, y, 2.0f, 1.0f, false);
  const float pushed = surface.GetRippleHeightAt(x, y);
  EXPECT_LT(pushed, 0.0f);
  // Below rest: a second splash waits for the water to come back up...
  ProjectileGameRules::SplashWaterSurface(x, y, 2.0f, 3.0f, false);
  EXPECT_EQ(surface.GetRippleHeightAt(x, y), pushed);
  // ...unless forced. Dry ground has no surface to splash.
  ProjectileGameRules::SplashWaterSurface(x, y, 2.0f, 3.0f, true);
  EXPECT_LT(surface.GetRippleHeightAt(x, y), pushed);
  ProjectileGameRules::SplashWaterSurface(16.0f, 32.0f, 2.0f, 3.0f, true);

  world.Unload();
  WaterSurfaces::Shutdown();
  TerrainPool::Clear();
  Z_Rasterizer::Kill();
}

}  // namespace
