/*
 * Shows one message at a time and turns buttons, Enter and Escape into one of two callbacks. The
 * owner sets mode, text, callbacks and modality; every answer then goes through Answer, which runs
 * the callback and closes a modal dialog. A serial number, raised by each show and each mode
 * change, tells Answer whether the callback has put up something new. Showing pushes the menu
 * input context, so whoever takes the dialog down must pop it.
 */
#include "frontend/MessageDialog.h"

#include "control/InputContextStack.h"
#include "foundation/Z_String.h"
#include "foundation/Z_TextTable.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"
#include "ui/UIWidget.h"

int32_t (*MessageDialog::localSideHook)() = nullptr;

namespace {

constexpr int32_t kButtonIds[4] = {MessageDialog::kOkButton, MessageDialog::kYesButton, MessageDialog::kNoButton,
                                   MessageDialog::kSingleButton};

void ShowControl(UIWidget* control, bool on) {
  if (!control) return;
  if (on) {
    control->Show();
    control->Enable();
  } else {
    control->Hide();
    control->Disable();
  }
}

}  // namespace

MessageDialog::MessageDialog() { SetDefinitionIndex(kDefinition); }

// The dialog goes before the interface does: its pictures and definition go
// back while the caches exist.
MessageDialog::~MessageDialog() { Release(); }

bool MessageDialog::CreateFromDefinition(uint32_t handle) {
  // Cleared before the base build, so a failed build leaves no pointers to old controls.
  for (UIWidget*& b : buttons_) b = nullptr;
  text_ = extra_ = nullptr;
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  for (int i = 0; i < 4; ++i) buttons_[i] = GetControlById(kButtonIds[i]);
  text_ = GetControlById(kTextLabel);
  extra_ = GetControlById(kExtraControl);
  return true;
}

void MessageDialog::Release() {
  UIScreen::Release();
  for (UIWidget*& b : buttons_) b = nullptr;
  text_ = extra_ = nullptr;
}

void MessageDialog::OnShow() {
  UIScreen::OnShow();
  ++serial_;
  ShowExtra(false);
  // Each show goes back to side 1, so another look has to be set after the dialog is shown.
  ApplyDialogSideLook(*this, 1);
  // Keys reach the menus, not the game, while the dialog is up.
  InputContextStack::Push(InputContextStack::kMenus);
}

void MessageDialog::SetMode(int32_t mode) {
  ++serial_;
  // Every button goes off first, so only those of the new mode are left; an unknown mode shows
  // none.
  for (UIWidget* b : buttons_) ShowControl(b, false);
  mode_ = mode;
  if (mode == kOk) {
    ShowControl(buttons_[0], true);
  } else if (mode == kYesNo) {
    ShowControl(buttons_[1], true);
    ShowControl(buttons_[2], true);
  } else if (mode == kSingle) {
    ShowControl(buttons_[3], true);
  }
}

void MessageDialog::SetText(const std::u16string& text) {
  if (auto* label = dynamic_cast<UILabel*>(text_)) label->SetText(Z_String(text.c_str()));
}

std::u16string MessageDialog::TextOf(int32_t id) {
  // The table comes with the build.
  EnsureCreated();
  Z_String text;
  // A negative id, a missing table and an unknown text all give an empty string.
  if (id < 0 || !GetTextTable() || !Z_TextTable::GetText(GetTextTable(), uint32_t(id), text)) return {};
  return text.GetWide();
}

void MessageDialog::SetCallbacks(Callback first, Callback second) {
  first_ = first;
  second_ = second;
}

void MessageDialog::ShowExtra(bool on) {
  if (!extra_) return;
  if (on) extra_->Show();
  else extra_->Hide();
}

void MessageDialog::SetSideLook(bool useLocalSide) {
  ApplyDialogSideLook(*this, useLocalSide && localSideHook ? localSideHook() : 1);
}

void MessageDialog::Answer(Callback callback, int32_t controlId) {
  // If the serial is 7 here and the callback sets up another message, SetMode makes it 8; the
  // mismatch below then leaves the new message shown and still modal.
  const uint32_t serial = serial_;
  if (callback) callback(controlId);
  // Read after the callback, which may have changed it.
  if (!modal_) return;
  // The callback took the dialog down itself, or put the next message up:
  // that one stays, with its own flags.
  if (serial_ != serial || !UIManager::IsScreenShown(this)) return;
  modal_ = false;
  UIManager::RemoveScreen(this);
  InputContextStack::Pop();
}

void MessageDialog::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (kind != kEventButtonClicked || !widget) return;
  switch (widget->id) {
    case kOkButton:
    case kYesButton: Answer(first_, widget->id); break;
    case kNoButton:
    case kSingleButton: Answer(second_, widget->id); break;
    default: break;
  }
}

void MessageDialog::OnKeyEnter(uint32_t modifiers) {
  UIScreen::OnKeyEnter(modifiers);
  // Enter confirms whatever the mode (the single button's callback is the
  // second, so Enter runs none there).
  Answer(first_, mode_ == kOk ? kOkButton : kYesButton);
}

void MessageDialog::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  // The OK mode has only the first callback, so Escape acts like OK there; in the other modes it
  // takes the second.
  if (mode_ == kOk) Answer(first_, kOkButton);
  else Answer(second_, mode_ == kYesNo ? kNoButton : kSingleButton);
}

void ApplyDialogSideLook(UIScreen& screen, int32_t side) {
  static constexpr int32_t kPairs[3][2] = {{440, 928}, {441, 929}, {442, 927}};
  // Side 1 turns 928 into 440, and any other side turns 440 into 928. No number occurs in two
  // pairs, so an image is never swapped twice and repeating a call changes nothing.
  const int from = side == 1 ? 1 : 0, to = side == 1 ? 0 : 1;
  for (UIScreen::ControlNode* n = screen.controls.Head(); n; n = n->next) {
    UIWidget* w = n->value;
    for (const auto& pair : kPairs) {
      if (auto* image = dynamic_cast<UIImage*>(w)) {
        if (image->imageIndex == pair[from]) image->SetImageIndex(pair[to]);
      } else if (auto* label = dynamic_cast<UILabel*>(w)) {
        if (label->imageIndex == pair[from]) label->SetImageIndex(pair[to]);
      }
    }
  }
  // Rewinding first makes the step for side 2 count from the start, so repeated calls land on the
  // same mark.
  screen.RewindTimeline();
  if (side == 2) screen.SkipToNextTimedEntry();
  screen.PlayTimeline();
  screen.ApplyTimelinePosition();
  screen.StopTimeline();
}
