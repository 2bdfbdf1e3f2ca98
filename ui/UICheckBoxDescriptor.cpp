/*
 * Holds the defaults of a check box record and maps layout fields to its members. Pictures and
 * font start at -1, which the widget takes as none.
 */
#include "ui/UICheckBoxDescriptor.h"

void UICheckBoxDescriptor::Reset() {
  // The base is reset first, so the values set below are the ones that stand.
  UIKeyedDescriptor::Reset();
  textId = 0;
  textHeight = 0.05f;
  textGap = 0.01f;
  boxWidth = boxHeight = 0.05f;
  checkWidth = checkHeight = 0.05f;
  boxImage = checkImage = -1;
  fontIndex = -1;
  fitText = 0;
  textOnRight = 1;
}

// The layout type is ignored: a field binds to the same member whichever layout asks for it.
UIRecordLayout::FieldRef UICheckBoxDescriptor::Field(int32_t, UIRecordLayout::Field field) {
  using F = UIRecordLayout::Field;
  switch (field) {
    case F::kTextOnRight: return UIRecordLayout::Bind(textOnRight);
    case F::kTextId: return UIRecordLayout::Bind(textId);
    case F::kTextHeight: return UIRecordLayout::Bind(textHeight);
    case F::kTextGap: return UIRecordLayout::Bind(textGap);
    case F::kBoxWidth: return UIRecordLayout::Bind(boxWidth);
    case F::kBoxHeight: return UIRecordLayout::Bind(boxHeight);
    case F::kCheckWidth: return UIRecordLayout::Bind(checkWidth);
    case F::kCheckHeight: return UIRecordLayout::Bind(checkHeight);
    case F::kBoxImage: return UIRecordLayout::Bind(boxImage);
    case F::kCheckImage: return UIRecordLayout::Bind(checkImage);
    case F::kFontIndex: return UIRecordLayout::Bind(fontIndex);
    case F::kFit: return UIRecordLayout::Bind(fitText);
    // A field not listed above yields an empty reference.
    default: return {};
  }
}
