// Building visuals and ghosts with models: the view's own copy of the model
// (events owned by the visual, variants from the local generator), the look
// kept through a morph, and picking by the pick boxes.
#include <gtest/gtest.h>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/BuildingViewServices.h"
#include "buildings/GhostBuilding.h"
#include "buildings/GhostBuildingManager.h"
#include "buildings/PlayerManager.h"
#include "buildings/VisualBuilding.h"
#include "buildings/VisualBuildingManager.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "effects/AnimationEventTarget.h"
#include "game/AnimationEventServices.h"
#include "game/GameSettings.h"
#include "scene/SpatialIndexes.h"
#include "tests/buildings/BuildingFixture.h"
#include "tests/game/FireModelFixture.h"
#include "tools/kit/KitDatabase.h"

namespace {

// Runs the building, visual and ghost managers together on two building types and one model built
// in memory, with no window or level. The service lambdas that SetUp installs read these three
// globals at call time, so a test steers the render context, clock and ground height by assigning
// them. Tests create buildings through BuildingManager and follow the handle in b->visual to the
// view object, while ghosts come straight from their own manager. The database tables, the model
// and the services must be in place before the first building or ghost is created.
Z_RenderContext* g_viewContext = nullptr;
uint32_t g_viewNow = 0;
float g_viewGround = 0.0f;

// Model 0: the burn model (a box spanning (-1..1, -1..1, 0..2)) with one
// pick box over it. Types 0 and 1 both show it.
class VisualModels : public testing::Test {
 protected:
  void SetUp() override {
    kit::KitDatabase db;
    db.Add<19>();
    for (int t = 0; t < 2; ++t) {
      auto& b = db.Add<25>();
      b.side = 1;
      b.modelResource = 0;
      b.baseMaxHitPoints = 1000;
      // With -1 on both sides the two types are not linked as upgrades; the morph test names type
      // 1 itself.
      b.upgradesTo = b.upgradedFrom = -1;
      b.groundDecalType = -1;
      buildfix::ClearEffectIds(b);
    }
    for (int table : {19, 25}) {
      // The records go through the database's own reader as bytes, so lookups by type work as they
      // do on loaded tables.
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size()));
    }
    Z_ModelData withPickBox = firefix::Model();
    Z_AttachmentPoint p;
    p.centre = Z_Vector{0.0f, 0.0f, 1.0f, 1.0f};
    p.halfExtents = Z_Vector{1.0f, 1.0f, 1.0f, 0.0f};
    // Set 0 stays empty and the box goes into set 1. Centre z 1 with half extent 1 gives the
    // heights 0..2.
    std::vector<std::vector<Z_AttachmentPoint>> sets(2);
    sets[1] = {p};
    withPickBox.attachmentPoints.Sets() = sets;
    // Entry 0 is the resource that modelResource names in both types.
    models.world.source.entries[0] = kit::WriteModel(withPickBox);
    // The context belongs to this test's fixture object, while the globals outlive it, so all
    // three are set again for each test.
    g_viewContext = &models.world.context;
    g_viewNow = 0;
    g_viewGround = 0.0f;
    BuildingServices& s = BuildingServices::Installed();
    s.renderContext = [] { return g_viewContext; };
    s.now = [] { return g_viewNow; };
    s.terrainHeight = [](float, float) { return g_viewGround; };
    PlayerManager::SetupPlayer(0, Z_String(u"Us"), 1);
    PlayerManager::SetLocalPlayerIndex(0);
    ASSERT_TRUE(BuildingManager::Create());
    ASSERT_TRUE(VisualBuildingManager::Init());
    ASSERT_TRUE(GhostBuildingManager::Init());
  }
  void TearDown() override {
    // The managers go down while the services, players and database still stand, so whatever their
    // shutdown looks up is still there.
    BuildingManager::Destroy();
    VisualBuildingManager::Shutdown();
    GhostBuildingManager::Shutdown();
    SpatialIndexes::FreeAll();
    BuildingServices::Clear();
    BuildingViewServices::Clear();
    PlayerManager::DestroyPlayers();
    Database::Instance().Clear();
  }
  static VisualBuilding* VisualOf(const Building* b) { return VisualBuildingManager::Get(b->visual); }
  // Straight down onto (x, y).
  static VisualBuilding* PickAt(float x, float y) {
    // No frame is drawn here to mark visuals as visible, so the active slots are marked by hand
    // before the pick.
    for (uint32_t i = 0; i < VisualBuildingManager::kPoolSize; ++i) {
      VisualBuilding* v = VisualBuildingManager::Slot(i);
      if (!object_handle::IsInactive(v->GetHandle())) VisualBuildingManager::MarkVisible(*v);
    }
    return VisualBuildingManager::PickVisual(Z_Vector{x, y, 50.0f, 1.0f}, Z_Vector{0.0f, 0.0f, -1.0f, 0.0f});
  }

  // A fixture member is destroyed after TearDown, so the model source outlives the managers that
  // use it.
  firefix::Models models{{}};
};

TEST_F(VisualModels, TheVisualDrawsItsOwnCopyWhoseEventsItOwns) {
  Building* b = BuildingManager::CreateBuilding(0, 0, Z_Vector{10, 10, 0, 1}, Z_Quaternion(), true);
  ASSERT_NE(b, nullptr);
  VisualBuilding* v = VisualOf(b);
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->HasModel());
  EXPECT_NE(&v->Model(), b->GetModelInstance());
  EXPECT_EQ(v->Model().GetEventOwner(), v->GetHandle());
  EXPECT_EQ(object_handle::KindOf(v->Model().GetEventOwner()), uint32_t(object_handle::kVisualBuilding));
  // The view must not draw from the game's generator: a variant chosen only for display would
  // otherwise shift the game's random sequence.
  EXPECT_FALSE(v->Model().UsesGameRandom());
  EXPECT_TRUE(b->GetModelInstance()->UsesGameRandom());
}

// The animation events' model switches find each owner's own copy: the
// building's for the building, the view's for its visual.
TEST_F(VisualModels, AnimationEventsSwitchTheModelOfTheirOwner) {
  Building* b = BuildingManager::CreateBuilding(0, 0, Z_Vector{10, 10, 0, 1}, Z_Quaternion(), true);
  ASSERT_NE(b, nullptr);
  VisualBuilding* v = VisualOf(b);
  ASSERT_NE(v, nullptr);
  AnimationEventServices::Install();
  EXPECT_EQ(AnimationEventTarget::Model(b->GetHandle()), b->GetModelInstance());
  EXPECT_EQ(AnimationEventTarget::Model(v->GetHandle()), &v->Model());
  // The handle is copied first because v must not be used once its visual is removed; the stale
  // handle then has to resolve to null.
  const ObjectHandle visual = v->GetHandle();
  VisualBuildingManager::RemoveVisual(v);
  EXPECT_EQ(AnimationEventTarget::Model(visual), nullptr) << "a visual gone";
  // TearDown does not undo this install, so the test does it itself.
  AnimationEventServices::Uninstall();
}

TEST_F(VisualModels, AMorphKeepsThePlayingAnimationAndItsPlace) {
  Building* b = BuildingManager::CreateBuilding(0, 0, Z_Vector{10, 10, 0, 1}, Z_Quaternion(), true);
  VisualBuilding* v = VisualOf(b);
  v->Model().PlayAnimationSet(0, 0, false, false, true);
  v->Model().SetAnimationPosition(0.5f, false, false);
  const int32_t before = v->Model().GetAnimationSet();
  // Both types show the same model, so the set number and position mean the same before and after.
  // The checks go on through the old v, as the visual itself survives the morph.
  ASSERT_NE(BuildingManager::MorphBuilding(b, 1, 0, true), nullptr);
  EXPECT_EQ(v->GetType(), 1);
  ASSERT_TRUE(v->HasModel());
  EXPECT_EQ(v->Model().GetAnimationSet(), before);
  EXPECT_NEAR(v->Model().GetAnimationPosition(), 0.5f, 1e-3f);
}

// The model detail setting reaches the visuals standing and those made after.
TEST_F(VisualModels, TheModelDetailSettingReachesEveryVisualOldAndNew) {
  Building* first = BuildingManager::CreateBuilding(0, 0, Z_Vector{10, 10, 0, 1}, Z_Quaternion(), true);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(VisualOf(first)->HasModel());
  EXPECT_EQ(VisualOf(first)->Model().GetDetailLevel(), 0);
  GameSettings::Instance().SetModelDetail(2);
  EXPECT_EQ(VisualOf(first)->Model().GetDetailLevel(), 2);
  Building* later = BuildingManager::CreateBuilding(0, 0, Z_Vector{30, 10, 0, 1}, Z_Quaternion(), true);
  ASSERT_NE(later, nullptr);
  ASSERT_TRUE(VisualOf(later)->HasModel());
  EXPECT_EQ(VisualOf(later)->Model().GetDetailLevel(), 2);
  // The settings object outlives the test, so going back to 0 also restores the level that the
  // first check expects.
  GameSettings::Instance().SetModelDetail(0);
  EXPECT_EQ(VisualOf(first)->Model().GetDetailLevel(), 0);
  EXPECT_EQ(VisualOf(later)->Model().GetDetailLevel(), 0);
}

TEST_F(VisualModels, PickingSkipsDestroyedAndSunkenBuildings) {
  Building* b = BuildingManager::CreateBuilding(0, 0, Z_Vector{10, 10, 0, 1}, Z_Quaternion(), true);
  VisualBuilding* v = VisualOf(b);
  // The visual has to be updated once before it counts as shown.
  VisualBuildingManager::UpdateAll(0);
  ASSERT_TRUE(v->IsShown());
  // The box around x = 10 covers 9..11, so 10.5 hits and 12.5 misses.
  EXPECT_EQ(PickAt(10.5f, 10.0f), v);
  EXPECT_EQ(PickAt(12.5f, 10.0f), nullptr);
  // The box top is 2 above the base; ground more than 0.5 above it hides it.
  g_viewGround = 2.4f;
  EXPECT_EQ(PickAt(10.0f, 10.0f), v);
  // The limit is 2 + 0.5 = 2.5: ground at 2.4 still lets the pick through, 2.6 does not.
  g_viewGround = 2.6f;
  EXPECT_EQ(PickAt(10.0f, 10.0f), nullptr);
  // With the ground back at 0, the last miss can only come from the destruction.
  g_viewGround = 0.0f;
  b->Kill();
  // The building is updated before its visual, so the view sees the destroyed state in the same
  // step.
  BuildingManager::UpdateAll(100, 1);
  VisualBuildingManager::UpdateAll(100);
  ASSERT_TRUE(b->IsDestroyed());
  EXPECT_EQ(PickAt(10.0f, 10.0f), nullptr);
  // Clears the marks that PickAt set, which TearDown leaves alone.
  VisualBuildingManager::ClearVisibleMarks();
}

TEST_F(VisualModels, GhostsArePickedByTheirPickBoxes) {
  GhostBuilding* g = GhostBuildingManager::CreateGhost(0, 0, Z_Vector{30, 30, 0, 1}, Z_Quaternion(), false);
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(g->HasModel());
  EXPECT_EQ(g->Model().GetEventOwner(), g->GetHandle());
  const Z_Vector down{0.0f, 0.0f, -1.0f, 0.0f};
  // The box covers 29..31 on both axes, so (30.5, 29.5) is inside and x = 33 is outside. Unlike
  // the visuals, ghosts are picked here without an update or a visible mark.
  EXPECT_EQ(GhostBuildingManager::PickGhost(Z_Vector{30.5f, 29.5f, 50, 1}, down), g);
  EXPECT_EQ(GhostBuildingManager::PickGhost(Z_Vector{33.0f, 30.0f, 50, 1}, down), nullptr);
}

}  // namespace
