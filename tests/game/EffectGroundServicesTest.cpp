// The effect particles' ground in the battle: a small flat terrain at height
// 2 behind the effect runtime's hooks.
#include <gtest/gtest.h>

#include <vector>

#include "effects/EffectGroundHooks.h"
#include "effects/GroundCollisionQuery.h"
#include "foundation/Z_ByteReader.h"
#include "game/EffectGroundServices.h"
#include "game/World.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"
#include "terrain/Z_Terrain.h"
#include "tools/kit/KitTerrain.h"

namespace {

class EffectGround : public ::testing::Test {
 protected:
  void SetUp() override {
    // The terrain's layers take materials from the rasterizer's pools.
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
    const std::vector<uint8_t> bytes = kit::BuildTerrainBlock(d);
    Z_ByteReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(terrain.Load(in)) << terrain.LoadError();
    World::Battle().AttachTerrain(&terrain);
    EffectGroundServices::Install();
  }
  void TearDown() override {
    EffectGroundServices::Uninstall();
    World::Battle().AttachTerrain(nullptr);
    terrain.Free();
    Z_Rasterizer::Kill();
  }
  Z_Terrain terrain;
};

TEST_F(EffectGround, HooksAreInstalled) {
  EXPECT_EQ(EffectGroundHooks::Collision(), &EffectGroundServices::Collision);
  EXPECT_EQ(EffectGroundHooks::HeightAboveGround(), &EffectGroundServices::HeightAboveGround);
  EXPECT_EQ(EffectGroundHooks::GroundNormal(), &EffectGroundServices::GroundNormal);
}

TEST_F(EffectGround, AFallingSphereStopsOnTheSurfaceByItsRadius) {
  GroundCollisionQuery q;
  q.from = Z_Vector{10.0f, 10.0f, 6.0f, 1.0f};
  q.to = Z_Vector{10.0f, 10.0f, -1.0f, 1.0f};
  q.radius = 0.25f;
  ASSERT_TRUE(EffectGroundServices::Collision(q));
  EXPECT_NEAR(q.contact.z, 2.25f, 1e-4f);
  EXPECT_NEAR(q.normal.z, 1.0f, 1e-4f);
  EXPECT_EQ(q.stepFraction, 1.0f);  // the crossing test keeps the whole step
  EXPECT_EQ(q.surfaceKind, 0);

  GroundCollisionQuery still = q;
  still.to = still.from;  // no step, no hit
  EXPECT_FALSE(EffectGroundServices::Collision(still));
  GroundCollisionQuery above = q;
  above.to = Z_Vector{12.0f, 10.0f, 5.0f, 1.0f};
  EXPECT_FALSE(EffectGroundServices::Collision(above));
}

TEST_F(EffectGround, ASphereLeftTouchingTheGroundHitsWithinTheStep) {
  GroundCollisionQuery q;
  q.from = Z_Vector{10.0f, 10.0f, 2.4f, 1.0f};
  q.to = Z_Vector{10.0f, 10.0f, 2.1f, 1.0f};  // never crosses, ends inside the radius
  q.radius = 0.5f;
  ASSERT_TRUE(EffectGroundServices::Collision(q));
  EXPECT_GE(q.stepFraction, 0.0f);
  EXPECT_LE(q.stepFraction, 1.0f);
}

TEST_F(EffectGround, HeightAndNormalClampIntoTheMap) {
  EXPECT_NEAR(EffectGroundServices::HeightAboveGround(Z_Vector{10.0f, 10.0f, 5.0f, 1.0f}, 0.5f), 2.49f, 1e-4f);
  EXPECT_NEAR(EffectGroundServices::HeightAboveGround(Z_Vector{-50.0f, 900.0f, 5.0f, 1.0f}, 0.0f), 2.99f, 1e-4f);
  Z_Vector n{};
  EffectGroundServices::GroundNormal(Z_Vector{-3.0f, 40.0f, 0.0f, 1.0f}, n);
  EXPECT_NEAR(n.z, 1.0f, 1e-4f);
}

TEST(EffectGroundWithoutTerrain, NothingIsHitAndNothingRests) {
  World::Battle().AttachTerrain(nullptr);
  GroundCollisionQuery q;
  q.to = Z_Vector{0.0f, 0.0f, -5.0f, 1.0f};
  EXPECT_FALSE(EffectGroundServices::Collision(q));
  EXPECT_GT(EffectGroundServices::HeightAboveGround(q.to, 0.0f), 1e30f);
}

}  // namespace
