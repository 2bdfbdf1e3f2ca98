#pragma once
#include "ui/UILabel.h"

// A push button: a label that takes clicks. For now it applies its descriptor
// through its base and has no drawing, input or events of its own.
class UIButton : public UILabel {
 public:
  int32_t GetType() const override { return kWidgetButton; }
  bool IsTabStop() const override { return true; }
  void Draw() override {}
};
