#pragma once
#include <cstdint>

#include "frontend/OptionPage.h"

class KeyBindings;
class UIListBox;
class UITextList;
class Z_String;

// The options frame's keys page (screen kind 16): the key actions of one
// category at a time, each with its key. Selecting an action and pressing a
// key binds it to that action; a key another action of the same context
// uses asks first whether to take it over. The page edits working rows; they
// reach the profile when the page is saved, and the battle at its next load.
class KeyConfigPage : public OptionPage {
 public:
  static constexpr int32_t kCategoryList = 529, kBindingList = 530, kChooser = 849, kRestoreDefaults = 1812;
  static constexpr uint32_t kMaxRows = 100;
  static constexpr uint32_t kCategoryCount = 10;
  // The conflict question's text, in the main menu's table (kind 7).
  static constexpr int32_t kConflictText = 5600, kMainMenuKind = 7;
  // The modifier names in the key-name table: Shift+Control+Alt, Control+Alt,
  // Control+Shift, Alt+Shift, Control, Alt, Shift.
  static constexpr uint32_t kModifierTexts = 300;

  struct Row {
    uint32_t action = 0;
    uint32_t key = 0;
    uint32_t modifierMask = 0;
  };

  KeyConfigPage() : OptionPage(kChooser) {}
  bool CreateFromDefinition(uint32_t handle) override;
  void OnShow() override;
  void OnHide() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void LoadFromProfile(const PlayerProfile& profile) override;
  void SaveToProfile(PlayerProfile& profile) override;

  void FillKeyCategoryList();
  // The category a row of the category list stands for; -1 for none.
  int32_t KeyCategoryFromRow(int32_t row) const;
  void BuildKeyBindingRows(int32_t category, const KeyBindings& bindings);
  void ShowKeyBindingRows();
  void ShowKeyBindingRow(uint32_t row);
  // The key text of a row: modifier name, "+" key name, "+" qualifier name.
  static Z_String KeyText(uint32_t key, uint32_t modifierMask, int32_t qualifierTextId);
  // The text id of the modifier classes a mask holds (0 for none).
  static uint32_t ModifierTextId(uint32_t modifierMask);
  // Every class of a mask widened to both its keys.
  static uint32_t WidenMask(uint32_t modifierMask);

  // Context 27's handler while the page is shown.
  void OnKeyCapture(uint32_t key, bool pressed, uint32_t modifierFlags);
  static void CaptureKey(uint32_t key, bool pressed, uint32_t modifierFlags, void* page);
  // The conflict question's answers.
  static void ResolveKeyConflict(int32_t controlId = 0);
  static void ReturnToKeyCapture(int32_t controlId = 0);

  int32_t CurrentCategory() const { return category_; }
  uint32_t RowCount() const { return rowCount_; }
  const Row& RowAt(uint32_t i) const { return rows_[i]; }
  // The pending question: the other action (-1 when none is asked).
  static int32_t PendingConflict();

 private:
  UITextList* categories_ = nullptr;
  UIListBox* bindings_ = nullptr;
  int32_t category_ = 2;
  Row rows_[kMaxRows];
  uint32_t rowCount_ = 0;
  // The category list's rows by category index.
  int32_t rowCategories_[kCategoryCount] = {};
  uint32_t categoryRows_ = 0;
  // Whether context 27 is on the stack by this page's push.
  bool pushed_ = false;

  void TakeCapture();
  void StoreRows(PlayerProfile& profile) const;
  int32_t RowOfAction(uint32_t action) const;
  static Z_String PageText(const UIScreen& screen, int32_t id);
};
