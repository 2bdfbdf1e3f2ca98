#pragma once
#include <cstdint>

#include "ui/UIScreen.h"

class UIWidget;

// The question before the front end deletes a saved game (kind 13): yes runs
// the delete queued by the load screen, no drops it.
class ConfirmDeleteScreen : public UIScreen {
 public:
  static constexpr int32_t kYes = 621, kNo = 622;

  void OnShow() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnKeyEscape(uint32_t modifiers) override;

 private:
  static void Answer(bool yes);
};
