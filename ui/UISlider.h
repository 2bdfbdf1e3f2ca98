#pragma once
#include "ui/UIWidget.h"

// A value picked along a track. For now it applies its descriptor
// through its base and has no drawing, input or events of its own.
class UISlider : public UIWidget {
 public:
  int32_t GetType() const override { return kWidgetSlider; }
};
