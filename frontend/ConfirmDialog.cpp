/*
 * Runs or discards the front end's pending messages on a yes or no click, then closes; Escape goes
 * through the name dialog's cancel.
 */
#include "frontend/ConfirmDialog.h"

#include "frontend/FrontEndFlow.h"
#include "frontend/ProfileNameDialog.h"
#include "ui/UIWidget.h"

void ConfirmDialog::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (!widget || kind != kEventButtonClicked) return;
  if (widget->id == kYes) FrontEndFlow::ProcessScreenMessages(FrontEndFlow::kPending);
  else if (widget->id == kNo) FrontEndFlow::DiscardPendingMessages();
  else return;
  // Clicks on other controls have already returned, leaving the dialog open.
  FrontEndFlow::CloseCurrentScreen();
}

// The cancel key answers as the name dialog's does.
void ConfirmDialog::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  ProfileNameDialog::Cancel();
}
