#pragma once
#include <cstdint>

#include "ui/UIScreen.h"

// The battle's quit menu (screen definition 11): for now the screen its
// definition builds, with the base behaviour.
class QuitMenuWindow : public UIScreen {
 public:
  static constexpr int32_t kDefinition = 11;
};
