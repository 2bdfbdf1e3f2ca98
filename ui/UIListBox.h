#pragma once
#include "ui/UIWidget.h"

// A table of rows under column headers. For now it applies its descriptor
// through its base and has no drawing, input or events of its own.
class UIListBox : public UIWidget {
 public:
  int32_t GetType() const override { return kWidgetListBox; }
};
