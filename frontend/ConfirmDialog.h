#pragma once
#include <cstdint>

#include "ui/UIScreen.h"

class UIWidget;

// The modal yes/no dialog of the options frame (screen kind 12): yes runs the
// front end's pending queued steps, no throws them away; either closes it.
class ConfirmDialog : public UIScreen {
 public:
  static constexpr int32_t kYes = 1054, kNo = 1055;

  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnKeyEscape(uint32_t modifiers) override;
};
