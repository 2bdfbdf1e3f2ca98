/*
 * Gives a label record its defaults and resolves a field id to the member that stores it, so a new
 * member needs an entry in both Reset and Field.
 */
#include "ui/UILabelDescriptor.h"

// The constructor runs this as well, so a reset record equals a newly made one.
void UILabelDescriptor::Reset() {
  UIKeyedDescriptor::Reset();
  textId = 0;
  horizontalAlign = 1;
  verticalAlign = 0;
  textHeight = 0.05f;
  marginX = marginY = 0.0f;
  offsetX = offsetY = 0.0f;
  imageIndex = -1;
  fontIndex = -1;
  shrinkToFit = 0;
  wrap = 0;
}

UIRecordLayout::FieldRef UILabelDescriptor::Field(int32_t, UIRecordLayout::Field field) {
  using F = UIRecordLayout::Field;
  switch (field) {
    case F::kTextId: return UIRecordLayout::Bind(textId);
    case F::kHorizontalAlign: return UIRecordLayout::Bind(horizontalAlign);
    case F::kVerticalAlign: return UIRecordLayout::Bind(verticalAlign);
    case F::kTextHeight: return UIRecordLayout::Bind(textHeight);
    case F::kMarginX: return UIRecordLayout::Bind(marginX);
    case F::kMarginY: return UIRecordLayout::Bind(marginY);
    case F::kOffsetX: return UIRecordLayout::Bind(offsetX);
    case F::kOffsetY: return UIRecordLayout::Bind(offsetY);
    case F::kImageIndex: return UIRecordLayout::Bind(imageIndex);
    case F::kFontIndex: return UIRecordLayout::Bind(fontIndex);
    case F::kShrinkToFit: return UIRecordLayout::Bind(shrinkToFit);
    case F::kWrap: return UIRecordLayout::Bind(wrap);
    // A field not listed above gets an empty reference, with no member behind it.
    default: return {};
  }
}
