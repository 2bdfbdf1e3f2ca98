// The options frame's keys page over the demo content's definitions and a
// small key-action table of its own: the category list and the rows by their
// order values, the key texts, the key capture, the conflict question's two
// answers with the input contexts back where they were, category switches,
// restore defaults and a category longer than the rows.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "control/InputContextStack.h"
#include "control/KeyBindings.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_String.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/GameOptionTexts.h"
#include "frontend/KeyConfigPage.h"
#include "frontend/MessageDialog.h"
#include "frontend/OptionsFrame.h"
#include "hud/InGameInterface.h"
#include "platform/BaseFolder.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "tests/frontend/FrontEndFixture.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitKeyConfigScreen.h"
#include "tools/kit/KitMenuScreens.h"
#include "ui/FadeQuad.h"
#include "ui/UIListBox.h"
#include "ui/UIManager.h"
#include "ui/UITextList.h"

namespace {

namespace fs = std::filesystem;
using F = FrontEndFlow;
using OF = OptionsFrame;
using KP = KeyConfigPage;
using Ctx = InputContextStack;

constexpr uint32_t kK = 0x25, kJ = 0x24, kL = 0x26, kA = 0x1E, kF11 = 0x57, kNameless = 0x70;

struct Category {
  bool present;
  int32_t name;
  int32_t order;
};
struct Action {
  uint32_t id;
  int32_t category;
  int32_t name;
  int32_t order;
  int32_t key;  // index into the key rows: 0 J, 1 K, 2 L; -1 none
  int32_t qualifier;
  const char16_t* context;
};

std::vector<std::string> gKeyTrace;

class KeyConfigPageTest : public FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    char name[] = "/tmp/vorns-keys-page-XXXXXX";
    root_ = mkdtemp(name);
    platform::SetBaseFolder(root_.string() + "/");
    InGameInterface::makeMessageDialog = [] { return static_cast<MessageDialogWindow*>(new MessageDialog); };
    gKeyTrace.clear();
    F::services.trace = [](const char* what, const char* text) { gKeyTrace.push_back(std::string(what) + ": " + text); };
    F::currentKind = -1;
    F::overLevel = 1;
  }
  void TearDown() override {
    F::ClearMessages();
    F::currentKind = -1;
    F::services.trace = nullptr;
    InGameInterface::Shutdown();
    InGameInterface::makeMessageDialog = nullptr;
    GameOptionTexts::Shutdown();
    FrontEndFixture::TearDown();
    Database::Instance().Clear();
    ProfileManager::FreeAllProfiles();
    platform::SetBaseFolder("");
    fs::remove_all(root_);
  }

  // Categories (table 65) and actions (table 21) with the keys J, K, L.
  static void Tables(const std::vector<Category>& categories, const std::vector<Action>& actions) {
    kit::KitDatabase db;
    for (const Category& c : categories) {
      if (!c.present) {
        db.AddAbsent<65>();
        continue;
      }
      auto& r = db.Add<65>();
      r.value1 = DatabaseValue::FromInt(c.name);
      r.value2 = DatabaseValue::FromInt(c.order);
    }
    for (const Action& a : actions) {
      while (db.RecordCount(21) < a.id) db.AddAbsent<21>();
      auto& r = db.Add<21>();
      r.category = a.category;
      r.nameTextId = a.name;
      r.displayOrder = a.order;
      r.defaultKeyIndex = a.key;
      r.defaultModifierIndex = -1;
      r.qualifierTextId = a.qualifier;
      r.contextCode = a.context;
    }
    for (uint32_t key : {kJ, kK, kL}) db.Add<141>().value1 = DatabaseValue::FromInt(int32_t(key));
    db.Add<142>().value1 = DatabaseValue::FromInt(0x03);
    for (int table : {21, 65, 141, 142}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size())) << table;
    }
  }
  // The default table: categories General (order 1) and Camera (order 2);
  // actions 3, 5 and 9 of category 1 (J, K, and L under qualifier A) and 20
  // of category 0 (L), all in context G.
  static void DefaultTables() {
    Tables({{true, 900, 1}, {true, 901, 2}},
           {{3, 1, 1003, 1, 0, 0, u"G"},
            {5, 1, 1005, 2, 1, 0, u"G"},
            {9, 1, 1009, 3, 2, int32_t(kA), u"G"},
            {20, 0, 1020, 1, 2, 0, u"G"}});
  }
  void MakeProfile() {
    PlayerProfile* p = ProfileManager::CreateProfile();
    p->SetDefaults();
    p->info.name = u"Ann";
    p->info.fileName = u"Ann";
    ASSERT_TRUE(ProfileManager::SavePlayerProfile(p));
    ProfileManager::SetCurrentProfile(Z_String(u"Ann"));
  }
  static void Frames() {
    for (uint32_t i = 1; i <= 4; ++i) {
      FadeQuad::Global().fading = false;
      if (UIScreen* top = UIManager::GetTopScreen()) top->Update(i * 2000);
      F::ProcessScreenMessages(F::kImmediate);
      F::ProcessScreenMessages(F::kWaiting);
    }
  }
  static void Click(uint32_t entry, int32_t id) {
    const kit::DemoMenuRect r = kit::DemoMenuControlRect(entry, id);
    int32_t x = 0, y = 0;
    Pixel(r.x + r.width / 2, r.y + r.height / 2, x, y);
    UIManager::MouseMove(x, y, 0);
    UIManager::LButtonDown(x, y, 0);
    UIManager::LButtonUp(x, y, 0);
  }
  // The frame on the keys page.
  void OpenPage() {
    F::GoTo(15);
    Frames();
    ASSERT_EQ(F::CurrentKind(), OF::kProfilePage);
    Click(kit::kDemoOptionsFrameScreen, OF::kKeysTab);
    Frames();
    ASSERT_EQ(F::CurrentKind(), OF::kKeysPage);
    page_ = dynamic_cast<KP*>(ScreenManager::PeekScreen(16));
    ASSERT_NE(page_, nullptr);
    categories_ = dynamic_cast<UITextList*>(page_->GetControlById(KP::kCategoryList));
    bindings_ = dynamic_cast<UIListBox*>(page_->GetControlById(KP::kBindingList));
    ASSERT_NE(categories_, nullptr);
    ASSERT_NE(bindings_, nullptr);
  }
  std::string Cell(uint32_t column, uint32_t row) const {
    Z_String text;
    bindings_->GetCellText(column, row, text);
    return text.GetNarrow();
  }
  std::string CategoryName(uint32_t row) const {
    Z_String text;
    categories_->GetItemText(row, text);
    return text.GetNarrow();
  }
  void ChooseCategory(int32_t row) { categories_->SetSelection(row); }
  static PlayerProfile& Current() { return *ProfileManager::GetCurrentProfile(); }
  void Press(uint32_t key, uint32_t flags = 0, bool pressed = true) { page_->OnKeyCapture(key, pressed, flags); }
  static UIScreen* Dialog() { return InGameInterface::MessageDialog()->Screen(); }
  static void Answer(int32_t button) {
    Dialog()->OnControlEvent(kEventButtonClicked, Dialog()->GetControlById(button), 0);
  }

  fs::path root_;
  KP* page_ = nullptr;
  UITextList* categories_ = nullptr;
  UIListBox* bindings_ = nullptr;
};

TEST_F(KeyConfigPageTest, CategoriesListByOrderSkippingRepeatsAndNamelessOnes) {
  // Orders 3, 1, 3 again, 5 without a name, 7 (a gap), absent, and a record
  // past the ten categories.
  std::vector<Category> categories = {{true, 900, 3}, {true, 901, 1}, {true, 902, 3}, {true, 0, 5},
                                      {true, 904, 7}, {false, 0, 0},  {true, 0, 0},   {true, 0, 0},
                                      {true, 0, 0},   {true, 0, 0},   {true, 905, 2}};
  Tables(categories, {{3, 4, 1003, 1, 0, 0, u"G"}, {5, 12, 1005, 1, 1, 0, u"G"}});
  MakeProfile();
  OpenPage();
  ASSERT_EQ(categories_->ItemCount(), 3u);
  EXPECT_EQ(CategoryName(0), "Camera");
  EXPECT_EQ(CategoryName(1), "General");
  EXPECT_EQ(CategoryName(2), "Buildings");
  const int32_t want[] = {1, 0, 4, -1};
  for (int32_t row = 0; row < 4; ++row) EXPECT_EQ(page_->KeyCategoryFromRow(row), want[row]) << row;
  EXPECT_EQ(page_->KeyCategoryFromRow(-1), -1);
  // The first row's category is shown; its rows come from the gap's far side too.
  EXPECT_EQ(page_->CurrentCategory(), 1);
  ChooseCategory(2);
  EXPECT_EQ(page_->CurrentCategory(), 4);
  ASSERT_EQ(page_->RowCount(), 1u);
  EXPECT_EQ(page_->RowAt(0).action, 3u);
  EXPECT_EQ(Cell(0, 0), "Key action 3");
}

TEST_F(KeyConfigPageTest, RowsFollowDisplayOrderWithTheirKeyTexts) {
  // Orders 2, 1, 2 again (skipped), 3 without a name (skipped), 4 under a qualifier.
  Tables({{true, 900, 1}}, {{3, 0, 1003, 2, 0, 0, u"G"},
                            {5, 0, 1005, 1, -1, 0, u"G"},
                            {7, 0, 1007, 2, 2, 0, u"G"},
                            {8, 0, 0, 3, 2, 0, u"G"},
                            {9, 0, 1009, 4, 1, int32_t(kA), u"G"}});
  MakeProfile();
  Current().keys.Set(5, KeyBindings::kUnbound, 0, 1);
  Current().keys.Set(3, kK, 0x02, 1);
  OpenPage();
  ASSERT_EQ(page_->RowCount(), 3u);
  const uint32_t actions[] = {5, 3, 9};
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(page_->RowAt(i).action, actions[i]);
  // Unbound shows as key 0, which has no name.
  EXPECT_EQ(page_->RowAt(0).key, 0u);
  EXPECT_EQ(Cell(1, 0), "");
  EXPECT_EQ(Cell(0, 1), "Key action 3");
  EXPECT_EQ(Cell(1, 1), "Ctrl+K");
  EXPECT_EQ(Cell(1, 2), "K+A");
  ASSERT_EQ(bindings_->rowCount, 3u);

  // Every modifier class by its text, with and without a key and a qualifier.
  struct Case {
    uint32_t key, mask;
    int32_t qualifier;
    const char* text;
  };
  const Case cases[] = {{kK, 0x3F, 0, "Shift+Ctrl+Alt+K"}, {kK, 0x11, 0, "Ctrl+Alt+K"}, {kK, 0x06, 0, "Ctrl+Shift+K"},
                        {kK, 0x28, 0, "Alt+Shift+K"},      {kK, 0x01, 0, "Ctrl+K"},     {kK, 0x20, 0, "Alt+K"},
                        {kK, 0x08, 0, "Shift+K"},          {kK, 0, 0, "K"},             {0, 0x01, 0, "Ctrl"},
                        {kK, 0x01, int32_t(kA), "Ctrl+K+A"}, {kK, 0, int32_t(kNameless), "K"}, {0, 0, 0, ""}};
  for (const Case& c : cases)
    EXPECT_STREQ(KP::KeyText(c.key, c.mask, c.qualifier).GetNarrow(), c.text) << c.mask;
}

TEST_F(KeyConfigPageTest, CaptureBindsTheSelectedRowAndTheProfileOnlyAtSave) {
  DefaultTables();
  MakeProfile();
  OpenPage();
  // The page's capture context is live over the menus', without the modifier keys.
  EXPECT_EQ(Ctx::Top(), Ctx::kKeyCapture);
  EXPECT_EQ(Ctx::Depth(), 2);
  bool shift = false, k = false;
  for (const ContextKeyBinding& b : Ctx::KeyBindings(Ctx::kKeyCapture)) {
    shift = shift || b.key == 42 || b.key == 54;
    k = k || (b.key == kK && b.handler == &KP::CaptureKey && b.data == page_);
  }
  EXPECT_FALSE(shift);
  EXPECT_TRUE(k);

  ChooseCategory(1);
  ASSERT_EQ(page_->CurrentCategory(), 1);
  ASSERT_EQ(page_->RowCount(), 3u);
  const KeyBindings before = Current().keys;
  InGameInterface::messageTextId = 0;  // an earlier test's message is none of this page's
  // Nothing selected, a release, a key without a name, a key past 255: nothing changes.
  Press(kF11);
  bindings_->SetSelection(0);
  Press(kF11, 0, false);
  Press(kNameless);
  Press(256);
  EXPECT_EQ(page_->RowAt(0).key, kJ);
  // Right Control+F11: both Control bits, shown by the Control text.
  Press(kF11, 0x02);
  EXPECT_EQ(page_->RowAt(0).key, kF11);
  EXPECT_EQ(page_->RowAt(0).modifierMask, 0x03u);
  EXPECT_EQ(Cell(1, 0), "Ctrl+F11");
  EXPECT_TRUE(Current().keys == before);
  EXPECT_EQ(InGameInterface::messageTextId, 0);
  // Saving the page (Done) writes the row into the profile.
  Click(kit::kDemoOptionsFrameScreen, OF::kDone);
  Frames();
  EXPECT_EQ(Current().keys.GetKey(3), kF11);
  EXPECT_EQ(Current().keys.GetModifiers(3), 0x03u);
  EXPECT_EQ(Current().keys.GetFireOnPress(3), 1u);
  // Hidden, the page leaves the menus' context alone on the stack.
  EXPECT_EQ(Ctx::Top(), Ctx::kMenus);
  EXPECT_EQ(Ctx::Depth(), 1);
}

TEST_F(KeyConfigPageTest, TheConflictQuestionTakesTheKeyOrLeavesBoth) {
  struct Case {
    bool yes;
    uint32_t key;    // K is action 5's (this category), L action 20's (category 0)
    uint32_t other;  // and action 9 has L under a qualifier: no conflict with it
  };
  const Case cases[] = {{true, kK, 5}, {false, kK, 5}, {true, kL, 20}, {false, kL, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.yes << " " << c.other);
    DefaultTables();
    MakeProfile();
    OpenPage();
    ChooseCategory(1);
    bindings_->SetSelection(0);
    const int32_t depth = Ctx::Depth();
    const KeyBindings::Entry otherBefore = *Current().keys.GetEntry(c.other);
    Press(c.key);
    ASSERT_EQ(KP::PendingConflict(), int32_t(c.other));
    ASSERT_TRUE(UIManager::IsScreenShown(Dialog()));
    EXPECT_EQ(Ctx::Top(), Ctx::kMenus);
    EXPECT_EQ(Ctx::Depth(), depth);
    const std::string name = c.other == 5 ? "Key action 5" : "Key action 20";
    EXPECT_EQ(Z_String(InGameInterface::messageText.c_str()).GetNarrow(),
              "That key is taken. Take it from " + name + " ");
    Answer(c.yes ? MessageDialog::kYesButton : MessageDialog::kNoButton);
    EXPECT_FALSE(UIManager::IsScreenShown(Dialog()));
    EXPECT_EQ(Ctx::Top(), Ctx::kKeyCapture);
    EXPECT_EQ(Ctx::Depth(), depth);
    EXPECT_EQ(KP::PendingConflict(), -1);
    const KeyBindings::Entry& other = *Current().keys.GetEntry(c.other);
    if (c.yes) {
      EXPECT_EQ(page_->RowAt(0).key, c.key);
      EXPECT_EQ(other, (KeyBindings::Entry{0, 0, 1}));
      if (c.other == 5) {
        EXPECT_EQ(page_->RowAt(1).key, 0u);
        EXPECT_EQ(Cell(1, 1), "");
      }
    } else {
      EXPECT_EQ(page_->RowAt(0).key, kJ);
      EXPECT_EQ(other, otherBefore);
      EXPECT_EQ(page_->RowAt(1).key, kK);
    }
    // The page still captures.
    Press(kF11);
    EXPECT_EQ(page_->RowAt(0).key, kF11);
    UIManager::KeyEscape(0);
    Frames();
    EXPECT_EQ(Ctx::Depth(), 1);
    ScreenManager::ReleaseAll();
    UIManager::ClearScreenStack();
    InGameInterface::Shutdown();
    ProfileManager::FreeAllProfiles();
  }
}

TEST_F(KeyConfigPageTest, CategorySwitchKeepsEditsAndRestoreDefaultsWritesAtOnce) {
  DefaultTables();
  MakeProfile();
  OpenPage();
  ChooseCategory(1);
  bindings_->SetSelection(0);
  Press(kF11);
  EXPECT_EQ(Current().keys.GetKey(3), kJ);
  ChooseCategory(0);
  EXPECT_EQ(page_->CurrentCategory(), 0);
  EXPECT_EQ(Current().keys.GetKey(3), kF11);
  ChooseCategory(1);
  EXPECT_EQ(page_->RowAt(0).key, kF11);

  // Restore defaults: the rows and the file at once.
  Click(kit::kDemoKeyConfigPage, KP::kRestoreDefaults);
  EXPECT_EQ(page_->RowAt(0).key, kJ);
  KeyBindings defaults;
  defaults.SetDefaults();
  EXPECT_TRUE(Current().keys == defaults);
  ProfileManager::FreeAllProfiles();
  ASSERT_TRUE(ProfileManager::LoadAllProfiles());
  const PlayerProfile* read = ProfileManager::FindProfile(Z_String(u"Ann"));
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(read->keys == defaults);
  PlayerProfile fresh;
  fresh.SetDefaults();
  EXPECT_TRUE(read->keys == fresh.keys);
}

TEST_F(KeyConfigPageTest, AHundredAndOneActionsShowAHundred) {
  std::vector<Action> actions;
  for (uint32_t a = 0; a < 101; ++a) actions.push_back({a, 0, int32_t(1000 + a), int32_t(a + 1), 0, 0, u"G"});
  Tables({{true, 900, 1}}, actions);
  MakeProfile();
  OpenPage();
  EXPECT_EQ(page_->RowCount(), KP::kMaxRows);
  EXPECT_EQ(bindings_->rowCount, KP::kMaxRows);
  EXPECT_EQ(page_->RowAt(99).action, 99u);
  EXPECT_EQ(Cell(0, 99), "Key action 99");
  bool traced = false;
  for (const std::string& line : gKeyTrace) traced = traced || line.find("1 actions past the 100 rows") != std::string::npos;
  EXPECT_TRUE(traced);
  // Every row stored; the 101st action keeps its entry.
  const KeyBindings::Entry last = *Current().keys.GetEntry(100);
  bindings_->SetSelection(99);
  Press(kF11);
  Click(kit::kDemoOptionsFrameScreen, OF::kDone);
  Frames();
  EXPECT_EQ(Current().keys.GetKey(99), kF11);
  EXPECT_EQ(*Current().keys.GetEntry(100), last);
}

}  // namespace
