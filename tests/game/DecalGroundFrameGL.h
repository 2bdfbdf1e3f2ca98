// The battle frame headless on the GL device over the demo terrain, with the
// demo's texture and material archives and a ground decal pool: the fixture
// the decal-drawing tests share. A test loads the terrain, enters the battle,
// takes screenshots and leaves again; SetUp of a derived fixture adds its
// database tables after this one's.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
#include "game/GroundDecalPool.h"
#include "game/World.h"
#include "platform/AppWindow.h"
#include "platform/BaseFolder.h"
#include "render/Z_MaterialManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "scene/SObjectVisibilityCuller.h"
#include "terrain/TerrainPool.h"
#include "terrain/Z_Terrain.h"
#include "tests/game/HeadlessDevice.h"
#include "tools/kit/KitTerrain.h"
#include "tests/support/DemoContentFolder.h"

namespace decalgl {

namespace fs = std::filesystem;

// The 320 x 240 screenshot of one battle frame, looked up by world point.
struct Shot {
  std::vector<uint8_t> tga;
  uint32_t At(const Z_Vector& world) const {
    int x = 0, y = 0;
    Z_Rasterizer::WorldToScreen(world, x, y);
    if (x < 0 || x >= 320 || y < 0 || y >= 240) return 0;
    const uint8_t* p = &tga[18 + (size_t(y) * 320 + size_t(x)) * 4];
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
};

class DecalGroundFrameGL : public ::testing::Test {
 protected:
  // folderTemplate: the mkdtemp template of the test's own folder.
  explicit DecalGroundFrameGL(const char* folderTemplate) : folderTemplate_(folderTemplate) {}

  void SetUp() override {
    std::string error;
    folder_ = democontent::MakeFolderOverDemoArchives(folderTemplate_, error);
    ASSERT_FALSE(folder_.empty()) << error;
    window_ = StartHeadlessDevice(320, 240);
    ASSERT_NE(window_, nullptr);
    textures_ = Z_Archive::Open(Z_String((folder_ + "/Archives/Textures.QVX").c_str()), false);
    materials_ = Z_Archive::Open(Z_String((folder_ + "/Archives/Materials.QVX").c_str()), false);
    ASSERT_NE(textures_, 0u);
    ASSERT_NE(materials_, 0u);
    Z_TextureManager::SetIndexCache(3152, Z_Archive::FromHandle(textures_));
    Z_MaterialManager::InitIndexCache(23, Z_Archive::FromHandle(materials_), false);
  }
  void TearDown() override {
    Database::Instance().Clear();
    Z_MaterialManager::KillIndexCache();
    Z_TextureManager::ClearIndexCache();
    Z_Rasterizer::Kill();
    Z_Archive::Close(textures_);
    Z_Archive::Close(materials_);
    platform::AppWindow::Destroy();
    fs::remove_all(folder_);
  }

  // The demo terrain in the battle world, the culler over it, the global
  // decal pool made with these arguments and the camera set up over the map.
  // Call under ASSERT_NO_FATAL_FAILURE.
  void LoadDemoTerrain(uint32_t decals, uint32_t vertexCapacity, Z_Decal::WaterTest water,
                       Z_Decal::WaterDepth depth) {
    const uint32_t archives[TerrainPool::kArchiveCount] = {};
    TerrainPool::Init(archives);
    terrainHandle_ = TerrainPool::Acquire();
    terrain_ = TerrainPool::Get(terrainHandle_);
    ASSERT_NE(terrain_, nullptr);
    const std::vector<uint8_t> block = kit::BuildTerrainBlock(kit::DemoTerrain());
    Z_ByteReader in(block.data(), block.size());
    ASSERT_TRUE(terrain_->Load(in)) << terrain_->LoadError();
    World::Battle().AttachTerrain(terrain_);
    // Decals an earlier test left in the global pool leave the culler they
    // were laid in before this test makes its own.
    GroundDecalPool::Global().Free();
    ASSERT_TRUE(SObjectVisibilityCuller::Primary().Init(terrain_->Width(), terrain_->Depth(), 5));
    GroundDecalPool::Global().Init(decals, 722, vertexCapacity, water, depth, 0);
    StartGameCamera(terrain_->Width(), terrain_->Depth());
  }
  // Screenshots go to the test's folder and the application draws battles.
  void EnterBattle() {
    fs::create_directories(folder_ + "/game");
    platform::SetBaseFolder(folder_ + "/game/");
    Application& app = Application::Instance();
    app.state = kStateBattle;
    app.foreground = 1;
  }
  // Undoes LoadDemoTerrain and EnterBattle (the decal pool first).
  void LeaveBattle() {
    GroundDecalPool::Global().Free();
    SObjectVisibilityCuller::Primary().Free();
    World::Battle().AttachTerrain(nullptr);
    TerrainPool::Release(terrainHandle_);
    TerrainPool::Clear();
    GameCamera::Instance().Reset();
    Application::Instance().state = kStateStartUp;
    platform::SetBaseFolder("");
  }
  // The ground point of the loaded terrain under x, y.
  Z_Vector Ground(float x, float y) const { return Z_Vector{x, y, terrain_->GetHeight(x, y), 1.0f}; }

  // One battle frame into the next screenshot file.
  Shot Frame(uint32_t time) {
    BattleLoader loader;
    GameFrame::ScreenshotRequested = 1;
    GameFrame::DrawBattleFrame(loader, time);
    char file[64];
    std::snprintf(file, sizeof file, "Screenshots/Screenshot%04d.tga", shots_++);
    std::ifstream in(folder_ + "/game/" + file, std::ios::binary);
    Shot s;
    s.tga.assign(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(s.tga.size(), 18u + 320u * 240u * 4u);
    return s;
  }

  std::string folderTemplate_;
  std::string folder_;
  void* window_ = nullptr;
  Z_Archive::Handle textures_ = 0, materials_ = 0;
  HTERRAIN terrainHandle_ = 0;
  Z_Terrain* terrain_ = nullptr;
  int shots_ = 0;
};

}  // namespace decalgl
