#pragma once
// The game's lights: a fixed array of GameLights given to the light manager
// in place of its own, and the per-frame hand-over of the lights in view to
// the device's slots, highest priority first.
#include <cstdint>

class GameLight;

class LightPool {
 public:
  static constexpr uint32_t kCapacity = 32;

  static void Init();
  static void Free();
  // False when the device refused a light (no free slot left).
  static bool ActivateVisibleLights();
  static bool IsCullingStarted();
  static void SetCullingStarted(bool on);
  static GameLight* Light(uint32_t i);
};
