#pragma once
#include <cstdint>

// What the object-use orders ask of the world's objects, which live above
// the units. The shell installs the answers; until then, and in tests, the
// defaults noted beside each hold.
struct ObjectUseServices {
  // How far in front of the object a user stands (0).
  float (*useDistance)(uint32_t object) = nullptr;
  // Every work slot of the object holds a unit (false), and the unit handle
  // in one slot (none).
  bool (*allWorkSlotsOccupied)(uint32_t object) = nullptr;
  uint32_t (*workSlotUnit)(uint32_t object, uint32_t slot) = nullptr;
  // The object is used: its animation restarts, its effect and sound play
  // once (nothing).
  void (*trigger)(uint32_t object) = nullptr;

  static ObjectUseServices& Get();
  static void Reset();
};
