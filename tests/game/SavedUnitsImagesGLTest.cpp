// The units on the screen after a quick load are the units on the screen at
// the same tick of the battle that never stopped: in the demo battle twenty
// seconds in (workers gathering, creatures roaming, the computer player's
// units about), the battle is stopped and F5 saves; the battle is let go for
// its next turn and stopped again, and shot. F9 loads the file; the loaded
// battle is let go for its first turn and stopped at the same tick, and
// shot: the units stand where they stood, drawn alike.
//
// SavedUnitsImages.* runs SavedUnitsImagesRun.* in a child test program; the
// child keeps its screenshots in VORNS_SAVED_UNITS_IMAGES_DIR when set.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "game/Application.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "save/SaveGame.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/BattleFreeze.h"
#include "tests/game/ChildGameRun.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace saved_units_images {

using childgame::Shot;

constexpr const char* kRunFlag = "VORNS_SAVED_UNITS_IMAGES_RUN";

TEST(SavedUnitsImages, TheUnitsLookAsInTheBattleThatNeverStoppedAfterTheQuickLoad) {
  childgame::RunInChildProgram(kRunFlag, "SavedUnitsImagesRun.*");
}

class SavedUnitsImagesRun : public childgame::ChildGameTest, protected SdlInputDriver {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_SAVED_UNITS_IMAGES_DIR"))
      GTEST_SKIP() << "runs in a process of its own (SavedUnitsImages.*)";
    setenv("VORNS_BATTLE_SEED", "4242", 1);
  }
  void Deliver() override { Frames(1); }
  void Freeze() { childgame::FreezeBattle([this] { Frames(1); }); }
  void Thaw() { childgame::ThawBattle(); }
};

TEST_F(SavedUnitsImagesRun, StoppedAtTheSameTick) {
  ASSERT_TRUE(StartDemoBattle());
  window_ = Application::Instance().window;
  Application& app = Application::Instance();
  ASSERT_TRUE(TickFor(20000));
  GameClock& clock = GameClock::Instance();
  Freeze();
  SaveGame::KeepLoadedBytes();
  Key(SDL_SCANCODE_F5);
  ASSERT_TRUE(RunUntil([&] { return QuickSaveWritten(); }, 20000)) << "F5 quick-saves";
  const uint32_t saved = clock.tickCount;
  Thaw();
  ASSERT_TRUE(Frames(1));
  Freeze();
  const uint32_t straightTick = clock.tickCount;
  const uint64_t straightUnits = UnitManager::StateHash();
  Frames(3);
  const Shot straight = TakeShot("straight");
  ASSERT_TRUE(straight.Valid());

  Thaw();
  Key(SDL_SCANCODE_F9);
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateReloadBattle || app.state != kStateBattle; }, 20000));
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateBattle && !SaveGame::IsLoading(); }, 120000))
      << SaveGame::LastLoadFailure();
  ASSERT_TRUE(Frames(1));
  Freeze();
  std::cout << "saved at " << saved << ", straight " << straightTick << ", loaded " << clock.tickCount << "\n";
  ASSERT_EQ(clock.tickCount, straightTick);
  EXPECT_EQ(UnitManager::StateHash(), straightUnits);
  // The fog's painting fades in frame by frame after a load, by the frame
  // rate measured since: a few frames at the game's pace, more here.
  Frames(60);
  const Shot loaded = TakeShot("loaded");
  ASSERT_TRUE(loaded.Valid());
  // The world's part of the screen: the ground, the buildings, the units.
  // What plays on by the render time alone (the grass in the wind, a unit
  // model's pose) differs in a few pixels in a hundred; an undrawn ground in
  // most.
  int differing = 0, compared = 0;
  for (int y = 0; y < int(float(straight.height) * 0.85f); ++y)
    for (int x = 0; x < straight.width; ++x, ++compared)
      differing += childgame::ChannelDistance(straight.Pixel(x, y), loaded.Pixel(x, y)) > 24;
  std::cout << differing << " of " << compared << " pixels of the world's view differ\n";
  EXPECT_LT(differing, compared / 50);
}

}  // namespace saved_units_images
