#pragma once
#include "ui/UIKeyedDescriptor.h"

// The scroll bar inside a text list, drop-down list or list box: arrows,
// track and thumb (seven animated parts).
class UIScrollBarDescriptor : public UIKeyedDescriptor<UIWidgetDescriptor, UIWidgetKey, 7> {
 public:
  UIScrollBarDescriptor() { Reset(); }
  void Reset() override;
  UIRecordLayout::FieldRef Field(int32_t layoutType, UIRecordLayout::Field field) override;
  using UIWidgetDescriptor::Field;

  uint8_t vertical = 1;
  uint8_t snapToStep = 0;
  float arrowLength = 0.02f;
  float thumbLength = 0.02f;
  float thickness = 0.02f;
  int32_t partAnimations[7] = {-1, -1, -1, -1, -1, -1, -1};
};
