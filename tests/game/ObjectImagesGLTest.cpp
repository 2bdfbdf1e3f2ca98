// The demo battle's map objects as the game draws them, in a process of its
// own, headless on the GL device: the camera visits every object that has a
// model, and each one is on screen where it stands on the terrain (hiding its
// visual changes the pixels there); the objects with a selection radius lie
// on their ring, and a selected one shows its marker.
//
// ObjectImages.* runs ObjectImagesRun.* in a child test program. The child
// keeps its screenshots in VORNS_OBJECT_IMAGES_DIR when set.
#include <gtest/gtest.h>

#include <string>

#include "ai/AIManager.h"
#include "ai/AIPlayer.h"
#include "control/GameCamera.h"
#include "tests/game/GameCameraView.h"
#include "database/DatabaseCatalogue.h"
#include "game/GameClock.h"
#include "game/GroundDecal.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/VisualObject.h"
#include "render/Z_Rasterizer.h"
#include "terrain/Z_Terrain.h"
#include "game/World.h"
#include "tests/game/ChildGameRun.h"

namespace {

using childgame::Shot;

constexpr const char* kRunFlag = "VORNS_OBJECT_IMAGES_RUN";

TEST(ObjectImages, EveryDemoObjectStandsOnTheTerrainWithItsGroundMarks) {
  // 15 frames a second, not the child games' 10: with a frame only on each
  // tick the smallest objects' pixel counts came within one of the bound.
  childgame::RunInChildProgram(kRunFlag, "ObjectImagesRun.*", 240000, {"VORNS_FRAME_CAP=15"});
}

class ObjectImagesRun : public childgame::ChildGameTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_OBJECT_IMAGES_DIR"))
      GTEST_SKIP() << "runs in a process of its own (ObjectImages.*)";
  }
  bool RunFor(uint32_t ms) {
    const uint32_t until = GameClock::Instance().gameTime + ms;
    return RunUntil([until] { return GameClock::Instance().gameTime >= until; });
  }
};

TEST_F(ObjectImagesRun, EachObjectIsDrawnWhereItStands) {
  ASSERT_TRUE(StartDemoBattle(childgame::kShotWidth, childgame::kShotHeight));
  // Player 1's computer player sits this one out: its workers would walk
  // past the objects while they are drawn.
  if (AIPlayer* ai = AIManager::GetAIPlayer(1))
    for (int32_t s = 0; s < AIPlayer::kSwitchCount; ++s) ai->SetSwitch(AIPlayer::Switch(s), false);
  GameCamera& camera = GameCamera::Instance();
  SetSteepView(30.0f);
  int visited = 0;
  for (auto* node = ObjectManager::Instance().ActiveList().Head(); node; node = node->next) {
    Object* o = node->value;
    VisualObject* v = o->GetVisual();
    if (!o->IsModelCreated() || !v || !v->HasModel()) continue;
    const std::string name = "object-" + std::to_string(visited) + "-type-" + std::to_string(o->GetTypeId());
    camera.SetTarget(o->position.x, o->position.y);
    // A time and then frames: what eases in by the frame (a loaded machine
    // draws few in the time) has settled before the shots.
    ASSERT_TRUE(RunFor(300));
    ASSERT_TRUE(Frames(4));
    EXPECT_TRUE(v->IsShown()) << name;
    // A building may stand over a type that lets it: the quarry stones are
    // sites sunk in the ground.
    const ObjectTypeRecord* type = o->GetType();
    ASSERT_NE(type, nullptr);
    if (type->placementTransparent) {
      ++visited;
      continue;
    }
    // It stands on the ground, not above or below it.
    if (const Z_Terrain* t = World::Battle().GetTerrain()) {
      EXPECT_NEAR(v->position.z, t->GetHeight(v->position.x, v->position.y), 0.05f) << name;
    }
    const Shot drawn = TakeShot(name);
    v->hiddenLocally = 1;
    const Shot hidden = TakeShot(name + "-hidden");
    v->hiddenLocally = 0;
    ASSERT_TRUE(drawn.Valid() && hidden.Valid()) << name;
    // The middle of its culling box (the bridge's deck stands high over the
    // river bed its place is on).
    const Z_Vector middle{v->position.x, v->position.y, v->position.z + v->cullOffset.z * o->scale.z, 1.0f};
    int x = 0, y = 0;
    Z_Rasterizer::WorldToScreen(middle, x, y);
    ASSERT_TRUE(drawn.OnScreen(x, y)) << name << " at " << x << "," << y;
    EXPECT_GT(childgame::DifferingAround(drawn, hidden, x, y, 40), 10) << name << " is drawn around " << x << "," << y;
    // The ring lies under every object whose type has a selection radius.
    if (type->selectionRadius > 0.0f) {
      GroundDecal* ring = v->RingDecal();
      ASSERT_NE(ring, nullptr) << name;
      EXPECT_EQ(ring->enabled, 1) << name;
      EXPECT_EQ(ring->position.x, v->position.x) << name;
    }
    ++visited;
  }
  EXPECT_GE(visited, 10) << "the demo map places a dozen objects";

  // The first tree, selected: its footprint lies under it and the marker
  // shows at full highlight.
  Object* tree = nullptr;
  for (auto* node = ObjectManager::Instance().ActiveList().Head(); node && !tree; node = node->next)
    if (node->value->GetTypeId() == 0) tree = node->value;
  ASSERT_NE(tree, nullptr);
  VisualObject* v = tree->GetVisual();
  ASSERT_TRUE(v && v->FootprintDecal() && v->MarkerDecal());
  EXPECT_EQ(v->FootprintDecal()->enabled, 1);
  EXPECT_EQ(v->MarkerDecal()->enabled, 0) << "no marker before the selection";
  camera.SetTarget(tree->position.x, tree->position.y);
  tree->Select();
  ASSERT_TRUE(RunFor(400));
  EXPECT_EQ(v->MarkerDecal()->enabled, 1);
  EXPECT_GT(v->MarkerDecal()->alpha, 0.5f);
  const Shot marked = TakeShot("tree-selected");
  EXPECT_TRUE(marked.Valid());
  tree->Deselect();
}

}  // namespace
