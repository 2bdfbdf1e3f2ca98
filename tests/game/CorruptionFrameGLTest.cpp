// Corrupted ground in battle frames, headless on the GL device over the demo
// map: the local player plays the evil side, and the pit it builds in the
// meadow spreads its corruption; after 12 s the ground around the pit is
// darker and the grass there is gone.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/game/HeadlessDevice.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/CorruptionManager.h"
#include "buildings/PlayerManager.h"
#include "control/GameCamera.h"
#include "database/Database.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_String.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/BattleLoader.h"
#include "game/GameClock.h"
#include "game/GameCorruptionServices.h"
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
#include "terrain/TerrainPool.h"
#include "terrain/WaterSurfaces.h"
#include "terrain/Z_Terrain.h"
#include "tests/game/MeadowFrameGL.h"
#include "units/UnitServices.h"
#include "game/GameUnitServices.h"
#include "tests/render/DriverAllocations.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitMap.h"
#include "tools/kit/QvxWriter.h"

namespace fs = std::filesystem;

namespace {

using meadowgl::kHeight;
using meadowgl::kWidth;
// The evil side's pit (building type 3, which spreads corruption), built in
// the middle of the meadow.
constexpr int32_t kPit = 3;
constexpr float kPitX = meadowgl::kMeadowX, kPitY = meadowgl::kMeadowY;

class CorruptionFrameGL : public meadowgl::MeadowFrameGL {
 protected:
  void SetUp() override {
    MeadowFrameGL::SetUp();
    if (HasFatalFailure()) return;
    // The local player plays the evil side (2); the fog of war is off, so
    // he sees all the ground.
    PlayerManager::players[1].side = 2;
    PlayerManager::SetLocalPlayerIndex(1);
    InstallGameCorruptionServices();
    ASSERT_TRUE(CreateCorruptionForWorld(World::Battle(), 0x5EED));
    BuildingServices::Installed().now = [] { return GameClock::Instance().gameTime; };
    ASSERT_TRUE(BuildingManager::Create());
  }
  void TearDown() override {
    BuildingManager::Destroy();
    BuildingServices::Clear();
    CorruptionManager::Clear();
    CorruptionManager::Services() = CorruptionServices();
    PlayerManager::players[1].side = 0;
    PlayerManager::SetLocalPlayerIndex(0);
    GameClock::Instance().gameTime = 0;
    MeadowFrameGL::TearDown();
  }
};


struct Region {
  double brightness = 0.0;  // mean of the three channels
  size_t green = 0;         // pixels where green clearly leads: meadow and grass
};

// The middle of the frame (a third of each side), which the camera's
// distance keeps well within the corruption's 16 units of the pit.
Region Middle(const std::vector<uint8_t>& bgra) {
  Region out;
  size_t n = 0;
  for (uint32_t y = kHeight / 3; y < 2 * kHeight / 3; ++y)
    for (uint32_t x = kWidth / 3; x < 2 * kWidth / 3; ++x) {
      const uint8_t* p = &bgra[(size_t(y) * kWidth + x) * 4];
      const int b = p[0], g = p[1], r = p[2];
      out.brightness += (b + g + r) / 3.0;
      if (g > r + 16 && g > b + 16) ++out.green;
      ++n;
    }
  if (n) out.brightness /= double(n);
  return out;
}

TEST_F(CorruptionFrameGL, TheGroundAroundTheLocalPlayersPitDarkensAndLosesItsGrass) {
  ASSERT_TRUE(GroundCover::Instance().IsActive());
  GroundCover::Instance().SetGrassOption(true);
  GameClock& clock = GameClock::Instance();
  // The grass settles before anything is built.
  std::vector<uint8_t> before;
  for (uint32_t t = 100; t <= 1000; t += 100) before = Frame(t);
  ASSERT_EQ(before.size(), size_t(kWidth * kHeight * 4));
  const Region clean = Middle(before);
  const uint32_t tufts = GroundCover::Instance().LastTriangleCount();
  ASSERT_GT(tufts, 500u) << "grass in the meadow before the pit";

  clock.gameTime = 1000;
  Building* pit = BuildingManager::CreateBuilding(kPit, 1, Z_Vector{kPitX, kPitY, 0.0f, 1.0f}, Z_Quaternion(), true);
  ASSERT_NE(pit, nullptr);
  ASSERT_EQ(CorruptionManager::ActiveEpicentreCount(), 1);
  // 12 s of ticks and looks, a frame drawn each second.
  std::vector<uint8_t> after;
  for (uint32_t t = 1100; t <= 13000; t += 100) {
    clock.gameTime = t;
    CorruptionManager::Update(t);
    CorruptionManager::UpdateAll(t);
    if (t % 1000 == 0) after = Frame(t);
  }
  ASSERT_EQ(after.size(), before.size());
  EXPECT_GT(CorruptionManager::CountCorruptedCellsOfPlayer(1), 700) << "the full circle is held";
  EXPECT_TRUE(CorruptionManager::IsShownCorruptedAt(kPitX + 10.0f, kPitY)) << "the local player sees it";
  const Region corrupted = Middle(after);
  EXPECT_LT(corrupted.brightness, clean.brightness * 0.8) << "the ground is darker";
  EXPECT_LT(corrupted.green, clean.green / 20) << "nor green";
  EXPECT_LT(GroundCover::Instance().LastTriangleCount(), tufts / 20) << "no grass grows on it";
}

}  // namespace

namespace {

// The units' ground and map size are the battle's: without them every unit
// stood at height 0 on a 1024-unit map.
TEST_F(CorruptionFrameGL, UnitsStandOnTheBattleGroundWithinTheMapsSize) {
  const Z_Terrain* terrain = World::Battle().GetTerrain();
  ASSERT_NE(terrain, nullptr);
  InstallGameUnitServices();
  EXPECT_EQ(UnitServices::MapWidth(), terrain->Width());
  EXPECT_EQ(UnitServices::MapHeight(), terrain->Depth());
  // The highest point of a coarse walk over the map: the demo's hills rise above 0.
  float x = 0.0f, y = 0.0f, top = 0.0f;
  for (float px = 1.0f; px < terrain->Width(); px += 3.0f)
    for (float py = 1.0f; py < terrain->Depth(); py += 3.0f)
      if (terrain->GetHeight(px, py) > top) top = terrain->GetHeight(px, py), x = px, y = py;
  EXPECT_GT(top, 0.0f);
  EXPECT_EQ(UnitServices::TerrainHeight(x, y), top);
  UnitServices::Reset();
}

}  // namespace
