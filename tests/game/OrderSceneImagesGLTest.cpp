// The demo mission's order scene as the game runs it, in a process of its
// own, headless on the GL device: once the script's group of six soldiers has
// crossed the bridge, the six stand gathered at its east end and the
// screenshot there shows them (the pixels around them change when they are
// left out, more than between two frames without them).
//
// OrderSceneImages.* runs OrderSceneImagesRun.* in a child test program. The
// child keeps its screenshots in VORNS_ORDER_SCENE_IMAGES_DIR when set.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/GameCamera.h"
#include "game/Application.h"
#include "game/CommandLine.h"
#include "game/StartUp.h"
#include "platform/AppWindow.h"
#include "render/Z_Rasterizer.h"
#include "scene/HandleLookups.h"
#include "script/exports/ScriptExports.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/UnitGroupPicture.h"
#include "tools/kit/KitMap.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace order_scene_images {

using childgame::DifferingAround;
using childgame::Shot;

constexpr const char* kOrderSceneRunFlag = "VORNS_ORDER_SCENE_IMAGES_RUN";
constexpr int kBoundMs = 300000;
// The bridge's east end, where the scene sends its group.
constexpr float kEastX = 45.0f, kEastY = 26.0f, kGathered = 8.0f;

TEST(OrderSceneImages, TheGroupStandsGatheredAtTheBridgesEastEnd) {
  childgame::RunInChildProgram(kOrderSceneRunFlag, "OrderSceneImagesRun.*", 600000);
}

class OrderSceneImagesRun : public childgame::UnitGroupPictureRun {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kOrderSceneRunFlag, "VORNS_ORDER_SCENE_IMAGES_DIR"))
      GTEST_SKIP() << "runs in a process of its own (OrderSceneImages.*)";
    setenv("VORNS_BATTLE_SEED", "20261217", 1);
    AddDemoMission();
  }
  // Player 0's living soldiers standing within reach of the east end.
  static std::vector<ObjectHandle> Gathered() {
    std::vector<ObjectHandle> out;
    UnitManager::Cursor cursor = nullptr;
    for (Unit* u = UnitManager::GetFirstPlayerUnit(0, cursor); u; u = UnitManager::GetNextPlayerUnit(0, cursor)) {
      const float dx = u->position.x - kEastX, dy = u->position.y - kEastY;
      if (!u->IsDeadOrDying() && u->typeId == 0 && dx * dx + dy * dy <= kGathered * kGathered)
        out.push_back(u->GetHandle());
    }
    return out;
  }
};

TEST_F(OrderSceneImagesRun, AfterTheGroupMoveTheSixStandAtTheTarget) {
  ASSERT_TRUE(StartDemoMission(childgame::kShotWidth, childgame::kShotHeight));
  // The scene starts at 8 s; the group crosses after its other orders.
  // The ticks alone carry the scene there (drawing its frames on the way
  // would check nothing more); frames before the picture bring the units'
  // drawn places up to their simulated ones.
  ASSERT_TRUE(TickUntil([] { return Gathered().size() >= 6; }, kBoundMs)) << Gathered().size() << " gathered";
  // Let them come to rest on their spots.
  ASSERT_TRUE(TickFor(2000));
  ASSERT_TRUE(Frames(2));
  const std::vector<ObjectHandle> six = Gathered();
  ASSERT_GE(six.size(), 6u);
  GroupPicture picture;
  ASSERT_TRUE(PictureGroup(six, "gathered", 200, picture));
  EXPECT_GT(picture.changed, picture.noise + 6 * 15) << "the six show where they stand";
}

}  // namespace order_scene_images
