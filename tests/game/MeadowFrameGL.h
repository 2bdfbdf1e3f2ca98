// The battle frame headless on the GL device over the demo map, the camera
// close over the meadow south of the road (where the grass grows), with one
// screenshot a frame: the fixture the ground tests share.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "control/GameCamera.h"
#include "tests/game/GameCameraView.h"
#include "database/Database.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_String.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/BattleLoader.h"
#include "game/GameFrame.h"
#include "game/GameGroundCoverHooks.h"
#include "game/World.h"
#include "platform/AppWindow.h"
#include "platform/BaseFolder.h"
#include "render/UVAnimationCache.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "terrain/GroundCover.h"
#include "terrain/PushGrid.h"
#include "terrain/TerrainPool.h"
#include "terrain/WaterSurfaces.h"
#include "terrain/Z_Terrain.h"
#include "tests/game/HeadlessDevice.h"
#include "tests/render/DriverAllocations.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitMap.h"
#include "tests/support/DemoContentFolder.h"

namespace meadowgl {

namespace fs = std::filesystem;

constexpr uint32_t kWidth = 320, kHeight = 240;
// The camera's target in the meadow.
constexpr float kMeadowX = 16.0f, kMeadowY = 24.0f;

// SetUp loads in order of need: database, device, archives, terrain and water, map, camera, then
// grass. Frame draws one battle frame and reads back its screenshot. Each test gets its own
// temporary folder.
class MeadowFrameGL : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    folder_ = democontent::MakeFolderOverDemoArchives("/tmp/vorns-meadow-gl-XXXXXX", error);
    ASSERT_FALSE(folder_.empty()) << error;
    ASSERT_TRUE(kit::WriteDemoDatabase(folder_, error)) << error;
    // The base folder is set twice: here to the content root, for the database and map, and at the
    // end of SetUp to its game subfolder, where Frame looks for the screenshots.
    platform::SetBaseFolder(folder_ + "/");
    ASSERT_TRUE(LoadDatabase(Z_String(u"Database\\Vorns.qdb")));
    window_ = StartHeadlessDevice(kWidth, kHeight);
    ASSERT_NE(window_, nullptr);
    // Open returns 0 on failure. Both handles stay open for the whole test because the texture and
    // animation caches are set up over them.
    textures_ = Z_Archive::Open(Z_String((folder_ + "/Archives/Textures.QVX").c_str()), false);
    ASSERT_NE(textures_, 0u);
    Z_TextureManager::SetIndexCache(3152, Z_Archive::FromHandle(textures_));
    uvas_ = Z_Archive::Open(Z_String((folder_ + "/Archives/UVAs.QVX").c_str()), false);
    ASSERT_NE(uvas_, 0u);
    UVAnimationCache::Instance().Init(1282, Z_Archive::FromHandle(uvas_));
    GameGroundCoverHooks::RegisterGrassAtlas();
    const uint32_t archives[TerrainPool::kArchiveCount] = {};
    TerrainPool::Init(archives);
    const uint32_t waterArchives[WaterSurfaces::kArchiveCount] = {};
    WaterSurfaces::Init(waterArchives, nullptr, nullptr);  // the demo map has a lake
    ASSERT_TRUE(kit::WriteDemoMap(folder_, error)) << error;
    ASSERT_TRUE(World::Battle().Load(Z_String(u"Demo.ksv"))) << World::Battle().LoadFailure();
    ASSERT_NE(World::Battle().GetTerrain(), nullptr);
    GameCamera& camera = GameCamera::Instance();
    // The camera is started with the terrain's size, so the map has to be loaded first.
    StartGameCamera(World::Battle().GetTerrain()->Width(), World::Battle().GetTerrain()->Depth());
    // The frames' counts were taken in the screen's own viewport.
    camera.gameViewportEnabled = 0;
    // Close over the meadow south of the road, well inside the grass's range.
    SetSteepView(14.0f);
    camera.SetTarget(kMeadowX, kMeadowY);
    GroundCover::SetHooks(&GameGroundCoverHooks::Instance());
    // Takes the loaded battle world, so it follows the map load, and the hooks are in place before
    // it.
    GameGroundCoverHooks::SetUpForLevel(World::Battle());
    fs::create_directories(folder_ + "/game");
    platform::SetBaseFolder(folder_ + "/game/");
    Application& app = Application::Instance();
    app.state = kStateBattle;
    app.foreground = 1;
  }
  void TearDown() override {
    PushGrid::SetSource(PushGrid::Source{});
    GroundCover::Instance().Free();
    GroundCover::SetHooks(nullptr);
    World::Battle().Unload();
    TerrainPool::Clear();
    WaterSurfaces::Shutdown();
    GameCamera::Instance().Reset();
    // SetUp turned this off on the shared camera, so it is turned on again for later tests.
    GameCamera::Instance().gameViewportEnabled = 1;
    Application::Instance().state = kStateStartUp;
    UVAnimationCache::Instance().Free();
    ClearDatabase();
    platform::SetBaseFolder("");
    // The caches are emptied before the archives behind them are closed, and the rasterizer is
    // killed before its window is destroyed.
    Z_TextureManager::ClearIndexCache();
    Z_Rasterizer::Kill();
    // TearDown also runs when an ASSERT stops SetUp early, so a handle may still be 0 here.
    if (textures_) Z_Archive::Close(textures_);
    if (uvas_) Z_Archive::Close(uvas_);
    platform::AppWindow::Destroy();
    // VORNS_KEEP_IMAGES keeps the screenshots to look at.
    if (!getenv("VORNS_KEEP_IMAGES")) fs::remove_all(folder_);
  }

  // One battle frame's screenshot (BGRA rows after the 18-byte header).
  std::vector<uint8_t> Frame(uint32_t time) {
    BattleLoader loader;
    // The request has to be set before the draw, since the file is read straight afterwards.
    GameFrame::ScreenshotRequested = 1;
    GameFrame::DrawBattleFrame(loader, time);
    // Adding 10000 and dropping the first digit pads the number to four places: shot 7 gives
    // 10007, then 0007. The count starts at 0 with each test's fresh folder and must rise once per
    // screenshot, or the name no longer matches the file.
    const std::string path = folder_ + "/game/Screenshots/Screenshot" + std::to_string(10000 + shots_++).substr(1) +
                             ".tga";
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    std::vector<uint8_t> tga((std::istreambuf_iterator<char>(in)), {});
    // At 320 by 240 with 4 bytes a pixel the file must have 307218 bytes. Any other size,
    // including a missing file, gives an empty vector, so callers should check for that before
    // indexing pixels.
    if (tga.size() != 18u + kWidth * kHeight * 4u) return {};
    return std::vector<uint8_t>(tga.begin() + 18, tga.end());
  }

  // As the first member it is constructed before the others and destroyed after them, and it
  // outlives TearDown, where the device goes away.
  DriverAllocations driver_;
  std::string folder_;
  void* window_ = nullptr;
  Z_Archive::Handle textures_ = 0, uvas_ = 0;
  int shots_ = 0;
};

}  // namespace meadowgl
