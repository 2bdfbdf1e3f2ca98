/*
 * Declares the slider's record, whose members start at their defaults and are filled through the
 * references that Field returns.
 */
#pragma once
#include "ui/UIKeyedDescriptor.h"

// A thumb moved along a track over a number of positions.
class UISliderDescriptor : public UIKeyedDescriptor<UIWidgetDescriptor, UIWidgetKey, 9> {
 public:
  // A virtual call in a constructor runs this class's own Reset, even while a derived object is
  // being built.
  UISliderDescriptor() { Reset(); }
  void Reset() override;
  UIRecordLayout::FieldRef Field(int32_t layoutType, UIRecordLayout::Field field) override;
  using UIWidgetDescriptor::Field;

  uint8_t vertical = 0;
  float travelFraction = 1.0f;
  uint32_t positionCount = 100;
  float thumbWidth = 0.025f;
  float thumbHeight = 0.1f;
  float thumbOffset = 0.0f;
  int32_t trackImage = -1, thumbImage = -1, thumbPressedImage = -1;
};
