/*
 * Holds the layout values, picture and font indexes and text ids that describe a choice list.
 */
#pragma once
#include "ui/UIKeyedDescriptor.h"

// A set of exclusive choices laid out in columns, one box and text per item.
class UIChoiceListDescriptor : public UIKeyedDescriptor<UIWidgetDescriptor, UITextColorKey, 10> {
 public:
  // A virtual call in a constructor runs this class's own Reset, not one of a class derived from
  // it.
  UIChoiceListDescriptor() { Reset(); }
  void Reset() override;
  // Declaring this overload hides the base's others of the same name; the using line below brings
  // them back.
  UIRecordLayout::FieldRef Field(int32_t layoutType, UIRecordLayout::Field field) override;
  using UIWidgetDescriptor::Field;

  uint32_t itemsPerColumn = 10;
  float itemWidth = 0.1f, itemHeight = 0.05f;
  float boxWidth = 0.03f, boxHeight = 0.03f, markerWidth = 0.03f, markerHeight = 0.03f;
  float insetX = 0.005f, insetY = 0.005f, columnSpacing = 0.005f, rowSpacing = 0.005f, textGap = 0.005f;
  float textHeight = 0.03f;
  int32_t images[3] = {-1, -1, -1};
  int32_t fontIndex = -1;
  uint8_t fit = 0;
  uint8_t boxOnLeft = 1;
  Z_ValueList<uint32_t> itemTextIds;

 protected:
  bool ReadExtras(Z_ByteReader& in, float version) override;
  bool CopyExtras(const UIWidgetDescriptor& source) override;
};
