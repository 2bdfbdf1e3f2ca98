// What a deployed war party does by itself: the state machine of its primary
// behaviour (assault, direct assault, the strike and flank children, raid
// and siege, settle, scout, capture and hold a place of power), one step per
// update, issuing war-party orders with the scripted flag clear. Also the
// slot filling of a gathering party and the choice of places of power.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "ai/AIPlayer.h"
#include "ai/AIServices.h"
#include "ai/WarPartyManager.h"
#include "ai/warparty/AIActivity.h"
#include "ai/warparty/AIWorldQueries.h"
#include "ai/warparty/WarParty.h"
#include "ai/warparty/WarPartyOrderPool.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlaceOfPower.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "pathing/UnitGroup.h"
#include "scene/HandleLookups.h"
#include "scene/SynchronisedRandoms.h"
#include "foundation/Z_Random.h"
#include "units/Unit.h"
#include "units/UnitOrderPool.h"
#include "units/UnitSuborder.h"
#include "units/UnitSuborderPool.h"

namespace {

constexpr int32_t kWarPartyBehavioursWarpostBuilderType = 50;
constexpr int32_t kCatapultPlaceType = 40;
// A value of spec.type. Types, primary behaviours and behaviour states are separate number ranges,
// so a 13 means something different in each of them.
constexpr int32_t kSettleType = 13;
// Upper limit of route points issued in one go; the rest stay in the route. A route of 12 points
// goes out as 5, 5 and 2.
constexpr uint32_t kMarchMoves = 5;
constexpr uint32_t kUpgradeSteps = 41;

// Height is left out, so two points above each other are at distance 0.
float WarPartyBehavioursPlanarDistance(const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

float WarPartyBehavioursClamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// A controller of -1 means nobody holds the place. It is ruled out first because it is not a
// player index that AreAllied could compare.
bool HeldBySide(const AIPlaceOfPowerEntry& e, int32_t player) {
  return e.controller != -1 && PlayerManager::AreAllied(player, e.controller);
}

bool IsCatapultPlace(const AIPlaceOfPowerEntry& e) {
  const Building* b = e.building != object_handle::kNone ? GetBuildingByHandle(e.building) : nullptr;
  return b && b->GetType() == kCatapultPlaceType;
}

// The place's capture radius; 0 when it is not known.
float CaptureRadius(const AIPlaceOfPowerEntry& e) {
  // The object handle takes precedence and the building is used only without one, the same order
  // as in SitePosition. With a radius of 0, MoveOutsiders sends every live member that does not
  // stand exactly on the site.
  const PlaceOfPower* p = e.object != object_handle::kNone ? PlaceOfPowerManager::FindAtObject(e.object)
                                                           : PlaceOfPowerManager::FindAtBuilding(e.building);
  return p ? p->radius : 0.0f;
}

// The entry points into the map analysis's own list, so a candidate must not outlive the choice it
// was built for. The position is the point that passed the passability test.
struct SiteCandidate {
  AIPlaceOfPowerEntry* entry;
  Z_Vector position;
  float weight;
};

// Scales the weights so that the best becomes 1: 2 and 0.02 turn into 1 and 0.01. If the highest
// weight is 0 the list stays as it is, which avoids a division by zero.
void NormaliseSites(std::vector<SiteCandidate>& list) {
  float top = 0.0f;
  for (const auto& c : list) top = std::max(top, c.weight);
  if (!(top != 0.0f)) return;
  for (auto& c : list) c.weight /= top;
}

}  // namespace

// ---- places of power ----

bool WarParty::SitePosition(const AIPlaceOfPowerEntry& site, Z_Vector& out) {
  // On failure the output is left untouched, so callers must test the result before they use the
  // position.
  const SceneObject* carrier = site.object != object_handle::kNone ? FindObjectByHandle(site.object)
                                                                   : FindObjectByHandle(site.building);
  if (!carrier) return false;
  out = carrier->position;
  return true;
}

namespace {

// Steps 2, 3 and 5 of both choices, and step 4 for the open one.
AIPlaceOfPowerEntry* PickSite(AIPlayer& owner, std::vector<SiteCandidate>& list, bool weighOwners,
                              Z_Vector* position) {
  // With no candidates the caller's position is not written either.
  if (list.empty()) return nullptr;
  for (SiteCandidate& c : list) c.weight *= owner.mapAnalysis.RateBonusKind(c.entry->bestBonusKind);
  NormaliseSites(list);
  // The farthest candidate sets the scale, so distance is judged relative to this list and not in
  // absolute units.
  float D = 0.0f;
  for (const SiteCandidate& c : list) D = std::max(D, WarPartyBehavioursPlanarDistance(owner.basePosition, c.position));
  for (SiteCandidate& c : list) {
    // All candidates at the base position: the distance factor is 1.
    const float ratio = D > 0.0f ? WarPartyBehavioursClamp01(WarPartyBehavioursPlanarDistance(owner.basePosition, c.position) / D) : 0.0f;
    // Distance costs at most half the weight. With candidates 50 and 200 away from the base, D is
    // 200 and the factors are 0.875 and 0.5.
    c.weight *= 1.0f - 0.5f * ratio;
  }
  NormaliseSites(list);
  if (weighOwners) {
    for (SiteCandidate& c : list) {
      if (c.entry->controller == -1) {
        // A neutral place doubles without a look at its surroundings. A controlled one doubles too
        // unless an enemy building or at least five enemy units are within 20; then it drops to a
        // hundredth, so before the other factors it weighs 1/200 of an unguarded place.
        c.weight *= 2.0f;
      } else if (AIWorldQueries::CountEnemyBuildingsInRadius(c.position, owner.playerIndex, 20.0f) != 0 ||
                 AIWorldQueries::CountEnemyUnitsInRadius(owner.playerIndex, c.position, 20.0f, false) > 4) {
        c.weight *= 0.01f;
      } else {
        c.weight *= 2.0f;
      }
    }
    NormaliseSites(list);
  }
  // The stable sort keeps the map analysis's order among equal weights, so the same input gives
  // the same choice. Only the front element is used.
  std::stable_sort(list.begin(), list.end(),
                   [](const SiteCandidate& a, const SiteCandidate& b) { return a.weight > b.weight; });
  if (position) *position = list.front().position;
  return list.front().entry;
}

// Tells whether one of the owner's deployed parties with this behaviour already has the region as
// its second region. Both choices use it to keep parties from picking the same place. A place
// without a region record never counts as taken.
bool SecondRegionOfDeployed(AIPlayer& owner, int32_t behaviour, const AIRegionRecord* region) {
  if (!region) return false;
  for (auto* n = owner.warParties.ActiveList().Head(); n; n = n->next) {
    const WarParty* p = n->value;
    if (p->deployed && !p->free && p->GetPrimaryBehaviour() == behaviour && p->spec.secondRegion == region)
      return true;
  }
  return false;
}

}  // namespace

// With anyOwner false, places held by the player's side and regions already taken by a deployed
// party of behaviour 12 drop out. With anyOwner true both tests are skipped, so only the skip
// region and unreachable points are excluded. The returned entry belongs to the map analysis.
AIPlaceOfPowerEntry* WarParty::ChooseSite(AIPlayer& owner, bool anyOwner, const AIRegionRecord* skip,
                                          Z_Vector* position) {
  std::vector<SiteCandidate> list;
  for (AIPlaceOfPowerEntry& e : owner.mapAnalysis.PlacesOfPower()) {
    if (!anyOwner && HeldBySide(e, owner.playerIndex)) continue;
    Z_Vector at;
    if (!SitePosition(e, at) || !AIServices::MakePassable(at)) continue;
    const AIRegionRecord* region = owner.mapAnalysis.GetRecordAt(at);
    if (skip && region == skip) continue;
    if (!anyOwner && SecondRegionOfDeployed(owner, 12, region)) continue;
    list.push_back(SiteCandidate{&e, at, 1.0f});
  }
  return PickSite(owner, list, true, position);
}

// Works only on places the player's side already holds, so the weighting by owner is switched off
// and the bonus kind and distance decide.
AIPlaceOfPowerEntry* WarParty::ChooseHeldSite(AIPlayer& owner, Z_Vector* position) {
  std::vector<SiteCandidate> list;
  for (AIPlaceOfPowerEntry& e : owner.mapAnalysis.PlacesOfPower()) {
    if (!HeldBySide(e, owner.playerIndex)) continue;
    Z_Vector at;
    if (!SitePosition(e, at) || !AIServices::MakePassable(at)) continue;
    if (SecondRegionOfDeployed(owner, 13, owner.mapAnalysis.GetRecordAt(at))) continue;
    list.push_back(SiteCandidate{&e, at, 1.0f});
  }
  return PickSite(owner, list, false, position);
}

// ---- slot filling ----

bool WarParty::FindProducer(WarPartyMember& slot) {
  // The producing building type, then along its upgrade chain (bounded:
  // data may close the chain on itself).
  int32_t type = AIUnitProduction::TrainingBuildingType(slot.unitType);
  // Each round searches all the player's buildings of one type before moving to the type it
  // upgrades into. A type without a record ends the chain.
  for (uint32_t step = 0; type != -1 && step < kUpgradeSteps; ++step) {
    BuildingManager::Cursor c = nullptr;
    for (Building* b = BuildingManager::FirstBuildingOfPlayer(owner->playerIndex, c); b;
         b = BuildingManager::NextBuildingOfPlayer(owner->playerIndex, c)) {
      if (b->GetType() != type) continue;
      uint32_t queued = 0;
      for (uint32_t i = 0; i < ProductionQueue::kCapacity; ++i)
        if (b->Queue().GetEntryKind(i) == ProductionQueue::kUnit && b->Queue().GetEntryId(i) == slot.unitType)
          ++queued;
      // A building is usable only if it has more units of the type queued than slots waiting for
      // them. With three queued and two claimed, the third is free for this slot; with three
      // claimed, the search goes on.
      if (queued > owner->warParties.CountClaimsOn(b->handle, slot.unitType)) {
        // Nothing is queued here. The slot only claims a unit that is already in production, and
        // this handle is what marks the claim.
        slot.pendingSource = b->handle;
        return true;
      }
    }
    const BuildingTypeRecord* r = GetBuildingTypeRecord(type);
    type = r ? r->upgradesTo : -1;
  }
  return false;
}

void WarParty::FillSlots(uint32_t) {
  if (!owner) return;
  bool typed = false;
  for (auto* m = members.Head(); m; m = m->next)
    if (m->value.unitType != -1) typed = true;
  // A party in which no slot asks for a unit type can never be filled, so it is given up. The
  // return matters, as the member list must not be walked after that.
  if (!typed) {
    Disband();
    return;
  }
  const Z_Vector P = owner->basePosition;
  for (auto* m = members.Head(); m; m = m->next) {
    WarPartyMember& slot = m->value;
    if (slot.unit != object_handle::kNone || slot.unitType == -1) continue;
    const UnitTypeRecord* r = GetUnitTypeRecord(slot.unitType);
    Unit* found = nullptr;
    // Workers, special builders and ordinary units are kept in separate stocks of the owner. The
    // unit must be taken out of the stock it was found in, or a later slot could find the same
    // unit again.
    if (r && r->workerFlag) {
      found = owner->economy.FindNearestWorkerAtBase(-1, P, false);
      if (found) owner->economy.TakeAvailableWorker(found->handle);
    } else if (slot.unitType == kWarPartyBehavioursWarpostBuilderType) {
      found = owner->economy.FindNearestSpecialUnitAtBase(-1, P);
      if (found) owner->economy.TakeSpecialUnit(found->handle);
    } else {
      found = owner->FindNearestIdleUnit(slot.unitType, P);
      if (found) owner->TakeIdleUnit(found->handle);
    }
    if (found) {
      // A unit still listed in another party is removed there first, so it is never a member of
      // two. The new id is written after the removal, so it is the one that stands.
      if (found->warPartyId != -1 && found->warPartyId != id)
        if (WarParty* other = owner->warParties.FindWarParty(found->warPartyId)) other->RemoveUnit(found->handle);
      found->warPartyId = id;
      slot.pendingSource = object_handle::kNone;
      slot.unit = found->handle;
      UnitOrderPool::IssueIdle(found);
      continue;
    }
    // While the claimed building still exists the slot keeps waiting for it. Once the building is
    // gone the claim is dropped and the search starts again.
    if (slot.pendingSource != object_handle::kNone && GetBuildingByHandle(slot.pendingSource)) continue;
    slot.pendingSource = object_handle::kNone;
    if (FindProducer(slot)) continue;
    // Counts the slot's place from the head of the list, so the third member gives 2. The request
    // carries it with the party id and so names this exact slot.
    int32_t index = 0;
    for (auto* k = members.Head(); k && k != m; k = k->next) ++index;
    owner->unitProduction.RequestUnit(slot.unitType, -1, P, 50.0f, 0, id, index);
  }
}

// ---- tests and common steps ----

bool WarParty::IsBusy() const { return queue.CurrentOrderType() != WarPartyOrder::kWait; }

// Empty slots and lost members do not hold the party up, so a party with nobody left counts as
// idle. A front suborder of -1 means the unit has none.
bool WarParty::AllMembersIdle() const {
  for (auto* m = members.Head(); m; m = m->next) {
    const Unit* u = LivingMember(m->value);
    if (!u) continue;
    const int32_t t = u->orderController.GetFrontSuborderType();
    if (t != UnitSuborder::kStandIdle && t != -1) return false;
  }
  return true;
}

// Every live member must be able to move and have its order controller in state 0 or 7. The
// behaviours ask this together with AllMembersIdle before they send the party anywhere.
bool WarParty::AllMembersReady() const {
  for (auto* m = members.Head(); m; m = m->next) {
    const Unit* u = LiveMember(m->value);
    if (!u) continue;
    if (!u->canMove) return false;
    if (u->orderController.state != 0 && u->orderController.state != 7) return false;
  }
  return true;
}

bool WarParty::IsFighting() const {
  for (auto* m = members.Head(); m; m = m->next)
    if (const Unit* u = LiveMember(m->value); u && AIActivity::IsUnitFighting(*u)) return true;
  return false;
}

// True for a party without children, so an unsplit party never waits here. With children the check
// goes down the whole tree, as IsEngaged calls it again for each child.
bool WarParty::ChildrenEngaged() const {
  for (auto* n = children.Head(); n; n = n->next)
    if (!n->value->IsEngaged()) return false;
  return true;
}

// Parents and children use this to start together, so it covers waiting in position as well as
// attacking. A flank child in state 20 already counts: its parent in state 4 waits for it while it
// waits for the parent, and without that both would stand forever.
bool WarParty::IsEngaged() const {
  const int32_t s = spec.behaviourState;
  switch (spec.type) {
    case 2: case 11: case 12: case 13: case 14: return true;
    case 0: case 1: case 5: return (s == 4 || s == 5) && ChildrenEngaged();
    case 3: case 4: case 9: case 10: return (s == 10 || s == 11) && ChildrenEngaged();
    case kFlankChildType: return (s == 20 || s == 21) && ChildrenEngaged();
    case kStrikeChildType: return s == 24 && ChildrenEngaged();
    default: return false;
  }
}

// Setting the current state again does nothing, so the behaviours can call this on every update
// and the trace shows real changes only.
void WarParty::SetState(int32_t state) {
  if (spec.behaviourState == state) return;
  if (owner && AIServices::Tracing())
    AIServices::Trace("%d war party %d behaviour %d state %d -> %d", owner->playerIndex, id, GetPrimaryBehaviour(),
                      spec.behaviourState, state);
  spec.behaviourState = state;
}

void WarParty::TellAbilityMoment(AbilityMoment moment) {
  // Each live, active member's moment goes to the special-ability member. A
  // gear order can remove units, so the handles are taken first and each is
  // looked up again when its turn comes.
  std::vector<ObjectHandle> told;
  for (auto* m = members.Head(); m; m = m->next)
    if (LiveMember(m->value)) told.push_back(m->value.unit);
  if (owner && AIServices::Tracing())
    AIServices::Trace("%d war party %d %s with %u members", owner->playerIndex, id,
                      moment == AbilityMoment::kSetsOff ? "sets off" : "attacks", uint32_t(told.size()));
  if (!owner) return;
  for (const ObjectHandle h : told) {
    if (moment == AbilityMoment::kSetsOff)
      owner->abilityUser.OnPartySetsOff(h);
    else
      owner->abilityUser.OnPartyAttacks(h);
  }
}

// Gathers the party where its leader stands. Without a leader nothing is issued and false comes
// back, so the callers keep their state and try again on the next update.
bool WarParty::ConvergeAtLeader(uint8_t flagA) {
  const Unit* lead = Leader();
  if (!lead) return false;
  WarPartyOrderPool::IssueConverge(*this, lead->position, flagA, 1, 1, 0);
  return true;
}

// Without a target region no order goes out, but callers still move on to their next state.
void WarParty::AttackTarget(float radius) {
  if (!spec.targetRegion) return;
  WarPartyOrderPool::IssueAttackWithFocus(*this, spec.targetRegion->position, radius, 0, 1, 1, 0);
}

// Picks a target by the party's focus list as seen from its leader and keeps only the region it
// lies in. On failure the old target region stays. The copy buffer is sized from the list, so the
// whole list fits.
bool WarParty::FindTargetRegion() {
  const Unit* lead = Leader();
  if (!lead || !owner) return false;
  std::vector<AttackFocusEntry> focus(focusList.Count());
  const uint32_t count = CopyFocusList(focus.data(), uint32_t(focus.size()));
  SceneObject* target = AIWorldQueries::FindFocusTarget(focus.data(), count, owner->playerIndex, lead->position, lead);
  if (!target) return false;
  AIRegionRecord* region = nullptr;
  // A unit or building is asked for its own region record. Only other objects are looked up by
  // their bare position.
  if (const Unit* u = GetUnitByHandle(target->handle)) region = owner->mapAnalysis.GetRecordOfUnit(*u);
  else if (const Building* b = GetBuildingByHandle(target->handle)) region = owner->mapAnalysis.GetRecordOfBuilding(*b);
  else region = owner->mapAnalysis.GetRecordAt(target->position);
  if (!region) return false;
  spec.targetRegion = region;
  return true;
}

// An unreachable goal returns before the old route is cleared and leaves it intact. Once the goal
// is reachable the old points must go, or the new route would be mixed with them.
bool WarParty::PlanRouteTo(const Z_Vector& to) {
  const Unit* lead = Leader();
  if (!lead) return false;
  const Z_Vector from = lead->position;
  if (!AIServices::PointReachable(from, to)) return false;
  ClearRoute();
  return PlanRoute(from, to, AIServices::WalkerPathingCategory());
}

bool WarParty::PlanApproach() {
  const Unit* lead = Leader();
  if (!lead || !spec.targetRegion || !owner) return false;
  const Z_Vector from = lead->position;
  const Z_Vector centre = spec.targetRegion->position;
  Z_Vector approach = centre;
  // The approach is set back to the centre on failure, so nothing the search may have written is
  // used. The party then marches straight for the target region.
  if (!owner->routePlanner.FindHiddenPoint(from, centre, AIServices::WalkerPathingCategory(), approach))
    approach = centre;
  // Holds the region of the approach point, not that of the target, and it changes even if no
  // route is found afterwards.
  spec.secondRegion = owner->mapAnalysis.GetRecordAt(approach);
  return PlanRouteTo(approach);
}

// Meant to be called on every update: it does nothing while orders run, issues the next batch when
// they are done, and returns true only once the route is empty and the last batch has finished.
// Callers take true as arrival.
bool WarParty::March(uint8_t flagA, bool gather) {
  if (IsBusy()) return false;
  if (route.IsEmpty()) return true;
  for (uint32_t i = 0; i < kMarchMoves && !route.IsEmpty(); ++i) {
    // The position is copied before its node is removed from the route. The first move of a batch
    // is issued with 1 and the later ones with 0, so that they follow it instead of replacing it.
    const Z_Vector at = route.Head()->value.position;
    route.Remove(route.Head());
    WarPartyOrderPool::IssueMove(*this, at, flagA, 1, i == 0 ? 1 : 0, 0);
  }
  if (gather) WarPartyOrderPool::IssueGatherOnLeader(*this, flagA, 1, 0, 0);
  return false;
}

// Only deployed children that have not been freed can hold the party up. The party's own orders
// count as well.
bool WarParty::ChildrenWaiting() const {
  if (IsBusy()) return true;
  for (auto* n = children.Head(); n; n = n->next) {
    const WarParty* c = n->value;
    if (c->deployed && !c->free && c->IsBusy()) return true;
  }
  return false;
}

// Members inside the radius keep what they are doing; only those outside are ordered in, one by
// one and not through the party's queue.
void WarParty::MoveOutsiders(const Z_Vector& site, float radius) {
  for (auto* m = members.Head(); m; m = m->next) {
    Unit* u = LiveMember(m->value);
    if (u && WarPartyBehavioursPlanarDistance(u->position, site) > radius) UnitOrderPool::IssueMoveAt(u, site, 0, 1, 1, 0);
  }
}

// ---- the behaviours ----

void WarParty::RunBehaviour(uint32_t now) {
  if (!deployed || !owner) return;
  // A mission script drives the party while its front order or action is a
  // script's.
  const WarPartyOrder* order = queue.FrontOrder();
  const WarPartyAction* action = queue.FrontAction();
  if ((order && order->scripted) || (action && action->scripted)) return;
  // Each behaviour keeps its states in a range of its own: assault 0 to 5, raid 6 to 11, settle 12
  // to 17, flank 18 to 21, strike 22 to 24, direct assault 25 to 28, scout 29 to 32, capture 33 to
  // 37 and hold 38 to 42. A negative state means not started, and the behaviour then enters its
  // first one.
  switch (GetPrimaryBehaviour()) {
    case 0: RunAssault(now); break;
    case 1: RunDirectAssault(); break;
    case 7: RunStrikeChild(); break;
    case 8: RunFlankChild(); break;
    case 10: RunRaid(0); break;
    // Runs the raid's steps with the stored states 37 higher, 43 to 48, which keeps them clear of
    // the hold states.
    case 15: RunRaid(37); break;
    case 11: RunScout(); break;
    case 13: RunSettle(); break;
    case 16: RunCapture(now); break;
    case 17: RunHold(); break;
    default: break;
  }
}

void WarParty::RunAssault(uint32_t) {
  int32_t st = spec.behaviourState < 0 ? 0 : spec.behaviourState;
  const float radius = strategySnapshot[0] == AIPlayer::kPlacesOfPowerHold ? 20.0f : 40.0f;
  // A fight before the march sends the party back to gathering. During the march or the wait for
  // the others it attacks at once. State 5 is left alone, or the attack would be issued anew on
  // each update of the battle.
  if (IsFighting() && st >= 0 && st <= 4) {
    if (st <= 2) {
      st = 0;
    } else {
      AttackTarget(radius);
      st = 5;
    }
  }
  SetState(st);
  const int32_t gameType = AIServices::GameType();
  switch (st) {
    case 0: {
      // Under this strategy the place is chosen again on each update spent in state 0. If none
      // qualifies the target is cleared and the focus search below takes over.
      if (strategySnapshot[0] == AIPlayer::kPlacesOfPowerHold) {
        Z_Vector at;
        spec.targetRegion = ChooseSite(*owner, false, nullptr, &at) ? owner->mapAnalysis.GetRecordAt(at) : nullptr;
      }
      if (const Unit* lead = Leader(); lead && gameType == 4) {
        auto& places = owner->mapAnalysis.PlacesOfPower();
        int32_t k = 0;
        for (const AIPlaceOfPowerEntry& e : places)
          if (IsCatapultPlace(e) && e.controller == owner->playerIndex) ++k;
        const AIPlaceOfPowerEntry* best = nullptr;
        float bestD = FLT_MAX;
        for (const AIPlaceOfPowerEntry& e : places) {
          Z_Vector at;
          if (!IsCatapultPlace(e) || !SitePosition(e, at)) continue;
          // If the player controls a catapult place, only places held by its side are considered,
          // to defend them; if it controls none, only places its side does not hold, to take one.
          // The nearest to the leader wins.
          if ((k != 0) != HeldBySide(e, owner->playerIndex)) continue;
          const float d = WarPartyBehavioursPlanarDistance(at, lead->position);
          if (d < bestD) bestD = d, best = &e;
        }
        const Building* b = best ? GetBuildingByHandle(best->building) : nullptr;
        AIRegionRecord* R = b ? owner->mapAnalysis.GetRecordOfBuilding(*b) : nullptr;
        // No more than three deployed parties gather on a held place. With three already targeting
        // it, this party keeps the target it had.
        if (R && k != 0 && owner->warParties.CountDeployedTargeting(R) < 3) spec.targetRegion = spec.secondRegion = R;
        else if (R && k == 0 && R != spec.targetRegion) spec.targetRegion = spec.secondRegion = R;
      }
      if (!spec.targetRegion && !FindTargetRegion()) return;
      // Converging stands last in the condition because it issues the order, which must happen
      // only when all the tests before it have passed.
      if (!IsBusy() && AllMembersIdle() && AllMembersReady() && ConvergeAtLeader(0)) SetState(1);
      return;
    }
    case 1:
      if (IsBusy()) return;
      TellAbilityMoment(AbilityMoment::kSetsOff);
      SetState(2);
      return;
    case 2:
      if (AllMembersIdle() && AllMembersReady() && PlanApproach()) SetState(3);
      return;
    case 3:
      if (March(0, true)) {
        // The party splits only on arrival, so the children start from the approach point and not
        // from the base.
        FlankSplit();
        StrikeSplit();
        SetState(4);
      }
      return;
    case 4:
      // Holds the attack until all children are in position and, for a party that is itself a
      // child, until its parent is too.
      if (IsBusy() || !ChildrenEngaged() || (parent && !parent->IsEngaged())) return;
      TellAbilityMoment(AbilityMoment::kAttacks);
      AttackTarget(radius);
      SetState(5);
      return;
    case 5: {
      if (ChildrenWaiting()) return;
      // Children are taken back before the catapult test, since that may turn the whole party over
      // to settling.
      MergeChildren();
      if (gameType == 4 && spec.targetRegion) {
        const Unit* lead = Leader();
        const AIPlaceOfPowerEntry* best = nullptr;
        float bestD = FLT_MAX;
        Z_Vector bestAt;
        for (const AIPlaceOfPowerEntry& e : owner->mapAnalysis.PlacesOfPower()) {
          Z_Vector at;
          if (!lead || !IsCatapultPlace(e) || !SitePosition(e, at)) continue;
          const float d = WarPartyBehavioursPlanarDistance(at, lead->position);
          if (d < bestD) bestD = d, best = &e, bestAt = at;
        }
        // The nearest catapult place must lie in the region just attacked. If it is elsewhere the
        // party looks for a new target as usual.
        if (best && owner->mapAnalysis.GetRecordAt(bestAt) == spec.targetRegion) {
          // The catapult game: the party stays to settle by the place.
          spec.source = 10;
          spec.type = kSettleType;
          // Back to not started, so the settling behaviour begins with its own first state on the
          // next update.
          SetState(-1);
          spec.secondRegion = spec.targetRegion;
          // Read after the type has changed, so the members' roles follow the new behaviour and
          // not the assault.
          const int32_t role = GetPrimaryBehaviour();
          for (auto* m = members.Head(); m; m = m->next) m->value.role = role;
          return;
        }
      }
      spec.targetRegion = nullptr;
      SetState(0);
      return;
    }
    default: return;
  }
}

// The assault without a hidden approach and without splitting: gather, walk straight to the target
// region and attack. A fight in states 25 to 27 returns it to gathering, while state 28 is the
// attack itself and is left to finish.
void WarParty::RunDirectAssault() {
  int32_t st = spec.behaviourState < 0 ? 25 : spec.behaviourState;
  if (IsFighting() && st >= 25 && st <= 27) st = 25;
  SetState(st);
  switch (st) {
    case 25:
      if (!spec.targetRegion && !FindTargetRegion()) return;
      if (!IsBusy() && AllMembersIdle() && AllMembersReady() && ConvergeAtLeader(0)) SetState(26);
      return;
    case 26:
      if (IsBusy()) return;
      TellAbilityMoment(AbilityMoment::kSetsOff);
      SetState(27);
      return;
    case 27:
      if (!spec.targetRegion || !AllMembersIdle() || !AllMembersReady()) return;
      WarPartyOrderPool::IssueMove(*this, spec.targetRegion->position, 0, 1, 1, 0);
      // Issued with 0 so that it waits behind the move just above, which was issued with 1.
      WarPartyOrderPool::IssueAttackWithFocus(*this, spec.targetRegion->position, 40.0f, 0, 1, 0, 0);
      SetState(28);
      return;
    case 28:
      if (ChildrenWaiting()) return;
      MergeChildren();
      spec.targetRegion = nullptr;
      SetState(25);
      return;
    default: return;
  }
}

void WarParty::RunStrikeChild() {
  int32_t st = spec.behaviourState < 0 ? 22 : spec.behaviourState;
  // A fight that starts before the child's first step skips the splits and attacks at once.
  if (IsFighting() && st != 23 && st != 24) {
    AttackTarget(40.0f);
    st = 23;
  }
  SetState(st);
  switch (st) {
    case 22:
      FlankSplit();
      StrikeSplit();
      TellAbilityMoment(AbilityMoment::kAttacks);
      AttackTarget(40.0f);
      SetState(23);
      return;
    case 23:
      if (IsBusy()) {
        for (auto* m = members.Head(); m; m = m->next) {
          const Unit* u = LiveMember(m->value);
          const int32_t t = u ? u->orderController.GetFrontSuborderType() : -1;
          // One live member with one of these front suborders is enough to enter state 24, the
          // only state in which IsEngaged reports a strike child as engaged.
          if (t == 12 || t == 10 || t == 11 || t == 14) {
            SetState(24);
            return;
          }
        }
        return;
      }
      [[fallthrough]];
    case 24:
      if (ChildrenWaiting()) return;
      // A child with a parent stays as it is until the parent merges it. Only one left without a
      // parent ends itself.
      if (!parent) Disband();
      return;
    default: return;
  }
}

void WarParty::RunFlankChild() {
  int32_t st = spec.behaviourState < 0 ? 18 : spec.behaviourState;
  if (IsFighting() && st != 21) {
    AttackTarget(40.0f);
    st = 21;
  }
  SetState(st);
  switch (st) {
    case 18: {
      const Unit* lead = Leader();
      // All three points are needed for the flank route. If one is missing the child keeps state
      // 18 and tries again on the next update.
      if (!lead || !spec.secondRegion || !spec.targetRegion) return;
      ClearRoute();
      if (PlanFlankRoute(lead->position, spec.secondRegion->position, spec.targetRegion->position,
                         AIServices::WalkerPathingCategory()))
        SetState(19);
      return;
    }
    case 19:
      if (March(1, true)) {
        FlankSplit();
        StrikeSplit();
        SetState(20);
      }
      return;
    case 20:
      // The child has reached its place and waits here. State 20 already counts as engaged, which
      // lets the parent go on, and the child attacks once the parent reports engaged.
      if (!parent || !parent->IsEngaged()) return;
      TellAbilityMoment(AbilityMoment::kAttacks);
      AttackTarget(40.0f);
      SetState(21);
      return;
    case 21:
      if (ChildrenWaiting()) return;
      if (!parent) Disband();
      return;
    default: return;
  }
}

void WarParty::RunRaid(int32_t shift) {
  // The local state is kept without the shift so that both raid forms share one switch: a stored
  // 45 with shift 37 becomes 8. Every SetState below must add the shift again.
  int32_t st = (spec.behaviourState < 0 ? 6 + shift : spec.behaviourState) - shift;
  if (IsFighting()) {
    if (st >= 6 && st <= 8) {
      st = 6;
    } else if (st == 9 || st == 10) {
      AttackTarget(40.0f);
      st = 11;
    }
  }
  SetState(st + shift);
  switch (st) {
    case 6:
      if (!spec.targetRegion && !FindTargetRegion()) return;
      if (!IsBusy() && AllMembersIdle() && AllMembersReady() && ConvergeAtLeader(0)) SetState(7 + shift);
      return;
    case 7:
      if (IsBusy()) return;
      TellAbilityMoment(AbilityMoment::kSetsOff);
      SetState(8 + shift);
      return;
    case 8:
      if (AllMembersIdle() && AllMembersReady() && PlanApproach()) SetState(9 + shift);
      return;
    case 9:
      if (March(0, true)) {
        FlankSplit();
        StrikeSplit();
        SetState(10 + shift);
      }
      return;
    case 10:
      if (IsBusy() || !ChildrenEngaged() || (parent && !parent->IsEngaged())) return;
      TellAbilityMoment(AbilityMoment::kAttacks);
      AttackTarget(strategySnapshot[0] == AIPlayer::kPlacesOfPowerHold ? 20.0f : 40.0f);
      SetState(11 + shift);
      return;
    case 11:
      if (ChildrenWaiting()) return;
      // The children return before the target is dropped, so the next round begins with one whole
      // party that looks for a new region.
      MergeChildren();
      spec.targetRegion = nullptr;
      SetState(6 + shift);
      return;
    default: return;
  }
}

void WarParty::RunSettle() {
  const int32_t st = spec.behaviourState < 0 ? 12 : spec.behaviourState;
  SetState(st);
  switch (st) {
    case 12:
      // Unlike the other behaviours this one does not wait for idle, ready members before it
      // gathers. It also has no reaction to fighting.
      if (!IsBusy() && ConvergeAtLeader(1)) SetState(13);
      return;
    case 13:
      if (IsBusy()) return;
      TellAbilityMoment(AbilityMoment::kSetsOff);
      for (auto* m = members.Head(); m; m = m->next) {
        Unit* u = LiveMember(m->value);
        // Workers give up their load before the journey. State 14 waits until all members are
        // idle, so the party does not leave while that is still under way.
        if (u && u->IsWorker() && (u->IsCarryingHarvest() || u->IsCarryingMinedSupplies()))
          UnitSuborderPool::PushDropCargo(u, uint32_t(-2));
      }
      SetState(14);
      return;
    case 14: {
      if (!AllMembersIdle() || !AllMembersReady()) return;
      // Entry 4 of the snapshot is the id of the site to settle, and -1 stands for the home site.
      // Without a site or a route the party stays in this state.
      const AIResourceSite* site =
          strategySnapshot[4] == -1 ? owner->homeSite : owner->mapAnalysis.GetSite(strategySnapshot[4]);
      if (site && PlanRouteTo(site->position)) SetState(15);
      return;
    }
    case 15:
      if (IsBusy()) return;
      // The route is tested here and not through March's result, and no gathering is asked for
      // between batches. Only an empty route counts as arrival.
      if (!route.IsEmpty()) {
        March(1, false);
        return;
      }
      TellAbilityMoment(AbilityMoment::kAttacks);
      AttackTarget(20.0f);
      SetState(16);
      return;
    case 16:
      if (!IsBusy()) SetState(17);
      return;
    case 17: {
      int32_t baseId = strategySnapshot[4];
      AIResourceSite* site = baseId == -1 ? nullptr : owner->mapAnalysis.GetSite(baseId);
      // A target that names no site leaves the units to the home base.
      if (!site) baseId = -1;
      // The base is registered only once per site, so a second party that settles there just joins
      // it.
      if (site && !owner->HasBase(site)) {
        AIPlayer::Base base;
        base.position = site->position;
        base.region = site->region;
        base.site = site;
        owner->AddBase(base);
      }
      // The base id is handed out before the party disbands, as the members are reached through
      // the party's list.
      for (auto* m = members.Head(); m; m = m->next)
        if (Unit* u = LiveMember(m->value)) u->baseId = baseId;
      if (AIServices::Tracing())
        AIServices::Trace("%d war party %d settles base %d", owner->playerIndex, id, baseId);
      Disband();
      return;
    }
    default: return;
  }
}

void WarParty::RunScout() {
  const int32_t st = spec.behaviourState < 0 ? 29 : spec.behaviourState;
  SetState(st);
  switch (st) {
    case 29:
      if (!IsBusy() && AllMembersIdle() && AllMembersReady() && ConvergeAtLeader(1)) SetState(30);
      return;
    case 30:
      if (IsBusy()) return;
      TellAbilityMoment(AbilityMoment::kSetsOff);
      SetState(31);
      return;
    case 31: {
      if (!AllMembersIdle() || !AllMembersReady()) return;
      struct Point {
        Z_Vector at;
        float key;
      };
      std::vector<Point> points;
      for (const AIResourceSite& s : owner->mapAnalysis.Sites()) {
        // Home and sites that already have a base need no visit. Places of power are added below
        // whoever holds them.
        if (&s == owner->homeSite || owner->HasBase(&s)) continue;
        points.push_back(Point{s.position, 0.0f});
      }
      for (const AIPlaceOfPowerEntry& e : owner->mapAnalysis.PlacesOfPower()) {
        Z_Vector at;
        if (SitePosition(e, at)) points.push_back(Point{at, 0.0f});
      }
      std::vector<Unit*> scouts;
      for (auto* m = members.Head(); m; m = m->next)
        if (Unit* u = LiveMember(m->value)) scouts.push_back(u);
      // Nothing to visit, or nobody to send: the party is done.
      if (points.empty() || scouts.empty()) {
        Disband();
        return;
      }
      Z_Random& random = SynchronisedRandoms::Purpose<1>();
      // One key is drawn per point in list order, and sorting by the keys shuffles the points. The
      // stable sort makes the outcome depend on the random sequence alone.
      for (Point& p : points) p.key = random.RangeFloat(0.0f, 1.0f);
      std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.key < b.key; });
      const uint32_t n = uint32_t(points.size()), m = uint32_t(scouts.size());
      std::vector<uint32_t> shares;
      ShareScouting(m, n, shares);
      uint32_t next = 0;
      if (m > n) {
        for (uint32_t i = 0; i < n; ++i) {
          // A single scout gets a plain move, while several for one point move as a group. The
          // next counter runs through the scouts, and the shares add up to their number.
          if (shares[i] == 1) {
            UnitOrderPool::IssueMoveAt(scouts[next++], points[i].at, 0, 1, 1, 0);
            continue;
          }
          Z_List<Unit>& group = UnitGroup::Units();
          // The group list is shared, so it is emptied before use and again afterwards; leftover
          // units would otherwise be sent along.
          group.RemoveAll();
          for (uint32_t k = 0; k < shares[i]; ++k) group.Add(scouts[next++]);
          UnitGroup::MoveTo(points[i].at, 1, 0, 1, 1);
          group.RemoveAll();
        }
      } else {
        // Here the next counter runs through the points. Each scout's first move is issued with 1
        // and the others with 0, so it visits its points one after another.
        for (uint32_t i = 0; i < m; ++i)
          for (uint32_t k = 0; k < shares[i]; ++k)
            UnitOrderPool::IssueMoveAt(scouts[i], points[next++].at, 0, 1, k == 0 ? 1 : 0, 0);
      }
      SetState(32);
      return;
    }
    case 32:
      // The moves went straight to the units, so the party's own queue says nothing about their
      // progress and the members are asked instead.
      if (AllMembersIdle()) Disband();
      return;
    default: return;
  }
}

// Divides the larger number over the smaller, so the shares always add up to the larger one. Seven
// members for three points give 2, 2, 3; three members for eight points give 2, 2, 4. Equal
// numbers give 1 each, and a zero on either side gives an empty list.
void WarParty::ShareScouting(uint32_t m, uint32_t n, std::vector<uint32_t>& out) {
  out.clear();
  if (m == 0 || n == 0) return;
  if (m > n) {
    // Members per point; the last point takes the remainder too.
    const uint32_t c = m / n;
    out.assign(n, c);
    out.back() = c + m % n;
  } else {
    // Points per member; the last member takes the remainder too.
    const uint32_t j = n / m;
    out.assign(m, j);
    out.back() = j + n % m;
  }
}

void WarParty::RunCapture(uint32_t now) {
  const int32_t st = spec.behaviourState < 0 ? 33 : spec.behaviourState;
  SetState(st);
  switch (st) {
    case 33:
      if (IsBusy() || !AllMembersIdle() || !AllMembersReady()) return;
      // From the second round on, the party takes in the owner's other deployed capture parties
      // that have chosen a region too. They are collected first because absorbing them may change
      // the list being walked.
      if (spec.secondRegion) {
        WarParty* others[WarPartyManager::kPartyCount];
        uint32_t count = 0;
        for (auto* n = owner->warParties.ActiveList().Head(); n; n = n->next) {
          WarParty* o = n->value;
          if (o != this && o->deployed && !o->free && o->GetPrimaryBehaviour() == 16 && o->spec.secondRegion &&
              count < WarPartyManager::kPartyCount)
            others[count++] = o;
        }
        for (uint32_t i = 0; i < count; ++i) Absorb(*others[i]);
      }
      if (ConvergeAtLeader(1)) SetState(34);
      return;
    case 34:
      if (IsBusy()) return;
      TellAbilityMoment(AbilityMoment::kSetsOff);
      SetState(35);
      return;
    case 35: {
      if (!AllMembersIdle() || !AllMembersReady() || !Leader()) return;
      Z_Vector at;
      // Places not held by the player's side come first, and only if there are none is any place
      // accepted. Both passes skip the region of the last round, so the party moves on to another
      // place.
      if (!ChooseSite(*owner, false, spec.secondRegion, &at) && !ChooseSite(*owner, true, spec.secondRegion, &at))
        return;
      if (!AIServices::MakePassable(at)) return;
      spec.secondRegion = owner->mapAnalysis.GetRecordAt(at);
      if (PlanRouteTo(at)) SetState(36);
      return;
    }
    case 36:
      if (IsBusy()) return;
      if (route.IsEmpty()) {
        SetState(37);
        // The hold time counts from the battle's start.
        siteTimer = 0;
        return;
      }
      March(1, true);
      return;
    case 37: {
      if (!spec.secondRegion) return;
      // Only the region is remembered between updates, so the place and its current holder are
      // looked up afresh each time.
      const AIPlaceOfPowerEntry* site = owner->mapAnalysis.FindNearestPlaceOfPower(spec.secondRegion->position);
      if (!site) return;
      if (HeldBySide(*site, owner->playerIndex)) {
        if (AIServices::GameType() == 3) {
          const GameParametersRecord* g = GetGameParametersRecord(0);
          // The record holds seconds and the clock runs in milliseconds, so 30 seconds become
          // 30000. The 64-bit values keep the product and the difference from wrapping. Other game
          // types move on as soon as the place is held.
          const int64_t hold = int64_t(g ? g->placeOfPowerHoldSeconds : 0) * 1000;
          if (int64_t(now) - int64_t(siteTimer) < hold) return;
        }
        siteTimer = 0;
        SetState(33);
        return;
      }
      Z_Vector at;
      // Members are sent in only when the party is idle and ready, so a walk already under way is
      // not ordered again on each update.
      if (AllMembersIdle() && AllMembersReady() && SitePosition(*site, at)) MoveOutsiders(at, CaptureRadius(*site));
      siteTimer = 0;
      return;
    }
    default: return;
  }
}

void WarParty::RunHold() {
  const int32_t st = spec.behaviourState < 0 ? 38 : spec.behaviourState;
  SetState(st);
  switch (st) {
    case 38:
      if (!IsBusy() && AllMembersIdle() && AllMembersReady() && ConvergeAtLeader(0)) SetState(39);
      return;
    case 39:
      if (IsBusy()) return;
      TellAbilityMoment(AbilityMoment::kSetsOff);
      SetState(40);
      return;
    case 40: {
      const Unit* lead = Leader();
      if (!AllMembersIdle() || !AllMembersReady() || !lead) return;
      Z_Vector dest;
      bool centre = false;
      if (AIServices::GameType() == 4 && spec.targetRegion) {
        const AIPlaceOfPowerEntry* best = nullptr;
        float bestD = FLT_MAX;
        Z_Vector bestAt;
        for (const AIPlaceOfPowerEntry& e : owner->mapAnalysis.PlacesOfPower()) {
          Z_Vector at;
          if (!IsCatapultPlace(e) || !SitePosition(e, at)) continue;
          const float d = WarPartyBehavioursPlanarDistance(at, lead->position);
          if (d < bestD) bestD = d, best = &e, bestAt = at;
        }
        // In the catapult game the party may go to its target region without holding a place,
        // provided that the catapult place nearest to the leader lies there.
        centre = best && owner->mapAnalysis.GetRecordAt(bestAt) == spec.targetRegion;
      }
      if (centre) {
        dest = spec.targetRegion->position;
      } else if (!ChooseHeldSite(*owner, &dest)) {
        // With no held place left to choose there is nothing to guard, so the party ends.
        Disband();
        return;
      }
      if (!AIServices::MakePassable(dest)) return;
      // Taken from the final destination, because state 42 finds the place to guard by this
      // region.
      spec.secondRegion = owner->mapAnalysis.GetRecordAt(dest);
      if (PlanRouteTo(dest)) SetState(41);
      return;
    }
    case 41:
      if (IsBusy()) return;
      if (route.IsEmpty()) {
        SetState(42);
        return;
      }
      March(0, true);
      return;
    // The guarding state has no way out here, so the party stays until something else ends or
    // redirects it. Members that stray beyond the capture radius are called back on each update,
    // but not during a fight, as that would pull them out of it.
    case 42: {
      if (!spec.secondRegion) return;
      const AIPlaceOfPowerEntry* site = owner->mapAnalysis.FindNearestPlaceOfPower(spec.secondRegion->position);
      Z_Vector at;
      if (!site || IsFighting() || !SitePosition(*site, at)) return;
      MoveOutsiders(at, CaptureRadius(*site));
      return;
    }
    default: return;
  }
}
