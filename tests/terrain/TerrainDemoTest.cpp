// The demo map's terrain read with the demo archives behind it.
#include <gtest/gtest.h>

#include "TerrainTestSupport.h"
#include "foundation/Z_Archive.h"
#include "render/Z_TextureManager.h"
#include "terrain/TerrainPool.h"
#include "terrain/Z_TerrainTextureGrid.h"

// Loads the demo terrain through the pool and checks what came out of it: vertex counts, surface
// types, relief, the textures of each grid, and layer and slot counts. The set archive sits in the
// seventh entry of the list given to the pool, so it is opened before Init and closed after Clear.
// The terrain holds uses of its ground textures until its handle is released, which the two
// use-count checks around Release confirm.
TEST(TerrainDemo, HillsBasinRoadLayerAndSurfaceTypes) {
  const Z_Archive::Handle sets =
      Z_Archive::Open(Z_String((terrain_test::DemoFolder() + "/Archives/TerrainSets.QVX").c_str()), true);
  ASSERT_NE(sets, 0u);
  const uint32_t archives[TerrainPool::kArchiveCount] = {0, 0, 0, 0, 0, 0, sets};
  ASSERT_TRUE(TerrainPool::Init(archives));
  const HTERRAIN h = TerrainPool::Acquire();
  Z_Terrain& t = *TerrainPool::Get(h);
  ASSERT_TRUE(terrain_test::LoadDesc(t, kit::DemoTerrain())) << t.LoadError();

  EXPECT_EQ(t.VertsX(), 129u);
  EXPECT_EQ(t.VertsY(), 129u);
  EXPECT_EQ(t.SurfaceTypeCount(), 4u);
  EXPECT_EQ(t.GetSurfaceValue(20, 64), 3u) << "road";
  EXPECT_EQ(t.SurfaceGrid().GetType(32, 48), uint8_t('G')) << "the meadow around player 0's start";
  EXPECT_EQ(t.SurfaceGrid().GetType(100, 100), 1u) << "plain grass further off";
  EXPECT_LT(t.GetHeight(32.0f, 10.0f), t.GetHeight(12.0f, 10.0f)) << "the river basin lies below the banks";
  // The road grid has a texture only along the road; the weather's and the
  // detail grids cover the whole ground.
  EXPECT_NE(t.GetTextureAt(3, 10, 64), 0u);
  // Same column as the check above but row 40 instead of 64, so it is off the road and has no
  // texture.
  EXPECT_EQ(t.GetTextureAt(3, 10, 40), 0u);
  EXPECT_NE(t.GetTextureAt(0, 10, 40), 0u) << "grass everywhere";
  EXPECT_NE(t.GetTextureAt(1, 100, 7), 0u);
  EXPECT_NE(t.GetTextureAt(2, 7, 100), 0u);
  EXPECT_EQ(t.LayerCount(), 2u);
  EXPECT_EQ(t.SlotCount(), 2u);
  EXPECT_GT(Z_TextureManager::GetUseCount(kit::kDemoGroundTextureBase + 2), 0u);
  TerrainPool::Release(h);
  EXPECT_EQ(Z_TextureManager::GetUseCount(kit::kDemoGroundTextureBase + 2), 0u);
  TerrainPool::Clear();
  Z_Archive::Close(sets);
}
