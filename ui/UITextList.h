#pragma once
#include "ui/UIWidget.h"

// A scrolling list of text rows. For now it applies its descriptor
// through its base and has no drawing, input or events of its own.
class UITextList : public UIWidget {
 public:
  int32_t GetType() const override { return kWidgetTextList; }
};
