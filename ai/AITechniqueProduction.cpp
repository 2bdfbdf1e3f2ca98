/*
 * Chooses what a computer player researches next, files the requests that lead there and starts
 * the research in a building. Update picks a technique by weight, and RequestTechnique files it or
 * the buildings and earlier level it still lacks. ResearchTechnique later serves such a request by
 * queueing it where the least work waits. Costs and conditions are worked out anew on each call
 * from the owner's snapshot, the buildings and the technique records. Init must come first:
 * without an owner the planning methods do nothing or answer false or -1.
 */
#include "ai/AITechniqueProduction.h"

#include <algorithm>
#include <cfloat>
#include <vector>

#include "ai/AIPlayer.h"
#include "ai/AIObjectLists.h"
#include "ai/AIQueuedProduction.h"
#include "ai/AIRequest.h"
#include "ai/AIServices.h"
#include "ai/analysis/AISortByScore.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/ProductionQueue.h"
#include "buildings/ProductionRules.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "units/UnitManager.h"

namespace {

// A negative cost counts as 0. Cast directly, -5 would become 4294967291 and nothing could ever
// afford it.
uint32_t TechniqueProductionCost(int32_t v) { return v > 0 ? uint32_t(v) : 0u; }

// The technique's earlier level, which must be researched first (-1 none).
int32_t Prerequisite(const TechniqueTypeRecord& t) { return t.supersededTechnique; }

bool Queued(int32_t player, int32_t technique) {
  AIObjectLists::BuildingCursor c = nullptr;
  for (Building* b = AIObjectLists::FirstBuilding(player, c); b;
       b = AIObjectLists::NextBuilding(player, c))
    if (b->CountQueuedTechnique(technique) > 0) return true;
  return false;
}

// Update uses this to plan no further technique while one is queued in any of the player's
// buildings.
bool AnyTechniqueQueued(int32_t player) {
  AIObjectLists::BuildingCursor c = nullptr;
  for (Building* b = AIObjectLists::FirstBuilding(player, c); b;
       b = AIObjectLists::NextBuilding(player, c))
    if (b->CountQueuedTechniques() > 0) return true;
  return false;
}

bool Known(const Player& p, int32_t technique) { return p.HasTechnique(technique); }

}  // namespace

void AITechniqueProduction::Reset() { owner = nullptr; }

// Category 5 weighs most (1.0) and category 3 least (0.05). The range test keeps a bad category
// from reading outside the table.
float AITechniqueProduction::CategoryWeight(int32_t category) {
  static constexpr float kWeights[11] = {0.9f, 0.3f, 0.1f, 0.05f, 0.7f, 1.0f, 0.8f, 0.5f, 0.4f, 0.6f, 0.2f};
  return category >= 0 && category <= 10 ? kWeights[category] : 0.0f;
}

// Walks back from the wanted technique to the first level that can be researched now and files
// that one with the caller's priority and reason. If C follows B and B follows A, and only A can
// be researched, A is filed, along with any buildings that C and B lack.
void AITechniqueProduction::RequestTechnique(int32_t technique, float priority, int32_t reason, int32_t extra1,
                                             int32_t extra2) {
  if (!owner) return;
  const Player* p = PlayerManager::GetPlayer(owner->playerIndex);
  if (!p) return;
  // A level that is already queued ends the walk with no technique filed, as its research is under
  // way or waiting.
  for (int32_t step = 0; step < kMaxChain && technique != -1 && !Queued(owner->playerIndex, technique); ++step) {
    // Food and ore are not tested here, so a request can be filed before it is affordable;
    // ResearchTechnique tests them when it serves the request.
    if (CanResearch(technique, false)) {
      owner->AddTechniqueRequest(technique, reason, extra1, extra2, priority);
      return;
    }
    const TechniqueTypeRecord* t = ProductionTechnique(technique);
    if (!t) return;
    const Z_Vector at = owner->GetBasePosition(-1);
    // Both missing buildings can be filed in the same step. They take the caller's priority but
    // their own reasons, 7 and 6, and not the caller's extras.
    if (t->researchBuilding != -1 && !BuildingManager::PlayerHasBuildingOfType(owner->playerIndex, t->researchBuilding))
      owner->placer.RequestBuilding(t->researchBuilding, -1, at, priority, 7, -1, 0);
    if (t->requiredBuilding != -1 && !BuildingManager::PlayerHasBuildingOfType(owner->playerIndex, t->requiredBuilding))
      owner->placer.RequestBuilding(t->requiredBuilding, -1, at, priority, 6, -1, 0);
    const int32_t before = Prerequisite(*t);
    // With no unknown earlier level left, there is nothing more to file for this technique.
    if (before == -1 || Known(*p, before)) return;
    technique = before;
  }
}

// Tests whether research could start now. The flag covers food and ore only: power must suffice in
// either case.
bool AITechniqueProduction::CanResearch(int32_t technique, bool checkResources) const {
  if (!owner || technique == -1) return false;
  const TechniqueTypeRecord* t = ProductionTechnique(technique);
  const Player* p = PlayerManager::GetPlayer(owner->playerIndex);
  if (!t || !p) return false;
  const AIPlayer::Snapshot& s = owner->snapshot;
  if (checkResources && (s.food < TechniqueProductionCost(t->foodCost) || s.ore < TechniqueProductionCost(t->oreCost))) return false;
  if (s.power < TechniqueProductionCost(t->powerCost)) return false;
  if (t->researchBuilding == -1 || !BuildingManager::PlayerHasBuildingOfType(owner->playerIndex, t->researchBuilding))
    return false;
  // A negative player level means no limit. Otherwise a player at level 2 is refused a technique
  // that requires level 3.
  if (p->techniqueLevel >= 0 && p->techniqueLevel < t->requiredTechniqueLevel) return false;
  if (Known(*p, technique) || Queued(owner->playerIndex, technique)) return false;
  if (t->requiredBuilding != -1 && !BuildingManager::PlayerHasBuildingOfType(owner->playerIndex, t->requiredBuilding))
    return false;
  return true;
}

// Totals the technique, its buildings and its unknown earlier levels. Population stays 0, as
// nothing adds to it. After a false answer the outputs may hold partial sums and must not be used.
bool AITechniqueProduction::GetTechniqueCost(int32_t technique, float& food, float& ore, float& population,
                                             float& power, float& seconds) const {
  food = ore = population = power = seconds = 0.0f;
  return CostOf(technique, 0, food, ore, population, power, seconds);
}

// Adds to the running totals and calls itself for the earlier level, so 200 food on top of an
// unknown level of 100 gives 300, before any building costs.
bool AITechniqueProduction::CostOf(int32_t technique, int32_t depth, float& food, float& ore, float& population,
                                   float& power, float& seconds) const {
  // A cycle of prerequisites ends here: such a technique cannot be costed.
  if (!owner || depth >= kMaxChain) return false;
  const TechniqueTypeRecord* t = ProductionTechnique(technique);
  const Player* p = PlayerManager::GetPlayer(owner->playerIndex);
  if (!t || !p) return false;
  if (p->techniqueLevel >= 0 && p->techniqueLevel < t->requiredTechniqueLevel) return false;
  if (Known(*p, technique) || Queued(owner->playerIndex, technique)) return false;
  if (!ProductionBuildingType(t->researchBuilding)) return false;
  food += float(TechniqueProductionCost(t->foodCost));
  ore += float(TechniqueProductionCost(t->oreCost));
  power += float(TechniqueProductionCost(t->powerCost));
  // Research time is stored in milliseconds: 45000 adds 45 seconds, and a negative time adds none.
  seconds += float(t->researchTime > 0 ? t->researchTime : 0) * 0.001f;
  if (!owner->placer.AddBuildCosts({t->researchBuilding, t->requiredBuilding}, food, ore, power, seconds))
    return false;
  const int32_t before = Prerequisite(*t);
  // Known and queued earlier levels are skipped here, because the recursive call would answer
  // false for them and spoil the whole total.
  if (before != -1 && !Known(*p, before) && !Queued(owner->playerIndex, before))
    return CostOf(before, depth + 1, food, ore, population, power, seconds);
  return true;
}

// Repeats the full test, now with food and ore, because conditions may have changed since the
// request was filed.
bool AITechniqueProduction::ResearchTechnique(const AIRequest& r) {
  if (!owner || !CanResearch(r.type, true)) return false;
  const TechniqueTypeRecord* t = ProductionTechnique(r.type);
  if (!t) return false;
  Building* best = nullptr;
  uint32_t bestTime = 0xFFFFFFFFu;
  AIObjectLists::BuildingCursor c = nullptr;
  for (Building* b = AIObjectLists::FirstBuilding(owner->playerIndex, c); b;
       b = AIObjectLists::NextBuilding(owner->playerIndex, c)) {
    if (b->GetState() != Building::kComplete || b->IsDeadOrRemoved() || b->IsUpgrading()) continue;
    if (!AIBuildingPlacer::OnUpgradeChain(b->GetType(), t->researchBuilding)) continue;
    // A full queue would refuse the entry: never chosen.
    if (b->Queue().IsFull()) continue;
    const uint32_t queued = b->GetQueuedBuildTimeSum();
    // The strict comparison keeps the first building on a tie: with queue times of 30000, 10000
    // and 10000 the second is chosen.
    if (queued < bestTime) {
      bestTime = queued;
      best = b;
    }
  }
  // Fails when no building qualifies or the queue refuses the entry; nothing is traced then.
  if (!best || !QueueProductionEntry(best, ProductionQueue::kTechnique, r.type)) return false;
  AIServices::Trace("%d researches technique %d at building %u", owner->playerIndex, r.type, unsigned(best->handle));
  return true;
}

// Adds to the caller's totals without clearing them, so several kinds of production can be summed
// into the same variables.
void AITechniqueProduction::AddCommittedCosts(uint32_t& food, uint32_t& ore, uint32_t& power) const {
  if (!owner) return;
  ForEachWaitingProduction(owner->playerIndex, ProductionQueue::kTechnique, [&](auto id) {
    const TechniqueTypeRecord* t = ProductionTechnique(id);
    // Leaves only the lambda: an entry without a record is skipped and the walk goes on.
    if (!t) return;
    food += TechniqueProductionCost(t->foodCost);
    ore += TechniqueProductionCost(t->oreCost);
    power += TechniqueProductionCost(t->powerCost);
  });
}

// Works in two passes. The first collects the techniques that can be costed and the largest value
// of each cost; the second scales each weight by how dear the technique is beside those maxima.
int32_t AITechniqueProduction::ChooseNextTechnique() const {
  if (!owner) return -1;
  const Player* p = PlayerManager::GetPlayer(owner->playerIndex);
  if (!p) return -1;
  struct Candidate {
    int32_t technique;
    float weight, food, ore, power, time;
  };
  std::vector<Candidate> list;
  float maxFood = 0, maxOre = 0, maxPower = 0, maxTime = 0;
  for (int32_t i = 0; i < 70; ++i) {
    const TechniqueTypeRecord* t = ProductionTechnique(i);
    const BuildingTypeRecord* at = t ? ProductionBuildingType(t->researchBuilding) : nullptr;
    // A technique has no side of its own here: it belongs to the side of its research building.
    if (!t || !at || at->side != p->side) continue;
    float food, ore, population, power, seconds;
    if (!GetTechniqueCost(i, food, ore, population, power, seconds)) continue;
    int32_t affected = 0;
    for (int32_t u : t->appliesToUnitTypes) affected += u != -1 ? 1 : 0;
    for (int32_t b : t->appliesToBuildingTypes) affected += b != -1 ? 1 : 0;
    // Each affected type adds 0.01, up to 0.1 for ten or more. Category 0 with four affected types
    // gives 0.9 + 0.04 = 0.94.
    const float weight = CategoryWeight(t->category) + 0.01f * float(std::min(affected, 10));
    list.push_back(Candidate{i, weight, food, ore, power, seconds});
    maxFood = std::max(maxFood, food);
    maxOre = std::max(maxOre, ore);
    maxPower = std::max(maxPower, power);
    maxTime = std::max(maxTime, seconds);
  }
  // When no candidate has a given cost, its ratio is 1 for all of them, which avoids dividing by
  // zero and favours none.
  const auto ratio = [](float v, float largest) { return largest > 0.0f ? std::clamp(v / largest, 0.0f, 1.0f) : 1.0f; };
  for (Candidate& c : list) {
    const float h = std::clamp(
        (ratio(c.food, maxFood) + ratio(c.ore, maxOre) + ratio(c.power, maxPower) + ratio(c.time, maxTime)) * 0.25f,
        0.0f, 1.0f);
    // The factor runs from 0.85 for the dearest to 1.15 for the cheapest. A weight of 0.94 with h
    // at 0.25 becomes 0.94 * 1.075, about 1.01.
    c.weight *= 0.85f + 0.3f * (1.0f - h);
  }
  AISortByScore(list, [](const Candidate& c) { return c.weight; });
  return list.empty() ? -1 : list.front().technique;
}

void AITechniqueProduction::Update() {
  if (!owner || AnyTechniqueQueued(owner->playerIndex)) return;
  // Except in game type 2, research waits until the war parties' deploy count reaches 3.
  if (AIServices::GameType() != 2 && owner->warParties.DeployCount() < 3) return;
  const int32_t next = ChooseNextTechnique();
  // The chosen technique may still lack buildings or an earlier level; RequestTechnique files
  // those instead.
  if (next != -1) RequestTechnique(next, 40.0f, 3, -1, 0);
}
