/*
 * Turns the name typed in the edit box into a profile where none has that name, then lets the
 * front end go on. The OK button and the Enter key both end in CreateProfile, which stays on the
 * screen when the name is blank or the creation fails.
 */
#include "frontend/NewProfileScreen.h"

#include "foundation/Z_String.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/ProfileNameDialog.h"
#include "hud/InGameInterface.h"
#include "save/ProfileManager.h"
#include "ui/UIEditBox.h"
#include "ui/UIWidget.h"

void (*NewProfileScreen::refreshProfiles)() = nullptr;

void NewProfileScreen::OnShow() {
  UIScreen::OnShow();
  if (auto* box = dynamic_cast<UIEditBox*>(GetControlById(kName))) {
    box->ClearText();
    SetFocusControl(box);
  }
}

void NewProfileScreen::CreateProfile() {
  auto* box = dynamic_cast<UIEditBox*>(GetControlById(kName));
  if (!box) return;
  Z_String name(box->text);
  ProfileNameDialog::TrimName(name);
  if (name.IsEmpty()) {
    // Blanks alone trim to nothing: they are told apart from an empty box.
    Z_String raw(box->text);
    if (!raw.IsEmpty()) InGameInterface::ShowMessageByTextId(kNameBlankText, nullptr, false, false, true);
    return;
  }
  // A known name skips creation, refill and saving but still reaches the two flow calls below.
  if (!ProfileManager::FindProfile(name)) {
    if (!ProfileNameDialog::CreateNamedProfile(name)) return;
    if (refreshProfiles) refreshProfiles();
    ProfileManager::SaveChangedProfiles();
  }
  // The pending steps are run before Leave moves the flow on.
  FrontEndFlow::ProcessScreenMessages(FrontEndFlow::kPending);
  FrontEndFlow::Leave();
}

void NewProfileScreen::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (widget && kind == kEventButtonClicked && widget->id == kOk) CreateProfile();
}

void NewProfileScreen::OnKeyEnter(uint32_t modifiers) {
  UIScreen::OnKeyEnter(modifiers);
  UIWidget* box = GetControlById(kName);
  // Enter pressed while another control has the focus creates nothing.
  if (box && GetFocusControl() == box) CreateProfile();
}
