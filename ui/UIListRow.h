#pragma once
#include <cstdint>
#include <vector>

#include "ui/UIText.h"

class UIListBox;

// One row of a list box: a text cell per column the box had when the row
// was made (the columns may be replaced later, so cellCount can differ from
// the box's column count), and the band the layout gave it.
struct UIListRow {
  UIListBox* owner = nullptr;
  uint32_t cellCount = 0;
  std::vector<UIText> cells;
  float y = 0.0f;
  float height = 0.0f;
};
