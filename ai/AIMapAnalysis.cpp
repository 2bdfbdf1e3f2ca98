/*
 * Counts updates, censuses and counted objects, and answers null to site and region queries; Reset
 * assigns a fresh object, which clears the owner too, so Init resets first and stores the player
 * afterwards.
 */
#include "ai/AIMapAnalysis.h"

bool AIMapAnalysis::Init(AIPlayer& player) {
  Reset();
  owner = &player;
  return true;
}

void AIMapAnalysis::Reset() { *this = AIMapAnalysis(); }
void AIMapAnalysis::Update() { ++updates; }
void AIMapAnalysis::RefreshSiteAmounts() {}
AIResourceSite* AIMapAnalysis::FindNearestSiteWithOre(const Z_Vector&) { return nullptr; }
AIRegionRecord* AIMapAnalysis::GetRecordAt(const Z_Vector&) { return nullptr; }

void AIMapAnalysis::BeginCensus() {
  ++censuses;
  unitsCounted = buildingsCounted = 0;
}

void AIMapAnalysis::CountUnit(const Unit&, float, float) { ++unitsCounted; }
void AIMapAnalysis::CountBuilding(const Building&, float, float) { ++buildingsCounted; }
