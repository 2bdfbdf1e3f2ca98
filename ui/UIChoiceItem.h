#pragma once
#include <cstdint>

#include "ui/UISprite.h"
#include "ui/UIText.h"

// One choice of a choice list: the text table id its text came from, the
// text and the box the marker is drawn over when it is the selection.
struct UIChoiceItem {
  int32_t textId = -1;
  UIText text;
  UISprite box;
};
