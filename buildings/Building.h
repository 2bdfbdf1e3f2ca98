#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"
#include "scene/SightRecord.h"

// The building as the world's queries see it until the building subsystem
// lands: its owner, where it stands, whether it is destroyed, its handle and
// what it sees.
class Building {
 public:
  int32_t owner = 0;
  Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
  uint8_t destroyed = 0;
  ObjectHandle handle = 0;
  SightRecord sight;

  bool IsInactive() const { return object_handle::IsInactive(handle); }
};
