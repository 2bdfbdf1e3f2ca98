// The effect particles' ground in the battle: a small flat terrain at height
// 2, ground type 6 painted in its south-west corner, behind the effect
// runtime's hooks; a sloped deck over it stands for a walkable object.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/EffectGroundHooks.h"
#include "effects/GroundCollisionQuery.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "database/DatabaseRecords.h"
#include "game/EffectGroundServices.h"
#include "game/GameUnitServices.h"
#include "game/World.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"
#include "terrain/Z_Terrain.h"
#include "tools/kit/KitTerrain.h"
#include "units/Unit.h"
#include "units/UnitServices.h"
#include "units/UnitTickServices.h"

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
    d.surfaceBlockW = d.surfaceBlockH = 4;  // 3 x 3 blocks of 16 units
    d.surfaceIds = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> bytes = kit::BuildTerrainBlock(d);
    Z_ByteReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(terrain.Load(in)) << terrain.LoadError();
    kit::TerrainSetDesc types;
    types.surfaces = {{u"mud", 1, u"Mud", 6, 0}};
    const std::vector<uint8_t> set = kit::BuildTerrainSet(types);
    Z_ByteReader setIn(set.data(), set.size());
    terrain.ReadSurfaceTypes(setIn);
    World::Battle().AttachTerrain(&terrain);
    EffectGroundServices::Install();
  }
  void TearDown() override {
    WalkableSurfaceManager::Reset();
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
  EXPECT_EQ(q.surfaceKind, 6);        // the ground type painted there
  GroundCollisionQuery bare = q;
  bare.from.x = bare.to.x = 20.0f;  // unpainted ground
  ASSERT_TRUE(EffectGroundServices::Collision(bare));
  EXPECT_EQ(bare.surfaceKind, 0);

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

// A deck rising from height 5 at x = 4 to 9 at x = 12 (z = 7 at its middle),
// wound either way: what falls on it stops on it, its normal faces up, and
// the height above ground is the deck's above it and the terrain's under it.
TEST_F(EffectGround, AWalkableSurfaceIsGroundAboveTheTerrain) {
  const float slope = 0.5f / std::sqrt(1.25f), up = 1.0f / std::sqrt(1.25f);
  for (bool clockwise : {false, true}) {
    SCOPED_TRACE(clockwise ? "clockwise" : "counter-clockwise");
    const Z_Vector corners[4] = {{4, 4, 5, 1}, {12, 4, 9, 1}, {12, 12, 9, 1}, {4, 12, 5, 1}};
    const uint32_t ccw[6] = {0, 1, 2, 0, 2, 3}, cw[6] = {0, 2, 1, 0, 3, 2};
    const uint32_t masks[2] = {1u << 9, 1u << 9};
    Z_Matrix place;
    place.Identity();
    WalkableSurfaceSet* deck = WalkableSurfaceManager::CreateSet();
    ASSERT_TRUE(deck->Build(corners, 4, clockwise ? cw : ccw, masks, 2, place));

    GroundCollisionQuery q;
    q.from = Z_Vector{8.0f, 8.0f, 12.0f, 1.0f};
    q.to = Z_Vector{8.0f, 8.0f, -1.0f, 1.0f};
    q.radius = 0.25f;
    ASSERT_TRUE(EffectGroundServices::Collision(q));
    EXPECT_NEAR(q.normal.x, -slope, 1e-4f);
    EXPECT_NEAR(q.normal.z, up, 1e-4f);
    EXPECT_NEAR(q.contact.z, 7.0f + 0.25f * up, 1e-4f);
    EXPECT_EQ(q.surfaceKind, 6);
    // A step that ends above the deck meets nothing.
    GroundCollisionQuery short_ = q;
    short_.to.z = 7.5f;
    EXPECT_FALSE(EffectGroundServices::Collision(short_));

    EXPECT_NEAR(EffectGroundServices::HeightAboveGround(Z_Vector{8.0f, 8.0f, 8.0f, 1.0f}, 0.5f), 0.49f, 1e-4f);
    // Nearer the terrain than the deck: the terrain is the ground.
    EXPECT_NEAR(EffectGroundServices::HeightAboveGround(Z_Vector{8.0f, 8.0f, 3.0f, 1.0f}, 0.5f), 0.49f, 1e-4f);
    Z_Vector n{};
    EffectGroundServices::GroundNormal(Z_Vector{8.0f, 8.0f, 7.2f, 1.0f}, n);
    EXPECT_NEAR(n.x, -slope, 1e-4f);
    EXPECT_NEAR(n.z, up, 1e-4f);
    EffectGroundServices::GroundNormal(Z_Vector{8.0f, 8.0f, 2.5f, 1.0f}, n);
    EXPECT_NEAR(n.z, 1.0f, 1e-4f);
    WalkableSurfaceManager::Reset();
  }
}

// A unit type that tilts with the ground leans, a tick at a time, toward the
// deck it stands on; on the flat terrain beside it, it stands upright.
TEST_F(EffectGround, ATiltingUnitLeansWithTheSurfaceUnderIt) {
  InstallGameUnitServices();
  auto tilt = UnitTickServices::Get().tiltToGround;
  ASSERT_NE(tilt, nullptr);
  const Z_Vector corners[4] = {{4, 4, 5, 1}, {12, 4, 9, 1}, {12, 12, 9, 1}, {4, 12, 5, 1}};
  const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
  const uint32_t masks[2] = {1u << 9, 1u << 9};
  Z_Matrix place;
  place.Identity();
  ASSERT_TRUE(WalkableSurfaceManager::CreateSet()->Build(corners, 4, triangles, masks, 2, place));
  UnitTypeRecord type;
  type.terrainTilt = 1;
  for (const float x : {8.0f, 20.0f}) {
    SCOPED_TRACE(x);
    Unit unit;
    unit.unitType = &type;
    unit.position = Z_Vector{x, 8.0f, x < 12.0f ? 7.0f : 2.0f, 1.0f};
    const float lean = x < 12.0f ? -0.5f / std::sqrt(1.25f) : 0.0f;
    Z_Vector ax, ay, up;
    tilt(unit, 100);  // a tenth of the way
    Z_Quaternion::GetAxes(unit.orientation, ax, ay, up);
    EXPECT_NEAR(up.x, lean * 0.1f, 0.01f);
    tilt(unit, 5000);  // a whole second at most: all the way
    Z_Quaternion::GetAxes(unit.orientation, ax, ay, up);
    EXPECT_NEAR(up.x, lean, 1e-3f);
    EXPECT_GT(up.z, 0.85f);
  }
  WalkableSurfaceManager::Reset();
  UnitTickServices::Get().tiltToGround = nullptr;
  UnitServices::Reset();
}

TEST(EffectGroundWithoutTerrain, NothingIsHitAndNothingRests) {
  World::Battle().AttachTerrain(nullptr);
  GroundCollisionQuery q;
  q.to = Z_Vector{0.0f, 0.0f, -5.0f, 1.0f};
  EXPECT_FALSE(EffectGroundServices::Collision(q));
  EXPECT_GT(EffectGroundServices::HeightAboveGround(q.to, 0.0f), 1e30f);
}

}  // namespace
