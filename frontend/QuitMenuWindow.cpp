/*
 * Handles the ways out of a window laid over a running battle. Ending the battle and going back
 * both take the window off the screen stack and pop one input context before control moves on.
 * Quitting only queues a step and raises a flag, so the teardown happens outside the button's
 * event.
 */
#include "frontend/QuitMenuWindow.h"

#include "audio/GameAudio.h"
#include "control/InputContextStack.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/InGameMenus.h"
#include "frontend/MessageDialog.h"
#include "hud/InGameInterface.h"
#include "ui/UIManager.h"
#include "ui/UIWidget.h"

namespace {

// The program's end from a battle, run by the front end's queue in the
// next frame: the front end goes (its screens stay built), the session and
// the battle go, every kind is left.
void QuitProgramStep(void*) {
  FrontEndFlow::Shutdown(false);
  if (InGameMenus::services.quitProgram) InGameMenus::services.quitProgram();
  FrontEndFlow::LeaveAll();
}

}  // namespace

void QuitMenuWindow::OnShow() {
  UIScreen::OnShow();
  if (!InGameMenus::NetworkGame()) InGameMenus::PauseSounds();
  ApplyDialogSideLook(*this, InGameMenus::LocalSide());
}

void QuitMenuWindow::OnHide() {
  UIScreen::OnHide();
  InGameMenus::ResumeSounds();
}

void QuitMenuWindow::EndBattle() {
  // PopScreen would take whatever is on top, so a window covered by another is removed by pointer
  // instead.
  if (UIManager::GetTopScreen() == this) UIManager::PopScreen();
  else UIManager::RemoveScreen(this);
  InputContextStack::Pop();
  InGameInterface::inputEnabled = 0;
  GameAudio::StopAllSounds(0.5f);
  InGameInterface::consoleShown = 0;
  if (InGameMenus::services.endBattle) InGameMenus::services.endBattle();
}

void QuitMenuWindow::QuitProgram() {
  FrontEndFlow::QueueAction(&QuitProgramStep, nullptr, FrontEndFlow::kImmediate);
  FrontEndFlow::quitRequested = 1;
}

void QuitMenuWindow::Back() {
  if (UIManager::GetTopScreen() == this) UIManager::PopScreen();
  else UIManager::RemoveScreen(this);
  InputContextStack::Pop();
  FrontEndFlow::GoTo(FrontEndFlow::kGameMenu);
}

void QuitMenuWindow::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (kind != kEventButtonClicked || !widget) return;
  switch (widget->id) {
    case kEndBattle: EndBattle(); break;
    case kQuitProgram: QuitProgram(); break;
    case kBack: Back(); break;
    default: break;
  }
}

void QuitMenuWindow::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  // Back pops an input context whatever state the window is in, so it may run only while the
  // window is shown.
  if (UIManager::IsScreenShown(this)) Back();
}
