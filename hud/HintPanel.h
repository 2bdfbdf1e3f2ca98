#pragma once
#include <cstdint>

#include "ui/UIScreen.h"

// The battle window of the hints: for now the screen its
// definition builds, with the base behaviour.
class HintPanel : public UIScreen {
 public:
  static constexpr int32_t kDefinition = 60;
};
