#pragma once
#include <memory>

#include "ui/UIKeyedDescriptor.h"
#include "ui/UIScrollBarDescriptor.h"

// One column of a list box.
struct UIListColumnDescriptor {
  static constexpr uint64_t kStoredSize = 16;

  int32_t textId = -1;
  Z_Color textColor{0xFF000000u};
  uint8_t sortable = 1;
  uint32_t alignment = 1;

  UIRecordLayout::FieldRef Field(UIRecordLayout::Field field);
};

// A table of rows under a header of columns, with sorting. It owns its
// columns and its two scroll bars (vertical first in children).
class UIListBoxDescriptor : public UIKeyedDescriptor<UIWidgetDescriptor, UIListBoxKey, 5> {
 public:
  UIListBoxDescriptor();
  // Frees the columns; leaves the scroll bars as they are.
  void Reset() override;
  UIRecordLayout::FieldRef Field(int32_t layoutType, UIRecordLayout::Field field) override;
  using UIWidgetDescriptor::Field;

  float headerHeight = 0.05f;
  float headerTextHeight = 0.03f;
  float rowHeight = 0.05f;
  float rowTextHeight = 0.03f;
  float cellMarginX = 0.005f, cellMarginY = 0.005f;
  uint32_t columnSpacing = 2;  // pixels
  float sortIndicatorWidth = 0.025f, sortIndicatorHeight = 0.025f;
  float sortIndicatorMargin = 0.01f;
  float furtherSize = 0.01f;  // negative values are ignored by the list box
  uint8_t columnScroll = 1;
  uint8_t furtherFlag = 0;
  uint8_t selectionDisabled = 0;
  int32_t images[6] = {-1, -1, -1, -1, -1, -1};
  int32_t fontIndex = -1;
  uint32_t columnCount = 0;
  std::unique_ptr<UIListColumnDescriptor[]> columns;
  UIScrollBarDescriptor verticalBar;
  UIScrollBarDescriptor horizontalBar;

 protected:
  // The columns, then the two bars' records.
  bool ReadExtras(Z_ByteReader& in, float version) override;
  bool CopyExtras(const UIWidgetDescriptor& source) override;
};
