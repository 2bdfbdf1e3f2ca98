#pragma once
#include <cstdint>

#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Vector.h"

// One request to stand a building of a type at a pose: what every placing
// caller (a builder's arrival, the battle set-up, the local cursor, a
// computer player) fills before asking the owner's validator. Init fills it
// from the type; the caller may then set the option bytes.
struct BuildingPlacement {
  // The type's footprint in the building's own frame.
  Z_OrientedBox footprint;
  // The point every candidate faces while faceToward is set.
  Z_Vector faceTowardPoint{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
  // Radians about the vertical axis.
  float angle = 0.0f;
  uint8_t faceToward = 0;
  // From the local player's interface: buildings are known only as that
  // player remembers them, units only while seen.
  uint8_t fromInterface = 0;
  uint8_t requiresCorruption = 0;
  uint8_t requiresTerritory = 0;
  // The object type the building must stand on, -1 none.
  int32_t siteObjectType = -1;
  uint8_t deferCorruption = 0;
  uint8_t deferTerritory = 0;
  uint8_t stopAtNearMiss = 0;

  // The type's requirements and the footprint of its model (point 0 of
  // attachment set 6, in the model's scale), the pose given. False, with the
  // footprint empty, for a type without a record or a model footprint; the
  // requirements are filled whenever the record exists.
  bool Init(int32_t buildingType, const Z_Vector& at, float radians, bool interface);

  // The footprint of a type's model; false without a record, a render context
  // or the footprint point. The widest such footprint sizes the cell marks.
  static bool TypeFootprint(int32_t buildingType, Z_OrientedBox& out);
};
