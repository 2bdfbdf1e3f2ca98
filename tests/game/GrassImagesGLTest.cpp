// The grass in the demo battle as the game runs it, in a process of its own,
// headless on the GL device: from the game's standing camera, 70 units from
// its target, every patch lies beyond the grass's reach and no tuft is drawn;
// with the camera brought close over the meadow by player 0's start (as a
// player zooming in would), the frames grow tufts there and the picture
// differs from the same view with the "Grass" option off.
//
// GrassImages.* runs GrassImagesRun.* in a child test program. The child keeps
// its screenshots in VORNS_GRASS_IMAGES_DIR when set.
#include <gtest/gtest.h>

#include "control/GameCamera.h"
#include "tests/game/GameCameraView.h"
#include "game/GameClock.h"
#include "game/GameSettings.h"
#include "terrain/GroundCover.h"
#include "tests/game/ChildGameRun.h"

namespace {

using childgame::Shot;

constexpr const char* kRunFlag = "VORNS_GRASS_IMAGES_RUN";
// The meadow south of the road, near player 0's start.
constexpr float kMeadowX = 16.0f, kMeadowY = 24.0f;

TEST(GrassImages, TheRunningBattleGrowsGrassWhereTheCameraComesClose) {
  childgame::RunInChildProgram(kRunFlag, "GrassImagesRun.*");
}

class GrassImagesRun : public childgame::ChildGameTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_GRASS_IMAGES_DIR"))
      GTEST_SKIP() << "runs in a process of its own (GrassImages.*)";
  }
  bool RunFor(uint32_t ms) {
    const uint32_t until = GameClock::Instance().gameTime + ms;
    return RunUntil([until] { return GameClock::Instance().gameTime >= until; });
  }
  // Pixels of the whole picture that differ by more than a few levels.
  static int Differing(const Shot& a, const Shot& b) {
    int n = 0;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) n += childgame::ChannelDistance(a.Pixel(x, y), b.Pixel(x, y)) > 12;
    return n;
  }
};

TEST_F(GrassImagesRun, TuftsShowOnlyWithinTheirReachOfTheEye) {
  ASSERT_TRUE(StartDemoBattle(childgame::kShotWidth, childgame::kShotHeight));
  GroundCover& grass = GroundCover::Instance();
  ASSERT_TRUE(grass.IsActive()) << "the battle set the grass up with the Grass option on";
  GameCamera& camera = GameCamera::Instance();

  // The standing camera over the meadow, far and steep: every corner is
  // farther than 50 units.
  SetSteepView(70.0f);
  camera.SetTarget(kMeadowX, kMeadowY);
  ASSERT_TRUE(RunFor(500));
  EXPECT_EQ(grass.LastTriangleCount(), 0u);

  // Close in: the same view without grass, then with it once the tufts settle.
  SetSteepView(20.0f);
  camera.SetTarget(kMeadowX, kMeadowY);
  // Still tufts (the wind keeps them moving): the two shots differ by the grass alone.
  GameSettings::Instance().lod[GameSettings::kLodGrass] = 0;
  GameSettings::Instance().ApplyGrassSwitch();
  ASSERT_TRUE(RunFor(300));
  EXPECT_EQ(grass.LastTriangleCount(), 0u);
  const Shot bare = TakeShot("bare");
  ASSERT_TRUE(bare.Valid());
  GameSettings::Instance().lod[GameSettings::kLodGrass] = 1;
  GameSettings::Instance().ApplyGrassSwitch();
  ASSERT_TRUE(RunFor(1000));
  EXPECT_GT(grass.LastTriangleCount(), 500u);
  const Shot grown = TakeShot("grass");
  ASSERT_TRUE(grown.Valid());
  ASSERT_EQ(grown.width, bare.width);
  EXPECT_GT(Differing(bare, grown), bare.width * bare.height / 20) << "the tufts cover part of the view";
}

}  // namespace
