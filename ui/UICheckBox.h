#pragma once
#include "ui/UIWidget.h"

// A box that turns on and off. For now it applies its descriptor
// through its base and has no drawing, input or events of its own.
class UICheckBox : public UIWidget {
 public:
  int32_t GetType() const override { return kWidgetCheckBox; }
};
