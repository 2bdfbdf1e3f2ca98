#pragma once
#include <cstdint>

#include "ui/UIScreen.h"

// The battle window of the letterbox bars and the dialogue portraits: for now the screen its
// definition builds, with the base behaviour.
class CinematicWindow : public UIScreen {
 public:
  static constexpr int32_t kDefinition = 57;
};
