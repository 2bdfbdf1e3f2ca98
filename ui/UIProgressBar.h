#pragma once
#include "ui/UIWidget.h"

// A bar that fills with progress. For now it applies its descriptor
// through its base and has no drawing, input or events of its own.
class UIProgressBar : public UIWidget {
 public:
  int32_t GetType() const override { return kWidgetProgressBar; }
  bool IsTabStop() const override { return false; }
};
