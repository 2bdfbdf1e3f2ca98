#include "ai/AIUnitProduction.h"

#include "ai/AIRequest.h"

void AIUnitProduction::Reset() { *this = AIUnitProduction(); }
void AIUnitProduction::Update() {}

bool AIUnitProduction::TrainUnit(const AIRequest&) {
  ++asked;
  return serves;
}

bool AIUnitProduction::CanAfford(int32_t) const { return affordable; }
void AIUnitProduction::AddCommittedCosts(uint32_t&, uint32_t&, uint32_t&, uint32_t&) const {}
