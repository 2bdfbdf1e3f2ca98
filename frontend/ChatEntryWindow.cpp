/*
 * Runs the chat entry line: it takes the keyboard when shown, passes the text to ChatState on
 * Enter and lets up and down browse earlier lines. OnShow pushes an input context that Close pops,
 * so the two must stay paired; Enter, Escape and lost focus all leave through Close. The history
 * and its cursor survive closing, while browsing_ starts afresh at each show.
 */
#include "frontend/ChatEntryWindow.h"

#include "control/GameCamera.h"
#include "control/InputContextStack.h"
#include "frontend/ChatState.h"
#include "hud/InGameInterface.h"
#include "ui/UIEditBox.h"
#include "ui/UIManager.h"

namespace {

std::u16string Text(const UIEditBox& edit) {
  return std::u16string(edit.text.GetWide(), size_t(edit.text.GetLength()));
}

}  // namespace

bool ChatEntryWindow::Create(int32_t definition) {
  edit_ = nullptr;
  if (!UIScreen::Create(definition)) return false;
  UIWidget* widget = GetControlById(kEditBox);
  // The type test is what makes the static_cast below valid.
  if (!widget || widget->GetType() != kWidgetEditBox) return false;
  edit_ = static_cast<UIEditBox*>(widget);
  ShowAllControls();
  EnableAllControls();
  OnScreenResize();
  return true;
}

void ChatEntryWindow::OnShow() {
  UIScreen::OnShow();
  if (edit_) {
    SetFocusControl(edit_);
    edit_->ClearText();
    edit_->SetBackgroundImage(InGameInterface::consoleSide == 2 ? kSide2Look : kSide1Look);
  }
  browsing_ = false;
  GameCamera::Instance().ClearInputState();
  InputContextStack::Push(InputContextStack::kWindow);
}

void ChatEntryWindow::Update(uint32_t now) {
  UIScreen::Update(now);
  if (!UIManager::IsScreenShown(this)) return;
  UIWidget* focus = GetFocusControl();
  // Losing focus altogether closes the window; focus on another kind of control goes back to the
  // edit box.
  if (!focus) Close();
  else if (focus->GetType() != kWidgetEditBox && edit_) SetFocusControl(edit_);
}

void ChatEntryWindow::OnKeyEnter(uint32_t modifiers) {
  UIScreen::OnKeyEnter(modifiers);
  const std::u16string text = edit_ ? Text(*edit_) : std::u16string();
  if (!text.empty()) {
    if (history_.empty()) {
      history_.push_back(text);
    } else if (history_.back() != text) {
      // At the limit the oldest line makes room.
      if (history_.size() >= kHistoryLines) history_.erase(history_.begin());
      history_.push_back(text);
    }
    // Resending a browsed line leaves the cursor there; otherwise it moves to the newest.
    const bool atEqualLine = historyCursor_ >= 0 && size_t(historyCursor_) < history_.size() &&
                             history_[size_t(historyCursor_)] == text;
    if (!atEqualLine) historyCursor_ = int32_t(history_.size()) - 1;
  }
  browsing_ = false;
  // An empty text is passed on too; only the history ignores it.
  ChatState::SendChatLine(text);
  Close();
}

void ChatEntryWindow::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  Close();
}

void ChatEntryWindow::OnKeyUp(uint32_t modifiers) {
  UIScreen::OnKeyUp(modifiers);
  if (history_.empty()) return;
  if (historyCursor_ < 0 || size_t(historyCursor_) >= history_.size()) historyCursor_ = int32_t(history_.size()) - 1;
  // The first press shows the cursor's own line, later ones step back: c, b, a, then a again.
  if (browsing_ && historyCursor_ > 0) --historyCursor_;
  browsing_ = true;
  ShowHistoryLine();
}

void ChatEntryWindow::OnKeyDown(uint32_t modifiers) {
  UIScreen::OnKeyDown(modifiers);
  // Stops at the newest line.
  if (historyCursor_ < 0 || size_t(historyCursor_) + 1 >= history_.size()) return;
  ++historyCursor_;
  browsing_ = true;
  ShowHistoryLine();
}

void ChatEntryWindow::ShowHistoryLine() {
  if (!edit_ || historyCursor_ < 0 || size_t(historyCursor_) >= history_.size()) return;
  const std::u16string& line = history_[size_t(historyCursor_)];
  edit_->SetText(Z_String(line.c_str()));
}

void ChatEntryWindow::Close() {
  // Guards against popping another screen or input context.
  if (UIManager::GetTopScreen() != this) return;
  UIManager::PopScreen();
  InGameInterface::consoleShown = 1;
  InputContextStack::Pop();
}

bool ChatEntryWindow::IsMouseOver() {
  float x = 0.0f, y = 0.0f;
  InGameInterface::GetMouseFraction(x, y);
  return ContainsPoint(x, y);
}
