#pragma once
#include <cstdint>

#include "ui/UIScreen.h"

class UIEditBox;
class UITextList;
class UIWidget;

// The private chat window (kind 33): the selected conversation of the
// online hub, its entry box and the buttons to send, close the conversation
// or leave for the multiplayer menu. It holds the hub's twelve conversation
// logs, made with the window and shaped like its display list.
class PrivateChatScreen : public UIScreen {
 public:
  static constexpr int32_t kDisplayList = 781, kEntry = 759, kCloseButton = 1021, kSendButton = 1022,
                           kLeaveButton = 1023;
  static constexpr int32_t kTitles[2] = {1729, 1730};
  static constexpr int32_t kLogCount = 12;

  static PrivateChatScreen* Instance();

  bool CreateFromDefinition(uint32_t handle) override;
  void Release() override;
  void OnShow() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnKeyEnter(uint32_t modifiers) override;

  UITextList* Display() const { return display_; }
  UIEditBox* Entry() const { return entry_; }
  UITextList* Log(int32_t index);
  // Every log takes the display list's look, empty.
  void ShapeLogs();

 private:
  void Send();

  UITextList* display_ = nullptr;
  UIEditBox* entry_ = nullptr;
  UITextList* logs_[kLogCount] = {};
};
