#pragma once
#include <cstdint>

// The movement classes of the game database: each class names the wider
// class it belongs to (-1 ends the chain) and its movement mask. Units of
// two classes may share a route when their chains meet.
class MovementClassTable {
 public:
  // The class's parent; -1 for a root or a class without a record.
  static int32_t ParentOf(int32_t movementClass);
  // The class's movement mask; the default mask 9 without a record.
  static int32_t MaskOf(int32_t movementClass);
  // The first class on a's chain that also lies on b's; a when a = b; -1
  // when no class is shared. A chain that comes back to a class it has
  // passed ends there, so a loop in the data gives an answer, never a hang.
  static int32_t CommonClass(int32_t a, int32_t b);
};
