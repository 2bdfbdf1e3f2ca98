#pragma once
#include <cstdint>

#include "foundation/Z_String.h"
#include "ui/UIScreen.h"

// The message box of the network and online screens (kind 46): a title, a
// text shown twice (over its shadow) and one OK button whose callback runs at
// the click, while the box still plays its closing animation. A particle
// effect plays while it is open.
class OnlineMessageScreen : public UIScreen {
 public:
  static constexpr int32_t kKind = 46;
  static constexpr int32_t kOk = 1059, kTitle = 822, kText = 1738, kTextShadow = 1739, kEffect = 1324;
  // The text table the message texts come from.
  static constexpr uint32_t kTextTable = 5;
  using Callback = void (*)(void* context);

  static OnlineMessageScreen* Instance();

  bool CreateFromDefinition(uint32_t handle) override;
  void Release() override;
  void OnShow() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;

  // The title from the network game screen's own table; a ready title.
  void SetTitle(int32_t textId);
  void SetTitleText(const Z_String& title) { title_ = title; }
  // The text from the message text table.
  void SetText(int32_t textId);
  // A text already filled in.
  void SetReadyText(const Z_String& text) { text_ = text; }
  void SetCallback(Callback onClose, void* context) {
    onClose_ = onClose;
    context_ = context;
  }
  const Z_String& Title() const { return title_; }
  const Z_String& Text() const { return text_; }

 private:
  Z_String title_, text_;
  Callback onClose_ = nullptr;
  void* context_ = nullptr;
};
