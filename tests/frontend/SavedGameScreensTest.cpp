// The saved-game screens over the demo content's definitions and a profile
// folder of real files (times set to the second): the listing's order and
// what it leaves out, deleting by row, saving with its refusals and the
// overwrite question, the side looks, and the front end's load screen.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/InputContextStack.h"
#include "foundation/Z_File.h"
#include "foundation/Z_String.h"
#include "frontend/ConfirmDeleteScreen.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/InGameLoadScreen.h"
#include "frontend/InGameMenus.h"
#include "frontend/LoadGameScreen.h"
#include "frontend/MessageDialog.h"
#include "frontend/SaveGameScreen.h"
#include "frontend/SavedGameList.h"
#include "hud/InGameInterface.h"
#include "platform/BaseFolder.h"
#include "platform/FileSystem.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "tests/frontend/FrontEndFixture.h"
#include "tools/kit/KitMenuScreens.h"
#include "ui/FadeQuad.h"
#include "ui/UIEditBox.h"
#include "ui/UIListBox.h"
#include "ui/UIManager.h"
#include "ui/UIWidget.h"

namespace {

namespace fs = std::filesystem;
using F = FrontEndFlow;

struct SaveWorld {
  int32_t side = 1;
  bool saveFails = false;
  int saves = 0;
  std::vector<std::string> loaded;
};
SaveWorld gSaves;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes the file whole or not at all, as the real save does.
bool FakeSave(const Z_String& path, float) {
  if (gSaves.saveFails) return false;
  ++gSaves.saves;
  Z_File file;
  const std::string body = "save " + std::to_string(gSaves.saves);
  return file.Create(path) && file.Write(body.data(), 1, uint32_t(body.size())) && file.Close();
}

class SavedGameScreensTest : public FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    char name[] = "/tmp/vorns-saves-XXXXXX";
    root_ = mkdtemp(name);
    platform::SetBaseFolder(root_.string() + "/");
    gSaves = SaveWorld{};
    PlayerProfile* p = ProfileManager::CreateProfile();
    p->info.name = u"Ann";
    ProfileManager::SetCurrentProfile(Z_String(u"Ann"));
    ASSERT_EQ(ProfileManager::GetCurrentProfile(), p);
    InGameMenus::services = {};
    InGameMenus::services.localSide = [] { return gSaves.side; };
    InGameInterface::makeMessageDialog = [] { return static_cast<MessageDialogWindow*>(new MessageDialog); };
    SavedGameList::saveGame = &FakeSave;
    SavedGameList::loadGame = [](const Z_String& path) {
      gSaves.loaded.push_back(path.GetNarrow());
      return true;
    };
    InputContextStack::Reset(InputContextStack::kMenus);
    F::currentKind = -1;
  }
  void TearDown() override {
    F::ClearMessages();
    F::currentKind = -1;
    InGameInterface::Shutdown();
    InGameInterface::makeMessageDialog = nullptr;
    InGameMenus::services = {};
    SavedGameList::saveGame = nullptr;
    SavedGameList::loadGame = nullptr;
    SavedGameList::Clear();
    F::services.deleteSavedGame = nullptr;
    FrontEndFixture::TearDown();
    ProfileManager::FreeAllProfiles();
    platform::SetBaseFolder("");
    fs::remove_all(root_);
  }

  fs::path Folder() const { return root_ / "Saves" / "Ann"; }
  // A file below the profile's folder, last written at the given second.
  void Put(const std::string& relative, int64_t second, const std::string& body = "x") {
    const fs::path p = Folder() / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << body;
    const timespec times[2] = {{time_t(second), 0}, {time_t(second), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  }
  static UIScreen* Kind(int32_t kind) { return ScreenManager::PeekScreen(kind); }
  static std::vector<std::string> Rows(UIListBox& list) {
    std::vector<std::string> out;
    for (uint32_t r = 0; r < list.rowCount; ++r) {
      Z_String s;
      list.GetCellText(0, r, s);
      out.push_back(s.GetNarrow());
    }
    return out;
  }
  static void Click(uint32_t entry, int32_t id) {
    const kit::DemoMenuRect r = kit::DemoMenuControlRect(entry, id);
    int32_t x = 0, y = 0;
    Pixel(r.x + r.width / 2, r.y + r.height / 2, x, y);
    UIManager::MouseMove(x, y, 0);
    UIManager::LButtonDown(x, y, 0);
    UIManager::LButtonUp(x, y, 0);
  }
  // Picks a row as a click on it does.
  static void Pick(UIScreen* screen, UIListBox& list, int32_t row) {
    ASSERT_TRUE(list.SetSelection(row));
    screen->OnControlEvent(kEventListBoxRowPicked, &list, row);
  }
  static void Answer(int32_t button) {
    auto* dialog = dynamic_cast<MessageDialog*>(InGameInterface::MessageDialog());
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(InGameInterface::IsMessageBoxShown());
    dialog->OnControlEvent(kEventButtonClicked, dialog->GetControlById(button), 0);
  }
  // A few frames: the screens' timelines run out, fades end, the flow's
  // waiting steps run.
  static void Frames() {
    for (uint32_t i = 1; i <= 4; ++i) {
      FadeQuad::Global().fading = false;
      // Only the screen on top: the backdrop's lightning keeps its own clock.
      if (UIScreen* top = UIManager::GetTopScreen()) top->Update(i * 2000);
      F::ProcessScreenMessages(F::kImmediate);
      F::ProcessScreenMessages(F::kWaiting);
    }
  }
  InGameLoadScreen& OpenLoad() {
    F::GoTo(52);
    auto* s = dynamic_cast<InGameLoadScreen*>(Kind(52));
    EXPECT_TRUE(s && s->List());
    return *s;
  }
  SaveGameScreen& OpenSave() {
    F::GoTo(51);
    auto* s = dynamic_cast<SaveGameScreen*>(Kind(51));
    EXPECT_TRUE(s && s->List() && s->NameBox());
    return *s;
  }
  void SaveAs(SaveGameScreen& s, const char16_t* name) {
    s.NameBox()->SetText(Z_String(name));
    Click(kit::kDemoSaveGameScreen, SaveGameScreen::kSave);
  }

  fs::path root_;
};

TEST_F(SavedGameScreensTest, ListsNewestFirstBelowTheProfileAndLeavesOutTemporariesAndLinks) {
  Put("older", 1000000000);
  Put("one/newest", 1000000002);
  Put("one/two/middle", 1000000001);
  Put("older.tmp4242_0", 1000000009);  // a save in progress, or a crash's leftover
  fs::create_directory_symlink(Folder(), Folder() / "loop");
  // A path far past the old 260-character buffer.
  std::string deep;
  for (int i = 0; i < 6; ++i) deep += std::string(50, char('a' + i)) + "/";
  Put(deep + "faraway", 999999999);

  InGameLoadScreen& s = OpenLoad();
  EXPECT_EQ(Rows(*s.List()), (std::vector<std::string>{"newest", "middle", "older", "faraway"}));
  const auto& records = SavedGameList::Records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].second, 42);  // one second apart, read from the files
  EXPECT_EQ(records[1].second, 41);
  EXPECT_FALSE(records[0].dateText.IsEmpty());
  EXPECT_FALSE(records[0].timeText.IsEmpty());
  EXPECT_LE(records[0].dateText.GetLength(), 15);
  EXPECT_GT(records[3].path.GetLength(), 300);
  // The buttons wait for a row; Load hands over the whole path.
  EXPECT_TRUE(s.GetControlById(InGameLoadScreen::kLoad)->disabled);
  Pick(&s, *s.List(), 3);
  EXPECT_FALSE(s.GetControlById(InGameLoadScreen::kLoad)->disabled);
  Click(kit::kDemoInGameLoadScreen, InGameLoadScreen::kLoad);
  ASSERT_EQ(gSaves.loaded.size(), 1u);
  EXPECT_EQ(fs::path(platform::ResolvePath(gSaves.loaded[0])), Folder() / (deep + "faraway"));
}

TEST_F(SavedGameScreensTest, AMissingFolderListsEmptyAndCreatesNothing) {
  InGameLoadScreen& s = OpenLoad();
  EXPECT_EQ(s.List()->rowCount, 0u);
  EXPECT_FALSE(fs::exists(root_ / "Saves"));
}

TEST_F(SavedGameScreensTest, DeleteTakesTheRowsOwnFileAndOnlyEmptiedSubfolders) {
  Put("first/twin", 1000000000, "first");
  Put("second/twin", 1000000005, "second");
  Put("gone", 1000000001);
  InGameLoadScreen& s = OpenLoad();
  ASSERT_EQ(Rows(*s.List()), (std::vector<std::string>{"twin", "gone", "twin"}));
  // The second row of the name deletes its own file, not the first row's.
  Pick(&s, *s.List(), 2);
  Click(kit::kDemoInGameLoadScreen, InGameLoadScreen::kDelete);
  EXPECT_EQ(InGameInterface::messageTextId, InGameLoadScreen::kDeleteText);
  Answer(MessageDialog::kYesButton);
  EXPECT_FALSE(fs::exists(Folder() / "first"));
  EXPECT_EQ(Read(Folder() / "second" / "twin"), "second");
  EXPECT_EQ(Rows(*s.List()), (std::vector<std::string>{"twin", "gone"}));
  // A file that vanished only loses its row.
  fs::remove(Folder() / "gone");
  Pick(&s, *s.List(), 1);
  Click(kit::kDemoInGameLoadScreen, InGameLoadScreen::kDelete);
  Answer(MessageDialog::kYesButton);
  EXPECT_EQ(Rows(*s.List()), (std::vector<std::string>{"twin"}));
  // No keeps the file.
  Pick(&s, *s.List(), 0);
  Click(kit::kDemoInGameLoadScreen, InGameLoadScreen::kDelete);
  Answer(MessageDialog::kNoButton);
  EXPECT_TRUE(fs::exists(Folder() / "second" / "twin"));
  Click(kit::kDemoInGameLoadScreen, InGameLoadScreen::kDelete);
  Answer(MessageDialog::kYesButton);
  EXPECT_FALSE(fs::exists(Folder() / "second"));
  EXPECT_TRUE(fs::is_directory(Folder()));  // the next save still has its folder
  EXPECT_EQ(s.List()->rowCount, 0u);
}

TEST_F(SavedGameScreensTest, SavingRefusesBadNamesAsksBeforeOverwritingAndKeepsTheOldFileOnFailure) {
  SaveGameScreen& s = OpenSave();
  EXPECT_EQ(s.List()->rowCount, 0u);
  SaveAs(s, u"bad.name");
  EXPECT_EQ(InGameInterface::messageTextId, SaveGameScreen::kRefusedText);
  Answer(MessageDialog::kOkButton);
  EXPECT_EQ(gSaves.saves, 0);

  SaveAs(s, u"Alpha");  // the profile's folder is made for the first save
  EXPECT_EQ(InGameInterface::messageTextId, SaveGameScreen::kSavedText);
  Answer(MessageDialog::kOkButton);
  EXPECT_EQ(Read(Folder() / "Alpha"), "save 1");
  EXPECT_EQ(Rows(*s.List()), (std::vector<std::string>{"Alpha"}));  // listed again after the save

  // Another case of the name asks; no leaves the file, yes replaces it.
  SaveAs(s, u"ALPHA");
  EXPECT_EQ(InGameInterface::messageTextId, SaveGameScreen::kOverwriteText);
  Answer(MessageDialog::kNoButton);
  EXPECT_EQ(gSaves.saves, 1);
  SaveAs(s, u"ALPHA");
  Answer(MessageDialog::kYesButton);
  EXPECT_EQ(InGameInterface::messageTextId, SaveGameScreen::kSavedText);
  Answer(MessageDialog::kOkButton);
  EXPECT_EQ(Read(Folder() / "Alpha"), "save 2");
  EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 1);

  // A failed save says so and the old file stays.
  gSaves.saveFails = true;
  SaveAs(s, u"Alpha");
  Answer(MessageDialog::kYesButton);
  EXPECT_EQ(InGameInterface::messageTextId, SaveGameScreen::kFailedText);
  Answer(MessageDialog::kOkButton);
  EXPECT_EQ(Read(Folder() / "Alpha"), "save 2");

  // A picked row's name goes into the box.
  gSaves.saveFails = false;
  s.NameBox()->SetText(Z_String(u""));
  Pick(&s, *s.List(), 0);
  EXPECT_STREQ(s.NameBox()->text.GetNarrow(), "Alpha");
}

TEST_F(SavedGameScreensTest, NamesAreCheckedForForbiddenCharactersAndCut) {
  const struct {
    const char16_t* name;
    bool accepted;
    int32_t length;
  } cases[] = {{u"plain name", true, 10}, {u"a.b", false, 3},  {u"a/b", false, 3}, {u"a\\b", false, 3},
               {u"a:b", false, 3},        {u"a*b", false, 3},  {u"a?b", false, 3}, {u"a\"b", false, 3},
               {u"a<b>", false, 4},       {u"a|b", false, 3},  {u"a\tb", false, 3}, {u"", false, 0}};
  for (const auto& c : cases) {
    Z_String name(c.name);
    EXPECT_EQ(SaveGameScreen::AcceptName(name), c.accepted) << Z_String(c.name).GetNarrow();
    EXPECT_EQ(name.GetLength(), c.length);
  }
  Z_String longName(std::u16string(60, u'n').c_str());
  EXPECT_TRUE(SaveGameScreen::AcceptName(longName));
  EXPECT_EQ(longName.GetLength(), SaveGameScreen::kCutName);
}

TEST_F(SavedGameScreensTest, EachScreenShowsTheLookOfItsSide) {
  // The save screen takes the second look for side 2, the load screen for side 1.
  for (int32_t side : {1, 2}) {
    gSaves.side = side;
    OpenSave();
    EXPECT_EQ(Kind(51)->GetTimelinePosition() > 0.25f, side == 2) << side;
    OpenLoad();
    EXPECT_EQ(Kind(52)->GetTimelinePosition() > 0.25f, side == 1) << side;
    UIManager::ClearScreenStack();
  }
}

TEST_F(SavedGameScreensTest, TheFrontEndsLoadScreenLoadsAndDeletesAfterTheQuestion) {
  Put("kept", 1000000000);
  Put("dropped", 1000000001);
  F::GoTo(10);
  auto* s = dynamic_cast<LoadGameScreen*>(Kind(10));
  ASSERT_TRUE(s && s->List());
  // Its input waits for the fade-in.
  EXPECT_FALSE(s->IsInputEnabled());
  Frames();
  ASSERT_TRUE(s->IsInputEnabled());
  s->Update(0);
  EXPECT_TRUE(s->GetControlById(LoadGameScreen::kLoad)->disabled);
  ASSERT_TRUE(s->List()->SetSelection(0));
  s->Update(0);
  EXPECT_FALSE(s->GetControlById(LoadGameScreen::kDelete)->disabled);
  // No keeps the file; yes deletes the row's file.
  Click(kit::kDemoLoadGameScreen, LoadGameScreen::kDelete);
  EXPECT_EQ(F::CurrentKind(), 13);
  Click(kit::kDemoConfirmDeleteScreen, ConfirmDeleteScreen::kNo);
  Frames();
  EXPECT_TRUE(fs::exists(Folder() / "dropped"));
  EXPECT_EQ(F::CurrentKind(), 10);
  ASSERT_TRUE(s->List()->SetSelection(0));
  Click(kit::kDemoLoadGameScreen, LoadGameScreen::kDelete);
  Click(kit::kDemoConfirmDeleteScreen, ConfirmDeleteScreen::kYes);
  Frames();
  EXPECT_FALSE(fs::exists(Folder() / "dropped"));
  EXPECT_EQ(Rows(*s->List()), (std::vector<std::string>{"kept"}));
  ASSERT_TRUE(s->List()->SetSelection(0));
  Frames();
  Click(kit::kDemoLoadGameScreen, LoadGameScreen::kLoad);
  ASSERT_EQ(gSaves.loaded.size(), 1u);
  EXPECT_EQ(fs::path(platform::ResolvePath(gSaves.loaded[0])), Folder() / "kept");
}

}  // namespace
