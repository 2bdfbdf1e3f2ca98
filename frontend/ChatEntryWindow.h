#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ui/UIScreen.h"

class UIEditBox;

// The battle's chat entry (screen definition 4), a window of the in-game
// interface: one edit box the typed keys go to while it is open, a history
// of the last lines sent that Up and Down step through, and Enter sending
// the line by its prefix.
class ChatEntryWindow : public UIScreen {
 public:
  static constexpr int32_t kDefinition = 4;
  static constexpr int32_t kEditBox = 191;
  static constexpr size_t kHistoryLines = 16;
  // The edit box's look for side 1 and side 2.
  static constexpr int32_t kSide1Look = 117, kSide2Look = 116;

  // The window's own build: the base build, the edit box (without it the
  // build fails and the window never opens), every control shown and enabled.
  bool Create(int32_t definition) override;
  void OnShow() override;
  void Update(uint32_t now) override;
  void OnKeyEnter(uint32_t modifiers) override;
  void OnKeyEscape(uint32_t modifiers) override;
  void OnKeyUp(uint32_t modifiers) override;
  void OnKeyDown(uint32_t modifiers) override;

  // Only when this is the top screen: off the stack, the console shown again
  // with the battle's input, the window's input context gone.
  void Close();
  // Whether the interface's mouse is over the window.
  bool IsMouseOver();

  const std::vector<std::u16string>& History() const { return history_; }
  int32_t HistoryCursor() const { return historyCursor_; }
  bool Browsing() const { return browsing_; }
  UIEditBox* EditBox() const { return edit_; }

 private:
  void ShowHistoryLine();

  UIEditBox* edit_ = nullptr;
  std::vector<std::u16string> history_;
  int32_t historyCursor_ = -1;
  bool browsing_ = false;
};
