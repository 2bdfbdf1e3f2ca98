// Buildings with models: the exit bone, and the footprint from the model's
// set-6 point or, when the model has none, from its bounds.
#include <gtest/gtest.h>

#include <cmath>

#include "buildings/Building.h"
#include "buildings/BuildingServices.h"
#include "database/Database.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Quaternion.h"
#include "tests/buildings/BuildingFixture.h"
#include "tests/game/FireModelFixture.h"

namespace {

Z_RenderContext* g_context = nullptr;

// Model 0: the burn model (its box mesh spans (-1..1, -1..1, 0..2)) with no
// attachment points; bone 1 carries the exit flag. Model 1: the same with a
// footprint point in set 6.
class BuildingModels : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(buildfix::LoadPlainTypes(2));
    models.world.source.entries[0] = kit::WriteModel(firefix::Model());
    Z_ModelData withFootprint = firefix::Model();
    Z_AttachmentPoint p;
    p.centre = Z_Vector{0.0f, 0.5f, 1.0f, 1.0f};
    p.halfExtents = Z_Vector{2.0f, 3.0f, 1.0f, 0.0f};
    std::vector<std::vector<Z_AttachmentPoint>> sets(7);
    sets[6] = {p};
    withFootprint.attachmentPoints.Sets() = sets;
    models.world.source.entries[1] = kit::WriteModel(withFootprint);
    g_context = &models.world.context;
    BuildingServices::Installed().renderContext = [] { return g_context; };
  }
  void TearDown() override {
    for (Building& b : buildings)
      if (!b.IsInactive()) b.Remove();
    BuildingServices::Clear();
    Database::Instance().Clear();
  }

  firefix::Models models{{Building::kExitBoneFlag}};
  Building buildings[2];
};

TEST_F(BuildingModels, AModelWithoutAFootprintPointStandsOnItsBounds) {
  Building& b = buildings[0];
  ASSERT_TRUE(buildfix::Stand(b, 0, 1, Z_Vector{10.0f, 20.0f, 0.0f, 1.0f}, 0));
  ASSERT_TRUE(b.IsModelCreated());
  Z_OrientedBox box;
  EXPECT_TRUE(b.GetFootprintBox(box));
  EXPECT_NEAR(box.centre.x, 10.0f, 1e-4f);
  EXPECT_NEAR(box.centre.y, 20.0f, 1e-4f);
  EXPECT_NEAR(box.halfExtents.x, 1.0f, 1e-4f);
  EXPECT_NEAR(box.halfExtents.y, 1.0f, 1e-4f);
  EXPECT_EQ(b.GetExitAttachment(), 1);
  Z_Vector exit;
  ASSERT_TRUE(b.FindAttachmentByFlag(Building::kExitBoneFlag, exit));
  EXPECT_NEAR(exit.x, 11.0f, 1e-4f);
  EXPECT_NEAR(exit.y, 20.0f, 1e-4f);
  // Units leave along the ray from the centre through the bone, 1.2 unit
  // sizes beyond the footprint's edge.
  const Z_Vector out = b.GetExitPointFor(1.0f);
  EXPECT_NEAR(out.x, 12.2f, 1e-4f);
  EXPECT_NEAR(out.y, 20.0f, 1e-4f);
  // The tick runs on the model it has.
  b.Update(100);
  b.Kill();
  b.Update(200);
  EXPECT_EQ(b.GetState(), Building::kDestroyed);
}

TEST_F(BuildingModels, TheFootprintComesFromSetSix) {
  Building& b = buildings[1];
  ASSERT_TRUE(buildfix::Stand(b, 1, 1, Z_Vector{10.0f, 20.0f, 0.0f, 1.0f}, 1));
  Z_OrientedBox box;
  EXPECT_TRUE(b.GetFootprintBox(box));
  EXPECT_NEAR(box.centre.y, 20.5f, 1e-4f);
  EXPECT_NEAR(box.halfExtents.x, 2.0f, 1e-4f);
  EXPECT_NEAR(box.halfExtents.y, 3.0f, 1e-4f);
  EXPECT_EQ(b.growthBoxHalfExtents.y, box.halfExtents.y);
}

// An exit bone at the footprint's centre gives no direction: units leave by
// the building's front (local (0, -1)), turned with it, where that ray leaves
// the footprint, 1.2 unit sizes further.
TEST_F(BuildingModels, AnExitBoneAtTheCentreSendsUnitsOutByTheFront) {
  kit::SkeletonDesc centred = firefix::Skeleton({Building::kExitBoneFlag});
  centred.bones[1].rest = {0.0f, 0.0f, 1.0f, 1.0f};
  models.world.source.paths[u"burn.zsk"] = kit::WriteSkeleton(centred);
  Building& front = buildings[1];
  front.InitHandle(1, object_handle::kBuilding);
  ASSERT_TRUE(front.Init(0, 1, Z_Vector{10.0f, 20.0f, 0.0f, 1.0f}, Z_Quaternion(), true));
  Z_Vector p = front.GetExitPointFor(1.0f);
  EXPECT_NEAR(p.x, 10.0f, 1e-4f);
  EXPECT_NEAR(p.y, 17.8f, 1e-4f);
  front.Remove();
  Z_Quaternion quarter;
  Z_Quaternion::FromAxisAngle(Z_Vector{0.0f, 0.0f, 1.0f, 0.0f}, quarter, 1.5707964f);
  front.InitHandle(1, object_handle::kBuilding);
  ASSERT_TRUE(front.Init(0, 1, Z_Vector{10.0f, 20.0f, 0.0f, 1.0f}, quarter, true));
  p = front.GetExitPointFor(1.0f);
  EXPECT_NEAR(std::fabs(p.x - 10.0f), 2.2f, 1e-3f);
  EXPECT_NEAR(p.y, 20.0f, 1e-3f);
}

// A model hung with a cloth: the building sets its cloth moving at creation
// and again when a morph rebuilds the model (the animation alone leaves it still).
TEST_F(BuildingModels, TheClothStartsAtCreationAndAfterAMorph) {
  Z_ModelData clothed = firefix::Model();
  Z_ClothAttachment hung;
  hung.head.byEntry = 1;
  hung.head.ref.entry = 0;  // no cloth archive here: the slot stays empty, its switches remain
  clothed.cloths = {hung};
  models.world.source.entries[0] = kit::WriteModel(clothed);
  models.world.source.entries[1] = kit::WriteModel(clothed);
  Building& b = buildings[0];
  ASSERT_TRUE(buildfix::Stand(b, 0, 1, Z_Vector{10.0f, 20.0f, 0.0f, 1.0f}, 0));
  ASSERT_EQ(b.GetModelInstance()->GetClothCount(), 1u);
  EXPECT_TRUE(b.GetModelInstance()->IsClothAttachmentEnabled(0));
  ASSERT_TRUE(b.Morph(1, 1, true));
  ASSERT_EQ(b.GetModelInstance()->GetClothCount(), 1u);
  EXPECT_TRUE(b.GetModelInstance()->IsClothAttachmentEnabled(0));
}

}  // namespace
