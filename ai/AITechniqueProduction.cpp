#include "ai/AITechniqueProduction.h"

#include "ai/AIRequest.h"

void AITechniqueProduction::Reset() { *this = AITechniqueProduction(); }
void AITechniqueProduction::Update() {}

bool AITechniqueProduction::ResearchTechnique(const AIRequest&) {
  ++asked;
  return serves;
}

void AITechniqueProduction::AddCommittedCosts(uint32_t&, uint32_t&, uint32_t&) const {}
