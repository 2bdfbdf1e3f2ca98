// The lockstep of the battle's keys: a child game whose player selects the
// units on the screen, makes them a control group and selects it, orders
// them to stand ground, selects the next own building and destroys it with
// two presses, all through the one input driver, records a replay;
// `vorns -replay` of it in another process prints every tick's state digest
// as the driven game did.
//
// BattleKeysReplay.* runs BattleKeysReplayRun.* in a child test program.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "buildings/Building.h"
#include "buildings/PlayerManager.h"
#include "control/GameCamera.h"
#include "control/SelectionManager.h"
#include "game/Application.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "save/ReplayFile.h"
#include "scene/HandleLookups.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/TickDigestLines.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace battle_keys_replay {

constexpr const char* kRunFlag = "VORNS_KEYS_REPLAY_RUN";
constexpr uint32_t kReplayTicks = 120;
namespace fs = std::filesystem;

TEST(BattleKeysReplay, AReplayOfGroupUnitAndBuildingKeysPlaysTheSameTicks) {
  childgame::ExpectTheReplayPlaysTheDrivenTicks(kRunFlag, "BattleKeysReplayRun.*", "VORNS_KEYS_REPLAY_OUT", kReplayTicks);
}

class BattleKeysReplayRun : public childgame::ChildGameTest, protected SdlInputDriver {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_KEYS_REPLAY_DIR"))
      GTEST_SKIP() << "runs in a process of its own (BattleKeysReplay.*)";
  }
  void Deliver() override { Frames(1); }
  void Press(SDL_Scancode code, std::initializer_list<SDL_Scancode> modifiers = {}) {
    Key(code, modifiers);
    Frames(3);
  }
};

TEST_F(BattleKeysReplayRun, KeysWhileTheBattleRecords) {
  setenv("VORNS_TRACE", "1", 1);
  const char* out = std::getenv("VORNS_KEYS_REPLAY_OUT");
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(StartDemoBattle(640, 480));
  window_ = Application::Instance().window;
  ASSERT_TRUE(ReplayFile::Instance().IsRecording());
  ASSERT_TRUE(Frames(3));
  UnitManager::Cursor c = nullptr;
  const Unit* first = UnitManager::GetFirstPlayerUnit(0, c);
  ASSERT_NE(first, nullptr);
  GameCamera::Instance().SetTarget(first->position.x, first->position.y - 6.0f);
  ASSERT_TRUE(Frames(3));

  Press(SDL_SCANCODE_S, {SDL_SCANCODE_LCTRL});  // the units on the screen
  ASSERT_GT(SelectionManager::SelectionCount(), 0u);
  Press(SDL_SCANCODE_1, {SDL_SCANCODE_LCTRL});  // group 0
  SelectionManager::DeselectAllUnits();
  ASSERT_TRUE(Frames(2));
  Press(SDL_SCANCODE_1);  // group 0 selected by one command
  ASSERT_GT(SelectionManager::SelectionCount(), 0u);
  Press(SDL_SCANCODE_G);  // stand ground
  Press(SDL_SCANCODE_BACKSLASH);  // the next own building
  const ObjectHandle building = SelectionManager::SelectedBuilding();
  ASSERT_NE(building, object_handle::kNone);
  const Building* b = GetBuildingByHandle(building);
  ASSERT_NE(b, nullptr);
  Press(SDL_SCANCODE_D);
  Press(SDL_SCANCODE_D);  // the second press destroys it
  ASSERT_TRUE(TickUntil([&] { return b->IsDeadOrRemoved() || b->GetState() >= Building::kDestroyed; }));
  ASSERT_LT(GameClock::Instance().tickCount, kReplayTicks - 10) << "the keys came early enough to compare";
  ASSERT_TRUE(TickUntil([] { return GameClock::Instance().tickCount >= kReplayTicks + 4; }));
  ASSERT_TRUE(ReplayFile::Instance().FinishRecording());
  fs::copy_file(home_ + "/Replays/Replay_Default.kvp", std::string(out) + "/Replay_Default.kvp");
  childgame::KeepTickLines(root_ + "/log", std::string(out) + "/driven", kReplayTicks);
}

}  // namespace battle_keys_replay
