/*
 * Turns events about a unit, moments of its war party and the player's periodic update into gear
 * use. The entry points lead into Offer, which checks the player's permission, skips busy or
 * scripted units and walks the unit's gear slots until a rule reports that it acted. Rules reach
 * the gear through a replaceable table of functions, which by default asks the battle gear manager
 * and is shared by all instances. Update copies the player's unit handles before offering them,
 * and its trigger step reuses that same buffer, so the unit walk has to be finished by then.
 */
#include "ai/analysis/AIAbilityUser.h"

#include "ai/AIObjectLists.h"
#include "ai/AIPlayer.h"
#include "ai/AIProfile.h"
#include "ai/AIServices.h"
#include "ai/analysis/AIAbilityRules.h"
#include "ai/warparty/AIActivity.h"
#include "buildings/Building.h"
#include "foundation/Z_Vector.h"
#include "powers/BattleGearInstance.h"
#include "powers/BattleGearManager.h"
#include "powers/BattleGearSlot.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrderController.h"

namespace {

// The unit type the after-pass lets out of its garrison, the object type
// that fires its gear once it has stood long enough, and how long.
constexpr int32_t kReleasedUnitType = 15;
constexpr int32_t kTriggerObjectType = 538;
constexpr uint32_t kTriggerDelayMs = 3000;
// The limboReason value ReleaseGarrisonedUnit requires before it looks for the building that holds
// the unit.
constexpr int32_t kGarrisonLimbo = 1;

// One flag for the whole process, so switching it affects every computer player at once.
bool g_wholeMapWalks = false;

// The pointer can be null, so each caller tests it before use.
BattleGearSlot* AbilityUserSlotOf(const Unit& u, int32_t gear) { return BattleGearManager::FindUsedSlot(u.GetBattleGearSlot(gear)); }

// The battle gear manager's answers.
bool SlotState(const Unit& u, int32_t gear, AIAbilityUser::GearState& out) {
  const BattleGearSlot* slot = AbilityUserSlotOf(u, gear);
  const BattleGearInstance* g = slot ? slot->Live() : nullptr;
  // Nothing has been written to out yet, so after a false the caller's GearState still holds its
  // former values.
  if (!g || !g->record) return false;
  out.targetingKind = slot->GetTargetingKind();
  out.toggle = slot->IsToggle();
  out.active = g->active != 0;
  out.recharging = g->recharging != 0;
  out.ready = slot->ready != 0;
  out.canUse = slot->CanUse();
  out.indicatorRadius = slot->GetIndicatorRadius();
  return true;
}

// A missing slot answers like an invalid target, so a rule cannot tell the two apart here; the
// state function does that.
bool SlotUnitTarget(const Unit& u, int32_t gear, const Unit& target, bool withRange) {
  const BattleGearSlot* slot = AbilityUserSlotOf(u, gear);
  return slot && slot->IsUnitValidTarget(&target, withRange);
}

bool SlotBuildingTarget(const Unit& u, int32_t gear, const Building& target, bool withRange) {
  const BattleGearSlot* slot = AbilityUserSlotOf(u, gear);
  return slot && slot->IsBuildingValidTarget(target.GetHandle(), withRange);
}

bool SlotLocationTarget(const Unit& u, int32_t gear, const Z_Vector& point, bool withRange) {
  const BattleGearSlot* slot = AbilityUserSlotOf(u, gear);
  return slot && slot->IsLocationValidTarget(&point, withRange);
}

bool SlotSwitchOff(Unit& u, int32_t gear) {
  BattleGearSlot* slot = AbilityUserSlotOf(u, gear);
  return slot && slot->Deactivate();
}

// Fills all five pointers of the table, so a rule can call them without null tests while the
// default is installed.
AIAbilityUser::GearAccess DefaultAccess() {
  AIAbilityUser::GearAccess a;
  a.state = SlotState;
  a.unitTarget = SlotUnitTarget;
  a.buildingTarget = SlotBuildingTarget;
  a.locationTarget = SlotLocationTarget;
  a.switchOff = SlotSwitchOff;
  return a;
}

// SetGearAccess replaces this table whole: a pointer left null in the new table stays null and
// does not fall back to the default.
AIAbilityUser::GearAccess g_access = DefaultAccess();

// The common gate of IsBusy, IsScripted and Offer.
bool AbilityUserLiveActive(const Unit& u) { return !u.IsFree() && !u.IsDeadOrDying() && !object_handle::IsInactive(u.handle); }

Unit* AbilityUserAsUnit(ObjectHandle h) {
  // The kind is tested before the lookup, because events also carry handles of buildings and other
  // objects, which must give null here.
  if (h == object_handle::kNone || object_handle::KindOf(h) != object_handle::kUnit) return nullptr;
  return GetUnitByHandle(h);
}

// For B: the alerting thing exists, and is not the alerted unit itself.
bool AlertingThingFits(const Unit& u, ObjectHandle x) {
  if (x == object_handle::kNone) return false;
  switch (object_handle::KindOf(x)) {
    case object_handle::kUnit: {
      const Unit* xu = GetUnitByHandle(x);
      return xu && xu != &u;
    }
    case object_handle::kBuilding: return GetBuildingByHandle(x) != nullptr;
    // Handles of other kinds are accepted without looking them up.
    default: return true;
  }
}

}  // namespace

void AIAbilityUser::SetGearAccess(const GearAccess& access) { g_access = access; }
void AIAbilityUser::ResetGearAccess() { g_access = DefaultAccess(); }
const AIAbilityUser::GearAccess& AIAbilityUser::Gear() { return g_access; }
void AIAbilityUser::SetWholeMapWalks(bool on) { g_wholeMapWalks = on; }
bool AIAbilityUser::WholeMapWalks() { return g_wholeMapWalks; }

bool AIAbilityUser::Init(AIPlayer& player) {
  Reset();
  owner = &player;
  return true;
}

// Clearing the owner also makes Allowed false, so every offer fails until the next Init.
void AIAbilityUser::Reset() {
  owner = nullptr;
  events = uses = 0;
  walk_.clear();
}

bool AIAbilityUser::Allowed() const {
  if (!owner || !owner->IsSwitchOn(AIPlayer::kBattleGearUsage)) return false;
  const AIProfile* profile = owner->GetProfile();
  return profile && profile->usesBattleGear != 0;
}

bool AIAbilityUser::IsBusy(const Unit& u) {
  if (!AbilityUserLiveActive(u)) return false;
  const int32_t order = u.orderController.GetFrontOrderType();
  // Both ends count: 22 and 27 are busy, 21 and 28 are not.
  return order >= 22 && order <= 27;
}

bool AIAbilityUser::IsScripted(const Unit& u) const {
  if (AIActivity::IsUnitScripted(u)) return true;
  // The unit's party is this player's: asked here directly, also for a
  // player the manager does not hold.
  return AbilityUserLiveActive(u) && u.warPartyId != -1 && owner && u.owner == owner->playerIndex &&
         owner->warParties.IsPartyScripted(u.warPartyId);
}

// The checks run from the player to the unit to the slot. A true result for a busy or scripted
// unit means "leave it alone", not that a rule acted, so callers must not count it as a use.
bool AIAbilityUser::Offer(Moment moment, ObjectHandle unit, ObjectHandle x, ObjectHandle t) {
  if (!Allowed()) return false;
  Unit* u = AbilityUserAsUnit(unit);
  if (!u) return false;
  if (IsBusy(*u) || IsScripted(*u)) return true;
  // A dead, dying or inactive unit is offered nothing that can act.
  if (!AbilityUserLiveActive(*u)) return false;
  // Only the alert checks X beforehand; at the other moments the rule receives X as it came and
  // has to cope with a handle that no longer resolves.
  if (moment == kAlerted && !AlertingThingFits(*u, x)) return false;
  for (int32_t i = 0; i < Unit::kMaxBattleGear; ++i) {
    const int32_t gear = u->BattleGearAt(i);
    // The first -1 ends the list: with gear 4, 9, -1, 7 the 7 is not offered. Life is tested again
    // for each slot because the previous slot's rule has run in between.
    if (gear == -1 || !AbilityUserLiveActive(*u)) break;
    AIAbilityRules::Context context{*this, *owner, owner->playerIndex, *u, gear, moment, x, t};
    if (AIAbilityRules::Run(context)) return true;
  }
  return false;
}

void AIAbilityUser::OnObjectAttacked(ObjectHandle target, ObjectHandle attacker) {
  // The event counts even if the player may not use gear and Offer returns at once.
  ++events;
  Offer(kAttacked, target, attacker, object_handle::kNone);
}

void AIAbilityUser::OnUnitAlerted(ObjectHandle unit, ObjectHandle alerting, ObjectHandle threat) {
  ++events;
  Offer(kAlerted, unit, alerting, threat);
}

bool AIAbilityUser::OnAttackOrderIssued(ObjectHandle unit, ObjectHandle target) {
  ++events;
  return Offer(kAttackOrder, unit, target, object_handle::kNone);
}

bool AIAbilityUser::OnSpecialAttackHitA(ObjectHandle unit, ObjectHandle target) {
  ++events;
  return Offer(kSpecialHitA, unit, target, object_handle::kNone);
}

bool AIAbilityUser::OnSpecialAttackHitB(ObjectHandle unit, ObjectHandle target) {
  ++events;
  return Offer(kSpecialHitB, unit, target, object_handle::kNone);
}

void AIAbilityUser::OnPartyDeploys(ObjectHandle member) {
  // Party moments leave the events counter alone.
  Offer(kPartyDeploys, member, object_handle::kNone, object_handle::kNone);
}

void AIAbilityUser::OnPartySetsOff(ObjectHandle member) {
  Offer(kPartySetsOff, member, object_handle::kNone, object_handle::kNone);
}

void AIAbilityUser::OnPartyAttacks(ObjectHandle member) {
  Offer(kPartyAttacks, member, object_handle::kNone, object_handle::kNone);
}

void AIAbilityUser::Update() {
  if (!Allowed()) return;
  // The handles first: a switch-off can run gear chains that take units out
  // of the player's list while it would be walked.
  walk_.clear();
  AIObjectLists::UnitCursor cursor;
  for (Unit* u = AIObjectLists::FirstUnit(owner->playerIndex, cursor); u;
       u = AIObjectLists::NextUnit(owner->playerIndex, cursor))
    walk_.push_back(u->handle);
  for (ObjectHandle h : walk_) {
    // Each handle is resolved again and its owner compared, since the gear of a unit earlier in
    // the walk may have removed this one or changed its side.
    const Unit* u = AbilityUserAsUnit(h);
    if (u && u->owner == owner->playerIndex) Offer(kUpdate, h, object_handle::kNone, object_handle::kNone);
  }
  ReleaseGarrisonedUnit();
  FireTriggerObjects();
}

void AIAbilityUser::ReleaseGarrisonedUnit() {
  if (!owner) return;
  // Only the first unit of the type is looked at. If that one is not garrisoned nothing happens,
  // even when a later one is.
  Unit* u = UnitManager::GetFirstUnitOfType(owner->playerIndex, kReleasedUnitType);
  if (!u || u->limboReason != kGarrisonLimbo) return;
  AIObjectLists::BuildingCursor cursor;
  for (Building* b = AIObjectLists::FirstBuilding(owner->playerIndex, cursor); b;
       b = AIObjectLists::NextBuilding(owner->playerIndex, cursor)) {
    if (!b->IsArmed()) continue;
    const int32_t index = b->FindGarrisonIndex(u);
    if (index == -1) continue;
    if (AIServices::Tracing())
      AIServices::Trace("%d releases unit %u from building %u", owner->playerIndex, u->handle, b->GetHandle());
    b->UngarrisonAt(index);
    // Leaving here limits the step to one release per update and avoids advancing the cursor after
    // the garrison has changed.
    return;
  }
}

void AIAbilityUser::FireTriggerObjects() {
  if (!owner) return;
  const uint32_t now = AIServices::GameTime();
  // The callback is a lambda without captures, so the time and the output list travel through its
  // user pointer.
  struct Due {
    uint32_t now;
    std::vector<ObjectHandle>* list;
  } due{now, &walk_};
  walk_.clear();
  // Collected first: firing makes gear instances, which may make objects.
  AIServices::ForEachPlayerObject(
      owner->playerIndex,
      [](const AIServices::PlayerObject& o, void* user) {
        // The times are unsigned, so the creation time is compared before subtracting: at 1000, an
        // object created at 2000 would otherwise seem 4294966296 ms old and fire. One created at
        // 10000 is due from 13000 on.
        Due& d = *static_cast<Due*>(user);
        // Only an object not yet triggered: one that fired already would
        // make a new instance on every update until the pool ran out.
        if (o.type == kTriggerObjectType && o.triggerFlag && !o.triggered && d.now >= o.creationTime &&
            d.now - o.creationTime >= kTriggerDelayMs)
          d.list->push_back(o.object);
        return true;
      },
      &due);
  for (ObjectHandle h : walk_) {
    if (AIServices::Tracing()) AIServices::Trace("%d triggers object %u", owner->playerIndex, h);
    AIServices::TriggerObject(h);
  }
  walk_.clear();
}
