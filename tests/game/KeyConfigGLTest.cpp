// The keys page in the running game, through the game's own message loop and
// the one input driver: from the main menu, Options, the keys tab, the
// screenshot action's category, that action, then F11 binds it (Shift alone
// binds nothing) and Done writes the profile. The menus still take their
// screenshot with Print Screen: the binding acts from the next battle load.
// A second start of the same folder runs the demo battle, where F11 writes
// the screenshot and Print Screen no longer does. A screenshot of the frame
// on the keys page goes to the folder VORNS_KEY_CONFIG_DIR names.
//
// KeyConfigGame.* runs KeyConfigRun.* in two child test programs, one after
// the other, over the profiles handed from the first to the second.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "control/InputContextStack.h"
#include "control/KeyBindings.h"
#include "foundation/Z_String.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/KeyConfigPage.h"
#include "frontend/OptionsFrame.h"
#include "frontend/ScreenManager.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/CommandLine.h"
#include "game/GameFrame.h"
#include "game/StartUp.h"
#include "platform/AppWindow.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/FrontEndChildTest.h"
#include "tools/kit/KitKeyConfigScreen.h"
#include "tools/kit/KitMenuScreens.h"
#include "ui/UIListBox.h"
#include "ui/UIManager.h"
#include "ui/UITextList.h"

namespace key_config {

namespace fs = std::filesystem;

constexpr const char* kRunFlag = "VORNS_KEY_CONFIG_RUN";
constexpr const char* kHandOver = "VORNS_KEY_CONFIG_HANDOVER";
constexpr int kWidth = 640, kHeight = 480;
constexpr uint32_t kScreenshotAction = 25, kPrintScreen = 0xB7, kF11 = 0x57;
using OF = OptionsFrame;
using KP = KeyConfigPage;

TEST(KeyConfigGame, ARebindingActsFromTheNextBattleAndAfterARestart) {
  char name[] = "/tmp/vorns-keys-handover-XXXXXX";
  const std::string handover = mkdtemp(name);
  const std::vector<std::string> env = {std::string(kHandOver) + "=" + handover};
  childgame::RunInChildProgram(kRunFlag, "KeyConfigRun.TheKeysRoadFromTheMainMenu", 240000, env);
  ASSERT_TRUE(fs::exists(handover + "/PlayerProfiles/profileDefault.kvf"));
  childgame::RunInChildProgram(kRunFlag, "KeyConfigRun.TheNextBattleTakesTheNewKey", 240000, env);
  fs::remove_all(handover);
}

class KeyConfigRun : public childgame::FrontEndChildTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_KEY_CONFIG_DIR")) GTEST_SKIP() << "runs in a process of its own";
    const char* handover = std::getenv(kHandOver);
    handover_ = handover ? handover : "";
  }
  size_t Screenshots() const {
    const fs::path folder = home_ + "/Screenshots";
    if (!fs::is_directory(folder)) return 0;
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
    return n;
  }

  std::string handover_;
};

TEST_F(KeyConfigRun, TheKeysRoadFromTheMainMenu) {
  ASSERT_TRUE(StartFrontEnd());
  // (The main menu's Options button leads here.)
  FrontEndFlow::Switch(15);
  ASSERT_TRUE(RunUntil([] { return OnTop(OF::kProfilePage); }, 20000)) << "the profile page";
  ASSERT_TRUE(RunUntil([] { return ScreenManager::PeekScreen(15)->IsInputEnabled(); }, 20000));
  ASSERT_TRUE(Frames(2));
  const int32_t menusDepth = InputContextStack::Depth();

  ClickControl(kit::kDemoOptionsFrameScreen, OF::kKeysTab);
  ASSERT_TRUE(RunUntil([] { return OnTop(OF::kKeysPage); }, 20000)) << "the keys page";
  ASSERT_TRUE(Frames(2));
  auto* page = dynamic_cast<KP*>(ScreenManager::PeekScreen(OF::kKeysPage));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(InputContextStack::Top(), InputContextStack::kKeyCapture);
  EXPECT_EQ(InputContextStack::Depth(), menusDepth + 1);
  auto* categories = dynamic_cast<UITextList*>(page->GetControlById(KP::kCategoryList));
  auto* bindings = dynamic_cast<UIListBox*>(page->GetControlById(KP::kBindingList));
  ASSERT_NE(categories, nullptr);
  ASSERT_NE(bindings, nullptr);
  EXPECT_EQ(categories->ItemCount(), kit::kDemoKeyCategoryCount);
  TakeShot("frame15-keys16");

  // The screenshot action's category (the first row), then the action's row.
  const kit::DemoMenuRect list = kit::DemoMenuControlRect(kit::kDemoKeyConfigPage, KP::kCategoryList);
  ClickAt(list.x + list.width * 0.5f, list.y + categories->rowHeight * 0.5f);
  ASSERT_EQ(categories->FirstSelected(), 0);
  ASSERT_EQ(page->CurrentCategory(), 0);
  int32_t row = -1;
  for (uint32_t i = 0; i < page->RowCount(); ++i)
    if (page->RowAt(i).action == kScreenshotAction) row = int32_t(i);
  ASSERT_GE(row, 0);
  EXPECT_EQ(page->RowAt(uint32_t(row)).key, kPrintScreen);
  const kit::DemoMenuRect rows = kit::DemoMenuControlRect(kit::kDemoKeyConfigPage, KP::kBindingList);
  ClickAt(rows.x + rows.width * 0.3f,
          rows.y + bindings->headerHeight + bindings->rowHeight * (float(row) + 0.5f));
  ASSERT_EQ(bindings->selection, row);

  // Shift alone binds nothing; F11 binds the action, on the page only.
  Key(SDL_SCANCODE_LSHIFT);
  ASSERT_TRUE(Frames(2));
  EXPECT_EQ(page->RowAt(uint32_t(row)).key, kPrintScreen);
  Key(SDL_SCANCODE_F11);
  ASSERT_TRUE(Frames(2));
  EXPECT_EQ(page->RowAt(uint32_t(row)).key, kF11);
  EXPECT_EQ(page->RowAt(uint32_t(row)).modifierMask, 0u);
  Z_String shown;
  ASSERT_TRUE(bindings->GetCellText(1, uint32_t(row), shown));
  EXPECT_STREQ(shown.GetNarrow(), "F11");
  EXPECT_EQ(ProfileManager::GetCurrentProfile()->keys.GetKey(kScreenshotAction), kPrintScreen);
  TakeShot("keys16-bound");

  // Done: written into the profile and its file, not yet the active bindings.
  ClickControl(kit::kDemoOptionsFrameScreen, OF::kDone);
  ASSERT_TRUE(RunUntil([] { return OnTop(FrontEndFlow::kMainMenu); }, 20000)) << "back to the main menu";
  EXPECT_EQ(InputContextStack::Top(), InputContextStack::kMenus);
  EXPECT_EQ(InputContextStack::Depth(), menusDepth);
  EXPECT_EQ(ProfileManager::GetCurrentProfile()->keys.GetKey(kScreenshotAction), kF11);
  EXPECT_EQ(KeyBindings::Active().GetKey(kScreenshotAction), kPrintScreen);
  const size_t shots = Screenshots();
  Key(SDL_SCANCODE_F11);
  ASSERT_TRUE(Frames(3));
  EXPECT_EQ(Screenshots(), shots) << "F11 acts from the next battle load only";
  Key(SDL_SCANCODE_PRINTSCREEN);
  ASSERT_TRUE(RunUntil([&] { return Screenshots() == shots + 1; }, 20000)) << "Print Screen in the menus";

  Close();
  const std::string log = Log();
  size_t at = 0;
  for (const char* line : {"front end kind 16 KeyConfigPage", "options applied", "front end kind 7 MainMenuScreen"}) {
    at = log.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << log;
  }
  ASSERT_FALSE(handover_.empty());
  fs::copy(home_ + "/PlayerProfiles", handover_ + "/PlayerProfiles", fs::copy_options::recursive);
}

TEST_F(KeyConfigRun, TheNextBattleTakesTheNewKey) {
  ASSERT_FALSE(handover_.empty());
  fs::copy(handover_ + "/PlayerProfiles", home_ + "/PlayerProfiles",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  ASSERT_TRUE(StartDemoBattle(kWidth, kHeight));
  window_ = Application::Instance().window;
  ASSERT_STREQ(ProfileManager::GetCurrentProfile()->info.name.GetNarrow(), "Default");
  EXPECT_EQ(KeyBindings::Active().GetKey(kScreenshotAction), kF11);
  ASSERT_TRUE(TickFor(200));
  ASSERT_EQ(Screenshots(), 0u);
  Key(SDL_SCANCODE_PRINTSCREEN);
  ASSERT_TRUE(Frames(3));
  EXPECT_EQ(Screenshots(), 0u) << "Print Screen no longer takes one";
  Key(SDL_SCANCODE_F11);
  ASSERT_TRUE(RunUntil([&] { return Screenshots() == 1; }, 20000)) << "F11";
  EXPECT_TRUE(fs::exists(home_ + "/Screenshots/Screenshot0000.tga"));
  Close();
}

}  // namespace key_config
