#pragma once
#include <cstdint>
#include <vector>

class Building;
struct SightRecord;

// The places of power of the battle: each with its owner and the building on
// it, or, without one, the sight of the object that marks it. The powers
// subsystem fills the list; until then only tests and scripts add to it.
class PlacesOfPower {
 public:
  struct Place {
    Building* building = nullptr;
    const SightRecord* objectSight = nullptr;
    int32_t owner = -1;
  };
  static std::vector<Place>& List();
};
