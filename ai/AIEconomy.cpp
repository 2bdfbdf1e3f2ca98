/*
 * Decides how many gatherers a computer player wants, which workers are free for a new job, where
 * they are sent, which economy buildings and units are requested, and when and where to expand.
 * Update first requests what is missing and may change the wanted counts, then rebuilds the lists
 * of free workers and special units from those counts. AssignWorkers, the nearest-worker searches
 * and RedistributeWorkers draw on these lists, so they depend on an Update having gone before.
 * PlanWorkerSplit replaces the wanted counts with a split estimated from trip times and training
 * costs. Base id -1 stands for the home base throughout, and distances are planar.
 */
#include "ai/AIEconomy.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ai/AIPlayer.h"
#include "ai/AIObjectLists.h"
#include "ai/AIServices.h"
#include "ai/analysis/AISortByScore.h"
#include "ai/warparty/AIBaseSearches.h"
#include "ai/warparty/AITypeClasses.h"
#include "ai/warparty/AIWorldQueries.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderPool.h"

namespace {

// In a construct order this value means "none" for the building id and for the building type
// alike.
constexpr uint32_t kNoHandle = 0xFFFFFFFFu;
// A worker's laden walks, food (81) and ore (86).
constexpr int32_t kCarryFoodAnimation = 81, kCarryOreAnimation = 86;

// Squared planar distance, height ignored. The searches compare squares and save the root; code
// that needs a real length, such as a score or a travel time, takes the root itself.
float EconomyD2(const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}
float EconomyD2(const Z_Vector& a, float x, float y) {
  const float dx = a.x - x, dy = a.y - y;
  return dx * dx + dy * dy;
}

// The base test behind most worker searches: a unit that is free, dead or dying, inactive or in
// limbo may still be reached through a list or a handle, but must not be counted or given work.
bool EconomyLiveUnit(const Unit& u) {
  return !u.IsFree() && !u.IsDeadOrDying() && !object_handle::IsInactive(u.handle) && !UnitManager::IsInLimbo(&u);
}

// Free for a new job: live, in no war party, not locked in its current order,
// and not already sent to build.
bool FreeWorker(const Unit& u) {
  if (!EconomyLiveUnit(u) || u.warPartyId != -1) return false;
  const int32_t state = u.orderController.state;
  if (state != UnitOrderController::kNormal && state != UnitOrderController::kHold) return false;
  const UnitOrderController& c = u.orderController;
  return !c.HasOrderOfType(AIEconomy::kConstructOrder) && !c.HasOrderOfType(33) && !c.HasSuborderOfType(16);
}

// Accepts any number, -1 included: a type out of range, without a record or not present gives
// null, so callers test the pointer and not the index.
const BuildingTypeRecord* BType(int32_t t) {
  if (t < 0 || t >= BuildingManager::kTypeCount) return nullptr;
  const BuildingTypeRecord* r = GetBuildingTypeRecord(t);
  return r && r->present ? r : nullptr;
}

enum Role { kTrainsWorkers, kDropOff, kFood, kOre };

// Looks at this one type alone. CountsForRole adds the types it was upgraded from, which matters
// for an upgraded building whose own record lacks the flag.
bool HasRole(int32_t type, Role role) {
  const BuildingTypeRecord* r = BType(type);
  if (!r) return false;
  switch (role) {
    case kTrainsWorkers: return AITypeClasses::IsTrainsWorkersType(type);
    case kDropOff: return r->dropOffFlag != 0;
    case kFood: return r->harvestFlag != 0;
    case kOre: return r->mineFlag != 0;
  }
  return false;
}

// A building of this type counts for the role when its type, or a type it
// was upgraded from, has it. A broken chain ends after as many steps as
// there are types.
bool CountsForRole(int32_t type, Role role, int32_t side) {
  for (int32_t step = 0; step < BuildingManager::kTypeCount && type != -1; ++step) {
    const BuildingTypeRecord* r = BType(type);
    if (!r) return false;
    // The side is tested on each link of the chain. A link of another side does not count, but the
    // walk still goes on to the type it was upgraded from.
    if (r->side == side && HasRole(type, role)) return true;
    type = r->upgradedFrom;
  }
  return false;
}

// Finished is the stricter test, complete and active. EconomyStanding also accepts a building
// under construction, so a count with one or the other gives different results for the same base.
bool Finished(const Building& b) { return b.GetState() == Building::kComplete && !b.IsInactive(); }
bool EconomyStanding(const Building& b) { return !b.IsDeadOrRemoved() && !b.IsDestroyed(); }

// The building a construct order names, null when it names none.
Building* OrderBuilding(const UnitOrder& o) {
  const uint32_t id = o.GetDataBuildingID();
  return id == kNoHandle ? nullptr : GetBuildingByHandle(id);
}

// A construct order for a new building that is not placed yet, or placed and
// not started (still at the hit points it began with).
bool PendingNew(const UnitOrder& o, int32_t& type) {
  if (o.type != AIEconomy::kConstructOrder) return false;
  const uint32_t t = o.GetDataBuildingType();
  // Without a building id the type can come only from the order itself. With an id, the type and
  // the progress are read from the building.
  if (o.GetDataBuildingID() == kNoHandle) {
    if (t == kNoHandle) return false;
    type = int32_t(t);
    return true;
  }
  const Building* b = OrderBuilding(o);
  // Repair uses the same order type on a complete building, so the state test keeps repairs from
  // passing as new construction.
  if (!b || b->GetState() != Building::kUnderConstruction) return false;
  if (b->GetHitPoints() > b->GetConstructionStartHitPoints()) return false;
  type = b->GetType();
  return true;
}

// Visits the workers job by job, both ends of the job range included. The visitor returns true to
// go on; false ends the whole walk, not just the current job.
template <class Visit>
void ForEachWorker(int32_t player, int32_t firstJob, int32_t lastJob, Visit visit) {
  for (int32_t job = firstJob; job <= lastJob; ++job) {
    AIObjectLists::UnitCursor jc;
    for (Unit* u = AIObjectLists::FirstWorker(player, job, jc); u; u = AIObjectLists::NextWorker(player, job, jc))
      if (!visit(*u)) return;
  }
}

// Holds copies of the sites. Later code keeps pointers into this vector, which stay valid because
// nothing is added once ForEachSite has returned.
struct EconomySiteList {
  std::vector<AIServices::Site> all;
};
bool EconomyCollectSite(const AIServices::Site& site, void* user) {
  static_cast<EconomySiteList*>(user)->all.push_back(site);
  return true;
}

// A zero divisor gives FLT_MAX, "as large as can be", so ratios can still be compared.
float SafeDiv(float a, float b) { return b != 0.0f ? a / b : FLT_MAX; }
// The comparison of the value with itself is false for NaN; the two bounds reject the infinities.
bool Finite(float v) { return v == v && v <= FLT_MAX && v >= -FLT_MAX; }

}  // namespace

bool AIEconomy::Init(AIPlayer& player) {
  Reset();
  // Set after Reset, which clears it, and before ResetWantedCounts, which reads the exhausted and
  // armageddon flags through it.
  owner = &player;
  ResetWantedCounts();
  return true;
}

void AIEconomy::Reset() {
  owner = nullptr;
  available_.clear();
  special_.clear();
  released = 0;
  oreMinersWanted = 5;
  foodHarvestersWanted = 2;
  wanted3 = 2;
  wanted4 = 0;
}

int32_t AIEconomy::Player() const { return owner ? owner->playerIndex : -1; }
int32_t AIEconomy::Side() const {
  const ::Player* p = PlayerManager::GetPlayer(Player());
  return p ? p->side : -1;
}

// Starts from 5 miners and 2 harvesters and then cancels what makes no sense: an exhausted
// resource gets 0, and game type 2 or a started armageddon sets both to 0. Without an owner the
// plain defaults stand.
void AIEconomy::ResetWantedCounts() {
  oreMinersWanted = 5;
  foodHarvestersWanted = 2;
  wanted3 = 2;
  wanted4 = 0;
  if (!owner) return;
  if (owner->foodExhausted) foodHarvestersWanted = 0;
  if (owner->oreExhausted) oreMinersWanted = 0;
  if (owner->armageddonStarted || AIServices::GameType() == 2) oreMinersWanted = foodHarvestersWanted = 0;
}

// ---------------------------------------------------------------- roles ----

namespace {
// Answers in two passes: finished buildings first, then, unless finishedOnly is set, the construct
// orders carried by live workers. Counting those orders keeps Plan from asking again for a
// building that a worker is already on the way to start. With anyBase set the base id is ignored.
bool RoleTest(const AIEconomy& e, int32_t player, int32_t side, Role role, bool anyBase, int32_t baseId,
              bool finishedOnly) {
  AIObjectLists::BuildingCursor c = nullptr;
  for (Building* b = AIObjectLists::FirstBuilding(player, c); b;
       b = AIObjectLists::NextBuilding(player, c)) {
    if (!Finished(*b) || (!anyBase && b->groupTag != baseId)) continue;
    if (CountsForRole(b->GetType(), role, side)) return true;
  }
  if (finishedOnly) return false;
  bool found = false;
  ForEachWorker(player, 0, UnitManager::kJobCount - 1, [&](Unit& u) {
    if (!EconomyLiveUnit(u) || (!anyBase && u.baseId != baseId)) return true;
    UnitOrderController::OrderNode* it = nullptr;
    for (UnitOrder* o = u.orderController.FindFirstOrderOfType(AIEconomy::kConstructOrder, it); o;
         o = u.orderController.FindNextOrderOfType(AIEconomy::kConstructOrder, it)) {
      int32_t type = -1;
      if (PendingNew(*o, type) && CountsForRole(type, role, side)) found = true;
    }
    // Once a match is found the visitor returns false, which ends the walk over the remaining
    // workers and jobs.
    return !found;
  });
  (void)e;
  return found;
}

// Counts buildings and not orders. Without finishedOnly a building under construction is included,
// while one that exists merely as an order is not.
int32_t RoleCount(int32_t player, int32_t side, Role role, bool finishedOnly) {
  int32_t n = 0;
  AIObjectLists::BuildingCursor c = nullptr;
  for (Building* b = AIObjectLists::FirstBuilding(player, c); b;
       b = AIObjectLists::NextBuilding(player, c)) {
    if (!EconomyStanding(*b) || (finishedOnly && !Finished(*b))) continue;
    if (CountsForRole(b->GetType(), role, side)) ++n;
  }
  return n;
}
}  // namespace

bool AIEconomy::HasTrainsWorkersBuilding(bool f) const {
  return RoleTest(*this, Player(), Side(), kTrainsWorkers, true, -1, f);
}
bool AIEconomy::HasDropOffBuilding(bool f) const { return RoleTest(*this, Player(), Side(), kDropOff, true, -1, f); }
bool AIEconomy::HasFoodBuilding(bool f) const { return RoleTest(*this, Player(), Side(), kFood, true, -1, f); }
bool AIEconomy::HasOreBuilding(bool f) const { return RoleTest(*this, Player(), Side(), kOre, true, -1, f); }
// The variants ending in At match the building's group tag, or the ordering worker's base, with
// the given id; the ones above pass anyBase and so cover the whole player.
bool AIEconomy::HasTrainsWorkersBuildingAt(int32_t base, bool f) const {
  return RoleTest(*this, Player(), Side(), kTrainsWorkers, false, base, f);
}
bool AIEconomy::HasDropOffBuildingAt(int32_t base, bool f) const {
  return RoleTest(*this, Player(), Side(), kDropOff, false, base, f);
}
bool AIEconomy::HasFoodBuildingAt(int32_t base, bool f) const {
  return RoleTest(*this, Player(), Side(), kFood, false, base, f);
}
bool AIEconomy::HasOreBuildingAt(int32_t base, bool f) const {
  return RoleTest(*this, Player(), Side(), kOre, false, base, f);
}
int32_t AIEconomy::CountTrainsWorkersBuildings(bool f) const { return RoleCount(Player(), Side(), kTrainsWorkers, f); }
int32_t AIEconomy::CountDropOffBuildings(bool f) const { return RoleCount(Player(), Side(), kDropOff, f); }

int32_t AIEconomy::CountFoodBuildingsWithFood(bool finishedOnly) const {
  int32_t n = 0;
  const int32_t side = Side();
  AIObjectLists::BuildingCursor c = nullptr;
  for (Building* b = AIObjectLists::FirstBuilding(Player(), c); b;
       b = AIObjectLists::NextBuilding(Player(), c)) {
    if (!EconomyStanding(*b) || (finishedOnly && !Finished(*b)) || !CountsForRole(b->GetType(), kFood, side)) continue;
    float amount = 0.0f;
    // The food is that of the object the building is linked to. A building whose source is empty,
    // or whose amount cannot be read, is left out although it still has the role.
    if (AIServices::ResourceAmount(b->GetLinkedObject(), amount) && amount > 0.0f) ++n;
  }
  return n;
}

int32_t AIEconomy::CountWorkers() const {
  int32_t n = 0;
  ForEachWorker(Player(), 0, 5, [&](Unit& u) {
    if (EconomyLiveUnit(u)) ++n;
    return true;
  });
  return n;
}

// Adds up the units in training over the present worker types whose field1 equals this player's
// side. Plan adds this to the live workers, so workers already ordered are not requested a second
// time.
int32_t AIEconomy::CountWorkersInTraining() const {
  int32_t n = 0;
  const int32_t side = Side();
  for (int32_t t = 0; t < UnitManager::kUnitTypeCount; ++t) {
    const UnitTypeRecord* r = GetUnitTypeRecord(t);
    if (r && r->present && r->workerFlag && r->field1 == side)
      n += int32_t(BuildingManager::CountUnitsInTraining(t, Player()));
  }
  return n;
}

// Takes the first matching worker type in index order that unit production can cost, not the
// cheapest. Without an owner no cost can be asked and the first match is returned; -1 means there
// is none.
int32_t AIEconomy::ChooseWorkerType() const {
  const int32_t side = Side();
  for (int32_t t = 0; t < UnitManager::kUnitTypeCount; ++t) {
    const UnitTypeRecord* r = GetUnitTypeRecord(t);
    if (!r || !r->present || !r->workerFlag || r->field1 != side) continue;
    if (!owner) return t;
    float food, ore, population, power, seconds;
    if (owner->unitProduction.GetUnitCost(t, food, ore, population, power, seconds)) return t;
  }
  return -1;
}

namespace {
// Among the role's types of the side that are not upgrades, the one placement
// can cost at the lowest price (food + ore + power), the first on ties.
int32_t ChooseRoleType(const AIPlayer* owner, int32_t side, Role role) {
  int32_t best = -1;
  float bestScore = FLT_MAX;
  for (int32_t t = 0; t < BuildingManager::kTypeCount; ++t) {
    const BuildingTypeRecord* r = BType(t);
    if (!r || r->side != side || r->upgradedFrom != -1 || !HasRole(t, role)) continue;
    float food = 0, ore = 0, supply = 0, power = 0, seconds = 0;
    if (owner && !owner->placer.GetBuildCost(t, food, ore, supply, power, seconds, false)) continue;
    // Supply and build time do not enter the score. Types costing 100 food and 50 ore, or 150 food
    // alone, both score 150, and the strict comparison below keeps the lower index.
    const float score = food + ore + power;
    if (score < bestScore) {
      bestScore = score;
      best = t;
    }
  }
  return best;
}
}  // namespace

int32_t AIEconomy::ChooseTrainsWorkersType() const { return ChooseRoleType(owner, Side(), kTrainsWorkers); }
int32_t AIEconomy::ChooseDropOffType() const { return ChooseRoleType(owner, Side(), kDropOff); }
int32_t AIEconomy::ChooseFoodBuildingType() const { return ChooseRoleType(owner, Side(), kFood); }
int32_t AIEconomy::ChooseOreBuildingType() const { return ChooseRoleType(owner, Side(), kOre); }

// -------------------------------------------------------------- workers ----

Unit* AIEconomy::FindNearestAvailableWorker(int32_t baseId, const Z_Vector& position, bool urgent) const {
  Unit* best = nullptr;
  float bestD2 = FLT_MAX;
  for (ObjectHandle h : available_) {
    Unit* u = GetUnitByHandle(h);
    // The list dates from the last Update. Since then a worker may have died, changed base or
    // received a job, so every condition is tested again here.
    if (!u || u->owner != Player() || u->baseId != baseId || !FreeWorker(*u)) continue;
    const float d2 = EconomyD2(u->position, position);
    if (d2 < bestD2) {
      bestD2 = d2;
      best = u;
    }
  }
  if (best || !urgent) return best;
  ForEachWorker(Player(), kMineJob, kHarvestJob, [&](Unit& u) {
    if (u.baseId != baseId || !FreeWorker(u)) return true;
    const float d2 = EconomyD2(u.position, position);
    if (d2 < bestD2) {
      bestD2 = d2;
      best = &u;
    }
    return true;
  });
  return best ? best : FindNearestWorkerAtBase(baseId, position, true);
}

// Workers with the construct job are passed over in every case. Miners and harvesters are
// considered only with withGatherers, so a caller can spare the income.
Unit* AIEconomy::FindNearestWorkerAtBase(int32_t baseId, const Z_Vector& position, bool withGatherers) const {
  Unit* best = nullptr;
  float bestD2 = FLT_MAX;
  ForEachWorker(Player(), 0, UnitManager::kJobCount - 1, [&](Unit& u) {
    if (u.workerJob == kConstructJob || u.baseId != baseId || !FreeWorker(u)) return true;
    if (!withGatherers && (u.workerJob == kMineJob || u.workerJob == kHarvestJob)) return true;
    const float d2 = EconomyD2(u.position, position);
    if (d2 < bestD2) {
      bestD2 = d2;
      best = &u;
    }
    return true;
  });
  return best;
}

// Searches the prepared list alone and has no wider fallback. The order and war party conditions
// were tested when RefillSpecial built the list; here life, owner and base are tested again.
Unit* AIEconomy::FindNearestSpecialUnitAtBase(int32_t baseId, const Z_Vector& position) const {
  Unit* best = nullptr;
  float bestD2 = FLT_MAX;
  for (ObjectHandle h : special_) {
    Unit* u = GetUnitByHandle(h);
    if (!u || !EconomyLiveUnit(*u) || u->owner != Player() || u->baseId != baseId) continue;
    const float d2 = EconomyD2(u->position, position);
    if (d2 < bestD2) {
      bestD2 = d2;
      best = u;
    }
  }
  return best;
}

namespace {
// Removes the first match and keeps the order of the rest. A handle that is not in the list
// changes nothing, so callers need not test for it.
void Drop(std::vector<ObjectHandle>& list, ObjectHandle h) {
  for (auto it = list.begin(); it != list.end(); ++it)
    if (*it == h) {
      list.erase(it);
      return;
    }
}
}  // namespace

// Takes the unit out of the free list once it has been given something to do. The next Update
// rebuilds the list from the unit's real state, so this lasts until then.
void AIEconomy::TakeAvailableWorker(ObjectHandle unit) { Drop(available_, unit); }
void AIEconomy::TakeSpecialUnit(ObjectHandle unit) { Drop(special_, unit); }
void AIEconomy::ForgetUnit(ObjectHandle unit) {
  // Counts every call, whether or not the unit was in either list.
  ++released;
  Drop(available_, unit);
  Drop(special_, unit);
}

Unit* AIEconomy::FirstWorker() const {
  Unit* first = nullptr;
  ForEachWorker(Player(), 0, UnitManager::kJobCount - 1, [&](Unit& u) {
    if (!EconomyLiveUnit(u)) return true;
    first = &u;
    return false;
  });
  return first;
}

// Passing -1 asks for any type at all. Orders whose building has already gained hit points no
// longer match, because PendingNew rejects them.
bool AIEconomy::HasPendingConstruction(int32_t buildingType) const {
  bool found = false;
  ForEachWorker(Player(), 0, UnitManager::kJobCount - 1, [&](Unit& u) {
    if (!EconomyLiveUnit(u)) return true;
    UnitOrderController::OrderNode* it = nullptr;
    for (UnitOrder* o = u.orderController.FindFirstOrderOfType(kConstructOrder, it); o && !found;
         o = u.orderController.FindNextOrderOfType(kConstructOrder, it)) {
      int32_t type = -1;
      if (PendingNew(*o, type) && (buildingType == -1 || type == buildingType)) found = true;
    }
    return !found;
  });
  return found;
}

bool AIEconomy::HasPendingWarpost() const {
  AIObjectLists::UnitCursor c = nullptr;
  for (Unit* u = AIObjectLists::FirstUnit(Player(), c); u; u = AIObjectLists::NextUnit(Player(), c))
    if (u->typeId == kSpecialUnitType && EconomyLiveUnit(*u) && u->orderController.HasOrderOfType(kPlaceWarpostOrder))
      return true;
  return false;
}

// ------------------------------------------------------------- planning ----

void AIEconomy::Update() {
  if (!owner) return;
  // Must come before the refills: with a lone worker Plan rewrites the wanted counts, and
  // RefillAvailable reads them to decide who is surplus.
  Plan();
  RefillAvailable();
  RefillSpecial();
}

// Makes its requests from scratch on each call; what stops repetition is that the role tests also
// count pending construct orders and the worker count includes those in training. Home requests
// carry base id -1. The part for side 2 runs in every game type and after armageddon too, because
// the early return stands below it.
void AIEconomy::Plan() {
  AIPlayer& ai = *owner;
  const int32_t gameType = AIServices::GameType();
  const bool armageddon = ai.armageddonStarted != 0;
  const Z_Vector home = ai.homeSite ? ai.homeSite->position : ai.basePosition;
  if (gameType != 2) {
    const bool a = HasTrainsWorkersBuilding(false);
    const bool b = HasDropOffBuilding(false);
    if (!a && !armageddon && ai.homeSite)
      ai.placer.RequestBuilding(ChooseTrainsWorkersType(), -1, ai.homeSite->position, 100.0f, 4, -1, 0);
    if (!b && !armageddon && ai.homeSite) {
      ai.placer.RequestBuilding(ChooseDropOffType(), -1, ai.homeSite->position, 100.0f, 4, -1, 0);
    } else if (b && a && !armageddon) {
      const int32_t n = CountWorkers() + CountWorkersInTraining();
      if (uint32_t(n) < WorkerTarget()) {
        float priority = 100.0f;
        // Urgency falls as workers grow in number: none gives 100, one gives 75, three give 65,
        // and from six on the floor of 50 applies.
        if (n > 0) priority = std::clamp(80.0f - 5.0f * float(n), 50.0f, 80.0f);
        ai.unitProduction.RequestUnit(ChooseWorkerType(), -1, home, priority, 4, -1, 0);
      }
    }
    if (ai.homeSite && !armageddon) {
      if (!HasFoodBuilding(false))
        ai.placer.RequestBuilding(ChooseFoodBuildingType(), -1, ai.homeSite->position, 80.0f, 4, -1, 0);
      if (!HasOreBuilding(false))
        ai.placer.RequestBuilding(ChooseOreBuildingType(), -1, ai.homeSite->position, 60.0f, 4, -1, 0);
    }
    // The lone worker keeps doing something useful.
    if (CountWorkers() == 1) {
      ResetWantedCounts();
      const Unit* lone = FirstWorker();
      const ::Player* p = PlayerManager::GetPlayer(Player());
      bool swap = false;
      if (lone && p) {
        // Each kind of gatherer stays until its own resource leads by more than 100, which keeps
        // the worker from switching back and forth on small differences. With 400 ore and 250 food
        // a miner swaps to food; with 300 and 250 it stays. The 64-bit casts keep the difference
        // signed when the smaller stock comes first.
        if (lone->workerJob == kMineJob) swap = int64_t(p->ore) - int64_t(p->food) > 100;
        if (lone->workerJob == kHarvestJob) swap = !(int64_t(p->food) - int64_t(p->ore) > 100);
      }
      uint32_t& grow = swap ? foodHarvestersWanted : oreMinersWanted;
      uint32_t& shrink = swap ? oreMinersWanted : foodHarvestersWanted;
      // Reads the other count before the next line lowers it. From the defaults of 5 and 2 a swap
      // to food gives 6 harvesters and 4 miners. FitTargets then turns that, for one present
      // miner, into 1 harvester and 0 miners, and so the worker is released. The test for 0 below
      // prevents an unsigned wrap.
      grow = shrink + 1;
      shrink = shrink > 0 ? shrink - 1 : 0;
    }
  }
  if (Side() == 2) {
    const int32_t k = UnitManager::CountUnitsOfType(Player(), kSpecialUnitType) +
                      int32_t(BuildingManager::CountUnitsInTraining(kSpecialUnitType, Player()));
    // With none left the request has top priority; with one or two it is a background wish. From
    // three on, those in training included, nothing more is asked.
    if (k == 0) ai.unitProduction.RequestUnit(kSpecialUnitType, -1, ai.basePosition, 100.0f, 4, -1, 0);
    else if (k <= 2) ai.unitProduction.RequestUnit(kSpecialUnitType, -1, ai.basePosition, 60.0f, 4, -1, 0);
  }
  if (gameType == 2 || armageddon) return;
  for (uint32_t i = 0; i < ai.BaseCount(); ++i) {
    const AIPlayer::Base& base = ai.BaseAt(i);
    if (!base.site) continue;
    const int32_t id = base.Id();
    const float ore = base.site->oreAmount, food = base.site->foodAmount;
    // A base with 200 or less of both resources gets no new buildings. The worker and drop-off
    // buildings need either resource above that, while the food and ore buildings below need their
    // own.
    if (ore > 200.0f || food > 200.0f) {
      if (!HasTrainsWorkersBuildingAt(id, false))
        ai.placer.RequestBuilding(ChooseTrainsWorkersType(), id, base.position, 60.0f, 4, -1, 0);
      if (!HasDropOffBuildingAt(id, false))
        ai.placer.RequestBuilding(ChooseDropOffType(), id, base.position, 60.0f, 4, -1, 0);
    }
    if (food > 200.0f && !HasFoodBuildingAt(id, false))
      ai.placer.RequestBuilding(ChooseFoodBuildingType(), id, base.position, 55.0f, 4, -1, 0);
    if (ore > 200.0f && !HasOreBuildingAt(id, false))
      ai.placer.RequestBuilding(ChooseOreBuildingType(), id, base.position, 55.0f, 4, -1, 0);
  }
}

// Adapts the wanted miners m and harvesters f to the a miners and b harvesters at work. When one
// kind is wanted but has nobody, and the other has no more than it wants, the present gatherers
// are shared out in the wanted proportion. Wanting 5 and 2 with 4 miners and no harvester gives 2
// and 2, so two miners become surplus and can change over. In other cases both counts stay.
void AIEconomy::FitTargets(uint32_t& m, uint32_t& f, uint32_t a, uint32_t b) {
  // Shares n workers out by the share s of the first kind.
  const auto share = [](uint32_t n, float s, uint32_t& first, uint32_t& second) {
    s = std::clamp(s, 0.0f, 1.0f);
    first = uint32_t(s * float(n));
    second = uint32_t((1.0f - s) * float(n));
    // Truncating both parts can leave workers over, and the loop hands them out one at a time to
    // whichever kind is below its share. For n = 4 and s = 2/7 the parts are 1 and 2; since 0.286
    // exceeds 1/4, the fourth goes to the first kind.
    while (first + second < n) {
      if (s > float(first) / float(n)) ++first;
      else ++second;
    }
  };
  // A single miner is moved only when food is wanted more than ore; otherwise one worker would be
  // shuttled for the sake of the proportion. The mirrored branch below applies the same rule to a
  // single harvester.
  if (b == 0 && f != 0 && m >= a && (a > 1 || m < f)) {
    if (m == 0) {
      f = a;
      return;
    }
    const float s = float(f) / float(f + m);
    share(a, s, f, m);
  } else if (a == 0 && m != 0 && f >= b && (b >= 2 || f < m)) {
    if (f == 0) {
      m = b;
      return;
    }
    const float s = float(m) / float(f + m);
    share(b, s, m, f);
  }
}

// Offers all free idle workers, and of the miners and harvesters those beyond the fitted targets.
// AssignWorkers fits the targets in the same way, so both agree on who is surplus.
void AIEconomy::RefillAvailable() {
  available_.clear();
  const int32_t player = Player();
  uint32_t m = oreMinersWanted, f = foodHarvestersWanted;
  FitTargets(m, f, uint32_t(AIObjectLists::WorkerJobCount(player, kMineJob)),
             uint32_t(AIObjectLists::WorkerJobCount(player, kHarvestJob)));
  ForEachWorker(player, kIdleJob, kIdleJob, [&](Unit& u) {
    if (FreeWorker(u)) available_.push_back(u.handle);
    return true;
  });
  for (int32_t job : {kMineJob, kHarvestJob}) {
    const uint32_t keep = job == kMineJob ? m : f;
    uint32_t seen = 0;
    ForEachWorker(player, job, job, [&](Unit& u) {
      // The counter must advance for each worker, free or not, so it stands first in the
      // condition. With keep at 3 and five miners, the fourth and fifth are offered, provided they
      // are free.
      if (seen++ >= keep && FreeWorker(u)) available_.push_back(u.handle);
      return true;
    });
  }
}

void AIEconomy::RefillSpecial() {
  special_.clear();
  AIObjectLists::UnitCursor c = nullptr;
  for (Unit* u = AIObjectLists::FirstUnit(Player(), c); u; u = AIObjectLists::NextUnit(Player(), c)) {
    // Units in a war party are left to that party. The order tests below also leave out a unit
    // already sent to place a warpost, which would otherwise be handed out twice.
    if (u->typeId != kSpecialUnitType || !EconomyLiveUnit(*u) || u->warPartyId != -1) continue;
    const UnitOrderController& oc = u->orderController;
    if (oc.state != UnitOrderController::kNormal && oc.state != UnitOrderController::kHold) continue;
    if (oc.HasOrderOfType(kPlaceWarpostOrder) || oc.HasOrderOfType(11) || oc.HasOrderOfType(33)) continue;
    special_.push_back(u->handle);
  }
}

// ------------------------------------------------------------ gathering ----

void AIEconomy::AssignWorkers() {
  if (!owner) return;
  const int32_t player = Player();
  uint32_t miners = uint32_t(AIObjectLists::WorkerJobCount(player, kMineJob));
  uint32_t harvesters = uint32_t(AIObjectLists::WorkerJobCount(player, kHarvestJob));
  uint32_t m = oreMinersWanted, f = foodHarvestersWanted;
  FitTargets(m, f, miners, harvesters);
  // Iterates over a copy, so the loop does not depend on available_ staying unchanged while orders
  // are given.
  const std::vector<ObjectHandle> list = available_;
  for (ObjectHandle h : list) {
    Unit* u = GetUnitByHandle(h);
    if (!u || !FreeWorker(*u) || u->owner != player) continue;
    // Workers of a base under attack keep what they have; SendToSource would refuse them as well.
    if (owner->baseDefense.IsUnderAttack(u->baseId)) continue;
    switch (u->workerJob) {
      case kConstructJob:
      case 4: break;
      case kMineJob:
        if (miners > m) {
          // The worker is taken out of its own count before a new job is sought, so it competes
          // like any other. With 6 miners and 5 wanted the count drops to 5, ore is no longer
          // short, and the worker can go to food.
          --miners;
          Reassign(*u, miners, harvesters, m, f);
        }
        break;
      case kHarvestJob:
        if (harvesters > f) {
          --harvesters;
          Reassign(*u, miners, harvesters, m, f);
        }
        break;
      default: Reassign(*u, miners, harvesters, m, f); break;
    }
  }
}

// Fills the shortest target first. When neither resource is short the worker helps to build, then
// repairs, and only after that gathers beyond the targets. False means that no job could be given.
bool AIEconomy::Reassign(Unit& u, uint32_t& miners, uint32_t& harvesters, uint32_t m, uint32_t f) {
  const auto mine = [&] {
    // A worker already on this job counts as placed without a new order, so its current trip is
    // not interrupted.
    if (u.workerJob == kMineJob || SendToMineOre(u)) {
      ++miners;
      return true;
    }
    return false;
  };
  const auto harvest = [&] {
    if (u.workerJob == kHarvestJob || SendToHarvestFood(u)) {
      ++harvesters;
      return true;
    }
    return false;
  };
  if (miners < m) {
    // When both are short the one with the smaller filled share goes first. Harvesters at 1 of 2
    // (0.5) come before miners at 4 of 5 (0.8). Both divisors are above 0 here, since an unsigned
    // count is below each. If harvesting fails, mining is still tried.
    if (harvesters < f && float(harvesters) / float(f) < float(miners) / float(m) && harvest()) return true;
    return mine();
  }
  if (harvesters < f) return harvest();
  return HelpConstruct(u) || Repair(u) || mine() || harvest();
}

bool AIEconomy::SendToMineOre(Unit& worker) { return SendToSource(worker, false); }
bool AIEconomy::SendToHarvestFood(Unit& worker) { return SendToSource(worker, true); }

// Rates one source, higher being better. A building on it, 500 left, a drop-off 20 away, 5 workers
// there and a walk of 30 give 100 - 4 - 25 - 2 = 69. A source with less than 50 left starts at 5
// whether or not a building stands on it, so nearly empty ones are a last choice. The result may
// be negative and still win.
float AIEconomy::ScoreSource(bool hasBuilding, float left, float dropOffDistance, int32_t crowding,
                             float workerDistance) {
  float score = left < 50.0f ? 5.0f : (hasBuilding ? 100.0f : 50.0f);
  score -= 0.2f * dropOffDistance;
  if (crowding > 8) score -= 100.0f;
  else if (crowding > 4) score -= 25.0f;
  return score - workerDistance / 15.0f;
}

// Collects the sources near the base's finished drop-offs, drops those the worker cannot use, and
// orders it to the best score. False means that no order stands: the base is under attack, the
// worker is bound, harvesting is switched off, or there is no drop-off or no usable source.
bool AIEconomy::SendToSource(Unit& worker, bool food) {
  AIPlayer& ai = *owner;
  const int32_t player = Player();
  const int32_t baseId = worker.baseId;
  if (ai.baseDefense.IsUnderAttack(baseId)) return false;
  if (!EconomyLiveUnit(worker)) return false;
  const int32_t state = worker.orderController.state;
  if (state != UnitOrderController::kNormal && state != UnitOrderController::kHold) return false;
  if (!ai.IsSwitchOn(AIPlayer::kHarvesting)) return false;
  // The base's finished drop-off buildings.
  std::vector<Building*> dropOffs;
  AIObjectLists::BuildingCursor bc = nullptr;
  for (Building* b = AIObjectLists::FirstBuilding(player, bc); b;
       b = AIObjectLists::NextBuilding(player, bc))
    if (Finished(*b) && b->groupTag == baseId && CountsForRole(b->GetType(), kDropOff, Side())) dropOffs.push_back(b);
  if (dropOffs.empty()) return false;
  EconomySiteList world;
  AIServices::ForEachSite(EconomyCollectSite, &world);
  // The buildings of this player that stand on a source, by the source.
  const auto ownBuildingOn = [&](ObjectHandle source) -> Building* {
    AIObjectLists::BuildingCursor c = nullptr;
    for (Building* b = AIObjectLists::FirstBuilding(player, c); b;
         b = AIObjectLists::NextBuilding(player, c))
      if (EconomyStanding(*b) && b->GetLinkedObject() == source) return b;
    return nullptr;
  };
  const int32_t kind = food ? 1 : 0;
  std::vector<const AIServices::Site*> candidates;
  // Two drop-offs may reach the same source. Keeping one entry per object avoids scoring it twice.
  const auto add = [&](const AIServices::Site& s) {
    for (const AIServices::Site* c : candidates)
      if (c->object == s.object) return;
    candidates.push_back(&s);
  };
  for (Building* d : dropOffs) {
    AIResourceSite* site = ai.mapAnalysis.FindNearestSite(d->position);
    if (!site) return false;
    // Reaches half as far again as the site itself, but at least 50: a drop-off 20 from the site
    // searches 50, one 40 away searches 60. Sources listed for the site are taken at any distance.
    const float r = std::max(50.0f, 1.5f * std::sqrt(EconomyD2(d->position, site->position)));
    const std::vector<ObjectHandle>& listed = food ? site->foodSources : site->oreSources;
    for (const AIServices::Site& s : world.all) {
      if (s.resourceKind != kind) continue;
      bool inList = false;
      for (ObjectHandle h : listed) inList = inList || h == s.object;
      if (inList || EconomyD2(d->position, s.x, s.y) <= r * r) add(s);
    }
  }
  struct Candidate {
    const AIServices::Site* site;
    Building* on;
  };
  const Z_Vector from = worker.position;
  float bestScore = -FLT_MAX;
  Candidate best{nullptr, nullptr};
  for (const AIServices::Site* s : candidates) {
    Building* on = ownBuildingOn(s->object);
    if (s->occupied && !on) continue;  // someone else's building stands on it
    if (on && !Finished(*on)) continue;
    if (!(s->amount > 0.0f)) continue;
    if (food && !on) continue;  // food is gathered only through its building
    const Z_Vector at{s->x, s->y, s->z, 1.0f};
    if (!AIServices::Reachable(worker, at)) continue;
    float nearestDropOff = FLT_MAX;
    for (Building* d : dropOffs) nearestDropOff = std::min(nearestDropOff, EconomyD2(d->position, at));
    int32_t crowding = 0;
    const int32_t orderType = food ? kHarvestOrder : kMineOrder;
    ForEachWorker(player, 0, UnitManager::kJobCount - 1, [&](Unit& u) {
      UnitOrderController::OrderNode* it = nullptr;
      for (UnitOrder* o = u.orderController.FindFirstOrderOfType(orderType, it); o;
           o = u.orderController.FindNextOrderOfType(orderType, it))
        if ((!food && o->GetDataObjectID1() == s->object) || (on && o->GetDataBuildingID1() == on->handle)) {
          ++crowding;
          break;
        }
      return true;
    });
    const float score = ScoreSource(on != nullptr, s->amount, std::sqrt(nearestDropOff), crowding,
                                    std::sqrt(EconomyD2(from, at)));
    if (score > bestScore) {
      bestScore = score;
      best = Candidate{s, on};
    }
  }
  if (!best.site) return false;
  // The building cannot be null here, because food sources without one were skipped above.
  if (food) UnitOrderPool::IssueHarvest(&worker, best.on->handle, 0, 0, 1, 0);
  else if (best.on) UnitOrderPool::IssueMineSuppliesFromBuildingID(&worker, best.on->handle, 0, 0, 1, 0);
  else UnitOrderPool::IssueMineSupplies(&worker, best.site->object, 0, 0, 1, 0);
  // Success is judged by the order the worker now holds. Reassign counts the worker as placed only
  // then.
  if (!worker.orderController.HasOrderOfType(food ? kHarvestOrder : kMineOrder)) return false;
  AIServices::Trace("%d sends worker %u to %s at %.1f %.1f", player, unsigned(worker.handle),
                    food ? "harvest food" : "mine ore", double(best.site->x), double(best.site->y));
  return true;
}

bool AIEconomy::HelpConstruct(Unit& worker) { return SendToBuilding(worker, false); }
bool AIEconomy::Repair(Unit& worker) { return SendToBuilding(worker, true); }

// Serves both building and repair with the same construct order; the flag changes merely which
// buildings qualify. Candidates are tried from the nearest outwards, and the first one the worker
// can reach in time is taken.
bool AIEconomy::SendToBuilding(Unit& worker, bool repair) {
  const int32_t player = Player();
  struct Entry {
    Building* building;
    float d2;
  };
  std::vector<Entry> list;
  AIObjectLists::BuildingCursor c = nullptr;
  for (Building* b = AIObjectLists::FirstBuilding(player, c); b;
       b = AIObjectLists::NextBuilding(player, c)) {
    if (!EconomyStanding(*b) || b->groupTag != worker.baseId) continue;
    // Workers neither raise nor repair a type without the constructible flag:
    // the construct order on one ends at once, and the worker, counted as
    // sent, would be sent there again every update instead of to work it can do.
    const BuildingTypeRecord* type = BType(b->GetType());
    if (!type || type->constructible == 0) continue;
    if (repair) {
      // Damage is repaired only below 70 percent, so workers are not drawn off by scratches.
      if (b->GetState() != Building::kComplete || !(b->GetHitPointFraction() < 0.7f)) continue;
    } else if (b->GetState() != Building::kUnderConstruction) {
      continue;
    }
    if (!AIServices::Reachable(worker, b->position)) continue;
    list.push_back(Entry{b, EconomyD2(worker.position, b->position)});
  }
  // Nearest first; equal distances keep the list's order.
  for (size_t i = 1; i < list.size(); ++i)
    for (size_t j = i; j > 0 && list[j].d2 < list[j - 1].d2; --j) std::swap(list[j], list[j - 1]);
  // Depends on the worker's type alone, so it is read once for all candidates.
  const float speed = UnitManager::GetTypicalSpeed(worker.typeId);
  for (const Entry& e : list) {
    Building& b = *e.building;
    // The builders' summed rate (hit points a millisecond).
    float rate = 0.0f;
    ForEachWorker(player, kConstructJob, kConstructJob, [&](Unit& u) {
      if (!EconomyLiveUnit(u) || !b.HasWorker(&u)) return true;
      const UnitTypeRecord* r = GetUnitTypeRecord(u.typeId);
      if (r && r->present && r->repairRate > 0.0f) rate += r->repairRate;
      return true;
    });
    const float remaining = float(b.GetMaxHitPoints()) - b.GetHitPoints();
    // No builder (or a rate of 0): the building never finishes without this one.
    const float finish = rate > 0.0f ? remaining / (rate * 0.001f) : FLT_MAX;
    if (!(speed > 0.0f)) continue;  // this worker never arrives
    const float travel = std::sqrt(e.d2) / speed;
    // Sends the worker only if it arrives before the present builders are done. With nobody
    // building, the finish is FLT_MAX and any finite travel time passes.
    if (!Finite(travel) || !(travel < finish)) continue;
    UnitOrderPool::IssueConstructBuilding(&worker, b.handle, 0, 0, 1, 0);
    if (!worker.orderController.HasOrderOfType(kConstructOrder)) return false;
    AIServices::Trace("%d sends worker %u to %s building %u", player, unsigned(worker.handle),
                      repair ? "repair" : "help construct", unsigned(b.handle));
    return true;
  }
  return false;
}

// ------------------------------------------------------------ expansion ----

bool AIEconomy::ShouldExpand() const {
  if (!owner) return false;
  const AIPlayer& ai = *owner;
  if (ai.armageddonStarted || AIServices::GameType() == 2 || !ai.IsSwitchOn(AIPlayer::kExpansion)) return false;
  uint32_t remaining = 0;
  // Too little playing time left for a new base to pay. When the call returns false, the remaining
  // time is not considered.
  if (AIServices::TimeLimitRemaining(remaining) && remaining < 600000u) return false;
  if (ai.warParties.CountWithBehaviour(13) > 0) return false;
  float ore = 0.0f, food = 0.0f;
  if (ai.homeSite) {
    ore += ai.homeSite->oreAmount;
    food += ai.homeSite->foodAmount;
  }
  for (uint32_t i = 0; i < ai.BaseCount(); ++i) {
    const AIPlayer::Base& base = ai.BaseAt(i);
    const int32_t id = base.Id();
    if (!HasTrainsWorkersBuildingAt(id, true) || !HasDropOffBuildingAt(id, true)) return false;
    if (base.site) {
      // A food or ore building is demanded only while the site still has that resource; an emptied
      // one does not block further expansion.
      if (base.site->foodAmount > 0.0f && !HasFoodBuildingAt(id, true)) return false;
      if (base.site->oreAmount > 0.0f && !HasOreBuildingAt(id, true)) return false;
      ore += base.site->oreAmount;
      food += base.site->foodAmount;
    }
  }
  if (ore < 300.0f || food < 300.0f) return true;
  const uint32_t b1 = ai.BaseCount() + 1;
  const int32_t player = Player();
  const uint32_t workers = uint32_t(CountWorkers() + CountWorkersInTraining());
  const uint32_t miners = uint32_t(AIObjectLists::WorkerJobCount(player, kMineJob));
  const uint32_t harvesters = uint32_t(AIObjectLists::WorkerJobCount(player, kHarvestJob));
  // The limits grow with the number of bases, counting home. With one extra base they are 32
  // workers, 16 miners and 8 harvesters, and exceeding any one of them, for instance with 33
  // workers, calls for another base.
  return !(b1 * 16 >= workers && b1 * 8 >= miners && b1 * 4 >= harvesters);
}

// Multiplies factors for wealth, distance and threat. Each resource gives 0.75 at 200 or less up
// to 1.25 at 10000; distance gives 1.5 up to 30 and falls to 0.5 at 200; threat gives 1.25 at 0
// and 0.75 from 5 on. With 5100 of both, distance 30 and no threat: 1 x 1 x 1.5 x 1.25 = 1.875. A
// site lacking one resource entirely keeps a tenth.
float AIEconomy::ScoreExpansionSite(float ore, float food, float d, float threat) {
  const auto clamp01 = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  float score = (0.75f + 0.5f * clamp01((ore - 200.0f) / 9800.0f)) * (0.75f + 0.5f * clamp01((food - 200.0f) / 9800.0f));
  if (ore == 0.0f || food == 0.0f) score *= 0.1f;
  score *= 1.5f - clamp01((d - 30.0f) / 170.0f);
  return score * (1.25f - 0.5f * clamp01(0.2f * threat));
}

// Filters the map's sites and scores the rest. A resource that is scarce, or crowded with
// gatherers, must be present at the new site with at least 200, so the expansion cures the
// shortage that prompted it. Null means that no site passes.
AIResourceSite* AIEconomy::ChooseExpansionSite() const {
  if (!owner) return nullptr;
  AIPlayer& ai = *owner;
  float ore = 0.0f, food = 0.0f;
  if (ai.homeSite) {
    ore += ai.homeSite->oreAmount;
    food += ai.homeSite->foodAmount;
  }
  for (uint32_t i = 0; i < ai.BaseCount(); ++i)
    if (const AIResourceSite* s = ai.BaseAt(i).site) {
      ore += s->oreAmount;
      food += s->foodAmount;
    }
  const int32_t player = Player();
  const uint32_t b1 = ai.BaseCount() + 1;
  const bool oreShort = ore < 300.0f || uint32_t(AIObjectLists::WorkerJobCount(player, kMineJob)) > 8 * b1;
  const bool foodShort = food < 300.0f || uint32_t(AIObjectLists::WorkerJobCount(player, kHarvestJob)) > 4 * b1;
  // Any live worker serves to test the ground. Without one the reachability test is left out and
  // sites are not rejected for it.
  const Unit* walker = FirstWorker();
  struct Candidate {
    AIResourceSite* site;
    float score;
  };
  std::vector<Candidate> list;
  for (const AIResourceSite& cs : ai.mapAnalysis.Sites()) {
    // The loop sees constant sites; the index fetches the changeable one, which is what the caller
    // receives.
    AIResourceSite* s = ai.mapAnalysis.GetSite(cs.index);
    if (!s || s == ai.homeSite || ai.HasBase(s)) continue;
    if ((oreShort && s->oreAmount < 200.0f) || (foodShort && s->foodAmount < 200.0f)) continue;
    if (s->oreAmount + s->foodAmount < 300.0f) continue;
    if (walker && !AIServices::Reachable(*walker, s->position)) continue;
    const float threat = s->region ? s->region->threat : 0.0f;
    if (threat >= 5.0f) continue;
    if (AIWorldQueries::CountEnemyUnitsInRadius(player, s->position, 25.0f, false) >= 5 ||
        AIWorldQueries::CountEnemyBuildingsInRadius(s->position, player, 25.0f) >= 2)
      continue;
    const float d = std::sqrt(EconomyD2(ai.basePosition, s->position));
    list.push_back(Candidate{s, ScoreExpansionSite(s->oreAmount, s->foodAmount, d, threat)});
  }
  AISortByScore(list, [](const Candidate& c) { return c.score; });
  return list.empty() ? nullptr : list.front().site;
}

// The site is null whenever the answer is false, so a caller cannot pick up an old value.
bool AIEconomy::WantsToExpand(AIResourceSite*& site) const {
  site = nullptr;
  if (!ShouldExpand()) return false;
  site = ChooseExpansionSite();
  return site != nullptr;
}

// Moves workers and special units from the base with most to spare to the one that lacks most.
// Nothing happens without a home site, without a second base, or while a party with behaviour 13
// is deployed. At most one transfer is set up per call.
void AIEconomy::RedistributeWorkers() {
  if (!owner) return;
  AIPlayer& ai = *owner;
  if (!ai.homeSite || ai.BaseCount() == 0 || ai.warParties.CountDeployedWithBehaviour(13) > 0) return;
  struct Entry {
    int32_t id;
    const AIResourceSite* site;
    Z_Vector position;
    int32_t workersWanted, workers, specialWanted, special;
  };
  const bool side2 = Side() == 2;
  std::vector<Entry> entries;
  const auto make = [&](int32_t id, const AIResourceSite* site, const Z_Vector& at, bool home) {
    // The home base wants 14 workers and another base 13; a site without food capacity needs 4
    // fewer and one without ore capacity 8 fewer. Another base without food thus wants 9. Special
    // units are wanted on side 2 alone, 2 at home and 1 elsewhere.
    Entry e{id, site, at, home ? 14 : 13, 0, side2 ? (home ? 2 : 1) : 0, 0};
    if (site && !(site->foodCapacity > 0.0f)) e.workersWanted -= 4;
    if (site && !(site->oreCapacity > 0.0f)) e.workersWanted -= 8;
    e.workers = AIBaseSearches::CountWorkersOfBase(Player(), id);
    e.special = AIBaseSearches::CountType50OfBase(Player(), id);
    entries.push_back(e);
  };
  make(-1, ai.homeSite, ai.basePosition, true);
  // The list is complete after this line. The destination and source pointers below point into it
  // and would dangle if it grew later.
  for (uint32_t i = 0; i < ai.BaseCount(); ++i) make(ai.BaseAt(i).Id(), ai.BaseAt(i).site, ai.BaseAt(i).position, false);
  const auto lack = [](int32_t wanted, int32_t present) { return wanted > present ? wanted - present : 0; };
  const Entry* destination = nullptr;
  // A transfer needs a shortfall of at least 4. Since a later base must exceed the best so far,
  // equal shortfalls go to the earlier entry, and home is the first.
  int32_t bestShort = 3;
  for (const Entry& e : entries) {
    const int32_t shortfall = lack(e.workersWanted, e.workers) + lack(e.specialWanted, e.special);
    if (shortfall <= bestShort) continue;
    const AIResourceSite* s = e.site;
    // No workers are sent where a resource is running out. The capacity test keeps a site that
    // never had that resource from being ruled out for it.
    if (s && ((s->oreAmount < 200.0f && s->oreCapacity > 0.0f) || (s->foodAmount < 200.0f && s->foodCapacity > 0.0f)))
      continue;
    if (s && s->region && s->region->threat > 5.0f) continue;
    if (!HasDropOffBuildingAt(e.id, true)) continue;
    if (s && s->foodAmount > 200.0f && !HasFoodBuildingAt(e.id, true)) continue;
    bestShort = shortfall;
    destination = &e;
  }
  if (!destination) return;
  const int32_t needWorkers = lack(destination->workersWanted, destination->workers);
  const int32_t needSpecial = lack(destination->specialWanted, destination->special);
  const Entry* source = nullptr;
  float bestScore = -FLT_MAX;
  for (const Entry& e : entries) {
    if (&e == destination) continue;
    // What a base can give is limited by what the destination needs, so a large surplus earns no
    // extra score. With 18 workers, 14 wanted and a need of 6, it can spare 4.
    const int32_t spareWorkers = std::min(lack(e.workers, e.workersWanted), needWorkers);
    const int32_t spareSpecial = std::min(lack(e.special, e.specialWanted), needSpecial);
    if (spareWorkers + spareSpecial <= 3) continue;
    // A shortfall of 0 adds nothing (never a division by it).
    float score = 1.0f;
    if (needWorkers > 0) score += float(spareWorkers) / float(needWorkers);
    if (needSpecial > 0) score += float(spareSpecial) / float(needSpecial);
    // Nearness adds at most 0.1 and fades to nothing at a distance of about 316, so it mainly
    // decides between bases that cover nearly the same share of the need.
    score += std::clamp(0.1f - EconomyD2(e.position, destination->position) * 0.000001f, 0.0f, 0.1f);
    if (score > bestScore) {
      bestScore = score;
      source = &e;
    }
  }
  if (!source) return;
  // The party that would carry them: without a free party nothing moves.
  if (!ai.warParties.CanCreate()) return;
  std::vector<ObjectHandle> picked;
  const int32_t moveWorkers = std::min(lack(source->workers, source->workersWanted), needWorkers);
  for (int32_t i = 0; i < moveWorkers; ++i) {
    // The urgent flag allows miners and harvesters to be chosen too, since a base with surplus
    // workers may have them all gathering.
    Unit* u = FindNearestAvailableWorker(source->id, source->position, true);
    if (!u) break;
    picked.push_back(u->handle);
    TakeAvailableWorker(u->handle);
  }
  const int32_t moveSpecial = std::min(lack(source->special, source->specialWanted), needSpecial);
  for (int32_t i = 0; i < moveSpecial; ++i) {
    Unit* u = FindNearestSpecialUnitAtBase(source->id, source->position);
    if (!u) break;
    picked.push_back(u->handle);
    // The search reads this list alone, so removing the unit makes the next round find another
    // one.
    TakeSpecialUnit(u->handle);
  }
  ai.warParties.CreateRedistribution(destination->id, picked);
}

// ------------------------------------------------------------ the split ----

void AIEconomy::WorkerIncome(const Unit& worker, uint32_t timeMs, float& ore, float& food) const {
  ore = food = 0.0f;
  if (!owner) return;
  const UnitTypeRecord* type = GetUnitTypeRecord(worker.typeId);
  if (!type || !type->present) return;
  // The type's measured speeds (world units a second): out to the source
  // plain, back to the drop-off laden with that resource.
  const float plain = UnitManager::GetTypicalSpeed(worker.typeId);
  const float oreLaden = UnitManager::GetTypeAnimationSpeed(worker.typeId, kCarryOreAnimation);
  const float foodLaden = UnitManager::GetTypeAnimationSpeed(worker.typeId, kCarryFoodAnimation);
  // Ore dug by hand ends with a swing before the walk home.
  const float oreSwing = UnitManager::GetTypeMiningLength(worker.typeId);
  EconomySiteList world;
  AIServices::ForEachSite(EconomyCollectSite, &world);
  const int32_t player = Player();
  // Trips over the time from one source, its figures from its object type;
  // every term in seconds. What a trip brings home, and how long the worker
  // stays at the source, follow the game's gathering: inside a building on
  // the source a visit lasts the whole seconds of capacity over rate and
  // carries the type's load of that resource; by hand, at an ore source, it
  // fills the type's load count of capacities at the source's rate and ends
  // its swing.
  const auto income = [&](const AIServices::Site& s, float laden, bool ore) -> float {
    const ObjectTypeRecord* o = s.type >= 0 ? GetObjectTypeRecord(s.type) : nullptr;
    if (!o || !o->present) return 0.0f;
    const float rate = o->gatherRate, capacity = o->gatherCapacity;
    const Z_Vector at{s.x, s.y, s.z, 1.0f};
    Building* d = AIBaseSearches::FindNearestDropOffOfBase(player, worker.baseId, at);
    if (!d) return 0.0f;
    const float distance = std::sqrt(EconomyD2(d->position, at));
    // A rate, capacity or speed of 0 (or not finite) earns nothing.
    for (float v : {rate, capacity, laden, plain})
      if (!(v > 0.0f) || !Finite(v)) return 0.0f;
    float atSource = 0.0f, load = 0.0f;
    if (s.occupied) {
      // Whole seconds only: a capacity of 10 at a rate of 3 gives 3 seconds, not 3.33.
      atSource = std::trunc(capacity / rate);
      load = ore ? type->oreLoad : type->foodLoad;
    } else if (ore) {
      atSource = capacity / rate + (oreSwing > 0.0f ? oreSwing : 0.0f);
      load = capacity * float(type->oreLoadCount);
    }
    // A stay of 2 seconds and a distance of 40, walked laden at 4 and plain at 5, make 2 + 10 + 8
    // = 20 seconds. With a load of 10, 60000 ms hold three such trips and bring 30. Part trips
    // count in proportion.
    const float tripSeconds = atSource + distance / laden + distance / plain;
    if (!(tripSeconds > 0.0f) || !Finite(tripSeconds) || !(load > 0.0f) || !Finite(load)) return 0.0f;
    const float v = float(timeMs) * 0.001f / tripSeconds * load;
    return Finite(v) && v > 0.0f ? v : 0.0f;
  };
  const bool dropOff = HasDropOffBuildingAt(worker.baseId, true);
  float bestOre = 0.0f;
  const AIServices::Site* nearestOn = nullptr;
  const AIServices::Site* nearestPlain = nullptr;
  float dOn = FLT_MAX, dPlain = FLT_MAX;
  const AIServices::Site* nearestFood = nullptr;
  float dFood = FLT_MAX;
  // Keeps the nearest occupied ore source, the nearest open one and the nearest occupied food
  // source. The two kinds of ore source are kept apart because their loads and stays differ, so
  // the farther one may earn more.
  for (const AIServices::Site& s : world.all) {
    if (!(s.amount > 0.0f)) continue;
    const float d2 = EconomyD2(worker.position, s.x, s.y);
    if (s.resourceKind == 0) {
      if (s.occupied && d2 < dOn) {
        dOn = d2;
        nearestOn = &s;
      } else if (!s.occupied && d2 < dPlain) {
        dPlain = d2;
        nearestPlain = &s;
      }
    } else if (s.resourceKind == 1 && s.occupied && d2 < dFood) {
      dFood = d2;
      nearestFood = &s;
    }
  }
  if (dropOff && !owner->oreExhausted) {
    if (nearestOn) bestOre = income(*nearestOn, oreLaden, true);
    if (nearestPlain) bestOre = std::max(bestOre, income(*nearestPlain, oreLaden, true));
  }
  ore = bestOre;
  if (dropOff && !owner->foodExhausted && HasFoodBuilding(true) && nearestFood)
    food = income(*nearestFood, foodLaden, false);
}

// Splits the workers so that ore and food come in roughly as O to F over h milliseconds, then
// tests whether training more would pay within that time. The wanted counts are reset first, so
// each early return leaves the defaults with both incomes at 0.
void AIEconomy::PlanWorkerSplit(uint32_t h, float O, float F, float& oreIncome, float& foodIncome) {
  ResetWantedCounts();
  oreIncome = foodIncome = 0.0f;
  if (!owner || !HasDropOffBuilding(true) || !HasTrainsWorkersBuilding(true)) return;
  const Unit* first = FirstWorker();
  const uint32_t workers = uint32_t(CountWorkers());
  if (!first || workers == 0) return;
  // The wanted3 workers are held back from gathering when there are more than that: with 10
  // workers and wanted3 at 2, eight are split. With too few, all of them gather.
  const uint32_t W = workers > wanted3 ? workers - wanted3 : workers;
  float ore1 = 0.0f, food1 = 0.0f;
  WorkerIncome(*first, h, ore1, food1);
  if (ore1 == 0.0f && food1 == 0.0f) return;
  uint32_t n = 0, k = 0;
  // A resource that is not needed or cannot be earned gets nobody. This also keeps zeros out of
  // the divisors below.
  if (F == 0.0f || food1 == 0.0f) {
    n = W;
  } else if (O == 0.0f || ore1 == 0.0f) {
    k = W;
  } else {
    // The number of miners wanted per harvester, allowing for what each earns. O = 600, F = 300
    // and equal earnings give R = 2; eight workers become 5 and 2 after truncation, and since 2.5
    // is above 2 the last one goes to food, making 5 and 3.
    const float R = (O / ore1) / (F / food1);
    if (Finite(R)) {
      k = uint32_t(float(W) / (R + 1.0f));
      n = uint32_t(float(W) * R / (R + 1.0f));
    }
    while (n + k < W) {
      // Each resource gets its first worker before the ratio is looked at, and the test for k also
      // prevents a division by zero.
      if (n == 0) ++n;
      else if (k == 0) ++k;
      else if (float(n) / float(k) > R) ++k;
      else ++n;
    }
  }
  const UnitTypeRecord* type = GetUnitTypeRecord(first->typeId);
  const uint32_t T = type && type->trainingTime > 0 ? uint32_t(type->trainingTime) : 0;
  const float fc = type ? float(std::max(0, type->cost1)) : 0.0f;
  const float oc = type ? float(std::max(0, type->cost2)) : 0.0f;
  float So = float(n) * ore1, Sf = float(k) * food1;
  uint32_t bestN = n, bestK = k;
  float bestSo = So, bestSf = Sf;
  const int32_t trainers = CountTrainsWorkersBuildings(true);
  // Each step is one round of training in which every finished trainer building adds a worker.
  // With T = 20000 and h = 60000 the rounds end at 20000, 40000 and 60000, leaving their workers
  // 40000, 20000 and 0 ms to earn. A training time of 0 skips the loop, which would otherwise not
  // advance.
  for (uint32_t t = T; T > 0 && t <= h; t += T) {
    float v = 0.0f, w = 0.0f;
    WorkerIncome(*first, h - t, v, w);
    uint32_t added = 0;
    for (int32_t b = 0; b < trainers; ++b) {
      bool toOre;
      if (F == 0.0f || food1 == 0.0f) toOre = true;
      else if (O == 0.0f || ore1 == 0.0f) toOre = false;
      else {
        // Compares the ore to food ratio after sending the new worker to ore with the ratio after
        // sending it to food, its cost deducted in both, and takes the one closer to O / F.
        // SafeDiv covers food stocks that cancel to exactly 0.
        const float ro = SafeDiv(So + v - oc, Sf - fc);
        const float rf = SafeDiv(So - oc, Sf + w - fc);
        const float target = O / F;
        toOre = std::fabs(ro - target) < std::fabs(rf - target);
      }
      if (toOre) {
        So += v;
        ++n;
      } else {
        Sf += w;
        ++k;
      }
      ++added;
    }
    // Leaves before the round is recorded, so a plan that reaches 13 gatherers by training is
    // dropped and the last accepted one stands.
    if (n + k >= 13) break;
    So -= oc * float(added);
    Sf -= fc * float(added);
    // Stops at the first round that does not raise the total after its costs. Later rounds have
    // less time to earn, so they are not tried.
    if (!(So + Sf > bestSo + bestSf)) break;
    bestN = n;
    bestK = k;
    bestSo = So;
    bestSf = Sf;
  }
  // These counts include the workers still to be trained, so they can exceed the workers that
  // exist now.
  oreMinersWanted = bestN;
  foodHarvestersWanted = bestK;
  oreIncome = Finite(bestSo) ? bestSo : 0.0f;
  foodIncome = Finite(bestSf) ? bestSf : 0.0f;
}
