// The keys that work in the running demo battle, pressed through the one
// input driver: once `-map Demo.ksv` has loaded, the battle's base input
// context is live alone on the stack; Print Screen writes a screenshot and
// F12 none; F5 quick-saves and F9 loads the quick save, after which the
// reloaded battle's base context is live again.
//
// GameKeys.* runs GameKeysRun.* in a child test program (a fresh process
// per game).
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "control/InputContextStack.h"
#include "game/Application.h"
#include "game/GameFrame.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/ChildGameRun.h"

namespace game_keys {

namespace fs = std::filesystem;
constexpr const char* kRunFlag = "VORNS_GAME_KEYS_RUN";

TEST(GameKeys, PrintScreenQuickSaveAndQuickLoadWorkInTheBattle) {
  childgame::RunInChildProgram(kRunFlag, "GameKeysRun.*");
}

class GameKeysRun : public childgame::ChildGameTest, protected SdlInputDriver {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_GAME_KEYS_DIR")) GTEST_SKIP() << "runs in a process of its own (GameKeys.*)";
  }
  void Deliver() override { Frames(1); }
  size_t Screenshots() const {
    const fs::path folder = home_ + "/Screenshots";
    if (!fs::is_directory(folder)) return 0;
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
    return n;
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(GameKeysRun, PrintScreenQuickSaveAndQuickLoad) {
  // The game-flow trace goes to this child's log, which the test reads back.
  setenv("VORNS_TRACE", "1", 1);
  ASSERT_TRUE(StartDemoBattle());
  window_ = Application::Instance().window;
  EXPECT_EQ(InputContextStack::Top(), InputContextStack::kBattle);
  EXPECT_EQ(InputContextStack::Depth(), 1);
  EXPECT_EQ(Count(Log(), "vorns: input contexts reset to 0\n"), 1u);
  ASSERT_TRUE(TickFor(400));

  const size_t shots = Screenshots();
  Key(SDL_SCANCODE_PRINTSCREEN);
  ASSERT_TRUE(RunUntil([&] { return Screenshots() == shots + 1; }, 20000)) << "Print Screen";
  Key(SDL_SCANCODE_F12);
  ASSERT_TRUE(Frames(3));
  EXPECT_EQ(Screenshots(), shots + 1) << "F12 takes no screenshot";

  Key(SDL_SCANCODE_F5);
  ASSERT_TRUE(RunUntil([&] { return QuickSaveWritten(); }, 20000)) << "F5 quick-saves";
  Key(SDL_SCANCODE_F9);
  Application& app = Application::Instance();
  ASSERT_TRUE(RunUntil(
      [&] {
        return Count(Log(), "vorns: input contexts reset to 0\n") == 2 && app.state.load() == kStateBattle;
      },
      120000))
      << "F9 reloads the battle\n"
      << Log();
  const std::string log = Log();
  EXPECT_NE(log.find("vorns: quick save done\n"), std::string::npos);
  EXPECT_NE(log.find("vorns: quick load done\n"), std::string::npos);
  // The battle that went left the menus' context on top until the load.
  EXPECT_NE(log.find("vorns: input contexts push 26, depth 2\n"), std::string::npos);
  EXPECT_EQ(InputContextStack::Top(), InputContextStack::kBattle);
  EXPECT_EQ(InputContextStack::Depth(), 1);
}

}  // namespace game_keys
