// The unit's movement along paths: owning its path, the per-tick step that
// follows it, steering, the corrections every displacement passes through,
// the look at the path ahead and the spots the unit reserves. Lockstep
// simulation code: 32-bit floats, arc cosines through ArcCos, angles through
// Z_Vector, neighbours in the unit index's visiting order.
//
// The path library sits above the units, so every call into it goes through
// UnitMovementServices; only the path's and waypoints' inline members and
// fields are read here directly.
#include <cmath>

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Rect.h"
#include "pathing/Path.h"
#include "pathing/PathWaypoint.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "units/SteeringTerms.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitMovementServices.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderPool.h"
#include "units/UnitServices.h"
#include "units/UnitSuborder.h"

namespace {

// A point beyond a surface-exit waypoint in its pass direction, within 1.0
// of it: the step that leaves the surface there.
bool IsPastSurfaceExit(const PathWaypoint& exit, const Z_Vector& point) {
  if (exit.kind != PathWaypoint::kSurfaceExit) return false;
  const float dx = point.x - exit.position.x, dy = point.y - exit.position.y;
  return dx * exit.passDirection.x + dy * exit.passDirection.y > 0.0f && dx * dx + dy * dy <= 1.0f;
}

constexpr int32_t kMoveOrder = 4;
constexpr int32_t kConstructOrder = 12;
constexpr int32_t kMoveSuborder = 4;
constexpr int32_t kMoveIntoRangeSuborder = 5;
constexpr int32_t kWalkAnimation = 96;
constexpr int32_t kRunAnimation = 87;
constexpr int32_t kIdleAnimation = 35;
// Placement flags: buildings, units, objects and work spots (39); the same
// with the movement goals of other units (47).
constexpr uint32_t kMovementGoalFlags = 39;
constexpr uint32_t kStepAsideFlags = 47;
constexpr float kReserveDistanceSquared = 144.0f;
constexpr float kNeighbourHalfSide = 5.0f;
constexpr float kBuildingHalfSide = 5.0f;
constexpr float kBuildingCheckHalfSide = 12.0f;
constexpr float kBuildingHeightWindow = 5.0f;
constexpr float kEdgeTolerance = 0.005f;
constexpr float kMovementMapMargin = 0.1f;
constexpr float kBuildingMapMargin = 0.01f;
// ArcCos(dot) <= pi/4 (0.7853982) holds for exactly the dots from this float
// up: ArcCos falls monotonically there, so the steering step compares the
// dot instead of taking the arc cosine (a test checks every float of 0.5..1).
constexpr float kQuarterTurnCosine = 0.707106769f;
constexpr uint32_t kPathCheckMs = 2000;
constexpr float kPathCheckMoveSquared = 4.0f;
constexpr float kCornerMargin = 0.02f;
// Two detour corners this near (squared planar distance) are one.
constexpr float kSameCornerSquared = 0.0025f;
// The leg test's group for ground legs; the placement flag of buildings alone.
constexpr int32_t kGroundLegGroup = 4;
constexpr uint32_t kBuildingsOnlyFlags = 1;

UnitMovementServices& MovementServices() { return UnitMovementServices::Get(); }

float MovementPlanarDistanceSquared(const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

Unit* MovementUnitOfValue(uint32_t value) {
  return GetUnitSlotByHandle((value & object_handle::kSlotMask) |
                             (object_handle::kUnit << object_handle::kKindShift));
}

bool MovementRegistered(const UnitMarker& m) { return m.spatialIndexEntry != SceneObject::kNoIndexEntry; }

void Unregister(UnitMarker& m, SpatialIndexes::Which index) {
  if (!MovementRegistered(m)) return;
  SpatialIndexes::Get(index).Remove(m);
  m.spatialIndexEntry = SceneObject::kNoIndexEntry;
}

// Moves the marker to the point and registers it under the unit's slot.
void Register(Unit& unit, UnitMarker& m, SpatialIndexes::Which index, const Z_Vector& point) {
  Unregister(m, index);
  m.position = Z_Vector{point.x, point.y, point.z, 1.0f};
  m.rotation = unit.orientation;
  m.footprintHalfExtents = unit.footprintHalfExtents;
  SpatialIndexes::Get(index).Insert(m, object_handle::SlotOf(unit.GetHandle()));
}

bool BuildingBox(uint32_t value, Z_OrientedBox& box) {
  // A building without a collision box is no obstacle to walk round.
  return MovementServices().buildingCollisionBox && MovementServices().buildingCollisionBox(value, box);
}

// 2-D cut of segment a-b with segment c-d (tolerance on the parameters).
bool CutSegments(const Z_Vector& a, const Z_Vector& b, const Z_Vector& c, const Z_Vector& d, float tolerance,
                 Z_Vector& out) {
  const float rx = b.x - a.x, ry = b.y - a.y, sx = d.x - c.x, sy = d.y - c.y;
  const float denominator = rx * sy - ry * sx;
  if (denominator == 0.0f) return false;
  const float qx = c.x - a.x, qy = c.y - a.y;
  const float t = (qx * sy - qy * sx) / denominator;
  const float u = (qx * ry - qy * rx) / denominator;
  if (t < -tolerance || t > 1.0f + tolerance || u < -tolerance || u > 1.0f + tolerance) return false;
  out = Z_Vector{a.x + rx * t, a.y + ry * t, a.z, 1.0f};
  return true;
}

struct BuildingHits {
  Z_Vector point{0, 0, 0, 1};
  uint32_t found[2] = {0, 0};
  int32_t count = 0;
};

bool BuildingHoldsPoint(uint32_t value, void* user) {
  BuildingHits& hits = *static_cast<BuildingHits*>(user);
  Z_OrientedBox box;
  if (!BuildingBox(value, box)) return true;
  const float dz = box.centre.z - hits.point.z;
  if ((dz < 0.0f ? -dz : dz) > kBuildingHeightWindow) return true;
  if (!box.ContainsPointXY(hits.point.x, hits.point.y, 0.0f, false)) return true;
  hits.found[hits.count++] = value;
  return hits.count < 2;
}

struct BuildingOnLeg {
  Z_Vector from{0, 0, 0, 1};
  Z_Vector to{0, 0, 0, 1};
  uint32_t building = ObjectIntervalIndex::kNone;
  float distance = 0.0f;
  bool startInside = false;
  bool endInside = false;
};

bool TestBuildingOnLeg(uint32_t value, void* user) {
  BuildingOnLeg& leg = *static_cast<BuildingOnLeg*>(user);
  Z_Vector hit;
  if (!Unit::SegmentCrossesBuilding(value, leg.from, leg.to, hit)) return true;
  const float d = MovementPlanarDistanceSquared(leg.from, hit);
  if (leg.building != ObjectIntervalIndex::kNone && !(d < leg.distance)) return true;
  Z_OrientedBox box;
  BuildingBox(value, box);
  leg.building = value;
  leg.distance = d;
  leg.startInside = box.ContainsPointXY(leg.from.x, leg.from.y, 0.0f, false);
  leg.endInside = box.ContainsPointXY(leg.to.x, leg.to.y, 0.0f, false);
  return true;
}

// The first kMaxNeighbours live units of the index's ordered visit are the
// ones of lowest rank: the unordered visit keeps those, in rank order, and
// one ranked after a full pick is passed over without reading the unit.
constexpr uint32_t kPickSize = Unit::kMaxNeighbours;
struct NeighbourPick {
  Unit* self = nullptr;
  uint32_t count = 0;
  ObjectIntervalIndex::Rank rank[kPickSize];
  Unit* unit[kPickSize];
};

void PickNeighbour(uint32_t value, ObjectIntervalIndex::Rank rank, void* user) {
  NeighbourPick& pick = *static_cast<NeighbourPick*>(user);
  if (pick.count == kPickSize && !(rank < pick.rank[kPickSize - 1])) return;
  Unit* u = MovementUnitOfValue(value);
  if (!u || u == pick.self || u->IsFree()) return;
  uint32_t at = pick.count < kPickSize ? pick.count++ : kPickSize - 1;
  for (; at > 0 && rank < pick.rank[at - 1]; --at) {
    pick.rank[at] = pick.rank[at - 1];
    pick.unit[at] = pick.unit[at - 1];
  }
  pick.rank[at] = rank;
  pick.unit[at] = u;
}

}  // namespace

// ---- state ----

void Unit::InitMovementState() {
  FreePath();
  groupEntry = nullptr;
  formationOffset = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  SetOnWalkableSurface(false);
  neighbourUnits.RemoveAll();
  animationReferenceSpeed = 0.0f;
  animationMotion = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  animationMotionForward = 0.0f;
  ClearAvoidanceDisc();
  // A unit taking a slot starts in no obstacle group, whatever the slot held.
  obstacleGroup = nullptr;
  steer.maxSpeed = 2.5f;
  pathRequest = PathRequest{};
  if (unitType) {
    pathRequest.pathingCategory = unitType->pathingCategory;
    pathRequest.movementClass = unitType->movementClass;
    // The class's mask is the first value of its record.
    const TwoValueRecord* r = GetMovementClassRecord(unitType->movementClass);
    if (r && r->present) pathRequest.movementMask = r->value1.Int();
  }
}

void Unit::ResetMovementState() {
  if (neighbourUnits.BlockCount() == 0) neighbourUnits.Init(kMaxNeighbours, kMaxNeighbours);
  FreePath();
  groupEntry = nullptr;
  formationOffset = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  onWalkableSurface = 0;
  currentSurface = nullptr;
  neighbourUnits.RemoveAll();
  animationReferenceSpeed = 0.0f;
  animationMotion = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  animationMotionForward = 0.0f;
  footprintRadius = 0.0f;
  Unregister(destinationReservation, SpatialIndexes::kUnitMarkerA);
  Unregister(attackSpotReservation, SpatialIndexes::kUnitMarkerB);
  Unregister(workSpotReservation, SpatialIndexes::kUnitMarkerC);
  Unregister(avoidanceDisc, SpatialIndexes::kUnitObstacles);
  avoidanceDisc.registeredA = avoidanceDisc.registeredB = -1;
  steer.Reset();
  seekForce = avoidanceForce = totalForce = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  avoiding = 0;
  standingStill = 1;
  pathRequest = PathRequest{};
  lastBuildingCheckTime = lastPathCheckTime = UnitServices::Now();
  lastPathCheckPosition = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
}

void Unit::UpdateSpatialIndex() {
  if (spatialIndexEntry != kNoIndexEntry) SpatialIndexes::Get(SpatialIndexes::kUnits).Update(*this);
}

void Unit::RemoveFromSpatialIndex() {
  SpatialIndexes::Get(SpatialIndexes::kUnits).Remove(*this);
  spatialIndexEntry = kNoIndexEntry;
}

void Unit::SetOnWalkableSurface(bool on) {
  onWalkableSurface = on ? 1 : 0;
  if (!on) {
    walkableSurface = 0xFFFFFFFFu;
    surfaceId = 0;
    currentSurface = nullptr;
  }
  pathRequest.onWalkableSurface = onWalkableSurface;
  pathRequest.surfaceObject = currentSurface;
  pathRequest.surfaceId = static_cast<int32_t>(surfaceId);
}

// ---- path ownership ----

void Unit::FreePath() {
  if (path && MovementServices().freePath) MovementServices().freePath(path);
  path = nullptr;
}

Path* Unit::CreatePath(const Z_Vector& from, const Z_Vector& to) {
  // A unit that has stepped past its path's exit point stands on the ground
  // although the follow step has not yet seen the exit passed: a new path is
  // laid from the ground, as no surface under it could start one.
  if (onWalkableSurface && path && !path->IsEmpty() && IsPastSurfaceExit(*path->First(), position))
    SetOnWalkableSurface(false);
  FreePath();
  if (!MovementServices().createPath) return nullptr;
  path = MovementServices().createPath(from, to, pathRequest);
  if (!path) return nullptr;
  path->SetOwner(this);
  CheckPathAhead();
  return path;
}

Path* Unit::CreatePathThroughPoints(const Z_Vector* points, uint32_t count) {
  FreePath();
  if (!MovementServices().createPathThroughPoints || !points || count == 0) return nullptr;
  path = MovementServices().createPathThroughPoints(position, points, count);
  if (path) path->SetOwner(this);
  return path;
}

void Unit::SetPath(Path* newPath) {
  if (newPath != path) FreePath();
  path = newPath;
  if (path) path->SetOwner(this);
  ReleaseDestination();
}

void Unit::ReleasePath() {
  FreePath();
  ReleaseDestination();
}

bool Unit::RequestPathIfNone(const Z_Vector& to) {
  if (!path) {
    CreatePath(position, to);
    ReleaseDestination();
  }
  return path != nullptr;
}

bool Unit::RequestPathThroughPointsIfNone(const Z_Vector* points, uint32_t count) {
  if (!path) {
    CreatePathThroughPoints(points, count);
    ReleaseDestination();
  }
  return path != nullptr;
}

bool Unit::AdvanceWaypointNoCheck() {
  if (!path || path->IsEmpty() || !MovementServices().advanceWaypoint) return false;
  return MovementServices().advanceWaypoint(*path);
}

bool Unit::AdvanceWaypoint() {
  if (!AdvanceWaypointNoCheck()) return false;
  if (!onWalkableSurface) CheckPathAhead();
  return true;
}

// ---- the per-tick step ----

namespace {

// What the two follow steps share before they part (steps 1 to 5); false
// when the step ends there.
struct FollowStart {
  bool oneWaypoint = false;
  bool nextOrderFlag = false;
  float distanceSquared = 0.0f;
};

bool BeginFollow(Unit& u, FollowStart& out) {
  u.movedThisTick = 1;
  u.SetStandingStill(false);
  const UnitSuborder* front = u.orderController.GetFrontSuborder();
  if (u.orderController.IsAnimationLocked(front ? static_cast<int32_t>(front->poolIndex) : -1)) return false;
  u.repathCounter = u.repathCounter == 0 ? 5 : u.repathCounter - 1;
  if (!u.path || u.path->IsEmpty()) return false;
  out.oneWaypoint = u.path->WaypointCount() == 1;
  out.nextOrderFlag = u.orderController.IsNextOrderRunning();
  out.distanceSquared = MovementPlanarDistanceSquared(u.position, u.path->Last()->position);
  return true;
}

// Steps 8 and 9: arrival at a last waypoint, or the step past the front one.
// False when the step ends.
bool PassWaypoints(Unit& u, const FollowStart& s, bool keepSuborderOnArrival, bool check) {
  UnitMovementServices& services = MovementServices();
  if (!services.hasPassedFirstWaypoint) return true;
  if (s.oneWaypoint && !s.nextOrderFlag) {
    if (!services.hasPassedFirstWaypoint(*u.path, u.position)) return true;
    u.ReleasePath();
    if (!keepSuborderOnArrival) u.orderController.RemoveSuborder(nullptr);
    return false;
  }
  if (!services.hasPassedFirstWaypoint(*u.path, u.position)) return true;
  const PathWaypoint* front = u.path->First();
  if (front->kind == PathWaypoint::kSurfaceEntry) {
    // A surface that is gone leaves the unit on the ground.
    const void* set = services.surfaceById ? services.surfaceById(front->surfaceId) : nullptr;
    int32_t piece = -1;
    float height = 0.0f;
    if (set) {
      u.onWalkableSurface = 1;
      u.currentSurface = set;
      if (services.surfacePieceAt && services.surfacePieceAt(set, u.position, u.pathRequest.movementMask, piece,
                                                             height))
        u.surfaceId = static_cast<uint32_t>(piece);
      u.SetOnWalkableSurface(true);
    }
  } else if (front->kind == PathWaypoint::kSurfaceExit) {
    u.SetOnWalkableSurface(false);
  }
  if (!(check ? u.AdvanceWaypoint() : u.AdvanceWaypointNoCheck())) {
    u.ReleasePath();
    return false;
  }
  return true;
}

void SteerAndAnimate(Unit& u, bool runRequested, float distanceSquared) {
  u.ChooseMoveSpeed(runRequested, false, std::sqrt(distanceSquared));
  u.SteerAlongPath();
  u.UpdateGaitAnimation(nullptr);
  u.UpdateMoveAnimationSpeed();
}

}  // namespace

void Unit::FollowPath(bool keepDestination, bool runRequested, bool keepSuborderOnArrival) {
  FollowStart s;
  if (!BeginFollow(*this, s)) return;
  // The destination is given up on every step and taken again near the
  // end; the release waits until it is known whether the same point is
  // taken again, so the index is not churned each tick. Nothing between
  // reads the unit's own destination.
  bool releasePending = !keepDestination;
  UnitMovementServices& services = MovementServices();
  const Z_Vector last = path->Last()->position;
  // A taken goal moves to a free spot near it.
  if (!s.nextOrderFlag && !keepDestination && !groupEntry && services.isPlacementFree &&
      !services.isPlacementFree(last, footprintRadius, pathRequest.movementMask, kMovementGoalFlags, this)) {
    MovementSpot spot;
    if (services.findFreePositionNear &&
        services.findFreePositionNear(last, footprintRadius, GetSightRange(), pathRequest.movementMask, kMovementGoalFlags,
                                      this, spot)) {
      if (!CreatePath(position, spot.point)) {
        ReleasePath();
        if (orderController.GetFrontOrderType() == kMoveOrder) orderController.CancelFrontOrder();
        else orderController.RemoveSuborder(nullptr);
        return;
      }
      UnitOrder* order = orderController.GetFrontOrder();
      UnitSuborder* suborder = orderController.GetFrontSuborder();
      if (order && order->type == kMoveOrder && suborder && suborder->type == kMoveSuborder) {
        order->SetDataX(spot.point.x);
        order->SetDataY(spot.point.y);
        order->SetDataZ(spot.point.z);
        suborder->SetDataX(spot.point.x);
        suborder->SetDataY(spot.point.y);
        suborder->SetDataZ(spot.point.z);
      }
      ReleaseDestination();
      ReserveDestination(spot.point);
      releasePending = false;
      if (!path || path->IsEmpty()) return;
      s.oneWaypoint = path->WaypointCount() == 1;
      s.distanceSquared = MovementPlanarDistanceSquared(position, path->Last()->position);
    }
  }
  if (!keepDestination && (s.oneWaypoint || s.distanceSquared < kReserveDistanceSquared) &&
      orderController.GetFrontOrderType() != kConstructOrder &&
      (releasePending || !MovementRegistered(destinationReservation))) {
    const Z_Vector& goal = path->Last()->position;
    const Z_Vector& held = destinationReservation.position;
    if (!(releasePending && MovementRegistered(destinationReservation) && held.x == goal.x && held.y == goal.y &&
          held.z == goal.z))
      ReserveDestination(goal);
    releasePending = false;
  }
  if (releasePending) ReleaseDestination();
  if (!PassWaypoints(*this, s, keepSuborderOnArrival, true)) return;
  if (!path || path->IsEmpty()) return;
  // The repair may replace the path or take it away.
  if (repathCounter == 5 && services.repairPath) services.repairPath(*path, position);
  if (!path || path->IsEmpty()) return;
  PeriodicPathCheck(false);
  if (!path || path->IsEmpty()) return;
  SteerAndAnimate(*this, runRequested, s.distanceSquared);
}

void Unit::FollowPathSimple(bool keepDestination, bool runRequested, bool keepSuborderOnArrival) {
  FollowStart s;
  if (!BeginFollow(*this, s)) return;
  if (!keepDestination) ReleaseDestination();
  if (!PassWaypoints(*this, s, keepSuborderOnArrival, false)) return;
  if (!path || path->IsEmpty()) return;
  SteerAndAnimate(*this, runRequested, s.distanceSquared);
}

void Unit::CollectNeighbours() {
  neighbourUnits.RemoveAll();
  NeighbourPick pick;
  pick.self = this;
  const float h = kNeighbourHalfSide;
  SpatialIndexes::Get(SpatialIndexes::kUnits)
      .ForEachInRectRanked(PickNeighbour, &pick,
                           Z_Rect(position.x - h, position.y - h, position.x + h, position.y + h));
  for (uint32_t i = 0; i < pick.count; ++i) neighbourUnits.Add(pick.unit[i]);
}

void Unit::ApplyFacingScale(Z_Vector& force, bool detourCorner) const {
  Z_Vector facing;
  GetForwardVector(facing, false);
  // Exactly normalised, so a force straight along the facing meets the
  // dot-of-one test.
  Z_Vector direction = force;
  const float length = direction.Length();
  if (length > 0.0f) direction = Z_Vector{force.x / length, force.y / length, force.z / length, 1.0f};
  const float dot = Z_Vector::Dot(direction, facing);
  if (dot >= 1.0f || dot <= -1.0f) {
    force.Scale(0.2f);
    return;
  }
  if (dot >= kQuarterTurnCosine) return;
  force.Scale(detourCorner ? 0.9f : 0.4f);
}

void Unit::SteerAlongPath() {
  steer.steeringPosition = Z_Vector{position.x, position.y, 0.0f, 1.0f};
  if (repathCounter == 4) CollectNeighbours();
  if (!path || path->IsEmpty()) return;
  const PathWaypoint* front = path->First();
  const Z_Vector target = front->position;
  const Z_Vector goal = path->Last()->position;
  const bool detourCorner = front->kind == PathWaypoint::kGroundDetour;
  const Z_Vector seek = SteeringTerms::ComputeSeekTerm(*this, target);
  Z_Vector avoid{0.0f, 0.0f, 0.0f, 1.0f};
  if (Z_Vector::DistanceSquared(position, previousPosition) > 0.05f * 0.05f) {
    avoid = SteeringTerms::ComputeAvoidanceTerm(*this, target, goal);
    avoid.Scale(0.7f);
  } else {
    avoiding = 0;
  }
  float brake = 0.0f;
  SteeringTerms::ComputeBrakeFactor(*this, target, brake);
  seekForce = seek;
  avoidanceForce = avoid;
  totalForce = Z_Vector{seek.x + avoid.x, seek.y + avoid.y, 0.0f, 1.0f};
  Z_Vector force{seek.x + avoid.x, seek.y + avoid.y, seek.z + avoid.z, 1.0f};
  ApplyFacingScale(force, detourCorner);
  Z_Vector& v = steer.velocity;
  v = Z_Vector{v.x + force.x, v.y + force.y, v.z + force.z, 1.0f};
  steer.speed = v.Length();
  if (steer.speed > steer.maxSpeed) {
    v.SetLength(steer.maxSpeed);
    steer.speed = steer.maxSpeed;
  }
  const float keep = 1.0f - brake;
  v = Z_Vector{v.x * keep, v.y * keep, v.z * keep, 1.0f};
  steer.speed *= keep;
  if (groupEntry) ApplyGroupSteering();
  if (v.x != 0.0f && v.y != 0.0f) FacePoint(position.x + v.x, position.y + v.y, true);
}

// A member keeps the formation's pace and holds back while its place on the
// current leg lies behind it. The place is the formation centre carried by
// the leg's ends, blended by the part of the leg covered, plus the member's
// offset turned with the blended orientation; an end without corner data
// stands for itself with the other end's orientation.
void Unit::ApplyGroupSteering() {
  const UnitMovementServices& services = MovementServices();
  float pace = 0.0f;
  if (!services.groupSpeed || !services.groupSpeed(groupEntry, pace)) return;
  if (steer.speed > pace) steer.speed = pace;
  if (!path || !path->hasCurrent || path->WaypointCount() <= 1) return;
  const PathWaypoint& from = path->current;
  const PathWaypoint& to = *path->First();
  const Z_Vector a = from.cornerDone ? from.formationCentre : from.position;
  const Z_Vector b = to.cornerDone ? to.formationCentre : to.position;
  const Z_Quaternion& qa = from.cornerDone ? from.formationOrientation : to.formationOrientation;
  const Z_Quaternion& qb = to.cornerDone ? to.formationOrientation : qa;
  float leg = std::sqrt(MovementPlanarDistanceSquared(from.position, to.position));
  if (leg == 0.0f) leg = 1e-08f;
  float t = 1.0f - std::sqrt(MovementPlanarDistanceSquared(position, to.position)) / leg;
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  Z_Quaternion turn;
  Z_Quaternion::Slerp(qa, qb, turn, t);
  Z_Vector offset{formationOffset.x, formationOffset.y, 0.0f, 1.0f};
  Z_Quaternion::RotateVector(turn, offset);
  const Z_Vector slot{a.x + (b.x - a.x) * t + offset.x, a.y + (b.y - a.y) * t + offset.y, 0.0f, 1.0f};
  const Z_Vector toSlot{slot.x - position.x, slot.y - position.y, 0.0f, 1.0f};
  Z_Vector& v = steer.velocity;
  if (Z_Vector::AngleTo(toSlot, Z_Vector{v.x, v.y, 0.0f, 1.0f}, false) > 1.5707964f) {
    v = Z_Vector{v.x * 0.75f, v.y * 0.75f, v.z * 0.75f, 1.0f};
    steer.speed *= 0.75f;
  }
}

void Unit::ChooseMoveSpeed(bool run, bool keepRunning, float distanceLeft) {
  const float walk = UnitManager::GetTypeAnimationSpeed(typeId, kWalkAnimation);
  const float runSpeed = UnitManager::GetTypeAnimationSpeed(typeId, kRunAnimation);
  bool running = run || keepRunning;
  if (running && distanceLeft <= 1.0f && orderController.GetFrontSuborderType() != kMoveIntoRangeSuborder &&
      !orderController.IsNextOrderRunning())
    running = false;
  const float d = steer.speed - walk;
  if (running && (d < 0.0f ? -d : d) <= 1e-08f && distanceLeft < 16.0f) running = false;
  steer.maxSpeed = running ? runSpeed : walk;
}

void Unit::UpdateGaitAnimation(Unit* rider) {
  const float w = UnitManager::GetTypeAnimationSpeed(typeId, kWalkAnimation);
  const float r = UnitManager::GetTypeAnimationSpeed(typeId, kRunAnimation);
  const int32_t walkId = MapAnimationId(kWalkAnimation), runId = MapAnimationId(kRunAnimation);
  const float toRun = w + 0.4f * (r - w), toWalk = w + 0.1f * (r - w);
  int32_t gait;
  if (currentAnimation == walkId && walkId != -1) gait = steer.speed >= toRun && r > w ? kRunAnimation : kWalkAnimation;
  else if (currentAnimation == runId && runId != -1) gait = steer.speed <= toWalk && r > w ? kWalkAnimation : kRunAnimation;
  else gait = steer.speed >= toRun ? kRunAnimation : kWalkAnimation;
  const int32_t chosen = gait == kRunAnimation ? runId : walkId;
  if (chosen != currentAnimation && PlayAnimation(chosen, -1, UnitServices::Now(), true))
    animationReferenceSpeed = gait == kRunAnimation ? r : w;
  if (rider && rider != this) rider->PlayAnimation(gait, -1, UnitServices::Now(), false);
}

float Unit::GetTerrainSpeedFactor() const {
  // Slope and water depth carry no weight: every unit moves at its own speed.
  return 1.0f;
}

void Unit::UpdateMoveAnimationSpeed() {
  const float factor = GetTerrainSpeedFactor();
  SetAnimationRate(animationReferenceSpeed == 0.0f ? 1.0f : factor * steer.speed / animationReferenceSpeed);
}

// ---- corrections ----

void Unit::KeepInsideMap(Z_Vector& point) const {
  const float maxX = UnitServices::MapWidth() - kMovementMapMargin, maxY = UnitServices::MapHeight() - kMovementMapMargin;
  auto inside = [&](const Z_Vector& p) { return p.x >= 0.0f && p.x <= maxX && p.y >= 0.0f && p.y <= maxY; };
  if (inside(point)) return;
  const float z = point.z;
  UnitMovementServices& services = MovementServices();
  Z_Vector moved;
  MovementSpot spot;
  // A flyer needs no ground under it: it is only clamped.
  const bool flyer = HasAirborneGear();
  if (!flyer && services.snapToRegion && services.snapToRegion(point, moved, 0.01f)) {
    point = moved;
  } else if (!flyer && services.findFreePositionNear &&
             services.findFreePositionNear(point, 1.0f, 500.0f, pathRequest.movementMask, kMovementGoalFlags, this, spot)) {
    point = spot.point;
  }
  // Whatever the searches gave, the point ends inside the map's margin.
  point.x = point.x < 0.0f ? 0.0f : (point.x > maxX ? maxX : point.x);
  point.y = point.y < 0.0f ? 0.0f : (point.y > maxY ? maxY : point.y);
  point.z = z;
}

bool Unit::SegmentCrossesBuilding(uint32_t buildingValue, const Z_Vector& a, const Z_Vector& b, Z_Vector& hit) {
  Z_OrientedBox box;
  if (!BuildingBox(buildingValue, box)) return false;
  if (box.ContainsPointXY(a.x, a.y, 0.0f, false)) {
    hit = a;
    return true;
  }
  Z_Vector corners[4];
  box.GetFootprintCorners(0.0f, corners);
  bool found = false;
  float best = 0.0f;
  for (int i = 0; i < 4; ++i) {
    Z_Vector cut;
    if (!CutSegments(a, b, corners[i], corners[(i + 1) & 3], 0.0f, cut)) continue;
    const float d = MovementPlanarDistanceSquared(a, cut);
    if (!found || d < best) {
      hit = cut;
      best = d;
      found = true;
    }
  }
  return found;
}

bool Unit::IsPointInsideBuildingBox(const Z_Vector& point, const Unit* /*unit*/) {
  BuildingHits hits;
  hits.point = point;
  const float h = kBuildingHalfSide;
  SpatialIndexes::Get(SpatialIndexes::kBuildings)
      .ForEachInRect(BuildingHoldsPoint, &hits, Z_Rect(point.x - h, point.y - h, point.x + h, point.y + h), true);
  return hits.count > 0;
}

namespace {

// The push out of the last building found holding the point; false when none holds it.
bool PushOutOfHoldingBuilding(Z_Vector& point, const Z_Vector& previousPoint) {
  BuildingHits hits;
  hits.point = point;
  const float h = kBuildingHalfSide;
  SpatialIndexes::Get(SpatialIndexes::kBuildings)
      .ForEachInRect(BuildingHoldsPoint, &hits, Z_Rect(point.x - h, point.y - h, point.x + h, point.y + h), true);
  if (hits.count == 0) return false;
  Z_OrientedBox box;
  BuildingBox(hits.found[hits.count - 1], box);
  // The ray along the movement, ten times its length, against the box's
  // edges in order: the first cut holds the point, just outside the box.
  const Z_Vector end{previousPoint.x + (point.x - previousPoint.x) * 10.0f,
                     previousPoint.y + (point.y - previousPoint.y) * 10.0f, point.z, 1.0f};
  // The cut the ray meets first is the wall the unit walked into (edges
  // tried in order; a later edge wins only when it is nearer).
  Z_Vector corners[4];
  box.GetFootprintCorners(0.0f, corners);
  bool found = false;
  float nearest = 0.0f;
  Z_Vector wall{0.0f, 0.0f, 0.0f, 1.0f};
  for (int i = 0; i < 4; ++i) {
    Z_Vector cut;
    if (!CutSegments(previousPoint, end, corners[i], corners[(i + 1) & 3], kEdgeTolerance, cut)) continue;
    const float d = MovementPlanarDistanceSquared(previousPoint, cut);
    if (found && !(d < nearest)) continue;
    found = true;
    nearest = d;
    wall = cut;
  }
  if (found) {
    Z_Vector back{previousPoint.x - wall.x, previousPoint.y - wall.y, 0.0f, 1.0f};
    const float length = back.Length();
    if (length > 0.0f) back.Scale(1.0f / length);
    point.x = wall.x + back.x * 0.001f;
    point.y = wall.y + back.y * 0.001f;
  }
  return true;
}

void ClampToBuildingMargin(Z_Vector& point) {
  const float maxX = UnitServices::MapWidth() - kBuildingMapMargin;
  const float maxY = UnitServices::MapHeight() - kBuildingMapMargin;
  point.x = point.x < 0.0f ? 0.0f : (point.x > maxX ? maxX : point.x);
  point.y = point.y < 0.0f ? 0.0f : (point.y > maxY ? maxY : point.y);
}

// Dying units, units on a surface and units on a leg through other ground
// are not pushed.
bool PushedOutOfBuildings(const Unit& u) {
  return !u.IsDeadOrDying() && !u.onWalkableSurface &&
         !(u.path && !u.path->IsEmpty() && u.path->First()->kind == PathWaypoint::kGroundOther);
}

}  // namespace

void Unit::PushOutOfBuildings(Z_Vector& point, const Z_Vector& previousPoint) const {
  if (!PushedOutOfBuildings(*this)) return;
  PushOutOfHoldingBuilding(point, previousPoint);
  ClampToBuildingMargin(point);
}

void Unit::KeepOnPassableGround(Z_Vector& point, const Z_Vector& previousPoint, bool renderOnly) {
  // Every unit type asks for the check (the type record carries no switch
  // for it); a creature is exempt through its innate record's flag.
  if (onWalkableSurface || IsDeadOrDying() || HasGroundExemptGear()) return;
  UnitMovementServices& services = MovementServices();
  if (!services.isGroundOpen || services.isGroundOpen(pathRequest.movementMask, point)) return;
  Z_Vector clipped;
  if (services.lastPassablePoint && services.lastPassablePoint(previousPoint, point, clipped)) {
    point.x = clipped.x;
    point.y = clipped.y;
    return;
  }
  if (renderOnly) return;
  if (services.snapToRegion && services.snapToRegion(point, clipped, 0.01f)) {
    point.x = clipped.x;
    point.y = clipped.y;
    return;
  }
  if (!services.findFreePositionNear) return;
  MovementSpot spot;
  const int32_t mask = pathRequest.movementMask;
  if (!services.findFreePositionNear(point, 1.0f, 35.0f, mask, kMovementGoalFlags, this, spot) &&
      !services.findFreePositionNear(point, 1.0f, 500.0f, mask, kMovementGoalFlags, this, spot))
    return;
  point = spot.point;
  if (spot.surfaceSet) {
    currentSurface = spot.surfaceSet;
    surfaceId = static_cast<uint32_t>(spot.surfaceId);
    SetOnWalkableSurface(true);
  }
}

void Unit::FollowWalkableSurface(Z_Vector& point, const Z_Vector& previousPoint, bool renderOnly) {
  if (!onWalkableSurface || !currentSurface) return;
  UnitMovementServices& services = MovementServices();
  if (!services.surfacePieceAt) return;
  const int32_t mask = pathRequest.movementMask;
  int32_t piece = -1;
  float height = 0.0f;
  Z_Vector p = point;
  // Off the surface: the step is cut where it leaves the surface (twice,
  // 0.005 short of the edge), then set to the nearest edge point; without a
  // piece after that the unit stays where it was.
  bool on = services.surfacePieceAt(currentSurface, p, mask, piece, height);
  // The step past the path's exit point leaves the surface: the follow step
  // then sees the exit passed and puts the unit back on the ground.
  if (!on && path && !path->IsEmpty() && IsPastSurfaceExit(*path->First(), point)) return;
  constexpr float kEdgeTolerance = 0.005f;
  Z_Vector cut;
  for (int i = 0; i < 2 && !on && services.surfaceStepCut; ++i) {
    if (!services.surfaceStepCut(currentSurface, previousPoint, p, mask, kEdgeTolerance, cut)) break;
    p.x = cut.x;
    p.y = cut.y;
    on = services.surfacePieceAt(currentSurface, p, mask, piece, height);
  }
  if (!on && services.surfaceStepCut &&
      services.surfaceStepCut(currentSurface, previousPoint, previousPoint, mask, kEdgeTolerance, cut)) {
    p.x = cut.x;
    p.y = cut.y;
    on = services.surfacePieceAt(currentSurface, p, mask, piece, height);
  }
  if (!on) {
    point = previousPoint;
    return;
  }
  point = Z_Vector{p.x, p.y, height, 1.0f};
  if (!renderOnly) {
    surfaceId = static_cast<uint32_t>(piece);
    pathRequest.surfaceId = piece;
  }
}

void Unit::ApplyPositionCorrections(Z_Vector& point, const Z_Vector& previousPoint, bool renderOnly) {
  if (onWalkableSurface) FollowWalkableSurface(point, previousPoint, renderOnly);
  KeepInsideMap(point);
  // The map's margin is wider than the buildings' one: the push's clamp can
  // move the point only after a push.
  if (PushedOutOfBuildings(*this) && PushOutOfHoldingBuilding(point, previousPoint)) ClampToBuildingMargin(point);
  KeepOnPassableGround(point, previousPoint, renderOnly);
}

// ---- looks ahead ----

void Unit::PeriodicPathCheck(bool force) {
  if (!path || path->IsEmpty()) return;
  const uint32_t now = UnitServices::Now();
  if ((MovementPlanarDistanceSquared(position, lastPathCheckPosition) <= kPathCheckMoveSquared || force) &&
      now - lastPathCheckTime < kPathCheckMs)
    return;
  CheckPathAhead();
  lastPathCheckPosition = position;
  lastPathCheckTime = now;
}

void Unit::CheckPathAhead() {
  lastPathCheckTime = UnitServices::Now();
  if (!path || path->IsEmpty()) return;
  const PathWaypoint* front = path->First();
  if (front->kind == PathWaypoint::kOnSurface || front->kind == PathWaypoint::kSurfaceExit) return;
  if (PathWaypoint::IsAvoidanceKind(front->kind) || front->kind == PathWaypoint::kGroundDetour) {
    CheckBuildingOnPath();
    return;
  }
  // A clump met on the leg is walked round; where no clump stands in the way,
  // or no way round it is found, the buildings on the leg are looked for.
  UnitMovementServices& services = MovementServices();
  if (services.detourAhead && services.detourAhead(*this) == 1) return;
  CheckBuildingOnPath();
}

void Unit::CheckBuildingOnPath() {
  lastBuildingCheckTime = UnitServices::Now();
  if (!path || path->IsEmpty()) return;
  BuildingOnLeg leg;
  leg.from = position;
  leg.to = path->First()->position;
  const float h = kBuildingCheckHalfSide;
  SpatialIndexes::Get(SpatialIndexes::kBuildings)
      .ForEachInRect(TestBuildingOnLeg, &leg, Z_Rect(position.x - h, position.y - h, position.x + h, position.y + h),
                     false);
  if (leg.building != ObjectIntervalIndex::kNone) RouteAroundBuilding(leg.building, leg.startInside, leg.endInside);
}

int32_t Unit::RouteAroundBuilding(uint32_t buildingValue, bool startInside, bool endInside) {
  Z_OrientedBox box;
  if (!path || path->IsEmpty() || !BuildingBox(buildingValue, box)) return 0;
  UnitMovementServices& services = MovementServices();
  if (!services.prependDetourCorner) return 0;
  // A ground point of the route that lies inside the building can never be
  // reached: a way round to it would end at a corner the unit reaches and
  // leaves for ever. Such points are passed over while a later one follows,
  // and the way round leads to the first point beyond the building.
  if (endInside && !startInside && services.advanceWaypoint) {
    bool dropped = false;
    for (const PathWaypoint* w = path->First(); w && path->WaypointCount() > 1 && w->kind == PathWaypoint::kGround &&
                                                box.ContainsPointXY(w->position.x, w->position.y, 0.0f, false);
         w = path->First()) {
      if (!services.advanceWaypoint(*path)) break;
      dropped = true;
    }
    Z_Vector hit;
    if (dropped && !SegmentCrossesBuilding(buildingValue, position, path->First()->position, hit)) return 0;
  }
  // Inner corners just off the box, their outer twins a unit's width out.
  Z_Vector inner[4], outer[4];
  box.GetFootprintCorners(kCornerMargin, inner);
  box.GetFootprintCorners(kCornerMargin + footprintRadius, outer);
  const Z_Vector target = path->First()->position;
  auto walkable = [&](const Z_Vector& a, const Z_Vector& b) {
    return !services.isLegWalkable || services.isLegWalkable(kGroundLegGroup, a, b);
  };
  auto standable = [&](const Z_Vector& p) {
    return !IsPointInsideBuildingBox(p, this) &&
           (!services.isPlacementFree || services.isPlacementFree(p, footprintRadius, pathRequest.movementMask,
                                                                  kBuildingsOnlyFlags, this));
  };
  auto atGround = [](Z_Vector p) {
    p.z = UnitServices::TerrainHeight(p.x, p.y);
    return p;
  };
  auto corner = [&](int i) { return atGround(standable(atGround(inner[i])) ? inner[i] : outer[i]); };
  if (startInside) {
    // Out by the edge nearest the unit, then round the nearer of its two
    // corners towards the target. An edge whose corners lie on ground the
    // unit cannot walk (a building standing by a cliff or water) is no way
    // out: the unit would walk into the edge of that ground and stay there,
    // so the nearest edge with a corner the unit can walk to is taken.
    struct Exit {
      int first = -1, second = -1;
      bool both = false, open = false;
    };
    auto exitBy = [&](int edge) {
      Exit e;
      const int a = edge, b = (edge + 1) & 3;
      const bool aFirst =
          MovementPlanarDistanceSquared(inner[a], target) >= MovementPlanarDistanceSquared(inner[b], target);
      e.first = aFirst ? a : b;
      e.second = aFirst ? b : a;
      e.both = walkable(position, inner[e.first]) && walkable(inner[e.first], corner(e.second));
      e.open = e.both || walkable(position, corner(e.second));
      return e;
    };
    int best = -1;
    float bestDistance = 0.0f;
    Exit exit;
    for (int i = 0; i < 4; ++i) {
      Z_Vector mid{(inner[i].x + inner[(i + 1) & 3].x) * 0.5f, (inner[i].y + inner[(i + 1) & 3].y) * 0.5f, 0.0f, 1.0f};
      const float d = MovementPlanarDistanceSquared(position, mid);
      const Exit e = exitBy(i);
      if (best < 0 || (e.open && !exit.open) || (e.open == exit.open && d < bestDistance)) {
        best = i;
        bestDistance = d;
        exit = e;
      }
    }
    const int a = best, b = (best + 1) & 3;
    // The way out already laid by that edge (a unit on the box's edge counts
    // as inside at every look): another would lengthen the route at each
    // look and send the unit back and forth between the edge's two corners.
    const PathWaypoint* front = path->First();
    if (front->kind == PathWaypoint::kGroundDetour && front->obstacleKind == 1 &&
        front->obstacleHandle == static_cast<int32_t>(buildingValue) &&
        (MovementPlanarDistanceSquared(front->position, inner[a]) < kSameCornerSquared ||
         MovementPlanarDistanceSquared(front->position, inner[b]) < kSameCornerSquared ||
         MovementPlanarDistanceSquared(front->position, corner(exit.second)) < kSameCornerSquared))
      return 0;
    int32_t added = 0;
    const Z_Vector secondCorner = corner(exit.second);
    if (services.prependDetourCorner(*path, secondCorner, position, buildingValue)) ++added;
    // Where only the nearer corner can be walked to, the unit goes straight there.
    if ((exit.both || !exit.open) &&
        services.prependDetourCorner(*path, atGround(inner[exit.first]), position, buildingValue))
      ++added;
    return added;
  }
  int best = -1;
  float bestDistance = 0.0f;
  for (int i = 0; i < 4; ++i) {
    if (!walkable(position, inner[i]) || !walkable(inner[i], target)) continue;
    // The corner already headed for, or one the building hides, is no way round.
    Z_Vector hit;
    if (MovementPlanarDistanceSquared(inner[i], target) < 0.01f || SegmentCrossesBuilding(buildingValue, position, inner[i], hit))
      continue;
    // The corner of the shorter way round.
    const float d = MovementPlanarDistanceSquared(position, inner[i]) + MovementPlanarDistanceSquared(inner[i], target);
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  if (best < 0) return 0;
  return services.prependDetourCorner(*path, corner(best), position, buildingValue) ? 1 : 0;
}

// ---- reservations ----

void Unit::ReserveDestination(const Z_Vector& point) {
  Register(*this, destinationReservation, SpatialIndexes::kUnitMarkerA, point);
}
void Unit::ReleaseDestination() { Unregister(destinationReservation, SpatialIndexes::kUnitMarkerA); }
void Unit::ReserveAttackSpot(const Z_Vector& point) {
  Register(*this, attackSpotReservation, SpatialIndexes::kUnitMarkerB, point);
}
void Unit::ReleaseAttackSpot() { Unregister(attackSpotReservation, SpatialIndexes::kUnitMarkerB); }
void Unit::ReserveWorkSpot(const Z_Vector& point) {
  Register(*this, workSpotReservation, SpatialIndexes::kUnitMarkerC, point);
}
void Unit::ReleaseWorkSpot() {
  Unregister(workSpotReservation, SpatialIndexes::kUnitMarkerC);
  // The last attack target is forgotten with the spot.
  lastAttackTarget = object_handle::kNone;
}

void Unit::SetAvoidanceDisc(float discRadius) {
  Register(*this, avoidanceDisc, SpatialIndexes::kUnitObstacles, position);
  avoidanceDisc.footprintHalfExtents = Z_Vector{discRadius, discRadius, discRadius, 1.0f};
  avoidanceDisc.scale = avoidanceDisc.scaleModifier = Z_Vector{1.0f, 1.0f, 1.0f, 1.0f};
  SpatialIndexes::Get(SpatialIndexes::kUnitObstacles).Update(avoidanceDisc);
  avoidanceDisc.registeredA = static_cast<int32_t>(GetHandle());
  avoidanceDisc.registeredB = 0;
}

void Unit::ClearAvoidanceDisc() {
  Unregister(avoidanceDisc, SpatialIndexes::kUnitObstacles);
  avoidanceDisc.registeredA = avoidanceDisc.registeredB = -1;
}

void Unit::RegisterFootprint(float discRadius) {
  if (obstacleGroup) return;
  SetAvoidanceDisc(discRadius);
  if (MovementServices().joinObstacleGroup) MovementServices().joinObstacleGroup(*this);
}

void Unit::UnregisterFootprint() {
  ClearAvoidanceDisc();
  if (obstacleGroup && MovementServices().leaveObstacleGroup) MovementServices().leaveObstacleGroup(*this);
  obstacleGroup = nullptr;
}

void Unit::StepAsideIfBlocked(uint32_t mode) {
  UnitMovementServices& services = MovementServices();
  const int32_t mask = pathRequest.movementMask;
  if (services.isPlacementFree && !services.isPlacementFree(position, footprintRadius, mask, kStepAsideFlags, this)) {
    MovementSpot spot;
    if (services.findFreePositionNear &&
        services.findFreePositionNear(position, footprintRadius, 35.0f, mask, kStepAsideFlags, this, spot)) {
      UnitOrderPool::IssueMove(this, spot.point, 0, 0, mode, 0);
      return;
    }
  }
  PlayAnimation(kIdleAnimation, -1, UnitServices::Now(), false);
}
