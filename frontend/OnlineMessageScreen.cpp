/*
 * Shows a message box and runs a one-time callback when its OK button is clicked. The title and
 * text are only stored by the setters and reach the labels in OnShow, so they have to be set
 * before the box is shown.
 */
#include "frontend/OnlineMessageScreen.h"

#include "foundation/Z_TextTable.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/FrontEndLooks.h"
#include "frontend/ScreenManager.h"
#include "ui/UIEffect.h"
#include "ui/UILabel.h"
#include "ui/UIWidget.h"

namespace {

void SetLabel(UIScreen* screen, int32_t id, const Z_String& text) {
  // A null control or one of another type fails the cast and is passed over.
  if (auto* label = dynamic_cast<UILabel*>(screen->GetControlById(id))) label->SetText(text);
}

void RunEffect(UIScreen* screen, int32_t id, bool on) {
  auto* effect = dynamic_cast<UIEffect*>(screen->GetControlById(id));
  if (!effect) return;
  if (on) effect->RestartEffect();
  else effect->StopEffect();
}

}  // namespace

OnlineMessageScreen* OnlineMessageScreen::Instance() {
  return dynamic_cast<OnlineMessageScreen*>(ScreenManager::PeekScreen(kKind));
}

bool OnlineMessageScreen::CreateFromDefinition(uint32_t handle) { return UIScreen::CreateFromDefinition(handle); }

void OnlineMessageScreen::Release() { UIScreen::Release(); }

void OnlineMessageScreen::SetTitle(int32_t textId) {
  // Emptied first, so a negative id gives a blank title and not the one of the previous message.
  title_ = Z_String();
  if (textId < 0) return;
  FrontEndLooks::GetScreenText(ScreenManager::GetScreen(FrontEndFlow::kNetworkGame), uint32_t(textId), title_);
}

void OnlineMessageScreen::SetText(int32_t textId) {
  text_ = Z_String();
  if (textId < 0) return;
  // The table is held only for this lookup; each successful Acquire is paired with the Release
  // below.
  Z_TextTable* table = Z_TextTable::Acquire(kTextTable);
  if (!table) return;
  Z_TextTable::GetText(table, uint32_t(textId), text_);
  Z_TextTable::Release(table);
}

void OnlineMessageScreen::OnShow() {
  UIScreen::OnShow();
  SetLabel(this, kTitle, title_);
  SetLabel(this, kText, text_);
  SetLabel(this, kTextShadow, text_);
  RunEffect(this, kEffect, true);
}

void OnlineMessageScreen::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (kind != kEventButtonClicked || !widget || widget->id != kOk) return;
  FrontEndFlow::CloseCurrentScreen();
  RunEffect(this, kEffect, false);
  // The callback runs now, while the box plays its closing animation; it is
  // taken first so a callback that opens another message keeps its own.
  const Callback close = onClose_;
  void* const context = context_;
  // Cleared before the call, so a second click during the closing animation finds no callback to
  // run.
  onClose_ = nullptr;
  context_ = nullptr;
  if (close) close(context);
}
