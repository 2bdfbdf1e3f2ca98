#pragma once
#include "ui/UIKeyedDescriptor.h"

// A box with a check mark and a text beside it.
class UICheckBoxDescriptor : public UIKeyedDescriptor<UIWidgetDescriptor, UITextColorKey, 8> {
 public:
  UICheckBoxDescriptor() { Reset(); }
  void Reset() override;
  UIRecordLayout::FieldRef Field(int32_t layoutType, UIRecordLayout::Field field) override;
  using UIWidgetDescriptor::Field;

  uint32_t textId = 0;
  float textHeight = 0.05f;
  float textGap = 0.01f;  // between box and text
  float boxWidth = 0.05f, boxHeight = 0.05f;
  float checkWidth = 0.05f, checkHeight = 0.05f;  // centred in the box
  int32_t boxImage = -1, checkImage = -1;
  int32_t fontIndex = -1;
  uint8_t fitText = 0;
  uint8_t textOnRight = 1;
};
