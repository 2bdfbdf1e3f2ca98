#include "hud/InterfaceMessageBox.h"

#include <memory>

#include "foundation/Z_String.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"
#include "ui/UIWidget.h"

namespace {

// The screen leaves by itself once its time is up; it never takes input.
// A screen pushed after it (the front end's menu coming up under a message
// about the replay that could not be played) does not hide it: it goes back
// on top.
class MessageScreen : public UIScreen {
 public:
  bool IsInteractive() const override { return false; }
  void StartTiming() { timing_ = false; }
  void Update(uint32_t now) override {
    UIScreen::Update(now);
    if (!timing_) {
      timing_ = true;
      shownAt_ = now;
    } else if (now - shownAt_ >= InterfaceMessageBox::kShowMs) {
      UIManager::RemoveScreen(this);
      return;
    }
    if (UIManager::GetTopScreen() != this) {
      UIManager::RemoveScreen(this);
      UIManager::PushScreen(this);
    }
  }

 private:
  uint32_t shownAt_ = 0;
  bool timing_ = false;
};

std::unique_ptr<MessageScreen>& MessageBoxScreen() {
  static std::unique_ptr<MessageScreen> screen;
  return screen;
}
std::u16string gMessageText;
uint32_t gMessagesShown = 0;

}  // namespace

bool InterfaceMessageBox::Show(const std::u16string& text) {
  gMessageText = text;
  ++gMessagesShown;
  if (!UIManager::IsScreenStackReady()) return false;
  std::unique_ptr<MessageScreen>& screen = MessageBoxScreen();
  if (!screen) {
    screen = std::make_unique<MessageScreen>();
    screen->SetDefinitionIndex(kDefinition);
  }
  // Shown again on top, its time from now.
  if (UIManager::IsScreenShown(screen.get())) UIManager::RemoveScreen(screen.get());
  screen->StartTiming();
  if (!UIManager::PushScreen(screen.get())) return false;
  // The definition is the message dialog's: this box shows none of its
  // buttons, nor its extra control.
  for (UIScreen::ControlNode* n = screen->controls.Head(); n; n = n->next)
    if (n->value->GetType() == kWidgetButton || n->value->id == kExtraControl) n->value->Hide();
  UIWidget* widget = screen->GetControlById(kTextLabel);
  if (!widget || widget->GetType() != kWidgetLabel) return false;
  static_cast<UILabel*>(widget)->SetText(Z_String(gMessageText.c_str()));
  return true;
}

bool InterfaceMessageBox::IsShown() {
  const std::unique_ptr<MessageScreen>& screen = MessageBoxScreen();
  return screen && UIManager::IsScreenShown(screen.get());
}

void InterfaceMessageBox::Hide() {
  std::unique_ptr<MessageScreen>& screen = MessageBoxScreen();
  if (screen && UIManager::IsScreenShown(screen.get())) UIManager::RemoveScreen(screen.get());
}

const std::u16string& InterfaceMessageBox::Text() { return gMessageText; }
uint32_t InterfaceMessageBox::ShownCount() { return gMessagesShown; }

void InterfaceMessageBox::Release() {
  std::unique_ptr<MessageScreen>& screen = MessageBoxScreen();
  if (!screen) return;
  Hide();
  screen->Release();
  screen.reset();
}
