#pragma once
#include "ui/UIWidget.h"

// The scroll bar that list widgets embed: a value from 0 to 1 and the step
// its arrows move it by. For now it keeps those two and draws nothing.
class UIScrollBar : public UIWidget {
 public:
  int32_t GetType() const override { return kWidgetScrollBar; }
  bool IsTabStop() const override { return false; }

  float GetValue() const { return value; }
  void SetValue(float v) { value = v; }
  float GetStep() const { return step; }
  void SetStep(float s) { step = s; }

  float value = 0.0f;
  float step = 0.1f;
};
