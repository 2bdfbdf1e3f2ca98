#pragma once
#include "foundation/Z_Quaternion.h"
#include "ui/UIKeyedDescriptor.h"

// An effect played on the screen.
class UIEffectDescriptor : public UIKeyedDescriptor<UIWidgetDescriptor, UIWidgetKey, 13> {
 public:
  UIEffectDescriptor() { Reset(); }
  // Leaves the orientation: only construction sets it.
  void Reset() override;
  UIRecordLayout::FieldRef Field(int32_t layoutType, UIRecordLayout::Field field) override;
  using UIWidgetDescriptor::Field;

  Z_Quaternion orientation;
  int32_t effectIndex = -1;
};
