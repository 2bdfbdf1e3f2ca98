#pragma once
#include <cstdint>

#include "ui/UIScreen.h"

// The battle window of the tooltips of the battle's panels: for now the screen its
// definition builds, with the base behaviour.
class TooltipWindow : public UIScreen {
 public:
  static constexpr int32_t kDefinition = 10;
};
