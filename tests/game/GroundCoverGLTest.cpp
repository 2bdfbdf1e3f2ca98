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
#include "tests/game/MeadowFrameGL.h"
#include "control/GameCamera.h"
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

using meadowgl::kHeight;
using meadowgl::kWidth;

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

using GroundCoverGL = meadowgl::MeadowFrameGL;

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
