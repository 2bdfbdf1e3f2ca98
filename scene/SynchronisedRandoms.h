#pragma once
#include <cstdint>

#include "foundation/Z_Random.h"

// The generators every machine draws the same numbers from: thirteen purpose
// generators and the general generator, all seeded with the game seed when a
// battle loads. Only simulation code draws from them, in a fixed order; camera,
// sound, interface and effect code keep generators of their own, so a local view
// or setting never shifts the simulation's draws.
class SynchronisedRandoms {
 public:
  static constexpr int kPurposeCount = 13;
  // Purpose generators by use.
  static constexpr int kUnits = 0;       // units: their set-up and sub-model draws
  static constexpr int kHitEffects = 1;  // hit effects on units
  static constexpr int kCreatures = 2;   // ambient creatures
  static constexpr int kMapObjects = 5;  // map objects, burning debris
  static constexpr int kWeather = 8;     // the weather's slow state
  static constexpr int kPlacesOfPower = 11;  // the capture's pick among allied players

  static void Seed(uint32_t seed);
  static Z_Random& General();
  template <int N>
  static Z_Random& Purpose() {
    static_assert(N >= 0 && N < kPurposeCount, "no such purpose generator");
    return *PurposeAt(N);
  }
  // Null outside 0..12.
  static Z_Random* PurposeAt(int n);
};
