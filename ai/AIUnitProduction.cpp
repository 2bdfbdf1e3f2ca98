/*
 * Judges whether a computer player can train a unit type, prices the type together with the
 * buildings it still lacks, and puts the order into a building's queue. RequestUnit files a unit
 * request once CanTrain passes without the resource test, and otherwise asks the owner's placer
 * for the missing buildings; TrainUnit later repeats CanTrain with resources before it queues.
 * GetPlannedUnitCost and PlanUnit do the same work against a BuildingPlan, where nothing is built
 * or paid. The shared state is the owner pointer, so Init has to come first, and without an owner
 * these calls refuse or do nothing.
 */
#include "ai/AIUnitProduction.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ai/AIPlayer.h"
#include "ai/AIObjectLists.h"
#include "ai/AIQueuedProduction.h"
#include "ai/AIRequest.h"
#include "ai/AIServices.h"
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

// A negative record value counts as 0; converted directly to unsigned it would become a huge cost
// that no stock could meet.
uint32_t UnitProductionCost(int32_t v) { return v > 0 ? uint32_t(v) : 0u; }

// The population a type takes: its cost less its relief, never below 0.
uint32_t PopulationNeed(const UnitTypeRecord& r) {
  // The comparison comes before the subtraction so the result cannot wrap: cost 3 with relief 1
  // takes 2, cost 1 with relief 2 takes 0.
  return r.populationCost > 0 && r.populationCost > r.populationRelief ? uint32_t(r.populationCost - r.populationRelief)
                                                                       : 0u;
}

// The base id must equal the building's groupTag exactly, and -1 is no wildcard here. Unfinished
// buildings do not count, while an upgraded form of the type does, through OnUpgradeChain.
bool HasBuildingAtBase(int32_t player, int32_t type, int32_t baseId) {
  AIObjectLists::BuildingCursor c = nullptr;
  for (Building* b = AIObjectLists::FirstBuilding(player, c); b;
       b = AIObjectLists::NextBuilding(player, c))
    if (b->GetState() == Building::kComplete && b->groupTag == baseId &&
        AIBuildingPlacer::OnUpgradeChain(b->GetType(), type))
      return true;
  return false;
}

}  // namespace

void AIUnitProduction::Reset() { owner = nullptr; }

// Scans building types in ascending number, so the lowest matching type wins. Upgrades are
// skipped, which means the answer is the base form: callers that look for a real building have to
// accept its upgrades too, as HasBuildingAtBase does.
int32_t AIUnitProduction::TrainingBuildingType(int32_t unitType) {
  const UnitTypeRecord* u = ProductionUnitType(unitType);
  if (!u) return -1;
  for (int32_t t = 0; t < Building::kTypeCount; ++t) {
    const BuildingTypeRecord* b = ProductionBuildingType(t);
    if (!b || b->upgradedFrom != -1 || b->side != u->field1) continue;
    for (int32_t x : {b->trainable0, b->trainable1, b->trainable2, b->trainable3, b->trainable4, b->trainable5})
      if (x == unitType) return t;
  }
  return -1;
}

// Either the unit or its missing buildings are requested, not both. When buildings are missing the
// unit itself is not remembered, so the caller has to ask again once they stand.
void AIUnitProduction::RequestUnit(int32_t unitType, int32_t baseId, const Z_Vector& position, float priority,
                                   int32_t reason, int32_t extra1, int32_t extra2) {
  if (!owner || unitType == -1 || !owner->IsSwitchOn(AIPlayer::kTraining)) return;
  // Resources are left out because a request may wait for them; TrainUnit tests them when the
  // request is served.
  if (CanTrain(unitType, baseId, false)) {
    owner->AddUnitRequest(unitType, baseId, position, reason, extra1, extra2, priority);
    return;
  }
  const UnitTypeRecord* u = ProductionUnitType(unitType);
  if (!u) return;
  const int32_t player = owner->playerIndex;
  const int32_t trainer = TrainingBuildingType(unitType);
  // The trainer must stand at the requested base, whereas a prerequisite counts anywhere the
  // player owns one, hence base -1 for those. Building requests rank one above the unit they
  // serve: a unit at 90 asks for its buildings at 91.
  if (trainer != -1 && !HasBuildingAtBase(player, trainer, baseId))
    owner->placer.RequestBuilding(trainer, baseId, position, priority + 1.0f, 5, -1, 0);
  for (int32_t p : {u->prerequisite0, u->prerequisite1, u->prerequisite2})
    if (p != -1 && !BuildingManager::PlayerHasBuildingOfType(player, p))
      owner->placer.RequestBuilding(p, -1, owner->GetBasePosition(-1), priority + 1.0f, 5, -1, 0);
}

// The tests that concern stock read the owner's snapshot, not the live player. With checkResources
// false, food, ore and population are ignored, but power, permissions, level, uniqueness and
// buildings still decide.
bool AIUnitProduction::CanTrain(int32_t unitType, int32_t baseId, bool checkResources) const {
  if (!owner || unitType == -1) return false;
  const UnitTypeRecord* u = ProductionUnitType(unitType);
  const Player* p = PlayerManager::GetPlayer(owner->playerIndex);
  if (!u || !p) return false;
  const AIPlayer::Snapshot& s = owner->snapshot;
  if (checkResources) {
    if (s.food < UnitProductionCost(u->cost1) || s.ore < UnitProductionCost(u->cost2)) return false;
    if (PopulationNeed(*u) > s.population) return false;
  }
  if (u->withheldFromComputer) return false;
  // Power is tested even when checkResources is false, so a type whose power is not yet there is
  // not requested at all.
  if (s.power < UnitProductionCost(u->cost3)) return false;
  // A type that no building of its side trains can never be served: its
  // request would stay at the head of the queue and hold back every lower one.
  const int32_t trainer = TrainingBuildingType(unitType);
  if (trainer == -1 || !HasBuildingAtBase(owner->playerIndex, trainer, baseId)) return false;
  if (!owner->MayTrainUnitType(unitType) || !UnitManager::IsUnitTypeEnabled(owner->playerIndex, unitType) ||
      !UnitManager::IsUnitTypeEnabledGlobally(unitType))
    return false;
  // A player without a level (-1) is held to none.
  if (p->techniqueLevel >= 0 && p->techniqueLevel < u->levelNeeded) return false;
  // A unique type counts as taken from the moment one is in training; testing living units alone
  // would let a second one be queued meanwhile.
  if (u->uniqueFlag && (UnitManager::CountUnitsOfType(owner->playerIndex, unitType) > 0 ||
                        BuildingManager::CountUnitsInTraining(unitType, owner->playerIndex) > 0))
    return false;
  // A prerequisite of -1 is an empty slot and is passed over.
  for (int32_t pre : {u->prerequisite0, u->prerequisite1, u->prerequisite2})
    if (pre != -1 && !BuildingManager::PlayerHasBuildingOfType(owner->playerIndex, pre)) return false;
  return true;
}

// The outputs are cleared first, so the refusals before the building costs leave them all at 0.
// Food, ore, power and time include what AddBuildCosts adds, while population is the unit's own
// need.
bool AIUnitProduction::GetUnitCost(int32_t unitType, float& food, float& ore, float& population, float& power,
                                   float& seconds) const {
  food = ore = population = power = seconds = 0.0f;
  if (!owner || unitType == -1) return false;
  const UnitTypeRecord* u = ProductionUnitType(unitType);
  if (!u || u->withheldFromComputer || !owner->MayTrainUnitType(unitType) ||
      !UnitManager::IsUnitTypeEnabled(owner->playerIndex, unitType) || !UnitManager::IsUnitTypeEnabledGlobally(unitType))
    return false;
  const int32_t trainer = TrainingBuildingType(unitType);
  if (trainer == -1) return false;
  food = float(UnitProductionCost(u->cost1));
  ore = float(UnitProductionCost(u->cost2));
  power = float(UnitProductionCost(u->cost3));
  population = float(PopulationNeed(*u));
  // The record holds milliseconds: 30000 gives 30 seconds.
  seconds = float(u->trainingTime > 0 ? u->trainingTime : 0) * 0.001f;
  // The outputs go in by reference, already holding the unit's own cost, and the buildings are
  // added on top. Empty prerequisites are passed along as -1.
  return owner->placer.AddBuildCosts({trainer, u->prerequisite0, u->prerequisite1, u->prerequisite2}, food, ore,
                                     power, seconds);
}

// GetUnitCost serves here as the permission test and as the source of population. On false the
// outputs may hold a partial sum and must not be used.
bool AIUnitProduction::GetPlannedUnitCost(int32_t unitType, const BuildingPlan& plan, float& food, float& ore,
                                          float& population, float& power, float& seconds) const {
  if (!GetUnitCost(unitType, food, ore, population, power, seconds)) return false;
  const UnitTypeRecord* u = ProductionUnitType(unitType);
  const int32_t trainer = TrainingBuildingType(unitType);
  // These three are set back to the unit's own cost, because GetUnitCost has already added
  // buildings without regard to the plan and they would be counted twice.
  food = float(UnitProductionCost(u->cost1));
  ore = float(UnitProductionCost(u->cost2));
  power = float(UnitProductionCost(u->cost3));
  float latest = 0.0f;
  for (int32_t b : {trainer, u->prerequisite0, u->prerequisite1, u->prerequisite2}) {
    if (b == -1) continue;
    float f, o, supply, p, s;
    if (!owner->placer.GetPlannedBuildCost(b, plan, f, o, supply, p, s, false)) return false;
    food += f;
    ore += o;
    power += p;
    // Costs add up but times do not: the buildings are taken as going up side by side, so the
    // slowest decides. With buildings ready at 20 and 35 seconds, the trainer free at 50 and 10
    // seconds of training, the answer is 60.
    latest = std::max(latest, s);
  }
  // A planned building's free time counts from now and already holds its
  // ready time: the unit starts when both the buildings and the trainer are.
  const uint32_t free = AIBuildingPlacer::PlanFreeTimeOrUpgrade(trainer, plan);
  if (free != BuildingPlanEntry::kNone) latest = std::max(latest, float(free) * 0.001f);
  seconds = latest + float(u->trainingTime > 0 ? u->trainingTime : 0) * 0.001f;
  return true;
}

// A planned upgrade can stand in for the trainer, while a prerequisite is looked up by its own
// type. Buildings added before a later step fails stay in the plan.
bool AIUnitProduction::PlanUnit(int32_t unitType, BuildingPlan& plan) const {
  const UnitTypeRecord* u = ProductionUnitType(unitType);
  const int32_t trainer = TrainingBuildingType(unitType);
  if (!owner || !u || trainer == -1) return false;
  if (!AIBuildingPlacer::PlanHasTypeOrUpgrade(trainer, plan) && !owner->placer.PlanBuilding(trainer, plan)) return false;
  for (int32_t b : {u->prerequisite0, u->prerequisite1, u->prerequisite2})
    if (b != -1 && !AIBuildingPlacer::PlanHasType(b, plan) && !owner->placer.PlanBuilding(b, plan)) return false;
  // The search runs after the buildings were planned, so a trainer added just now can be chosen
  // too. On equal free times the first entry stays.
  BuildingPlanEntry* best = nullptr;
  for (BuildingPlanEntry& e : plan)
    if (e.available && AIBuildingPlacer::OnUpgradeChain(e.buildingType, trainer) &&
        (!best || e.freeTime < best->freeTime))
      best = &e;
  if (!best) return false;
  best->plannedUnits.push_back(unitType);
  ++best->plannedCount;
  // The sum is made in 64 bits so that it cannot wrap to an early time. It is held at kNone - 1
  // because kNone itself is a reserved mark, not a time.
  const uint64_t free = uint64_t(best->freeTime) + uint64_t(u->trainingTime > 0 ? u->trainingTime : 0);
  best->freeTime = free >= BuildingPlanEntry::kNone ? BuildingPlanEntry::kNone - 1 : uint32_t(free);
  return true;
}

// The two flags are written only once a price was found; for type -1, or a type that cannot be
// priced, they keep what the caller put there.
bool AIUnitProduction::CanAfford(int32_t unitType, bool* foodOk, bool* oreOk) const {
  if (unitType == -1) return true;
  float food, ore, population, power, seconds;
  if (!GetUnitCost(unitType, food, ore, population, power, seconds)) return false;
  const Player* p = owner ? PlayerManager::GetPlayer(owner->playerIndex) : nullptr;
  if (!p) return false;
  // This reads the live player's stock, not the snapshot CanTrain uses, and the price includes
  // missing buildings.
  const bool f = float(p->food) >= food, o = float(p->ore) >= ore;
  if (foodOk) *foodOk = f;
  if (oreOk) *oreOk = o;
  return f && o;
}

// Looks for an idle building in two passes that share one best distance, then queues there. False
// leaves nothing queued, so the request can be tried again.
bool AIUnitProduction::TrainUnit(const AIRequest& r) {
  if (!owner || !owner->IsSwitchOn(AIPlayer::kTraining) || !CanTrain(r.type, r.baseId, true)) return false;
  const int32_t trainer = TrainingBuildingType(r.type);
  const int32_t player = owner->playerIndex;
  Building* best = nullptr;
  float bestD2 = FLT_MAX;
  const auto consider = [&](Building* b) {
    if (b->GetState() != Building::kComplete || b->IsUpgrading() || b->IsDeadOrRemoved()) return;
    // Only a building with an empty, resting queue is taken, so units spread over the buildings
    // instead of lining up in the nearest.
    if (b->Queue().IsRunning() || b->Queue().Count() != 0) return;
    const float dx = b->position.x - r.position.x, dy = b->position.y - r.position.y;
    // Squared distances order the same way as real ones, so no root is needed.
    const float d2 = dx * dx + dy * dy;
    if (d2 < bestD2) {
      bestD2 = d2;
      best = b;
    }
  };
  AIObjectLists::BuildingCursor c = nullptr;
  for (Building* b = AIObjectLists::FirstBuilding(player, c); b;
       b = AIObjectLists::NextBuilding(player, c))
    if (b->GetType() == trainer && b->groupTag == r.baseId) consider(b);
  // Upgraded trainers are considered at any base, and one replaces the first pass's choice only
  // when it is strictly nearer to the requested position.
  for (Building* b = AIObjectLists::FirstBuilding(player, c); b;
       b = AIObjectLists::NextBuilding(player, c))
    if (b->GetType() != trainer && AIBuildingPlacer::OnUpgradeChain(b->GetType(), trainer)) consider(b);
  // Checked, paid (scaled for this player) and queued together, or nothing.
  if (!best || !QueueProductionEntry(best, ProductionQueue::kUnit, r.type)) return false;
  AIServices::Trace("%d trains unit %d at building %d (%u)", player, r.type, best->GetType(), unsigned(best->handle));
  return true;
}

// The lowest score wins, ties going to the lower type number; -1 when no type of the side with the
// garrison flag can be priced.
int32_t AIUnitProduction::ChooseGarrisonUnitType() const {
  const Player* p = owner ? PlayerManager::GetPlayer(owner->playerIndex) : nullptr;
  if (!p) return -1;
  int32_t best = -1;
  float bestScore = FLT_MAX;
  for (int32_t t = 0; t < UnitManager::kUnitTypeCount; ++t) {
    const UnitTypeRecord* u = ProductionUnitType(t);
    if (!u || u->field1 != p->side || !u->garrisonFlag) continue;
    float food, ore, population, power, seconds;
    if (!GetUnitCost(t, food, ore, population, power, seconds)) continue;
    // Puts time, population and resources on one scale. Population 2, 20 seconds, no power, 50 ore
    // and 100 food score 22 * 5 + 150 = 260; a single point of power weighs as much as 100 food.
    const float score = (population + seconds) * 5.0f + power * 100.0f + ore + food;
    if (score < bestScore) {
      bestScore = score;
      best = t;
    }
  }
  return best;
}

// Adds to the caller's totals without clearing them, so several sources can be summed into the
// same variables.
void AIUnitProduction::AddCommittedCosts(uint32_t& food, uint32_t& ore, uint32_t& power, uint32_t& population) const {
  if (!owner) return;
  ForEachWaitingProduction(owner->playerIndex, ProductionQueue::kUnit, [&](auto id) {
    const UnitTypeRecord* u = ProductionUnitType(id);
    if (!u) return;
    food += UnitProductionCost(u->cost1);
    ore += UnitProductionCost(u->cost2);
    power += UnitProductionCost(u->cost3);
    population += PopulationNeed(*u);
  });
}

void AIUnitProduction::Update() {
  if (!owner) return;
  const Player* p = PlayerManager::GetPlayer(owner->playerIndex);
  if (!p) return;
  const uint32_t U = p->populationUsed, C = p->populationCapEffective, L = PlayerManager::PopulationLimit();
  // At the population limit more housing would bring no room.
  if (C >= L) return;
  // Testing C >= U first keeps C - U from wrapping when the player is over the cap; that case goes
  // on to ask for housing. With 20 used, a cap of 28 leaves 8 and returns, a cap of 27 leaves 7
  // and asks. Below 10 used the margin is 3.
  if (C >= U && C - U > (U >= 10 ? 7u : 3u)) return;
  const Z_Vector at = owner->GetBasePosition(-1);
  if (p->side == 1) {
    // On side 1 the room comes from a building, on side 2 from unit type 50. That unit is asked
    // for only while none is in training, which keeps repeated updates from stacking orders.
    const int32_t type = BuildingManager::BucketCount(owner->playerIndex, 14) > 2 ? 37 : 14;
    owner->placer.RequestBuilding(type, -1, at, 90.0f, 2, -1, 0);
  } else if (p->side == 2 && BuildingManager::CountUnitsInTraining(50, owner->playerIndex) == 0) {
    RequestUnit(50, -1, at, 90.0f, 2, -1, 0);
  }
}
