/*
 * Holds the battle's wind in one shared instance, created on first use.
 */
#include "game/Weather.h"

Weather& Weather::Instance() {
  static Weather weather;
  return weather;
}

void Weather::Clear() {
  windSpeed_ = 0;
  windDirection_ = Z_Vector{};
}
