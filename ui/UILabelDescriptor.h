#pragma once
#include "ui/UIKeyedDescriptor.h"

// A line or block of text from the screen's text table, with an optional image.
class UILabelDescriptor : public UIKeyedDescriptor<UIWidgetDescriptor, UITextColorKey, 2> {
 public:
  UILabelDescriptor() { Reset(); }
  void Reset() override;
  UIRecordLayout::FieldRef Field(int32_t layoutType, UIRecordLayout::Field field) override;
  using UIWidgetDescriptor::Field;

  uint32_t textId = 0;
  uint32_t horizontalAlign = 1;
  uint32_t verticalAlign = 0;
  float textHeight = 0.05f;
  float marginX = 0.0f, marginY = 0.0f;
  float offsetX = 0.0f, offsetY = 0.0f;
  int32_t imageIndex = -1;
  int32_t fontIndex = -1;
  uint8_t shrinkToFit = 0;
  uint8_t wrap = 0;
};
