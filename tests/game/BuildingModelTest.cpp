// Buildings with models: the exit bone, and the footprint from the model's
// set-6 point or, when the model has none, from its bounds.
#include <gtest/gtest.h>

#include "buildings/Building.h"
#include "buildings/BuildingServices.h"
#include "database/Database.h"
#include "foundation/Z_OrientedBox.h"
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

}  // namespace
