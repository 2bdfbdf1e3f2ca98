#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

class Unit;

// What the manager's bulk operations ask of a unit's orders until the order
// controller exists: the last order issued to each slot (type, point, queue
// mode), whether the unit stands idle, and the movement restarts asked for
// when a walkable surface goes away. The controller replaces it.
class UnitOrderStandIn {
 public:
  static constexpr int32_t kIdle = 0;
  static constexpr int32_t kMove = 4;
  // Queue modes: 0 queue, 1 replace, 2 push to the front.
  struct Order {
    int32_t type = -1;
    Z_Vector point{0.0f, 0.0f, 0.0f, 1.0f};
    int32_t mode = 0;
  };

  // Records the order for the unit's slot; a unit given anything but an idle
  // order is busy until it is given one again.
  static void Issue(const Unit& unit, int32_t type, const Z_Vector& point, int32_t mode);
  // False when the slot was given nothing since the last clear.
  static bool LastOrder(const Unit& unit, Order& out);
  static bool IsIdle(const Unit& unit);
  // The controller's fall handling and the restart of the front movement step.
  static void RequestFall(const Unit& unit);
  static uint32_t FallRequests(const Unit& unit);
  static void Clear(const Unit& unit);
  static void ClearAll();
};
