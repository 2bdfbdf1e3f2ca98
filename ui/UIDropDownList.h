#pragma once
#include "ui/UIWidget.h"

// A box whose list opens below it. For now it applies its descriptor
// through its base and has no drawing, input or events of its own.
class UIDropDownList : public UIWidget {
 public:
  int32_t GetType() const override { return kWidgetDropDownList; }
};
