#pragma once
#include "ui/UITextListDescriptor.h"

// A box showing the chosen item that opens a text list. Its record embeds a
// whole text-list record; only the drop-down's own keyframes animate it (the
// text-list part's are read but never kept by a copy).
class UIDropDownListDescriptor
    : public UIKeyedDescriptor<UITextListDescriptor, UIDropDownListKey, 6, UITextColorKey::kColorCount> {
 public:
  UIDropDownListDescriptor() { Reset(); }
  void Reset() override;
  UIRecordLayout::FieldRef Field(int32_t layoutType, UIRecordLayout::Field field) override;
  using UIWidgetDescriptor::Field;
  bool ReadRecord(Z_ByteReader& in, float version) override;

  uint8_t opensUpward = 0;
  uint8_t buttonOnLeft = 0;
  uint8_t pushEffect = 0;
  float textHeight = 0.03f;
  float listHeight = 0.25f;
  float textMargin = 0.0f;
  float verticalInset = 0.0f;
  float buttonWidth = 0.05f, buttonHeight = 0.05f;
  int32_t images[3] = {-1, -1, -1};
  int32_t fontIndex = -1;

 protected:
  void CopyTypeParts(const UIWidgetDescriptor& source) override;
};
