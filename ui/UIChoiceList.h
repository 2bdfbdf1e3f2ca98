#pragma once
#include "ui/UIWidget.h"

// One item of a list shown at a time, stepped through with arrows. For now it applies its descriptor
// through its base and has no drawing, input or events of its own.
class UIChoiceList : public UIWidget {
 public:
  int32_t GetType() const override { return kWidgetChoiceList; }
};
