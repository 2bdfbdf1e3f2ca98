#pragma once
#include <cstdint>

// The minimap's texture refresh. No minimap is drawn yet: the object counts
// the refreshes the game asks for, forced ones apart, so the game flow runs
// its real road.
class Minimap {
 public:
  // At once when forced, else on every fifth call.
  static void Refresh(bool forced);
  static uint32_t refreshes;
  static uint32_t forcedRefreshes;

 private:
  static uint32_t calls_;
};
