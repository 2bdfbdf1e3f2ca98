// Where a new building may stand, and the rally points of the owner's other
// buildings that it covers. Buildings without models stand on the square of
// their bounding radius (4 here).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingPlacementServices.h"
#include "buildings/BuildingServices.h"
#include "buildings/GhostBuilding.h"
#include "buildings/GhostBuildingManager.h"
#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Quaternion.h"
#include "game/GameConstructionServices.h"
#include "game/GamePlacementServices.h"
#include "pathing/PathingWorld.h"
#include "pathing/PlacementSearch.h"
#include "tests/pathing/PathingTestSupport.h"
#include "scene/SpatialIndexes.h"
#include "tests/buildings/BuildingFixture.h"
#include "tests/game/FireModelFixture.h"
#include "tools/kit/KitDatabase.h"
#include "units/UnitConstructionServices.h"

namespace {

constexpr int32_t kBarracks = 0, kFarm = 1, kOutlined = 2;

class ConstructionSite : public testing::Test {
 protected:
  void SetUp() override {
    kit::KitDatabase db;
    for (int32_t t : {kBarracks, kFarm, kOutlined}) {
      auto& b = db.Add<25>();
      if (t == kOutlined) b.modelResource = 0;
      b.baseMaxHitPoints = 1000;
      b.boundingRadius = 4.0f;
      b.rallyPointFlag = 1;
      b.harvestFlag = t == kFarm ? 1 : 0;
      b.upgradesTo = b.upgradedFrom = -1;
      buildfix::ClearEffectIds(b);
    }
    const std::vector<uint8_t> bytes = db.TableBytes(25);
    ASSERT_TRUE(Database::Instance().ReadTable(25, bytes.data(), bytes.size()));
    PlayerManager::SetupPlayer(0, Z_String(u"P"), 1);
    ASSERT_TRUE(SpatialIndexes::SizeForMap(256.0f, 256.0f));
    ASSERT_TRUE(BuildingManager::Create());
    // The placement searches keep to a map of 16 x 16 open cells.
    map_ = std::make_unique<pathing_test::PathingMap>(std::vector<std::string>(16, std::string(16, '.')));
  }
  std::unique_ptr<pathing_test::PathingMap> map_;
  void TearDown() override {
    map_.reset();
    BuildingManager::Destroy();
    SpatialIndexes::FreeAll();
    BuildingServices::Clear();
    BuildingPlacementServices::Clear();
    PlayerManager::DestroyPlayers();
    Database::Instance().Clear();
  }
  // Without a model the building's extent in the index is given here: its
  // footprint's, the square of its bounding radius.
  static Building* Make(int32_t type, float x, float y) {
    Building* b = BuildingManager::CreateBuilding(type, 0, Z_Vector{x, y, 0.0f, 1.0f}, Z_Quaternion(), true);
    if (b) {
      b->footprintHalfExtents = Z_Vector{4.0f, 4.0f, 4.0f, 1.0f};
      b->UpdateSpatialIndex();
    }
    return b;
  }
};

TEST_F(ConstructionSite, ASiteMustBeClearOfEveryOtherFootprint) {
  // The owner's validator on a 256 x 256 map of 16-unit cells; a type whose
  // model has no footprint point stands on the square of its bounding radius.
  BuildingPlacementServices::Installed().terrain = [](float& w, float& h, float& inverse) {
    w = h = 256.0f;
    inverse = 1.0f / 16.0f;
    return true;
  };
  ASSERT_NE(Make(kBarracks, 100.0f, 100.0f), nullptr);
  const Z_Vector half{5.0f, 5.0f, 3.0f, 0.0f};
  // The standing one covers 96..104: the new one must keep more than 8 away.
  EXPECT_FALSE(ValidateBuildingPlacement(kBarracks, 0, Z_Vector{108.0f, 100.0f, 0.0f, 1.0f}, 0.0f, half));
  EXPECT_TRUE(ValidateBuildingPlacement(kBarracks, 0, Z_Vector{109.5f, 100.0f, 0.0f, 1.0f}, 0.0f, half));
  EXPECT_FALSE(ValidateBuildingPlacement(7, 0, Z_Vector{150.0f, 150.0f, 0.0f, 1.0f}, 0.0f, half)) << "no record";
  EXPECT_FALSE(ValidateBuildingPlacement(kBarracks, 12, Z_Vector{150.0f, 150.0f, 0.0f, 1.0f}, 0.0f, half));
  EXPECT_FALSE(ValidateBuildingPlacement(kBarracks, 3, Z_Vector{150.0f, 150.0f, 0.0f, 1.0f}, 0.0f, half))
      << "a player without a validator";
  EXPECT_FALSE(ValidateBuildingPlacement(kBarracks, 0, Z_Vector{252.0f, 150.0f, 0.0f, 1.0f}, 0.0f, half))
      << "off the map's edge";
}

TEST_F(ConstructionSite, RallyPointsInsideANewBarracksMoveIntoTheRingAroundItAndAFarmLeavesThemAlone) {
  Building* old = Make(kBarracks, 100.0f, 100.0f);
  ASSERT_NE(old, nullptr);
  const Z_Vector inside{140.0f, 101.0f, 0.0f, 1.0f}, outside{150.0f, 100.0f, 0.0f, 1.0f};
  old->AddRallyPoint(inside, object_handle::kNone, 0, 0, false);
  old->AddRallyPoint(outside, object_handle::kNone, 0, 0, true);
  ASSERT_EQ(old->GetRallyPointCount(), 2);

  Building* farm = Make(kFarm, 140.0f, 100.0f);
  ASSERT_NE(farm, nullptr);
  MoveRallyPointsOutOfBuilding(*farm);
  Z_Vector p;
  ASSERT_TRUE(old->GetRallyPointPosition(0, p));
  EXPECT_EQ(p.x, inside.x);
  EXPECT_EQ(p.y, inside.y);
  BuildingManager::DeleteBuilding(farm);

  Building* barracks = Make(kBarracks, 140.0f, 100.0f);
  ASSERT_NE(barracks, nullptr);
  MoveRallyPointsOutOfBuilding(*barracks);
  ASSERT_TRUE(old->GetRallyPointPosition(0, p));
  const float r = std::sqrt(32.0f);  // the footprint's planar half diagonal
  const float d = std::sqrt((p.x - inside.x) * (p.x - inside.x) + (p.y - inside.y) * (p.y - inside.y));
  EXPECT_GE(d, r - 0.001f);
  EXPECT_LE(d, r + 10.0f + 0.001f);
  ASSERT_TRUE(old->GetRallyPointPosition(1, p));
  EXPECT_EQ(p.x, outside.x) << "outside the footprint";
}

// Construction started through the game's own service fades the owner's ghost
// at the site, and only that one: another player's ghost there, and the
// owner's ghost of another type or at another spot, stay as they were.
TEST_F(ConstructionSite, StartingConstructionFadesOnlyTheOwnersGhostOfItAtTheSite) {
  ASSERT_TRUE(GhostBuildingManager::Init());
  GhostBuildingManager::LevelReset();
  InstallGameConstructionServices();
  const Z_Vector site{140.0f, 100.0f, 0.0f, 1.0f};
  GhostBuilding* own = GhostBuildingManager::CreateGhost(kBarracks, 0, site, Z_Quaternion(), false);
  GhostBuilding* theirs = GhostBuildingManager::CreateGhost(kBarracks, 1, site, Z_Quaternion(), false);
  GhostBuilding* otherType = GhostBuildingManager::CreateGhost(kFarm, 0, site, Z_Quaternion(), false);
  GhostBuilding* elsewhere =
      GhostBuildingManager::CreateGhost(kBarracks, 0, Z_Vector{60.0f, 100.0f, 0.0f, 1.0f}, Z_Quaternion(), false);
  ASSERT_TRUE(own && theirs && otherType && elsewhere);
  const int32_t before = theirs->GetState();

  const uint32_t made = UnitConstructionServices::Get().createBuilding(kBarracks, 0, site, Z_Quaternion(), 0);
  EXPECT_NE(made, UnitConstructionServices::kNone);
  EXPECT_EQ(own->GetState(), GhostBuilding::kFading);
  for (GhostBuilding* g : {theirs, otherType, elsewhere}) EXPECT_EQ(g->GetState(), before);
  UnitConstructionServices::Reset();
  GhostBuildingManager::Shutdown();
}

// A building whose model carries a first set-0 point: rally points leave that
// outline, turned with the building, not the footprint square.
TEST_F(ConstructionSite, RallyPointsLeaveTheTurnedOutlineOfTheModelsFirstSetZeroPoint) {
  Building* old = Make(kBarracks, 100.0f, 100.0f);  // modelless: made before models are served
  ASSERT_NE(old, nullptr);
  firefix::Models models{{}};
  Z_ModelData outlined = firefix::Model();
  Z_AttachmentPoint p;
  p.kind = 0;
  p.halfExtents = Z_Vector{7.0f, 1.0f, 2.0f, 0.0f};  // long along the model's x
  std::vector<std::vector<Z_AttachmentPoint>> sets(1);
  sets[0] = {p};
  outlined.attachmentPoints.Sets() = sets;
  models.world.source.entries[0] = kit::WriteModel(outlined);
  static Z_RenderContext* context;
  context = &models.world.context;
  BuildingServices::Installed().renderContext = [] { return context; };

  // Turned a quarter, the outline runs along y: 6 north of the centre is
  // inside it (and outside the 4-unit footprint square); 3 east is not.
  const Z_Vector north{140.0f, 106.0f, 0.0f, 1.0f}, east{143.0f, 100.0f, 0.0f, 1.0f};
  old->AddRallyPoint(north, object_handle::kNone, 0, 0, false);
  old->AddRallyPoint(east, object_handle::kNone, 0, 0, true);
  Z_Quaternion quarter;
  Z_Quaternion::FromAxisAngleDegrees(kAxisZ, quarter, 90.0f);
  Building* b = BuildingManager::CreateBuilding(kOutlined, 0, Z_Vector{140.0f, 100.0f, 0.0f, 1.0f}, quarter, true);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(b->IsModelCreated());
  MoveRallyPointsOutOfBuilding(*b);
  Z_Vector at;
  ASSERT_TRUE(old->GetRallyPointPosition(0, at));
  EXPECT_FALSE(at.x == north.x && at.y == north.y) << "inside the turned outline";
  const float r = std::sqrt(50.0f), d = std::sqrt((at.x - north.x) * (at.x - north.x) + (at.y - north.y) * (at.y - north.y));
  EXPECT_GE(d, r - 0.001f);
  EXPECT_LE(d, r + 10.0f + 0.001f);
  ASSERT_TRUE(old->GetRallyPointPosition(1, at));
  EXPECT_EQ(at.x, east.x) << "beside the turned outline";
  EXPECT_EQ(at.y, east.y);
  BuildingManager::DeleteBuilding(b);
  BuildingManager::DeleteBuilding(old);
}

// The placement searches see a building through its model's footprint
// point, turned with it: a worker's spot at a new site is never inside it.
TEST_F(ConstructionSite, PlacementTestsKeepOffTheTurnedFootprintOfTheBuildingsModel) {
  Building* bare = Make(kBarracks, 40.0f, 100.0f);  // modelless: made before models are served
  ASSERT_NE(bare, nullptr);
  firefix::Models models{{}};
  Z_ModelData footed = firefix::Model();
  Z_AttachmentPoint p;
  p.kind = 0;
  p.halfExtents = Z_Vector{7.0f, 1.0f, 2.0f, 0.0f};  // long along the model's x
  std::vector<std::vector<Z_AttachmentPoint>> sets(7);
  sets[6] = {p};
  footed.attachmentPoints.Sets() = sets;
  models.world.source.entries[0] = kit::WriteModel(footed);
  static Z_RenderContext* context;
  context = &models.world.context;
  BuildingServices::Installed().renderContext = [] { return context; };
  Z_Quaternion quarter;
  Z_Quaternion::FromAxisAngleDegrees(kAxisZ, quarter, 90.0f);
  Building* b = BuildingManager::CreateBuilding(kOutlined, 0, Z_Vector{140.0f, 100.0f, 0.0f, 1.0f}, quarter, true);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(b->IsModelCreated());
  // Its extent in the building index (a model's first set-0 point gives it
  // in the game): the square round the whole footprint.
  b->footprintHalfExtents = Z_Vector{7.0f, 7.0f, 2.0f, 1.0f};
  b->UpdateSpatialIndex();
  Z_OrientedBox box;
  ASSERT_TRUE(BuildingPlacementBox(*b, box));
  EXPECT_NEAR(box.centre.x, 140.0f, 1e-4f);
  EXPECT_NEAR(box.centre.y, 100.0f, 1e-4f);
  EXPECT_FALSE(BuildingPlacementBox(*bare, box)) << "no footprint point, no box";

  PathingWorld::SetBuildingBoxSource(BuildingPlacementBox);
  const auto free = [](float x, float y, uint32_t flags) {
    return PlacementSearch::IsPlacementPositionFree(Z_Vector{x, y, 0.0f, 1.0f}, 0.5f, 0, flags, nullptr, nullptr,
                                                    false);
  };
  // Turned a quarter, the footprint runs along y: 6 north of the centre is
  // inside it, 3 east is clear of it (beyond its half width and the radius).
  EXPECT_FALSE(free(140.0f, 106.0f, PlacementFlags::kBuildings));
  EXPECT_TRUE(free(143.0f, 100.0f, PlacementFlags::kBuildings));
  EXPECT_TRUE(free(40.0f, 100.0f, PlacementFlags::kBuildings)) << "a model without a footprint point";
  PathingWorld::SetBuildingBoxSource(nullptr);
  BuildingManager::DeleteBuilding(b);
  BuildingManager::DeleteBuilding(bare);
}

}  // namespace
