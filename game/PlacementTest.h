#pragma once
#include <cstdint>

// The state the building-placement test keeps between calls: two object
// handles it leaves out of its overlap checks and whether it is ready.
class PlacementTest {
 public:
  static constexpr uint32_t kNoHandle = 0xFFFF;

  // Both excluded handles none; marked ready. Only the first call counts.
  static void Init();
  // Clears the ready mark.
  static void Shutdown();

  static uint32_t excludedHandles[2];
  static uint8_t ready;
};
