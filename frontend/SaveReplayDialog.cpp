/*
 * Copies a battle's recording into the profile's replay folder. Save turns the typed text into a
 * file name, finds the folder and the recording, and hands source and destination to copyFile. A
 * failed step shows the refusal message and keeps the dialog up; success closes it, reports, and
 * tells the statistics window.
 */
#include "frontend/SaveReplayDialog.h"

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "control/InputContextStack.h"
#include "foundation/Z_FileSystem.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/MessageDialog.h"
#include "frontend/StatisticsWindow.h"
#include "hud/InGameInterface.h"
#include "platform/BaseFolder.h"
#include "save/ProfileManager.h"
#include "save/ReplayFile.h"
#include "ui/UIEditBox.h"
#include "ui/UIWidget.h"

// Save treats a null pointer like a failed copy.
bool (*SaveReplayDialog::copyFile)(const Z_String& from, const Z_String& to) = &CopyDiskFile;

bool SaveReplayDialog::CreateFromDefinition(uint32_t handle) {
  name_ = nullptr;
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  name_ = dynamic_cast<UIEditBox*>(GetControlById(kName));
  GetControlById(kLookedUp);
  return true;
}

void SaveReplayDialog::Release() {
  UIScreen::Release();
  name_ = nullptr;
}

void SaveReplayDialog::OnShow() {
  UIScreen::OnShow();
  // The flag allows one push however often the dialog is shown before Leave. A failed push keeps
  // it false, so Leave then pops nothing.
  if (!contextPushed_) contextPushed_ = InputContextStack::Push(InputContextStack::kMenus);
  const Player* local = PlayerManager::GetLocalPlayer();
  // Without a local player the look is that of side 1; a side other than 1 gives look 2.
  ApplyDialogSideLook(*this, local && local->side != 1 ? 2 : 1);
  if (name_) SetFocusControl(name_);
}

bool SaveReplayDialog::ReplayFileName(const Z_String& typed, Z_String& out) {
  out.Clear();
  if (typed.IsEmpty() || !IsBareFileName(typed)) return false;
  out = typed;
  const Z_String extension(".kvp");
  const int32_t n = typed.GetLength();
  // A name under 4 characters cannot end in the extension, and n - 4 would go negative; "ab"
  // simply becomes "ab.kvp".
  bool hasExtension = n >= 4;
  if (hasExtension) {
    Z_String tail(typed);
    tail.Substring(n - 4, 4);
    hasExtension = tail.Compare(extension, false) == 0;
  }
  if (!hasExtension) out.Append(extension);
  return true;
}

bool SaveReplayDialog::ProfileReplayFolder(Z_String& out) {
  out.Clear();
  Z_String profile;
  ProfileManager::GetReplayProfileName(profile);
  // The name becomes one folder level of the path, so it must be bare; on refusal out stays empty.
  if (!IsBareFileName(profile)) return false;
  out = Z_String((platform::BaseFolder() + "Replays\\").c_str());
  out.Append(profile);
  out.AppendChar(u'\\');
  return true;
}

void SaveReplayDialog::Leave() {
  // The dialog's context goes once, when the dialog does.
  if (contextPushed_) InputContextStack::Pop();
  contextPushed_ = false;
  FrontEndFlow::Leave();
}

bool SaveReplayDialog::Save() {
  Z_String file, folder, recording;
  const bool named = name_ && ReplayFileName(name_->text, file) && ProfileReplayFolder(folder);
  if (!named || !ReplayFile::BuildReplayFilePath(recording)) {
    InGameInterface::ShowMessageByTextId(kRefusedText, nullptr, true, false, true);
    return false;
  }
  Z_String destination(folder);
  destination.Append(file);
  // The copy replaces a replay of that name only once it is whole.
  if (!copyFile || !copyFile(recording, destination)) {
    InGameInterface::ShowMessageByTextId(kRefusedText, nullptr, true, false, true);
    return false;
  }
  // Leaves before the message opens, so the pop takes the dialog's own context and not one
  // belonging to the box.
  Leave();
  InGameInterface::ShowMessageByTextId(kSavedText, nullptr, true, false, true);
  StatisticsWindow::SetReplaySaved();
  return true;
}

void SaveReplayDialog::Cancel() { Leave(); }

void SaveReplayDialog::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (kind != kEventButtonClicked || !widget) return;
  if (widget->id == kSave) Save();
  else if (widget->id == kCancel) Cancel();
}

void SaveReplayDialog::OnKeyEnter(uint32_t modifiers) {
  UIScreen::OnKeyEnter(modifiers);
  Save();
}
