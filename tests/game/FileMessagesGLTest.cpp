// The player is told on screen when a file fails, and the game goes on: in the
// running demo battle a quick save (F5) under a file-size limit and a cut quick
// save loaded with F9; in the front end a damaged replay named on the command
// line. Each shows the interface's message box with the file's name and the
// reason (screenshots), and leaves the file that stood there byte for byte.
//
// FileMessages.* runs FileMessagesRun.* in a child test program (a fresh
// process per game). The child keeps its screenshots in
// VORNS_FILE_MESSAGES_DIR when set.
#include <gtest/gtest.h>

#include "frontend/FrontEndFlow.h"
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/Application.h"
#include "game/FileMessages.h"
#include "game/GameClock.h"
#include "hud/InterfaceMessageBox.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/ChildGameRun.h"
#include "ui/UIManager.h"
#include "tools/kit/KitReplay.h"
#include "tools/kit/KitScreen.h"

namespace {

namespace fs = std::filesystem;
using childgame::Shot;

constexpr const char* kRunFlag = "VORNS_FILE_MESSAGES_RUN";

TEST(FileMessages, AFailedQuickSaveAndACutSaveShowTheirMessagesAndTheBattleGoesOn) {
  childgame::RunInChildProgram(kRunFlag, "FileMessagesRun.QuickSaveUnderALimitAndACutSave");
}

TEST(FileMessages, ADamagedReplayShowsItsMessageOverTheFrontEnd) {
  childgame::RunInChildProgram(kRunFlag, "FileMessagesRun.ADamagedReplay");
}

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class FileMessagesRun : public childgame::ChildGameTest, public SdlInputDriver {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_FILE_MESSAGES_DIR"))
      GTEST_SKIP() << "runs in a process of its own (FileMessages.*)";
  }
  // The quick-save file the game wrote, found under the saves folder.
  fs::path QuickSaveFile() const {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(home_ + "/Saves", ec))
      if (e.is_regular_file() && e.path().filename() == "QuickSave") return e.path();
    return {};
  }
  // A key press whose action runs while this process sits under a file-size
  // limit: only the messages are pumped (no frame draws or records a turn)
  // until the game has answered it.
  void KeyUnderFileSizeLimit(SDL_Scancode key, rlim_t limit) {
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = limit;
    const uint32_t reports = FileMessages::ReportCount();
    Key(key);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    for (int i = 0; i < 20 && FileMessages::ReportCount() == reports; ++i) PumpMessage();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    EXPECT_EQ(FileMessages::ReportCount(), reports + 1);
  }
  // Runs frames until the message box shows a new message (the one shown
  // count moves on).
  bool UntilMessage(uint32_t shownBefore) {
    return RunUntil([&] { return InterfaceMessageBox::ShownCount() > shownBefore && InterfaceMessageBox::IsShown(); },
                    20000);
  }
  // The message box stands over the middle of the screen: most of its panel
  // differs from the picture without it, and its white text is drawn.
  static void ExpectMessageBox(const Shot& with, const Shot& without) {
    ASSERT_TRUE(with.Valid());
    ASSERT_TRUE(without.Valid());
    ASSERT_EQ(with.width, without.width);
    const kit::DemoStartRect& r = kit::kDemoMessagePanel;
    const int x0 = int(r.x * with.width), y0 = int(r.y * with.height);
    const int x1 = int((r.x + r.width) * with.width), y1 = int((r.y + r.height) * with.height);
    const auto whitish = [](uint32_t pixel) { return childgame::ChannelDistance(pixel, 0xFFFFFFu) < 40; };
    int differing = 0, newWhite = 0;
    for (int y = y0 + 2; y < y1 - 2; ++y)
      for (int x = x0 + 2; x < x1 - 2; ++x) {
        differing += childgame::ChannelDistance(with.Pixel(x, y), without.Pixel(x, y)) > 24;
        newWhite += whitish(with.Pixel(x, y)) && !whitish(without.Pixel(x, y));
      }
    const int area = (x1 - x0 - 4) * (y1 - y0 - 4);
    EXPECT_GT(differing, area / 2) << "the panel covers the middle of the screen";
    // At 640x480 the message lines cover about 1% of the panel; a panel drawn
    // without its text has no new white at all.
    EXPECT_GT(newWhite, area / 250) << "the message's white text is drawn on the panel";
  }
  ::testing::AssertionResult StartFrontEnd(const char* replay) {
    if (!UseScreenMode(640, 480)) return ::testing::AssertionFailure() << "no screen mode";
    if (::testing::AssertionResult up = LaunchProgram({"-replay", replay}, 640, 480, window_); !up) return up;
    Application& app = Application::Instance();
    if (!RunUntil([&] { return app.state == kStateFrontEnd; }, 60000))
      return ::testing::AssertionFailure() << "the front end did not come";
    return ::testing::AssertionSuccess();
  }
};

TEST_F(FileMessagesRun, QuickSaveUnderALimitAndACutSave) {
  ASSERT_TRUE(StartDemoBattle());
  window_ = Application::Instance().window;
  Application& app = Application::Instance();
  ASSERT_TRUE(TickFor(400));

  // A quick save that works: the file the later failures must leave alone.
  Key(SDL_SCANCODE_F5);
  ASSERT_TRUE(RunUntil([&] { return !QuickSaveFile().empty(); }, 20000));
  const fs::path save = QuickSaveFile();
  const std::vector<uint8_t> good = ReadAll(save);
  ASSERT_GT(good.size(), 200u);
  EXPECT_EQ(InterfaceMessageBox::ShownCount(), 0u);
  const Shot plain = TakeShot("battle");

  // The folder is full: the save's write stops at half the file.
  uint32_t shown = InterfaceMessageBox::ShownCount();
  KeyUnderFileSizeLimit(SDL_SCANCODE_F5, good.size() / 2);
  ASSERT_TRUE(UntilMessage(shown));
  const std::u16string saveText = InterfaceMessageBox::Text();
  EXPECT_NE(saveText.find(u"saved as QuickSave:"), std::u16string::npos);
  EXPECT_NE(saveText.find(u"the disk is full"), std::u16string::npos);
  ExpectMessageBox(TakeShot("save-failed"), plain);
  EXPECT_EQ(ReadAll(save), good) << "the earlier quick save stays";
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(save.parent_path())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"QuickSave"}) << "no temporary file is left";

  // The battle goes on under the message.
  const uint32_t at = GameClock::Instance().gameTime;
  ASSERT_TRUE(TickFor(600));
  EXPECT_EQ(app.state.load(), kStateBattle);
  EXPECT_GE(GameClock::Instance().gameTime, at + 600);

  // A quick save cut short: F9 tells the player and the battle stays.
  const std::vector<uint8_t> cut(good.begin(), good.begin() + 40);
  WriteAll(save, cut);
  shown = InterfaceMessageBox::ShownCount();
  Key(SDL_SCANCODE_F9);
  ASSERT_TRUE(UntilMessage(shown));
  const std::u16string loadText = InterfaceMessageBox::Text();
  EXPECT_NE(loadText.find(u"saved game QuickSave could not be loaded"), std::u16string::npos);
  EXPECT_NE(loadText.find(u"damaged or cut short"), std::u16string::npos);
  const Shot loadFailed = TakeShot("load-failed");
  InterfaceMessageBox::Hide();
  ExpectMessageBox(loadFailed, TakeShot("load-failed-hidden"));
  EXPECT_EQ(ReadAll(save), cut);
  const uint32_t before = GameClock::Instance().gameTime;
  ASSERT_TRUE(TickFor(600));
  EXPECT_EQ(app.state.load(), kStateBattle);
  EXPECT_GE(GameClock::Instance().gameTime, before + 600);
}

TEST_F(FileMessagesRun, ADamagedReplay) {
  // A replay whose start is whole but whose game record is cut short.
  kit::ReplayDesc desc;
  desc.records = {kit::ReplayTurnRecord({1, 2}, 5)};
  const std::vector<uint8_t> whole = kit::BuildReplay(desc);
  const std::vector<uint8_t> damaged(whole.begin(), whole.begin() + 40);
  fs::create_directories(home_ + "/Replays");
  const fs::path file = home_ + "/Replays/Damaged.kvp";
  WriteAll(file, damaged);

  ASSERT_TRUE(StartFrontEnd("Damaged.kvp"));
  ASSERT_TRUE(RunUntil([] { return InterfaceMessageBox::IsShown(); }, 20000));
  const std::u16string text = InterfaceMessageBox::Text();
  EXPECT_NE(text.find(u"replay Damaged.kvp cannot be played"), std::u16string::npos);
  EXPECT_NE(text.find(u"damaged or cut short"), std::u16string::npos);
  // The menu comes up under the message, which stays on top of it.
  ASSERT_TRUE(RunUntil([] { return UIManager::ScreenCount() >= 2; }, 20000));
  const Shot with = TakeShot("replay-failed");
  EXPECT_TRUE(InterfaceMessageBox::IsShown());
  InterfaceMessageBox::Hide();
  ExpectMessageBox(with, TakeShot("front-end"));
  // The front end goes on: frames are drawn and nothing else happens.
  const uint32_t frames = GameFrame::framesDrawn;
  ASSERT_TRUE(RunUntil([&] { return GameFrame::framesDrawn >= frames + 10; }, 20000));
  // The main menu, over the level behind it.
  EXPECT_EQ(FrontEndFlow::CurrentKind(), FrontEndFlow::kMainMenu);
  EXPECT_EQ(Application::Instance().state.load(), kStateBattle);
  EXPECT_EQ(ReadAll(file), damaged);
}

}  // namespace
