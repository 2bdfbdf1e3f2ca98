#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

class AIPlayer;
class Building;
class Unit;

// A region of the map as the computer player rates it, and a site a base can
// stand on (its index is the base id of the base built there).
struct AIRegionRecord {
  int32_t index = -1;
};
struct AIResourceSite {
  int32_t index = -1;
  Z_Vector position{0.0f, 0.0f, 0.0f, 0.0f};
};

// The computer player's picture of the map: regions, sites, threats, food and
// ore left. Until the analysis is built this keeps the census it is fed and
// answers that it knows no region or site; the world's food and ore, and the
// places of power, are plain values (tests set them).
class AIMapAnalysis {
 public:
  bool Init(AIPlayer& owner);
  void Reset();
  void Update();
  void RefreshSiteAmounts();
  AIResourceSite* FindNearestSiteWithOre(const Z_Vector& position);
  AIRegionRecord* GetRecordAt(const Z_Vector& position);

  // The census: a new count, then every counted unit and building with its
  // attack and defence values.
  void BeginCensus();
  void CountUnit(const Unit& unit, float attack, float defence);
  void CountBuilding(const Building& building, float attack, float defence);

  int32_t CountFreePlacesOfPower() const { return freePlacesOfPower; }
  int32_t CountAlliedPlacesOfPower() const { return alliedPlacesOfPower; }
  float TotalFoodInWorld() const { return totalFood; }
  float TotalOreInWorld() const { return totalOre; }

  AIPlayer* owner = nullptr;
  uint32_t updates = 0;
  uint32_t censuses = 0;
  uint32_t unitsCounted = 0;
  uint32_t buildingsCounted = 0;
  int32_t freePlacesOfPower = 0;
  int32_t alliedPlacesOfPower = 0;
  float totalFood = 1.0f;
  float totalOre = 1.0f;
};
