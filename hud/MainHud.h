#pragma once
#include <cstdint>

#include "ui/UIScreen.h"

// The battle window of the battle's main panel: selection, command buttons, minimap: for now the screen its
// definition builds, with the base behaviour.
class MainHud : public UIScreen {
 public:
  static constexpr int32_t kDefinition = 5;

  // The rectangle {x0, y0, x1, y1} the scripts keep the camera in, which the
  // overview map outlines.
  void SetCameraBoundary(const float rect[4]) {
    for (int i = 0; i < 4; ++i) cameraBoundary[i] = rect[i];
  }
  float cameraBoundary[4] = {};
};
