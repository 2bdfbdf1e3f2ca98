// The in-game menus over the demo content's definitions, driven by clicks and
// keys through the interface's screen stack: the in-game menu's buttons by
// the kind of game, its sounds, restart and quit; the mission log's rows,
// selection and roads; the help browser's pages; the quit window; and the
// in-game options' apply, cancel and defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/InputContextStack.h"
#include "foundation/Z_String.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/GameMenuScreen.h"
#include "frontend/HelpBrowserScreen.h"
#include "frontend/InGameMenus.h"
#include "frontend/InGameOptionsScreen.h"
#include "frontend/MessageDialog.h"
#include "frontend/MissionLogScreen.h"
#include "frontend/QuitMenuWindow.h"
#include "hud/InGameInterface.h"
#include "net/TurnBuffer.h"
#include "save/PlayerProfile.h"
#include "tests/frontend/FrontEndFixture.h"
#include "tools/kit/KitMenuScreens.h"
#include "ui/UIButton.h"
#include "ui/UICheckBox.h"
#include "ui/UIDropDownList.h"
#include "ui/UIManager.h"
#include "ui/UISlider.h"
#include "ui/UITextList.h"
#include "ui/UIWidget.h"

namespace {

using F = FrontEndFlow;

// What the fake services answer and what they record. The flags, gameMode, side and profile are
// set by a test and read by the menus; the counters and vectors are written by the services and
// checked afterwards.
struct World {
  bool network = false, ended = false, replay = false, saveLoad = true, script = false;
  // Sides count from 1, while the colour table counts from 0: side 2 uses kSideColors[1].
  int32_t gameMode = 0, side = 1;
  int restarts = 0, ends = 0, quits = 0;
  std::vector<bool> cursorShown;
  std::vector<uint8_t> appliedMusic;
  PlayerProfile* profile = nullptr;
};
World gWorld;

// A fake objective tree.
struct Objective {
  int32_t textId = -1, detailsId = -1;
  bool done = false, failed = false;
  std::vector<const Objective*> children;
};
const Objective* gRoot = nullptr;
// Null means that no objective is to be selected when the log opens.
const Objective* gHighlighted = nullptr;

// Puts the menus on top of a battle that consists of an empty screen, an input context and fake
// services. The tests click on the demo's control rectangles and then check the screen stack, the
// input contexts and what the services recorded.
class InGameMenusTest : public FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    gWorld = World{};
    profile_.SetDefaults();
    // Has to follow the reset of gWorld above, which sets the pointer to null.
    gWorld.profile = &profile_;
    // These flags are static and would otherwise carry over from the test before.
    InGameMenus::soundsPausedByMenu = InGameMenus::openedFromGameMenu = 0;
    MissionLogScreen::openedFromMenu = 0;
    F::quitRequested = 0;
    auto& s = InGameMenus::services;
    // Cleared first, so a service not set below stays empty; the options test sets localPlayer
    // itself.
    s = {};
    s.networkGame = [] { return gWorld.network; };
    s.battleEnded = [] { return gWorld.ended; };
    s.replayPlaying = [] { return gWorld.replay; };
    s.saveLoadAllowed = [] { return gWorld.saveLoad; };
    s.missionScript = [] { return gWorld.script; };
    s.gameMode = [] { return gWorld.gameMode; };
    s.localSide = [] { return gWorld.side; };
    s.restartBattle = [] { ++gWorld.restarts; };
    s.endBattle = [] { ++gWorld.ends; };
    s.quitProgram = [] { ++gWorld.quits; };
    s.showGameCursor = [](bool shown) { gWorld.cursorShown.push_back(shown); };
    // Applying is recorded apart from storing: the music volume seen here may differ from the one
    // in profile_, and the options test relies on that.
    s.applyProfile = [](const PlayerProfile& p) {
      gWorld.appliedMusic.push_back(p.audio.values[ProfileAudioSettings::kMusicVolume]);
    };
    s.currentProfile = [] { return gWorld.profile; };
    InGameInterface::makeMessageDialog = [] { return static_cast<MessageDialogWindow*>(new MessageDialog); };
    // The quit window needs its own class for its buttons; the interface's other windows can be
    // plain screens here.
    InGameInterface::services.makeWindow = [](int32_t definition) -> UIScreen* {
      if (definition == QuitMenuWindow::kDefinition) return new QuitMenuWindow;
      return new UIScreen;
    };
    InGameInterface::services.buildWindow = [](UIScreen* screen, int32_t definition) {
      return screen->Create(definition);
    };
    // Makes and builds the windows through the two services above, so those must be set by now.
    InGameInterface::CreateWindows();
    MissionLogScreen::objectives = {};
    // The battle under the menus: its input context and a stand-in for the HUD.
    InputContextStack::Reset(InputContextStack::kMenus);
    // Tests measure the depth of the context stack from here, so what lies beneath does not matter
    // to them.
    InputContextStack::Push(0);
    hud_.CreateEmpty();
    // With this screen under the menus, resuming has something to come back to that can be checked
    // as the top screen.
    UIManager::PushScreen(&hud_);
    // -1 stands for no front-end screen, which is the state during the battle.
    F::currentKind = -1;
  }
  void TearDown() override {
    F::ClearMessages();
    F::currentKind = -1;
    // The windows are shut down while their services are still set; these are cleared afterwards.
    InGameInterface::Shutdown();
    InGameInterface::makeMessageDialog = nullptr;
    InGameInterface::services = {};
    InGameMenus::services = {};
    MissionLogScreen::objectives = {};
    MissionLogScreen::ClearLists();
    // Taken off the stack before it is released, so the manager never holds a released screen.
    UIManager::RemoveScreen(&hud_);
    hud_.Release();
    FrontEndFixture::TearDown();
  }

  static UIScreen* Kind(int32_t kind) { return ScreenManager::PeekScreen(kind); }
  // Two states have to agree: the flow's current kind and the manager's top screen. They can
  // differ, as with the quit window, which is on top while the kind is -1.
  static bool OnTop(int32_t kind) { return F::CurrentKind() == kind && UIManager::GetTopScreen() == Kind(kind); }
  // Clicks the middle of a control as the demo definition places it: x 100 and width 40 give 120,
  // which is then turned into pixels. The events pass through the manager, so the screen on top
  // decides what happens.
  static void Click(uint32_t entry, int32_t id) {
    const kit::DemoMenuRect r = kit::DemoMenuControlRect(entry, id);
    int32_t x = 0, y = 0;
    Pixel(r.x + r.width / 2, r.y + r.height / 2, x, y);
    UIManager::MouseMove(x, y, 0);
    UIManager::LButtonDown(x, y, 0);
    UIManager::LButtonUp(x, y, 0);
  }
  // The flow's queue over a few frames.
  static void Frames(int n = 3) {
    // A frame handles immediate messages before waiting ones. Several frames leave room for a
    // message that is queued while another is handled.
    for (int i = 0; i < n; ++i) {
      F::ProcessScreenMessages(F::kImmediate);
      F::ProcessScreenMessages(F::kWaiting);
    }
  }
  // The menu as the HUD's button opens it.
  static void OpenMenu() { F::OpenGameMenuFromHud(); }
  // A control that does not exist counts as not enabled. The screen itself must have been built,
  // as Kind does not build it.
  static bool Enabled(int32_t kind, int32_t id) {
    UIWidget* w = Kind(kind)->GetControlById(id);
    return w && !w->disabled;
  }

  PlayerProfile profile_;
  UIScreen hud_;
};

TEST_F(InGameMenusTest, TheMenusButtonsFollowTheKindOfGame) {
  struct Case {
    const char* what;
    bool network, ended, replay;
    bool restart, log, load, save, paused;
  };
  const Case cases[] = {
      {"local", false, false, false, true, true, true, true, true},
      {"network", true, false, false, false, false, false, false, false},
      {"ended", false, true, false, true, true, true, false, true},
      {"replay", false, false, true, true, true, true, false, true},
  };
  for (const Case& c : cases) {
    // Set before the menu opens, since the buttons are first checked right after opening, without
    // an Update.
    gWorld.network = c.network;
    gWorld.ended = c.ended;
    gWorld.replay = c.replay;
    OpenMenu();
    ASSERT_TRUE(OnTop(F::kGameMenu)) << c.what;
    // 49 is the game menu's kind, written as a number here.
    EXPECT_EQ(Enabled(49, GameMenuScreen::kRestart), c.restart) << c.what;
    EXPECT_EQ(Enabled(49, GameMenuScreen::kMissionLog), c.log) << c.what;
    EXPECT_EQ(Enabled(49, GameMenuScreen::kLoad), c.load) << c.what;
    EXPECT_EQ(Enabled(49, GameMenuScreen::kSave), c.save) << c.what;
    // A network game goes on for the other players, so its sounds are not paused; the full-screen
    // flag is set all the same.
    EXPECT_EQ(InGameMenus::soundsPausedByMenu, c.paused ? 1 : 0) << c.what;
    EXPECT_EQ(InGameInterface::fullScreenMenuUp, 1);
    // Each frame: no mission log in game mode 2; load and save as the kind
    // of game allows (their screens are there), and neither while the
    // scripts forbid saving.
    gWorld.gameMode = 2;
    // Update decides the buttons anew, so a change while the menu is open takes effect without
    // reopening it.
    Kind(49)->Update(1000);
    EXPECT_FALSE(Enabled(49, GameMenuScreen::kMissionLog)) << c.what;
    EXPECT_EQ(Enabled(49, GameMenuScreen::kSave), c.save) << c.what;
    EXPECT_EQ(Enabled(49, GameMenuScreen::kLoad), c.load) << c.what;
    // Forbidding saving takes loading away as well, even in the local game, where both were
    // enabled a moment ago.
    gWorld.saveLoad = false;
    Kind(49)->Update(1000);
    EXPECT_FALSE(Enabled(49, GameMenuScreen::kSave)) << c.what;
    EXPECT_FALSE(Enabled(49, GameMenuScreen::kLoad)) << c.what;
    // Back to the starting values, so the next case opens its menu under them.
    gWorld.saveLoad = true;
    gWorld.gameMode = 0;
    // Closes the menu so that the next case opens it afresh, and lifts the pause of the sounds.
    GameMenuScreen::Resume();
    EXPECT_EQ(InGameMenus::soundsPausedByMenu, 0);
  }
}

TEST_F(InGameMenusTest, HoverWhitensAButtonAndResumeGoesBackToTheBattle) {
  const int32_t depth = InputContextStack::Depth();
  gWorld.side = 2;
  OpenMenu();
  ASSERT_TRUE(OnTop(F::kGameMenu));
  // The menu puts one input context over the battle's, and resuming must take exactly that one off
  // again.
  EXPECT_EQ(InputContextStack::Depth(), depth + 1);
  auto* options = dynamic_cast<UIButton*>(Kind(49)->GetControlById(GameMenuScreen::kOptions));
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->textColor.argb, GameMenuScreen::kSideColors[1]);
  // The event is sent straight to the screen, so no mouse position is involved.
  Kind(49)->OnControlEvent(kEventButtonMouseEnter, options, 0);
  EXPECT_EQ(options->textColor.argb, GameMenuScreen::kHoverColor);
  Kind(49)->OnControlEvent(kEventButtonMouseLeave, options, 0);
  // Leaving brings back the side's colour, not a fixed one.
  EXPECT_EQ(options->textColor.argb, GameMenuScreen::kSideColors[1]);

  Click(kit::kDemoGameMenuScreen, GameMenuScreen::kResume);
  // Resuming undoes what opening did: no current screen, the battle's screen on top, its context,
  // sounds and console back, and the full-screen flag cleared.
  EXPECT_EQ(F::CurrentKind(), -1);
  EXPECT_EQ(UIManager::GetTopScreen(), &hud_);
  EXPECT_EQ(InputContextStack::Depth(), depth);
  EXPECT_EQ(InGameMenus::soundsPausedByMenu, 0);
  EXPECT_EQ(InGameInterface::consoleShown, 1);
  EXPECT_EQ(InGameInterface::fullScreenMenuUp, 0);
  // Escape resumes as well.
  OpenMenu();
  // Escape has to restore the same state as the click.
  UIManager::KeyEscape(0);
  EXPECT_EQ(F::CurrentKind(), -1);
  EXPECT_EQ(InputContextStack::Depth(), depth);
}

TEST_F(InGameMenusTest, RestartAsksAndNoReturnsWhileYesTakesOnlyTheDialogDown) {
  const int32_t depth = InputContextStack::Depth();
  OpenMenu();
  Click(kit::kDemoGameMenuScreen, GameMenuScreen::kRestart);
  ASSERT_TRUE(InGameInterface::IsMessageBoxShown());
  EXPECT_EQ(InGameInterface::messageTextId, GameMenuScreen::kRestartText);
  // The menu is off the screen while the question is up, so it has to be put back on No.
  EXPECT_FALSE(UIManager::IsScreenShown(Kind(49)));
  // No: the question goes with its context, the menu is back.
  const kit::DemoMessageButton* b = kit::DemoMessageButtons();
  // Takes the button's place from the dialog's own table, where entry 1 answers yes and entry 2
  // no.
  auto clickDialog = [](const kit::DemoMessageButton& button) {
    int32_t x = 0, y = 0;
    Pixel(button.rect.x + button.rect.width / 2, button.rect.y + button.rect.height / 2, x, y);
    UIManager::LButtonDown(x, y, 0);
    UIManager::LButtonUp(x, y, 0);
  };
  clickDialog(b[2]);
  EXPECT_FALSE(InGameInterface::IsMessageBoxShown());
  EXPECT_TRUE(OnTop(F::kGameMenu));
  // The question's context is gone and the menu's remains.
  EXPECT_EQ(InputContextStack::Depth(), depth + 1);
  EXPECT_EQ(gWorld.restarts, 0);

  // Yes: the dialog goes and nothing under it; the battle restarts once.
  Click(kit::kDemoGameMenuScreen, GameMenuScreen::kRestart);
  // Counted with the question up. One less afterwards means that the dialog alone was taken down
  // and nothing beneath it.
  const uint32_t stack = UIManager::ScreenCount();
  clickDialog(b[1]);
  EXPECT_EQ(gWorld.restarts, 1);
  EXPECT_FALSE(InGameInterface::IsMessageBoxShown());
  EXPECT_TRUE(UIManager::IsScreenShown(&hud_)) << "the screen under the question stays";
  EXPECT_EQ(UIManager::ScreenCount(), stack - 1);
  // Input to the battle stays off once the restart has been asked for.
  EXPECT_EQ(InGameInterface::inputEnabled, 0);
}

TEST_F(InGameMenusTest, QuitWindowBackEndAndQuit) {
  const int32_t depth = InputContextStack::Depth();
  // CreateWindows made this window in SetUp. It is kept and shown again, so the pointer stays good
  // through the test.
  UIScreen* quit = InGameInterface::GetWindow(InGameInterface::kQuitMenu);
  ASSERT_NE(quit, nullptr);
  OpenMenu();
  Click(kit::kDemoGameMenuScreen, GameMenuScreen::kQuit);
  // The quit button works through the flow's queue, so the window comes up with the next frames
  // and not with the click.
  Frames();
  ASSERT_EQ(UIManager::GetTopScreen(), quit);
  // The quit window belongs to the interface and not to the flow, hence no current kind. Two
  // contexts now lie over the battle's, and Back takes one of them off.
  EXPECT_EQ(F::CurrentKind(), -1);
  EXPECT_EQ(InputContextStack::Depth(), depth + 2);
  // Passing from the menu to the quit window does not lift the pause.
  EXPECT_EQ(InGameMenus::soundsPausedByMenu, 1);
  // Back returns to the menu.
  Click(kit::kDemoQuitMenuScreen, QuitMenuWindow::kBack);
  EXPECT_FALSE(UIManager::IsScreenShown(quit));
  EXPECT_TRUE(OnTop(F::kGameMenu));
  EXPECT_EQ(InputContextStack::Depth(), depth + 1);

  // End the battle: the results follow.
  Click(kit::kDemoGameMenuScreen, GameMenuScreen::kQuit);
  Frames();
  ASSERT_EQ(UIManager::GetTopScreen(), quit);
  Click(kit::kDemoQuitMenuScreen, QuitMenuWindow::kEndBattle);
  // The battle ends within the click itself, without a frame in between, and the sounds come back
  // with it.
  EXPECT_EQ(gWorld.ends, 1);
  EXPECT_FALSE(UIManager::IsScreenShown(quit));
  EXPECT_EQ(InGameMenus::soundsPausedByMenu, 0);
  EXPECT_EQ(InGameInterface::inputEnabled, 0);

  // Quit the program: next frame; the HUD's mission log stays shut after it.
  F::GoTo(F::kGameMenu);
  Click(kit::kDemoGameMenuScreen, GameMenuScreen::kQuit);
  Frames();
  Click(kit::kDemoQuitMenuScreen, QuitMenuWindow::kQuitProgram);
  // Quitting is just noted by the click. The program is told to quit when the queue is next
  // handled, so the game is not torn down inside a button's event.
  EXPECT_EQ(F::quitRequested, 1);
  Frames();
  // Three frames have passed, but the request is carried out once.
  EXPECT_EQ(gWorld.quits, 1);
  F::OpenMissionLogFromHud();
  EXPECT_NE(F::CurrentKind(), F::kMissionLog);
}

// ---- the mission log ----

class MissionLogTest : public InGameMenusTest {
 protected:
  void SetUp() override {
    InGameMenusTest::SetUp();
    // Goal 100 (done, children 110 failed and done, 111 open with 120 below),
    // goal 101 failed, goal 102 open.
    nodes_.resize(8);
    // Fills one record. The vector has its full size by now, since growing it later would move the
    // records and leave the child pointers dangling. The details id is the text id plus 1000, so
    // goal 101 shows T1101.
    auto set = [&](int i, int32_t text, bool done, bool failed) {
      nodes_[i].textId = text;
      nodes_[i].detailsId = text + 1000;
      nodes_[i].done = done;
      nodes_[i].failed = failed;
    };
    set(1, 100, true, false);
    set(2, 110, true, true);
    set(3, 111, false, false);
    set(4, 120, false, false);
    set(5, 101, false, true);
    set(6, 102, false, false);
    // Record 0 is the root, which gets no row of its own; its children are the goals.
    nodes_[0].children = {&nodes_[1], &nodes_[5], &nodes_[6]};
    nodes_[1].children = {&nodes_[2], &nodes_[3]};
    nodes_[3].children = {&nodes_[4]};
    gRoot = &nodes_[0];
    gHighlighted = nullptr;
    auto& o = MissionLogScreen::objectives;
    // The callbacks capture nothing, so the root is reached through a global. The screen passes
    // the untyped pointers back unchanged, and they are cast to Objective again here.
    o.root = [] { return static_cast<const void*>(gRoot); };
    o.highlighted = [] { return static_cast<const void*>(gHighlighted); };
    o.childCount = [](const void* r) { return uint32_t(static_cast<const Objective*>(r)->children.size()); };
    o.child = [](const void* r, uint32_t i) {
      return static_cast<const void*>(static_cast<const Objective*>(r)->children[i]);
    };
    o.fields = [](const void* r, int32_t& text, int32_t& details, bool& done, bool& failed) {
      const auto* n = static_cast<const Objective*>(r);
      text = n->textId;
      details = n->detailsId;
      done = n->done;
      failed = n->failed;
    };
    // Builds the text from the id, 100 giving "T100", so a row shows which record it came from.
    o.text = [](int32_t id) { return Z_String((std::string("T") + std::to_string(id)).c_str()); };
  }
  // Owns the records. The rows carry pointers into it, so it must not be resized while a list is
  // in use.
  std::vector<Objective> nodes_;
};

std::u16string RowText(const UITextList& list, uint32_t i) {
  Z_String t;
  list.GetItemText(i, t);
  return std::u16string(t.GetWide());
}

TEST_F(MissionLogTest, ObjectiveRowsMarksIndentsColoursAndSeparators) {
  UITextList list;
  // Builds straight into a list, without a screen. The tree is walked depth first and a separator
  // follows each goal with its steps: 6 records and 3 goals make 9 rows.
  const int32_t rows = MissionLogScreen::BuildObjectiveRows(list);
  // Three spaces for each level beyond the first, then the bullet.
  const std::u16string expected[] = {u"\u2611 T100",       u"\u24D8    \u2022 T110", u"\u2610    \u2022 T111",
                                     u"\u2610       \u2022 T120", u"", u"\u24D8 T101", u"", u"\u2610 T102", u""};
  ASSERT_EQ(rows, 9);
  ASSERT_EQ(list.ItemCount(), 9u);
  // The box is ticked for done and empty for open, and the circled sign means failed. T110 is both
  // done and failed and shows the failed sign, so failure decides the mark.
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(RowText(list, i), expected[i]) << i;
  // Records as item data; the separators carry none.
  const int recordOf[9] = {1, 2, 3, 4, 0, 5, 0, 6, 0};
  // 0 in recordOf stands for a separator. That is free to use because record 0 is the root, which
  // has no row.
  for (uint32_t i = 0; i < 9; ++i) {
    void* data = nullptr;
    list.GetItemData(i, data);
    EXPECT_EQ(data, recordOf[i] ? &nodes_[size_t(recordOf[i])] : nullptr) << i;
  }
  // A done goal is yellow at half alpha, an open one yellow; a done step white at half alpha.
  auto colour = [&](uint32_t i) { return list.ItemAt(i)->text.itemColor.argb; };
  EXPECT_EQ(colour(0), 0x7FFFFF00u & 0xFFFFFFFFu) << std::hex << colour(0);
  EXPECT_EQ(colour(7), 0xFFFFFF00u);
  // Row 1 is the step that is both done and failed: its mark follows the failure, but its colour
  // follows done.
  EXPECT_EQ(colour(1), 0x7FFFFFFFu) << std::hex << colour(1);
}

TEST_F(MissionLogTest, DeepTreesStopAtTheirBound) {
  // A root with 40 levels below it, one child each, which is deeper than the rows may go.
  std::vector<Objective> chain(41);
  // The last record gets no child. Comparing i + 1 with the size keeps the index of the next
  // record inside the vector.
  for (size_t i = 0; i + 1 < chain.size(); ++i) chain[i].children = {&chain[i + 1]};
  gRoot = &chain[0];
  UITextList list;
  // 40 levels below the root: 32 rows and the goal's separator.
  EXPECT_EQ(MissionLogScreen::BuildObjectiveRows(list), MissionLogScreen::kMaxTreeDepth + 1);
}

TEST_F(MissionLogTest, SelectionSkipsSeparatorsAndShowsDetails) {
  // Has to be set before the log opens, which selects its row: record 3 is T111, the third row and
  // so index 2.
  gHighlighted = &nodes_[3];
  F::OpenMissionLogFromHud();
  ASSERT_TRUE(OnTop(F::kMissionLog));
  auto* screen = static_cast<MissionLogScreen*>(Kind(50));
  EXPECT_EQ(screen->SelectedRow(), 2);
  auto* tree = dynamic_cast<UITextList*>(screen->GetControlById(MissionLogScreen::kObjectivesList));
  ASSERT_NE(tree, nullptr);
  tree->SetSelection(4);  // a separator
  // A separator has no record to show, so the selection goes back to the row before, in the list
  // and in the screen alike.
  EXPECT_EQ(tree->FirstSelected(), 2);
  EXPECT_EQ(screen->SelectedRow(), 2);
  tree->SetSelection(5);
  EXPECT_EQ(screen->SelectedRow(), 5);
  auto* details = dynamic_cast<UILabel*>(screen->GetControlById(MissionLogScreen::kDetails));
  ASSERT_NE(details, nullptr);
  // The details follow the selection: row 5 is goal 101, whose details id is 1101.
  EXPECT_STREQ(details->text.GetNarrow(), "T1101");
  GameMenuScreen::Resume();
}

TEST_F(MissionLogTest, FromTheHudItPausesFromTheMenuItReturnsThere) {
  const int32_t depth = InputContextStack::Depth();
  F::OpenMissionLogFromHud();
  ASSERT_TRUE(OnTop(F::kMissionLog));
  // Opened from the HUD, there is no menu to have paused the sounds, so the log does it and undoes
  // it on closing.
  EXPECT_EQ(InGameMenus::soundsPausedByMenu, 1);
  Click(kit::kDemoMissionLogScreen, MissionLogScreen::kClose);
  EXPECT_EQ(F::CurrentKind(), -1);
  EXPECT_EQ(InGameMenus::soundsPausedByMenu, 0);
  EXPECT_EQ(InputContextStack::Depth(), depth);
  EXPECT_EQ(InGameInterface::consoleShown, 1);

  OpenMenu();
  Click(kit::kDemoGameMenuScreen, GameMenuScreen::kMissionLog);
  ASSERT_TRUE(OnTop(F::kMissionLog));
  // The menu has paused the sounds already. The log leaves that as it is and must not lift it when
  // it goes back to the menu.
  EXPECT_EQ(InGameMenus::soundsPausedByMenu, 1);
  UIManager::KeyEscape(0);
  EXPECT_TRUE(OnTop(F::kGameMenu));
  EXPECT_EQ(InGameMenus::soundsPausedByMenu, 1) << "still paused by the menu";
  EXPECT_EQ(InputContextStack::Depth(), depth + 1);
  // The next opening from the HUD is the HUD's again.
  GameMenuScreen::Resume();
  // The menu was used in between, and the way back must not be remembered from then: Escape now
  // has to lead to the battle.
  F::OpenMissionLogFromHud();
  UIManager::KeyEscape(0);
  EXPECT_EQ(F::CurrentKind(), -1);
  EXPECT_EQ(InputContextStack::Depth(), depth);
}

// ---- help ----

TEST_F(InGameMenusTest, HelpStepsWrapAndCloseReturnsWhereItCameFrom) {
  const int32_t depth = InputContextStack::Depth();
  OpenMenu();
  Click(kit::kDemoGameMenuScreen, GameMenuScreen::kHelp);
  Frames();
  // 53 is the frame with the buttons. The pages are screens of their own on top of it, so the
  // browser is shown without being the top screen.
  auto* browser = static_cast<HelpBrowserScreen*>(Kind(53));
  ASSERT_TRUE(UIManager::IsScreenShown(browser));
  // Side 1 has pages 56 and 58, while side 2 starts at 57.
  EXPECT_TRUE(OnTop(56));
  Click(kit::kDemoHelpBrowserScreen, HelpBrowserScreen::kForward);
  EXPECT_TRUE(OnTop(58));
  Click(kit::kDemoHelpBrowserScreen, HelpBrowserScreen::kForward);
  EXPECT_TRUE(OnTop(56)) << "past the second page: the first";
  Click(kit::kDemoHelpBrowserScreen, HelpBrowserScreen::kBack);
  // Stepping back from the first page wraps to the last.
  EXPECT_TRUE(OnTop(58));
  // Escape on the page closes the browser: back to the menu.
  UIManager::KeyEscape(0);
  EXPECT_FALSE(UIManager::IsScreenShown(browser));
  EXPECT_TRUE(OnTop(F::kGameMenu));
  EXPECT_EQ(InputContextStack::Depth(), depth + 1);
  // The game's cursor was hidden on opening. It is not shown again here, because closing led to
  // the menu and not to the battle.
  EXPECT_TRUE(gWorld.cursorShown == std::vector<bool>{false});
  GameMenuScreen::Resume();

  // Opened from the battle, side 2's pages; closing shows the game's cursor.
  gWorld.side = 2;
  // Goes straight to the browser without a menu beneath, so closing it has to end in the battle.
  F::GoTo(53);
  EXPECT_TRUE(OnTop(57));
  Click(kit::kDemoHelpBrowserScreen, HelpBrowserScreen::kClose);
  EXPECT_EQ(F::CurrentKind(), -1);
  EXPECT_EQ(InputContextStack::Depth(), depth);
  // The first entry is left from the visit through the menu; this visit adds one hiding and one
  // showing.
  EXPECT_TRUE(gWorld.cursorShown == (std::vector<bool>{false, false, true}));
  EXPECT_EQ(InGameInterface::consoleShown, 1);
}

// ---- options ----

TEST_F(InGameMenusTest, OptionsCancelAfterApplyKeepsTheProfileAndDefaultsKeepTheDisplay) {
  // Differs from the 40 set later, so a stored value can be told from one that was merely applied.
  profile_.audio.values[ProfileAudioSettings::kMusicVolume] = 200;
  OpenMenu();
  Click(kit::kDemoGameMenuScreen, GameMenuScreen::kOptions);
  Frames();
  ASSERT_TRUE(OnTop(54));
  UIScreen* options = Kind(54);
  // A local game without a script: no narrator box, no difficulty.
  options->Update(1000);
  EXPECT_TRUE(options->GetControlById(InGameOptionsScreen::kNarrator)->hidden);
  EXPECT_TRUE(options->GetControlById(InGameOptionsScreen::kDifficulty)->hidden);
  EXPECT_TRUE(options->GetControlById(InGameOptionsScreen::kDifficultyLabel)->hidden);
  auto* music = dynamic_cast<UISlider*>(options->GetControlById(InGameOptionsScreen::kMusicVolume));
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->GetSliderPosition(), 200u);
  music->SetSliderPosition(40);
  Click(kit::kDemoInGameOptionsScreen, InGameOptionsScreen::kApply);
  // Apply hands the screen's values to the game without writing them to the player's profile.
  ASSERT_EQ(gWorld.appliedMusic, std::vector<uint8_t>{40});
  Click(kit::kDemoInGameOptionsScreen, InGameOptionsScreen::kCancel);
  EXPECT_TRUE(OnTop(F::kGameMenu));
  // Cancel drops the slider's 40 but does not apply the old 200 again.
  EXPECT_EQ(profile_.audio.values[ProfileAudioSettings::kMusicVolume], 200) << "nothing stored";
  EXPECT_EQ(gWorld.appliedMusic.size(), 1u) << "what apply applied stays";

  // The next screen shows the profile again; defaults keep the display entry.
  gWorld.script = true;
  Click(kit::kDemoGameMenuScreen, GameMenuScreen::kOptions);
  Frames();
  ASSERT_TRUE(OnTop(54));
  EXPECT_FALSE(options->GetControlById(InGameOptionsScreen::kDifficulty)->hidden);
  // The screen is kept between openings, so the same control pointers serve. Its controls are
  // filled anew from the profile, which still says 200.
  EXPECT_EQ(music->GetSliderPosition(), 200u);
  auto* modes = dynamic_cast<UIDropDownList*>(options->GetControlById(InGameOptionsScreen::kDisplayMode));
  ASSERT_NE(modes, nullptr);
  ASSERT_GT(modes->ItemCount(), 2u);
  modes->SetSelection(2);
  Click(kit::kDemoInGameOptionsScreen, InGameOptionsScreen::kDefaults);
  // The display mode is the exception to the defaults: the entry chosen a moment ago stays.
  EXPECT_EQ(modes->committedSelection, 2);
  PlayerProfile defaults;
  defaults.SetDefaults();
  // Defaults take effect at once, before OK, though the profile is not written yet.
  EXPECT_EQ(gWorld.appliedMusic.back(), defaults.audio.values[ProfileAudioSettings::kMusicVolume]);
  // A display list without a chosen entry leaves the profile's display alone
  // (not the 800 x 600, 16-bit default).
  auto* screen = static_cast<InGameOptionsScreen*>(options);
  PlayerProfile kept;
  kept.Assign(profile_);
  // A size that differs from the defaults, so it shows if SaveToProfile writes over it.
  kept.display.width = 1280;
  kept.display.height = 1024;
  modes->Clear();
  // An empty list and -1 together mean that nothing is chosen, so there is no size to store.
  modes->committedSelection = -1;
  screen->SaveToProfile(kept);
  EXPECT_EQ(kept.display.width, 1280);
  EXPECT_EQ(kept.display.height, 1024);
  // OK stores it, and the group option for new games goes to every machine
  // as the local player's command.
  InGameMenus::services.localPlayer = [] { return 3; };
  auto* group = dynamic_cast<UICheckBox*>(options->GetControlById(InGameOptionsScreen::kGroupNew));
  ASSERT_NE(group, nullptr);
  group->checked = true;
  // Emptied first, so the bytes counted below are those that OK wrote.
  TurnBuffer::Instance().Empty();
  Click(kit::kDemoInGameOptionsScreen, InGameOptionsScreen::kOk);
  ASSERT_EQ(TurnBuffer::Instance().used, 6u);
  const uint8_t* record = TurnBuffer::Instance().data;
  // The third byte is the local player, 3 as the service above answers, and the fifth is 1 for the
  // ticked box.
  EXPECT_EQ(std::vector<uint8_t>(record, record + 6), (std::vector<uint8_t>{71, 0, 3, 0, 1, 0}));
  TurnBuffer::Instance().Empty();
  // OK stores what Defaults had put into the controls, and marks the profile as changed.
  EXPECT_EQ(profile_.audio.values[ProfileAudioSettings::kMusicVolume],
            defaults.audio.values[ProfileAudioSettings::kMusicVolume]);
  EXPECT_EQ(profile_.changed, 1);
  EXPECT_TRUE(OnTop(F::kGameMenu));
  GameMenuScreen::Resume();
}

TEST(InGameOptionsSliderTest, ScrollSpeedSliderOfFewStepsStandsAtZero) {
  struct Case {
    float value;
    uint32_t steps, position;
    float stored;
  };
  // The positions run from 0 to steps - 1: 0.5 with 11 steps is 0.5 x 10 = 5. With 3 steps, 0.74
  // gives 1.48 and stands at 1, which reads back as 1 / 2 = 0.5, so a coarse slider does not keep
  // the exact value. With 1 step the divisor would be 0, and with 0 steps the unsigned steps - 1
  // would wrap, so both stand at 0. A negative value stands at 0 too.
  const Case cases[] = {{0.5f, 11, 5, 0.5f}, {1.0f, 11, 10, 1.0f}, {0.74f, 3, 1, 0.5f}, {0.8f, 1, 0, 0.0f},
                        {0.8f, 0, 0, 0.0f},  {-1.0f, 5, 0, 0.0f}};
  for (const Case& c : cases) {
    EXPECT_EQ(InGameOptionsScreen::ScrollPosition(c.value, c.steps), c.position) << c.value << " " << c.steps;
    // The way back starts from the position, so it gives the value that is stored and not the one
    // put in.
    EXPECT_FLOAT_EQ(InGameOptionsScreen::ScrollValue(c.position, c.steps), c.stored) << c.steps;
  }
}

}  // namespace
