/*
 * Takes the pool's single terrain through its whole life: none before Init(), one handle out at a
 * time, and free again after Release(). Clear() then drops both the terrain and the archive
 * handles.
 */
#include <gtest/gtest.h>

#include "terrain/TerrainPool.h"
#include "terrain/Z_Terrain.h"

TEST(TerrainPool, HandsOutTheOneTerrainUntilReleased) {
  EXPECT_EQ(TerrainPool::Acquire(), 0u) << "no terrain before Init";
  // Seven different values, so that the 7 read back proves kTerrainSets is the last index.
  const uint32_t archives[TerrainPool::kArchiveCount] = {1, 2, 3, 4, 5, 6, 7};
  ASSERT_TRUE(TerrainPool::Init(archives));
  EXPECT_EQ(TerrainPool::Archive(TerrainPool::kTerrainSets), 7u);
  const HTERRAIN h = TerrainPool::Acquire();
  ASSERT_NE(h, 0u);
  ASSERT_NE(TerrainPool::Get(h), nullptr);
  EXPECT_EQ(TerrainPool::Acquire(), 0u) << "the one terrain is in use";
  TerrainPool::Release(0);  // ignored
  EXPECT_NE(TerrainPool::Get(h), nullptr);
  TerrainPool::Release(h);
  EXPECT_EQ(TerrainPool::Get(h), nullptr);
  const HTERRAIN again = TerrainPool::Acquire();
  EXPECT_EQ(again, h);
  TerrainPool::Clear();
  EXPECT_EQ(TerrainPool::Get(again), nullptr);
  EXPECT_EQ(TerrainPool::Archive(TerrainPool::kTerrainSets), 0u);
}
