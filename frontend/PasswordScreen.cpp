/*
 * Takes the password for a join, stores it in the shared NetworkGameSetup and starts the join by
 * one of two routes. Online, the joinSelectedOnline hook is called at once and the dialog leaves.
 * Otherwise the leave and the browser's Join wait in the front end's queue until the closing
 * timeline has stopped, with input disabled in the meantime. The edit box pointer is looked up
 * when the screen is built and dropped on release.
 */
#include "frontend/PasswordScreen.h"

#include "frontend/FrontEndFlow.h"
#include "frontend/LeaveOnlinePlay.h"
#include "frontend/NetworkGameScreen.h"
#include "frontend/NetworkGameSetup.h"
#include "frontend/ScreenManager.h"
#include "ui/UIEditBox.h"
#include "ui/UIEffect.h"
#include "ui/UIWidget.h"

namespace {

using F = FrontEndFlow;

void RunEffect(UIScreen* screen, bool on) {
  auto* effect = dynamic_cast<UIEffect*>(screen->GetControlById(PasswordScreen::kEffect));
  if (!effect) return;
  if (on) effect->RestartEffect();
  else effect->StopEffect();
}

// After the closing animation: the dialog goes and the browser joins.
void LeaveAndJoin(void*) {
  F::Leave();
  // Undoes the DisableAllInput at the end of Confirm; without it the browser would come back with
  // input still off.
  ScreenManager::EnableAllInput();
  if (NetworkGameScreen* browser = NetworkGameScreen::Instance()) browser->Join();
}

}  // namespace

bool (*PasswordScreen::joinSelectedOnline)(const char* password) = nullptr;

PasswordScreen* PasswordScreen::Instance() {
  return dynamic_cast<PasswordScreen*>(ScreenManager::PeekScreen(kKind));
}

bool PasswordScreen::CreateFromDefinition(uint32_t handle) {
  // A rebuild starts from a released screen, so a failed build leaves no old box pointer behind.
  Release();
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  password_ = dynamic_cast<UIEditBox*>(GetControlById(kPassword));
  // Masked, and nothing leaves the box through the clipboard.
  if (password_) password_->SetPassword(true);
  return true;
}

void PasswordScreen::Release() {
  UIScreen::Release();
  password_ = nullptr;
}

void PasswordScreen::OnShow() {
  UIScreen::OnShow();
  RunEffect(this, true);
  PlayTimeline();
  SetFocusControl(password_);
}

void PasswordScreen::Cancel() {
  // The lobby's join button comes back, whichever screen opened the dialog;
  // a lobby never built has no button to enable.
  if (UIScreen* lobby = ScreenManager::PeekScreen(kLobbyKind); lobby && lobby->IsCreated())
    if (UIWidget* join = lobby->GetControlById(kLobbyJoin)) join->Enable();
  if (password_) password_->ClearText();
  RunEffect(this, false);
  F::Leave();
}

void PasswordScreen::Confirm() {
  NetworkGameSetup setup = NetworkGameSetup::Get();
  // A missing box counts as an empty password, and the password flag is set even then.
  setup.password = NetworkGameSetup::Cut(password_ ? password_->text : Z_String());
  setup.passwordOn = 1;
  NetworkGameSetup::Set(setup);
  // The box can be emptied here because the hook below reads the password from the local setup.
  if (password_) password_->ClearText();
  if (LeaveOnlinePlay::online) {
    // Without a selected game in the lobby nothing is joined.
    if (joinSelectedOnline) joinSelectedOnline(setup.password.GetNarrow());
    RunEffect(this, false);
    F::Leave();
    return;
  }
  RunEffect(this, false);
  // Started before the action is queued, since that action waits for the timeline to stop.
  PlayTimeline();
  F::QueueAction(&LeaveAndJoin, &F::TimelineStopped, F::kDerive, this);
  ScreenManager::DisableAllInput();
}

void PasswordScreen::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (kind != kEventButtonClicked || !widget) return;
  if (widget->id == kOk) Confirm();
  else if (widget->id == kCancel) Cancel();
}

void PasswordScreen::OnKeyEnter(uint32_t modifiers) {
  UIScreen::OnKeyEnter(modifiers);
  Confirm();
}
