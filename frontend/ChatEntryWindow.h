#pragma once
#include <cstdint>

#include "ui/UIScreen.h"

// The battle's chat entry (screen definition 4): for now the screen its
// definition builds, with the base behaviour.
class ChatEntryWindow : public UIScreen {
 public:
  static constexpr int32_t kDefinition = 4;
};
