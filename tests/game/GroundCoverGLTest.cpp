// The grass in battle frames, headless on the GL device over the demo map:
// with the camera close over the meadow around player 0's start, the grass
// adds green tufts to the frame; a unit walking through them bends them, so
// the frame after it differs from the frame before where it walked.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/game/HeadlessDevice.h"
#include "control/GameCamera.h"
#include "control/Input.h"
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
#include "render/Z_DisplaySettings.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "terrain/GroundCover.h"
#include "terrain/PushGrid.h"
#include "buildings/Building.h"
#include "units/UnitManager.h"
#include "units/Unit.h"
#include "terrain/TerrainPool.h"
#include "terrain/WaterSurfaces.h"
#include "terrain/Z_Terrain.h"
#include "tests/render/DriverAllocations.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitMap.h"
#include "tools/kit/QvxWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kWidth = 320, kHeight = 240;

// The push grid gathers the units of every player around the camera's
// target; the test's walker is always in sight.
PushGrid::Source WalkerSource() {
  PushGrid::Source s;
  s.focus = [](float& x, float& y) {
    x = GameCamera::Instance().TargetX();
    y = GameCamera::Instance().TargetY();
  };
  s.unitSeen = [](const Unit&) { return true; };
  s.buildingSeen = [](const Building&) { return true; };
  return s;
}

class GroundCoverGL : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/vorns-grass-gl-XXXXXX";
    folder_ = mkdtemp(name);
    std::string error;
    ASSERT_TRUE(kit::WriteDemoArchives(folder_, error)) << error;
    ASSERT_TRUE(kit::WriteDemoDatabase(folder_, error)) << error;
    platform::SetBaseFolder(folder_ + "/");
    ASSERT_TRUE(LoadDatabase(Z_String(u"Database\\Vorns.qdb")));
    window_ = StartHeadlessDevice(kWidth, kHeight);
    ASSERT_NE(window_, nullptr);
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
    const float margins[4] = {0, 0, 0, 0};
    GameCamera& camera = GameCamera::Instance();
    camera.Setup(nullptr, 0, 0, 0, World::Battle().GetTerrain()->Width(), World::Battle().GetTerrain()->Depth(),
                 margins);
    // Close over the meadow south of the road, well inside the grass's range.
    camera.distance = 14.0f;
    camera.SetTarget(16.0f, 24.0f);
    GroundCover::SetHooks(&GameGroundCoverHooks::Instance());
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
    GameCamera::Instance().LevelEnd();
    Application::Instance().state = kStateStartUp;
    UVAnimationCache::Instance().Free();
    ClearDatabase();
    platform::SetBaseFolder("");
    Z_TextureManager::ClearIndexCache();
    Z_Rasterizer::Kill();
    if (textures_) Z_Archive::Close(textures_);
    if (uvas_) Z_Archive::Close(uvas_);
    platform::AppWindow::Destroy();
    // VORNS_KEEP_IMAGES keeps the screenshots to look at.
    if (!getenv("VORNS_KEEP_IMAGES")) fs::remove_all(folder_);
  }

  // One battle frame's screenshot (BGRA rows after the 18-byte header).
  std::vector<uint8_t> Frame(uint32_t time) {
    BattleLoader loader;
    Input::screenshotRequested = 1;
    GameFrame::DrawBattleFrame(loader, time);
    const std::string path = folder_ + "/game/Screenshots/Screenshot" + std::to_string(10000 + shots_++).substr(1) +
                             ".tga";
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    std::vector<uint8_t> tga((std::istreambuf_iterator<char>(in)), {});
    if (tga.size() != 18u + kWidth * kHeight * 4u) return {};
    return std::vector<uint8_t>(tga.begin() + 18, tga.end());
  }

  DriverAllocations driver_;
  std::string folder_;
  void* window_ = nullptr;
  Z_Archive::Handle textures_ = 0, uvas_ = 0;
  int shots_ = 0;
};

// Pixels whose colour moved by more than a few levels.
size_t Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t n = 0;
  for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d += std::abs(int(a[i + c]) - int(b[i + c]));
    if (d > 12) ++n;
  }
  return n;
}

TEST_F(GroundCoverGL, GrassGrowsNearTheCameraAndBendsAroundAWalker) {
  ASSERT_TRUE(GroundCover::Instance().IsActive());
  GroundCover::Instance().SetGrassOption(false);
  const std::vector<uint8_t> bare = Frame(100);
  EXPECT_EQ(GroundCover::Instance().LastTriangleCount(), 0u);
  GroundCover::Instance().SetGrassOption(true);
  // The tufts settle (there is no wind in these frames).
  std::vector<uint8_t> grass;
  for (uint32_t t = 200; t <= 2000; t += 100) grass = Frame(t);
  EXPECT_GT(GroundCover::Instance().LastTriangleCount(), 500u);
  ASSERT_EQ(bare.size(), grass.size());
  const size_t grown = Differing(bare, grass);
  EXPECT_GT(grown, size_t(kWidth * kHeight / 20)) << "the grass covers part of the view";

  // Still grass: the next frame is the same picture.
  const std::vector<uint8_t> still = Frame(2100);
  EXPECT_LT(Differing(grass, still), size_t(40));

  // A unit walks through the meadow; where it has passed the tufts still lean.
  // A unit of radius 1 walking east along y = 25.5 at six units a second.
  Unit walker;
  walker.owner = 0;
  walker.radius = 1.0f;
  walker.movement = Z_Vector{6.0f, 0.0f, 0.0f, 0.0f};
  walker.position = Z_Vector{8.0f, 25.5f, 0.0f, 1.0f};
  UnitManager::AddPlayerUnit(&walker);
  PushGrid::SetSource(WalkerSource());
  std::vector<uint8_t> pushed;
  for (uint32_t t = 2200; t <= 3400; t += 100) {
    walker.position.x += 0.6f;
    pushed = Frame(t);
  }
  UnitManager::RemovePlayerUnit(&walker);
  EXPECT_GT(Differing(still, pushed), size_t(250)) << "the walker bends the tufts";
}

}  // namespace
