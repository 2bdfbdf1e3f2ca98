#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

// The interface's fire alerts for the local player's burning objects: up to 8
// markers; an object within 10 units of a marker joins it. Objects are known by
// their 32-bit handles. Interface side only: nothing here touches the simulation.
class FireAlerts {
 public:
  static constexpr int kMaxMarkers = 8;
  static constexpr int kMaxObjects = 64;
  static constexpr float kJoinDistance = 10.0f;

  struct Marker {
    Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
    uint32_t objects = 0;  // 0: marker unused
  };

  // False when the object is already alerted or no marker can take it.
  static bool Add(uint32_t handle, const Z_Vector& position);
  // Drops the object; a marker left without objects goes.
  static void Remove(uint32_t handle);
  static void Clear();
  static bool Contains(uint32_t handle);
  static int MarkerCount();
  static const Marker& MarkerAt(int i);
};
