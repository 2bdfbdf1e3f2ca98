/*
 * Lets the player rebind keys, one category of actions at a time. Rows are built from a profile's
 * bindings and edited in memory; StoreRows copies them back when the category changes or the page
 * is saved. While the page is shown it holds the key capture hook and its own input context, so a
 * key press reaches OnKeyCapture and is tried against the complete set of bindings. A clash hands
 * input to a yes/no dialog, with the details kept in gPending until ResolveKeyConflict or
 * ReturnToKeyCapture ends the question and resumes the capture.
 */
#include "frontend/KeyConfigPage.h"

#include <climits>
#include <cstdio>
#include <string>

#include "control/InputContextStack.h"
#include "control/InputContexts.h"
#include "control/KeyBindings.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_String.h"
#include "foundation/Z_TextTable.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/GameOptionTexts.h"
#include "frontend/ScreenManager.h"
#include "hud/InGameInterface.h"
#include "hud/MessageDialogWindow.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "ui/UIListBox.h"
#include "ui/UIManager.h"
#include "ui/UITextList.h"

namespace {

using Ctx = InputContextStack;

// Each modifier owns a pair of bits. Either bit of a pair counts as that modifier when its name is
// chosen.
constexpr uint32_t kControlBits = 0x03, kShiftBits = 0x0C, kAltBits = 0x30;

// The question being asked: the other action, the row being bound and what it takes.
struct PendingQuestion {
  // A null page means that no question is open.
  KeyConfigPage* page = nullptr;
  int32_t other = -1;
  uint32_t row = 0;
  uint32_t key = 0;
  uint32_t mask = 0;
};
// Kept at file level because the dialog's callbacks receive only a control id. There is room for
// one question at a time.
PendingQuestion gPending;

void Trace(const char* text) {
  if (FrontEndFlow::services.trace) FrontEndFlow::services.trace("key config", text);
}

// A key name of the key-name table; empty when it has none.
Z_String KeyName(uint32_t id) {
  Z_String text;
  if (const Z_TextTable* table = GameOptionTexts::KeyNameTexts()) Z_TextTable::GetText(table, id, text);
  return text;
}

// An action without a name text has nothing to show in its row, so it counts as not listed even
// when its record is present.
const KeyActionRecord* ListedAction(uint32_t action) {
  const KeyActionRecord* r = GetKeyActionRecord(int32_t(action));
  return r && r->present && r->nameTextId >= 1 ? r : nullptr;
}

}  // namespace

bool KeyConfigPage::CreateFromDefinition(uint32_t handle) {
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  categories_ = dynamic_cast<UITextList*>(GetControlById(kCategoryList));
  bindings_ = dynamic_cast<UIListBox*>(GetControlById(kBindingList));
  if (bindings_) bindings_->SetColumnWidth(0, 0.25f);
  return true;
}

Z_String KeyConfigPage::PageText(const UIScreen& screen, int32_t id) {
  Z_String text;
  if (id >= 0 && screen.GetTextTable()) Z_TextTable::GetText(screen.GetTextTable(), uint32_t(id), text);
  return text;
}

void KeyConfigPage::FillKeyCategoryList() {
  categoryRows_ = 0;
  if (!categories_) return;
  categories_->Clear();
  // Each order value once, lowest first; a repeat of a value is skipped.
  int64_t previous = INT64_MIN;
  for (;;) {
    int32_t next = -1;
    int64_t best = INT64_MAX;
    for (uint32_t c = 0; c < kCategoryCount; ++c) {
      // Each pass picks the lowest order value above the previous one, without needing a sorted
      // copy. Orders 5, 2, 5 give the second category, then the first; the third never gets a row,
      // since its 5 is not above the previous 5. The 64-bit limits lie outside the range of any
      // 32-bit order value.
      const TwoValueRecord* r = GetKeyCategoryRecord(int32_t(c));
      if (!r || !r->present) continue;
      const int64_t order = r->value2.Int();
      if (order > previous && order < best) best = order, next = int32_t(c);
    }
    if (next < 0) break;
    // Moved on before the name is checked, so that skipping a nameless category cannot make the
    // loop find it again for ever.
    previous = best;
    const int32_t nameId = GetKeyCategoryRecord(next)->value1.Int();
    if (nameId < 1) continue;
    // Rows map to categories through this table, so a skipped category
    // leaves no gap between a row and the category it stands for.
    rowCategories_[categoryRows_++] = next;
    categories_->AddItem(PageText(*this, nameId), next);
  }
}

int32_t KeyConfigPage::KeyCategoryFromRow(int32_t row) const {
  // A row of -1, meaning nothing selected, gives -1 as well, so callers can pass a selection
  // unchecked.
  return row >= 0 && uint32_t(row) < categoryRows_ ? rowCategories_[row] : -1;
}

// Rebuilds the rows from the given bindings and discards whatever they held, so edits worth
// keeping must be stored first. Actions come in rising display order by the same repeated search
// as the categories; of two with equal order in one category, only the lower-numbered is
// considered.
void KeyConfigPage::BuildKeyBindingRows(int32_t category, const KeyBindings& keys) {
  rowCount_ = 0;
  uint32_t dropped = 0;
  int64_t previous = INT64_MIN;
  for (;;) {
    int32_t next = -1;
    int64_t best = INT64_MAX;
    for (uint32_t a = 0; a < KeyBindings::kActionCount; ++a) {
      const KeyActionRecord* r = GetKeyActionRecord(int32_t(a));
      if (!r || !r->present || r->category != category) continue;
      if (r->displayOrder > previous && r->displayOrder < best) best = r->displayOrder, next = int32_t(a);
    }
    if (next < 0) break;
    previous = best;
    if (!ListedAction(uint32_t(next))) continue;
    // The search goes on after the table is full, only to count the actions left out for the trace
    // line.
    if (rowCount_ == kMaxRows) {
      ++dropped;
      continue;
    }
    const KeyBindings::Entry* e = keys.GetEntry(uint32_t(next));
    Row& row = rows_[rowCount_++];
    row.action = uint32_t(next);
    // Key numbers above 255 are taken as no key. OnKeyCapture sets the same limit for new ones.
    row.key = e->key > 255 ? 0 : e->key;
    row.modifierMask = e->modifierMask;
  }
  if (dropped) {
    char text[96];
    std::snprintf(text, sizeof text, "category %d: %u actions past the %u rows not shown", int(category),
                  unsigned(dropped), unsigned(kMaxRows));
    Trace(text);
  }
}

void KeyConfigPage::ShowKeyBindingRows() {
  if (!bindings_) return;
  // The list's rows are rebuilt only when their number differs; otherwise the existing rows are
  // kept and just their texts are replaced.
  if (bindings_->rowCount != rowCount_) {
    bindings_->ClearRows();
    bindings_->SetColumnWidth(0, 0.32f);
    bindings_->SetColumnWidth(1, 0.13f);
    for (uint32_t i = 0; i < rowCount_; ++i) bindings_->AddRow(false);
    bindings_->FinishAddingRows();
  }
  for (uint32_t i = 0; i < rowCount_; ++i) ShowKeyBindingRow(i);
}

// Makes a mask independent of which bit of a pair was reported: 0x04 becomes 0x0C, and 0x11
// becomes 0x33. Two presses of the same combination are therefore stored alike.
uint32_t KeyConfigPage::WidenMask(uint32_t m) {
  if (m & kAltBits) m |= kAltBits;
  if (m & kShiftBits) m |= kShiftBits;
  if (m & kControlBits) m |= kControlBits;
  return m;
}

uint32_t KeyConfigPage::ModifierTextId(uint32_t m) {
  const bool control = (m & kControlBits) != 0, shift = (m & kShiftBits) != 0, alt = (m & kAltBits) != 0;
  // The fullest combinations are tested first, because a later test would match them too: with all
  // three held, the control and alt line would otherwise answer. A mask of 0x0F, control and
  // shift, gives kModifierTexts + 2, and no modifier gives 0.
  if (shift && control && alt) return kModifierTexts;
  if (control && alt) return kModifierTexts + 1;
  if (control && shift) return kModifierTexts + 2;
  if (alt && shift) return kModifierTexts + 3;
  if (control) return kModifierTexts + 4;
  if (alt) return kModifierTexts + 5;
  if (shift) return kModifierTexts + 6;
  return 0;
}

Z_String KeyConfigPage::KeyText(uint32_t key, uint32_t modifierMask, int32_t qualifierTextId) {
  Z_String text = KeyName(key);
  const uint32_t modifierId = ModifierTextId(modifierMask);
  const Z_String modifier = modifierId ? KeyName(modifierId) : Z_String();
  // The parts are joined as modifier+key+qualifier. A modifier without a name is left out together
  // with its plus sign, and a key without a name leaves the modifier standing alone.
  if (!modifier.IsEmpty()) {
    const Z_String keyName = text;
    text = modifier;
    if (!keyName.IsEmpty()) {
      text.AppendChar(u'+');
      text.Append(keyName);
    }
  }
  if (qualifierTextId > 0) {
    const Z_String qualifier = KeyName(uint32_t(qualifierTextId));
    if (!qualifier.IsEmpty()) {
      text.AppendChar(u'+');
      text.Append(qualifier);
    }
  }
  return text;
}

void KeyConfigPage::ShowKeyBindingRow(uint32_t i) {
  if (!bindings_ || i >= rowCount_) return;
  const Row& row = rows_[i];
  const KeyActionRecord* r = GetKeyActionRecord(int32_t(row.action));
  // An action without a record passes -1, for which PageText returns an empty text.
  bindings_->SetCellText(0, i, PageText(*this, r ? r->nameTextId : -1));
  bindings_->SetCellText(1, i, KeyText(row.key, row.modifierMask, r ? r->qualifierTextId : 0));
}

void KeyConfigPage::LoadFromProfile(const PlayerProfile& profile) {
  BuildKeyBindingRows(category_, profile.keys);
  ShowKeyBindingRows();
}

// Covers only the category on display, since the rows hold no other. The profile changes in
// memory; saving it is up to the caller.
void KeyConfigPage::StoreRows(PlayerProfile& profile) const {
  for (uint32_t i = 0; i < rowCount_; ++i)
    profile.keys.Set(rows_[i].action, rows_[i].key, rows_[i].modifierMask, 1);
}

void KeyConfigPage::SaveToProfile(PlayerProfile& profile) { StoreRows(profile); }

int32_t KeyConfigPage::RowOfAction(uint32_t action) const {
  for (uint32_t i = 0; i < rowCount_; ++i)
    if (rows_[i].action == action) return int32_t(i);
  return -1;
}

void KeyConfigPage::TakeCapture() {
  // The hook is a plain function pointer, so the page travels beside it as data and CaptureKey
  // turns it back into an object. The capture context is rebuilt after both are set.
  InputContexts::keyCapture = &KeyConfigPage::CaptureKey;
  InputContexts::keyCaptureData = this;
  BuildKeyCaptureContext();
}

void KeyConfigPage::OnShow() {
  UIScreen::OnShow();
  // Selecting a category below may report a change, and OnControlEvent would then store and
  // rebuild rows in the middle of the setup.
  loading_ = true;
  // Rows of an earlier showing are not this showing's: nothing is stored from them.
  rowCount_ = 0;
  FillKeyCategoryList();
  // The fallback category, used when the list is missing, empty or has no category for its first
  // row.
  category_ = 2;
  if (categories_ && categories_->ItemCount() > 0) {
    categories_->SetSelection(0);
    if (const int32_t c = KeyCategoryFromRow(0); c >= 0) category_ = c;
  }
  // With no row selected, OnKeyCapture ignores keys until the player picks an action.
  if (bindings_) bindings_->SetSelection(-1);
  FillProfileChooser();
  loading_ = false;
  LoadCurrent();
  TakeCapture();
  // pushed_ records whether this page has an entry on the context stack, so showing it again does
  // not push a second one.
  if (!pushed_) pushed_ = Ctx::Push(Ctx::kKeyCapture);
}

void KeyConfigPage::OnHide() {
  UIScreen::OnHide();
  // Only the entry this page pushed, and only while it is the live one.
  if (pushed_ && Ctx::Top() == Ctx::kKeyCapture) Ctx::Pop();
  pushed_ = false;
  // The hook is cleared only if it still points here; another page may have taken it over in the
  // meantime.
  if (InputContexts::keyCaptureData == this) {
    InputContexts::keyCapture = nullptr;
    InputContexts::keyCaptureData = nullptr;
    BuildKeyCaptureContext();
  }
  // Drops an open question, so that a late answer finds no page and cannot alter rows of a page
  // that has gone.
  if (gPending.page == this) gPending = PendingQuestion();
}

void KeyConfigPage::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (!widget || loading_) return;
  PlayerProfile* profile = Current();
  if (widget->id == kRestoreDefaults && kind == kEventButtonClicked) {
    if (!profile) return;
    // Resets the bindings of all categories, not just the one on display, and saves at once. The
    // rows are rebuilt rather than stored, since storing them would put the old keys back.
    profile->keys.SetDefaults();
    BuildKeyBindingRows(category_, profile->keys);
    ShowKeyBindingRows();
    ProfileManager::SavePlayerProfile(profile);
    return;
  }
  if (widget->id == kCategoryList &&
      (kind == kEventTextListSelectionChanged || kind == kEventButtonClicked)) {
    // The edits of the category being left must reach the profile before the rows are rebuilt for
    // the new one, or they would be lost.
    if (profile) StoreRows(*profile);
    const int32_t c = categories_ ? KeyCategoryFromRow(categories_->FirstSelected()) : -1;
    if (c < 0) return;
    category_ = c;
    if (profile) BuildKeyBindingRows(category_, profile->keys);
    else rowCount_ = 0;
    ShowKeyBindingRows();
    return;
  }
  if (widget->id == kChooser && kind == kEventDropDownClosed) ChooseProfile();
}

void KeyConfigPage::CaptureKey(uint32_t key, bool pressed, uint32_t modifierFlags, void* page) {
  if (page) static_cast<KeyConfigPage*>(page)->OnKeyCapture(key, pressed, modifierFlags);
}

void KeyConfigPage::OnKeyCapture(uint32_t key, bool pressed, uint32_t modifierFlags) {
  const uint32_t mask = WidenMask(modifierFlags);
  // Only presses count, so releasing the key does not bind it a second time.
  if (!pressed || key > 255 || !bindings_) return;
  const int32_t selected = bindings_->selection;
  if (selected < 0 || uint32_t(selected) >= rowCount_) return;
  // A key without a name could not be shown in its row, so it is refused.
  if (KeyName(key).IsEmpty()) return;
  PlayerProfile* profile = Current();
  if (!profile) return;
  const uint32_t row = uint32_t(selected);
  const uint32_t action = rows_[row].action;
  // The profile as it would be with every edit of the page and this key.
  KeyBindings trial;
  trial.CopyFrom(profile->keys);
  // The unsaved rows go into the trial first, because the profile alone could report a clash with
  // a key the player has just changed, or miss one with a key just given. The copy also holds the
  // other categories, so clashes across categories are found too.
  for (uint32_t i = 0; i < rowCount_; ++i) trial.Set(rows_[i].action, rows_[i].key, rows_[i].modifierMask, 1);
  trial.Set(action, key, mask, 1);
  const int32_t other = trial.FindConflict(action);
  if (other < 0) {
    // Only the row changes here; the profile receives the key when the rows are next stored.
    rows_[row].key = key;
    rows_[row].modifierMask = mask;
    ShowKeyBindingRow(row);
    return;
  }
  gPending = PendingQuestion{this, other, row, key, mask};
  // The capture has to stop before the dialog opens, or the keys meant for the dialog would be
  // taken as new bindings. Clearing pushed_ lets ReturnToKeyCapture push the context again.
  if (pushed_ && Ctx::Top() == Ctx::kKeyCapture) Ctx::Pop();
  pushed_ = false;
  std::u16string text;
  if (UIScreen* menu = ScreenManager::GetScreen(kMainMenuKind)) text = PageText(*menu, kConflictText).GetWide();
  const KeyActionRecord* r = GetKeyActionRecord(other);
  text += PageText(*this, r ? r->nameTextId : -1).GetWide();
  text += u' ';
  if (!InGameInterface::ShowYesNo(text, &ResolveKeyConflict, &ReturnToKeyCapture, false, false, true)) {
    // No dialog to ask with: the key is not taken and the page keeps listening.
    Trace("no dialog for the conflict question");
    gPending = PendingQuestion();
    pushed_ = Ctx::Push(Ctx::kKeyCapture);
  }
}

int32_t KeyConfigPage::PendingConflict() { return gPending.page ? gPending.other : -1; }

void KeyConfigPage::ReturnToKeyCapture(int32_t) {
  // Copied before the reset, which clears the pointer that the last step still needs.
  KeyConfigPage* page = gPending.page;
  gPending = PendingQuestion();
  if (MessageDialogWindow* dialog = InGameInterface::MessageDialog())
    if (UIScreen* screen = dialog->Screen(); screen && UIManager::IsScreenShown(screen)) {
      UIManager::RemoveScreen(screen);
      // The dialog's own context, and nothing under it.
      if (Ctx::Top() == Ctx::kMenus) Ctx::Pop();
    }
  // Listening resumes only if the page is still on show. The pushed_ test prevents a second entry
  // on the stack.
  if (page && UIManager::IsScreenShown(page) && !page->pushed_) page->pushed_ = Ctx::Push(Ctx::kKeyCapture);
}

void KeyConfigPage::ResolveKeyConflict(int32_t controlId) {
  KeyConfigPage* page = gPending.page;
  if (page && gPending.other >= 0) {
    const uint32_t other = uint32_t(gPending.other);
    // The losing action has a row only if it belongs to the category on display. That row must be
    // emptied along with the profile entry below, or the next StoreRows would write the old key
    // back.
    if (const int32_t i = page->RowOfAction(other); i >= 0) {
      page->rows_[i].key = 0;
      page->rows_[i].modifierMask = 0;
      page->ShowKeyBindingRow(uint32_t(i));
    }
    // Done for either category, as an action without a row is reached only through the profile.
    if (PlayerProfile* profile = Current()) profile->keys.Set(other, 0, 0, 1);
    // Guards against rows that were rebuilt with a smaller count while the question was open.
    if (gPending.row < page->rowCount_) {
      page->rows_[gPending.row].key = gPending.key;
      page->rows_[gPending.row].modifierMask = gPending.mask;
      page->ShowKeyBindingRow(gPending.row);
    }
  }
  // Comes last because it clears gPending, from which the steps above read.
  ReturnToKeyCapture(controlId);
}
