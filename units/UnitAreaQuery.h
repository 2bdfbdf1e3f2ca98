#pragma once
#include <cstdint>

class Unit;
struct Z_Vector;

// The units and buildings the world's indexes hold in a square about a
// point, gathered into the caller's array in the index's visiting order
// before anyone looks at them, so the caller may run further queries (even
// of the same index) while it walks its own copy.
class UnitAreaQuery {
 public:
  static constexpr uint32_t kMaxUnits = 1000;
  static constexpr uint32_t kMaxBuildings = 512;
  // Live units in the square of half side halfSide; answers the count.
  static uint32_t GatherUnits(const Z_Vector& centre, float halfSide, Unit** out, uint32_t max);
  // The units GatherUnits would hand out that pass the test, in its order,
  // each with the key the test gave it. The test sees every live unit of the
  // square in no set order and must only read; only the units that pass are
  // put in order, which spares a caller that keeps few of many the ordering
  // of the rest.
  using UnitTest = bool (*)(const Unit& unit, void* user, float& key);
  static uint32_t GatherUnitsPassing(const Z_Vector& centre, float halfSide, UnitTest test, void* user, Unit** out,
                                     float* keys, uint32_t max);
  // Building handles in the square.
  static uint32_t GatherBuildings(const Z_Vector& centre, float halfSide, uint32_t* out, uint32_t max);
};
