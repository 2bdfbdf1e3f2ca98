// The shell's side of the front-end flow's roads: the menus' level and a
// local game fill the game setup and set the application state.
#include <gtest/gtest.h>

#include "frontend/FrontEndFlow.h"
#include "game/Application.h"
#include "game/FrontEndHooks.h"
#include "game/GameSettings.h"
#include "game/GameSetup.h"

namespace {

// Calls the flow's two ways into a level directly and checks what they leave in the shared setup,
// settings and application state. The hooks go in before the test, and teardown puts the globals
// back so that later tests in this process don't inherit them.
class FrontEndRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    FrontEndHooks::Install();
    GameSetup::Instance().Reset();
  }
  void TearDown() override {
    FrontEndFlow::services = {};
    FrontEndFlow::commandLineGame = 0;
    GameSetup::Instance().Reset();
    GameSettings::Instance().gameType = 0;
    Application::Instance().state = kStateStartUp;
  }
};

TEST_F(FrontEndRoad, TheMenusLevelAndALocalGameFillTheSetup) {
  FrontEndFlow::LoadMenuScene();
  // A reference to the singleton, so the checks below see what each later call writes.
  const GameSetup& setup = GameSetup::Instance();
  EXPECT_STREQ(Z_String(setup.mapPath).GetNarrow(), "MenuScene.ksv");
  EXPECT_STREQ(Z_String(setup.scriptPath).GetNarrow(), "MenuScene.dll");
  EXPECT_EQ(setup.slots[0].kind, 3u);
  EXPECT_EQ(setup.slots[1].kind, 1u);
  EXPECT_EQ(setup.commandLineRead, 1);
  EXPECT_EQ(Application::Instance().state.load(), kStateMainMenuLoadStart);

  // A script makes a mission (game mode 0); none a local game (mode 2).
  const struct {
    const char* script;
    int32_t side;
    // The computer gets side 2 unless the player holds it: sides 1 and 7 give 2, side 2 gives 1.
    uint32_t computerSide;
    uint32_t gameType;
  } cases[] = {{"", 1, 2, 2}, {"Mission.dll", 2, 1, 0}, {"", 7, 2, 2}};
  // Nothing is reset between cases, so each start must overwrite the last: the third has to turn
  // game type 0 back to 2 and commandLineRead 1 back to 0.
  for (const auto& c : cases) {
    FrontEndFlow::StartLocalGame("Demo.ksv", c.script, c.side);
    EXPECT_STREQ(Z_String(setup.mapPath).GetNarrow(), "Demo.ksv");
    EXPECT_EQ(setup.slots[0].side, uint32_t(c.side));
    EXPECT_EQ(setup.slots[1].side, c.computerSide);
    EXPECT_EQ(setup.slots[1].occupied, 1);
    EXPECT_EQ(setup.slots[2].occupied, 0);
    EXPECT_EQ(setup.slots[2].kind, 2u);
    EXPECT_EQ(setup.timeLimitMinutes, -1);
    EXPECT_EQ(GameSettings::Instance().gameType, c.gameType) << c.script;
    EXPECT_EQ(setup.commandLineRead, c.gameType == 0 ? 1 : 0);
    EXPECT_EQ(Application::Instance().state.load(), kStateBattleStart);
  }
}

}  // namespace
