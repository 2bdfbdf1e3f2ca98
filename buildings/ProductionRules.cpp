/*
 * Decides whether a building may queue a unit, technique or upgrade, and takes the price from its
 * owner. QueueProductionEntry leads: it asks BuildingOffers whether the type provides the entry,
 * applies the rules of its kind through the Can functions, then charges and enqueues. Every
 * refusal comes before ChargeProductionCost, so a refused entry costs nothing. The three
 * Production lookups guard the database tables and give null for ids out of range, which lets
 * walks along type links end cleanly.
 */
#include "buildings/ProductionRules.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/ProductionQueue.h"
#include "buildings/TechniqueManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "units/UnitManager.h"

namespace {

uint32_t Cost(int32_t v) { return v > 0 ? uint32_t(v) : 0u; }

bool Affords(const Player& p, uint32_t food, uint32_t ore, uint32_t power) {
  return p.food >= food && p.ore >= ore && p.powerUnits >= power;
}

// The prerequisite building types in order; the first -1 ends the list.
bool HasPrerequisites(int32_t player, const int32_t* types, int count) {
  // A list of 4, -1, 7 asks for type 4 alone, since nothing after the first -1 is looked at.
  for (int i = 0; i < count && types[i] != -1; ++i)
    if (!BuildingManager::PlayerHasBuildingOfType(player, types[i])) return false;
  return true;
}

// The list price of an entry for the player, before a computer player's scaling.
bool ListCost(int32_t kind, int32_t id, int32_t player, uint32_t& food, uint32_t& ore, uint32_t& power) {
  // Unit and technique prices are asked for per player, while an upgrade costs what the record of
  // its target type says. False means an unknown kind or a record that is not present.
  switch (kind) {
    case ProductionQueue::kUnit:
      if (!ProductionUnitType(id)) return false;
      food = Cost(UnitManager::GetFoodCost(player, id));
      ore = Cost(UnitManager::GetOreCost(player, id));
      power = Cost(UnitManager::GetThirdCost(player, id));
      return true;
    case ProductionQueue::kTechnique:
      if (!ProductionTechnique(id)) return false;
      food = GetTechniqueFoodCost(id, player);
      ore = GetTechniqueOreCost(id, player);
      power = GetTechniquePowerCost(id, player);
      return true;
    case ProductionQueue::kUpgrade:
      if (const BuildingTypeRecord* b = ProductionBuildingType(id)) {
        food = Cost(b->cost1);
        ore = Cost(b->cost2);
        power = Cost(b->cost3);
        return true;
      }
      return false;
    default: return false;
  }
}

// A computer player's cost factor; amounts are truncated after scaling and a
// factor that is not a finite non-negative number leaves them as they are.
uint32_t Scaled(uint32_t amount, float factor) {
  // The negated comparison also catches NaN, which fails every ordered comparison. Factors above
  // one million are ignored in the same way as infinity.
  if (!(factor >= 0.0f) || factor > 1.0e6f) return amount;
  const float v = float(amount) * factor;
  // 4294967040 is the largest float below 2^32; converting anything larger to uint32_t would be
  // undefined, so the result is capped there. An ordinary case: 75 * 0.5 = 37.5 becomes 37.
  return v >= 4294967040.0f ? 0xFFFFFF00u : uint32_t(v);
}

// The building's type has the unit type among its six trainable types.
bool TrainsUnitType(const BuildingTypeRecord& b, int32_t unit) {
  // Keeps an id of -1 from matching a trainable field that holds -1.
  if (unit < 0) return false;
  for (int32_t t : {b.trainable0, b.trainable1, b.trainable2, b.trainable3, b.trainable4, b.trainable5})
    if (t == unit) return true;
  return false;
}

// The technique's research building is the building's type or a type it
// was upgraded from (an upgraded building keeps what its base researched).
bool ResearchesTechnique(const BuildingTypeRecord& b, int32_t technique) {
  const TechniqueTypeRecord* t = ProductionTechnique(technique);
  const BuildingTypeRecord* researcher = t ? ProductionBuildingType(t->researchBuilding) : nullptr;
  if (!researcher) return false;
  const BuildingTypeRecord* type = &b;
  // A broken chain (a loop) ends after as many steps as there are types.
  for (int32_t step = 0; type && step < Building::kTypeCount; ++step) {
    // Records are compared by address, so the building's record and the ones from
    // ProductionBuildingType must be the same objects in the catalogue.
    if (type == researcher) return true;
    type = ProductionBuildingType(type->upgradedFrom);
  }
  return false;
}

}  // namespace

bool BuildingOffers(const Building& b, int32_t kind, int32_t id) {
  const BuildingTypeRecord* r = b.GetTypeRecord();
  if (!r) return false;
  switch (kind) {
    case ProductionQueue::kUnit: return TrainsUnitType(*r, id);
    case ProductionQueue::kTechnique: return ResearchesTechnique(*r, id);
    // The test against -1 keeps a type whose upgradesTo is -1 from offering an upgrade to nothing.
    case ProductionQueue::kUpgrade: return id != -1 && id == r->upgradesTo;
    default: return false;
  }
}

const UnitTypeRecord* ProductionUnitType(int32_t id) {
  if (id < 0 || id >= UnitManager::kUnitTypeCount) return nullptr;
  const UnitTypeRecord* r = GetUnitTypeRecord(id);
  return r && r->present ? r : nullptr;
}

const TechniqueTypeRecord* ProductionTechnique(int32_t id) {
  if (id < 0 || id >= TechniqueManager::kTechniqueCount) return nullptr;
  const TechniqueTypeRecord* r = GetTechniqueTypeRecord(id);
  return r && r->present ? r : nullptr;
}

const BuildingTypeRecord* ProductionBuildingType(int32_t id) {
  if (id < 0 || id >= Building::kTypeCount) return nullptr;
  const BuildingTypeRecord* r = GetBuildingTypeRecord(id);
  return r && r->present ? r : nullptr;
}

bool CanTrainUnitType(int32_t u, int32_t player) {
  const Player* p = PlayerManager::GetPlayer(player);
  if (u < 0 || u >= UnitManager::kUnitTypeCount || !p) return false;
  // The range and player tests stand before this switch, so a bad id or an unknown player is
  // refused even with the checks off.
  if (!PlayerManager::requirementChecks) return true;
  const UnitTypeRecord* r = ProductionUnitType(u);
  if (!r) return false;
  // Compares the list price, without a computer player's factor. At a price of 100 and a factor of
  // 0.5 that player must hold 100, though it then pays 50.
  if (!Affords(*p, Cost(UnitManager::GetFoodCost(player, u)), Cost(UnitManager::GetOreCost(player, u)),
               Cost(UnitManager::GetThirdCost(player, u))))
    return false;
  if (UnitManager::CountUnitsOfType(player, u) >= r->unitLimit) return false;
  const uint32_t population = Cost(r->populationCost);
  if (population != 0) {
    // Asks for some free room, not for enough: with 49 used of 50, a unit that takes 4 may still
    // be queued. ProductionQueue::StartNext makes the full test and holds the entry back until it
    // fits.
    if (p->populationUsed >= p->populationCapEffective) return false;
    // The sum is made in 64 bits so that a huge population cost cannot wrap round to a small total
    // and pass.
    if (uint64_t{p->populationUsed} + population > PlayerManager::PopulationLimit()) return false;
  }
  const int32_t prerequisites[3] = {r->prerequisite0, r->prerequisite1, r->prerequisite2};
  return HasPrerequisites(player, prerequisites, 3);
}

// Also decides upgrades, where b is the type the building will become, so that type's cost,
// building limit and prerequisites apply.
bool CanBuildBuildingType(int32_t b, int32_t player) {
  const Player* p = PlayerManager::GetPlayer(player);
  if (b < 0 || b >= Building::kTypeCount || !p) return false;
  if (!PlayerManager::requirementChecks) return true;
  const BuildingTypeRecord* r = ProductionBuildingType(b);
  if (!r) return false;
  if (!Affords(*p, Cost(r->cost1), Cost(r->cost2), Cost(r->cost3))) return false;
  if (!BuildingManager::CanBuildMore(player, b)) return false;
  const int32_t prerequisites[3] = {r->prerequisite1, r->prerequisite2, r->prerequisite3};
  return HasPrerequisites(player, prerequisites, 3);
}

bool CanResearchTechnique(int32_t t, int32_t player) {
  const Player* p = PlayerManager::GetPlayer(player);
  if (t < 0 || t >= TechniqueManager::kTechniqueCount || !p) return false;
  if (!PlayerManager::requirementChecks) return true;
  const TechniqueTypeRecord* r = ProductionTechnique(t);
  if (!r) return false;
  if (!Affords(*p, GetTechniqueFoodCost(t, player), GetTechniqueOreCost(t, player), GetTechniquePowerCost(t, player)))
    return false;
  // A requiredBuilding of -1 means the technique needs no building type.
  return r->requiredBuilding == -1 || BuildingManager::PlayerHasBuildingOfType(player, r->requiredBuilding);
}

void ChargeProductionCost(const Building& building, int32_t kind, int32_t id, uint32_t& food, uint32_t& ore,
                          uint32_t& power) {
  food = ore = power = 0;
  const int32_t owner = building.GetOwner();
  Player* p = PlayerManager::GetPlayer(owner);
  if (!p || !ListCost(kind, id, owner, food, ore, power)) {
    // Clears whatever ListCost may have set, so a caller never records a payment that was not
    // made.
    food = ore = power = 0;
    return;
  }
  if (p->computer) {
    const BuildingServices& s = BuildingServices::Installed();
    // The factor hook is optional; without it a computer player pays the list price.
    const float factor = s.productionCostFactor ? s.productionCostFactor(owner) : 1.0f;
    food = Scaled(food, factor);
    ore = Scaled(ore, factor);
    power = Scaled(power, factor);
  }
  // What was really taken: with the checks off a player may hold less, and
  // a refund must never give back more than was paid.
  food = food < p->food ? food : p->food;
  ore = ore < p->ore ? ore : p->ore;
  power = power < p->powerUnits ? power : p->powerUnits;
  // The amounts now fit what the player holds: a price of 100 against 60 food takes 60, and 60 is
  // what the queue entry records.
  p->SpendFood(food);
  p->SpendOre(ore);
  p->SpendPower(power);
}

bool QueueProductionEntry(Building* b, int32_t kind, int32_t id) {
  if (!b || b->IsDeadOrRemoved() || !b->GetTypeRecord()) return false;
  ProductionQueue& queue = b->Queue();
  // Must come before the charge, because Enqueue ignores a full queue without telling the caller
  // and the payment would be lost.
  if (queue.IsFull()) return false;
  const int32_t p = b->GetOwner();
  // What the building's type offers, from the database: never the command
  // table, which follows the local player's unit variant.
  if (!BuildingOffers(*b, kind, id)) return false;
  switch (kind) {
    case ProductionQueue::kUnit: {
      const UnitTypeRecord* u = ProductionUnitType(id);
      // A unit type with uniqueFlag set is refused while the owner already has one in training,
      // whichever building asks.
      if (u && u->uniqueFlag && BuildingManager::CountUnitsInTraining(id, p) > 0) return false;
      if (!CanTrainUnitType(id, p)) return false;
      break;
    }
    case ProductionQueue::kTechnique: {
      // Looks at this building's own queue first; the count after CanResearchTechnique covers the
      // owner's research as a whole.
      if (b->CountQueuedTechnique(id) > 0) return false;
      if (!CanResearchTechnique(id, p)) return false;
      if (BuildingManager::CountTechniquesInResearch(id, p) > 0) return false;
      const TechniqueTypeRecord* t = ProductionTechnique(id);
      const Player* owner = PlayerManager::GetPlayer(p);
      // This level test and the disabled test below stand outside CanResearchTechnique, so they
      // still apply while requirementChecks is off.
      if (t && owner && owner->techniqueLevel < t->requiredTechniqueLevel) return false;
      if (TechniqueManager::IsResearchDisabled(id)) return false;
      break;
    }
    // One upgrade at a time: StartNext morphs to the upgradesTo of the type the building then has,
    // so a second entry for the same target would carry it one type further than was paid for.
    case ProductionQueue::kUpgrade:
      // A building becomes the type it upgrades to, and only that one.
      if (b->CountQueuedUpgrades() > 0) return false;
      if (!CanBuildBuildingType(id, p)) return false;
      break;
    default: return false;
  }
  uint32_t food = 0, ore = 0, power = 0;
  // Fills the three amounts with what was really taken, and the entry must store these rather than
  // the list price for a refund to match.
  ChargeProductionCost(*b, kind, id, food, ore, power);
  queue.Enqueue(kind, id, food, ore, power);
  return true;
}
