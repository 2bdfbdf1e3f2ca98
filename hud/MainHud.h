#pragma once
#include <cstdint>

#include "ui/UIScreen.h"

// The battle window of the battle's main panel: selection, command buttons, minimap: for now the screen its
// definition builds, with the base behaviour.
class MainHud : public UIScreen {
 public:
  static constexpr int32_t kDefinition = 5;
};
