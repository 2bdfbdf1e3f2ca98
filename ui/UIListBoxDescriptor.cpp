/*
 * Ties a list box's stored record to its members and owns the part of it that varies in length.
 * Field hands out a reference to the member behind a layout field, so the reading code needs no
 * knowledge of the class. ReadExtras then takes the column count, that many column blocks and the
 * two bars' records, in that order, and CopyExtras duplicates the same parts from another
 * descriptor.
 */
#include "ui/UIListBoxDescriptor.h"

#include <new>

#include "foundation/Z_ByteReader.h"

UIRecordLayout::FieldRef UIListColumnDescriptor::Field(UIRecordLayout::Field field) {
  using F = UIRecordLayout::Field;
  switch (field) {
    case F::kTextId: return UIRecordLayout::Bind(textId);
    case F::kTextColor: return UIRecordLayout::Bind(textColor);
    case F::kSortable: return UIRecordLayout::Bind(sortable);
    case F::kAlignment: return UIRecordLayout::Bind(alignment);
    default: return {};
  }
}

// The bars are members, so the child list points into this object and owns neither. Their
// orientation is set here and not in this class's Reset.
UIListBoxDescriptor::UIListBoxDescriptor() {
  children.Add(&verticalBar);
  children.Add(&horizontalBar);
  verticalBar.vertical = 1;
  horizontalBar.vertical = 0;
  Reset();
}

void UIListBoxDescriptor::Reset() {
  UIKeyedDescriptor::Reset();
  headerHeight = 0.05f;
  headerTextHeight = 0.03f;
  rowHeight = 0.05f;
  rowTextHeight = 0.03f;
  cellMarginX = cellMarginY = 0.005f;
  columnSpacing = 2;
  sortIndicatorWidth = sortIndicatorHeight = 0.025f;
  sortIndicatorMargin = 0.01f;
  furtherSize = 0.01f;
  columnScroll = 1;
  furtherFlag = 0;
  selectionDisabled = 0;
  for (int32_t& i : images) i = -1;
  fontIndex = -1;
  // Array and count are cleared together, since loops over the columns trust the count.
  columns.reset();
  columnCount = 0;
}

UIRecordLayout::FieldRef UIListBoxDescriptor::Field(int32_t, UIRecordLayout::Field field) {
  using F = UIRecordLayout::Field;
  switch (field) {
    case F::kHeaderHeight: return UIRecordLayout::Bind(headerHeight);
    case F::kHeaderTextHeight: return UIRecordLayout::Bind(headerTextHeight);
    case F::kRowHeight: return UIRecordLayout::Bind(rowHeight);
    case F::kRowTextHeight: return UIRecordLayout::Bind(rowTextHeight);
    case F::kCellMarginX: return UIRecordLayout::Bind(cellMarginX);
    case F::kCellMarginY: return UIRecordLayout::Bind(cellMarginY);
    case F::kColumnSpacing: return UIRecordLayout::Bind(columnSpacing);
    case F::kSortIndicatorWidth: return UIRecordLayout::Bind(sortIndicatorWidth);
    case F::kSortIndicatorHeight: return UIRecordLayout::Bind(sortIndicatorHeight);
    case F::kSortIndicatorMargin: return UIRecordLayout::Bind(sortIndicatorMargin);
    case F::kFurtherSize: return UIRecordLayout::Bind(furtherSize);
    case F::kColumnScroll: return UIRecordLayout::Bind(columnScroll);
    case F::kFurtherFlag: return UIRecordLayout::Bind(furtherFlag);
    case F::kSelectionDisabled: return UIRecordLayout::Bind(selectionDisabled);
    case F::kFontIndex: return UIRecordLayout::Bind(fontIndex);
    default: break;
  }
  // The image fields must stay consecutive and in order: kImage3 minus kImage1 is 2 and binds
  // images[2].
  if (field >= F::kImage1 && field <= F::kImage6) return UIRecordLayout::Bind(images[field - F::kImage1]);
  return {};
}

bool UIListBoxDescriptor::ReadExtras(Z_ByteReader& in, float version) {
  uint32_t count = 0;
  // The count comes from the data, so it is checked against the stored column size before it sizes
  // an allocation. Zero is valid and leads straight to the bars.
  if (!in.ReadU32(count) || !in.CanRead(count, UIListColumnDescriptor::kStoredSize)) return false;
  if (count) {
    columns.reset(new (std::nothrow) UIListColumnDescriptor[count]);
    if (!columns) return false;
    // Set before the blocks are read, so a false return can leave later columns with their initial
    // values.
    columnCount = count;
    for (uint32_t i = 0; i < count; ++i) {
      UIListColumnDescriptor& c = columns[i];
      if (!UIRecordLayout::ReadBlock(in, UIRecordLayout::Column(),
                                     [&c](UIRecordLayout::Field f) { return c.Field(f); }))
        return false;
    }
  }
  return verticalBar.ReadRecord(in, version) && horizontalBar.ReadRecord(in, version);
}

bool UIListBoxDescriptor::CopyExtras(const UIWidgetDescriptor& source) {
  // The cast is unchecked: the source must be a list box descriptor.
  const UIListBoxDescriptor& s = static_cast<const UIListBoxDescriptor&>(source);
  if (s.columnCount) {
    columns.reset(new (std::nothrow) UIListColumnDescriptor[s.columnCount]);
    if (!columns) return false;
    columnCount = s.columnCount;
    // Copied element by element, so each descriptor owns its own array.
    for (uint32_t i = 0; i < columnCount; ++i) columns[i] = s.columns[i];
  }
  return verticalBar.CopyFrom(s.verticalBar) && horizontalBar.CopyFrom(s.horizontalBar);
}
