/*
 * Plans towers and garrisons for every base of the computer player and answers attacks on it.
 * PlanDefences files tower requests with the placer and then runs ManageGarrison base by base,
 * while OnObjectAttacked passes an event to the catapults, the alarm and the free soldiers, in
 * that order. The alarm is shared state: RaiseAlarm sets it, and UpdateDefenders sends workers
 * while it is set and clears it once nobody fights. The free defender list must be rebuilt by
 * CollectFreeDefenders before DefendAgainst or HoldPositions walks it, because units die and
 * change duty between calls.
 */
#include "ai/AIBaseDefense.h"

#include <cfloat>
#include <cmath>

#include "ai/AIObjectLists.h"
#include "ai/AIPlayer.h"
#include "ai/AIProfile.h"
#include "ai/AIServices.h"
#include "ai/warparty/AIActivity.h"
#include "ai/warparty/AIBaseSearches.h"
#include "ai/warparty/AITypeClasses.h"
#include "ai/warparty/AIWorldQueries.h"
#include "ai/warparty/AttackFocusEntry.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Catapult.h"
#include "buildings/CatapultManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "scene/HandleLookups.h"
#include "scene/SceneObject.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderPool.h"
#include "units/UnitSuborderPool.h"

namespace {

constexpr int32_t kWarpostType = 1;
// The order flag of a move that engages nothing on the way.
constexpr uint8_t kPlainMove = 1;
constexpr int32_t kCatapultHallType = 40;
constexpr int32_t kNewBaseBehaviour = 13;

float BaseDefensePlanarDistanceSquared(const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

bool BaseDefenseLiveActive(const Unit& u) {
  return !u.IsFree() && !u.IsDeadOrDying() && !object_handle::IsInactive(u.handle);
}

bool BaseDefenseStanding(const Building& b) {
  return b.GetState() != Building::kFree && !b.IsDeadOrRemoved() && !b.IsInactive();
}

// Standing does not ask for the completed state, so it is tested here as well.
bool FinishedArmed(const Building& b) {
  return BaseDefenseStanding(b) && b.GetState() == Building::kComplete && AITypeClasses::IsArmedType(b.GetType());
}

bool IsHeroType(int32_t unitType) {
  // The range test comes before the lookup, so -1 and other ids outside the table give false and
  // never reach the record table.
  const UnitTypeRecord* r = unitType >= 0 && unitType < Unit::kUnitTypeCount ? GetUnitTypeRecord(unitType) : nullptr;
  return r && r->present && r->heroFlag != 0;
}

// Whether the unit is inside the building or holds a garrison order into it.
bool HeadsInto(const Unit& u, const Building& b) {
  if (u.garrisonBuilding == b.handle) return true;
  // A unit can hold several garrison orders in its queue, so the walk goes on past the first one;
  // stopping there would miss a later order into this building.
  UnitOrderController::OrderNode* it = nullptr;
  for (UnitOrder* o = u.orderController.FindFirstOrderOfType(AIBaseDefense::kGarrisonOrder, it); o;
       o = u.orderController.FindNextOrderOfType(AIBaseDefense::kGarrisonOrder, it))
    if (o->GetDataBuildingID() == b.handle) return true;
  return false;
}

// An attack order on the target by its kind; false for a kind without one.
bool Attack(Unit& u, SceneObject& target) {
  switch (object_handle::KindOf(target.handle)) {
    case object_handle::kUnit: UnitOrderPool::IssueAttackUnitOnObject(&u, &target, 0, 1, 1, 0); return true;
    case object_handle::kBuilding: UnitOrderPool::IssueAttackBuildingOnObject(&u, &target, 0, 1, 1, 0); return true;
    case object_handle::kMapObject: UnitOrderPool::IssueAttackObjectOnObject(&u, &target, 0, 1, 1, 0); return true;
    default: return false;
  }
}

// The base an attacked object belongs to; false for an object without one
// (a unit of a war party, anything that is neither unit nor building).
bool BaseOf(ObjectHandle h, int32_t player, int32_t& baseId) {
  if (Unit* u = object_handle::KindOf(h) == object_handle::kUnit ? GetUnitByHandle(h) : nullptr) {
    // A war party's member answers false even when it is the player's own, so an attack on it
    // raises no alarm at any base.
    if (u->owner != player || u->warPartyId != -1) return false;
    baseId = u->baseId;
    return true;
  }
  if (Building* b = object_handle::KindOf(h) == object_handle::kBuilding ? GetBuildingByHandle(h) : nullptr) {
    if (b->GetOwner() != player) return false;
    // A building carries its base id in groupTag, a unit in baseId.
    baseId = b->groupTag;
    return true;
  }
  baseId = -1;
  return true;
}

// The position of a live unit, building or map object; false for none.
bool ObjectPosition(ObjectHandle h, Z_Vector& out) {
  if (h == object_handle::kNone) return false;
  const SceneObject* o = nullptr;
  switch (object_handle::KindOf(h)) {
    case object_handle::kUnit: o = GetUnitByHandle(h); break;
    case object_handle::kBuilding: o = GetBuildingByHandle(h); break;
    case object_handle::kMapObject: o = FindObjectByHandle(h); break;
    default: break;
  }
  // The output is written on success alone; on false the caller's value stays as it was.
  if (!o) return false;
  out = o->position;
  return true;
}

}  // namespace

bool AIBaseDefense::Init(AIPlayer& player) {
  Reset();
  owner = &player;
  return true;
}

// The owner is kept, so after a reset the object still serves the same player; Init is what
// replaces it.
void AIBaseDefense::Reset() {
  freeDefenders_.clear();
  homeAlarm = 0;
  attacks = alerts = attackOrders = released = 0;
}

int32_t AIBaseDefense::Player() const { return owner ? owner->playerIndex : -1; }

int32_t AIBaseDefense::TowerType(int32_t side) { return side == 1 ? 23 : side == 2 ? 7 : -1; }

// The home base's alarm lives in this object, the other bases' alarms in the player's own base
// records, so a base that is dropped takes its alarm with it.
bool AIBaseDefense::IsUnderAttack(int32_t baseId) const {
  if (baseId == -1) return homeAlarm != 0;
  if (!owner) return false;
  const AIPlayer::Base* b = owner->FindBase(baseId);
  return b && b->alarm != 0;
}

void AIBaseDefense::SetUnderAttack(int32_t baseId, bool flag) {
  if (baseId == -1) {
    homeAlarm = flag ? 1 : 0;
    return;
  }
  if (!owner) return;
  if (AIPlayer::Base* b = owner->FindBase(baseId)) b->alarm = flag ? 1 : 0;
}

// Erases the first match and keeps the others in order, since orders are later issued in list
// order. A second entry of the same unit would stay.
void AIBaseDefense::RemoveUnit(ObjectHandle unit) {
  for (auto it = freeDefenders_.begin(); it != freeDefenders_.end(); ++it)
    if (*it == unit) {
      freeDefenders_.erase(it);
      return;
    }
}

// ---------------------------------------------------------------- towers ----

int32_t AIBaseDefense::WantedTowers(int32_t baseId) const {
  const int32_t difficulty = owner ? owner->Difficulty() : -1;
  // Without an owner the difficulty reads -1, which counts like any level other than 0.
  if (baseId != -1) return difficulty != 0 ? 1 : 0;
  const int32_t player = Player();
  // Signed: a building of type 1's chain that is also armed is taken off
  // twice, and the count must then go below zero, not wrap round.
  const int32_t n = int32_t(BuildingManager::CountWithGroupTag(player, -1, true)) -
                    AIBaseSearches::CountArmedBuildingsOfBase(player, -1, true) -
                    int32_t(BuildingManager::CountFinishedOfTypeChainWithTag(player, kWarpostType, -1));
  // The first tower comes at e + 2 plain buildings and one more with each further e. With e = 2
  // that is 1 tower at 4 or 5 buildings and 2 at 6; with e = 4 it is 1 at 6 and 2 at 10. The test
  // for small n is needed because integer division rounds towards zero: n = 3 with e = 2 would
  // give -1 / 2 + 1 = 1.
  const int32_t e = difficulty != 0 ? 2 : 4;
  return n < e + 2 ? 0 : (n - e - 2) / e + 1;
}

// The order of the tests decides. An aggressiveness of 0.7 gives 55 with two towers missing but 50
// with one; 0.5 gives 55 either way; 0.9 gives 45 however many are missing.
float AIBaseDefense::HomeTowerPriority(float alpha, int32_t missing) {
  if (alpha <= 0.8f && missing >= 2) return 55.0f;
  if (alpha < 0.6f) return 55.0f;
  if (alpha > 0.8f) return 45.0f;
  return 50.0f;
}

void AIBaseDefense::PlanDefences() {
  // This return holds back the upgrades and garrisons as well as new towers: nothing happens
  // before the second deployed war party, or once armageddon has started.
  if (!owner || owner->armageddonStarted || owner->warParties.DeployCount() < 2) return;
  const int32_t player = Player();
  const ::Player* record = PlayerManager::GetPlayer(player);
  const int32_t tower = TowerType(record ? record->side : -1);
  // A side without a tower type skips the two request steps only; upgrades and garrisons below
  // still run for it.
  if (tower != -1) {
    // 1. The home base.
    const int32_t wanted = WantedTowers(-1);
    const int32_t present = AIBaseSearches::CountArmedBuildingsOfBase(player, -1, false);
    // One request per call, however many towers are missing; the number missing acts through the
    // priority. The home base is skipped while it has no site to build at.
    if (present < wanted && owner->homeSite) {
      const AIProfile* profile = owner->GetProfile();
      // Without a profile 0.5 stands in, which is below 0.6 and so gives priority 55.
      const float priority = HomeTowerPriority(profile ? profile->aggressiveness : 0.5f, wanted - present);
      owner->placer.RequestBuilding(tower, -1, owner->homeSite->position, priority, kReason, -1, 0);
    }
    // 2. The other bases.
    for (uint32_t i = 0; i < owner->BaseCount(); ++i) {
      const AIPlayer::Base& base = owner->BaseAt(i);
      const int32_t id = base.Id();
      // At difficulty 0 the wanted number is 0, which any count meets, so these bases get no tower
      // request.
      if (AIBaseSearches::CountArmedBuildingsOfBase(player, id, false) >= WantedTowers(id)) continue;
      const Z_Vector at = base.site ? base.site->position : base.position;
      owner->placer.RequestBuilding(tower, id, at, 50.0f, kReason, -1, 0);
    }
  }
  // 3. One tower upgrade per update.
  AIObjectLists::BuildingCursor c = nullptr;
  for (Building* b = AIObjectLists::FirstBuilding(player, c); b; b = AIObjectLists::NextBuilding(player, c)) {
    if (!FinishedArmed(*b) || b->IsUpgrading()) continue;
    const BuildingTypeRecord* r = b->GetTypeRecord();
    const int32_t next = r ? r->upgradesTo : -1;
    // The last argument makes CanBuild look at food and ore too, so a tower whose upgrade can't be
    // paid is passed over and a later, cheaper one may be taken.
    if (next < 0 || !owner->placer.CanBuild(next, b->groupTag, true)) continue;
    owner->placer.RequestBuilding(next, b->groupTag, owner->GetBasePosition(b->groupTag), 50.0f, kReason, -1, 0);
    AIServices::Trace("ai %d: tower upgrade to %d", player, next);
    break;
  }
  // 4. Garrisons.
  ManageGarrison(-1);
  for (uint32_t i = 0; i < owner->BaseCount(); ++i) ManageGarrison(owner->BaseAt(i).Id());
}

// ------------------------------------------------------------- garrisons ----

int32_t AIBaseDefense::Occupancy(const Building& b) const {
  int32_t n = 0;
  AIObjectLists::UnitCursor c = nullptr;
  for (Unit* u = AIObjectLists::FirstUnit(Player(), c); u; u = AIObjectLists::NextUnit(Player(), c))
    if (!u->IsDeadOrDying() && HeadsInto(*u, b)) ++n;
  return n;
}

int32_t AIBaseDefense::Type50Occupancy(const Building& b) const {
  int32_t n = 0;
  AIObjectLists::UnitCursor c = nullptr;
  for (Unit* u = AIObjectLists::FirstUnit(Player(), c); u; u = AIObjectLists::NextUnit(Player(), c))
    if (u->typeId == kType50 && !u->IsDeadOrDying() && HeadsInto(*u, b)) ++n;
  return n;
}

// Counts units, not buildings: three soldiers in one tower count as 3. Each unit counts once, even
// with orders into several of the base's armed buildings.
int32_t AIBaseDefense::CountGarrisoned(int32_t baseId) const {
  const int32_t player = Player();
  int32_t n = 0;
  AIObjectLists::UnitCursor uc = nullptr;
  for (Unit* u = AIObjectLists::FirstUnit(player, uc); u; u = AIObjectLists::NextUnit(player, uc)) {
    if (u->IsDeadOrDying()) continue;
    AIBaseSearches::BuildingCursor bc;
    for (Building* b = AIBaseSearches::FirstArmedBuildingOfBase(player, baseId, false, bc); b;
         b = AIBaseSearches::NextArmedBuildingOfBase(player, baseId, false, bc))
      if (HeadsInto(*u, *b)) {
        ++n;
        break;
      }
  }
  return n;
}

int32_t AIBaseDefense::CountFinishedArmed(int32_t baseId) const {
  return AIBaseSearches::CountArmedBuildingsOfBase(Player(), baseId, true);
}

// Sorts the base's finished armed buildings into manned ones and empty ones that accept the unit.
// A manned building is never the answer, so null comes back when no empty one accepts it. The
// owner must be set, as ManageGarrison makes sure before it calls.
Building* AIBaseDefense::ChooseGarrisonBuilding(int32_t baseId, const Unit& unit) const {
  const int32_t player = Player();
  std::vector<Building*> manned, candidates;
  AIBaseSearches::BuildingCursor c;
  for (Building* b = AIBaseSearches::FirstArmedBuildingOfBase(player, baseId, true, c); b;
       b = AIBaseSearches::NextArmedBuildingOfBase(player, baseId, true, c)) {
    if (Occupancy(*b) > 0)
      manned.push_back(b);
    else if (b->CanGarrisonUnit(&unit))
      candidates.push_back(b);
  }
  Building* best = nullptr;
  if (!manned.empty()) {
    // Spread the garrisons: the candidate farthest from its nearest manned building.
    float bestD2 = -1.0f;
    for (Building* b : candidates) {
      float nearest = FLT_MAX;
      // With candidates whose nearest manned buildings are 10 and 20 away, the squares 100 and 400
      // are compared and the second wins. On a tie the first in list order stays.
      for (Building* m : manned) nearest = std::fmin(nearest, BaseDefensePlanarDistanceSquared(b->position, m->position));
      if (nearest > bestD2) {
        bestD2 = nearest;
        best = b;
      }
    }
    return best;
  }
  // With nothing manned yet there is nothing to spread from, so the candidate nearest to the
  // base's position is taken.
  const Z_Vector at = owner->GetBasePosition(baseId);
  float bestD2 = FLT_MAX;
  for (Building* b : candidates) {
    const float d2 = BaseDefensePlanarDistanceSquared(b->position, at);
    if (d2 < bestD2) {
      bestD2 = d2;
      best = b;
    }
  }
  return best;
}

// Does at most one garrison move per call. A soldier is looked for while three times the
// garrisoned units stay below the finished armed buildings: with 7 buildings, 2 units give 6 < 7
// and one more is sent, while 3 units give 9 and are enough. With no finished building 0 < 0 fails
// and the step is skipped.
void AIBaseDefense::ManageGarrison(int32_t baseId) {
  if (!owner) return;
  const int32_t player = Player();
  // 1.-2. A third of the armed buildings manned at least.
  if (3 * CountGarrisoned(baseId) < CountFinishedArmed(baseId)) {
    Unit* found = nullptr;
    if (baseId == -1) {
      // The home base draws on the player's idle list and asks for the type's garrison flag;
      // heroes stay out.
      for (ObjectHandle h : owner->IdleUnits()) {
        Unit* u = GetUnitByHandle(h);
        if (!u || !BaseDefenseLiveActive(*u) || u->baseId != -1 || IsHeroType(u->typeId)) continue;
        const UnitTypeRecord* r = u->unitType;
        if (!r || !r->garrisonFlag) continue;
        found = u;
        break;
      }
    } else {
      // Another base takes its first free soldier outside any war party, and here the garrison
      // flag is not asked for.
      AIObjectLists::UnitCursor c = nullptr;
      for (Unit* u = AIObjectLists::FirstUnit(player, c); u && !found; u = AIObjectLists::NextUnit(player, c))
        if (u->baseId == baseId && u->warPartyId == -1 && IsFreeSoldier(*u)) found = u;
    }
    if (found) {
      // Sent: done. With no building to take it, this step does nothing.
      if (Building* b = ChooseGarrisonBuilding(baseId, *found)) {
        // A plain move in: a unit that stopped to fight whatever came into
        // its reach on the way could stand shooting for the rest of the
        // battle, and with its garrison order still held it counts as
        // manning the building, so nobody else would be sent.
        UnitOrderPool::IssueGarrisonBuildingOnObject(found, b, kPlainMove, 1, 1, 0);
        // Taken off the idle list once ordered, so that no other user of that list gives the unit
        // a new task.
        owner->TakeIdleUnit(found->handle);
        AIServices::Trace("ai %d: garrison unit %d into building %d of base %d", player, found->typeId, b->GetType(),
                          baseId);
        return;
      }
    } else {
      // Nobody to send, so a new unit is requested for this base. The call then goes on to the
      // builders, since a request moves no unit yet.
      const int32_t type = owner->unitProduction.ChooseGarrisonUnitType();
      if (type != -1) owner->AddUnitRequest(type, baseId, owner->GetBasePosition(baseId), kReason, -1, 0, 50.0f);
    }
  }
  // 3.-4. The base's idle war-post builders: spare ones man the towers, and
  // the last one comes out to work.
  std::vector<Unit*> idle50;
  for (uint32_t i = 0; i < owner->economy.SpecialCount(); ++i) {
    Unit* u = GetUnitByHandle(owner->economy.SpecialAt(i));
    if (u && u->baseId == baseId && BaseDefenseLiveActive(*u)) idle50.push_back(u);
  }
  // More than two idle builders sends one in, and at most one brings one out. Exactly two changes
  // nothing, so sending one in from three does not lead to taking it out again on the next call.
  if (idle50.size() > 2) {
    Unit* u = idle50.front();
    Building* best = nullptr;
    int32_t fewest = INT32_MAX;
    AIBaseSearches::BuildingCursor c;
    for (Building* b = AIBaseSearches::FirstArmedBuildingOfBase(player, baseId, true, c); b;
         b = AIBaseSearches::NextArmedBuildingOfBase(player, baseId, true, c)) {
      if (!b->CanGarrisonUnit(u)) continue;
      const BuildingTypeRecord* r = b->GetTypeRecord();
      const int32_t capacity = r ? r->garrisonCapacity : 0;
      // Units on their way count as inside. With a capacity of 2, one unit inside leaves room (1 +
      // 1 = 2), while an empty building of capacity 1 is refused (0 + 2 > 1). A type without a
      // record has capacity 0 and is refused too.
      const int32_t inside = Occupancy(*b);
      // An empty building takes two at once.
      if (inside + (inside == 0 ? 2 : 1) > capacity) continue;
      // The building with the fewest units of this type wins, which spreads them over the base;
      // other soldiers inside matter only for the room.
      const int32_t n = Type50Occupancy(*b);
      if (n < fewest) {
        fewest = n;
        best = b;
      }
    }
    if (best) {
      UnitOrderPool::IssueGarrisonBuildingOnObject(u, best, kPlainMove, 1, 1, 0);
      owner->economy.TakeSpecialUnit(u->handle);
      AIServices::Trace("ai %d: garrison builder into building %d of base %d", player, best->GetType(), baseId);
      return;
    }
  }
  if (idle50.size() <= 1 && AIBaseSearches::CountType50OfBase(player, baseId) <= 1) {
    AIBaseSearches::BuildingCursor c;
    for (Building* b = AIBaseSearches::FirstArmedBuildingOfBase(player, baseId, false, c); b;
         b = AIBaseSearches::NextArmedBuildingOfBase(player, baseId, false, c))
      for (uint32_t i = 0; i < b->GarrisonCount(); ++i) {
        Unit* u = b->GetGarrisonedUnitAt(int32_t(i));
        if (u && u->typeId == kType50) {
          // One comes out per call, and the return keeps the loop from indexing a garrison that
          // has just changed.
          b->UngarrisonUnit(u);
          return;
        }
      }
  }
}

// ------------------------------------------------------------- defenders ----

bool AIBaseDefense::IsFreeSoldier(const Unit& u) {
  if (!BaseDefenseLiveActive(u) || u.IsWorker() || u.CanConstructBuildings() || UnitManager::IsInLimbo(&u)) return false;
  const UnitOrderController& c = u.orderController;
  if (c.state != UnitOrderController::kNormal && c.state != UnitOrderController::kHold) return false;
  // A unit already ordered into a building is not free. Without this test ManageGarrison could
  // pick it twice and DefendAgainst could call it away from the tower it is to man.
  return !c.HasOrderOfType(kGarrisonOrder) && !c.HasOrderOfType(33);
}

void AIBaseDefense::CollectFreeDefenders() {
  freeDefenders_.clear();
  if (!owner) return;
  const int32_t player = Player();
  AIObjectLists::UnitCursor c = nullptr;
  for (Unit* u = AIObjectLists::FirstUnit(player, c); u; u = AIObjectLists::NextUnit(player, c)) {
    if (!IsFreeSoldier(*u)) continue;
    // Members of a party that is still gathering count as free, and so does a unit whose party
    // can't be found; only a deployed party keeps its soldiers for itself.
    if (u->warPartyId != -1) {
      const WarParty* party = owner->warParties.FindWarParty(u->warPartyId);
      if (party && party->deployed) continue;
    }
    freeDefenders_.push_back(u->handle);
  }
}

void AIBaseDefense::UpdateDefenders() {
  if (!owner) return;
  const int32_t player = Player();
  AttackFocusEntry any;
  any.type = AI_FOCUS_ANY;
  any.player = player;
  const auto update = [&](int32_t baseId) {
    // Only alarmed bases cost anything here; for the others no unit list is walked.
    if (!IsUnderAttack(baseId)) return;
    const Z_Vector at = owner->GetBasePosition(baseId);
    bool fighting = false;
    const auto send = [&](Unit& u) {
      if (!BaseDefenseLiveActive(u) || UnitManager::IsInLimbo(&u)) return;
      // A unit already in a fight keeps its target and by itself keeps the alarm up.
      if (AIActivity::IsUnitFighting(u) || AIActivity::IsUnitBusyWithSpecial(u)) {
        fighting = true;
        return;
      }
      // The search is centred on the base and not on the unit, so a worker far out is called back
      // to targets near home and is not drawn after an enemy it meets elsewhere.
      SceneObject* target = AIWorldQueries::FindFocusTargetInRadius(&any, 1, player, at, kAlarmRadius, &u);
      if (target && Attack(u, *target)) fighting = true;
    };
    AIBaseSearches::UnitCursor c;
    for (Unit* u = AIBaseSearches::FirstWorkerOfBase(player, baseId, c); u;
         u = AIBaseSearches::NextWorkerOfBase(player, baseId, c))
      send(*u);
    for (Unit* u = AIBaseSearches::FirstType50OfBase(player, baseId, c); u;
         u = AIBaseSearches::NextType50OfBase(player, baseId, c))
      send(*u);
    // Nobody fought and nobody was given a target, which is also the case when the base has no
    // such units left, so the alarm ends.
    if (!fighting) {
      SetUnderAttack(baseId, false);
      AIServices::Trace("ai %d: alarm cleared at base %d", player, baseId);
    }
  };
  update(-1);
  for (uint32_t i = 0; i < owner->BaseCount(); ++i) update(owner->BaseAt(i).Id());
}

void AIBaseDefense::RaiseAlarm(ObjectHandle target, ObjectHandle attacker) {
  const int32_t player = Player();
  int32_t baseId = -1;
  if (!BaseOf(target, player, baseId)) return;
  // A base with a finished armed building relies on it and sends no workers. An alarm already
  // raised is left to UpdateDefenders.
  if (IsUnderAttack(baseId) || CountFinishedArmed(baseId) > 0) return;
  if (object_handle::KindOf(attacker) == object_handle::kUnit) {
    const Unit* enemy = GetUnitByHandle(attacker);
    AIBaseSearches::UnitCursor c;
    // The first worker stands for all: if it can't attack this unit, or the base has no worker, an
    // alarm would be of no use. An attacker that is not a unit skips this test.
    const Unit* worker = AIBaseSearches::FirstWorkerOfBase(player, baseId, c);
    if (!enemy || !worker || !worker->IsValidAttackTarget(*enemy)) return;
  }
  AIObjectLists::UnitCursor c = nullptr;
  for (Unit* u = AIObjectLists::FirstUnit(player, c); u; u = AIObjectLists::NextUnit(player, c)) {
    if (u->baseId != baseId || !BaseDefenseLiveActive(*u)) continue;
    // One live soldier of the base is enough to keep the workers at their jobs. Members of war
    // parties count here, since the party is not looked at.
    if (!u->IsWorker() && u->typeId != kType50) return;
  }
  SetUnderAttack(baseId, true);
  AIServices::Trace("ai %d: alarm at base %d", player, baseId);
}

// Sends the listed soldiers of one base at the attacker. The kind is tested before each lookup, so
// at most one of the two pointers is set; when both are null the loop gives no order.
void AIBaseDefense::DefendAgainst(int32_t baseId, ObjectHandle attacker) {
  Unit* enemyUnit = object_handle::KindOf(attacker) == object_handle::kUnit ? GetUnitByHandle(attacker) : nullptr;
  Building* enemyBuilding =
      object_handle::KindOf(attacker) == object_handle::kBuilding ? GetBuildingByHandle(attacker) : nullptr;
  if (enemyUnit && !BaseDefenseLiveActive(*enemyUnit)) return;
  if (enemyBuilding && !BaseDefenseStanding(*enemyBuilding)) return;
  for (ObjectHandle h : freeDefenders_) {
    Unit* u = GetUnitByHandle(h);
    if (!u || u->baseId != baseId) continue;
    // Soldiers already fighting keep their target, so a stream of attack events does not turn them
    // from one enemy to the next.
    if (AIActivity::IsUnitFighting(*u) || AIActivity::IsUnitBusyWithSpecial(*u)) continue;
    if (enemyBuilding) {
      const BuildingTypeRecord* r = enemyBuilding->GetTypeRecord();
      // A soldier that has no way to the building is left where it stands.
      if (r && r->attackable && AIServices::Reachable(*u, enemyBuilding->position))
        UnitOrderPool::IssueAttackBuildingOnObject(u, enemyBuilding, 0, 1, 1, 0);
    } else if (enemyUnit && AIServices::Reachable(*u, enemyUnit->position) && u->IsValidAttackTarget(*enemyUnit)) {
      UnitOrderPool::IssueAttackUnitOnObject(u, enemyUnit, 0, 1, 1, 0);
    }
  }
}

void AIBaseDefense::OnObjectAttacked(ObjectHandle target, ObjectHandle attacker) {
  // Counted before the owner is looked at, so the count covers events that lead to nothing.
  ++attacks;
  if (!owner) return;
  // 1. The catapults: an attack without an attacker (fire, bands) gives no aim.
  Z_Vector at{0.0f, 0.0f, 0.0f, 1.0f};
  if (AIServices::GameType() == 4 && ObjectPosition(attacker, at)) CatapultResponse(at);
  // 2. The alarm.
  RaiseAlarm(target, attacker);
  // 3. The free soldiers.
  const uint32_t kind = object_handle::KindOf(attacker);
  // The switch governs the soldiers alone; the catapults and the alarm have had their turn by now.
  // The soldiers need an attacker they can be sent at, so only units and buildings go on.
  if (!owner->IsSwitchOn(AIPlayer::kFreeUnitDefense) || attacker == object_handle::kNone ||
      (kind != object_handle::kUnit && kind != object_handle::kBuilding))
    return;
  // Has to come before the target is judged, because a soldier under attack gets help only if it
  // stands in this fresh list.
  CollectFreeDefenders();
  const int32_t player = Player();
  if (Building* b = object_handle::KindOf(target) == object_handle::kBuilding ? GetBuildingByHandle(target) : nullptr) {
    if (b->GetOwner() == player) DefendAgainst(b->groupTag, attacker);
    return;
  }
  Unit* u = object_handle::KindOf(target) == object_handle::kUnit ? GetUnitByHandle(target) : nullptr;
  if (!u || u->owner != player || IsHeroType(u->typeId)) return;
  bool listed = false;
  for (ObjectHandle h : freeDefenders_) listed = listed || h == u->handle;
  // Workers and builders get help whether listed or not; a soldier that is neither free nor listed
  // is left to its own task.
  if (!u->IsWorker() && !u->CanConstructBuildings() && !listed) return;
  // A unit travelling with a deployed party of this behaviour calls nobody, although it carries a
  // base id whose soldiers could otherwise be sent after it.
  if (u->baseId != -1 && u->warPartyId != -1) {
    const WarParty* party = owner->warParties.FindWarParty(u->warPartyId);
    if (party && party->deployed && party->GetPrimaryBehaviour() == kNewBaseBehaviour) return;
  }
  DefendAgainst(u->baseId, attacker);
}

void AIBaseDefense::OnUnitAlerted(ObjectHandle, ObjectHandle, ObjectHandle threat) {
  ++alerts;
  Z_Vector at{0.0f, 0.0f, 0.0f, 1.0f};
  if (owner && AIServices::GameType() == 4 && ObjectPosition(threat, at)) CatapultResponse(at);
}

void AIBaseDefense::OnAttackOrderIssued(ObjectHandle, ObjectHandle target) {
  ++attackOrders;
  Z_Vector at{0.0f, 0.0f, 0.0f, 1.0f};
  // The target's position serves as the aim; when it has none, the catapults are not asked.
  if (owner && AIServices::GameType() == 4 && ObjectPosition(target, at)) CatapultResponse(at);
}

bool AIBaseDefense::CatapultResponse(const Z_Vector& threat) {
  if (!owner) return false;
  const int32_t player = Player();
  Building* hall = nullptr;
  Catapult* catapult = nullptr;
  // Control is read from the place's entry, not from the building. The first ready catapult is the
  // one used, and the distance test below is made for that one alone.
  for (const AIPlaceOfPowerEntry& e : owner->mapAnalysis.PlacesOfPower()) {
    Building* b = GetBuildingByHandle(e.building);
    if (!b || b->GetType() != kCatapultHallType || e.controller != player) continue;
    Catapult* c = CatapultManager::ForBuilding(b->handle);
    if (!c || !c->IsReadyToFire()) continue;
    hall = b;
    catapult = c;
    break;
  }
  if (!catapult) return false;
  if (!AIServices::PositionInLOS(player, threat.x, threat.y)) return false;
  // Compared as squares: a hall 50 away gives 2500 and may fire, one 40 away gives 1600 and does
  // not.
  if (BaseDefensePlanarDistanceSquared(threat, hall->position) < kCatapultMinDistanceSquared) return false;
  // Three enemy units around the threat are enough, or a single enemy building; two units with no
  // building are not worth the shot.
  if (AIWorldQueries::CountEnemyUnitsInRadius(player, threat, kThreatRadius, false) <= 2 &&
      AIWorldQueries::CountEnemyBuildingsInRadius(threat, player, kThreatRadius) < 1)
    return false;
  // The target has to be set before the call, as Fire is given no position.
  catapult->target = Z_Vector{threat.x, threat.y, threat.z, 1.0f};
  catapult->Fire(player, false);
  AIServices::Trace("ai %d: catapult fires at %.0f %.0f", player, double(threat.x), double(threat.y));
  return true;
}

void AIBaseDefense::HoldPositions() {
  if (!owner || !owner->IsSwitchOn(AIPlayer::kFreeUnitDefense)) return;
  CollectFreeDefenders();
  // A single soldier in a fight, at whichever base, puts off the whole move, so that no one walks
  // to a guard post during a battle.
  for (ObjectHandle h : freeDefenders_) {
    const Unit* u = GetUnitByHandle(h);
    if (u && (AIActivity::IsUnitFighting(*u) || AIActivity::IsUnitBusyWithSpecial(*u))) return;
  }
  const AIRegionRecord* enemy = owner->latestEnemyRegion;
  if (!enemy) return;
  const Z_Vector goal = enemy->position;
  const int32_t player = Player();
  for (ObjectHandle h : freeDefenders_) {
    Unit* u = GetUnitByHandle(h);
    if (!u || u->splashSize) continue;
    const Building* b = AIBaseSearches::FindNearestBuildingOfBase(player, u->baseId, goal);
    if (!b) continue;
    const float dx = goal.x - b->position.x, dy = goal.y - b->position.y;
    const float length2 = dx * dx + dy * dy;
    // The enemy stands at the building: there is no direction to guard.
    if (!(length2 > 0.0f)) continue;
    const float length = std::sqrt(length2);
    // The post lies on the line from the building to the enemy, 5 beyond the larger half extent.
    // For a building at (0, 0) with half extents 4 and 6 and an enemy at (30, 40), the length is
    // 50 and the reach 11, so the post is (6.6, 8.8).
    const float reach = std::fmax(b->footprintHalfExtents.x, b->footprintHalfExtents.y) + 5.0f;
    Z_Vector post{b->position.x + dx / length * reach, b->position.y + dy / length * reach, b->position.z, 1.0f};
    // The passable spot may lie off the post, so the gain is measured against the post itself. A
    // soldier 5 away with a free spot 3 away gains 25 - 9 = 16 and moves; one 4 away gains 16 - 9
    // = 7 and stays. Without this slack soldiers would keep shuffling.
    Z_Vector free = post;
    if (!AIServices::MakePassable(free)) continue;
    if (BaseDefensePlanarDistanceSquared(u->position, post) - BaseDefensePlanarDistanceSquared(free, post) > kHoldSlack)
      UnitSuborderPool::PushMoveSuborderAt(u, free, 0, 0, 0, UnitOrderPool::kNone, 0);
  }
}
