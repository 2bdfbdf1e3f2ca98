/*
 * Turns the computer player's wish for a building into requests, cost and time estimates, and in
 * the end a construction order at a valid spot. RequestBuilding works back to what can be built
 * now and files that with the owner; PlaceBuilding checks again, picks a worker, tries poses with
 * the player's validator and gives the result to Issue. A search that fails on corruption or
 * territory leaves a near miss, which leads to a supporting building instead. A type without a
 * site is marked as failed, and Update carries the mark into the next round. The plan methods work
 * on a list that ListBuildingAvailability fills and PlanBuilding extends.
 */
#include "ai/AIBuildingPlacer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "ai/AIPlayer.h"
#include "ai/AIObjectLists.h"
#include "ai/AIServices.h"
#include "ai/warparty/AITypeClasses.h"
#include "ai/warparty/AIWorldQueries.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingPlacement.h"
#include "buildings/BuildingPlacementServices.h"
#include "buildings/BuildingPlacementValidator.h"
#include "buildings/BuildingWeapon.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/ProductionQueue.h"
#include "buildings/ProductionRules.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/PlacementRotation.h"
#include "foundation/SineTable.h"
#include "foundation/Z_ArcCos.h"
#include "foundation/Z_Matrix.h"
#include "scene/SynchronisedRandoms.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderPool.h"

namespace {

constexpr float kInvSqrt2 = 0.70710678f;
constexpr float kRingStep = 0.3926991f;  // pi / 8
// Stands for no time in the plans and is where the searches for a minimum start, so it must be
// larger than every real time.
constexpr uint32_t kNone = BuildingPlanEntry::kNone;

const BuildingTypeRecord* Type(int32_t t) { return ProductionBuildingType(t); }
// Table values are signed and the sums unsigned; a negative value would otherwise wrap round to a
// huge cost.
uint32_t BuildingPlacerCost(int32_t v) { return v > 0 ? uint32_t(v) : 0u; }
float BuildingPlacerD2(float ax, float ay, float bx, float by) {
  const float dx = ax - bx, dy = ay - by;
  return dx * dx + dy * dy;
}

// The upgrades-to chain of a type, the type first; a loop or a type outside
// the table ends it.
template <class Visit>
void ForChain(int32_t type, Visit visit) {
  for (int32_t step = 0; step < AIBuildingPlacer::kMaxDepth && Type(type); ++step) {
    // A visitor ends the walk by returning false, which the searches below do at their first hit.
    if (!visit(type)) return;
    type = Type(type)->upgradesTo;
  }
}

// Looks along the whole upgrades-to chain, so a higher form of the type that is being built or
// upgraded counts for the lower type as well.
bool UnderWay(int32_t player, int32_t type) {
  bool found = false;
  ForChain(type, [&](int32_t t) {
    AIObjectLists::BuildingCursor c = nullptr;
    for (Building* b = AIObjectLists::FirstBuilding(player, c); b && !found;
         b = AIObjectLists::NextBuilding(player, c))
      if (b->GetType() == t && !b->IsDeadOrRemoved() &&
          (b->GetState() == Building::kUnderConstruction || b->IsUpgrading()))
        found = true;
    return !found;
  });
  return found;
}

// Asks for the exact type, finished and at this very base; a higher form of it does not count,
// because only the exact type can be upgraded to the next.
bool HasOfTypeAtBase(int32_t player, int32_t type, int32_t baseId) {
  AIObjectLists::BuildingCursor c = nullptr;
  for (Building* b = AIObjectLists::FirstBuilding(player, c); b;
       b = AIObjectLists::NextBuilding(player, c))
    if (b->GetType() == type && b->GetState() == Building::kComplete && b->groupTag == baseId) return true;
  return false;
}

bool BuildingPlacerWorkerOfBase(int32_t player, int32_t baseId) {
  for (int32_t job = 0; job < UnitManager::kJobCount; ++job) {
    AIObjectLists::UnitCursor jc;
    for (Unit* u = AIObjectLists::FirstWorker(player, job, jc); u; u = AIObjectLists::NextWorker(player, job, jc))
      if (u->baseId == baseId && !u->IsDeadOrDying()) return true;
  }
  return false;
}

bool AnyWorker(int32_t player) {
  for (int32_t job = 0; job < UnitManager::kJobCount; ++job)
    if (AIObjectLists::WorkerJobCount(player, job) > 0) return true;
  return false;
}

struct BuildingPlacerSiteList {
  std::vector<AIServices::Site> all;
};
bool BuildingPlacerCollectSite(const AIServices::Site& site, void* user) {
  // The sites are copied into the caller's list, so a search can sort and walk them after the
  // enumeration has ended.
  static_cast<BuildingPlacerSiteList*>(user)->all.push_back(site);
  return true;
}

}  // namespace

bool AIBuildingPlacer::Init(AIPlayer& player) {
  // Reset overwrites the whole object, owner included, so it has to run before the owner is set.
  Reset();
  owner = &player;
  return true;
}

void AIBuildingPlacer::Reset() { *this = AIBuildingPlacer(); }

// Moves this round's failures one round back and starts with none. A type that found no site is
// thus refused by RequestOf for one round and may be tried again after it.
void AIBuildingPlacer::Update() {
  for (int32_t t = 0; t < kTypeCount; ++t) failedLastUpdate[t] = failedThisUpdate[t];
  for (uint8_t& f : failedThisUpdate) f = 0;
}

// A type lies on its own chain, so equal arguments give true.
bool AIBuildingPlacer::OnUpgradeChain(int32_t type, int32_t from) {
  bool found = false;
  ForChain(from, [&](int32_t t) {
    found = t == type;
    return !found;
  });
  return found;
}

// Measures from (0, -1), positive towards +x: (0, -1) gives 0, (1, 0) gives pi / 2, (-1, 0) gives
// -pi / 2 and (0, 1) gives pi. RingSearch turns angles back into directions by the same rule, so
// the two must change together.
float AIBuildingPlacer::SignedAngle(float x, float y) {
  const float length = std::sqrt(x * x + y * y);
  // A point on top of the other has no direction and gets 0, which also avoids dividing by zero.
  if (!(length > 0.0f)) return 0.0f;
  // Rounding can carry the quotient just past 1, where the arc cosine has no value.
  const float a = ArcCos(std::clamp(-y / length, -1.0f, 1.0f));
  return x >= 0.0f ? a : -a;
}

// ------------------------------------------------------------- requests ----

bool AIBuildingPlacer::BuildingUnderWay(int32_t type) const {
  return owner && UnderWay(owner->playerIndex, type);
}

void AIBuildingPlacer::RequestBuilding(int32_t type, int32_t baseId, const Z_Vector& position, float priority,
                                       int32_t reason, int32_t extra1, int32_t extra2) {
  RequestOf(type, baseId, position, priority, reason, extra1, extra2, 0);
}

// Files a request for the type if it can be built. If not, it requests each prerequisite the
// player lacks, then steps down to the type this one is upgraded from and tries that in the same
// way. A chain of A to B to C with nothing standing thus ends in a request for A. The depth grows
// with both the recursion and the steps down, so the two together stay bounded.
void AIBuildingPlacer::RequestOf(int32_t type, int32_t baseId, const Z_Vector& position, float priority,
                                 int32_t reason, int32_t extra1, int32_t extra2, int32_t depth) {
  if (!owner) return;
  const int32_t player = owner->playerIndex;
  Z_Vector at = position;
  // A type on a cycle of base links is never requested.
  for (int32_t step = 0; step < kMaxDepth && depth < kMaxDepth && type != -1; ++step) {
    const BuildingTypeRecord* r = Type(type);
    // Tested again for each lower type: something already being built or ordered on the way down
    // ends the search, as the rest has to wait for it.
    if (!r || !owner->IsSwitchOn(AIPlayer::kBuilding) || BuildingUnderWay(type) ||
        owner->economy.HasPendingConstruction(type))
      return;
    // The worker must belong to this base; one at another base does not help.
    if ((owner->armageddonStarted && !AnyWorker(player)) || !BuildingPlacerWorkerOfBase(player, baseId) || FailedLastUpdate(type))
      return;
    if (r->siteObjectType != -1) {
      AIResourceSite* site = owner->mapAnalysis.FindNearestSite(at);
      if (!site) return;
      BuildingPlacerSiteList world;
      AIServices::ForEachSite(BuildingPlacerCollectSite, &world);
      // A type that stands on a world object needs a free one with something left in it, at most
      // 25 from the resource site nearest to the request (625 is 25 squared). With none found best
      // stays at FLT_MAX and the request is dropped.
      float best = FLT_MAX;
      for (const AIServices::Site& s : world.all)
        if (s.type == r->siteObjectType && !s.occupied && s.amount > 0.0f)
          best = std::min(best, BuildingPlacerD2(s.x, s.y, site->position.x, site->position.y));
      if (!(best <= 625.0f)) return;
    }
    // Food and ore are left out here, so a building can be requested while the player is still
    // saving for it. PlaceBuilding asks for them when the order is to be given.
    if (CanBuild(type, baseId, false)) {
      owner->AddBuildingRequest(type, baseId, at, reason, extra1, extra2, priority);
      return;
    }
    // Prerequisites are wanted at the home base, since they count for the player wherever they
    // stand. All that are absent are requested, at the priority of the building that needs them.
    for (int32_t p : {r->prerequisite1, r->prerequisite2, r->prerequisite3})
      if (p != -1 && !BuildingManager::PlayerHasBuildingOfType(player, p))
        RequestOf(p, -1, owner->GetBasePosition(-1), priority, 6, -1, 0, depth + 1);
    if (r->upgradedFrom == -1) return;
    // The lower building already stands here, so what holds the upgrade back is something else,
    // such as a prerequisite or power, and a second lower building would not help.
    if (HasOfTypeAtBase(player, r->upgradedFrom, baseId)) return;
    // The next turn of the loop is about the lower type, so the caller's reason and extra values
    // no longer apply and are replaced.
    type = r->upgradedFrom;
    reason = 6;
    extra1 = -1;
    extra2 = 0;
    ++depth;
  }
}

bool AIBuildingPlacer::CanBuild(int32_t type, int32_t baseId, bool checkFoodAndOre) const {
  const BuildingTypeRecord* r = Type(type);
  if (!owner || !r) return false;
  const int32_t player = owner->playerIndex;
  // Amounts come from the owner's snapshot, not from the live player as in CanAfford.
  const AIPlayer::Snapshot& s = owner->snapshot;
  if (checkFoodAndOre && (s.food < BuildingPlacerCost(r->cost1) || s.ore < BuildingPlacerCost(r->cost2))) return false;
  // The third cost is checked even when the caller leaves food and ore out.
  if (s.power < BuildingPlacerCost(r->cost3)) return false;
  if (!BuildingManager::CanBuildMore(player, type)) return false;
  for (int32_t p : {r->prerequisite1, r->prerequisite2, r->prerequisite3})
    if (p != -1 && !BuildingManager::PlayerHasBuildingOfType(player, p)) return false;
  // The prerequisites may stand anywhere, but the building to be upgraded must be finished at the
  // base asked for.
  return r->upgradedFrom == -1 || HasOfTypeAtBase(player, r->upgradedFrom, baseId);
}

// ---------------------------------------------------------------- costs ----

bool AIBuildingPlacer::GetBuildCost(int32_t type, float& food, float& ore, float& supply, float& power,
                                    float& seconds, bool ignoreArmageddon) const {
  food = ore = supply = power = seconds = 0.0f;
  // Without a plan, what the player already owns counts as free of cost and time.
  return CostOf(type, 0, nullptr, ignoreArmageddon, food, ore, supply, power, seconds);
}

bool AIBuildingPlacer::GetPlannedBuildCost(int32_t type, const BuildingPlan& plan, float& food, float& ore,
                                           float& supply, float& power, float& seconds, bool ignoreArmageddon) const {
  food = ore = supply = power = seconds = 0.0f;
  // With a plan, what the plan already holds costs no resources, only the wait until it is ready.
  return CostOf(type, 0, &plan, ignoreArmageddon, food, ore, supply, power, seconds);
}

// Adds up the type and whatever it still needs, recursively. The outputs are zeroed first and
// again on failure, so after false the caller sees zeros and no part of a sum. A loop in the
// tables runs into the depth limit and fails.
bool AIBuildingPlacer::CostOf(int32_t type, int32_t depth, const BuildingPlan* plan, bool ignoreArmageddon,
                              float& food, float& ore, float& supply, float& power, float& seconds) const {
  food = ore = supply = power = seconds = 0.0f;
  const BuildingTypeRecord* r = Type(type);
  if (!owner || !r || depth >= kMaxDepth) return false;
  const int32_t player = owner->playerIndex;
  if (plan) {
    const uint32_t ready = PlanReadyTime(type, *plan);
    if (ready != kNone) {
      // Plan times are milliseconds, results seconds: ready at 45000 gives 45.
      seconds = float(ready) * 0.001f;
      return true;
    }
  } else if (BuildingManager::BucketCount(player, type) > 0) {
    // Already owned, so the zeros set at the top are the answer.
    return true;
  }
  if (!r->planningFlag) return false;
  if (owner->armageddonStarted && !ignoreArmageddon && !AnyWorker(player)) return false;
  if (!BuildingManager::CanBuildMore(player, type)) return false;
  food = float(BuildingPlacerCost(r->cost1));
  ore = float(BuildingPlacerCost(r->cost2));
  // Housing is a gain, so it enters as a negative cost; a total below zero means that the
  // buildings add more room than they take.
  supply = -float(r->housing);
  power = float(BuildingPlacerCost(r->cost3));
  const float own = float(r->productionTime.Int() > 0 ? r->productionTime.Int() : 0) * 0.001f;
  float longest = 0.0f, summed = 0.0f;
  // The type this one is upgraded from counts as a need too, unless it is already among the
  // prerequisites, where it would be charged twice.
  const int32_t needs[4] = {r->prerequisite1, r->prerequisite2, r->prerequisite3,
                            r->upgradedFrom != r->prerequisite1 && r->upgradedFrom != r->prerequisite2 &&
                                    r->upgradedFrom != r->prerequisite3
                                ? r->upgradedFrom
                                : -1};
  for (int32_t n : needs) {
    if (n == -1) continue;
    float f, o, s, p, sec;
    // One need that can't be had makes the whole type impossible.
    if (!CostOf(n, depth + 1, plan, ignoreArmageddon, f, o, s, p, sec)) {
      food = ore = supply = power = seconds = 0.0f;
      return false;
    }
    food += f;
    ore += o;
    supply += s;
    power += p;
    summed += sec;
    longest = std::max(longest, sec);
  }
  // In a plan the needs run side by side and the longest one counts; without a plan they are taken
  // one after another. With 30 seconds of its own and needs of 20 and 10, that is 50 against 60.
  seconds = own + (plan ? longest : summed);
  return true;
}

// Adds to what the caller passes in, so the sums must be started by the caller. On false the types
// before the failing one have already been added. A type of -1 is an empty slot and costs nothing.
bool AIBuildingPlacer::AddBuildCosts(std::initializer_list<int32_t> types, float& food, float& ore, float& power,
                                     float& seconds) const {
  for (int32_t type : types) {
    if (type == -1) continue;
    float f, o, supply, p, s;
    if (!GetBuildCost(type, f, o, supply, p, s, false)) return false;
    food += f;
    ore += o;
    power += p;
    seconds += s;
  }
  return true;
}

bool AIBuildingPlacer::CanAfford(int32_t type, bool* foodOk, bool* oreOk) const {
  // No type means nothing to pay; the two flags are left untouched here, as they are on the false
  // returns below.
  if (type == -1) return true;
  float food, ore, supply, power, seconds;
  if (!GetBuildCost(type, food, ore, supply, power, seconds, false)) return false;
  // The owner needs no test of its own, since GetBuildCost fails without one. The cost compared
  // includes all prerequisites still to be built.
  const Player* p = PlayerManager::GetPlayer(owner->playerIndex);
  if (!p) return false;
  const bool f = float(p->food) >= food, o = float(p->ore) >= ore;
  if (foodOk) *foodOk = f;
  if (oreOk) *oreOk = o;
  return f && o;
}

// Adds the cost of what is ordered but not begun: construction orders in the queues of workers
// with job 1, and upgrades waiting in building queues. The sums are added to the caller's values.
void AIBuildingPlacer::AddCommittedCosts(uint32_t& food, uint32_t& ore, uint32_t& power) const {
  if (!owner) return;
  const int32_t player = owner->playerIndex;
  const auto add = [&](int32_t type) {
    if (const BuildingTypeRecord* r = Type(type)) {
      food += BuildingPlacerCost(r->cost1);
      ore += BuildingPlacerCost(r->cost2);
      power += BuildingPlacerCost(r->cost3);
    }
  };
  AIObjectLists::UnitCursor jc;
  for (Unit* u = AIObjectLists::FirstWorker(player, 1, jc); u; u = AIObjectLists::NextWorker(player, 1, jc)) {
    if (u->IsDeadOrDying()) continue;
    for (const auto* n = u->orderController.Orders().Head(); n; n = n->next) {
      const UnitOrder& o = *n->value;
      // An order that already names a building is left out; only one that still carries just a
      // type counts.
      if (o.type == 12 && o.GetDataBuildingID() == UnitOrderPool::kNone) add(int32_t(o.GetDataBuildingType()));
      if (o.type == 15) add(kWarpostType);
    }
  }
  AIObjectLists::BuildingCursor c = nullptr;
  for (Building* b = AIObjectLists::FirstBuilding(player, c); b;
       b = AIObjectLists::NextBuilding(player, c)) {
    ProductionQueue& q = b->Queue();
    // While the queue runs, entry 0 is in progress and is passed over. Of the waiting entries only
    // upgrades are counted, since the other kinds are not building types.
    for (uint32_t i = q.IsRunning() ? 1 : 0; i < q.Count(); ++i)
      if (const ProductionQueue::Entry* e = q.At(i); e && e->kind == ProductionQueue::kUpgrade) add(e->id);
  }
}

// Takes the committed costs off the amounts handed in and leaves the rest. The floor at 0 matters
// because the values are unsigned: 300 food with 450 committed gives 0 and does not wrap round.
void AIBuildingPlacer::GetCommittedCosts(uint32_t& food, uint32_t& ore, uint32_t& power) const {
  uint32_t f = 0, o = 0, p = 0;
  AddCommittedCosts(f, o, p);
  food = food > f ? food - f : 0;
  ore = ore > o ? ore - o : 0;
  power = power > p ? power - p : 0;
}

// ---------------------------------------------------------------- plans ----

bool AIBuildingPlacer::PlanHasType(int32_t type, const BuildingPlan& plan) {
  for (const BuildingPlanEntry& e : plan)
    if (e.buildingType == type) return true;
  return false;
}

bool AIBuildingPlacer::PlanHasTypeOrUpgrade(int32_t type, const BuildingPlan& plan) {
  bool found = false;
  ForChain(type, [&](int32_t t) {
    found = PlanHasType(t, plan);
    return !found;
  });
  return found;
}

// The earliest of several entries wins; a type that is not in the plan gives the none value.
uint32_t AIBuildingPlacer::PlanReadyTime(int32_t type, const BuildingPlan& plan) {
  uint32_t best = kNone;
  for (const BuildingPlanEntry& e : plan)
    if (e.buildingType == type) best = std::min(best, e.readyTime);
  return best;
}

uint32_t AIBuildingPlacer::PlanFreeTime(int32_t type, const BuildingPlan& plan) {
  uint32_t best = kNone;
  // Entries marked unavailable stand for buildings that have been or will be upgraded; they
  // satisfy a prerequisite but can't do any work.
  for (const BuildingPlanEntry& e : plan)
    if (e.buildingType == type && e.available) best = std::min(best, e.freeTime);
  return best;
}

uint32_t AIBuildingPlacer::PlanFreeTimeOrUpgrade(int32_t type, const BuildingPlan& plan) {
  uint32_t best = kNone;
  ForChain(type, [&](int32_t t) {
    best = std::min(best, PlanFreeTime(t, plan));
    // Goes through the whole chain without stopping, since a higher form may be free sooner than
    // the type itself.
    return true;
  });
  return best;
}

uint32_t AIBuildingPlacer::CountPlannedUnits(int32_t unitType, const BuildingPlan& plan) {
  uint32_t n = 0;
  for (const BuildingPlanEntry& e : plan)
    for (int32_t u : e.plannedUnits) n += u == unitType ? 1 : 0;
  return n;
}

bool AIBuildingPlacer::PlanBuilding(int32_t type, BuildingPlan& plan) const { return PlanOf(type, 0, plan); }

namespace {
// Sums of milliseconds stay below the none value.
uint32_t AddMs(uint32_t a, uint32_t b) { return uint64_t(a) + b >= kNone ? kNone - 1 : a + b; }
}  // namespace

// Appends whatever the type lacks, deepest first, and then the type itself, so an entry comes
// after the ones it waits for. The type is added even if the plan already has one, which plans a
// second. On false the entries added before the failure stay in the plan.
bool AIBuildingPlacer::PlanOf(int32_t type, int32_t depth, BuildingPlan& plan) const {
  const BuildingTypeRecord* r = Type(type);
  if (!r || depth >= kMaxDepth) return false;
  uint32_t start = 0;
  uint32_t duration = BuildingPlacerCost(r->productionTime.Int());
  for (int32_t p : {r->prerequisite1, r->prerequisite2, r->prerequisite3}) {
    if (p == -1) continue;
    if (!PlanHasType(p, plan) && !PlanOf(p, depth + 1, plan)) return false;
    // Work starts when the last prerequisite is ready: with prerequisites at 20000 and 35000 and a
    // building time of 30000, the type is ready at 65000.
    start = std::max(start, PlanReadyTime(p, plan));
  }
  const int32_t base = r->upgradedFrom;
  if (base != -1 && base != r->prerequisite1 && base != r->prerequisite2 && base != r->prerequisite3) {
    if (!PlanHasType(base, plan) && !PlanOf(base, depth + 1, plan)) return false;
    start = std::max(start, PlanReadyTime(base, plan));
    // The building is made by an upgrade, so the upgrade time replaces the time of building from
    // scratch.
    duration = BuildingPlacerCost(r->upgradeTime);
    BuildingPlanEntry* consumed = nullptr;
    for (BuildingPlanEntry& e : plan)
      if (e.buildingType == base && e.available && (!consumed || e.readyTime < consumed->readyTime)) consumed = &e;
    // The lower building that is ready first is used up, so a later upgrade can't take it again.
    // This is done before the new entry is appended, because growing the list may move its entries
    // and leave the pointer dangling.
    if (consumed) consumed->available = 0;
  }
  BuildingPlanEntry e;
  e.buildingType = type;
  e.freeTime = e.readyTime = AddMs(start, duration);
  plan.push_back(e);
  return true;
}

// Rebuilds the plan from the player's standing buildings, with times in milliseconds from now. A
// building can give several entries: its present type, each type a queued upgrade turns it into,
// and the lower types it came from.
void AIBuildingPlacer::ListBuildingAvailability(BuildingPlan& plan) const {
  plan.clear();
  if (!owner) return;
  AIObjectLists::BuildingCursor c = nullptr;
  for (Building* b = AIObjectLists::FirstBuilding(owner->playerIndex, c); b;
       b = AIObjectLists::NextBuilding(owner->playerIndex, c)) {
    const BuildingTypeRecord* r = Type(b->GetType());
    if (!r || b->IsDeadOrRemoved()) continue;
    BuildingPlanEntry e;
    e.buildingType = b->GetType();
    if (b->GetState() == Building::kUnderConstruction) {
      // A span of 0 or less counts as no progress; progress stays in 0..1.
      const float span = float(b->GetMaxHitPoints()) - b->GetConstructionStartHitPoints();
      float progress = span > 0.0f ? (b->GetHitPoints() - b->GetConstructionStartHitPoints()) / span : 0.0f;
      // Written as a negated test so that a value that is not a number also ends up at 0.
      if (!(progress >= 0.0f)) progress = 0.0f;
      progress = std::min(progress, 1.0f);
      e.freeTime = e.readyTime = uint32_t(float(BuildingPlacerCost(r->productionTime.Int())) * (1.0f - progress));
    }
    ProductionQueue& q = b->Queue();
    for (uint32_t i = q.IsRunning() ? 1 : 0; i < q.Count(); ++i) {
      const ProductionQueue::Entry* entry = q.At(i);
      if (!entry) continue;
      const uint32_t cost = q.GetBuildTime(i);
      if (entry->kind != ProductionQueue::kUpgrade) {
        // Ordinary production delays the time at which the building is free, but not the time at
        // which it counts as ready.
        e.freeTime = AddMs(e.freeTime, cost);
        continue;
      }
      // An upgrade splits the record: the old type stays in the plan as unavailable and the new
      // type starts its own entry. If the building is free at 10000 and the upgrade takes 40000,
      // the new type is ready and free at 50000, and entries behind it in the queue delay that
      // one.
      e.available = 0;
      const uint32_t at = e.freeTime;
      plan.push_back(e);
      e = BuildingPlanEntry();
      e.buildingType = entry->id;
      e.freeTime = e.readyTime = AddMs(at, cost);
    }
    plan.push_back(e);
    // The lower types are listed as unavailable so that an upgraded building still meets a
    // prerequisite for its earlier form. Without them PlanOf would plan that form anew.
    int32_t below = r->upgradedFrom;
    for (int32_t step = 0; step < kMaxDepth && Type(below); ++step) {
      BuildingPlanEntry old;
      old.buildingType = below;
      old.available = 0;
      plan.push_back(old);
      below = Type(below)->upgradedFrom;
    }
  }
}

// ------------------------------------------------------------ placement ----

bool AIBuildingPlacer::SquareFootprint(int32_t type, const Z_Vector& at, BuildingPlacement& placement, float& J) {
  if (!placement.Init(type, at, 0.0f, false)) return false;
  // A square of side 2J about the model's centre, J the larger half extent plus 1.
  const Z_Vector& half = placement.footprint.halfExtents;
  // Half extents of 4 and 6 give J = 7, a square of 14 by 14 that keeps at least 1 of room on each
  // side.
  J = std::max(std::fabs(half.x), std::fabs(half.y)) + 1.0f;
  placement.footprint.halfExtents = Z_Vector{J, J, J, half.w};
  return true;
}

Z_Vector AIBuildingPlacer::CircleStart(const BuildingPlacement& placement) {
  // The adjustment's circles start in the direction of the point handed in;
  // the requested point itself gives no direction and every circle would
  // collapse onto it, so they start where the placement faces.
  const float a = placement.angle;
  // One unit from the centre along (sin a, -cos a), the direction that SignedAngle would read back
  // as a.
  return Z_Vector{placement.position.x + SinNearest(a), placement.position.y - CosNearest(a), placement.position.z,
                  1.0f};
}

bool AIBuildingPlacer::EnemyNear(const Z_Vector& point) const {
  const int32_t player = owner->playerIndex;
  // Nature's roaming creatures make no place unsafe to build.
  std::vector<Unit*> units;
  AIWorldQueries::ListEnemyUnitsInRadius(player, point, 25.0f, units, false);
  for (const Unit* u : units)
    if (u->owner != PlayerManager::kNature) return true;
  return AIWorldQueries::CountEnemyBuildingsInRadius(point, player, 25.0f) > 0;
}

// Has to run after each try with the validator in a placement. The first near miss of each kind is
// kept until PlaceBuilding clears the flags, and later ones do not replace it; as the search
// starts close to the request, the first is the one wanted.
void AIBuildingPlacer::CopyNearMiss() {
  const Player* p = PlayerManager::GetPlayer(owner->playerIndex);
  const BuildingPlacementValidator* v = p ? p->placementValidator : nullptr;
  if (!v) return;
  if (v->CorruptionNearMissFound() && !corruptionMissFound) {
    corruptionMissFound = 1;
    corruptionMissPosition = v->CorruptionNearMissPosition();
    corruptionMissAngle = v->CorruptionNearMissAngle();
  } else if (v->TerritoryNearMissFound() && !territoryMissFound) {
    territoryMissFound = 1;
    territoryMissPosition = v->TerritoryNearMissPosition();
    territoryMissAngle = v->TerritoryNearMissAngle();
  }
}

// Upgrades the first building of the lower type at this base that has nothing queued. No worker
// and no site are needed, since the building stays where it is.
bool AIBuildingPlacer::PlaceUpgrade(int32_t type, int32_t baseId) {
  const BuildingTypeRecord* r = Type(type);
  if (!r) return false;
  AIObjectLists::BuildingCursor c = nullptr;
  for (Building* b = AIObjectLists::FirstBuilding(owner->playerIndex, c); b;
       b = AIObjectLists::NextBuilding(owner->playerIndex, c)) {
    if (b->GetType() != r->upgradedFrom || b->IsUpgrading() || b->GetState() == Building::kUnderConstruction ||
        b->IsDeadOrRemoved() || b->groupTag != baseId)
      continue;
    // A building with work in its queue is left to finish it, and the next one is looked at.
    if (b->Queue().Count() != 0 || b->Queue().IsRunning()) continue;
    // Checked, paid and queued together; a refusal charges nothing.
    if (!QueueProductionEntry(b, ProductionQueue::kUpgrade, type)) return false;
    AIServices::Trace("%d upgrades building %u to %d", owner->playerIndex, unsigned(b->handle), type);
    return true;
  }
  return false;
}

bool AIBuildingPlacer::PlaceBuilding(int32_t type, int32_t baseId, const Z_Vector& position, bool urgent) {
  if (!owner || !owner->IsSwitchOn(AIPlayer::kBuilding) || type < 0 || type >= kTypeCount) return false;
  const BuildingTypeRecord* r = Type(type);
  if (!r) return false;
  // Squared distances: around the home base anchors up to 200 away are used, around other bases up
  // to 50.
  const float anchorRange = baseId == -1 ? 40000.0f : 2500.0f;
  // One new building travelling at a time.
  if (owner->economy.HasPendingConstruction(-1) || owner->economy.HasPendingWarpost()) return false;
  if (!CanBuild(type, baseId, true) || BuildingUnderWay(type)) return false;
  // Has to come before the worker is looked for, because an upgrade must not fail for want of a
  // free worker.
  if (r->upgradedFrom != -1) return PlaceUpgrade(type, baseId);
  Unit* builder = owner->economy.FindNearestAvailableWorker(baseId, position, urgent);
  if (!builder || EnemyNear(position)) return false;
  Player* p = PlayerManager::GetPlayer(owner->playerIndex);
  BuildingPlacementValidator* v = p ? p->placementValidator : nullptr;
  BuildingPlacement placement;
  float J = 0.0f;
  // A type whose model (and so footprint) cannot be had fails for this update.
  if (!v || !SquareFootprint(type, position, placement, J)) {
    failedThisUpdate[type] = 1;
    return false;
  }
  placement.deferCorruption = placement.deferTerritory = 1;
  placement.stopAtNearMiss = 0;
  // Cleared before the search, or a near miss left by an earlier building would send a supporting
  // building to the wrong place.
  corruptionMissFound = territoryMissFound = 0;
  // Drop-off buildings and those that train workers are moved to the resource site and turned
  // towards its first food source, or its first ore source if it has no food. With no site they
  // stay at the requested point.
  const bool faces = AITypeClasses::IsDropOffType(type) || AITypeClasses::IsTrainsWorkersType(type);
  if (faces) {
    if (AIResourceSite* site = owner->mapAnalysis.FindNearestSite(position)) {
      placement.position = site->position;
      BuildingPlacerSiteList world;
      AIServices::ForEachSite(BuildingPlacerCollectSite, &world);
      const ObjectHandle first = !site->foodSources.empty()  ? site->foodSources.front()
                                 : !site->oreSources.empty() ? site->oreSources.front()
                                                             : object_handle::kNone;
      // The site record holds only a handle, so the position of the source is looked up in the
      // world's list.
      for (const AIServices::Site& s : world.all)
        if (s.object == first && first != object_handle::kNone) {
          placement.faceTowardPoint = Z_Vector{s.x, s.y, s.z, 1.0f};
          placement.faceToward = 1;
        }
    }
  } else {
    // Other buildings get a random turn of up to 60 degrees either way, in radians. It must come
    // from the synchronised generator, so that machines running the same simulation place the
    // building alike; an added or skipped draw would shift all later ones.
    placement.angle = SynchronisedRandoms::Purpose<1>().RangeFloat(-60.0f, 60.0f) * 0.017453292f;
  }
  Z_Vector found = placement.position;
  float angle = placement.angle;
  const float allowance = J * kInvSqrt2;
  bool ok = Search(type, placement, anchorRange, baseId, allowance, found, angle);
  if (!ok) {
    // The wider tries are for a plain failure. With a near miss in hand the supporting building is
    // the better answer, and armed types are kept to the rings of Search so that they don't end up
    // next to each other.
    if (!corruptionMissFound && !AITypeClasses::IsArmedType(type) && !territoryMissFound) {
      found = CircleStart(placement);
      angle = placement.angle;
      ok = v->AdjustPlacement(found, angle, placement, 10.0f, 0.5f, 0.4f);
      CopyNearMiss();
      if (!ok) {
        // The first try may have changed both values, so they are set again before the wider one.
        found = CircleStart(placement);
        angle = placement.angle;
        ok = v->AdjustPlacement(found, angle, placement, 50.0f, 5.0f, 1.0f);
        CopyNearMiss();
      }
    }
    if (!ok) {
      // Corruption goes before territory when both were missed. The answer is false even if a
      // supporting building is started, since the requested type was not placed. Only a failure
      // without any near miss marks the type as failed, so the others can be requested again at
      // once.
      if (corruptionMissFound) {
        if (!EnemyNear(corruptionMissPosition)) PlaceWarpostNear(corruptionMissPosition, allowance, baseId);
      } else if (territoryMissFound) {
        if (!EnemyNear(territoryMissPosition)) PlaceTerritoryBuildingNear(territoryMissPosition, allowance, baseId);
      } else {
        failedThisUpdate[type] = 1;
        AIServices::Trace("%d finds no site for building %d", owner->playerIndex, type);
      }
      return false;
    }
  }
  found.z = AIServices::TerrainHeight(found.x, found.y);
  // Checked a second time because the search may have ended far from the requested position.
  if (EnemyNear(found)) return false;
  return Issue(*builder, type, baseId, found, angle);
}

bool AIBuildingPlacer::Issue(Unit& builder, int32_t type, int32_t baseId, const Z_Vector& position, float angle) {
  Z_Matrix m;
  PlacementRotation::Build(0.0f, 0.0f, angle, m);
  m.m[3][0] = position.x;
  m.m[3][1] = position.y;
  m.m[3][2] = position.z;
  // Counted beforehand, so that the comparison after the call can tell whether an order was added
  // to those the builder already held.
  const int32_t before = builder.orderController.CountOrdersOfType(12);
  // The building takes its founder's tag: the base.
  builder.groupTag = baseId;
  UnitOrderPool::IssueConstructNewBuilding(&builder, uint32_t(type), m, 0, 0, 1, 0);
  // A full order pool makes nothing: the builder stays available.
  if (builder.orderController.CountOrdersOfType(12) <= before && !builder.orderController.HasOrderOfType(12))
    return false;
  // The worker leaves the available list only when the order exists; otherwise it would be lost to
  // both the list and the work.
  owner->economy.TakeAvailableWorker(builder.handle);
  AIServices::Trace("%d places building %d at %.1f %.1f angle %.2f base %d builder %u", owner->playerIndex, type,
                    double(position.x), double(position.y), double(angle), baseId, unsigned(builder.handle));
  return true;
}

bool AIBuildingPlacer::Search(int32_t type, BuildingPlacement& placement, float anchorRange, int32_t baseId,
                              float allowance, Z_Vector& position, float& angle) {
  const Player* p = PlayerManager::GetPlayer(owner->playerIndex);
  BuildingPlacementValidator* v = p ? p->placementValidator : nullptr;
  if (!v) return false;
  // Such a type can stand on its objects only, so none of the other searches apply.
  if (placement.siteObjectType != -1) return SearchOnSiteObjects(placement, position, angle);
  const bool armed = AITypeClasses::IsArmedType(type);
  if (!armed) {
    // Unarmed types first try the requested spot itself, close by, before any ring is walked.
    position = CircleStart(placement);
    angle = placement.angle;
    const bool ok = v->AdjustPlacement(position, angle, placement, 2.0f, 0.4f, 0.05f);
    CopyNearMiss();
    if (ok) return true;
  }
  // Economy buildings try the resources first and fall back on the base's buildings.
  if (AITypeClasses::IsTrainsWorkersType(type) || AITypeClasses::IsDropOffType(type))
    return SearchAroundResources(placement, anchorRange, allowance, position, angle) ||
           SearchAroundBase(placement, anchorRange, baseId, allowance, 0.0f, false, position, angle);
  if (AITypeClasses::IsTrainsSoldiersType(type) || AITypeClasses::IsResearchesType(type) || !armed)
    return SearchAroundBase(placement, anchorRange, baseId, allowance, 0.0f, false, position, angle);
  // Purely armed types keep 5 away from the anchor building at first, then try again without the
  // gap. In both rounds they stay out of the ground that other armed buildings already cover.
  return SearchAroundBase(placement, anchorRange, baseId, allowance, 5.0f, true, position, angle) ||
         SearchAroundBase(placement, anchorRange, baseId, allowance, 0.0f, true, position, angle);
}

bool AIBuildingPlacer::SearchOnSiteObjects(const BuildingPlacement& placement, Z_Vector& position, float& angle) {
  const Player* p = PlayerManager::GetPlayer(owner->playerIndex);
  BuildingPlacementValidator* v = p ? p->placementValidator : nullptr;
  if (!v) return false;
  BuildingPlacerSiteList world;
  AIServices::ForEachSite(BuildingPlacerCollectSite, &world);
  float smallest = FLT_MAX;
  struct Entry {
    const AIServices::Site* site;
    float d2;
  };
  std::vector<Entry> list;
  for (const AIServices::Site& s : world.all) {
    if (s.type != placement.siteObjectType) continue;
    const float d2 = BuildingPlacerD2(s.x, s.y, placement.position.x, placement.position.y);
    // Occupied and empty objects count towards the smallest distance too. If the nearest one is
    // taken and 10 away, the limit is 15: a free one at 14 is tried and one at 16 is not, so a
    // building is never sent far off because the near place is gone.
    smallest = std::min(smallest, d2);
    if (!s.occupied && s.amount > 0.0f) list.push_back(Entry{&s, d2});
  }
  // An insertion sort, which leaves entries at equal distance in their list order, so the result
  // does not depend on how a library sorts ties. The entries point into the site list, which must
  // not grow from here on.
  for (size_t i = 1; i < list.size(); ++i)
    for (size_t j = i; j > 0 && list[j].d2 < list[j - 1].d2; --j) std::swap(list[j], list[j - 1]);
  const float limit = 2.25f * smallest;  // (1.5 x sqrt(smallest))^2
  for (const Entry& e : list) {
    if (e.d2 > limit) break;
    BuildingPlacement at = placement;
    at.position = Z_Vector{e.site->x, e.site->y, e.site->z, 1.0f};
    if (TryCandidate(*v, at, position, angle)) return true;
  }
  return false;
}

// The result is written only when the validator accepts the pose, so a failed try leaves the
// caller's position and angle alone.
bool AIBuildingPlacer::TryCandidate(BuildingPlacementValidator& v, BuildingPlacement& at, Z_Vector& position,
                                    float& angle) {
  // Each candidate lies elsewhere, so the angle towards the point to face has to be worked out
  // anew for each.
  if (at.faceToward)
    at.angle = SignedAngle(at.faceTowardPoint.x - at.position.x, at.faceTowardPoint.y - at.position.y);
  // Listeners of the validator's searches see this search's poses as well.
  if (const auto tried = BuildingPlacementServices::Installed().candidateTried) tried(at.position, at.angle);
  const bool ok = v.Validate(at);
  CopyNearMiss();
  if (ok) {
    position = at.position;
    angle = at.angle;
  }
  return ok;
}

bool AIBuildingPlacer::RingSearch(const BuildingPlacement& placement, const Z_Vector& anchor, float anchorRadius,
                                  float allowance, bool avoidArmed, Z_Vector& position, float& angle) {
  const Player* p = PlayerManager::GetPlayer(owner->playerIndex);
  BuildingPlacementValidator* v = p ? p->placementValidator : nullptr;
  if (!v) return false;
  // The ring clears the anchor, the new building's allowance and 1 more: an anchor radius of 5 and
  // an allowance of 4.95 give 10.95.
  const float R = anchorRadius + allowance + 1.0f;
  // The first candidate lies on the side of the anchor that faces the wanted position, so the
  // nearest poses are tried first.
  const float a0 = SignedAngle(placement.position.x - anchor.x, placement.position.y - anchor.y);
  std::vector<std::pair<Z_Vector, float>> armed;
  if (avoidArmed) {
    AIObjectLists::BuildingCursor c = nullptr;
    for (Building* b = AIObjectLists::FirstBuilding(owner->playerIndex, c); b;
         b = AIObjectLists::NextBuilding(owner->playerIndex, c)) {
      if (b->IsDeadOrRemoved() || !b->Weapons().Head()) continue;
      // Four fifths of the range of the first weapon: with a range of 20 no candidate may lie
      // within 16 of that building, which spreads the towers out.
      const float range = 0.8f * b->Weapons().Head()->value->GetMaxRange();
      armed.push_back({b->position, range * range});
    }
  }
  // Goes out from the first angle by turns: 0, -1, +1, -2, +2 and so on up to -7 and +7 steps of
  // 22.5 degrees. That reaches 157.5 degrees to either side, and the point straight behind the
  // anchor is not tried.
  for (int32_t i = 0; i < 15; ++i) {
    const int32_t k = (i + 1) / 2;
    const float a = i == 0 ? a0 : (i % 2 == 1 ? a0 - float(k) * kRingStep : a0 + float(k) * kRingStep);
    // The unit vector of the angle: (0, -1) turned by it.
    const float sx = SinNearest(a), cy = CosNearest(a);
    BuildingPlacement at = placement;
    at.position = Z_Vector{anchor.x + R * sx, anchor.y - R * cy, anchor.z, 1.0f};
    bool skip = false;
    for (const auto& [where, range2] : armed)
      skip = skip || BuildingPlacerD2(at.position.x, at.position.y, where.x, where.y) < range2;
    if (skip) continue;
    if (TryCandidate(*v, at, position, angle)) return true;
  }
  return false;
}

bool AIBuildingPlacer::SearchAroundResources(const BuildingPlacement& placement, float anchorRange, float allowance,
                                             Z_Vector& position, float& angle) {
  BuildingPlacerSiteList world;
  AIServices::ForEachSite(BuildingPlacerCollectSite, &world);
  struct Entry {
    const AIServices::Site* site;
    float d2;
  };
  std::vector<Entry> list;
  for (const AIServices::Site& s : world.all) {
    // Only the two resource kinds serve as anchors, and an exhausted source is passed over.
    if ((s.resourceKind != 0 && s.resourceKind != 1) || !(s.amount > 0.0f)) continue;
    const float d2 = BuildingPlacerD2(s.x, s.y, placement.position.x, placement.position.y);
    if (d2 <= anchorRange) list.push_back(Entry{&s, d2});
  }
  for (size_t i = 1; i < list.size(); ++i)
    for (size_t j = i; j > 0 && list[j].d2 < list[j - 1].d2; --j) std::swap(list[j], list[j - 1]);
  for (const Entry& e : list) {
    const ObjectTypeRecord* o = e.site->type >= 0 ? GetObjectTypeRecord(e.site->type) : nullptr;
    // The larger of the two radii keeps the building out of both; a type without a record is
    // treated as a point.
    const float radius = o && o->present ? std::max(o->radius, o->exclusionRadius) : 0.0f;
    if (RingSearch(placement, Z_Vector{e.site->x, e.site->y, e.site->z, 1.0f}, radius, allowance, false, position,
                   angle))
      return true;
  }
  return false;
}

bool AIBuildingPlacer::SearchAroundBase(const BuildingPlacement& placement, float anchorRange, int32_t baseId,
                                        float allowance, float gap, bool avoidArmed, Z_Vector& position,
                                        float& angle) {
  struct Entry {
    Building* building;
    float d2;
  };
  std::vector<Entry> list;
  AIObjectLists::BuildingCursor c = nullptr;
  for (Building* b = AIObjectLists::FirstBuilding(owner->playerIndex, c); b;
       b = AIObjectLists::NextBuilding(owner->playerIndex, c)) {
    // Only buildings with this base's tag are anchors, so a base does not grow around its
    // neighbour.
    if (b->IsDeadOrRemoved() || b->groupTag != baseId) continue;
    const float d2 = BuildingPlacerD2(b->position.x, b->position.y, placement.position.x, placement.position.y);
    if (d2 <= anchorRange) list.push_back(Entry{b, d2});
  }
  for (size_t i = 1; i < list.size(); ++i)
    for (size_t j = i; j > 0 && list[j].d2 < list[j - 1].d2; --j) std::swap(list[j], list[j - 1]);
  for (const Entry& e : list) {
    const Z_Vector& h = e.building->footprintHalfExtents;
    // Half the diagonal of the footprint, so the ring clears the corners however the anchor is
    // turned: half extents of 3 and 4 give 5, plus the gap.
    const float radius = std::sqrt(h.x * h.x + h.y * h.y) + gap;
    if (RingSearch(placement, e.building->position, radius, allowance, avoidArmed, position, angle)) return true;
  }
  return false;
}

bool AIBuildingPlacer::PlaceWarpostNear(const Z_Vector& point, float allowance, int32_t baseId) {
  if (!owner->IsSwitchOn(AIPlayer::kBuilding) || !CanBuild(kWarpostType, baseId, true) ||
      owner->economy.HasPendingWarpost())
    return false;
  // A warpost is set by one of the base's special units, not by a worker, so the worker
  // PlaceBuilding had chosen stays available.
  Unit* unit = owner->economy.FindNearestSpecialUnitAtBase(baseId, point);
  const Player* p = PlayerManager::GetPlayer(owner->playerIndex);
  BuildingPlacementValidator* v = p ? p->placementValidator : nullptr;
  BuildingPlacement placement;
  float J1 = 0.0f;
  if (!unit || !v || !SquareFootprint(kWarpostType, point, placement, J1)) return false;
  // The warpost is placed because corruption is lacking at the point, so asking for corruption or
  // territory here would rule out the very spots it is meant for.
  placement.requiresCorruption = placement.requiresTerritory = 0;
  placement.siteObjectType = -1;
  Z_Vector found = point;
  float angle = 0.0f;
  // The inner radius leaves room for both buildings beside each other, and the outer one keeps the
  // post near enough to the point. With J1 = 5 and an allowance of 4 the search runs from about
  // 7.5 to 14.
  if (!v->SearchAnnulus(found, angle, placement, J1 * kInvSqrt2 + allowance, 16.0f - allowance * 0.5f, 0.25f))
    return false;
  Z_Matrix m;
  PlacementRotation::Build(0.0f, 0.0f, angle, m);
  m.m[3][0] = found.x;
  m.m[3][1] = found.y;
  m.m[3][2] = AIServices::TerrainHeight(found.x, found.y);
  UnitOrderPool::IssuePlaceWarpost(unit, m, 0, 0, 1, 0);
  // Without the order in the queue nothing was started, and the unit stays in the special list.
  if (!unit->orderController.HasOrderOfType(15)) return false;
  owner->economy.TakeSpecialUnit(unit->handle);
  AIServices::Trace("%d places a warpost at %.1f %.1f (corruption near miss)", owner->playerIndex, double(found.x),
                    double(found.y));
  return true;
}

// Picks the type of the player's side with the widest build radius among those that can be built
// and paid for now. Types that need territory themselves are left out, as they would meet the same
// obstacle. On a tie the lower type number stays, and -1 means that none fits.
int32_t AIBuildingPlacer::ChooseTerritoryType(int32_t baseId) const {
  const Player* p = owner ? PlayerManager::GetPlayer(owner->playerIndex) : nullptr;
  if (!p) return -1;
  int32_t best = -1;
  float widest = 0.0f;
  for (int32_t t = 0; t < kTypeCount; ++t) {
    const BuildingTypeRecord* r = Type(t);
    if (!r || r->side != p->side || r->requiresTerritory || !(r->buildRadius > 0.0f)) continue;
    if (!CanBuild(t, baseId, true)) continue;
    if (r->buildRadius > widest) {
      widest = r->buildRadius;
      best = t;
    }
  }
  return best;
}

bool AIBuildingPlacer::PlaceTerritoryBuildingNear(const Z_Vector& point, float allowance, int32_t baseId) {
  if (!owner->IsSwitchOn(AIPlayer::kBuilding)) return false;
  const int32_t type = ChooseTerritoryType(baseId);
  const BuildingTypeRecord* r = Type(type);
  // No choice gives -1, which has no record, so that case ends here too.
  if (!r || BuildingUnderWay(type) || owner->economy.HasPendingConstruction(type)) return false;
  // An upgrade widens the reach from where the building stands, so no spot near the point is
  // looked for.
  if (r->upgradedFrom != -1) return PlaceUpgrade(type, baseId);
  Unit* builder = owner->economy.FindNearestAvailableWorker(baseId, point, false);
  const Player* p = PlayerManager::GetPlayer(owner->playerIndex);
  BuildingPlacementValidator* v = p ? p->placementValidator : nullptr;
  BuildingPlacement placement;
  float J2 = 0.0f;
  if (!builder || !v || !SquareFootprint(type, point, placement, J2)) return false;
  // The inner radius keeps the two buildings apart, and the outer one keeps the point within the
  // new building's reach. With an allowance of 4, J2 = 6 and a build radius of 30 the search runs
  // from about 8.2 to 28.
  const float first = allowance + J2 * kInvSqrt2;
  float last = r->buildRadius - allowance * 0.5f;
  // A small build radius can put the end before the start; a radius of 9 in that example gives 7.
  // The search then gets a ring 1 wide.
  if (!(last > first)) last = first + 1.0f;
  // The last radius never reaches past the map's diagonal.
  float w = 0.0f, h = 0.0f;
  AIServices::MapSize(w, h);
  const float diagonal = std::sqrt(w * w + h * h);
  // A map size of 0 sets no limit, and the ring keeps its width of 1 even on a map smaller than
  // the start radius.
  if (diagonal > 0.0f && last > diagonal) last = std::max(diagonal, first + 1.0f);
  Z_Vector found = point;
  float angle = 0.0f;
  if (!v->SearchAnnulus(found, angle, placement, first, last, 0.25f)) return false;
  found.z = AIServices::TerrainHeight(found.x, found.y);
  AIServices::Trace("%d starts territory building %d (territory near miss)", owner->playerIndex, type);
  return Issue(*builder, type, baseId, found, angle);
}
