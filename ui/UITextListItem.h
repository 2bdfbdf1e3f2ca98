#pragma once
#include <cstdint>

#include "ui/UISprite.h"
#include "ui/UIText.h"

// One element of a text list: the caller's value, its text run (whose
// itemColor is the colour the row returns to when deselected), free data for
// the caller, the selected flag and the row's selection bar.
struct UITextListItem {
  int32_t value = 0;
  UIText text;
  void* userData = nullptr;
  bool selected = false;
  UISprite highlight;
};
