/*
 * Collects a name and decides the fate of the steps already queued in the front end: OK and Enter
 * run them, cancel and Escape discard them. The static helpers look the dialog up afresh on each
 * call, so they need no instance, and CreateNamedProfile turns a finished name into the current
 * profile.
 */
#include "frontend/ProfileNameDialog.h"

#include "control/InputContextStack.h"
#include "foundation/Z_String.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/ScreenManager.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "ui/UIEditBox.h"
#include "ui/UIWidget.h"

namespace {

// Null when the dialog is not found, not built or has no such edit box.
UIEditBox* NameBox() {
  UIScreen* dialog = ScreenManager::PeekScreen(30);
  if (!dialog || !dialog->IsCreated()) return nullptr;
  return dynamic_cast<UIEditBox*>(dialog->GetControlById(ProfileNameDialog::kName));
}

}  // namespace

void ProfileNameDialog::OnShow() {
  UIScreen::OnShow();
  if (UIEditBox* box = NameBox()) {
    box->ClearText();
    SetFocusControl(box);
  }
  // Paired with the Pop in OnHide; a show without its hide would leave the menu context on the
  // stack.
  InputContextStack::Push(InputContextStack::kMenus);
}

void ProfileNameDialog::OnHide() {
  InputContextStack::Pop();
  UIScreen::OnHide();
}

void ProfileNameDialog::TypedName(Z_String& out) {
  out.Clear();
  if (UIEditBox* box = NameBox()) out = box->text;
}

void ProfileNameDialog::TrimName(Z_String& name) {
  // Trimming comes first so that leading blanks do not use up the 31 characters.
  name.TrimWhitespace();
  if (name.GetLength() > kLongestName) name.Substring(0, kLongestName);
}

// Uses the name as given: trimming and cutting are left to the caller.
PlayerProfile* ProfileNameDialog::CreateNamedProfile(const Z_String& name) {
  if (name.IsEmpty()) return nullptr;
  PlayerProfile* profile = ProfileManager::CreateProfile();
  if (!profile) return nullptr;
  profile->info.name = name;
  profile->info.onlineName = name;
  if (ProfileManager::ProbeProfileName(name)) {
    profile->info.fileName = name;
  } else {
    Z_String guid;
    profile->FormatGuid(guid);
    profile->info.fileName = guid;
  }
  profile->changed = 1;
  // The profile is chosen by name, so its name must be set before this.
  ProfileManager::SetCurrentProfile(profile->info.name);
  return profile;
}

void ProfileNameDialog::Confirm() {
  Z_String name;
  TypedName(name);
  name.TrimWhitespace();
  if (!name.IsEmpty()) FrontEndFlow::ProcessScreenMessages(FrontEndFlow::kPending);
}

void ProfileNameDialog::Cancel() {
  // Discarded before the dialog closes, so that no step meant for OK stays queued.
  FrontEndFlow::DiscardPendingMessages();
  FrontEndFlow::CloseCurrentScreen();
}

void ProfileNameDialog::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (!widget || kind != kEventButtonClicked) return;
  if (widget->id == kOk) Confirm();
  else if (widget->id == kCancel) Cancel();
}

void ProfileNameDialog::OnKeyEnter(uint32_t modifiers) {
  UIScreen::OnKeyEnter(modifiers);
  UIEditBox* box = NameBox();
  if (!box || GetFocusControl() != box) return;
  Z_String name(box->text);
  name.TrimWhitespace();
  // Unlike Confirm, Enter also writes the trimmed name back into the box.
  box->SetText(name);
  if (!name.IsEmpty()) FrontEndFlow::ProcessScreenMessages(FrontEndFlow::kPending);
}

void ProfileNameDialog::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  Cancel();
}
