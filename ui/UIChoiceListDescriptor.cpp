/*
 * Gives the choice list's descriptor its defaults and ties the fields of a layout record to its
 * members. Single values are reached through the bindings that Field hands out. The text ids vary
 * in number, so they have no binding and are read and copied by the two Extras methods.
 */
#include "ui/UIChoiceListDescriptor.h"

#include "ui/UITextListDescriptor.h"

// The same defaults stand as member initialisers in the header; a change to one must be made in
// the other too, since the constructor runs this as well.
void UIChoiceListDescriptor::Reset() {
  UIKeyedDescriptor::Reset();
  itemsPerColumn = 10;
  itemWidth = 0.1f;
  itemHeight = 0.05f;
  boxWidth = boxHeight = markerWidth = markerHeight = 0.03f;
  insetX = insetY = columnSpacing = rowSpacing = textGap = 0.005f;
  textHeight = 0.03f;
  images[0] = images[1] = images[2] = -1;
  fontIndex = -1;
  fit = 0;
  boxOnLeft = 1;
  itemTextIds.Reset(8, 8);
}

// The layout type is ignored, so a field binds to the same member under each layout. Pictures
// count from 1 in the field names and from 0 in the array: kImage3 is images[2]. A field not
// listed here gives an empty reference.
UIRecordLayout::FieldRef UIChoiceListDescriptor::Field(int32_t, UIRecordLayout::Field field) {
  using F = UIRecordLayout::Field;
  switch (field) {
    case F::kItemsPerColumn: return UIRecordLayout::Bind(itemsPerColumn);
    case F::kBoxOnLeft: return UIRecordLayout::Bind(boxOnLeft);
    case F::kItemWidth: return UIRecordLayout::Bind(itemWidth);
    case F::kItemHeight: return UIRecordLayout::Bind(itemHeight);
    case F::kBoxWidth: return UIRecordLayout::Bind(boxWidth);
    case F::kBoxHeight: return UIRecordLayout::Bind(boxHeight);
    case F::kMarkerWidth: return UIRecordLayout::Bind(markerWidth);
    case F::kMarkerHeight: return UIRecordLayout::Bind(markerHeight);
    case F::kInsetX: return UIRecordLayout::Bind(insetX);
    case F::kInsetY: return UIRecordLayout::Bind(insetY);
    case F::kColumnSpacing: return UIRecordLayout::Bind(columnSpacing);
    case F::kRowSpacing: return UIRecordLayout::Bind(rowSpacing);
    case F::kTextGap: return UIRecordLayout::Bind(textGap);
    case F::kTextHeight: return UIRecordLayout::Bind(textHeight);
    case F::kImage1: return UIRecordLayout::Bind(images[0]);
    case F::kImage2: return UIRecordLayout::Bind(images[1]);
    case F::kImage3: return UIRecordLayout::Bind(images[2]);
    case F::kFontIndex: return UIRecordLayout::Bind(fontIndex);
    case F::kFit: return UIRecordLayout::Bind(fit);
    default: return {};
  }
}

// The ids are read by the text list's own reader and the version plays no part, so a change to
// that reader changes this descriptor too.
bool UIChoiceListDescriptor::ReadExtras(Z_ByteReader& in, float) {
  return UITextListDescriptor::ReadTextIds(in, itemTextIds);
}

// The cast is unchecked: the source must be a UIChoiceListDescriptor.
bool UIChoiceListDescriptor::CopyExtras(const UIWidgetDescriptor& source) {
  static_cast<const UIChoiceListDescriptor&>(source).itemTextIds.CopyTo(itemTextIds);
  return true;
}
