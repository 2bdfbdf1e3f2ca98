/*
 * Describes a picture widget by one image index, taking keyframes, copying and record reading from
 * the keyed base.
 */
#pragma once
#include "ui/UIKeyedDescriptor.h"

// A picture: one UV animation.
class UIImageDescriptor : public UIKeyedDescriptor<UIWidgetDescriptor, UIWidgetKey, 0> {
 public:
  UIImageDescriptor() { Reset(); }
  void Reset() override;
  UIRecordLayout::FieldRef Field(int32_t layoutType, UIRecordLayout::Field field) override;
  using UIWidgetDescriptor::Field;

  int32_t imageIndex = -1;
};
