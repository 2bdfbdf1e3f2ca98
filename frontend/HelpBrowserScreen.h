#pragma once
#include <cstdint>
#include <vector>

#include "ui/UIScreen.h"

class UIWidget;

// The help browser (screen kind 53): a frame with a title, a step back, a
// step forward and a close button over one of the side's two help pages
// (kinds 56-59), which it shows through the front-end flow. Stepping wraps
// at either end. Closing returns to the in-game menu when it was opened from
// there, else to the battle.
class HelpBrowserScreen : public UIScreen {
 public:
  static constexpr int32_t kSidePicture = 1599, kTitle = 1706, kClose = 1408, kBack = 1410, kForward = 1411;

  void Update(uint32_t) override {}
  void OnShow() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnKeyEscape(uint32_t modifiers) override;

  // Steps one page forward (back), wrapping.
  void Step(int32_t direction);
  static void Close();
  int32_t CurrentPage() const { return currentPage_; }
  static HelpBrowserScreen* current;

 private:
  void ShowTitle();
  std::vector<int32_t> pages_;
  std::vector<int32_t> titles_;
  int32_t at_ = 0;
  int32_t currentPage_ = -1;
};

// One help page (kinds 56-59): a still screen; Escape closes the browser.
class HelpPageScreen : public UIScreen {
 public:
  void Update(uint32_t) override {}
  void OnKeyEscape(uint32_t modifiers) override;
};
