// The weather in battle frames, headless on the GL device over the demo map:
// the ground's weather grid carries the overlay, and at humidity 100 both the
// overlay and the ground on the screen are darker than at 0; a frame with a
// lightning flash is brighter than the frame before it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/game/HeadlessDevice.h"
#include "control/GameCamera.h"
#include "tests/game/GameCameraView.h"
#include "database/Database.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_String.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/BattleLoader.h"
#include "game/GameFrame.h"
#include "game/GameWeatherHooks.h"
#include "game/World.h"
#include "platform/AppWindow.h"
#include "platform/BaseFolder.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_Material.h"
#include "render/Z_MaterialManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "render/Z_Texture.h"
#include "terrain/TerrainPool.h"
#include "terrain/WaterSurfaces.h"
#include "terrain/Weather.h"
#include "terrain/Z_Terrain.h"
#include "tests/render/DriverAllocations.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitMap.h"
#include "tools/kit/KitTerrain.h"
#include "tools/kit/KitTexture.h"
#include "tests/support/DemoContentFolder.h"

namespace fs = std::filesystem;

namespace {

class WeatherGL : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    folder_ = democontent::MakeFolderOverDemoArchives("/tmp/vorns-weather-gl-XXXXXX", error);
    ASSERT_FALSE(folder_.empty()) << error;
    ASSERT_TRUE(kit::WriteDemoDatabase(folder_, error)) << error;
    platform::SetBaseFolder(folder_ + "/");
    ASSERT_TRUE(LoadDatabase(Z_String(u"Database\\Vorns.qdb")));
    window_ = StartHeadlessDevice(320, 240);
    ASSERT_NE(window_, nullptr);
    textures_ = Z_Archive::Open(Z_String((folder_ + "/Archives/Textures.QVX").c_str()), false);
    ASSERT_NE(textures_, 0u);
    Z_TextureManager::SetIndexCache(3152, Z_Archive::FromHandle(textures_));
    const uint32_t archives[TerrainPool::kArchiveCount] = {};
    TerrainPool::Init(archives);
    const uint32_t waterArchives[WaterSurfaces::kArchiveCount] = {};
    WaterSurfaces::Init(waterArchives, nullptr, nullptr);  // the demo map has a lake
    // The demo map through the world, which sets the ground's shading up as
    // in battle; its blended material is taken from the demo materials, as
    // the mounted archive gives it in the game.
    ASSERT_TRUE(kit::WriteDemoMap(folder_, error)) << error;
    ASSERT_TRUE(World::Battle().Load(Z_String(u"Demo.ksv"))) << World::Battle().LoadFailure();
    terrain_ = World::Battle().GetTerrain();
    ASSERT_NE(terrain_, nullptr);
    const Z_Archive::Handle materials = Z_Archive::Open(Z_String((folder_ + "/Archives/Materials.QVX").c_str()), false);
    ASSERT_NE(materials, 0u);
    Z_Material* ground = Z_MaterialManager::GetMaterial(terrain_->Layer(0).material);
    ASSERT_NE(ground, nullptr);
    const bool loaded = ground->LoadFromArchive(Z_Archive::FromHandle(materials), int32_t(kit::kDemoTerrainBlendedMaterial));
    Z_Archive::Close(materials);
    ASSERT_TRUE(loaded);
    World::Battle().weatherFlagB = 1;  // as applied options leave it
    StartGameCamera(terrain_->Width(), terrain_->Depth());
    Weather::SetHooks(&GameWeatherHooks::Instance());
    fs::create_directories(folder_ + "/game");
    platform::SetBaseFolder(folder_ + "/game/");
    Application& app = Application::Instance();
    app.state = kStateBattle;
    app.foreground = 1;
  }
  void TearDown() override {
    Weather::Instance().Clear();
    GameWeatherHooks::Instance().Free();
    Weather::SetHooks(nullptr);
    World::Battle().SetWeatherOverlay(0);
    World::Battle().weatherFlagB = 0;
    World::Battle().Unload();
    TerrainPool::Clear();
    WaterSurfaces::Shutdown();
    GameCamera::Instance().Reset();
    Application::Instance().state = kStateStartUp;
    ClearDatabase();
    platform::SetBaseFolder("");
    Z_TextureManager::ClearIndexCache();
    Z_Rasterizer::Kill();
    if (textures_) Z_Archive::Close(textures_);
    platform::AppWindow::Destroy();
    fs::remove_all(folder_);
  }

  // The demo map's weather, dry; one tick fills the overlay.
  void SetUpWeather() {
    Weather::LevelSettings level;
    level.humidityMin = level.humidityStart = 0;
    level.humidityMax = 100;
    level.windDirection = Z_Vector{1, 0, 0, 0};
    level.weatherRecord = 0;
    level.windRecord = 0;
    Weather& weather = Weather::Instance();
    weather.SetUp(4, level, 0);
    World::Battle().SetWeatherOverlay(weather.Overlay().GetTexture());
    weather.Tick(now_ += 40);
  }
  // Humidity 100 at once, and ticks until the overlay has been refilled.
  void Soak() {
    Weather& weather = Weather::Instance();
    weather.SetDesiredHumidity(true, 100, 0);
    for (uint32_t i = 0; i < FadeTexture::kRefillEvery; ++i) weather.Tick(now_ += 40);
  }

  // One battle frame, read back from its screenshot; the mean of its grey levels.
  double FrameBrightness(uint32_t time) {
    BattleLoader loader;
    GameFrame::ScreenshotRequested = 1;
    GameFrame::DrawBattleFrame(loader, time);
    const std::string path = folder_ + "/game/Screenshots/Screenshot" + std::to_string(10000 + shots_++).substr(1) +
                             ".tga";
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    std::vector<uint8_t> tga((std::istreambuf_iterator<char>(in)), {});
    if (tga.size() != 18u + 320u * 240u * 4u) return -1.0;
    double sum = 0;
    for (size_t i = 0; i < 320u * 240u; ++i) sum += tga[18 + i * 4] + tga[18 + i * 4 + 1] + tga[18 + i * 4 + 2];
    return sum / (320.0 * 240.0 * 3.0);
  }

  DriverAllocations driver_;
  std::string folder_;
  void* window_ = nullptr;
  Z_Archive::Handle textures_ = 0;
  Z_Terrain* terrain_ = nullptr;
  int shots_ = 0;
  uint32_t now_ = 0;
};

// The mean grey level of the overlay's pixels.
double OverlayMean() {
  Z_Texture* t = Z_TextureManager::GetTexture(Weather::Instance().Overlay().GetTexture());
  Z_Texture::LockedRect r;
  if (!t || !t->Lock(0, r, true)) return -1.0;
  double sum = 0;
  for (uint32_t y = 0; y < t->height; ++y)
    for (uint32_t x = 0; x < t->width; ++x) sum += static_cast<const uint8_t*>(r.bits)[y * r.pitch + x * 4];
  t->Unlock();
  return sum / double(t->width * t->height);
}

TEST_F(WeatherGL, WetGroundIsDarkerAndAFlashBrightensTheFrame) {
  SetUpWeather();
  const HZTEXTURE overlay = Weather::Instance().Overlay().GetTexture();
  ASSERT_NE(overlay, 0u);
  EXPECT_EQ(World::Battle().weatherOverlay, overlay);
  EXPECT_EQ(terrain_->GetTextureAt(1, 100, 7), overlay) << "the weather's grid holds the overlay";
  const double dry = OverlayMean();
  const double dryFrame = FrameBrightness(100);

  const double before = FrameBrightness(300);
  Weather::Instance().FlashLightning(nullptr, true);
  const double flash = FrameBrightness(310);
  EXPECT_GT(flash, before + 20.0) << "before " << before << ", flash " << flash;

  Soak();
  EXPECT_GT(Weather::Instance().GetHumidity(), 99.0f);
  EXPECT_EQ(terrain_->GetTextureAt(1, 100, 7), overlay);
  const double wet = OverlayMean();
  EXPECT_LT(wet, dry - 50.0) << "dry " << dry << ", wet " << wet;
  const double wetFrame = FrameBrightness(400);
  EXPECT_LT(wetFrame, dryFrame - 5.0) << "dry " << dryFrame << ", wet " << wetFrame;
}

}  // namespace
