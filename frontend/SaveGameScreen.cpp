/*
 * Saves the running battle under a typed or picked name and tells the result in a message box.
 * TrySave looks the name up among the records SavedGameList last filled: a new name goes straight
 * to SaveNamed, while a known one waits in a static Pending until the yes/no box is answered. The
 * boxes opened here all end in Dismiss, which hides the box and pops an input context.
 */
#include "frontend/SaveGameScreen.h"

#include "control/InputContextStack.h"
#include "foundation/Z_FileSystem.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/GameMenuScreen.h"
#include "frontend/InGameMenus.h"
#include "frontend/SavedGameList.h"
#include "frontend/ScreenManager.h"
#include "hud/InGameInterface.h"
#include "save/ProfileManager.h"
#include "save/SaveGame.h"
#include "ui/UIEditBox.h"
#include "ui/UIListBox.h"
#include "ui/UIWidget.h"

namespace {

// What the overwrite question answers for.
struct Pending {
  Z_String name, path;
  // Set when the save came from activating a list row; the in-game menu then follows the success
  // message.
  bool thenClose = false;
};
Pending& ThePending() {
  static Pending pending;
  return pending;
}

// Gives null when kind 51 has no screen of this type, and OverwriteYes then saves nothing.
SaveGameScreen* TheScreen() { return dynamic_cast<SaveGameScreen*>(ScreenManager::PeekScreen(51)); }

void Dismiss(int32_t) {
  InGameInterface::HideMessageBox();
  InputContextStack::Pop();
}

// The save screen goes and the in-game menu comes back. (Closing it first
// would queue a leave that, run after the switch, takes the menu down too.)
void DismissAndClose(int32_t) {
  Dismiss(0);
  FrontEndFlow::Switch(FrontEndFlow::kGameMenu);
}

void OverwriteYes(int32_t) {
  // The question goes first, since SaveNamed opens a message box of its own. The request is then
  // copied and cleared, so one answer uses it once.
  Dismiss(0);
  const Pending p = ThePending();
  ThePending() = Pending{};
  if (SaveGameScreen* screen = TheScreen()) screen->SaveNamed(p.name, p.path, p.thenClose);
}

void OverwriteNo(int32_t) {
  ThePending() = Pending{};
  Dismiss(0);
}

}  // namespace

bool SaveGameScreen::CreateFromDefinition(uint32_t handle) {
  list_ = nullptr;
  name_ = nullptr;
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  list_ = dynamic_cast<UIListBox*>(GetControlById(kList));
  name_ = dynamic_cast<UIEditBox*>(GetControlById(kName));
  return true;
}

void SaveGameScreen::Release() {
  UIScreen::Release();
  list_ = nullptr;
  name_ = nullptr;
}

void SaveGameScreen::OnShow() {
  UIScreen::OnShow();
  SavedGameList::ShowLook(*this, InGameMenus::LocalSide() == 2);
  if (name_) SetFocusControl(name_);
  if (list_)
    SavedGameList::Fill(*list_, SavedGameList::kSavesFolder, 0.38f, 0.11f, 0.11f, ProfileManager::GetCurrentProfile());
}

void SaveGameScreen::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (!widget) return;
  // Both events copy the row's name into the edit box; activation then goes on to save, so TrySave
  // has a single source for the name.
  if (widget->id == kList && list_ && (kind == kEventListBoxRowPicked || kind == kEventListBoxActivated)) {
    Z_String name;
    if (name_ && list_->selection >= 0 && list_->GetCellText(0, uint32_t(list_->selection), name))
      name_->SetText(name);
    if (kind == kEventListBoxActivated) TrySave(true);
    return;
  }
  if (kind != kEventButtonClicked) return;
  if (widget->id == kSave) TrySave(false);
  else if (widget->id == kCancel) GameMenuScreen::Resume();
}

void SaveGameScreen::OnKeyEnter(uint32_t modifiers) {
  UIScreen::OnKeyEnter(modifiers);
  TrySave(false);
}

bool SaveGameScreen::AcceptName(Z_String& name) {
  // 50 characters pass whole, 51 are cut to the first 49. The cut changes the caller's string, so
  // the path is later built from the shortened name.
  if (name.GetLength() > kLongestName) name.Substring(0, kCutName);
  static constexpr char16_t kForbidden[] = u"\"*./:<>?\\|";
  const char16_t* t = name.GetWide();
  for (int32_t i = 0; i < name.GetLength(); ++i) {
    if (t[i] < 0x20) return false;
    for (const char16_t* f = kForbidden; *f; ++f)
      if (t[i] == *f) return false;
  }
  return !name.IsEmpty();
}

bool SaveGameScreen::TrySave(bool thenClose) {
  if (!name_) return false;
  Z_String name(name_->text);
  if (name.IsEmpty()) return false;
  const SavedGameList::Record* existing = nullptr;
  for (const SavedGameList::Record& r : SavedGameList::Records())
    if (r.name.Compare(name, false) == 0) {
      // Letter case is ignored, so "Alpha" finds "alpha". The records run newest first, so among
      // files of one name the newest is the one offered for overwriting.
      existing = &r;
      break;
    }
  if (existing) {
    Pending& p = ThePending();
    p.name = name;
    p.path = existing->path;
    p.thenClose = thenClose;
    InGameInterface::ShowYesNoByTextId(kOverwriteText, &OverwriteYes, &OverwriteNo, true, false, true);
    // True here means only that the question is up; the save itself waits for OverwriteYes.
    return true;
  }
  SaveNamed(name, Z_String(), thenClose);
  return true;
}

void SaveGameScreen::SaveNamed(const Z_String& typed, const Z_String& existingPath, bool thenClose) {
  Z_String name(typed), path;
  const bool accepted = AcceptName(name) && SaveGame::BuildSaveGamePath(name, path);
  if (!accepted) {
    InGameInterface::ShowMessageByTextId(kRefusedText, &Dismiss, true, false, true);
    return;
  }
  // The listed file of that name is the one overwritten.
  if (!existingPath.IsEmpty()) path = existingPath;
  Z_String folder;
  // Taken from the final path, so overwriting a file in a sub-folder checks that sub-folder and
  // not the default one.
  GetPathDirectory(path, folder, false);
  if (!CreateFolderPath(folder)) {
    InGameInterface::ShowMessageByTextId(kRefusedText, &Dismiss, true, false, true);
    return;
  }
  if (!SavedGameList::Save(path)) {
    InGameInterface::ShowMessageByTextId(kFailedText, &Dismiss, true, false, true);
    return;
  }
  if (list_)
    SavedGameList::Fill(*list_, SavedGameList::kSavesFolder, 0.38f, 0.11f, 0.11f, ProfileManager::GetCurrentProfile());
  InGameInterface::ShowMessageByTextId(kSavedText, thenClose ? &DismissAndClose : &Dismiss, true, false, true);
}
