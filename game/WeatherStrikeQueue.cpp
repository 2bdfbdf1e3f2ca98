/*
 * Buffers strike requests in one static ring: Queue adds at the tail, Take removes at the head,
 * and HandOver drains it into the weather.
 */
#include "game/WeatherStrikeQueue.h"

#include "terrain/Weather.h"

namespace {

struct Ring {
  WeatherStrikeQueue::Strike strikes[WeatherStrikeQueue::kCapacity];
  uint32_t first = 0;
  uint32_t count = 0;
};

Ring& R() {
  static Ring ring;
  return ring;
}

}  // namespace

bool WeatherStrikeQueue::Queue(const Z_Vector& position, uint32_t a, uint32_t b, uint32_t c) {
  Ring& r = R();
  if (r.count == kCapacity) return false;
  // The first free slot, wrapping at the end: first 14 with count 5 gives 19 % 16 = 3.
  Strike& s = r.strikes[(r.first + r.count) % kCapacity];
  s.position = position;
  s.a = a;
  s.b = b;
  s.c = c;
  ++r.count;
  return true;
}

bool WeatherStrikeQueue::Take(Strike& out) {
  Ring& r = R();
  if (r.count == 0) return false;
  out = r.strikes[r.first];
  r.first = (r.first + 1) % kCapacity;
  --r.count;
  return true;
}

uint32_t WeatherStrikeQueue::HandOver(Weather& weather) {
  uint32_t n = 0;
  for (Strike s; Take(s); ++n) weather.FlashLightning(&s.position, false);
  return n;
}

uint32_t WeatherStrikeQueue::Count() { return R().count; }

void WeatherStrikeQueue::Clear() {
  // Old strikes stay in their slots, unreachable while count is 0.
  R().first = 0;
  R().count = 0;
}
