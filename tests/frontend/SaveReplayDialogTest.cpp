// The save-replay dialog over the demo content's definition and a profile
// folder of real files: the names it takes and refuses, the copy into the
// profile's replay folder (replacing a replay of that name, or leaving it
// whole when the copy fails), the input context it holds while up, and its
// side art.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "control/InputContextStack.h"
#include "foundation/Z_String.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/MessageDialog.h"
#include "frontend/SaveReplayDialog.h"
#include "frontend/ScreenManager.h"
#include "hud/InGameInterface.h"
#include "platform/BaseFolder.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "tests/frontend/FrontEndFixture.h"
#include "tools/kit/KitStatisticsScreens.h"
#include "ui/FadeQuad.h"
#include "ui/UIEditBox.h"
#include "ui/UIImage.h"
#include "ui/UIManager.h"

namespace {

namespace fs = std::filesystem;
using F = FrontEndFlow;

// The naming rule is checked alone, without a disk; the other tests run the whole path from the
// typed name to the copied file. SetUp lays a recording at Replays/Replay_Ann.kvp, Open shows the
// dialog, which adds one input context, and SaveAs enters a name and presses Save. The outcome is
// read from the message's id, the bytes below Replays/Ann and the depth of the context stack. A
// finished save or Cancel brings the depth back, while a refusal or a failed copy leaves it one
// higher. The copy goes through a static hook, so a test can make it fail.
std::string ReplayBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // A file that can't be opened reads as an empty string, so a missing replay fails the
  // comparison.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SaveReplayNames, BareNamesTakeTheExtensionOnce) {
  struct Case {
    const char16_t* typed;
    const char* file;  // null: refused
  };
  // An extension already at the end stays as typed, so X.KVP does not grow a second one. In
  // a.kvp.b it is not at the end, so the result is a.kvp.b.kvp. Separators, ".." and the empty
  // name are refused.
  const Case cases[] = {{u"x", "x.kvp"},         {u"x.kvp", "x.kvp"},   {u"X.KVP", "X.KVP"},
                        {u"a.kvp.b", "a.kvp.b.kvp"}, {u"Ford.Kvp", "Ford.Kvp"}, {u"../x", nullptr},
                        {u"a\\b", nullptr},      {u"a/b", nullptr},     {u"..", nullptr},
                        {u"", nullptr}};
  for (const Case& c : cases) {
    Z_String out;
    const bool ok = SaveReplayDialog::ReplayFileName(Z_String(c.typed), out);
    EXPECT_EQ(ok, c.file != nullptr) << Z_String(c.typed).GetNarrow();
    if (c.file) {
      EXPECT_STREQ(out.GetNarrow(), c.file);
    }
  }
}

// It reports failure without touching either path, so any change to the old replay would have to
// come from the dialog itself.
bool FailingReplayCopy(const Z_String&, const Z_String&) { return false; }

class SaveReplayDialogTest : public FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    char name[] = "/tmp/vorns-replay-save-XXXXXX";
    root_ = mkdtemp(name);
    platform::SetBaseFolder(root_.string() + "/");
    PlayerProfile* p = ProfileManager::CreateProfile();
    // Only the name is set here, not fileName, and the replays then go to Replays/Ann.
    p->info.name = u"Ann";
    ProfileManager::SetCurrentProfile(Z_String(u"Ann"));
    InGameInterface::makeMessageDialog = [] { return static_cast<MessageDialogWindow*>(new MessageDialog); };
    fs::create_directories(root_ / "Replays");
    // This is the source of each save; its text differs from the "older" that tests put at the
    // target, so the bytes tell which file is there.
    std::ofstream(root_ / "Replays" / "Replay_Ann.kvp", std::ios::binary) << "recording";
    PlayerManager::SetupPlayer(0, Z_String(u"Ann"), 1);
    InputContextStack::Reset(InputContextStack::kMenus);
    F::currentKind = -1;
  }
  void TearDown() override {
    // Restored here as well as in the test, because a failed ASSERT leaves the test early and the
    // failing copy would pass to the next one.
    SaveReplayDialog::copyFile = &CopyDiskFile;
    F::ClearMessages();
    F::currentKind = -1;
    InGameInterface::Shutdown();
    InGameInterface::makeMessageDialog = nullptr;
    PlayerManager::DestroyPlayers();
    FrontEndFixture::TearDown();
    ProfileManager::FreeAllProfiles();
    platform::SetBaseFolder("");
    fs::remove_all(root_);
  }
  SaveReplayDialog& Open() {
    F::GoTo(SaveReplayDialog::kKind);
    auto* s = dynamic_cast<SaveReplayDialog*>(ScreenManager::PeekScreen(SaveReplayDialog::kKind));
    EXPECT_TRUE(s && s->NameBox());
    return *s;
  }
  // Types a name and presses Save, then takes the message down.
  bool SaveAs(SaveReplayDialog& s, const char16_t* name) {
    s.NameBox()->SetText(Z_String(name));
    s.OnControlEvent(kEventButtonClicked, s.GetControlById(SaveReplayDialog::kSave), 0);
    // Whether a message is up, and its id, are noted before OK takes it down. A caller should
    // check the returned value before it relies on message_.
    const bool shown = InGameInterface::IsMessageBoxShown();
    message_ = InGameInterface::messageTextId;
    if (shown) {
      auto* dialog = dynamic_cast<MessageDialog*>(InGameInterface::MessageDialog());
      dialog->OnControlEvent(kEventButtonClicked, dialog->GetControlById(MessageDialog::kOkButton), 0);
    }
    return shown;
  }
  fs::path Folder() const { return root_ / "Replays" / "Ann"; }

  fs::path root_;
  int32_t message_ = 0;
};

TEST_F(SaveReplayDialogTest, SavesTheRecordingIntoTheProfilesFolderReplacingAnOldOne) {
  fs::create_directories(Folder());
  std::ofstream(Folder() / "Ford.kvp", std::ios::binary) << "older";
  // Taken before Open, so that depth + 1 means the dialog holds its context and depth means it
  // gave it back.
  const int32_t depth = InputContextStack::Depth();
  SaveReplayDialog& s = Open();
  EXPECT_EQ(InputContextStack::Depth(), depth + 1);
  ASSERT_TRUE(SaveAs(s, u"Ford"));
  EXPECT_EQ(message_, SaveReplayDialog::kSavedText);
  EXPECT_EQ(ReplayBytes(Folder() / "Ford.kvp"), "recording");
  EXPECT_EQ(InputContextStack::Depth(), depth);
  // A folder that is not there yet is made.
  fs::remove_all(Folder());
  SaveReplayDialog& again = Open();
  // The name on disk keeps the typed capitals, with no second extension.
  ASSERT_TRUE(SaveAs(again, u"X.KVP"));
  EXPECT_EQ(message_, SaveReplayDialog::kSavedText);
  EXPECT_EQ(ReplayBytes(Folder() / "X.KVP"), "recording");
  EXPECT_EQ(InputContextStack::Depth(), depth);
}

TEST_F(SaveReplayDialogTest, ARefusedNameOrAFailedCopyKeepsTheDialogAndTheOldReplay) {
  fs::create_directories(Folder());
  std::ofstream(Folder() / "Ford.kvp", std::ios::binary) << "older";
  const int32_t depth = InputContextStack::Depth();
  SaveReplayDialog& s = Open();
  // All three names go to the same open dialog, so a refusal must neither close it nor add or drop
  // a context.
  for (const char16_t* bad : {u"../Ford", u"a\\b", u""}) {
    ASSERT_TRUE(SaveAs(s, bad));
    EXPECT_EQ(message_, SaveReplayDialog::kRefusedText);
    EXPECT_EQ(InputContextStack::Depth(), depth + 1);
  }
  SaveReplayDialog::copyFile = &FailingReplayCopy;
  ASSERT_TRUE(SaveAs(s, u"Ford"));
  // A failed copy shows the same text as a refused name, so the message can't tell them apart; the
  // checks below show that the old file and the dialog remain.
  EXPECT_EQ(message_, SaveReplayDialog::kRefusedText);
  EXPECT_EQ(ReplayBytes(Folder() / "Ford.kvp"), "older");
  EXPECT_EQ(InputContextStack::Depth(), depth + 1);
  EXPECT_TRUE(UIManager::IsScreenShown(&s));
  // The retry that works pops the dialog's context once.
  SaveReplayDialog::copyFile = &CopyDiskFile;
  ASSERT_TRUE(SaveAs(s, u"Ford"));
  EXPECT_EQ(message_, SaveReplayDialog::kSavedText);
  EXPECT_EQ(ReplayBytes(Folder() / "Ford.kvp"), "recording");
  EXPECT_EQ(InputContextStack::Depth(), depth);
  // Cancel pops it too.
  SaveReplayDialog& later = Open();
  later.OnControlEvent(kEventButtonClicked, later.GetControlById(SaveReplayDialog::kCancel), 0);
  EXPECT_EQ(InputContextStack::Depth(), depth);
}

TEST_F(SaveReplayDialogTest, TheArtFollowsTheLocalSide) {
  for (int32_t side : {1, 2}) {
    // The side is set before the dialog opens, and the art is counted right after, without an
    // Update in between.
    PlayerManager::GetPlayer(0)->side = side;
    SaveReplayDialog& s = Open();
    int32_t sideOne = 0, sideTwo = 0;
    for (UIScreen::ControlNode* n = s.controls.Head(); n; n = n->next) {
      const auto* image = dynamic_cast<UIImage*>(n->value);
      if (!image) continue;
      // Each comparison adds 0 or 1. For side 1 the images 440, 441 and 442 bring sideOne to 3
      // while sideTwo stays 0; for side 2 it is the reverse.
      for (int32_t i : {440, 441, 442}) sideOne += image->imageIndex == i;
      for (int32_t i : {928, 929, 927}) sideTwo += image->imageIndex == i;
    }
    EXPECT_EQ(sideOne, side == 1 ? 3 : 0) << side;
    EXPECT_EQ(sideTwo, side == 2 ? 3 : 0) << side;
    // Cancel gives back the input context, and clearing the stack lets the next side start with no
    // screen left over.
    s.Cancel();
    UIManager::ClearScreenStack();
  }
}

}  // namespace
