#pragma once
#include "ui/UIScreen.h"

// "Continue" before the logo (screen kind 61): it stands still while the
// front-end flow fades it in from black; its button plays the continue
// sound once and starts the fade to black that leads on.
class ContinueScreen : public UIScreen {
 public:
  static constexpr int32_t kDefinition = 78;
  void Update(uint32_t) override {}
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
};
