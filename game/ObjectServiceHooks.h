#pragma once
#include <cstdint>

// Installs the battle's answers to what map objects ask (ObjectServices):
// line of sight and the sight-giver lists from the fog of war, and the
// objects' display copies from the visual object manager, the game camera's
// shake when an object collapses; and what the
// vegetation push grid asks (camera focus, the local player's view of units
// and buildings, the game time).
class ObjectServiceHooks {
 public:
  static constexpr float kCollapseShakeSeconds = 1.0f;
  static constexpr int32_t kCollapseShakeMode = 2;  // fading out
  // Either key action held keeps the object selection when a click misses.
  static constexpr uint32_t kKeepSelectionActionA = 42;
  static constexpr uint32_t kKeepSelectionActionB = 54;

  static void Install();
};
