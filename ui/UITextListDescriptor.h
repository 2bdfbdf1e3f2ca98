#pragma once
#include "ui/UIKeyedDescriptor.h"
#include "ui/UIScrollBarDescriptor.h"

// A scrolling list of text rows with selection. It owns its two scroll bars
// (both entered in children, the vertical one first).
class UITextListDescriptor : public UIKeyedDescriptor<UIWidgetDescriptor, UITextListKey, 4> {
 public:
  UITextListDescriptor();
  // Leaves the scroll bars as they are.
  void Reset() override;
  UIRecordLayout::FieldRef Field(int32_t layoutType, UIRecordLayout::Field field) override;
  using UIWidgetDescriptor::Field;

  // A count and that many text ids appended to ids; a count the bytes left
  // cannot hold is refused first.
  static bool ReadTextIds(Z_ByteReader& in, Z_ValueList<uint32_t>& ids);

  uint8_t scrollBarOnLeft = 0, textMode = 0, selectOnHover = 0, multiSelect = 0;
  float marginX = 0.0f, marginY = 0.0f;
  float textHeight = 0.03f;
  float rowHeight = 0.05f;
  uint32_t horizontalAlign = 1;
  uint32_t verticalAlign = 0;
  int32_t backgroundImage = -1, selectionImage = -1;
  int32_t fontIndex = -1;
  Z_ValueList<uint32_t> itemTextIds;
  UIScrollBarDescriptor verticalBar;
  UIScrollBarDescriptor horizontalBar;

 protected:
  // Item text ids, then the two bars' records.
  bool ReadExtras(Z_ByteReader& in, float version) override;
  bool CopyExtras(const UIWidgetDescriptor& source) override;
};
