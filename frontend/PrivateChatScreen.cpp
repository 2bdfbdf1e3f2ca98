/*
 * Shows the hub's selected conversation and turns the window's buttons into calls on the hub or
 * the front-end flow. Building the window looks up the display list and entry box and creates the
 * log lists, which this class owns and deletes in Release. A pointer got from Log is therefore
 * good until the next Release or rebuild.
 */
#include "frontend/PrivateChatScreen.h"

#include "foundation/Z_String.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/OnlineHubScreen.h"
#include "frontend/ScreenManager.h"
#include "ui/UIEditBox.h"
#include "ui/UITextList.h"
#include "ui/UIWidget.h"

PrivateChatScreen* PrivateChatScreen::Instance() {
  return dynamic_cast<PrivateChatScreen*>(ScreenManager::PeekScreen(OnlineHubScreen::kChatKind));
}

bool PrivateChatScreen::CreateFromDefinition(uint32_t handle) {
  // Deletes the logs of an earlier build; the new ones below would otherwise overwrite their
  // pointers and leak them.
  Release();
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  display_ = dynamic_cast<UITextList*>(GetControlById(kDisplayList));
  entry_ = dynamic_cast<UIEditBox*>(GetControlById(kEntry));
  for (UITextList*& log : logs_) log = new UITextList;
  ShapeLogs();
  return true;
}

void PrivateChatScreen::Release() {
  for (UITextList*& log : logs_) {
    delete log;
    log = nullptr;
  }
  UIScreen::Release();
  display_ = nullptr;
  entry_ = nullptr;
}

// Null for an index outside 0 to 11, and also while the window is not built.
UITextList* PrivateChatScreen::Log(int32_t index) {
  return index >= 0 && index < kLogCount ? logs_[index] : nullptr;
}

void PrivateChatScreen::ShapeLogs() {
  for (UITextList* log : logs_) {
    if (!log) continue;
    // The assignment copies the whole list, rows included, so the Clear has to come after it.
    if (display_) *log = *display_;
    log->Clear();
  }
}

void PrivateChatScreen::OnShow() {
  UIScreen::OnShow();
  if (display_) display_->Clear();
  if (entry_) entry_->ClearText();
}

void PrivateChatScreen::Send() {
  OnlineHubScreen* hub = OnlineHubScreen::Instance();
  if (!hub || !entry_) return;
  const Z_String text = entry_->text;
  hub->SendPrivateMessage(text);
}

void PrivateChatScreen::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (!widget || kind != kEventButtonClicked) return;
  OnlineHubScreen* hub = OnlineHubScreen::Instance();
  switch (widget->id) {
    case kCloseButton:
      // A negative selection means no conversation is open, and the button then does nothing.
      if (hub && hub->Selected() >= 0) hub->CloseConversation(hub->Partner(hub->Selected()));
      break;
    case kSendButton: Send(); break;
    case kLeaveButton: {
      // Only the fade and one step back: the other online screens stay.
      FrontEndFlow::FadeTo(FrontEndFlow::kMultiplayerMenu);
      FrontEndFlow::Payload leave;
      // Holds the leave message back until the fade started above has ended.
      leave.condition = &FrontEndFlow::NoFadeRunning;
      FrontEndFlow::QueueScreenMessage(leave, FrontEndFlow::kLeaveKind, FrontEndFlow::kDerive);
      break;
    }
    default: break;
  }
}

void PrivateChatScreen::OnKeyEnter(uint32_t modifiers) {
  UIScreen::OnKeyEnter(modifiers);
  // Enter sends only from a focused box with text in it; the send button makes neither check.
  if (entry_ && entry_->focused && !entry_->text.IsEmpty()) Send();
}
