#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

// The strikes animation events ask of the weather, each a point and three
// values, kept oldest first until the weather takes them. A fixed ring: a
// request finding it full is dropped. Main thread; emptied when a battle ends.
class Weather;

class WeatherStrikeQueue {
 public:
  static constexpr uint32_t kCapacity = 16;
  struct Strike {
    Z_Vector position{};
    uint32_t a = 0, b = 0, c = 0;
  };

  // False (nothing kept) when full.
  static bool Queue(const Z_Vector& position, uint32_t a, uint32_t b, uint32_t c);
  // The oldest request, removed; false when there is none.
  static bool Take(Strike& out);
  static uint32_t Count();
  // Every waiting request becomes a lightning strike at its point, oldest
  // first, as the weather's own strikes are: unforced, so a level without
  // lightning shows none. The three values carry nothing the weather reads.
  // Returns how many were handed over.
  static uint32_t HandOver(Weather& weather);
  static void Clear();
};
