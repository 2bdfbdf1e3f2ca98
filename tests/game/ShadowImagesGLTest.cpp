// The sun's stencil shadows in the demo battle as the game runs it, in a
// process of its own, headless on the GL device: the tree nearest player 0's
// start throws its trunk's shadow on the terrain, darker than the ground
// beside it, and the same pixels are lit with "Stencil Shadows" off; swaying
// again, the tree moves between two shots.
//
// ShadowImages.* runs ShadowImagesRun.* in a child test program. The child
// keeps its screenshots in VORNS_SHADOW_IMAGES_DIR when set.
#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>

#include "control/GameCamera.h"
#include "tests/game/GameCameraView.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/CommandLine.h"
#include "game/CommandLineOptions.h"
#include "game/GameClock.h"
#include "game/GameSettings.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/StartUp.h"
#include "game/VisualObject.h"
#include "platform/AppWindow.h"
#include "render/Z_Light.h"
#include "render/Z_LightManager.h"
#include "render/Z_Rasterizer.h"
#include "terrain/TimeOfDay.h"
#include "tests/game/ChildGameRun.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

using childgame::Shot;

constexpr const char* kRunFlag = "VORNS_SHADOW_IMAGES_RUN";
constexpr int32_t kTreeObject = 0;

TEST(ShadowImages, ATreesShadowDarkensTheTerrainWhileStencilShadowsAreOn) {
  childgame::RunInChildProgram(kRunFlag, "ShadowImagesRun.*");
}

class ShadowImagesRun : public childgame::ChildGameTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_SHADOW_IMAGES_DIR"))
      GTEST_SKIP() << "runs in a process of its own (ShadowImages.*)";
  }
  bool RunFor(uint32_t ms) {
    const uint32_t until = GameClock::Instance().gameTime + ms;
    return RunUntil([until] { return GameClock::Instance().gameTime >= until; });
  }
  static int Sum(const Shot& s, int x, int y) {
    const uint32_t p = s.Pixel(x, y);
    return int(p >> 16 & 255) + int(p >> 8 & 255) + int(p & 255);
  }
  // Pixels of the square of half side r around (x, y) that the shadow pass
  // darkened (channel sums lower by more than 30).
  static int Darkened(const Shot& shaded, const Shot& lit, int x, int y, int r) {
    int n = 0;
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx)
        n += shaded.OnScreen(x + dx, y + dy) && Sum(lit, x + dx, y + dy) - Sum(shaded, x + dx, y + dy) > 30;
    return n;
  }
};

TEST_F(ShadowImagesRun, TheTrunkShadowFallsOnTheGroundAwayFromTheSun) {
  ASSERT_TRUE(StartDemoBattle(childgame::kShotWidth, childgame::kShotHeight));
  GameSettings::Instance().lod[GameSettings::kLodStencilShadows] = 1;
  // A still tree: the two shots compare the same pixels.
  GameSettings::Instance().lod[GameSettings::kLodSwayingTrees] = 0;

  UnitManager::Cursor cursor = nullptr;
  const Unit* first = UnitManager::GetFirstPlayerUnit(0, cursor);
  ASSERT_NE(first, nullptr);
  Object* tree = nullptr;
  float best = 0.0f;
  for (auto* node = ObjectManager::Instance().ActiveList().Head(); node; node = node->next) {
    Object* o = node->value;
    if (o->GetTypeId() != kTreeObject || !o->IsModelCreated()) continue;
    const float d = Z_Vector::DistanceSquared(o->position, first->position);
    if (!tree || d < best) tree = o, best = d;
  }
  ASSERT_NE(tree, nullptr) << "the demo map has trees";
  // The demo's tree stands in the river: moved onto the open ground beside
  // player 0's start, where its shadow falls on the terrain in sight. Its
  // visual follows the object only while the culler finds it in view, so it
  // is carried along.
  tree->PlaceAt(first->position.x - 7.0f, first->position.y, 0.0f);
  VisualObject* visual = tree->GetVisual();
  ASSERT_NE(visual, nullptr);
  visual->position = tree->position;
  visual->UpdateCullerCell();
  GameCamera& camera = GameCamera::Instance();
  SetSteepView(25.0f);
  camera.SetTarget(tree->position.x, tree->position.y);
  ASSERT_TRUE(RunFor(500));

  // Where the sun puts the shadow of the trunk's middle on the ground (the
  // 3-high trunk at the tree's scale).
  const Z_Light* sun = Z_LightManager::GetLight(TimeOfDay::GetSunLight());
  ASSERT_NE(sun, nullptr);
  Z_Vector d = sun->direction;
  ASSERT_LT(d.z, -0.05f) << "the sun is up";
  const float t = 1.5f * tree->scale.z / -d.z;
  const Z_Vector onGround{tree->position.x + d.x * t, tree->position.y + d.y * t, tree->position.z, 1.0f};
  // Beside it: as far again on the other side of the tree, away from the shadow.
  const Z_Vector beside{tree->position.x - d.x * t, tree->position.y - d.y * t, tree->position.z, 1.0f};

  const Shot shaded = TakeShot("shadow-on");
  ASSERT_TRUE(shaded.Valid());
  GameSettings::Instance().lod[GameSettings::kLodStencilShadows] = 0;
  const Shot lit = TakeShot("shadow-off");
  ASSERT_TRUE(lit.Valid());
  int x = 0, y = 0, bx = 0, by = 0;
  Z_Rasterizer::WorldToScreen(onGround, x, y);
  Z_Rasterizer::WorldToScreen(beside, bx, by);
  ASSERT_TRUE(shaded.OnScreen(x, y) && shaded.OnScreen(bx, by)) << x << "," << y << " " << bx << "," << by;
  // The tree itself is the same in both shots (still, unlit by the shade).
  EXPECT_GT(Darkened(shaded, lit, x, y, 20), 60) << "the shadow darkens the ground around " << x << "," << y;
  EXPECT_EQ(Darkened(shaded, lit, bx, by, 20), 0) << "the ground beside it is lit both times " << bx << "," << by;

  // Swaying again, the tree stands on the terrain and moves between two shots.
  GameSettings::Instance().lod[GameSettings::kLodSwayingTrees] = 1;
  ASSERT_TRUE(RunFor(300));
  const Shot a = TakeShot("sway-a");
  ASSERT_TRUE(a.Valid());
  const Z_Vector crown{tree->position.x, tree->position.y, tree->position.z + 3.0f * tree->scale.z, 1.0f};
  Z_Rasterizer::WorldToScreen(crown, x, y);
  ASSERT_TRUE(a.OnScreen(x, y));
  // The sway is periodic: one later shot can catch the crown back near where
  // it was, so the most it moved over a few shots is what counts.
  int moved = 0;
  for (int i = 0; i < 4 && moved <= 40; ++i) {
    ASSERT_TRUE(RunFor(350));
    const Shot b = TakeShot("sway-b");
    ASSERT_TRUE(b.Valid());
    moved = std::max(moved, childgame::DifferingAround(a, b, x, y, 30));
  }
  EXPECT_GT(moved, 40) << "the crown moved around " << x << "," << y;
}

}  // namespace
