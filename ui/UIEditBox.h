#pragma once
#include "ui/UIWidget.h"

// A line of text the player types. For now it applies its descriptor
// through its base and has no drawing, input or events of its own.
class UIEditBox : public UIWidget {
 public:
  int32_t GetType() const override { return kWidgetEditBox; }
};
