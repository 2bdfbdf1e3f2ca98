#pragma once
#include <cstdint>

#include "ui/UIScreen.h"

class UIWidget;

// The question before the program ends (kind 28): quit fades to black, stops
// the music and ends the program once the fade is done; back returns to the
// main menu; Escape ends the program at once.
class QuitConfirmScreen : public UIScreen {
 public:
  static constexpr int32_t kQuit = 497, kBack = 498;
  static constexpr uint32_t kFadeMs = 500;
  static constexpr float kMusicFade = 2.0f;

  void OnShow() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnKeyEscape(uint32_t modifiers) override;
};
