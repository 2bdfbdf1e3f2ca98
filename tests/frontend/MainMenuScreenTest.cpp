// The main menu over the demo content's definition and profiles in a folder
// of their own: the highlight by hover, what each button leads to with and
// without a profile, the quit road, making and deleting profiles, and the
// newer-version check's answers.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "control/InputContextStack.h"
#include "foundation/Z_String.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/MainMenuScreen.h"
#include "frontend/MessageDialog.h"
#include "hud/InGameInterface.h"
#include "net/MultiplayerSession.h"
#include "platform/BaseFolder.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "tests/frontend/FrontEndFixture.h"
#include "tools/kit/KitMenuScreens.h"
#include "ui/FadeQuad.h"
#include "ui/UIDropDownList.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"
#include "ui/UIWidget.h"

namespace {

namespace fs = std::filesystem;
using F = FrontEndFlow;
using M = MainMenuScreen;

// State the hooks share with the tests. The lambdas installed in SetUp capture nothing, so they
// reach it through the global below, and a test steers them by changing a field before it clicks.
struct MenuWorld {
  bool profileExists = true;
  std::string typedName;
  int applied = 0;
};
MenuWorld gMenu;

// Looks the id up in the demo content's own text table, so the expectations follow the demo texts
// rather than repeat them. An id that is not in the table gives an empty string.
std::string MainMenuText(uint32_t id) {
  for (auto& [i, text] : kit::DemoMainMenuTexts())
    if (i == id) return Z_String(text.c_str()).GetNarrow();
  return {};
}

class MainMenuScreenTest : public FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    // mkdtemp writes the folder's final name over the X characters, so this has to be a writable
    // array and not a pointer to a literal.
    char name[] = "/tmp/vorns-mainmenu-XXXXXX";
    root_ = mkdtemp(name);
    platform::SetBaseFolder(root_.string() + "/");
    // The global outlives each test, so a typed name or a count of applied settings would
    // otherwise carry over into the next one.
    gMenu = MenuWorld{};
    // The order matters to the tests below: Ann becomes entry 0 of the profile list and Bob the
    // last one.
    for (const char16_t* n : {u"Ann", u"Bob"}) {
      PlayerProfile* p = ProfileManager::CreateProfile();
      p->info.name = n;
      p->info.fileName = n;
      ASSERT_TRUE(ProfileManager::SavePlayerProfile(p));
    }
    // Lower case on purpose: the stored profile is "Bob", and the first test expects the menu to
    // choose it all the same.
    ProfileManager::SetCurrentProfile(Z_String(u"bob"));
    F::services = {};
    F::services.profileExists = [] { return gMenu.profileExists; };
    M::applyProfileSettings = [] { ++gMenu.applied; };
    M::nameEntryText = [](Z_String& out) {
      out = gMenu.typedName.c_str();
      return true;
    };
    InGameInterface::makeMessageDialog = [] { return static_cast<MessageDialogWindow*>(new MessageDialog); };
    InputContextStack::Reset(InputContextStack::kMenus);
    F::currentKind = F::previousKind = -1;
    F::commandLineGame = 0;
    // The menu is opened only once the folder, the profiles and the hooks are in place, since it
    // shows the current profile and its buttons lead into those hooks.
    F::GoTo(F::kMainMenu);
    menu_ = M::Instance();
    ASSERT_NE(menu_, nullptr);
    ASSERT_EQ(UIManager::GetTopScreen(), menu_);
    Frames();
  }
  // Undoes the static state that SetUp and the tests leave behind. The hooks go back to null, the
  // profiles are freed after the fixture's own teardown, and the base folder is reset before its
  // directory is removed.
  void TearDown() override {
    F::ClearMessages();
    F::services = {};
    F::currentKind = F::previousKind = -1;
    F::commandLineGame = 0;
    M::applyProfileSettings = nullptr;
    M::nameEntryText = nullptr;
    MultiplayerSession::ClearHandlers();
    FadeQuad::Global().fading = false;
    InGameInterface::Shutdown();
    InGameInterface::makeMessageDialog = nullptr;
    FrontEndFixture::TearDown();
    ProfileManager::FreeAllProfiles();
    platform::SetBaseFolder("");
    fs::remove_all(root_);
  }
  // Stands in for four turns of the main loop, with update times 2000, 4000, 6000 and 8000. The
  // fade flag is dropped before each update so that a fade does not hold up a screen change.
  // Immediate and waiting messages are run but pending ones are not: a test runs those itself, in
  // place of the screen that would confirm them.
  static void Frames() {
    for (uint32_t i = 1; i <= 4; ++i) {
      FadeQuad::Global().fading = false;
      if (UIScreen* top = UIManager::GetTopScreen()) top->Update(i * 2000);
      F::ProcessScreenMessages(F::kImmediate);
      F::ProcessScreenMessages(F::kWaiting);
    }
  }
  // Gives the pixel at the centre of the control's rectangle in the demo definition. A control at
  // x 100 with width 50 is pointed at through 125, which Pixel then converts.
  static void Point(int32_t id, int32_t& x, int32_t& y) {
    const kit::DemoMenuRect r = kit::DemoMenuControlRect(kit::kDemoMainMenuScreen, id);
    Pixel(r.x + r.width / 2, r.y + r.height / 2, x, y);
  }
  static void Hover(int32_t id) {
    int32_t x = 0, y = 0;
    Point(id, x, y);
    UIManager::MouseMove(x, y, 0);
  }
  // The pointer is moved first, so the press and release arrive with the button already under it.
  static void Click(int32_t id) {
    int32_t x = 0, y = 0;
    Point(id, x, y);
    UIManager::MouseMove(x, y, 0);
    UIManager::LButtonDown(x, y, 0);
    UIManager::LButtonUp(x, y, 0);
  }
  // A control that is missing from the definition counts as not shown, the same as a hidden one.
  bool Shown(int32_t id) {
    UIWidget* w = menu_->GetControlById(id);
    return w && !w->hidden;
  }
  static std::string Message() { return Z_String(InGameInterface::messageText.c_str()).GetNarrow(); }
  std::string Chosen() {
    Z_String s;
    menu_->Profiles()->GetSelectedText(s);
    return s.GetNarrow();
  }

  fs::path root_;
  M* menu_ = nullptr;
};

TEST_F(MainMenuScreenTest, ShowsGroupOneTheCurrentProfileAndTheVersion) {
  EXPECT_EQ(menu_->Highlight(), 1);
  // Groups are numbered from 1 and kDescriptions from 0, so highlight 1 means that the texts at
  // index 0 are the ones shown.
  for (int g = 0; g < 5; ++g)
    for (int32_t id : M::kDescriptions[g]) EXPECT_EQ(Shown(id), g == 0) << id;
  EXPECT_EQ(Chosen(), "Bob") << "the current profile, its case ignored";
  EXPECT_FALSE(menu_->GetControlById(M::kDeleteProfile)->disabled);
  auto* version = dynamic_cast<UILabel*>(menu_->GetControlById(M::kVersionLabel));
  ASSERT_NE(version, nullptr);
  EXPECT_STREQ(version->text.GetNarrow(), "Version 1.01.0011");
}

TEST_F(MainMenuScreenTest, HoverPicksTheGroupOfTheFirstEnabledButton) {
  // The single player button comes last because the menu already starts on group 1: reaching 1
  // from group 5 shows that the hover set it.
  const struct {
    int32_t button;
    int32_t group;
  } table[] = {{M::kLoadGame, 2}, {M::kMultiplayer, 3}, {M::kOptions, 4}, {M::kQuit, 5}, {M::kSinglePlayer, 1}};
  for (const auto& row : table) {
    Hover(row.button);
    EXPECT_EQ(menu_->Highlight(), row.group) << row.button;
    for (int g = 0; g < 5; ++g)
      for (int32_t id : M::kDescriptions[g]) EXPECT_EQ(Shown(id), g + 1 == row.group) << id;
  }
  // A disabled button gives no group; nothing under the pointer keeps it.
  menu_->GetControlById(M::kOptions)->Disable();
  // The last row left group 1 highlighted, so a disabled button that still counted would show here
  // as 4.
  Hover(M::kOptions);
  EXPECT_EQ(menu_->Highlight(), 1);
  UIManager::MouseMove(1, 1, 0);
  EXPECT_EQ(menu_->Highlight(), 1);
}

TEST_F(MainMenuScreenTest, MenuButtonsRunAtOnceWithAProfileElseAfterTheFirstProfile) {
  // The options frame opens on its first page, the profile page (kind 18).
  const struct {
    int32_t button;
    int32_t kind;
  } table[] = {{M::kSinglePlayer, 8}, {M::kOptions, 18}, {M::kLoadGame, 10}};
  for (bool profile : {true, false}) {
    for (const auto& row : table) {
      SCOPED_TRACE(testing::Message() << row.button << (profile ? " with" : " without") << " a profile");
      // Each row starts from a freshly opened menu with a profile present. The case under test is
      // set only just before the click.
      gMenu.profileExists = true;
      F::LeaveAll();
      F::ClearMessages();
      F::currentKind = F::previousKind = -1;
      F::GoTo(F::kMainMenu);
      Frames();
      gMenu.profileExists = profile;
      Click(row.button);
      if (!profile) {
        EXPECT_EQ(F::CurrentKind(), F::kNewProfile);
        uint32_t type = 0, state = 0;
        // The click has opened the first-profile screen and left its action at the head of the
        // queue as pending, where it waits for the confirmation.
        ASSERT_TRUE(F::MessageAt(0, type, state));
        EXPECT_EQ(type, uint32_t(F::kRunAction));
        EXPECT_EQ(state, F::kPending);
        // The profile made, the first-profile screen runs what waits.
        F::ProcessScreenMessages(F::kPending);
      }
      Frames();
      EXPECT_EQ(F::CurrentKind(), row.kind);
    }
  }
}

TEST_F(MainMenuScreenTest, QuitAndEscapeGoToTheQuestionWithoutAProfileCheck) {
  gMenu.profileExists = false;
  Click(M::kQuit);
  // Checked before any frame runs, because the detour to the first-profile screen happens within
  // the click itself.
  EXPECT_NE(F::CurrentKind(), F::kNewProfile);
  Frames();
  EXPECT_EQ(F::CurrentKind(), F::kQuitConfirm);
  gMenu.profileExists = true;
  F::FadeTo(F::kMainMenu);
  Frames();
  ASSERT_EQ(F::CurrentKind(), F::kMainMenu);
  menu_->OnKeyEscape(0);
  Frames();
  EXPECT_EQ(F::CurrentKind(), F::kQuitConfirm);
}

TEST_F(MainMenuScreenTest, NoFadeInComingBackFromTheSinglePlayerMenu) {
  // Kind 8 is the single player menu, as in the table of the test above; 28 stands for a different
  // previous screen, from which the fade does start.
  for (int32_t previous : {8, 28}) {
    FadeQuad::Global().fading = false;
    // The menu is already on the stack from SetUp, so it is taken off first for the push to bring
    // it up anew.
    UIManager::ClearScreenStack();
    F::previousKind = previous;
    UIManager::PushScreen(menu_);
    EXPECT_EQ(FadeQuad::Global().fading, previous != 8) << previous;
  }
}

TEST_F(MainMenuScreenTest, NewProfileNamesTakenBlankAndNew) {
  // The rows build on each other: "cid THE bold" is refused only because the row before it made
  // "Cid the Bold". "  ann " is refused because it equals Ann once trimmed and with case ignored.
  // A refusal of 0 skips the message checks.
  const struct {
    const char* typed;
    uint32_t refusal;
  } table[] = {{"  ann ", M::kNameTakenText}, {" \t ", 0}, {"Cid the Bold", 0}, {"cid THE bold", M::kNameTakenText}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.typed);
    InGameInterface::messageText.clear();
    gMenu.typedName = row.typed;
    Click(M::kNewProfile);
    EXPECT_EQ(F::CurrentKind(), M::kNameEntryKind);
    // The name entry's confirmation runs the pending step.
    F::ProcessScreenMessages(F::kPending);
    if (row.refusal) {
      EXPECT_EQ(Message(), MainMenuText(row.refusal));
      uint32_t type = 0, state = 0;
      ASSERT_TRUE(F::MessageAt(0, type, state)) << "tried again at the next confirmation";
      EXPECT_EQ(state, F::kPending);
    }
    InGameInterface::HideMessageBox();
    // A refused name leaves its step pending. Without this the next row's confirmation would run
    // the old step as well as the new one.
    F::ClearMessages();
    F::LeaveAll();
    F::GoTo(F::kMainMenu);
    Frames();
  }
  // A name of spaces only ends the step (it trims to nothing): no message.
  PlayerProfile* made = ProfileManager::FindProfile(Z_String(u"Cid the Bold"));
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(fs::exists(root_ / "PlayerProfiles" / "profileCid the Bold.kvf"));
  Z_String current;
  ProfileManager::LoadCurrentProfileName(current);
  EXPECT_STREQ(current.GetNarrow(), "Cid the Bold");
  EXPECT_EQ(Chosen(), "Cid the Bold");
}

// The slash would act as a folder separator in the path. The profile keeps the typed name, while
// its file name has to be a different one.
TEST_F(MainMenuScreenTest, AFileNameIsMadeUpForANameThatCannotBeOne) {
  gMenu.typedName = "A/B";
  Click(M::kNewProfile);
  F::ProcessScreenMessages(F::kPending);
  PlayerProfile* made = ProfileManager::FindProfile(Z_String(u"A/B"));
  ASSERT_NE(made, nullptr);
  Z_String path;
  ProfileManager::ProfilePath(*made, path);
  EXPECT_EQ(std::string(path.GetNarrow()).find("A/B"), std::string::npos);
  EXPECT_TRUE(fs::exists(root_ / "PlayerProfiles" / ("profile" + std::string(Z_String(made->info.fileName).GetNarrow()) + ".kvf")));
}

TEST_F(MainMenuScreenTest, DeletingAsksThenRemovesTheChosenAndDisablesWhenNoneRemain) {
  Click(M::kDeleteProfile);
  EXPECT_EQ(Message(), MainMenuText(M::kDeleteProfileText));
  // Yes: Bob (the last entry) goes, Ann is chosen and applied.
  MessageDialog* dialog = static_cast<MessageDialog*>(InGameInterface::MessageDialog());
  // The answer is handed straight to the dialog as a click event on its yes button, with no
  // pointer involved.
  dialog->OnControlEvent(kEventButtonClicked, dialog->GetControlById(MessageDialog::kYesButton), 0);
  EXPECT_EQ(Chosen(), "Ann");
  EXPECT_EQ(gMenu.applied, 1);
  EXPECT_FALSE(fs::exists(root_ / "PlayerProfiles" / "profileBob.kvf"));
  EXPECT_FALSE(InGameInterface::IsMessageBoxShown());
  // The only entry: no choice remains and delete is disabled.
  menu_->DeleteSelectedProfile();
  EXPECT_EQ(menu_->Profiles()->ItemCount(), 0u);
  EXPECT_LT(menu_->Profiles()->FirstSelected(), 0);
  EXPECT_TRUE(menu_->GetControlById(M::kDeleteProfile)->disabled);
}

TEST_F(MainMenuScreenTest, ChoosingAProfileMakesItCurrentAndAppliesIt) {
  // Entry 0 is Ann while SetUp made Bob current, so the stored name must change for the check to
  // hold. The closing event that follows is what makes the menu act on the selection.
  menu_->Profiles()->SetSelection(0);
  menu_->OnControlEvent(kEventDropDownClosed, menu_->Profiles(), 0);
  Z_String current;
  ProfileManager::LoadCurrentProfileName(current);
  EXPECT_STREQ(current.GetNarrow(), "Ann");
  EXPECT_EQ(gMenu.applied, 1);
}

TEST_F(MainMenuScreenTest, VersionAnswersGiveTheirTextsAndClearTheHandlers) {
  // Result 7 depends on how the game was started: the optional text without a command-line game,
  // the host text with one, and the join text when it also connects. Result 6 gives the same text
  // with or without a command-line game.
  const struct {
    int32_t result;
    bool commandLine, connect;
    uint32_t text;
  } table[] = {{5, false, false, M::kNoNewerText},       {6, false, false, M::kNewerText},
               {7, false, false, M::kNewerOptionalText}, {7, true, false, M::kNewerHostText},
               {7, true, true, M::kNewerJoinText},       {6, true, false, M::kNewerText}};
  for (const auto& row : table) {
    SCOPED_TRACE(testing::Message() << row.result << " " << row.commandLine << row.connect);
    F::commandLineJoin = row.connect ? 1 : 0;
    InGameInterface::HideMessageBox();
    Click(M::kVersionCheck);
    EXPECT_EQ(Message(), MainMenuText(M::kCheckingText));
    // Raised after the click and before the answer arrives, so the check for 0 below shows that
    // handling the answer cleared it.
    F::commandLineGame = row.commandLine ? 1 : 0;
    MultiplayerSession::NotifyFrontEnd(row.result, 0, 0);
    EXPECT_EQ(Message(), MainMenuText(row.text));
    EXPECT_EQ(F::commandLineGame, 0);
    // The handler is gone: a later notice changes nothing.
    InGameInterface::messageText.clear();
    // Result 5 produced a text in the first row, so a handler that was still registered would fill
    // the cleared message again.
    MultiplayerSession::NotifyFrontEnd(5, 0, 0);
    EXPECT_TRUE(InGameInterface::messageText.empty());
  }
  // TearDown resets commandLineGame but not this flag, which the last rows may have changed.
  F::commandLineJoin = 0;
}

}  // namespace
