#include "ai/AIBuildingPlacer.h"

#include "ai/AIRequest.h"

bool AIBuildingPlacer::Init(AIPlayer& player) {
  Reset();
  owner = &player;
  return true;
}

void AIBuildingPlacer::Reset() { *this = AIBuildingPlacer(); }
void AIBuildingPlacer::Update() {}

void AIBuildingPlacer::PlaceBuilding(const AIRequest&, bool urgent) {
  ++placed;
  if (urgent) ++placedUrgent;
}

bool AIBuildingPlacer::CanAfford(int32_t, bool* foodShort) const {
  if (foodShort) *foodShort = !affordable && foodIsShort;
  return affordable;
}

void AIBuildingPlacer::AddCommittedCosts(uint32_t&, uint32_t&, uint32_t&) const {}
