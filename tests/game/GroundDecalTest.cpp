// Ground decals: types from the database, the pool's hand-out rules, the
// culler cell, the saved form and the projection onto walkable surfaces.
#include <gtest/gtest.h>

#include <vector>

#include "database/Database.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "game/GameSettings.h"
#include "game/GroundDecalPool.h"
#include "game/WalkableSurfaceSource.h"
#include "game/WalkableSurfaceTriangles.h"
#include "foundation/Z_Matrix.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_Rasterizer.h"
#include "scene/SObjectVisibilityCuller.h"
#include "terrain/Z_DecalBatch.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitDecal.h"

namespace {

// Runs the ground decal pool without a graphics device: a recording system stands in for it, and
// this variable only lends its address as the window. The fixture writes three decal types into a
// database table, reads them back from its bytes, then starts the scene culler and a pool of three
// slots. A type number and start time go into the pool, which fills a decal from the type's
// record; moving, updating, saving and releasing that decal then show in its scene object and
// culler cell. The surface tests pass a decal and a batch to the projection, which asks a shared
// source for triangles and adds the usable ones to the batch as vertices.
int g_window;

// Types: 0 plain (lifetime forever), 1 mature content, 2 timed with every flag.
class GroundDecals : public testing::Test {
 protected:
  void SetUp() override {
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &g_window));
    kit::KitDatabase kdb;
    auto& plain = kdb.Add<49>();
    plain.material = -1;
    plain.texture = -1;
    plain.startScaleX = plain.startScaleY = plain.endScaleX = plain.endScaleY = 1;
    plain.lifetime = -1;
    plain.alpha = 1;
    auto& mature = kdb.Add<49>();
    // The copy brings the plain type's id along, so the id has to be set after it.
    mature = plain;
    mature.id = 1;
    mature.matureContent = 1;
    auto& timed = kdb.Add<49>();
    timed = plain;
    timed.id = 2;
    timed.sortValue = 5;
    timed.layer = 2;
    timed.startScaleX = 0.5f;
    timed.endScaleX = 2;
    timed.growDelay = 0.25f;
    timed.growTime = 1.5f;
    timed.fadeInDelay = 0.1f;
    timed.fadeInTime = 0.2f;
    timed.lifetime = 3;
    timed.fadeOutTime = 0.5f;
    timed.alpha = 0.75f;
    timed.diffuseFromTerrain = timed.specularFromTerrain = 0;
    // 7 instead of 1 tells a conversion to a boolean from a plain copy: the decal must end up with
    // 1.
    timed.allowedOverWater = timed.followWater = timed.noHeightCheck = 7;
    const std::vector<uint8_t> bytes = kdb.TableBytes(49);
    ASSERT_TRUE(Database::Instance().ReadTable(49, bytes.data(), bytes.size()));
    ASSERT_TRUE(SObjectVisibilityCuller::Primary().Init(64, 64, 3));
    ASSERT_TRUE(pool.Init(3, 722, 100, nullptr, nullptr, 0));
    GameSettings::allowMaturity = 1;
    GameSettings::Instance().maturity = 1;
  }
  void TearDown() override {
    // Undoes SetUp in reverse, so the pool is freed while the culler, the database and the
    // rasterizer still stand. The maturity settings are not put back; SetUp sets them again before
    // the next test of this fixture.
    pool.Free();
    SObjectVisibilityCuller::Primary().Free();
    Database::Instance().Clear();
    Z_Rasterizer::Kill();
  }
  // Takes the type first, the other way round from CreateByType. The pool handle is dropped here,
  // so a test that releases a single decal has to call CreateByType itself.
  GroundDecal* Create(int32_t type, uint32_t start = 0) { return pool.GetGroundDecal(pool.CreateByType(start, type)); }
  GroundDecalPool pool;
};

// Records hold times as fractions of a second and decals as whole milliseconds, so a growTime of
// 1.5 becomes 1500. The start time is the caller's and passes through unchanged.
TEST_F(GroundDecals, TheTypeGivesTimesInMillisecondsSizesAndFlags) {
  GroundDecal* d = Create(2, 1000);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->startTime, 1000u);
  EXPECT_EQ(d->fadeInDelay, 100u);
  EXPECT_EQ(d->fadeInTime, 200u);
  EXPECT_EQ(d->lifetime, 3000u);
  EXPECT_EQ(d->fadeOutTime, 500u);
  EXPECT_EQ(d->growDelay, 250u);
  EXPECT_EQ(d->growTime, 1500u);
  EXPECT_EQ(d->startScaleX, 0.5f);
  EXPECT_EQ(d->endScaleX, 2.0f);
  EXPECT_EQ(d->maxAlpha, 0.75f);
  EXPECT_EQ(d->sortValue, 5);
  EXPECT_EQ(d->layer, 2);
  EXPECT_EQ(d->alwaysVisible, 1);
  EXPECT_EQ(d->diffuseFromTerrain, 0);
  EXPECT_EQ(d->followWater, 1) << "flags are copied as booleans";
  EXPECT_EQ(d->noHeightCheck, 1);
  EXPECT_EQ(d->generators[0], &Z_Decal::PlanarTexCoords);
  EXPECT_FALSE(object_handle::IsInactive(d->scene.GetHandle()));
  EXPECT_NE(d->scene.cullerCell, -1);

  // A type without a record keeps the decal's defaults.
  GroundDecal* bare = Create(40);
  // An unknown type is not refused: it still takes a slot, with zero alpha and no texture
  // coordinate generator.
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->lifetime, Z_Decal::kForever);
  EXPECT_EQ(bare->maxAlpha, 0.0f);
  EXPECT_EQ(bare->generators[0], nullptr);
}

// A mature type needs both the option and the setting switched on. Refusals must not use up a
// slot: the plain decal, the mature one and the second plain one fill the three slots, so only the
// creation after them fails for lack of room.
TEST_F(GroundDecals, MatureTypesAreRefusedWhileMatureContentIsOffAndThePoolRunsOut) {
  GameSettings::Instance().maturity = 0;
  EXPECT_EQ(pool.CreateByType(0, 1), nullptr);
  EXPECT_NE(pool.CreateByType(0, 0), nullptr);
  GameSettings::Instance().maturity = 1;
  GameSettings::allowMaturity = 0;
  EXPECT_EQ(pool.CreateByType(0, 1), nullptr) << "the setting overrules the option";
  GameSettings::allowMaturity = 1;
  EXPECT_NE(pool.CreateByType(0, 1), nullptr);
  EXPECT_NE(pool.CreateByType(0, 0), nullptr);
  EXPECT_EQ(pool.CreateByType(0, 0), nullptr) << "three decals are in use";
  GroundDecalPool unset;
  EXPECT_EQ(unset.CreateByType(0, 0), nullptr);
}

TEST_F(GroundDecals, MovingAndGrowingUpdateTheCullerCellAndExtents) {
  SObjectVisibilityCuller& culler = SObjectVisibilityCuller::Primary();
  Z_DecalPool::Handle h = pool.CreateByType(0, 2);
  GroundDecal* d = pool.GetGroundDecal(h);
  d->SetBaseSize(Z_Vector{4, 4, 1, 1});
  d->SetPosition(Z_Vector{4, 4, 0, 1});
  EXPECT_EQ(d->scene.cullerCell, culler.CellOf(4, 4));
  d->SetPosition(Z_Vector{60, 60, 0, 1});
  EXPECT_EQ(d->scene.cullerCell, culler.CellOf(60, 60));
  EXPECT_EQ(d->baseSize.x, 4.0f);
  EXPECT_EQ(d->scene.scale.x, 4.0f);
  d->Update(0);
  EXPECT_FLOAT_EQ(d->scene.cullHalfExtents.x, 0.25f);  // half the start scale
  // Growth starts after the 250 ms delay and takes 1500 ms, so at 1000 it is (1000 - 250) / 1500 =
  // 0.5 done. The x scale is then halfway from 0.5 to 2, which is 1.25, and half of that is 0.625.
  // The base size of 4 is not in these extents; it is kept in the scene scale.
  d->Update(1000);
  EXPECT_FLOAT_EQ(d->scene.cullHalfExtents.x, 0.25f + 0.75f * 0.5f);
  EXPECT_EQ(pool.FindByObjectHandle(d->scene.GetHandle()), h);
  pool.Release(h);
  // The slot's memory belongs to the pool, so the decal may still be read after its release.
  EXPECT_EQ(d->scene.cullerCell, -1);
  EXPECT_TRUE(object_handle::IsInactive(d->scene.GetHandle()));
  EXPECT_EQ(d->type, -1);
  EXPECT_EQ(pool.FindByObjectHandle(d->scene.GetHandle()), nullptr);
}

TEST_F(GroundDecals, TheSavedFormRoundTripsAndReentersTheCuller) {
  GroundDecal* d = Create(2, 50);
  d->SetPosition(Z_Vector{20, 30, 0, 1});
  d->SetBaseSize(Z_Vector{3, 2, 1, 1});
  d->Update(400);
  Z_ByteWriter out;
  ASSERT_TRUE(d->Save(out));
  ASSERT_EQ(out.Size(), Z_Decal::kSavedSize[3] + SceneObject::kSavedSize + 4);
  // Read while the decal is live, because releasing it makes its handle inactive.
  const uint32_t index = object_handle::SlotOf(d->scene.GetHandle());

  pool.ReleaseAll();
  // Loading accepts only a record whose handle names the decal's own slot, so the same slot is
  // claimed again by its index.
  GroundDecal* restored = pool.ClaimByIndex(index);
  ASSERT_EQ(restored, d);
  EXPECT_EQ(pool.ClaimByIndex(index), nullptr) << "no longer free";
  EXPECT_EQ(pool.ClaimByIndex(3), nullptr) << "outside the pool";
  Z_ByteReader in(out.Data(), out.Size());
  ASSERT_TRUE(restored->Load(in));
  EXPECT_EQ(restored->type, 2);
  EXPECT_EQ(restored->generators[0], &Z_Decal::PlanarTexCoords);
  EXPECT_EQ(restored->scene.cullerCell, SObjectVisibilityCuller::Primary().CellOf(20, 30));
  // Saving the loaded decal again must give the same bytes, which covers saved fields that the
  // checks above do not name.
  Z_ByteWriter again;
  restored->Save(again);
  EXPECT_EQ(again.Bytes(), out.Bytes());

  // Another kind's handle, or another slot's, is not this decal's.
  for (uint32_t handle : {0x00000000u, (object_handle::kGroundDecal << object_handle::kKindShift) | (index + 1)}) {
    // The first handle has no ground decal kind; the second has the right kind but names the next
    // slot. A refused load must leave the decal without a type and outside the culler.
    kit::GroundDecalRecordDesc k;
    k.scene.handle = handle;
    const std::vector<uint8_t> bytes = kit::BuildGroundDecalRecord(k);
    Z_ByteReader bad(bytes.data(), bytes.size());
    EXPECT_FALSE(restored->Load(bad)) << handle;
    EXPECT_EQ(restored->scene.cullerCell, -1);
    EXPECT_EQ(restored->type, -1);
  }
}

// Three triangles over the decal: walkable at 0.5, walkable at 3, and not walkable.
class Bridge : public WalkableSurfaceSource {
 public:
  // Ignores the rectangle apart from noting it. The walkable flag comes from the position in the
  // output, so the vector must be empty on entry for each third triangle, the second one at 0.5,
  // to be the unwalkable one.
  void CollectTriangles(float minX, float minY, float maxX, float maxY, std::vector<Triangle>& out) override {
    asked = {minX, minY, maxX, maxY};
    for (int i = 0; i < copies; ++i)
      for (float z : {0.5f, 3.0f, 0.5f}) {
        Triangle t;
        t.corners[0] = Z_Vector{9, 9, z, 1};
        t.corners[1] = Z_Vector{11, 9, z, 1};
        t.corners[2] = Z_Vector{10, 11, z, 1};
        t.walkable = out.size() % 3 != 2;
        out.push_back(t);
      }
  }
  std::vector<float> asked;
  int copies = 1;
};

TEST_F(GroundDecals, DecalsLieOnWalkableSurfacesWithinReachOfTheirHeight) {
  Bridge bridge;
  GroundDecalPool::SetWalkableSurfaceSource(&bridge);
  GroundDecal* d = Create(0);
  d->SetPosition(Z_Vector{10, 10, 0, 1});
  d->SetBaseSize(Z_Vector{4, 2, 1, 1});
  d->Update(0);
  Z_DecalBatch batch;
  ASSERT_TRUE(batch.Init(16, 8, 722, false));

  EXPECT_TRUE(GroundDecalPool::ProjectOntoWalkableSurfaces(*d, batch));
  // The decal's centre of 10, 10 less and plus half its 4 by 2 size gives 8 to 12 in x and 9 to 11
  // in y.
  EXPECT_EQ(bridge.asked, (std::vector<float>{8, 9, 12, 11}));
  ASSERT_EQ(batch.RecordCount(), 1u);
  EXPECT_EQ(batch.RecordAt(0).count, 3u) << "only the walkable triangle near the decal";
  batch.Flush();

  d->noHeightCheck = 1;
  bridge.copies = 4;  // 8 walkable triangles: 24 vertices, in pieces of 5 triangles
  EXPECT_TRUE(GroundDecalPool::ProjectOntoWalkableSurfaces(*d, batch));
  ASSERT_EQ(batch.RecordCount(), 1u) << "the first piece was flushed to make room";
  // Without the height check the triangles at 3 count too, two per copy. A batch of 16 vertices
  // holds five whole triangles, so 15 of the 24 vertices go out first and 9 remain.
  EXPECT_EQ(batch.RecordAt(0).count, 9u);
  batch.Flush();

  d->noHeightCheck = 0;
  // At height 10 both 0.5 and 3 are out of reach, so nothing is added and the call reports false.
  d->position.z = 10;
  EXPECT_FALSE(GroundDecalPool::ProjectOntoWalkableSurfaces(*d, batch));
  EXPECT_EQ(batch.RecordCount(), 0u);
  // The source is shared by all decals and points at a local object, so it is cleared before that
  // object goes away.
  GroundDecalPool::SetWalkableSurfaceSource(nullptr);
}

// A strip of unit quads along x between y 9 and 11 at height z, as a set of
// the surface manager.
WalkableSurfaceSet* Deck(float x0, uint32_t quads, float z, uint32_t mask) {
  std::vector<Z_Vector> v;
  std::vector<uint32_t> corners, masks;
  for (uint32_t q = 0; q < quads; ++q) {
    const float a = x0 + float(q), b = a + 1.0f;
    // Quads share no vertices. The second quad starts at vertex 4, so its triangles are 4, 5, 6
    // and 4, 6, 7, each with its own mask entry.
    const uint32_t base = uint32_t(v.size());
    v.insert(v.end(), {Z_Vector{a, 9, z, 1}, Z_Vector{b, 9, z, 1}, Z_Vector{b, 11, z, 1}, Z_Vector{a, 11, z, 1}});
    corners.insert(corners.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    masks.insert(masks.end(), {mask, mask});
  }
  Z_Matrix identity;
  identity.Identity();
  WalkableSurfaceSet* set = WalkableSurfaceManager::CreateSet();
  EXPECT_TRUE(set->Build(v.data(), uint32_t(v.size()), corners.data(), masks.data(), uint32_t(masks.size()), identity));
  return set;
}

TEST_F(GroundDecals, TheBattlesWalkableSurfacesGiveEachTriangleUnderTheMarkOnce) {
  // A long walkable deck (its grid cells span several quads, so triangles
  // reach into more than one cell), a deck of the same shape ordinary movers
  // may not walk, and a walkable one switched off.
  Deck(0, 20, 0.5f, 1u << 9);
  Deck(0, 20, 0.5f, 1u << 7);
  WalkableSurfaceSet* off = Deck(0, 20, 0.5f, 1u << 9);
  ASSERT_TRUE(WalkableSurfaceManager::SetActive(off->id, false));

  std::vector<WalkableSurfaceSource::Triangle> found;
  // The query touches two quads of two triangles on each of the two active decks, which makes
  // eight. Unwalkable triangles are reported as well, with their flag off, so four of the eight
  // count as walkable.
  WalkableSurfaceTriangles::Instance().CollectTriangles(9.5f, 9.5f, 10.5f, 10.5f, found);
  // Quads 9..10 and 10..11 of the two active decks, each triangle once.
  ASSERT_EQ(found.size(), 8u);
  int walkable = 0;
  for (const auto& t : found) {
    walkable += t.walkable;
    for (const Z_Vector& c : t.corners) {
      EXPECT_GE(c.x, 9.0f);
      EXPECT_LE(c.x, 11.0f);
    }
  }
  EXPECT_EQ(walkable, 4);
  // Repeated queries stay exact; a rectangle beside the decks finds nothing.
  found.clear();
  WalkableSurfaceTriangles::Instance().CollectTriangles(9.5f, 9.5f, 10.5f, 10.5f, found);
  EXPECT_EQ(found.size(), 8u);
  found.clear();
  WalkableSurfaceTriangles::Instance().CollectTriangles(30, 30, 31, 31, found);
  EXPECT_TRUE(found.empty());

  // Through the decal draw: the four walkable triangles, three vertices each.
  GroundDecalPool::SetWalkableSurfaceSource(&WalkableSurfaceTriangles::Instance());
  GroundDecal* d = Create(0);
  d->SetPosition(Z_Vector{10, 10, 0.5f, 1});
  d->SetBaseSize(Z_Vector{1, 1, 1, 1});
  d->Update(0);
  Z_DecalBatch batch;
  // Room for 64 vertices keeps all 12 in one record, with no flush in between.
  ASSERT_TRUE(batch.Init(64, 8, 722, false));
  EXPECT_TRUE(GroundDecalPool::ProjectOntoWalkableSurfaces(*d, batch));
  ASSERT_EQ(batch.RecordCount(), 1u);
  EXPECT_EQ(batch.RecordAt(0).count, 12u);
  batch.Flush();
  GroundDecalPool::SetWalkableSurfaceSource(nullptr);
  // The decks live in the shared surface manager, which TearDown does not touch, so they are
  // cleared here.
  WalkableSurfaceManager::Reset();
}

}  // namespace
