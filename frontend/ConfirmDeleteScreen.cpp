/*
 * Asks for a yes or no and settles the front end's pending messages by the answer, with Escape
 * counting as no.
 */
#include "frontend/ConfirmDeleteScreen.h"

#include "frontend/FrontEndFlow.h"
#include "ui/UIWidget.h"

void ConfirmDeleteScreen::OnShow() {
  UIScreen::OnShow();
  PlayTimeline();
}

// The pending messages are run or discarded before the screen closes, so none are left waiting
// behind it.
void ConfirmDeleteScreen::Answer(bool yes) {
  if (yes) FrontEndFlow::ProcessScreenMessages(FrontEndFlow::kPending);
  else FrontEndFlow::DiscardPendingMessages();
  FrontEndFlow::CloseCurrentScreen();
}

void ConfirmDeleteScreen::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (!widget || kind != kEventButtonClicked) return;
  if (widget->id == kYes) Answer(true);
  else if (widget->id == kNo) Answer(false);
}

void ConfirmDeleteScreen::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  Answer(false);
}
