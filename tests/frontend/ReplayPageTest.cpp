// The options frame's replay page over the demo content's definition and a
// replay folder of real files: what it lists and in which order, for a
// profile whose folder is named by its GUID; Play's refusals and its start;
// deleting down to no rows.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/InputContextStack.h"
#include "foundation/Z_String.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/MessageDialog.h"
#include "frontend/ReplayPage.h"
#include "frontend/ScreenManager.h"
#include "hud/InGameInterface.h"
#include "platform/BaseFolder.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "tests/frontend/FrontEndFixture.h"
#include "tools/kit/KitReplay.h"
#include "ui/UIListBox.h"
#include "ui/UIManager.h"
#include "ui/UIWidget.h"

namespace {

namespace fs = std::filesystem;
using F = FrontEndFlow;

// A test puts files with chosen modification times below a temporary base folder first and opens
// the page afterwards, then drives it by direct calls instead of the mouse. Questions and refusals
// come up in the message dialog that InGameInterface holds, and the tests answer them there.
// Starting a replay is replaced by a hook that only notes the file name in this vector, so no game
// runs. The hooks, the flow's state and the profiles are static and outlive a test, so SetUp sets
// them and TearDown undoes them.
std::vector<std::string> gPlayed;

class ReplayPageTest : public FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/vorns-replay-page-XXXXXX";
    root_ = mkdtemp(name);
    platform::SetBaseFolder(root_.string() + "/");
    PlayerProfile* p = ProfileManager::CreateProfile();
    p->info.name = u"Ann";
    // The folder takes the GUID's text, as for a name unfit for a path.
    p->info.fileName = u"0A1B2C3D-0000-1111-2233-445566778899";
    ProfileManager::SetCurrentProfile(Z_String(u"Ann"));
    // The cast gives the lambda the base class as its return type. TakeMessage can still reach
    // MessageDialog with dynamic_cast, since that is the type made here.
    InGameInterface::makeMessageDialog = [] { return static_cast<MessageDialogWindow*>(new MessageDialog); };
    gPlayed.clear();
    ReplayPage::playReplay = [](const Z_String& file) { gPlayed.push_back(file.GetNarrow()); };
    InputContextStack::Reset(InputContextStack::kMenus);
    F::currentKind = -1;
  }
  // The front end is taken down while the profiles still exist, and the base folder is reset
  // before its directory is removed.
  void TearDown() override {
    ReplayPage::playReplay = nullptr;
    F::ClearMessages();
    F::currentKind = -1;
    InGameInterface::Shutdown();
    InGameInterface::makeMessageDialog = nullptr;
    FrontEndFixture::TearDown();
    ProfileManager::FreeAllProfiles();
    platform::SetBaseFolder("");
    fs::remove_all(root_);
  }
  // Built from the profile's fileName, not from its name "Ann", so a page that looked under the
  // name would list nothing.
  fs::path Folder() const { return root_ / "Replays" / "0A1B2C3D-0000-1111-2233-445566778899"; }
  // A file of the folder, last written at the given second.
  void Put(const std::string& relative, int64_t second, const std::vector<uint8_t>& body = {'x'}) {
    const fs::path p = Folder() / relative;
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement. The time has to be set after that,
    // because a later flush would stamp the file with the present time.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(body.data()), std::streamsize(body.size()));
    // The first entry is the access time, the second the modification time. The nanoseconds are
    // zero, so files are ordered by whole seconds alone.
    const timespec times[2] = {{time_t(second), 0}, {time_t(second), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  }
  ReplayPage& Open() {
    F::GoTo(31);
    auto* page = dynamic_cast<ReplayPage*>(ScreenManager::PeekScreen(31));
    EXPECT_TRUE(page && page->List());
    return *page;
  }
  static std::vector<std::string> Rows(UIListBox& list) {
    std::vector<std::string> out;
    for (uint32_t r = 0; r < list.rowCount; ++r) {
      Z_String s;
      list.GetCellText(0, r, s);
      out.push_back(s.GetNarrow());
    }
    return out;
  }
  void Select(ReplayPage& page, int32_t row) {
    ASSERT_TRUE(page.List()->SetSelection(row));
    // The tests read the buttons' state after an Update, so the new choice gets one here.
    page.Update(0);
  }
  static bool Enabled(ReplayPage& page, int32_t id) { return !page.GetControlById(id)->disabled; }
  // The message up, then taken down by its OK.
  static int32_t TakeMessage() {
    // With no message up this gives -1, so an id left over from an earlier message can't satisfy a
    // check.
    if (!InGameInterface::IsMessageBoxShown()) return -1;
    const int32_t id = InGameInterface::messageTextId;
    auto* dialog = dynamic_cast<MessageDialog*>(InGameInterface::MessageDialog());
    dialog->OnControlEvent(kEventButtonClicked, dialog->GetControlById(MessageDialog::kOkButton), 0);
    return id;
  }

  fs::path root_;
};

std::vector<uint8_t> Replay(float version) {
  kit::ReplayDesc d;
  d.version = version;
  return kit::BuildReplay(d);
}

TEST_F(ReplayPageTest, ListsTheFoldersOwnReplaysNewestFirst) {
  Put("older.kvp", 1000000000);
  Put("Newer.KVP", 1100000000);
  // This file and the three after it are newer than both replays, so one let in by mistake would
  // stand above "Newer". They cover another extension, the extension in mid-name, a temporary's
  // suffix and a subfolder.
  Put("notes.txt", 1200000000);
  Put("a.kvp.b", 1200000000);
  Put("older.kvp.tmp12_3", 1300000000);
  Put("inner/deep.kvp", 1300000000);
  ReplayPage& page = Open();
  // The extension is matched in any letter case and cut from the row's text: Newer.KVP becomes row
  // 0 and older.kvp row 1.
  EXPECT_EQ(Rows(*page.List()), (std::vector<std::string>{"Newer", "older"}));
  // Nothing chosen: neither button.
  page.Update(0);
  EXPECT_FALSE(Enabled(page, ReplayPage::kPlay));
  EXPECT_FALSE(Enabled(page, ReplayPage::kDelete));
  Select(page, 1);
  EXPECT_TRUE(Enabled(page, ReplayPage::kPlay));
  EXPECT_TRUE(Enabled(page, ReplayPage::kDelete));
}

TEST_F(ReplayPageTest, PlayRefusesOtherVersionsAndUnreadableFilesAndStartsAGoodOne) {
  Put("good.kvp", 1000000000, Replay(1.010011f));
  Put("other.kvp", 1100000000, Replay(1.5f));
  // Two bytes are no replay. Having the latest time, this file takes row 0, other.kvp row 1 and
  // good.kvp row 2.
  Put("broken.kvp", 1200000000, {'n', 'o'});
  ReplayPage& page = Open();
  ASSERT_EQ(Rows(*page.List()), (std::vector<std::string>{"broken", "other", "good"}));
  Select(page, 0);
  EXPECT_FALSE(page.Play());
  EXPECT_EQ(TakeMessage(), ReplayPage::kUnreadableText);
  Select(page, 1);
  EXPECT_FALSE(page.Play());
  EXPECT_EQ(TakeMessage(), ReplayPage::kOtherVersionText);
  EXPECT_TRUE(gPlayed.empty());
  Select(page, 2);
  // The good file goes through the button's event instead of Play(), which covers the wiring too.
  // The hook receives the file name with the extension that the row leaves out.
  page.OnControlEvent(kEventButtonClicked, page.GetControlById(ReplayPage::kPlay), 0);
  EXPECT_EQ(gPlayed, (std::vector<std::string>{"good.kvp"}));
}

TEST_F(ReplayPageTest, DeletingAsksAndTheLastRowLeavesNothingChosen) {
  Put("only.kvp", 1000000000);
  ReplayPage& page = Open();
  Select(page, 0);
  auto answer = [](int32_t button) {
    auto* dialog = dynamic_cast<MessageDialog*>(InGameInterface::MessageDialog());
    ASSERT_TRUE(InGameInterface::IsMessageBoxShown());
    EXPECT_EQ(InGameInterface::messageTextId, ReplayPage::kDeleteQuestion);
    dialog->OnControlEvent(kEventButtonClicked, dialog->GetControlById(button), 0);
  };
  page.OnControlEvent(kEventButtonClicked, page.GetControlById(ReplayPage::kDelete), 0);
  answer(MessageDialog::kNoButton);
  EXPECT_FALSE(InGameInterface::IsMessageBoxShown());
  EXPECT_TRUE(fs::exists(Folder() / "only.kvp"));
  // No row is selected again here, so this also needs the choice to survive the answer No.
  page.OnControlEvent(kEventButtonClicked, page.GetControlById(ReplayPage::kDelete), 0);
  answer(MessageDialog::kYesButton);
  EXPECT_FALSE(InGameInterface::IsMessageBoxShown());
  EXPECT_FALSE(fs::exists(Folder() / "only.kvp"));
  EXPECT_EQ(page.List()->rowCount, 0u);
  EXPECT_LT(page.List()->selection, 0);
  page.Update(0);
  EXPECT_FALSE(Enabled(page, ReplayPage::kPlay));
  EXPECT_FALSE(Enabled(page, ReplayPage::kDelete));
}

}  // namespace
