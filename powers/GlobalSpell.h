#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

// One running (or free) global spell: who cast which type where, the gear
// instance it runs, the thing it made and, for the rock circle, its rocks.
// The 64 records live as long as the program; GlobalSpellManager hands them
// out and takes them back. Things it refers to are handles (or a pool index
// with its use number), resolved at each use, so a stale one counts as gone.
class GlobalSpell {
 public:
  struct Rock {
    ObjectHandle object = object_handle::kNone;
    float height = 0.0f;
    float heightCopy = 0.0f;  // the height the display moves (frames only)
    uint8_t rising = 1;
    uint8_t risingCopy = 1;   // the display's direction (frames only)
    Z_Quaternion orbit;       // turns each tick; the direction from the point
    Z_Quaternion display;     // turns each frame (frames only)
    float speed = 0.0f;       // degrees a tick (orbit), degrees a second (display)
  };

  void Reset();
  bool IsFree() const { return type == -1; }

  int32_t index = 0;
  uint32_t startTime = 0;
  int32_t type = -1;
  uint32_t effect = 0;  // persistent effect (view state; 0 none)
  int32_t caster = -1;
  int32_t gearInstance = -1;
  uint32_t gearUse = 0;  // the instance's use number when it was stored
  ObjectHandle targetUnit = object_handle::kNone;
  ObjectHandle created = object_handle::kNone;
  Z_Vector point{0.0f, 0.0f, 0.0f, 1.0f};
  uint8_t running = 0;
  uint8_t recastableNow = 0;
  uint8_t tickWork = 1;
  uint8_t timed = 0;
  uint32_t remaining = 0;  // ms
  uint32_t lastTick = 0;
  uint32_t lastFrame = 0;
  uint32_t sound = 0;  // looping positional sound (view state; 0 none)
  float minimumHeight = 0.0f;
  float maximumHeight = 0.0f;
  uint8_t bobbing = 0;
  std::vector<Rock> rocks;
};
