#pragma once
#include <cstdint>

#include "scene/ObjectHandle.h"

// Units, buildings and map objects keep the indices of the battle gear
// instances attached to them, but the instance pool lives above them. When
// an owner leaves the battle it hands each index back through this link, and
// a unit's removal is announced here; the pool installs the answers at
// start-up (tests install recorders). Without an installed link nothing
// happens.
struct GearInstanceLink {
  // Releases the instance of a pool index that the owner holds (a child first
  // leaves its parent's aura); an index the owner no longer holds is left alone.
  void (*release)(int32_t index, ObjectHandle owner) = nullptr;
  // A unit is taken out of the battle (death or removal).
  void (*unitRemoved)(ObjectHandle unit) = nullptr;

  static void Install(const GearInstanceLink& link);
  static void Uninstall();
  static void Release(int32_t index, ObjectHandle owner);
  static void UnitRemoved(ObjectHandle unit);
};
