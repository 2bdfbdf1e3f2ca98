#include "buildings/TechniqueManager.h"

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/ProductionRules.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"

namespace {

uint32_t Cost(int32_t v) { return v > 0 ? uint32_t(v) : 0u; }

}  // namespace

void TechniqueManager::Grant(int32_t technique, int32_t player) {
  Player* p = PlayerManager::GetPlayer(player);
  if (!p || technique < 0 || technique >= kTechniqueCount) return;
  if (p->researchedTechniques.BitCount() < uint32_t(kTechniqueCount))
    p->researchedTechniques.Resize(uint32_t(kTechniqueCount), false);
  p->researchedTechniques.Set(uint32_t(technique), true);
}

bool TechniqueManager::PlayerHasTechnique(int32_t technique, int32_t player) {
  const Player* p = PlayerManager::GetPlayer(player);
  return p && p->HasTechnique(technique);
}

bool TechniqueManager::IsResearchDisabled(int32_t) { return false; }

uint32_t GetTechniqueFoodCost(int32_t technique, int32_t) {
  const TechniqueTypeRecord* r = ProductionTechnique(technique);
  return r ? Cost(r->foodCost) : 0;
}

uint32_t GetTechniqueOreCost(int32_t technique, int32_t) {
  const TechniqueTypeRecord* r = ProductionTechnique(technique);
  return r ? Cost(r->oreCost) : 0;
}

uint32_t GetTechniquePowerCost(int32_t technique, int32_t) {
  const TechniqueTypeRecord* r = ProductionTechnique(technique);
  return r ? Cost(r->powerCost) : 0;
}
