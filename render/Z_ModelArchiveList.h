#pragma once
#include <cstdint>

// The engine's list of archives model files come from, searched in order:
// the start-up and every battle load empty it and put the Models archive at
// its head. Holds archive registry handles; 0 is none.
class Z_ModelArchiveList {
 public:
  static constexpr uint32_t kCapacity = 8;

  static void Clear();
  // Appends a handle; false for handle 0, one already listed, or a full list.
  static bool Add(uint32_t handle);
  static uint32_t Count();
  // The handle at a place in the list; 0 past its end.
  static uint32_t At(uint32_t index);
  static uint32_t Head() { return At(0); }
};
