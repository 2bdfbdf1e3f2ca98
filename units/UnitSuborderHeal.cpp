// The healing suborders, a stack in the healer's suborder queue: TendUnit
// decides each tick whether the healer stands in heal reach and pushes in
// front of itself a walk into the band about the patient or the heal itself.
// CastHeal heals when the heal animation starts, then waits out the heal
// interval; once the animation has ended it takes itself and its TendUnit
// off. The interval is the healer's, measured from its controller's last
// heal, whoever the patient was.
#include <cmath>

#include "foundation/Z_Vector.h"
#include "pathing/Path.h"
#include "pathing/PathWaypoint.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"
#include "units/UnitCombatServices.h"
#include "units/UnitDamageServices.h"
#include "units/UnitMovementServices.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"
#include "units/UnitSuborder.h"
#include "units/UnitSuborderPool.h"

namespace {

constexpr int32_t kSuborderHealAnimIdle = 35;
constexpr int32_t kAnimHeal = 91;
constexpr int32_t kHealUnitOrder = 28;
constexpr int32_t kHealSound = 182;
constexpr int32_t kHealEffect = 155;
// Placement flags of heal spots: buildings, units, objects, work spots;
// every flag for the fallback spot near the patient.
constexpr uint32_t kSuborderHealHealFlags = 0x27;
constexpr uint32_t kSuborderHealAllFlags = 0x3f;
// Measured from the patient's target point with no footprint radii added, unlike the heal band,
// whose two edges both include the radii.
constexpr float kFallbackRadius = 10.0f;
// A reserved spot this near (squared, planar) the destination is the same spot.
constexpr float kSameSpotSquared = 4.0f;

float SuborderHealPlanarDistanceSquared(const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

float SuborderHealDistance3(const Z_Vector& a, const Z_Vector& b) { return std::sqrt(Z_Vector::DistanceSquared(a, b)); }

bool SuborderHealRegistered(const UnitMarker& m) { return m.spatialIndexEntry != SceneObject::kNoIndexEntry; }

// RemoveSuborder with null takes off the front suborder, so whatever was queued behind it runs
// next.
void SuborderHealFinish(UnitOrderController& c) {
  c.RemoveSuborder(nullptr);
  c.RequestAnimation(kSuborderHealAnimIdle, 0);
}

// Removes nothing itself: what leaves the queue is up to the front suborder's OnCancel. With an
// empty queue only the idle animation is requested.
void SuborderHealCancel(UnitOrderController& c) {
  if (UnitSuborder* front = c.GetFrontSuborder()) front->OnCancel();
  c.RequestAnimation(kSuborderHealAnimIdle, 0);
}

// A handle that no longer resolves gives null and counts the same as a dead or dying patient.
bool Gone(const Unit* t) { return !t || t->IsDeadOrDying(); }

bool KnockedBack(const Unit& t) { return t.orderController.state == UnitOrderController::kThrown; }

// The range runs from footprint edge to footprint edge, so callers add both radii before comparing
// it with a distance between points.
float HealRange(const Unit& healer) { return UnitCombatServices::Type(healer).healRange; }

// The healer may stand where it is: its spot is free for half its radius.
bool StandsFree(const Unit& h, const Unit& t) {
  const UnitMovementServices& s = UnitMovementServices::Get();
  // Without a placement service the spot counts as free; Annulus does the opposite and reports
  // failure when its service is absent.
  return !s.isPlacementFreeFor ||
         s.isPlacementFreeFor(h.position, h.footprintRadius * 0.5f, h.pathRequest.movementMask, kSuborderHealHealFlags, &h, &t);
}

bool Annulus(const Unit& h, const Z_Vector& centre, float minRadius, float maxRadius, uint32_t flags,
             const Unit* mover, Z_Vector& out) {
  const UnitMovementServices& s = UnitMovementServices::Get();
  return s.findFreeInAnnulus && s.findFreeInAnnulus(centre, h.footprintRadius, minRadius, maxRadius,
                                                    h.pathRequest.movementMask, flags, mover, true, out);
}

// The heal order for this patient at the front of the queue.
bool HealOrderFor(const UnitOrderController& c, uint32_t patient) {
  // Compared by handle, not by pointer, so the test still works after the patient itself is gone.
  const UnitOrder* o = c.GetFrontOrder();
  return o && o->type == kHealUnitOrder && o->GetDataUnitID() == patient;
}

void CancelFrontOrderUnlessIdle(UnitOrderController& c) {
  if (!UnitOrder::IsIdleLike(c.GetFrontOrderType())) c.CancelFrontOrder();
}

}  // namespace

// Searches the band around the patient, reserves the spot found and asks for a path to it. With
// radii 1 and 1.5 and a heal range of 6, the band runs from 2.5 to 8.5. Both reservations are
// given up before the search, so a failure leaves the healer with none. The result can also be
// false after destination was changed, when only the path request failed.
bool UnitSuborder::FindHealPosition(const Unit& target, Z_Vector& destination, bool ignoreHealer) {
  Unit& h = *unit;
  h.ReleaseReservation(Unit::kAttackSpot);
  h.ReleaseReservation(Unit::kWorkSpot);
  const float inner = target.footprintRadius + h.footprintRadius;
  const float outer = HealRange(h) + inner;
  Z_Vector spot;
  if (!Annulus(h, target.GetTargetPoint(), inner, outer, kSuborderHealHealFlags, ignoreHealer ? &h : nullptr, spot)) return false;
  h.ReserveAttackSpot(spot);
  destination = spot;
  // The old path leads to the earlier spot. It has to go first, because the request below is for a
  // healer that has no path.
  h.ReleasePath();
  return h.RequestPathIfNone(destination);
}

// Keeps the destination passed in while it lies inside the band and is free, and otherwise
// replaces it. True means the healer has a spot it can go on with; on false, destination may
// already hold a new spot whose path request failed.
bool UnitSuborder::ChooseHealPosition(Unit& healer, const Unit& target, const Z_Vector& targetPoint,
                                      Z_Vector& destination, bool forceSearch, float minRadius, float maxRadius,
                                      bool halfRadius) {
  const float d = SuborderHealDistance3(targetPoint, destination);
  // Both edges count as outside here. A caller with no reserved spot passes the patient's own
  // point, whose distance of 0 is never above the inner edge, so it ends up in this search.
  // FindHealPosition works out its own band from the heal range and does not use minRadius or
  // maxRadius.
  if (d >= maxRadius || d <= minRadius || forceSearch) return FindHealPosition(target, destination, true);
  const UnitMovementServices& s = UnitMovementServices::Get();
  const float r = halfRadius ? healer.footprintRadius * 0.5f : healer.footprintRadius;
  const bool free = !s.isPlacementFreeFor || s.isPlacementFreeFor(destination, r, healer.pathRequest.movementMask,
                                                                  kSuborderHealHealFlags, halfRadius ? &healer : nullptr, &target);
  if (free) {
    const UnitMarker& spot = healer.attackSpotReservation;
    if (SuborderHealRegistered(spot) && SuborderHealPlanarDistanceSquared(spot.position, destination) <= kSameSpotSquared) {
      // Walking to the reserved spot, or already on it.
      const float rr = healer.footprintRadius * healer.footprintRadius;
      // False only when the healer stands within its radius of the reserved spot but not of the
      // destination. With radius 1.5 and the two points 2 apart, a healer on the spot has 0 < 2.25
      // but 4 >= 2.25, so the result is false. If both points are the same, the result is true.
      return SuborderHealPlanarDistanceSquared(healer.position, spot.position) >= rr ||
             SuborderHealPlanarDistanceSquared(healer.position, destination) < rr;
    }
    healer.ReserveAttackSpot(destination);
    healer.ReleasePath();
    return healer.RequestPathIfNone(destination);
  }
  Z_Vector found;
  // The destination is taken, so another spot is sought, this time within the caller's own band.
  if (!Annulus(healer, targetPoint, minRadius, maxRadius, kSuborderHealHealFlags, halfRadius ? &healer : nullptr, found))
    return false;
  destination = found;
  healer.ReserveAttackSpot(destination);
  healer.ReleasePath();
  return healer.RequestPathIfNone(destination);
}

// Each tick ends in one outcome: waiting idle, leaving the queue, or pushing one suborder in
// front. After a push this suborder stays behind it and judges the situation afresh when it next
// runs, so nothing about the patient but its handle is carried over.
void UnitSuborder::RunTendUnit() {
  Unit& h = *unit;
  UnitOrderController& c = *controller;
  if (!h.IsHealer()) return SuborderHealCancel(c);
  const uint32_t patient = GetDataUnitID();
  Unit* t = GetUnitByHandle(patient);
  if (Gone(t)) {
    // A healer sent to heal this patient keeps the spot it was going to.
    Z_Vector point;
    bool walk = false;
    if (HealOrderFor(c, patient)) {
      if (SuborderHealRegistered(h.attackSpotReservation)) {
        point = h.attackSpotReservation.position;
        walk = true;
      } else if (h.path && !h.path->IsEmpty()) {
        point = h.path->Last()->position;
        walk = true;
      }
    }
    // Copied before RemoveSuborder, since this suborder's fields must not be read once it has left
    // the queue.
    const uint8_t engage = noAutoEngage, running = run, script = scriptOrder;
    const uint32_t parent = parentOrderIndex;
    c.RemoveSuborder(this);
    if (walk) UnitSuborderPool::PushMoveSuborderAt(&h, point, engage, running, 2, parent, script);
    return;
  }
  if (!t->canBeHealed || t->GetHealthFraction() >= 1.0f) return SuborderHealCancel(c);
  // Nothing is pushed while the interval runs, so a walk towards the patient starts only after it.
  // A walk already under way does not test the interval and carries on.
  if (UnitOrder::HealIntervalRunning(h)) {
    c.RequestAnimation(kSuborderHealAnimIdle, 0);
    return;
  }
  // A healer treating itself skips the band test: the inner edge would be twice its own radius, a
  // distance no walk could put between it and itself.
  if (t == &h) {
    UnitSuborderPool::PushCastHeal(&h, patient, noAutoEngage, run, 2, parentOrderIndex, scriptOrder);
    h.ReleasePath();
    return;
  }
  const Z_Vector targetPoint = t->GetTargetPoint();
  if (!h.canMove) {
    c.RequestAnimation(kSuborderHealAnimIdle, 0);
    h.FacePoint(targetPoint.x, targetPoint.y, true);
    return;
  }
  const float inner = t->footprintRadius + h.footprintRadius;
  const float outer = HealRange(h) + inner;
  const float d = SuborderHealDistance3(targetPoint, h.position);
  // Both edges count as in reach. If the healer is in the band but its ground is taken, control
  // falls through to the search for another spot.
  if (inner <= d && d <= outer) {
    if (KnockedBack(*t)) {
      h.ReleaseReservation(Unit::kAttackSpot);
      c.RequestAnimation(kSuborderHealAnimIdle, 0);
      c.RemoveSuborder(this);
      return;
    }
    if (StandsFree(h, *t)) {
      UnitSuborderPool::PushCastHeal(&h, patient, noAutoEngage, run, 2, parentOrderIndex, scriptOrder);
      h.ReleasePath();
      return;
    }
  }
  Z_Vector destination = SuborderHealRegistered(h.attackSpotReservation) ? h.attackSpotReservation.position : targetPoint;
  if (!started) {
    // The result is not tested: if no spot is found, destination keeps the value set above and the
    // reachability test below decides.
    FindHealPosition(*t, destination, true);
  } else if (!ChooseHealPosition(h, *t, targetPoint, destination, false, inner, outer, true)) {
    h.ReleaseReservation(Unit::kAttackSpot);
    h.ReleaseReservation(Unit::kWorkSpot);
    h.ReleasePath();
    Z_Vector spot;
    if (!Annulus(h, targetPoint, 0.0f, kFallbackRadius, kSuborderHealAllFlags, &h, spot)) {
      c.RequestAnimation(kSuborderHealAnimIdle, 0);
      return;
    }
    if (!UnitMovementServices::Reachable(h, spot)) return SuborderHealFinish(c);
    // The spot must gain more than 1 in squared distance, or the healer would shuffle about for
    // nothing. From 5 away, a spot at 4.9 fails (25 against 25.01), while one at 4.8 passes (25
    // against 24.04).
    if (SuborderHealPlanarDistanceSquared(h.position, targetPoint) > SuborderHealPlanarDistanceSquared(spot, targetPoint) + 1.0f) {
      UnitSuborderPool::PushMoveCloserToUnit(&h, patient, spot, noAutoEngage, run, 2, parentOrderIndex,
                                             scriptOrder);
    } else {
      c.RequestAnimation(kSuborderHealAnimIdle, 0);
    }
    return;
  }
  if (!UnitMovementServices::Reachable(h, destination)) return SuborderHealCancel(c);
  // The radii are passed without the footprints, because RunMoveIntoHealRange adds both; adding
  // them here would count them twice.
  UnitSuborderPool::PushMoveIntoHealRange(&h, patient, 0.0f, HealRange(h), destination.x, destination.y,
                                          destination.z, noAutoEngage, run, 2, parentOrderIndex, scriptOrder);
}

// Walks by the reserved spot, not by the destination stored at the push. When the patient moves so
// far that the spot leaves the band, ChooseHealPosition picks a new one. Finishing hands control
// back to the TendUnit behind.
void UnitSuborder::RunMoveIntoHealRange() {
  Unit& h = *unit;
  UnitOrderController& c = *controller;
  const Unit* t = GetUnitByHandle(GetDataUnitID());
  if (Gone(t) || !t->canBeHealed) return SuborderHealFinish(c);
  const Z_Vector targetPoint = t->GetTargetPoint();
  if (!h.canMove) {
    c.RequestAnimation(kSuborderHealAnimIdle, 0);
    h.FacePoint(targetPoint.x, targetPoint.y, true);
    return;
  }
  const float radii = t->footprintRadius + h.footprintRadius;
  const float inner = GetDataMinRadius() + radii, outer = GetDataMaxRadius() + radii;
  const float d = SuborderHealDistance3(targetPoint, h.position);
  // The edges are excluded here but included in RunTendUnit, so a healer released by this test
  // also passes that one if neither unit has moved.
  if (inner < d && d < outer && StandsFree(h, *t)) return SuborderHealFinish(c);
  Z_Vector destination = SuborderHealRegistered(h.attackSpotReservation) ? h.attackSpotReservation.position : targetPoint;
  // One unit of slack keeps a small drift of the patient from forcing a new spot: with a reach of
  // 8.5, a spot now 9.2 away is kept.
  if (!ChooseHealPosition(h, *t, targetPoint, destination, false, inner, outer + 1.0f, true)) return SuborderHealFinish(c);
  // Arrival is not tested here: the next tick's band test ends the walk.
  if (h.RequestPathIfNone(destination)) {
    h.FollowPath(true, run != 0, true);
    return;
  }
  // No path and still a radius or more from the destination means it cannot be reached, so the
  // order goes along with the walk.
  if (SuborderHealDistance3(h.position, destination) >= h.footprintRadius) {
    CancelFrontOrderUnlessIdle(c);
    return SuborderHealFinish(c);
  }
  // The healer has arrived but is not in a usable place. The spot is judged again without the
  // slack and with the full radius, so one kept only by the slack is now replaced.
  if (!ChooseHealPosition(h, *t, targetPoint, destination, false, inner, outer, false)) return SuborderHealFinish(c);
  if (h.RequestPathIfNone(destination)) {
    h.FollowPath(true, run != 0, true);
    return;
  }
  CancelFrontOrderUnlessIdle(c);
  SuborderHealFinish(c);
}

// Runs in two stages over several ticks: the first starts the animation and heals, later ones wait
// and then clean up. The patient is checked on every tick, so a heal that fills its health leads
// to the cancel on the next one.
void UnitSuborder::RunCastHeal() {
  Unit& h = *unit;
  UnitOrderController& c = *controller;
  if (!h.IsHealer()) return SuborderHealCancel(c);
  const uint32_t patient = GetDataUnitID();
  Unit* t = GetUnitByHandle(patient);
  if (Gone(t) || t->GetHealthFraction() >= 1.0f || !t->canBeHealed) return SuborderHealCancel(c);
  if (KnockedBack(*t)) {
    c.RequestAnimation(kSuborderHealAnimIdle, 0);
    // Only the cast is removed; the TendUnit behind decides whether to go on with a thrown
    // patient.
    c.RemoveSuborder(this);
    return;
  }
  // Also holds after the heal, so the cleanup below waits for the interval even if the animation
  // ended sooner.
  if (UnitOrder::HealIntervalRunning(h)) return;
  const Z_Vector targetPoint = t->GetTargetPoint();
  if (t != &h) h.FacePoint(targetPoint.x, targetPoint.y, true);
  // The check for -1 keeps a healer with no current animation from being taken for one in the
  // middle of a heal.
  if (h.currentAnimation != -1 && h.currentAnimation == h.MapAnimationId(kAnimHeal)) {
    if (!UnitOrderServices::AnimationEnded(h)) return;
    // This CastHeal, then the TendUnit behind it; a heal order for this
    // patient has done its work.
    c.RemoveSuborder(nullptr);
    c.RemoveSuborder(nullptr);
    // Uses the local copy of the handle, as this suborder is already off the queue. Any other
    // front order is left in place.
    if (HealOrderFor(c, patient)) c.PopFrontOrder(false);
    c.RequestAnimation(kSuborderHealAnimIdle, 0);
    return;
  }
  if (c.IsAnimationLocked(static_cast<int32_t>(poolIndex))) return;
  // The heal is given as the animation starts.
  c.RequestAnimation(kAnimHeal, 0);
  c.animationLocked = 1;
  c.lockOwner = -1;
  const UnitDamageServices& feedback = UnitDamageServices::Get();
  if (feedback.playSoundAtPosition) feedback.playSoundAtPosition(kHealSound, t->position);
  if (feedback.playEffectAttached) feedback.playEffectAttached(kHealEffect, *t, 0);
  // Given once per cast: on later ticks the interval, and then the running animation, return
  // before this point.
  t->AddHealth(UnitCombatServices::Type(h).healAmount);
  // Starts the interval. It is kept on the controller, so it outlasts this suborder and also holds
  // back a heal for the next patient.
  c.lastHealTime = UnitServices::Now();
}
