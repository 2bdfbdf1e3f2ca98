#pragma once
#include <cstdint>

#include "foundation/Z_Color.h"
#include "ui/UISprite.h"
#include "ui/UIText.h"

struct UIListColumnDescriptor;

// One column of a list box: its header title, the separator strip at its
// right edge, where the layout put it and how wide it is. Alignment 1 is
// left, 2 right, anything else centred; it serves the title and the cells.
struct UIListColumn {
  const UIListColumnDescriptor* descriptor = nullptr;
  int32_t textId = -1;
  Z_Color textColor{0xFF000000u};
  bool sortable = false;
  int32_t alignment = -1;
  UISprite separator;
  UIText headerText;
  float x = 0.0f;
  float width = 0.2f;
  // The direction of the last sort by this column.
  bool ascending = false;
};
