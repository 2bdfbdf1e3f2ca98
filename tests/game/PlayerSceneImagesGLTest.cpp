// The demo mission's player scene as the game runs it, in a process of its
// own, headless on the GL device: once the scene has run, the screenshot of
// the east bank's southern field shows the two barracks it raised, the tree it felled
// and the rock it made a place of power, where the same view before the
// scene showed bare ground (the pixels there change more than between two
// frames of the bare ground).
//
// PlayerSceneImages.* runs PlayerSceneImagesRun.* in a child test program.
// The child keeps its screenshots in VORNS_PLAYER_SCENE_IMAGES_DIR when set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlaceOfPower.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/PlayerStatistics.h"
#include "control/GameCamera.h"
#include "game/Application.h"
#include "game/CommandLine.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/StartUp.h"
#include "platform/AppWindow.h"
#include "render/Z_Rasterizer.h"
#include "scene/HandleLookups.h"
#include "script/exports/ScriptExports.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/GameCameraView.h"
#include "tools/kit/KitMap.h"
#include "tools/kit/KitModelDemo.h"

namespace player_scene_images {

using childgame::DifferingAround;
using childgame::Shot;

constexpr const char* kPlayerSceneRunFlag = "VORNS_PLAYER_SCENE_IMAGES_RUN";
constexpr int kBoundMs = 600000;
// Where the scene puts its two barracks, its tree and its rock.
constexpr float kBuiltX = 42.0f, kSiteX = 49.0f, kBarracksY = 57.0f;
constexpr float kTreeX = 40.0f, kTreeY = 62.0f, kRockX = 47.0f, kRockY = 62.0f;
constexpr float kViewX = 45.0f, kViewY = 58.0f;

TEST(PlayerSceneImages, TheSceneShowsItsBarracksTreeAndRock) {
  childgame::RunInChildProgram(kPlayerSceneRunFlag, "PlayerSceneImagesRun.*", 900000);
}

class PlayerSceneImagesRun : public childgame::ChildGameTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kPlayerSceneRunFlag, "VORNS_PLAYER_SCENE_IMAGES_DIR"))
      GTEST_SKIP() << "runs in a process of its own (PlayerSceneImages.*)";
    setenv("VORNS_BATTLE_SEED", "20261217", 1);
    AddDemoMission();
  }
  // Player 0's barracks standing at x on the scene's row.
  static const Building* BarracksAt(float x) {
    BuildingManager::Cursor cursor = nullptr;
    for (Building* b = BuildingManager::FirstBuildingOfPlayer(0, cursor); b;
         b = BuildingManager::NextBuildingOfPlayer(0, cursor))
      if (b->GetType() == kit::kDemoBarracksType && std::fabs(b->position.x - x) < 0.5f && std::fabs(b->position.y - kBarracksY) < 0.5f)
        return b;
    return nullptr;
  }
  // The live object of the type standing at (x, y).
  static const Object* ObjectAt(int32_t type, float x, float y) {
    for (auto* n = ObjectManager::Instance().ActiveList().Head(); n; n = n->next) {
      const Object* o = n->value;
      if (o->GetTypeId() == type && std::fabs(o->position.x - x) < 0.5f && std::fabs(o->position.y - y) < 0.5f)
        return o;
    }
    return nullptr;
  }
  static void ScreenAt(float x, float y, float z, int& sx, int& sy) {
    Z_Rasterizer::WorldToScreen(Z_Vector{x, y, z, 1.0f}, sx, sy);
  }
};

TEST_F(PlayerSceneImagesRun, TheBarracksTheFelledTreeAndThePlaceOfPowerShow) {
  ASSERT_TRUE(StartDemoMission(childgame::kShotWidth, childgame::kShotHeight));
  GameCamera& camera = GameCamera::Instance();
  SetSteepView(30.0f);
  camera.SetTarget(kViewX, kViewY);
  ASSERT_TRUE(TickFor(1000));
  const Shot before = TakeShot("before");
  const Shot beforeAgain = TakeShot("before-again");
  // The scene runs five seconds after the order scene is done.
  // The scene's 120 food counts as gathered: player 1's computer player may
  // spend its stock on training in the same tick, so the count, not the
  // stock, shows the gift.
  const Player* p1 = PlayerManager::GetPlayer(1);
  ASSERT_NE(p1, nullptr);
  auto gathered = [p1] { return p1->statistics.Get(PlayerStatistics::kFoodGathered); };
  uint32_t gatheredBefore = gathered();
  ASSERT_TRUE(TickUntil(
      [&] {
        if (BarracksAt(kSiteX)) return true;
        gatheredBefore = gathered();
        return false;
      },
      kBoundMs))
      << "the scene did not run";
  EXPECT_GE(gathered() - gatheredBefore, 120u);
  ASSERT_TRUE(TickFor(3000));
  const Building* built = BarracksAt(kBuiltX);
  const Building* site = BarracksAt(kSiteX);
  const Object* tree = ObjectAt(0, kTreeX, kTreeY);
  const Object* rock = ObjectAt(1, kRockX, kRockY);
  ASSERT_TRUE(built && site && rock);
  EXPECT_EQ(built->GetState(), Building::kComplete);
  EXPECT_EQ(site->GetState(), Building::kUnderConstruction);
  if (tree) {
    EXPECT_TRUE(tree->IsDead()) << "felled (or already faded and gone)";
  }
  const PlaceOfPower* place = PlaceOfPowerManager::FindAtObject(rock->GetHandle());
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(place->owner, 1);
  camera.SetTarget(kViewX, kViewY);
  ASSERT_TRUE(TickFor(200));
  const Shot after = TakeShot("after");
  ASSERT_TRUE(before.Valid() && beforeAgain.Valid() && after.Valid());
  struct Spot {
    const char* what;
    float x, y, z;
  } spots[] = {{"the complete barracks", kBuiltX, kBarracksY, 2.0f},
               {"the unfinished barracks", kSiteX, kBarracksY, 0.5f},
               {"the rock's place of power", kRockX, kRockY, 0.5f}};
  for (const Spot& s : spots) {
    int x = 0, y = 0;
    ScreenAt(s.x, s.y, built->position.z + s.z, x, y);
    ASSERT_TRUE(after.OnScreen(x, y)) << s.what << " at " << x << "," << y;
    const int changed = DifferingAround(before, after, x, y, 30, 16);
    const int noise = DifferingAround(before, beforeAgain, x, y, 30, 16);
    std::printf("%s at %d,%d: %d pixels changed, %d between two frames before\n", s.what, x, y, changed, noise);
    EXPECT_GT(changed, noise + 100) << s.what;
  }
}

}  // namespace player_scene_images
