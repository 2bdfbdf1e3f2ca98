// The suborders of single orders: a bombardment's repeated missile shots at
// an area, the walk to a world object and its use, and the walk into a
// battle gear's range band about a unit.
#include <cmath>
#include <cstdint>

#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Random.h"
#include "foundation/Z_Vector.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectHandle.h"
#include "scene/SceneObject.h"
#include "scene/SynchronisedRandoms.h"
#include "units/ObjectUseServices.h"
#include "units/Unit.h"
#include "units/UnitAreaQuery.h"
#include "units/UnitMovementServices.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderPool.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"
#include "units/UnitSuborder.h"
#include "units/UnitSuborderPool.h"

namespace {

// Carries out three suborders in repeated runs, each judging the unit's present state afresh and
// then acting, waiting or ending. A bombardment alternates between aiming a shot and waiting for
// its animation. Object use pushes a walk until the unit is on its spot, then a turn, and triggers
// the object once both tests pass. The walk into gear range keeps a reserved destination and a
// path on the unit between runs. FinishSpecial gives back what a bombardment or an object use
// holds.
constexpr int32_t kSuborderSpecialAnimIdle = 35, kAnimBombard = 12;
constexpr float kSuborderSpecialTwoPi = 6.2831855f;
// A bombarded point stays this far inside the map's far edges.
constexpr float kEdgeMargin = 0.01f;
// The user of an object stands on its spot (within 1.0) and faces it within
// five degrees.
constexpr float kOnSpotSquared = 1.0f;
constexpr float kFacingAngle = 0.0872665f;
constexpr float kSpotSearch = 1.0f;
constexpr uint32_t kSuborderSpecialSpotFlags = 0x3f;
constexpr uint32_t kWalkFlags = 0x2f;
constexpr uint32_t kNoPerimeterPoint = 0;

void SuborderSpecialFinish(UnitOrderController& c, UnitSuborder* s) {
  c.RemoveSuborder(s);
  c.RequestAnimation(kSuborderSpecialAnimIdle, 0);
}

float SuborderSpecialPlanarDistanceSquared(const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

float SuborderSpecialClamp(float v, float low, float high) { return v < low ? low : (v > high ? high : v); }

// Without the visibility service every target counts as seen.
bool OwnerSees(int32_t player, const Unit& target) {
  const UnitOrderServices& s = UnitOrderServices::Get();
  return !s.playerSeesUnit || s.playerSeesUnit(player, target);
}

// Whether the unit faces a point in the ground plane within an angle.
bool FacesInGroundPlane(const Unit& u, const Z_Vector& point, float angle) {
  Z_Vector f;
  u.GetForwardVector(f, false);
  // Both vectors are flattened, so a height difference between unit and point does not add to the
  // angle.
  f.z = 0.0f;
  const Z_Vector d{point.x - u.position.x, point.y - u.position.y, 0.0f, 0.0f};
  return Z_Vector::AngleTo(f, d, false) <= angle;
}

}  // namespace

// ---- BombardPosition ----

Unit* UnitSuborder::FindBombardTarget() const {
  // The buffer is static and shared by all units; its contents hold only until the next call,
  // which is why the result is picked out before returning.
  static Unit* found[UnitAreaQuery::kMaxUnits];
  const Unit& u = *unit;
  const float radius = GetDataRadius();
  const Z_Vector centre{GetDataX(), GetDataY(), 0.0f, 1.0f};
  const uint32_t n = UnitAreaQuery::GatherUnits(centre, radius, found, UnitAreaQuery::kMaxUnits);
  Unit* best = nullptr;
  float bestDistance = 0.0f;
  for (uint32_t i = 0; i < n; ++i) {
    Unit* t = found[i];
    if (t->IsDeadOrDying() || object_handle::IsInactive(t->handle)) continue;
    if (!UnitOrderServices::Enemies(u.owner, t->owner)) continue;
    // A hidden enemy still counts once it is revealed to the unit's owner.
    if (t->IsHidden() && !t->IsRevealedToPlayer(u.owner)) continue;
    const float d = SuborderSpecialPlanarDistanceSquared(t->position, centre);
    // Tests the unit's centre in the ground plane: with radius 10, one 10 away (100) is kept and
    // one 11 away (121) is skipped.
    if (d > radius * radius) continue;
    // The strict comparison keeps the first one found when two are equally near.
    if (!best || d < bestDistance) {
      best = t;
      bestDistance = d;
    }
  }
  return best;
}

void UnitSuborder::RunBombardPosition() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  // While the shot's animation plays, the unit only keeps turning to the aimed point; choosing a
  // new target here would disturb the shot in progress.
  if (u.currentAnimation == u.MapAnimationId(kAnimBombard) && !UnitOrderServices::AnimationEnded(u)) {
    if (c.volleyAtPoint) u.FacePoint(c.volleyAimPoint.x, c.volleyAimPoint.y, true);
    return;
  }
  if (c.IsAnimationLocked(-1)) return;
  const float x = GetDataX(), y = GetDataY(), radius = GetDataRadius();
  const float dx = x - u.position.x, dy = y - u.position.y;
  // The missile weapon is the one for a bombardment, whatever the distance.
  u.missileHold = 1;
  u.ChooseWeaponByDistance(std::sqrt(dx * dx + dy * dy));
  // The hold covers just the weapon choice and is lifted before any return, so it cannot leak into
  // later choices.
  u.missileHold = 0;
  const int32_t weapon = u.GetMissileWeaponType();
  // Having no missile weapon is the one case in which this method ends the suborder itself;
  // otherwise it goes on firing.
  if (weapon == -1) return SuborderSpecialFinish(c, this);
  // Without the flag, or with no enemy in the area, the shot goes to a random point instead.
  Unit* target = GetDataFlag1() ? FindBombardTarget() : nullptr;
  if (target) {
    u.TakeElapsedTime();
    c.ClearVolley();
    c.AimVolley(target, weapon);
  } else {
    // Uniform in distance and in angle, so the shots gather towards the
    // centre. The order of the two draws is lockstep state.
    Z_Random& random = SynchronisedRandoms::Purpose<SynchronisedRandoms::kUnits>();
    const float s = random.RangeFloat(0.0f, radius);
    const float a = random.RangeFloat(0.0f, kSuborderSpecialTwoPi);
    Z_Quaternion q;
    Z_Quaternion::SetFromAxisAngle(q, 0.0f, 0.0f, 1.0f, a);
    Z_Vector offset{0.0f, s, 0.0f, 0.0f};
    Z_Quaternion::RotateVector(q, offset);
    Z_Vector point{x + offset.x, y + offset.y, 0.0f, 1.0f};
    // Clamped before the height is read, so the terrain lookup stays on the map: with a width of
    // 512, x = 515 becomes 511.99 and x = -3 becomes 0.
    point.x = SuborderSpecialClamp(point.x, 0.0f, UnitServices::MapWidth() - kEdgeMargin);
    point.y = SuborderSpecialClamp(point.y, 0.0f, UnitServices::MapHeight() - kEdgeMargin);
    point.z = UnitServices::TerrainHeight(point.x, point.y);
    u.FacePoint(point.x, point.y, true);
    u.TakeElapsedTime();
    // The old volley is cleared before the new point is set; the other way round the new aim would
    // be lost.
    c.ClearVolley();
    c.SetVolleyAimPoint(point);
  }
  // The shot leaves with the animation's release event; the next one is
  // aimed once the animation has ended.
  c.RequestAnimation(kAnimBombard, 0);
  c.animationLocked = 1;
  c.lockOwner = -1;
}

// ---- UseObject ----

void UnitSuborder::RunUseObject() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  const ObjectUseServices& use = ObjectUseServices::Get();
  const uint32_t object = GetDataObjectID();
  const SceneObject* o =
      object_handle::KindOf(object) == object_handle::kMapObject ? FindObjectByHandle(object) : nullptr;
  const UnitOrderServices& services = UnitOrderServices::Get();
  const bool gone = !o || (services.objectDeadOrRemoved && services.objectDeadOrRemoved(object));
  // Full slots do not stop the unit that holds slot 0 itself. Without the slot lookup, full always
  // means crowded.
  const bool crowded = !gone && use.allWorkSlotsOccupied && use.allWorkSlotsOccupied(object) &&
                       (!use.workSlotUnit || use.workSlotUnit(object, 0) != u.handle);
  // Cancels this suborder first and then the order above it. The controller was fetched
  // beforehand, so nothing is read from the suborder after OnCancel.
  auto giveUp = [&] {
    OnCancel();
    c.CancelFrontOrder();
    c.RequestAnimation(kSuborderSpecialAnimIdle, 0);
  };
  if (gone || crowded) return giveUp();
  const Z_Vector spot{GetDataX(), GetDataY(), GetDataZ(), 1.0f};
  // A unit that cannot move keeps the suborder and merely faces the spot, so it carries on if it
  // can move again.
  if (!u.canMove) {
    c.RequestAnimation(kSuborderSpecialAnimIdle, 0);
    u.FacePoint(spot.x, spot.y, true);
    return;
  }
  if (SuborderSpecialPlanarDistanceSquared(u.position, spot) <= kOnSpotSquared) {
    const Z_Vector at = o->position;
    if (FacesInGroundPlane(u, at, kFacingAngle)) {
      if (use.trigger) use.trigger(object);
      c.RemoveSuborder(this);
      c.PopFrontOrder(false);
      c.RequestAnimation(kSuborderSpecialAnimIdle, 0);
    } else {
      // The suborder stays in place during the turn, and a later run repeats the facing test
      // before triggering.
      UnitOrderPool::IssueFaceAt(&u, at, 2, scriptOrder);
    }
    return;
  }
  // The old slot and destination are given up before the search for a new place to stand.
  if (services.releaseObjectSlot) services.releaseObjectSlot(u);
  u.ReleaseReservation(Unit::kDestination);
  Z_Vector free;
  if (!UnitMovementServices::FreeNear(u, spot, kSpotSearch, kSuborderSpecialSpotFlags, free) ||
      !UnitMovementServices::Reachable(u, free))
    return giveUp();
  UnitSuborderPool::PushMoveToObject(&u, object, free, kNoPerimeterPoint, kWalkFlags, u.footprintRadius, noAutoEngage,
                                     run, 2, parentOrderIndex, scriptOrder);
}

// ---- MoveIntoGearRange ----

void UnitSuborder::RunMoveIntoGearRange() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  const Unit* t = GetUnitByHandle(GetDataUnitID());
  if (u.IsDeadOrDying() || !t || t->IsDeadOrDying() || !OwnerSees(u.owner, *t)) return SuborderSpecialFinish(c, this);
  if (!u.canMove) {
    c.RequestAnimation(kSuborderSpecialAnimIdle, 0);
    u.FacePoint(t->position.x, t->position.y, true);
    return;
  }
  const float minR = GetDataMinRadius(), maxR = GetDataMaxRadius();
  const float d = std::sqrt(SuborderSpecialPlanarDistanceSquared(u.position, t->position));
  // Both bounds count as in range: with a band of 10 to 20, a unit at exactly 20 is done. At 15 on
  // a place that is not free it goes on to look for another spot.
  if (minR <= d && d <= maxR && UnitMovementServices::PlacementFree(u, u.position, kWalkFlags)) return SuborderSpecialFinish(c, this);
  const UnitMarker& held = u.destinationReservation;
  const bool holding = held.spatialIndexEntry != SceneObject::kNoIndexEntry;
  const float heldDistance = std::sqrt(Z_Vector::DistanceSquared(held.position, t->position));
  // A new spot is sought only when none is held or the target has moved too far from the held one.
  // With a band of 10 to 20, a spot now 23 from the target is replaced, while one at 18 is kept
  // along with its path.
  if (!holding || heldDistance < minR || heldDistance > maxR) {
    const UnitMovementServices& m = UnitMovementServices::Get();
    Z_Vector spot;
    if (!m.findFreeInCircles ||
        !m.findFreeInCircles(t->position, u.footprintRadius, minR, maxR, u.pathRequest.movementMask, kWalkFlags, &u,
                             true, spot))
      return SuborderSpecialFinish(c, this);
    // RequestPathIfNone asks for a path only when there is none, so the old one, leading to the
    // abandoned spot, has to go first.
    u.ReleasePath();
    if (!u.RequestPathIfNone(spot)) return SuborderSpecialFinish(c, this);
    // Reserved only after the path request succeeded, so a failed request does not claim the new
    // spot.
    u.ReserveDestination(spot);
  }
  u.FollowPath(true, run != 0, true);
  // Having no path left after the step ends the suborder, whether or not the band was reached.
  if (!u.path) SuborderSpecialFinish(c, this);
}

// ---- exit actions ----

void UnitSuborder::FinishSpecial() {
  Unit& u = *unit;
  if (type == kBombardPosition) {
    // The hold and the volley live on the unit and its controller, not in the suborder, so they
    // would outlast it if not reset here.
    u.missileHold = 0;
    if (controller) controller->ClearVolley();
    return;
  }
  // The walk into gear range passes through without any action here.
  if (type != kUseObject) return;
  u.ReleasePath();
  u.ReleaseReservation(Unit::kAttackSpot);
  u.ReleaseReservation(Unit::kWorkSpot);
  const UnitOrderServices& s = UnitOrderServices::Get();
  if (s.releaseObjectSlot) s.releaseObjectSlot(u);
  if (controller) controller->RequestAnimation(kSuborderSpecialAnimIdle, 0);
}
