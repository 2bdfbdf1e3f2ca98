// The ground the unit orders ask about under a thrown or falling unit, from
// the battle's world: a small terrain with one low corner and a deck over it
// standing for a walkable object.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_Matrix.h"
#include "game/GameOrderWorldServices.h"
#include "game/World.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"
#include "terrain/Z_Terrain.h"
#include "tools/kit/KitTerrain.h"
#include "units/UnitOrderServices.h"

namespace {

class OrderWorldGround : public ::testing::Test {
 protected:
  void SetUp() override {
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    static int window;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &window));
    kit::TerrainDesc d;
    d.cellSize = 4.0f;
    d.width = d.depth = 32.0f;
    d.patchCellsX = d.patchCellsY = 8;
    d.heights.assign(9 * 9, 2.0f);
    d.heights[9 * 9 - 1] = -3.5f;  // the north-east corner dips
    d.heights[40] = 6.0f;
    const std::vector<uint8_t> bytes = kit::BuildTerrainBlock(d);
    Z_ByteReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(terrain.Load(in)) << terrain.LoadError();
    World::Battle().AttachTerrain(&terrain);
    UnitOrderServices::Reset();
    GameOrderWorldServices::Install();
  }
  void TearDown() override {
    WalkableSurfaceManager::Reset();
    UnitOrderServices::Reset();
    World::Battle().AttachTerrain(nullptr);
    terrain.Free();
    Z_Rasterizer::Kill();
  }
  Z_Terrain terrain;
};

TEST_F(OrderWorldGround, TheLowestTerrainBoundsTheLandingSearch) {
  const UnitOrderServices& o = UnitOrderServices::Get();
  ASSERT_TRUE(o.lowestTerrainHeight);
  float lowest = 0.0f;
  ASSERT_TRUE(o.lowestTerrainHeight(lowest));
  EXPECT_EQ(lowest, -3.5f);
  World::Battle().AttachTerrain(nullptr);
  EXPECT_FALSE(o.lowestTerrainHeight(lowest)) << "no terrain, no bound";
}

// A deck from height 5 at x = 4 to 9 at x = 12: found within the tolerance of
// its height, with its set and owner, and not from the terrain under it.
TEST_F(OrderWorldGround, AWalkableSurfaceIsFoundNearItsHeight) {
  const Z_Vector corners[4] = {{4, 4, 5, 1}, {12, 4, 9, 1}, {12, 12, 9, 1}, {4, 12, 5, 1}};
  const uint32_t ccw[6] = {0, 1, 2, 0, 2, 3};
  const uint32_t masks[2] = {1u << 9, 1u << 9};
  Z_Matrix place;
  place.Identity();
  WalkableSurfaceSet* deck = WalkableSurfaceManager::CreateSet();
  ASSERT_TRUE(deck->Build(corners, 4, ccw, masks, 2, place));
  deck->ownerHandle = 0x1234u;
  const UnitOrderServices& o = UnitOrderServices::Get();
  ASSERT_TRUE(o.walkableSurfaceAt);
  uint32_t object = 0, surface = 0;
  float height = 0.0f;
  ASSERT_TRUE(o.walkableSurfaceAt(8.0f, 8.0f, 7.5f, 1.0f, object, surface, height));
  EXPECT_NEAR(height, 7.0f, 1e-4f);
  EXPECT_EQ(object, 0x1234u);
  EXPECT_EQ(surface, deck->id);
  EXPECT_FALSE(o.walkableSurfaceAt(8.0f, 8.0f, 2.0f, 1.0f, object, surface, height)) << "on the terrain under it";
  EXPECT_FALSE(o.walkableSurfaceAt(20.0f, 20.0f, 7.0f, 1.0f, object, surface, height)) << "beside it";
}

}  // namespace
