/*
 * Fills and copies the settings of a scrolling text list. Single values are reached one at a time
 * through Field, while the item ids and the two bars' nested records have no case there and go
 * through ReadExtras and CopyExtras. A failure in either bar makes those two report false.
 */
#include "ui/UITextListDescriptor.h"

#include "foundation/Z_ByteReader.h"

// The orientation is set here because Reset does not touch the bars. A virtual call in a
// constructor runs this class's own Reset, even for a derived object.
UITextListDescriptor::UITextListDescriptor() {
  children.Add(&verticalBar);
  children.Add(&horizontalBar);
  verticalBar.vertical = 1;
  horizontalBar.vertical = 0;
  Reset();
}

// Repeats the header's initial values so a used descriptor returns to them; change a default in
// both places.
void UITextListDescriptor::Reset() {
  UIKeyedDescriptor::Reset();
  scrollBarOnLeft = textMode = selectOnHover = multiSelect = 0;
  marginX = marginY = 0.0f;
  textHeight = 0.03f;
  rowHeight = 0.05f;
  horizontalAlign = 1;
  verticalAlign = 0;
  backgroundImage = selectionImage = -1;
  fontIndex = -1;
  itemTextIds.Reset(8, 8);
}

// The layout type is ignored, and a field with no case here gives an empty reference.
UIRecordLayout::FieldRef UITextListDescriptor::Field(int32_t, UIRecordLayout::Field field) {
  using F = UIRecordLayout::Field;
  switch (field) {
    case F::kScrollBarOnLeft: return UIRecordLayout::Bind(scrollBarOnLeft);
    case F::kTextMode: return UIRecordLayout::Bind(textMode);
    case F::kSelectOnHover: return UIRecordLayout::Bind(selectOnHover);
    case F::kMultiSelect: return UIRecordLayout::Bind(multiSelect);
    case F::kMarginX: return UIRecordLayout::Bind(marginX);
    case F::kMarginY: return UIRecordLayout::Bind(marginY);
    case F::kTextHeight: return UIRecordLayout::Bind(textHeight);
    case F::kRowHeight: return UIRecordLayout::Bind(rowHeight);
    case F::kHorizontalAlign: return UIRecordLayout::Bind(horizontalAlign);
    case F::kVerticalAlign: return UIRecordLayout::Bind(verticalAlign);
    case F::kBackgroundImage: return UIRecordLayout::Bind(backgroundImage);
    case F::kSelectionImage: return UIRecordLayout::Bind(selectionImage);
    case F::kFontIndex: return UIRecordLayout::Bind(fontIndex);
    default: return {};
  }
}

bool UITextListDescriptor::ReadTextIds(Z_ByteReader& in, Z_ValueList<uint32_t>& ids) {
  uint32_t count = 0;
  if (!in.ReadU32(count) || !in.CanRead(count, 4)) return false;
  // If a read or an append fails midway, the ids already added stay in the list. A count of 0
  // succeeds and adds nothing.
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t textId = 0;
    if (!in.ReadU32(textId) || !ids.AddTail(textId)) return false;
  }
  return true;
}

bool UITextListDescriptor::ReadExtras(Z_ByteReader& in, float version) {
  return ReadTextIds(in, itemTextIds) && verticalBar.ReadRecord(in, version) &&
         horizontalBar.ReadRecord(in, version);
}

bool UITextListDescriptor::CopyExtras(const UIWidgetDescriptor& source) {
  // The cast is unchecked, so source must really be a UITextListDescriptor.
  const UITextListDescriptor& s = static_cast<const UITextListDescriptor&>(source);
  s.itemTextIds.CopyTo(itemTextIds);
  return verticalBar.CopyFrom(s.verticalBar) && horizontalBar.CopyFrom(s.horizontalBar);
}
