#pragma once
#include "ui/UIWidget.h"

// An effect played in the screen's scene. For now it applies its descriptor
// through its base and has no drawing, input or events of its own.
class UIEffect : public UIWidget {
 public:
  int32_t GetType() const override { return kWidgetEffect; }
  bool IsTabStop() const override { return false; }
  bool Is3D() const override { return true; }
};
