#pragma once
#include <cstdint>

#include "scene/ObjectHandle.h"

class Unit;

// The handlers of the game commands that give orders to the executing
// player's selected units: construction, garrisons, guards, stand ground,
// attacks, patrols, moves, the unit, building and object targets, flag B of
// orders, the group-movement switch, the selection animation and the
// selection cheer. They run inside the executor on every machine in the same
// turn and always return true: a target that is gone, a record naming
// another player or a coordinate that is not a finite number does nothing.
// Main thread only; lockstep simulation code.
class OrderCommandHandlers {
 public:
  // The opcodes these handlers fill.
  static constexpr uint16_t kOpcodes[] = {9, 10, 11, 15, 16, 17, 18, 19, 20, 21, 35,
                                          36, 37, 38, 40, 64, 65, 69, 70, 71};
  static constexpr float kFreeSearchRadius = 35.0f;
  static constexpr uint32_t kFreeSearchFlags = 39;

  // What the object target asks of the world's objects, which live above
  // this library. Without an entry no object is found.
  struct ObjectQueries {
    // The live object and its position.
    bool (*find)(ObjectHandle object, float& x, float& y, float& z) = nullptr;
    // The unit may work at the object (a load of its side).
    bool (*unitCanWorkAt)(const Unit& unit, ObjectHandle object) = nullptr;
    // The object's resource kind, -1 when it holds none.
    int32_t (*resourceKind)(ObjectHandle object) = nullptr;
    // The object's type marks it as a target of the object-use order.
    bool (*isObjectTarget)(ObjectHandle object) = nullptr;
  };
  static ObjectQueries& Objects();

  // Installs every handler in the executor (null entries removed by Uninstall).
  static void Install();
  static void Uninstall();

  // Units of other players in a selection get no orders while it is on
  // (a battle sets it when it loads; on by default).
  static void SetOwnershipCheck(bool on);
  static bool OwnershipCheck();

  // The record's handler, called by the executor.
  static bool Run(const uint8_t* record, uint32_t length, int32_t player);
};
