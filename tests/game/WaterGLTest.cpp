// The demo lake drawn headless on the GL device under the sky dome: plain at
// quality 0, reflecting the sky cube at 1 and the bump-mapped 2D map at 2; the
// reflection maps drawn again after a device loss; and the battle frame's
// screenshot with the terrain and the reflecting lake.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BackBufferImage.h"
#include "control/GameCamera.h"
#include "tests/game/GameCameraView.h"
#include "control/ScriptCamera.h"
#include "foundation/Z_Color.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/BattleLoader.h"
#include "game/GameFrame.h"
#include "game/MapSectionOrder.h"
#include "game/StartUp.h"
#include "game/VideoSettings.h"
#include "game/World.h"
#include "platform/BaseFolder.h"
#include "platform/GfxDevice.h"
#include "platform/GfxWindow.h"
#include "render/Z_ProjectionParameters.h"
#include "render/Z_Rasterizer.h"
#include "terrain/SkyDome.h"
#include "terrain/SkyOperations.h"
#include "terrain/TerrainPool.h"
#include "terrain/WaterSurfaces.h"
#include "terrain/Z_Terrain.h"
#include "tests/support/DemoContentFolder.h"
#include "tools/kit/KitDemo.h"
#include "tools/kit/KitMap.h"
#include "tools/kit/KitTerrain.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kClear = 0xFFFF00FFu;

// Looking north over the lake from its south end.
const Z_Vector kEye{32, -4, 12, 1}, kTarget{32, 24, 1, 1};

BackBufferImage DrawLake(World& world, uint32_t now) {
  Z_ProjectionParameters projection;
  projection.aspect = 1024.0f / 768.0f;
  Z_Rasterizer::SetProjectionMatrix(projection);
  Z_Rasterizer::SetViewMatrix(kEye, kTarget, {0, 0, 1, 0});
  WaterSurfaces::UpdateAll();
  world.UpdateWaterBodies(now);
  world.RenderReflectionMap();
  Z_Rasterizer::clearColor = Z_Color(kClear);
  Z_Rasterizer::BeginScene();
  Z_Rasterizer::ClearBuffers(1 | 2);
  world.DrawWaterBodies();
  Z_Rasterizer::EndScene();
  BackBufferImage image;
  EXPECT_EQ(Z_Rasterizer::GetDevice()->ReadBackBuffer(image.bgra, image.width, image.height), platform::GFX_OK);
  return image;
}

// Pixels (of the lake's part of the screen) whose colour differs.
size_t Differing(const BackBufferImage& a, const BackBufferImage& b) {
  size_t n = 0;
  for (size_t i = 0; i + 3 < a.bgra.size() && i + 3 < b.bgra.size(); i += 4)
    if (std::memcmp(&a.bgra[i], &b.bgra[i], 3) != 0) ++n;
  return n;
}

size_t Covered(const BackBufferImage& a) {
  size_t n = 0;
  for (size_t i = 0; i < size_t(a.width) * a.height; ++i) n += a.Pixel(i) != kClear;
  return n;
}

// The demo map with the lake animated by UV animation 0, so quality 2 reaches it.
std::vector<uint8_t> AnimatedLakeMap() {
  kit::MapDesc d = kit::DemoMap();
  const kit::TerrainDesc terrain = kit::DemoTerrain();
  d.terrainBlock = kit::BuildTerrainBlock(terrain);
  d.cameraGrid.assign(uint64_t{terrain.VertsX() / 2 + 1} * (terrain.VertsY() / 2 + 1), 12.0f);
  kit::WaterBodyDesc lake;
  lake.surfaceHeight = 1.0f;
  lake.opacity = 0.4f;
  lake.uvAnimationId = 0;
  lake.hasSurface = true;
  lake.surface = kit::DemoLake();
  // A bump layer of its own at index 2 (the reflection takes index 1).
  d.waterBodies = {lake};
  return kit::BuildMap(d, mapfile::kLastVersion);
}

TEST(WaterGL, TheLakeReflectsTheSkyAtEachQualityAndAfterADeviceLoss) {
  fs::path dir;
  std::string error;
  ASSERT_TRUE(democontent::MakeDemoContentFolder("vorns-water-gl", dir, error)) << error;
  platform::SetBaseFolder(dir.string() + "/");
  SetEngineCapacities();
  ASSERT_TRUE(MountArchives());
  VideoSettings::iniPath = (dir / "Vorns.ini").string();
  platform::GfxWindowHandle window = platform::GfxCreateWindow("vorns test", 1024, 768, false);
  ASSERT_NE(window, nullptr);
  Z_Rasterizer::SetBackend(platform::GfxBackend::OpenGL);
  ASSERT_TRUE(VideoSettings::Instance().Init(window));
  // The terrain and water pools as the start-up sequence sets them up.
  ASSERT_TRUE(InitInterfaceAndWorldPools());
  GameCamera::Instance().enabled = 0;
  ScriptCamera::Instance().eye = kEye;
  {
    ASSERT_TRUE(SetUpSky(SkySettings{}));
    World& world = World::Battle();
    const std::vector<uint8_t> bytes = AnimatedLakeMap();
    ASSERT_TRUE(world.LoadFromMemory(bytes.data(), bytes.size())) << world.LoadFailure();
    ASSERT_EQ(world.waterQuality, 2) << "llvmpipe offers everything the best water needs";
    ASSERT_EQ(world.waterBodies.size(), 1u);
    EXPECT_EQ(world.waterBodies[0].drawMode, 2u);
    const BackBufferImage bumped = DrawLake(world, 100);
    world.SetWaterQuality(1);
    const BackBufferImage cube = DrawLake(world, 100);
    world.SetWaterQuality(0);
    const BackBufferImage plain = DrawLake(world, 100);
    EXPECT_GT(Covered(plain), size_t(plain.width) * plain.height / 10) << "the lake fills part of the view";
    EXPECT_GT(Differing(cube, plain), Covered(plain) / 4) << "the sky shows in the water at quality 1";
    EXPECT_GT(Differing(bumped, plain), Covered(plain) / 4) << "the sky shows in the water at quality 2";

    // The battle frame from the game camera: the ground and the lake in the
    // screenshot, the lake's pixels changing with the quality.
    GameCamera& camera = GameCamera::Instance();
    camera.enabled = 1;
    StartGameCamera(world.GetTerrain()->Width(), world.GetTerrain()->Depth());
    Application& app = Application::Instance();
    app.state = kStateBattle;
    app.foreground = 1;
    BattleLoader loader;
    world.SetWaterQuality(2);
    GameFrame::ScreenshotRequested = 1;
    GameFrame::DrawBattleFrame(loader, 200);
    world.SetWaterQuality(0);
    GameFrame::ScreenshotRequested = 1;
    GameFrame::DrawBattleFrame(loader, 200);
    auto read = [&](const char* name) {
      std::ifstream in(dir / "Screenshots" / name, std::ios::binary);
      return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
    };
    const std::vector<uint8_t> reflecting = read("Screenshot0000.tga"), flat = read("Screenshot0001.tga");
    ASSERT_EQ(reflecting.size(), 18u + 1024u * 768u * 4u);
    ASSERT_EQ(flat.size(), reflecting.size());
    size_t ground = 0, changed = 0;
    for (size_t i = 18; i + 3 < flat.size(); i += 4) {
      const uint32_t a = uint32_t(flat[i + 3]) << 24 | uint32_t(flat[i + 2]) << 16 | uint32_t(flat[i + 1]) << 8 | flat[i];
      ground += a != kClear;
      changed += std::memcmp(&flat[i], &reflecting[i], 3) != 0;
    }
    EXPECT_GT(ground, 1024u * 768u / 2) << "the terrain fills the view";
    EXPECT_GT(changed, 1024u * 768u / 100) << "the lake reflects the sky";
    camera.enabled = 0;  // the reflection from the script camera's eye again
    // The reflection maps and their mesh come back with the device: the next
    // frame draws them again.
    world.SetWaterQuality(1);
    const BackBufferImage cubeBefore = DrawLake(world, 300);
    world.SetWaterQuality(2);
    const BackBufferImage bumpedBefore = DrawLake(world, 300);
    const uint32_t restored = VideoSettings::deviceRestoredCount;
    Z_Rasterizer::GetDevice()->InjectDeviceLoss();
    for (int i = 0; i < 4 && (i == 0 || Z_Rasterizer::IsDeviceLost()); ++i) Z_Rasterizer::PresentScene();
    ASSERT_FALSE(Z_Rasterizer::IsDeviceLost());
    EXPECT_EQ(VideoSettings::deviceRestoredCount, restored + 1);
    EXPECT_EQ(Differing(DrawLake(world, 300), bumpedBefore), 0u);
    world.SetWaterQuality(1);
    EXPECT_EQ(Differing(DrawLake(world, 300), cubeBefore), 0u);
    // The battle frame after the loss draws the ground as before.
    camera.enabled = 1;
    world.SetWaterQuality(0);
    GameFrame::ScreenshotRequested = 1;
    GameFrame::DrawBattleFrame(loader, 400);
    const std::vector<uint8_t> after = read("Screenshot0002.tga");
    ASSERT_EQ(after.size(), flat.size());
    size_t groundAfter = 0;
    for (size_t i = 18; i + 3 < after.size(); i += 4) {
      const uint32_t a =
          uint32_t(after[i + 3]) << 24 | uint32_t(after[i + 2]) << 16 | uint32_t(after[i + 1]) << 8 | after[i];
      groundAfter += a != kClear;
    }
    EXPECT_GT(groundAfter, 1024u * 768u / 2) << "the terrain still fills the view after the device came back";
    camera.enabled = 0;
    GameCamera::Instance().Reset();
    Application::Instance().state = kStateStartUp;
    world.Unload();
  }
  ShutdownInterfaceAndWorldPools();
  SkyDome::Instance().Reset();
  GameCamera::Instance().enabled = 1;
  VideoSettings::Instance().Shutdown();
  UnmountArchives();
  platform::GfxDestroyWindow(window);
  platform::SetBaseFolder("");
  Z_Rasterizer::clearColor = Z_Color(0xFF000000u);
  fs::remove_all(dir);
}

}  // namespace
