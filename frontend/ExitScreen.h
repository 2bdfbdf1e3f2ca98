#pragma once
#include <cstdint>

#include "ui/UIScreen.h"

// The two screens at the program's end (screen kinds 62 and 63): they stand
// still. On the first any button, typed character, Enter or Escape fades to
// the second; on the second the same inputs fade the screen to black, stop
// the music and end the program once the fade is over.
class ExitScreen : public UIScreen {
 public:
  explicit ExitScreen(int32_t kind) : kind_(kind) {}
  void Update(uint32_t) override {}
  void OnLButtonDown(float x, float y, uint32_t modifiers) override;
  void OnRButtonDown(float x, float y, uint32_t modifiers) override;
  void OnMButtonDown(float x, float y, uint32_t modifiers) override;
  void OnChar(uint32_t character) override;
  void OnKeyEnter(uint32_t modifiers) override;
  void OnKeyEscape(uint32_t modifiers) override;
  int32_t Kind() const { return kind_; }

 private:
  void Go();
  int32_t kind_;
  // The end is asked for once.
  bool ending_ = false;
};
