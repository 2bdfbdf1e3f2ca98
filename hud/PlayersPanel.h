#pragma once
#include <cstdint>

#include "ui/UIScreen.h"

// The battle window of the players' list of a skirmish: for now the screen its
// definition builds, with the base behaviour.
class PlayersPanel : public UIScreen {
 public:
  static constexpr int32_t kDefinition = 73;
};
