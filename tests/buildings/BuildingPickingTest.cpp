// Picking buildings with the cursor: rays against the pick boxes (sunk boxes
// and the inner boxes of deep picks), the shift rule, and the screen
// rectangles of the box selection and its hover.
#include <gtest/gtest.h>

#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "database/GameParameters.h"
#include "foundation/Z_Rect.h"
#include "render/Z_ProjectionParameters.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_Viewport.h"
#include "scene/SpatialIndexes.h"
#include "tests/buildings/BuildingFixture.h"
#include "tests/game/FireModelFixture.h"
#include "tools/kit/KitDatabase.h"

namespace {

constexpr int32_t kPickPlain = 0, kPickInner = 1;

Z_RenderContext* g_pickContext = nullptr;
float g_pickTerrain = 0.0f;
const Building* g_pickHidden = nullptr;

// Type 0's model has one pick box (set 1) around local (0, 0, 1) with
// half-extent 1; type 1's has the same box and a small inner box (set 4) at
// local (0, 0, 1) with half-extent 0.25.
class Picking : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(buildfix::LoadTypesForOnePlayer(2));

    Z_AttachmentPoint pick;
    pick.centre = Z_Vector{0.0f, 0.0f, 1.0f, 1.0f};
    pick.halfExtents = Z_Vector{1.0f, 1.0f, 1.0f, 0.0f};
    Z_AttachmentPoint inner = pick;
    inner.halfExtents = Z_Vector{0.25f, 0.25f, 0.25f, 0.0f};
    for (int i : {kPickPlain, kPickInner}) {
      Z_ModelData d = firefix::Model();
      std::vector<std::vector<Z_AttachmentPoint>> sets(5);
      sets[1] = {pick};
      if (i == kPickInner) sets[4] = {inner};
      d.attachmentPoints.Sets() = sets;
      models.world.source.entries[i] = kit::WriteModel(d);
    }
    g_pickContext = &models.world.context;
    g_pickTerrain = 0.0f;
    g_pickHidden = nullptr;
    BuildingServices& s = BuildingServices::Installed();
    s.renderContext = [] { return g_pickContext; };
    s.terrainHeight = [](float, float) { return g_pickTerrain; };
    s.seenByLocalPlayer = [](const Building& b) { return &b != g_pickHidden; };
    ASSERT_TRUE(BuildingManager::Create());

    // Looking from (30, 0, 40) at (30, 30, 0), 800 x 600 pixels.
    Z_Viewport viewport;
    viewport.Set(0, 0, 800, 600);
    Z_Rasterizer::SetViewport(viewport);
    Z_Rasterizer::SetProjectionMatrix(Z_ProjectionParameters{});
    Z_Rasterizer::SetViewMatrix({30.0f, 0.0f, 40.0f, 1.0f}, {30.0f, 30.0f, 0.0f, 1.0f}, {0, 0, 1, 1});
  }
  void TearDown() override {
    BuildingManager::Destroy();
    SpatialIndexes::FreeAll();
    BuildingServices::Clear();
    PlayerManager::DestroyPlayers();
    PlayerManager::parameters = nullptr;
    GameParameters::current = nullptr;
    Database::Instance().Clear();
  }

  static Building* Make(int32_t type, float x, float y) {
    Building* b = BuildingManager::CreateBuilding(type, 0, Z_Vector{x, y, 0.0f, 1.0f}, Z_Quaternion(), true);
    EXPECT_TRUE(b && b->IsModelCreated());
    return b;
  }
  static Z_Rect Around(const Building& b) {
    int x = 0, y = 0;
    Z_Rasterizer::WorldToScreen(Z_Vector{b.position.x, b.position.y, 1.0f, 1.0f}, x, y);
    return Z_Rect(float(x - 4), float(y - 4), float(x + 4), float(y + 4));
  }

  firefix::Models models{{}};
};

TEST_F(Picking, RaysMeetPickBoxesAboveTheGroundAndDeepPicksNeedTheInnerBox) {
  Building* plain = Make(kPickPlain, 10.0f, 10.0f);
  Building* inner = Make(kPickInner, 20.0f, 10.0f);
  ASSERT_TRUE(plain && inner);
  const Z_Vector down{0, 0, -1, 0};
  struct Case {
    const Building* building;
    float dx;  // ray offset from the centre along x
    bool deep, hit;
  } cases[] = {
      {plain, 0.0f, false, true},  {plain, 0.8f, false, true},  {plain, 1.5f, false, false},
      {plain, 0.0f, true, false},  // no inner box: a deep pick never hits
      {inner, 0.0f, true, true},   {inner, 0.8f, true, false},  // meets the pick box, misses the inner one
  };
  for (const Case& c : cases) {
    const Z_Vector from{c.building->position.x + c.dx, c.building->position.y, 50.0f, 1.0f};
    EXPECT_EQ(c.building->HitByRay(from, down, c.deep), c.hit) << c.dx << " deep " << c.deep;
  }
  EXPECT_EQ(BuildingManager::FirstHitByRay(Z_Vector{20, 10, 50, 1}, down, true), inner);

  // A pick box whose top lies under the ground cannot be pointed at.
  g_pickTerrain = 2.5f;
  EXPECT_FALSE(plain->HitByRay(Z_Vector{10, 10, 50, 1}, down, false));
  EXPECT_EQ(BuildingManager::FirstHitByRay(Z_Vector{10, 10, 50, 1}, down, false), nullptr);
  g_pickTerrain = 1.5f;
  EXPECT_TRUE(plain->HitByRay(Z_Vector{10, 10, 50, 1}, down, false));
}

TEST_F(Picking, ARaySelectsTheBuildingItHitsUnlessShiftKeepsTheSelection) {
  Building* a = Make(kPickPlain, 10.0f, 10.0f);
  Building* b = Make(kPickPlain, 20.0f, 10.0f);
  const Z_Vector down{0, 0, -1, 0};
  EXPECT_EQ(BuildingManager::SelectByRay(Z_Vector{10, 10, 50, 1}, down, false), a);
  EXPECT_TRUE(a->IsSelected());
  EXPECT_EQ(BuildingManager::SelectByRay(Z_Vector{20, 10, 50, 1}, down, true), nullptr);
  EXPECT_TRUE(a->IsSelected());
  EXPECT_FALSE(b->IsSelected());
  g_pickHidden = b;  // not seen by the local player: a miss that clears
  EXPECT_EQ(BuildingManager::SelectByRay(Z_Vector{20, 10, 50, 1}, down, false), nullptr);
  EXPECT_EQ(BuildingManager::GetSelected(), nullptr);

  BuildingManager::HoverByRay(Z_Vector{10, 10, 50, 1}, down, false);
  EXPECT_TRUE(a->IsHovered());
  BuildingManager::HoverByRay(Z_Vector{10, 10, 50, 1}, down, true);  // the cursor is blocked
  EXPECT_FALSE(a->IsHovered());
}

TEST_F(Picking, ABoxSelectsTheLastBuildingInsideAndHoversEveryOne) {
  Building* a = Make(kPickPlain, 25.0f, 30.0f);
  Building* b = Make(kPickPlain, 35.0f, 30.0f);
  const Z_Rect aroundA = Around(*a), aroundB = Around(*b);
  ASSERT_FALSE(aroundA.Contains(aroundB.minX + 4, aroundB.minY + 4));
  const Z_Rect all(-10000, -10000, 10000, 10000);

  EXPECT_EQ(BuildingManager::SelectByRect(aroundA, false), a);
  EXPECT_TRUE(a->IsSelected());
  EXPECT_EQ(BuildingManager::SelectByRect(all, false), b);  // both inside: the last wins
  EXPECT_FALSE(a->IsSelected());
  EXPECT_TRUE(b->IsSelected());
  EXPECT_EQ(BuildingManager::SelectByRect(aroundA, true), nullptr);  // shift keeps it
  EXPECT_TRUE(b->IsSelected());
  g_pickHidden = b;
  EXPECT_EQ(BuildingManager::SelectByRect(all, false), a);
  EXPECT_FALSE(b->IsSelected());
  g_pickHidden = nullptr;
  EXPECT_EQ(BuildingManager::SelectByRect(Z_Rect(-20, -20, -10, -10), false), nullptr);
  EXPECT_EQ(BuildingManager::GetSelected(), nullptr);

  // Hover: corners in any order; every building inside, the others lose it.
  BuildingManager::HoverByRect(aroundB.maxX, aroundB.maxY, aroundB.minX, aroundB.minY);
  EXPECT_TRUE(b->IsHovered());
  EXPECT_FALSE(a->IsHovered());
  BuildingManager::HoverByRect(10000, 10000, -10000, -10000);
  EXPECT_TRUE(a->IsHovered() && b->IsHovered());
  BuildingManager::HoverByRect(aroundA.minX, aroundA.minY, aroundA.maxX, aroundA.maxY);
  EXPECT_TRUE(a->IsHovered());
  EXPECT_FALSE(b->IsHovered());
  g_pickHidden = a;
  BuildingManager::HoverByRect(10000, 10000, -10000, -10000);
  EXPECT_FALSE(a->IsHovered());
  EXPECT_TRUE(b->IsHovered());
}

}  // namespace
