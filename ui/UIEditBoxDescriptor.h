#pragma once
#include "ui/UIKeyedDescriptor.h"

// A one-line text entry with selection and caret.
class UIEditBoxDescriptor : public UIKeyedDescriptor<UIWidgetDescriptor, UITextColorKey, 3> {
 public:
  UIEditBoxDescriptor() { Reset(); }
  void Reset() override;
  UIRecordLayout::FieldRef Field(int32_t layoutType, UIRecordLayout::Field field) override;
  using UIWidgetDescriptor::Field;

  Z_Color selectionColor{0xFFFFFFFFu}, caretColor{0xFFFFFFFFu};
  float selectionHeight = 0.05f, caretHeight = 0.05f;
  float marginX = 0.0f, marginY = 0.0f;
  uint8_t password = 0;  // shows a mask character for every character of the text
  uint32_t maxLength = 128;
  float textHeight = 0.03f;
  int32_t backgroundImage = -1, selectionImage = -1, caretImage = -1;
  int32_t fontIndex = -1;
};
