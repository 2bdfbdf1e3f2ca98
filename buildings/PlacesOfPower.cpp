/*
 * Keeps one shared list, built empty on the first call.
 */
#include "buildings/PlacesOfPower.h"

std::vector<PlacesOfPower::Place>& PlacesOfPower::List() {
  static std::vector<Place> places;
  return places;
}
