#pragma once
#include "ui/UIKeyedDescriptor.h"

// A bar filled to a fraction over its track.
class UIProgressBarDescriptor : public UIKeyedDescriptor<UIWidgetDescriptor, UIProgressBarKey, 11> {
 public:
  UIProgressBarDescriptor() { Reset(); }
  void Reset() override;
  UIRecordLayout::FieldRef Field(int32_t layoutType, UIRecordLayout::Field field) override;
  using UIWidgetDescriptor::Field;

  uint8_t vertical = 0;
  uint8_t fromEnd = 0;
  int32_t fillImage = -1, trackImage = -1;
};
