// The demo mission's AI scene as the game runs it, in a process of its own,
// headless on the GL device: 30 s of game time in, the war party the script
// raised from player 1's two named thralls stands at the Muster it was
// deployed and ordered to, and the screenshot there shows them (the pixels
// around them change when they are left out, more than between two frames
// without them).
//
// AISceneImages.* runs AISceneImagesRun.* in a child test program. The child
// keeps its screenshots in VORNS_AI_SCENE_IMAGES_DIR when set.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/GameCamera.h"
#include "game/Application.h"
#include "game/CommandLine.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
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

namespace ai_scene_images {

using childgame::DifferingAround;
using childgame::Shot;

constexpr const char* kAISceneRunFlag = "VORNS_AI_SCENE_IMAGES_RUN";
constexpr int kBoundMs = 300000;
// The Muster, where the scene sends its party; the thralls' type.
constexpr float kMusterX = 53.0f, kMusterY = 52.0f, kGathered = 6.0f;
constexpr int32_t kThrall = 3;

TEST(AISceneImages, ThePartyStandsAtItsWaypoint) {
  childgame::RunInChildProgram(kAISceneRunFlag, "AISceneImagesRun.*", 600000);
}

class AISceneImagesRun : public childgame::UnitGroupPictureRun {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kAISceneRunFlag, "VORNS_AI_SCENE_IMAGES_DIR"))
      GTEST_SKIP() << "runs in a process of its own (AISceneImages.*)";
    setenv("VORNS_BATTLE_SEED", "4242", 1);
    AddDemoMission();
  }
  // Player 1's living thralls of a war party standing at the Muster.
  static std::vector<ObjectHandle> AtMuster() {
    std::vector<ObjectHandle> out;
    UnitManager::Cursor cursor = nullptr;
    for (Unit* u = UnitManager::GetFirstPlayerUnit(1, cursor); u; u = UnitManager::GetNextPlayerUnit(1, cursor)) {
      const float dx = u->position.x - kMusterX, dy = u->position.y - kMusterY;
      if (!u->IsDeadOrDying() && u->typeId == kThrall && u->warPartyId != -1 &&
          dx * dx + dy * dy <= kGathered * kGathered)
        out.push_back(u->GetHandle());
    }
    return out;
  }
};

TEST_F(AISceneImagesRun, ThirtySecondsInThePartyHoldsTheMuster) {
  ASSERT_TRUE(StartDemoMission(childgame::kShotWidth, childgame::kShotHeight));
  // The ticks alone carry the scene there; frames before the picture bring
  // the units' drawn places up to their simulated ones.
  ASSERT_TRUE(TickUntil([] { return GameClock::Instance().gameTime >= 30000; }, kBoundMs));
  ASSERT_TRUE(Frames(2));
  const std::vector<ObjectHandle> party = AtMuster();
  ASSERT_EQ(party.size(), 2u) << "both thralls at the Muster";
  // Player 1's ground lies under player 0's fog: the local player sees it
  // for the picture.
  const Z_Vector middle = Middle(party);
  FogOfWar::Instance().AddRevealArea(0, middle.x, middle.y, 12.0f);
  GroupPicture picture;
  ASSERT_TRUE(PictureGroup(party, "party", 500, picture));
  EXPECT_GT(picture.changed, picture.noise + 2 * 15) << "the party shows where it stands";
}

}  // namespace ai_scene_images
