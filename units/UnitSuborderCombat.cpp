// The suborders that fight: the five strikes, which stand still and play
// the attack animations (the hits come from those animations' events), and
// the supervisors that walk a unit into its weapon band or onto an attack
// spot and push the strike. A strike ends quietly as soon as its target is
// gone, friendly, out of reach or out of the guard leash; the supervisor
// behind it then decides again. Weapons are looked up by number every time:
// a weapon without a record ends the strike or engagement rather than being
// read.
#include <algorithm>
#include <cmath>

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Vector.h"
#include "pathing/Path.h"
#include "pathing/PathWaypoint.h"
#include "scene/HandleLookups.h"
#include "scene/SceneObject.h"
#include "units/Unit.h"
#include "units/UnitCombatServices.h"
#include "units/UnitMovementServices.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderPool.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"
#include "units/UnitSuborder.h"
#include "units/UnitSuborderPool.h"

namespace {

// The animation numbers here are generic. They go through the unit's MapAnimationId before being
// compared with the animation that is playing, because that one is numbered per model.
constexpr int32_t kSuborderCombatAnimIdle = 35;
constexpr int32_t kAnimMeleeOnUnit = 2;
constexpr int32_t kAnimMeleeOnSite = 3;
constexpr int32_t kAnimMissile = 12;
constexpr int32_t kAnimResume = 0;
// Values of a weapon record's weaponKind. The planar kind changes how reach is measured, and the
// melee kind decides which animation a strike asks for.
constexpr int32_t kWeaponPlanar = 1;
constexpr int32_t kWeaponMelee = 2;
// A sub-state with this value makes RunStates return at once, without a routine and without an
// error report.
constexpr uint32_t kInvalidState = 0xFFFFFFFFu;
// Order types, not suborder types. They are compared with the controller's front order to see
// whether the attack order behind a suborder is still in place.
constexpr int32_t kSuborderCombatOrderAttackBuilding = 7;
constexpr int32_t kOrderAttackObject = 8;
constexpr int32_t kSuborderCombatOrderAttackUnit = 9;
// Placement flags: buildings, units, objects and work spots (0x27), with
// the movement goals (0x2f); every flag (0x3f).
constexpr uint32_t kSuborderCombatSpotFlags = 0x27;
constexpr uint32_t kSearchFlags = 0x2F;
constexpr uint32_t kSuborderCombatAllFlags = 0x3F;
constexpr uint32_t kSuborderCombatAllSiteFlags = 0xFFFFFFFFu;
// Serves twice in RunEngageUnit: as the distance from the last known point beyond which an unseen
// target counts as out of sight, and as the radius searched around that point for a place to walk
// to.
constexpr float kLostSightDistance = 8.0f;
constexpr float kAsideRadius = 35.0f;
// A refused melee attacker walks closer only when that gains more than 2.0.
constexpr float kCloserGainSquared = 4.0f;
// A squared distance: a reserved spot within 2.0 of the wanted destination, measured in the ground
// plane, may be kept.
constexpr float kKeepSpotSquared = 4.0f;
constexpr float kLeashSlack = 0.5f;

// The service tables hold optional hooks. The code below tests a hook before calling it, and the
// result used when it is missing differs from hook to hook.
UnitCombatServices& SuborderCombatC() { return UnitCombatServices::Get(); }
UnitOrderServices& SuborderCombatO() { return UnitOrderServices::Get(); }
UnitMovementServices& M() { return UnitMovementServices::Get(); }

const WeaponTypeRecord* SuborderCombatWeaponRecord(int32_t weapon) {
  // Units without a weapon carry a negative number, so the lookup is skipped for them. A record
  // that exists but is not marked present is treated the same as no weapon.
  if (weapon < 0) return nullptr;
  const WeaponTypeRecord* r = GetWeaponTypeRecord(weapon);
  return r && r->present ? r : nullptr;
}

// Melee mode takes precedence. With neither mode set this still gives the missile weapon number,
// which may be -1, so the result must go through SuborderCombatWeaponRecord before use.
int32_t ChosenWeapon(const Unit& u) { return u.meleeMode ? u.GetMeleeWeaponType() : u.GetMissileWeaponType(); }

float SuborderCombatDistance3(const Z_Vector& a, const Z_Vector& b) { return std::sqrt(Z_Vector::DistanceSquared(a, b)); }

float SuborderCombatPlanar(const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

// Left squared for callers that compare with a squared threshold, which saves the root.
float SuborderCombatPlanarSquared(const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// Reach is measured in the ground plane for weapons of the planar kind.
float ReachDistance(const Z_Vector& a, const Z_Vector& b, const WeaponTypeRecord& w) {
  return w.weaponKind == kWeaponPlanar ? SuborderCombatPlanar(a, b) : SuborderCombatDistance3(a, b);
}

// Ends whatever suborder is at the front, not necessarily the caller's own record, and returns the
// unit to idle. The calling handler must return straight afterwards, since its record may already
// be recycled.
void SuborderCombatFinish(UnitOrderController& c) {
  c.RemoveSuborder(nullptr);
  c.RequestAnimation(kSuborderCombatAnimIdle, 0);
}

void SuborderCombatCancel(UnitOrderController& c) {
  // Goes through OnCancel instead of removing the suborder directly, so the front type's own
  // cancel rule applies; a DropCargo at the front stays queued.
  if (UnitSuborder* front = c.GetFrontSuborder()) front->OnCancel();
  c.RequestAnimation(kSuborderCombatAnimIdle, 0);
}

// The question is put for this record's pool index, so the answer depends on which suborder is
// asking. RunFireAtPosition asks with -1 instead.
bool SuborderCombatLocked(UnitSuborder& s) { return s.controller->IsAnimationLocked(static_cast<int32_t>(s.poolIndex)); }

bool SuborderCombatIsCurrent(const Unit& u, int32_t generic) { return u.currentAnimation == u.MapAnimationId(generic); }

// Whether an attack animation still plays: the unit-target list is wider.
bool AttackAnimationRunning(const Unit& u, bool unitTarget) {
  // Generic ids for strikes on buildings and objects. The list for units also holds 0, which
  // ResumeStrikeUnit requests, so a strike that resumes waits for that animation too.
  static constexpr int32_t kSite[] = {2, 3, 4, 5, 12};
  static constexpr int32_t kUnit[] = {0, 1, 2, 3, 4, 5, 40, 88, 89};
  // An id the model cannot play is never the one running, even when nothing runs.
  auto running = [&u](int32_t id) {
    const int32_t mapped = u.MapAnimationId(id);
    return mapped != -1 && u.currentAnimation == mapped;
  };
  bool attacking = false;
  if (unitTarget) {
    for (int32_t id : kUnit) attacking = attacking || running(id);
  } else {
    for (int32_t id : kSite) attacking = attacking || running(id);
  }
  // An attack animation that has reached its end no longer counts, which lets the strike start the
  // next blow.
  return attacking && !UnitOrderServices::AnimationEnded(u);
}

float SuborderCombatGuardDistance() { return UnitCombatServices::Search().guardRadius; }

// A guard whose reference point strayed beyond the leash.
bool BeyondLeash(const Unit& u, const Z_Vector& from) {
  Z_Vector guard;
  // A unit that is not guarding, or has no guard point to measure from, is never beyond the leash.
  if (!u.IsGuarding() || !u.GetGuardPoint(guard)) return false;
  // The slack keeps a unit standing right at the limit from being turned back by small position
  // errors: with a guard radius of 20 the strike ends beyond 20.5.
  return SuborderCombatDistance3(from, guard) > SuborderCombatGuardDistance() + kLeashSlack;
}

// -1 marks a disc that is not registered.
bool FootprintRegistered(const Unit& u) { return u.avoidanceDisc.registeredA != -1; }
bool SuborderCombatReserved(const UnitMarker& m) { return m.spatialIndexEntry != SceneObject::kNoIndexEntry; }

// False both when the hook is missing and when it rejects the handle. Callers must test the result
// before they read the view.
bool SuborderCombatBuildingSite(uint32_t handle, CombatSiteView& v) { return SuborderCombatC().buildingView && SuborderCombatC().buildingView(handle, v); }
bool SuborderCombatObjectSite(uint32_t handle, CombatSiteView& v) {
  if (!SuborderCombatC().objectView || !SuborderCombatC().objectView(handle, v)) return false;
  // A dead or removed object counts as no site, even though its view has been filled in by then.
  return !(SuborderCombatO().objectDeadOrRemoved && SuborderCombatO().objectDeadOrRemoved(handle));
}

void AttackBegun(const Unit& u, uint32_t target, bool melee) {
  if (SuborderCombatC().attackBegun) SuborderCombatC().attackBegun(u, target, melee);
}

void Aim(UnitOrderController& c, uint32_t target, int32_t weapon) {
  // The old volley is cleared first so that shots still aimed at an earlier target do not mix with
  // the new aim.
  c.ClearVolley();
  c.AimVolley(FindObjectByHandle(target), weapon);
}

void SuborderCombatCall(void (*f)(Unit&), Unit& u) {
  if (f) f(u);
}

// Without the visibility hook everything counts as seen, so no attack is dropped for lack of
// sight.
bool SuborderCombatSeesUnit(int32_t player, const Unit& t) { return !SuborderCombatO().playerSeesUnit || SuborderCombatO().playerSeesUnit(player, t); }
bool SuborderCombatSeesPoint(int32_t player, const Z_Vector& p) { return !SuborderCombatO().playerSeesPoint || SuborderCombatO().playerSeesPoint(player, p.x, p.y); }
// Without the hook no player counts as a computer, so the sight check in RunEngageUnit applies to
// each player's unscripted units.
bool IsComputer(int32_t player) { return SuborderCombatC().isComputerPlayer && SuborderCombatC().isComputerPlayer(player); }

// The unit stands at its own position with half its radius free of all but
// itself and the target.
bool HalfRadiusSpotFree(const Unit& a, const Unit& t) {
  // Half the footprint leaves room for slight overlap with neighbours: a radius of 1.0 is tested
  // as 0.5. A missing hook counts as free.
  return !M().isPlacementFreeFor ||
         M().isPlacementFreeFor(a.position, 0.5f * a.footprintRadius, a.pathRequest.movementMask, kSuborderCombatSpotFlags, &a, &t);
}

bool InCircles(const Unit& u, const Z_Vector& centre, float maxRadius, uint32_t flags, Z_Vector& out) {
  // The spot must fit the unit's full footprint. `out` is meaningful only when the result is true.
  return M().findFreeInCircles && M().findFreeInCircles(centre, u.footprintRadius, 0.0f, maxRadius,
                                                        u.pathRequest.movementMask, flags, &u, true, out);
}

// How far the search for a spot closer to the target need walk. The search
// tries circles around the target from the centre outward and takes the
// first free spot; a spot is used only when it lies more than 2 closer than
// the unit, so a spot on any circle beyond the unit's distance less that
// gain would be refused, and the circles up to here are the search's own
// first circles: the spot it finds, or that it finds none worth taking, is
// the whole search's answer. The margin covers the sine table (a thousandth
// of the distance) and the rounding of the points' coordinates, which grows
// with the size of the map (`extent`, its width plus its depth). The centre
// is always tried, even with nothing to gain, so the search asks the same
// first questions.
float CloserSpotReach(float hereSquared, float extent) {
  // Only NaN differs from itself. With no usable distance the search falls back to the full
  // radius.
  if (!(hereSquared == hereSquared)) return kAsideRadius;
  // The same difference of squares the caller tests. From 10 away, 100 - 4 = 96 has a root of
  // about 9.798, and the margins bring the reach to about 9.82 on a map with an extent of 512.
  const float gain = hereSquared - kCloserGainSquared;
  // At a distance of 2 or less no spot can pass the caller's test, so only the centre is tried.
  if (gain <= 0.0f) return 0.0f;
  const float reach = std::sqrt(gain) * 1.001f + (0.01f + 1e-6f * extent);
  return reach < kAsideRadius ? reach : kAsideRadius;
}

using Routine = void (UnitSuborder::*)();

// Runs the sub-state's routine, and the next one's while a routine moves the
// state on; a null routine does nothing; a routine that removed the record
// ends the run.
void RunStates(UnitSuborder& s, const Routine (&table)[5]) {
  if (s.subState == kInvalidState) return;
  // Remembered so that a record that was recycled and handed out again inside a routine is
  // recognised as a different suborder.
  const uint32_t uses = s.generation;
  for (;;) {
    if (s.subState >= 5) {
      UnitOrder::ReportFatal("INVALID ATTACK STATE!!!", "UnitSuborder::RunStates", "UnitSuborderCombat", __LINE__);
      return;
    }
    const Routine r = table[s.subState];
    if (!r) {
      // A null entry for sub-state 2 or 3 is a valid pause. A null entry at 0, 1 or 4 is an error
      // in the table and is reported.
      if (s.subState == 2 || s.subState == 3) return;
      UnitOrder::ReportFatal("INVALID ATTACK STATE!!!", "UnitSuborder::RunStates", "UnitSuborderCombat", __LINE__);
      return;
    }
    const uint32_t before = s.subState;
    (s.*r)();
    // The loop goes on only if this is still the same queued suborder and the state has changed. A
    // Begin routine moves 0 to 1, so the first step runs in the same tick; that step normally
    // leaves the state at 1, which ends the loop.
    if (s.generation != uses || !s.controller->Suborders().FindNode(&s) || s.subState == before) return;
  }
}

}  // namespace

// ---- strikes on buildings ----

void UnitSuborder::RunStrikeBuilding() {
  CombatSiteView b;
  // The lookup must come first, since the other two tests read the view it fills.
  if (!SuborderCombatBuildingSite(GetDataBuildingID(), b) || !b.attackable || !unit->IsValidBuildingTarget(b)) {
    // The cleanup reads the building handle from this record, so it has to run before
    // SuborderCombatFinish, which may recycle the record.
    EndStrikeBuilding();
    return SuborderCombatFinish(*controller);
  }
  static constexpr Routine kTable[5] = {&UnitSuborder::BeginStrikeBuilding, &UnitSuborder::StrikeBuildingStep,
                                        nullptr, nullptr, &UnitSuborder::EndStrikeBuilding};
  RunStates(*this, kTable);
}

void UnitSuborder::BeginStrikeBuilding() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  // Set before the early return below and before the routine ends, because the change from 0 to 1
  // is what makes RunStates go on to the step.
  subState = 1;
  u.ReleaseAttackSpot();
  // The approach is over: the attack spot and the path are given up, and the unit holds the ground
  // it stands on instead.
  u.ReserveWorkSpot(u.position);
  u.ReleasePath();
  u.RegisterFootprint(u.GetMeleeMaxRange());
  const uint32_t id = GetDataBuildingID();
  CombatSiteView b;
  if (!SuborderCombatBuildingSite(id, b)) return SuborderCombatFinish(c);
  // Only one of the two attacker lists is joined, with melee taking precedence. The last argument
  // tells the hook which one.
  if (u.meleeMode) {
    if (SuborderCombatC().joinBuildingAttackers) SuborderCombatC().joinBuildingAttackers(u, id, true);
    AttackBegun(u, id, true);
  } else if (u.missileMode) {
    if (SuborderCombatC().joinBuildingAttackers) SuborderCombatC().joinBuildingAttackers(u, id, false);
    // While the animation is locked the volley in progress keeps its aim.
    if (!SuborderCombatLocked(*this)) Aim(c, id, u.GetMissileWeaponType());
    AttackBegun(u, id, false);
  }
}

void UnitSuborder::StrikeBuildingStep() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  const uint32_t id = GetDataBuildingID();
  CombatSiteView b;
  // The building is checked anew on each step, since it can be destroyed or change to an allied
  // owner while the strike runs.
  if (!SuborderCombatBuildingSite(id, b) || b.destroyed || UnitServices::Allied(b.owner, u.owner)) {
    subState = 4;
    if (UnitSuborder* front = c.GetFrontSuborder()) front->OnCancel();
    c.RequestAnimation(kSuborderCombatAnimIdle, 0);
    return;
  }
  if (BeyondLeash(u, u.position)) return SuborderCombatFinish(c);
  // Turning is held back while the animation is locked, so the unit does not swing round in the
  // middle of a blow.
  if (!SuborderCombatLocked(*this)) u.FacePoint(b.position.x, b.position.y, true);
  if (u.missileMode && !Unit::BuildingHasLineOfFireFrom(b, u)) return SuborderCombatFinish(c);
  // The choice may switch the unit between melee and missile, so the weapon number and its ranges
  // are read only after it.
  u.ChooseWeaponByDistance(SuborderCombatDistance3(u.position, b.position));
  const WeaponTypeRecord* w = SuborderCombatWeaponRecord(ChosenWeapon(u));
  if (!w) return SuborderCombatFinish(c);
  float lo = 0.0f, hi = 0.0f;
  Unit::GetWeaponRanges(&u, ChosenWeapon(u), lo, hi);
  // The point given when the strike was pushed; RunEngageBuilding passes the attack spot it found.
  // Reach is measured to it and not to the building's centre, which on a wide building could lie
  // beyond the weapon.
  const Z_Vector aim{GetDataX(), GetDataY(), GetDataZ(), 1.0f};
  // Only the far end of the range is enforced. With a range of 2.0 and a footprint of 0.5 the
  // strike goes on up to 2.5 from the point.
  if (ReachDistance(u.position, aim, *w) > hi + u.footprintRadius) return SuborderCombatFinish(c);
  // The checks above have already run at this point, so a lost line of fire or reach ends the
  // strike even while an animation plays.
  if (AttackAnimationRunning(u, false)) return;
  u.TakeElapsedTime();
  if (SuborderCombatLocked(*this)) return;
  if (w->weaponKind == kWeaponMelee) {
    c.RequestAnimation(kAnimMeleeOnSite, 0);
  } else {
    c.RequestAnimation(kAnimMissile, 0);
    // Only a missile attack needs a volley; a melee blow takes effect through its animation alone.
    Aim(c, id, u.GetMissileWeaponType());
  }
}

// Reached from the failed check in RunStrikeBuilding, from sub-state 4 and from FinishAttack. It
// can therefore run twice for one strike, and each release must tolerate having nothing left to
// release.
void UnitSuborder::EndStrikeBuilding() {
  Unit& u = *unit;
  u.ReleaseAttackSpot();
  u.ReleaseWorkSpot();
  SuborderCombatCall(SuborderCombatO().releaseBuildingSlot, u);
  u.UnregisterFootprint();
  // Units listed as fighting this one hand to hand lose their footprints as well. One whose strike
  // is still running registers again on its next step. Handles that no longer resolve are skipped.
  for (auto* n = u.meleeAttackers.Head(); n; n = n->next)
    if (Unit* a = GetUnitByHandle(n->value)) a->UnregisterFootprint();
  CombatSiteView b;
  // The attacker list is left only while the building can still be looked up.
  if (SuborderCombatBuildingSite(GetDataBuildingID(), b) && SuborderCombatO().leaveBuildingAttackers)
    SuborderCombatO().leaveBuildingAttackers(u, GetDataBuildingID());
  u.missileHold = 0;
}

// ---- strikes on units ----

void UnitSuborder::RunStrikeUnit() {
  const Unit* t = GetUnitByHandle(GetDataUnitID());
  if (!t || UnitServices::Allied(t->owner, unit->owner)) {
    // EndStrikeUnit needs the unit handle in this record, so it must come before the removal.
    EndStrikeUnit();
    return SuborderCombatFinish(*controller);
  }
  // Unlike the building strike, this table fills sub-state 2: ResumeStrikeUnit sets the state back
  // to 1, and RunStates then carries on with the step in the same run.
  static constexpr Routine kTable[5] = {&UnitSuborder::BeginStrikeUnit, &UnitSuborder::StrikeUnitStep,
                                        &UnitSuborder::ResumeStrikeUnit, nullptr, &UnitSuborder::EndStrikeUnit};
  RunStates(*this, kTable);
}

void UnitSuborder::BeginStrikeUnit() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  u.TakeElapsedTime();
  subState = 1;
  u.ReleaseAttackSpot();
  u.ReserveWorkSpot(u.position);
  u.ReleasePath();
  Unit* t = GetUnitByHandle(GetDataUnitID());
  if (!t) return SuborderCombatFinish(c);
  // The weapon is chosen before the mode tests below, since the choice can change the mode they
  // read.
  u.ChooseWeaponForTarget(*t);
  if (u.meleeMode) {
    u.RegisterFootprint(u.GetMeleeMaxRange());
    t->AddMeleeAttacker(u.handle);
    AttackBegun(u, t->handle, true);
  }
  // A separate test and not an else, so a unit with both modes set joins both attacker lists.
  // EndStrikeUnit takes it off both.
  if (u.missileMode) {
    t->AddMissileAttacker(u.handle);
    if (!SuborderCombatLocked(*this)) Aim(c, t->handle, u.GetMissileWeaponType());
    AttackBegun(u, t->handle, false);
  }
}

namespace {

// The target conditions every strike on a unit ends on.
bool TargetLost(const Unit& u, const Unit* t) {
  // The null test has to stay first, because the rest dereference the target. The melee slot is
  // asked for whatever weapon the unit uses, so a missile unit's strike can end on it too.
  return !t || t->IsDeadOrDying() || !u.IsValidAttackTarget(*t) || !u.IsMeleeSlotFree(*t) ||
         UnitServices::Allied(t->owner, u.owner);
}

}  // namespace

void UnitSuborder::StrikeUnitStep() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  Unit* t = GetUnitByHandle(GetDataUnitID());
  if (TargetLost(u, t)) return SuborderCombatFinish(c);
  // Chosen again on each step, so the unit can change between blade and missile as the target
  // moves. The footprint is then brought into line: registered in melee, taken off in missile
  // mode.
  u.ChooseWeaponForTarget(*t);
  if (u.missileMode) {
    if (u.GetMissileWeaponType() == -1) return SuborderCombatFinish(c);
    if (FootprintRegistered(u)) u.UnregisterFootprint();
  } else if (!FootprintRegistered(u)) {
    u.RegisterFootprint(u.GetMeleeMaxRange());
  }
  const int32_t weapon = ChosenWeapon(u);
  const WeaponTypeRecord* w = SuborderCombatWeaponRecord(weapon);
  if (!w) return SuborderCombatFinish(c);
  // The unit's own target point. The leash and the reach below are both measured from here and not
  // from u.position.
  const Z_Vector station = u.GetTargetPoint();
  if (BeyondLeash(u, station)) return SuborderCombatFinish(c);
  // Between two animations the unit's position is moved to its station, so the next blow starts
  // where the reach is measured. A missile unit is then aimed again from the new place.
  if (UnitOrderServices::AnimationEnded(u)) {
    u.TeleportTo(station);
    if (u.missileMode) Aim(c, t->handle, u.GetMissileWeaponType());
  }
  const Z_Vector target = t->GetTargetPoint();
  if (!SuborderCombatLocked(*this)) u.FacePoint(target.x, target.y, true);
  // Placed ahead of the line-of-fire and reach tests, so a blow already under way plays out when
  // the target steps back; the strike ends on a later step.
  if (AttackAnimationRunning(u, true)) return;
  if (u.missileMode && !u.HasLineOfFireTo(*t)) return SuborderCombatFinish(c);
  float lo = 0.0f, hi = 0.0f;
  Unit::GetWeaponRanges(&u, weapon, lo, hi);
  // The range runs from edge to edge, so both footprints are added for a distance between centres:
  // a range of 1.5 with two radii of 0.5 reaches 2.5.
  if (ReachDistance(station, target, *w) > hi + u.footprintRadius + t->footprintRadius) return SuborderCombatFinish(c);
  if (SuborderCombatLocked(*this)) return;
  if (w->weaponKind == kWeaponMelee) {
    c.RequestAnimation(kAnimMeleeOnUnit, 0);
  } else {
    c.RequestAnimation(kAnimMissile, 0);
    Aim(c, t->handle, u.GetMissileWeaponType());
  }
}

void UnitSuborder::ResumeStrikeUnit() {
  controller->RequestAnimation(kAnimResume, 0);
  // Moving from 2 back to 1 counts as a state change, which is why RunStates goes straight on to
  // StrikeUnitStep.
  subState = 1;
}

// Shared by StrikeUnit and StrikeUnitInPlace, which both keep the target's handle in word 0. Like
// the building version it can run more than once for the same strike.
void UnitSuborder::EndStrikeUnit() {
  Unit& u = *unit;
  u.ReleaseWorkSpot();
  u.UnregisterFootprint();
  if (Unit* t = GetUnitByHandle(GetDataUnitID())) {
    // Both lists are cleared whatever the current mode, since the weapon may have changed after
    // the unit joined.
    t->RemoveMeleeAttacker(u.handle);
    t->RemoveMissileAttacker(u.handle);
  }
  u.missileHold = 0;
}

void UnitSuborder::RunStrikeUnitInPlace() {
  const Unit* t = GetUnitByHandle(GetDataUnitID());
  if (!t || UnitServices::Allied(t->owner, unit->owner)) {
    EndStrikeUnit();
    return SuborderCombatFinish(*controller);
  }
  static constexpr Routine kTable[5] = {&UnitSuborder::BeginStrikeUnitInPlace, &UnitSuborder::StrikeUnitInPlaceStep,
                                        nullptr, nullptr, &UnitSuborder::EndStrikeUnit};
  // Sub-states 2 and 3 have no meaning here.
  if (subState == 2 || subState == 3) {
    // RunStates would pass over the null entries for these two sub-states without a word, so they
    // have to be caught before it is called.
    UnitOrder::ReportFatal("INVALID ATTACK STATE!!!", "UnitSuborder::RunStrikeUnitInPlace", "UnitSuborderCombat",
                           __LINE__);
    return;
  }
  RunStates(*this, kTable);
}

namespace {

// The footprint of a strike from where the unit stands covers the distance
// at which the target was found.
float InPlaceRadius(const Unit& u, const Unit& t, float maxRadius) {
  // The stored maximum is a distance between centres, so both radii come off before it is compared
  // with the melee range. With a maximum of 4, radii of 0.5 and a melee range of 1 the result is
  // max(1, 3) = 3.
  return std::max(u.GetMeleeMaxRange(), maxRadius - (u.footprintRadius + t.footprintRadius));
}

}  // namespace

void UnitSuborder::BeginStrikeUnitInPlace() {
  Unit& u = *unit;
  u.TakeElapsedTime();
  subState = 1;
  u.ReleaseAttackSpot();
  u.ReserveWorkSpot(u.position);
  u.ReleasePath();
  Unit* t = GetUnitByHandle(GetDataUnitID());
  if (!t) return SuborderCombatFinish(*controller);
  // The distance passed is the unit's own melee reach and not the gap to the target, so the choice
  // does not depend on how far away the target stands.
  u.ChooseWeaponByDistance(u.GetMeleeMaxRange());
  u.RegisterFootprint(InPlaceRadius(u, *t, GetDataMaxRadius()));
  t->AddMeleeAttacker(u.handle);
  AttackBegun(u, t->handle, true);
}

void UnitSuborder::StrikeUnitInPlaceStep() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  Unit* t = GetUnitByHandle(GetDataUnitID());
  if (TargetLost(u, t)) return SuborderCombatFinish(c);
  // The footprint can be taken off from outside, for instance by EndStrikeBuilding of the unit
  // under attack, so it is restored here with the same radius as at the start.
  if (!FootprintRegistered(u)) u.RegisterFootprint(InPlaceRadius(u, *t, GetDataMaxRadius()));
  const Z_Vector station = u.GetTargetPoint();
  if (UnitOrderServices::AnimationEnded(u)) u.TeleportTo(station);
  const Z_Vector target = t->GetTargetPoint();
  if (!SuborderCombatLocked(*this)) u.FacePoint(target.x, target.y, true);
  if (AttackAnimationRunning(u, true)) return;
  // Measured in three dimensions between centres, with no radii added, because the stored maximum
  // already is such a distance. InPlaceRadius relies on the same meaning.
  if (SuborderCombatDistance3(station, target) > GetDataMaxRadius()) return SuborderCombatFinish(c);
  // This strike reads the melee weapon directly and ignores the unit's current mode.
  const WeaponTypeRecord* w = SuborderCombatWeaponRecord(u.GetMeleeWeaponType());
  if (!w) return SuborderCombatFinish(c);
  if (!SuborderCombatLocked(*this) && w->weaponKind == kWeaponMelee) c.RequestAnimation(kAnimMeleeOnUnit, 0);
}

// ---- strikes on objects and at points ----

void UnitSuborder::RunStrikeObject() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  const uint32_t id = GetDataObjectID();
  CombatSiteView o;
  // The strikes on objects and at points use no state table: each run goes through all the checks
  // from the top.
  if (!SuborderCombatObjectSite(id, o) || !u.IsValidObjectTarget(o)) return SuborderCombatFinish(c);
  if (!SuborderCombatLocked(*this)) u.FacePoint(o.position.x, o.position.y, true);
  const Z_Vector aim{GetDataX(), GetDataY(), GetDataZ(), 1.0f};
  // Run sets `started` after the first handler call, so the reservation is made once. It is placed
  // on the stored point, where the strikes on buildings and units reserve the unit's present
  // position.
  if (!started) {
    u.ReleaseAttackSpot();
    u.ReserveWorkSpot(aim);
    u.ReleasePath();
  }
  u.ChooseWeaponByDistance(SuborderCombatDistance3(u.position, o.position));
  // The reach against an object comes from this record's areaRadius plus the unit's footprint, so
  // the weapon ranges used by the other strikes play no part here.
  const WeaponTypeRecord* w = SuborderCombatWeaponRecord(ChosenWeapon(u));
  if (!w) return SuborderCombatFinish(c);
  // The weapon's reach against objects shares the record's area field.
  if (ReachDistance(aim, u.position, *w) > u.footprintRadius + w->areaRadius) return SuborderCombatFinish(c);
  if (AttackAnimationRunning(u, false)) return;
  u.TakeElapsedTime();
  if (SuborderCombatLocked(*this)) return;
  if (w->weaponKind == kWeaponMelee) {
    c.RequestAnimation(kAnimMeleeOnSite, 0);
  } else {
    c.RequestAnimation(kAnimMissile, 0);
    Aim(c, id, u.GetMissileWeaponType());
  }
}

void UnitSuborder::RunFireAtPosition() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  if (u.IsBlinded()) return SuborderCombatFinish(c);
  const Z_Vector point = Z_Vector{GetDataX(), GetDataY(), GetDataZ(), 1.0f};
  // Repeated on each run, as there is no first-run branch here.
  u.ReserveWorkSpot(u.position);
  u.FacePoint(point.x, point.y, true);
  // The footprint is not added, and a point exactly at maximum range is still fired at.
  if (u.GetMissileMaxRange() < SuborderCombatDistance3(u.position, point)) return SuborderCombatFinish(c);
  if (SuborderCombatIsCurrent(u, kAnimMissile) && !UnitOrderServices::AnimationEnded(u)) return;
  u.TakeElapsedTime();
  // Asked with -1, the same owner value that is stored with the lock below.
  if (c.IsAnimationLocked(-1)) return;
  // The volley is given a fixed point and not a target object, and this is done before the firing
  // animation is requested, so the aim is in place when the animation starts.
  c.SetVolleyAimPoint(point);
  c.RequestAnimation(kAnimMissile, 0);
  // The lock is recorded under -1 and not under this record's pool index, so it does not belong to
  // any one suborder.
  c.lockOwner = -1;
  c.animationLocked = 1;
}

// ---- exit actions ----

void UnitSuborder::FinishAttack() {
  // OnFinish calls this for types 8 to 14 only. The cases that reach EndStrikeBuilding or
  // EndStrikeUnit read the target handle, so the record's type and data must still be intact.
  Unit& u = *unit;
  switch (type) {
    case kEngageObject:
      SuborderCombatCall(SuborderCombatO().releaseObjectSlot, u);
      u.ReleaseAttackSpot();
      u.ReleaseWorkSpot();
      u.ReleasePath();
      break;
    case kEngageBuilding:
      SuborderCombatCall(SuborderCombatO().releaseBuildingSlot, u);
      u.ReleaseAttackSpot();
      u.ReleaseWorkSpot();
      // The disc and the obstacle group are tested separately, as either one alone is reason
      // enough to unregister.
      if (FootprintRegistered(u) || u.obstacleGroup) u.UnregisterFootprint();
      u.ReleasePath();
      break;
    case kStrikeBuilding: EndStrikeBuilding(); break;
    case kStrikeObject:
      u.ReleaseAttackSpot();
      u.ReleaseWorkSpot();
      SuborderCombatCall(SuborderCombatO().releaseObjectSlot, u);
      u.missileHold = 0;
      break;
    case kStrikeUnit:
      EndStrikeUnit();
      u.ReleasePath();
      // Set only when this type of strike finishes, not for the one made in place.
      u.searchNowFlag = 1;
      break;
    case kStrikeUnitInPlace:
      EndStrikeUnit();
      u.ReleasePath();
      break;
    case kFireAtPosition: u.ReleaseWorkSpot(); break;
    default: break;
  }
}

// ---- attack positions against units ----

bool UnitSuborder::FindAttackPositionForTarget(Unit& target, Z_Vector& destination) {
  Unit& u = *unit;
  // The old reservations go before the search, so a failed search leaves the unit without any
  // spot.
  u.ReleaseAttackSpot();
  u.ReleaseWorkSpot();
  Z_Vector spot;
  Z_Vector guard;
  // GetGuardPoint fills `guard` as part of the condition, so the search near it runs only with a
  // valid point. Otherwise the search is not tied to any place.
  const bool found = u.IsGuarding() && u.GetGuardPoint(guard)
                         ? u.FindAttackSpotVsUnitNear(target, spot, guard, SuborderCombatGuardDistance(), kSuborderCombatAllFlags)
                         : u.FindAttackSpotVsUnit(target, spot, kSuborderCombatAllFlags);
  if (!found) {
    // Forgets the target on failure. `destination` is left unchanged.
    u.lastAttackTarget = object_handle::kNone;
    return false;
  }
  u.ReserveAttackSpot(spot);
  u.lastAttackTarget = target.handle;
  destination = spot;
  u.ReleasePath();
  // The result tells whether a path exists. If the request fails, the new spot stays reserved and
  // `destination` already holds it.
  return u.RequestPathIfNone(spot);
}

bool UnitSuborder::ChooseAttackPosition(Unit& target, const Z_Vector& targetPoint, Z_Vector& destination,
                                        bool forceSearch, float minRadius, float maxRadius, bool halfRadius) {
  Unit& u = *unit;
  // A missile unit's distance leaves out height, so a target on a slope does not push a good spot
  // out of the band.
  const float d = u.missileMode ? SuborderCombatPlanar(targetPoint, destination) : SuborderCombatDistance3(targetPoint, destination);
  // The limits themselves are outside the band: with 3 and 10, a destination 10 away is replaced
  // and one 9.9 away is kept if it is still free.
  if (d >= maxRadius || d <= minRadius || forceSearch) {
    if (FindAttackPositionForTarget(target, destination)) return true;
    controller->RequestAnimation(kSuborderCombatAnimIdle, 0);
    return false;
  }
  // Only a missile unit facing an exposed target point needs the clear-line tests below.
  const bool exposed = u.missileMode && target.IsTargetPointExposed();
  const Z_Vector aimAt{targetPoint.x, targetPoint.y, targetPoint.z + target.aimHeight, 1.0f};
  const float radius = halfRadius ? 0.5f * u.footprintRadius : u.footprintRadius;
  // With half the radius the unit itself is left out of the test as well; with the full radius
  // only the target is. A missing hook counts as free.
  bool free = !M().isPlacementFreeFor || M().isPlacementFreeFor(destination, radius, u.pathRequest.movementMask,
                                                                 kSuborderCombatSpotFlags, halfRadius ? &u : nullptr, &target);
  if (free && exposed) {
    // The line is checked from the height of launch above the destination, not from where the unit
    // is now.
    const Z_Vector from{destination.x, destination.y, destination.z + u.launchHeight, 1.0f};
    free = Unit::IsSegmentClear(from, aimAt, target.handle);
  }
  if (free) {
    if (SuborderCombatReserved(u.attackSpotReservation)) {
      // The reservation is kept when it lies within 2.0 of the destination and the unit is either
      // still on its way to it or already at the destination. A unit that has reached the reserved
      // spot but not the destination reserves anew, as it would otherwise stop short.
      const Z_Vector r = u.attackSpotReservation.position;
      if (SuborderCombatPlanarSquared(r, destination) <= kKeepSpotSquared &&
          (SuborderCombatDistance3(u.position, r) >= u.footprintRadius || SuborderCombatDistance3(u.position, destination) < u.footprintRadius))
        return true;
    }
    u.ReserveAttackSpot(destination);
    u.ReleasePath();
    return u.RequestPathIfNone(destination);
  }
  Z_Vector spot;
  Z_Vector guard;
  bool found;
  // The destination is taken, so a replacement is searched for in the same band. A guard's search
  // is also limited by the distance from its guard point.
  if (u.IsGuarding() && u.GetGuardPoint(guard)) {
    found = SuborderCombatC().findInCircles && SuborderCombatC().findInCircles(targetPoint, u.footprintRadius, minRadius, maxRadius, false, u,
                                                   target.handle, kSuborderCombatSpotFlags, false, nullptr, &guard,
                                                   SuborderCombatGuardDistance(), spot);
  } else {
    found = M().findFreeInAnnulus &&
            M().findFreeInAnnulus(targetPoint, u.footprintRadius, minRadius, maxRadius, u.pathRequest.movementMask,
                                  kSuborderCombatSpotFlags, halfRadius ? &u : nullptr, true, spot);
  }
  if (found && exposed) found = Unit::IsSegmentClear(spot, aimAt, target.handle);
  // Returns with the destination, reservation and path unchanged, so the caller can choose another
  // course.
  if (!found) return false;
  destination = spot;
  u.ReserveAttackSpot(spot);
  u.ReleasePath();
  return u.RequestPathIfNone(spot);
}

// ---- the supervisors of an attack on a unit ----

void UnitSuborder::RunEngageUnit() {
  // Each run picks one outcome in a fixed order: search for a target out of sight, wind up a lost
  // one, give up, strike, walk into range, or move closer. Strikes and walks are pushed in front
  // of this suborder, which stays queued and decides again when they end.
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  const Z_Vector last{GetDataX(), GetDataY(), GetDataZ(), 1.0f};
  const uint32_t id = GetDataUnitID();
  Unit* t = GetUnitByHandle(id);
  const Z_Vector p = t ? t->GetTargetPoint() : Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  // A unit that cannot move neither searches nor walks, so it stops here and stays queued.
  if (!u.canMove) {
    c.RequestAnimation(kSuborderCombatAnimIdle, 0);
    u.FacePoint(p.x, p.y, true);
    return;
  }
  bool lost = !t;
  if (t) {
    // `last` is the point stored in this record. Out of sight means more than 8.0 from that point
    // with the target unseen. A guard is left out, since a search could draw it away from its
    // post.
    if (!t->IsDeadOrDying() && SuborderCombatDistance3(u.position, last) > kLostSightDistance && !SuborderCombatSeesUnit(u.owner, *t) &&
        !u.IsGuarding()) {
      Z_Vector spot;
      if (InCircles(u, last, kLostSightDistance, kSearchFlags, spot))
        UnitSuborderPool::PushSearchForUnitOnUnit(&u, t, spot, noAutoEngage, run, 2, parentOrderIndex, scriptOrder);
      else
        SuborderCombatFinish(c);
      return;
    }
    lost = t->IsDeadOrDying() || !u.IsValidAttackTarget(*t) || UnitServices::Allied(t->owner, u.owner);
  }
  // Copied now because the branches below remove this record before pushing or issuing the next
  // move.
  const uint8_t engage = noAutoEngage, running = run, script = scriptOrder;
  const uint32_t parent = parentOrderIndex;
  if (lost) {
    UnitOrder* front = c.GetFrontOrder();
    // While the attack order on this same target is still in front, the unit completes the walk it
    // had begun instead of stopping dead where it lost the target.
    if (front && front->type == kSuborderCombatOrderAttackUnit && front->GetDataUnitID() == id) {
      bool walk = false;
      Z_Vector to;
      // The reserved spot is preferred over the end of the path. Either is copied into `to` before
      // the removal, because finishing a suborder of this type gives back both.
      if (SuborderCombatReserved(u.attackSpotReservation)) {
        to = u.attackSpotReservation.position;
        walk = true;
      } else if (u.path && u.path->Last()) {
        to = u.path->Last()->position;
        walk = true;
      }
      c.RemoveSuborder(this);  // the record is back in the pool from here on
      if (walk) UnitSuborderPool::PushMoveSuborderAt(&u, to, engage, running, 2, parent, script);
    } else {
      SuborderCombatFinish(c);
    }
    return;
  }
  if (u.IsGuarding() && BeyondLeash(u, u.position)) return SuborderCombatCancel(c);
  // Scripted orders and computer players keep chasing a target whose point the owner cannot see;
  // for others the chase ends here.
  if (!scriptOrder && !IsComputer(u.owner) && !SuborderCombatSeesPoint(u.owner, p)) return SuborderCombatCancel(c);

  u.ChooseWeaponForTarget(*t);
  const int32_t weapon = ChosenWeapon(u);
  const WeaponTypeRecord* w = SuborderCombatWeaponRecord(weapon);
  if (!w) return SuborderCombatFinish(c);
  float lo = 0.0f, hi = 0.0f;
  Unit::GetWeaponRanges(&u, weapon, lo, hi);
  // Turns the weapon's edge-to-edge range into a band between centres: a range of 0 to 1.5 with
  // radii of 0.5 and 0.75 gives 1.25 to 2.75.
  const float radii = t->footprintRadius + u.footprintRadius;
  const float inner = lo + radii, outer = hi + radii;
  const float d = ReachDistance(u.position, p, *w);
  // The limits count as inside here, while RunMoveIntoUnitRange stops walking only strictly inside
  // them. A unit that finishes its walk therefore also passes this test when the figures are
  // unchanged, instead of being sent off again.
  if (inner <= d && d <= outer && HalfRadiusSpotFree(u, *t) && (!u.missileMode || u.HasLineOfFireTo(*t)) &&
      u.IsMeleeSlotFree(*t)) {
    UnitSuborderPool::PushStrikeUnit(&u, id, noAutoEngage, run, 2, parentOrderIndex, scriptOrder);
    u.ReleasePath();
    return;
  }
  Z_Vector dest = SuborderCombatReserved(u.attackSpotReservation) ? u.attackSpotReservation.position : p;
  // The first run makes a fresh search. Later runs start from the reserved spot, or from the
  // target's point when there is none, and keep it while it still serves.
  const bool placed = started ? ChooseAttackPosition(*t, p, dest, false, inner, outer, true)
                              : FindAttackPositionForTarget(*t, dest);
  if (placed && u.IsMeleeSlotFree(*t)) {
    // The bare range is passed on without the radii, because RunMoveIntoUnitRange adds them itself
    // with the target's current footprint.
    if (UnitMovementServices::Reachable(u, dest))
      UnitSuborderPool::PushMoveIntoUnitRange(&u, id, lo, hi, dest.x, dest.y, noAutoEngage, run, 2,
                                              parentOrderIndex, scriptOrder);
    else
      SuborderCombatCancel(c);
    return;
  }
  if (!placed && u.missileMode) {
    // No spot to shoot from: the attack order gives way to a walk to the target.
    if (UnitSuborder* front = c.GetFrontSuborder()) front->OnCancel();
    // The suborder has just been cancelled, so from here on only the copies taken earlier are
    // used.
    if (c.GetFrontOrderType() == kSuborderCombatOrderAttackUnit) {
      c.CancelFrontOrder();
      UnitOrderPool::IssueMoveAt(&u, p, engage, running, 2, script);
    }
    c.RequestAnimation(kSuborderCombatAnimIdle, 0);
    return;
  }
  // The suborder stays queued behind an idle animation, so the attack is taken up again once the
  // target can be reached.
  if (!UnitMovementServices::Reachable(u, p)) {
    c.RequestAnimation(kSuborderCombatAnimIdle, 0);
    return;
  }
  if (u.IsGuarding()) return SuborderCombatCancel(c);
  Z_Vector spot;
  const float hereSquared = SuborderCombatPlanarSquared(u.position, p);
  // The shorter walk needs the target's point inside the map, where the
  // centre is a spot the search tests like any other.
  const float width = UnitServices::MapWidth(), depth = UnitServices::MapHeight();
  // The far edges are outside, as an index equal to the width or depth would be. NaN fails each
  // comparison and so also leads to the full radius.
  const bool inside = p.x >= 0.0f && p.y >= 0.0f && p.x < width && p.y < depth;
  const float reach = inside ? CloserSpotReach(hereSquared, width + depth) : kAsideRadius;
  // The squares are subtracted: from 10 away, a spot at 9.8 gives 100 - 96.04 = 3.96 and is
  // refused, while one at 9.7 gives 5.91 and is taken.
  if (InCircles(u, p, reach, kSuborderCombatAllSiteFlags, spot) && hereSquared - SuborderCombatPlanarSquared(spot, p) > kCloserGainSquared) {
    UnitSuborderPool::PushMoveCloserToUnit(&u, id, spot, noAutoEngage, run, 2, parentOrderIndex, scriptOrder);
    return;
  }
  c.RequestAnimation(kSuborderCombatAnimIdle, 0);
  // No move helps, so the unit waits. The flag is cleared on the order only if that order still
  // attacks this same target.
  UnitOrder* front = c.GetFrontOrder();
  if (front && front->type == kSuborderCombatOrderAttackUnit && front->GetDataUnitID() == id) front->noAutoEngage = 0;
}

// Walks the unit until the target is inside the weapon band and then ends; it does not push the
// strike itself. RunEngageUnit, waiting behind it, makes that decision.
void UnitSuborder::RunMoveIntoUnitRange() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  const uint32_t id = GetDataUnitID();
  Unit* t = GetUnitByHandle(id);
  if (!t || t->IsDeadOrDying() || !u.IsValidAttackTarget(*t) || UnitServices::Allied(t->owner, u.owner))
    return SuborderCombatFinish(c);
  const Z_Vector p = t->GetTargetPoint();
  if (!u.canMove) {
    c.RequestAnimation(kSuborderCombatAnimIdle, 0);
    u.FacePoint(p.x, p.y, true);
    return;
  }
  if (BeyondLeash(u, u.position)) return SuborderCombatFinish(c);
  u.ChooseWeaponForTarget(*t);
  const WeaponTypeRecord* w = SuborderCombatWeaponRecord(ChosenWeapon(u));
  if (!w) return SuborderCombatFinish(c);
  const float d = ReachDistance(u.position, p, *w);
  const float radii = t->footprintRadius + u.footprintRadius;
  // The stored range is bare, so the radii are added on each run, as RunEngageUnit does for its
  // own test.
  const float inner = GetDataMinRadius() + radii, outer = GetDataMaxRadius() + radii;
  if (inner < d && d < outer && HalfRadiusSpotFree(u, *t) && (!u.missileMode || u.HasLineOfFireTo(*t)))
    return SuborderCombatFinish(c);
  Z_Vector dest = SuborderCombatReserved(u.attackSpotReservation) ? u.attackSpotReservation.position : p;
  // Removes this record by name and requests no idle animation, so the supervisor behind it can
  // choose the next move directly.
  if (!ChooseAttackPosition(*t, p, dest, false, inner, outer, true)) return c.RemoveSuborder(this);
  if (!UnitMovementServices::Reachable(u, dest)) return c.RemoveSuborder(this);
  auto step = [&] {
    u.FollowPath(true, run != 0, true);
    // A path that is still there means the walk goes on. Once FollowPath has used it up, the
    // suborder is done.
    if (u.path) return;
    // Counted before the removal: 1 means nothing waits behind this record, so the unit needs an
    // idle animation of its own.
    if (c.Suborders().Count() == 1) c.RequestAnimation(kSuborderCombatAnimIdle, 0);
    c.RemoveSuborder(this);
  };
  if (u.RequestPathIfNone(dest)) return step();
  auto giveUp = [&] {
    // Without a way to the target the order itself is dropped, except for an idle-like one, which
    // is left in place.
    if (!UnitOrder::IsIdleLike(c.GetFrontOrderType())) c.CancelFrontOrder();
    SuborderCombatFinish(c);
  };
  // No path could be had. If the unit is already within its own footprint of the destination,
  // another spot is tried with the full radius; farther away, the attack is given up.
  if (SuborderCombatDistance3(u.position, dest) >= u.footprintRadius) return giveUp();
  if (!ChooseAttackPosition(*t, p, dest, false, inner, outer, false)) return SuborderCombatFinish(c);
  if (u.path) return step();
  giveUp();
}

// ---- the supervisors of attacks on buildings and objects ----

namespace {

// A failed search names no slot and the origin.
bool SpotResult(bool found, int32_t& slot, Z_Vector& spot) {
  // On success the slot and the spot stay as the search left them.
  if (found) return true;
  slot = -1;
  spot = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  return false;
}

}  // namespace

bool UnitSuborder::FindBuildingAttackSpot(uint32_t building, bool& melee, int32_t& slot, Z_Vector& spot) {
  slot = 0;
  // The slot and the spot go to SpotResult by reference, and the search is an argument of the same
  // call. It has therefore finished by the time SpotResult's body overwrites them on failure.
  return SpotResult(unit->FindAttackSpotVsBuilding(building, slot, spot, melee, kSuborderCombatAllSiteFlags), slot, spot);
}

bool UnitSuborder::FindBuildingAttackSpotNear(uint32_t building, bool& melee, int32_t& slot, Z_Vector& spot,
                                              const Z_Vector& centre, float maxDistance) {
  slot = 0;
  return SpotResult(unit->FindAttackSpotVsBuildingNear(building, slot, spot, melee, centre, maxDistance), slot, spot);
}

bool UnitSuborder::FindObjectAttackSpot(uint32_t object, bool& melee, int32_t& slot, Z_Vector& spot) {
  slot = 0;
  return SpotResult(unit->FindAttackSpotVsObject(object, slot, spot, melee, kSuborderCombatAllSiteFlags), slot, spot);
}

bool UnitSuborder::FindBuildingMeleeSpot(uint32_t building, float radius, int32_t& slot, Z_Vector& spot) {
  slot = 0;
  return SpotResult(unit->FindMeleeSpotVsBuilding(building, slot, spot, radius, 5), slot, spot);
}

// Finds a place to attack the building from, then pushes a strike if the unit is already there or
// a walk if it is not. With no place to be had, it drops the attack order and clears the way for
// others.
void UnitSuborder::RunEngageBuilding() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  const uint32_t id = GetDataBuildingID();
  CombatSiteView b;
  if (!SuborderCombatBuildingSite(id, b) || !b.attackable || !u.IsValidBuildingTarget(b)) {
    u.UnregisterFootprint();
    return SuborderCombatCancel(c);
  }
  // The unit gives up its slot at the building before looking again, so each run starts without
  // one.
  SuborderCombatCall(SuborderCombatO().releaseBuildingSlot, u);
  if (!u.canMove) {
    c.RequestAnimation(kSuborderCombatAnimIdle, 0);
    u.FacePoint(b.position.x, b.position.y, true);
    return;
  }
  u.ReleaseDestination();
  bool melee = false;
  int32_t slot = -1;
  Z_Vector spot;
  const bool guarding = u.IsGuarding();
  bool found;
  if (guarding) {
    // The unit's own position is the fallback. If no guard point is delivered the leash distance
    // is 0, and the search is centred on the unit.
    Z_Vector guard = u.position;
    u.GetGuardPoint(guard);
    if (SuborderCombatDistance3(u.position, guard) > SuborderCombatGuardDistance() + kLeashSlack) {
      c.RequestAnimation(kSuborderCombatAnimIdle, 0);
      if (UnitSuborder* front = c.GetFrontSuborder()) front->OnCancel();
      return;
    }
    found = FindBuildingAttackSpotNear(id, melee, slot, spot, guard, SuborderCombatGuardDistance());
  } else {
    found = FindBuildingAttackSpot(id, melee, slot, spot);
  }
  if (found) {
    auto attach = [&] {
      // Slots are taken only for melee; a missile unit does not occupy one.
      if (melee && SuborderCombatO().attachToBuildingSlot) SuborderCombatO().attachToBuildingSlot(u, id, uint32_t(slot));
    };
    auto strike = [&] {
      UnitSuborderPool::PushStrikeBuilding(&u, id, spot, noAutoEngage, run, 2, parentOrderIndex, scriptOrder);
    };
    // Standing on the reserved spot is enough to strike. Neither a new reservation nor a
    // line-of-fire test is made here, as StrikeBuildingStep tests the line itself.
    if (SuborderCombatReserved(u.attackSpotReservation) &&
        SuborderCombatDistance3(u.position, u.attackSpotReservation.position) < u.footprintRadius) {
      attach();
      return strike();
    }
    attach();
    const bool onSpot = SuborderCombatDistance3(u.position, spot) < u.footprintRadius;
    // A missile unit on its spot without a line of fire does not strike; it falls through to the
    // walk below.
    if (onSpot && (!u.missileMode || Unit::BuildingHasLineOfFireFrom(b, u))) {
      u.ReserveAttackSpot(spot);
      return strike();
    }
    // All bits set stands for no perimeter slot, which is what a missile unit passes.
    UnitSuborderPool::PushMoveToBuilding(&u, id, spot, melee ? uint32_t(slot) : 0xFFFFFFFFu, kSuborderCombatAllFlags,
                                         u.footprintRadius, noAutoEngage, run, 2, parentOrderIndex, scriptOrder);
    return;
  }
  // A guard is not sent aside, which would take it from its post; it simply drops the attack.
  if (guarding) return SuborderCombatCancel(c);
  u.ReleaseAttackSpot();
  u.ReleaseWorkSpot();
  // Taken before the cancel, in the order auto-engage, run, script, for the push at the end.
  const uint8_t flags[3] = {noAutoEngage, run, scriptOrder};
  const uint32_t parent = parentOrderIndex;
  UnitOrder* front = c.GetFrontOrder();
  if (front && front->type == kSuborderCombatOrderAttackBuilding && front->GetDataBuildingID() == id) front->noAutoEngage = 0;
  SuborderCombatCancel(c);  // this record is back in the pool from here on
  // The front order is read again here because the cancel may have changed it.
  if (c.GetFrontOrderType() == kSuborderCombatOrderAttackBuilding) c.CancelFrontOrder();
  Z_Vector aside;
  // Any free spot within 35 of the building will do. If there is none, the unit only steps aside
  // when it blocks others.
  if (InCircles(u, b.position, kAsideRadius, kSuborderCombatAllSiteFlags, aside))
    UnitSuborderPool::PushMoveSuborderAt(&u, aside, flags[0], flags[1], 1, parent, flags[2]);
  else
    u.StepAsideIfBlocked(2);
}

// Follows the same course as RunEngageBuilding, but without a guard branch or a line-of-fire test.
void UnitSuborder::RunEngageObject() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  const uint32_t id = GetDataObjectID();
  CombatSiteView o;
  if (!SuborderCombatObjectSite(id, o) || !u.IsValidObjectTarget(o)) return SuborderCombatCancel(c);
  // Ownership is tested on the first run only, and a negative owner is not tested at all. An
  // engagement already started goes on if the object becomes allied.
  if (!started && o.owner >= 0 && UnitServices::Allied(o.owner, u.owner)) return SuborderCombatCancel(c);
  SuborderCombatCall(SuborderCombatO().releaseObjectSlot, u);
  if (!u.canMove) {
    c.RequestAnimation(kSuborderCombatAnimIdle, 0);
    u.FacePoint(o.position.x, o.position.y, true);
    return;
  }
  u.ReleaseDestination();
  bool melee = false;
  int32_t slot = -1;
  Z_Vector spot;
  if (FindObjectAttackSpot(id, melee, slot, spot)) {
    auto strike = [&] {
      UnitSuborderPool::PushStrikeObject(&u, id, spot, noAutoEngage, run, 2, parentOrderIndex, scriptOrder);
    };
    // The unit counts as arrived when it is closer to its reserved spot than its own footprint
    // radius: with a radius of 0.5, 0.4 away is enough.
    if (SuborderCombatReserved(u.attackSpotReservation) &&
        SuborderCombatDistance3(u.position, u.attackSpotReservation.position) < u.footprintRadius) {
      if (melee && SuborderCombatO().attachToObjectSlot) SuborderCombatO().attachToObjectSlot(u, id, uint32_t(slot));
      return strike();
    }
    if (SuborderCombatDistance3(u.position, spot) < u.footprintRadius) {
      // The spot is reserved before the strike is pushed, so it belongs to the unit until
      // RunStrikeObject exchanges it for a work spot on its first run.
      u.ReserveAttackSpot(spot);
      return strike();
    }
    UnitSuborderPool::PushMoveToObject(&u, id, spot, melee ? uint32_t(slot) : 0xFFFFFFFFu, kSuborderCombatAllFlags,
                                       u.footprintRadius, noAutoEngage, run, 2, parentOrderIndex, scriptOrder);
    return;
  }
  // These copies feed the move pushed below, once the cancel has given up the record.
  const uint8_t flags[3] = {noAutoEngage, run, scriptOrder};
  const uint32_t parent = parentOrderIndex;
  SuborderCombatCancel(c);  // this record is back in the pool from here on
  // Only an object attack in front is cancelled; an order of another type stays as it is.
  if (c.GetFrontOrderType() == kOrderAttackObject) c.CancelFrontOrder();
  Z_Vector aside;
  if (InCircles(u, o.position, kAsideRadius, kSuborderCombatAllSiteFlags, aside))
    UnitSuborderPool::PushMoveSuborderAt(&u, aside, flags[0], flags[1], 1, parent, flags[2]);
  else
    u.StepAsideIfBlocked(2);
}
