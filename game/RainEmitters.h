#pragma once
#include <cstdint>
#include <vector>

#include "terrain/WeatherHooks.h"

class Effect;

// The weather's reach into its rain effect: the first emitter retuned to the
// rain's strength and the view's area, and the live particles of every
// emitter offered for wrapping into their emitter's area and taken back.
// View code: the effects draw only from their own generator.
class RainEmitters {
 public:
  // The first emitter's record gets the particle limit; the spawn key in
  // force at the start of its life gets the interval in whole milliseconds
  // (below 1 or not a number keeps its own), the
  // value as its speed (negative counts 0, the speed variance clamped into
  // 0..2 x speed again) and the area as its box width and height (each at
  // least 0). False when the effect has no emitter.
  static bool TuneFirst(Effect& effect, uint32_t limit, float interval, float value, float extentX,
                        float extentY);
  static uint32_t Count(const Effect& effect);
  // Emitter i's position, its key's area at the start of its life and the
  // world positions of its live particles (held in positions). False for an
  // emitter that is not there.
  static bool Area(Effect& effect, uint32_t i, WeatherHooks::EmitterArea& area, std::vector<Z_Vector>& positions);
  // The positions back into the live particles, in the order Area gave them
  // (nothing may update the effect in between).
  static void TakeBack(Effect& effect, uint32_t i, const WeatherHooks::EmitterArea& area);
};
