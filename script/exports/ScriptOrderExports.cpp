// The exports that give single units their orders, order every unit near a
// waypoint, and frame a unit for a cinematic shot. Each issues its order
// through the order pool as a script's order; the moves, faces and attacks
// that take a wait flag then suspend the script until the unit has arrived,
// faced its point or gone idle. All lockstep simulation.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "buildings/Building.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_List.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Rect.h"
#include "foundation/Z_Vector.h"
#include "game/Object.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptArgumentPacker.h"
#include "script/ScriptEventRecord.h"
#include "script/ScriptScheduler.h"
#include "script/ScriptWorldServices.h"
#include "script/exports/ScriptArgs.h"
#include "script/exports/ScriptExportMethods.h"
#include "script/exports/ScriptOrderWait.h"
#include "units/Unit.h"
#include "units/UnitMovementServices.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderPool.h"
#include "units/UnitServices.h"

using script_exports::LiftUnit;
using script_exports::SurfaceBelow;
using script_exports::UnitWaypoint;

namespace {

// Passed with the orders given for a script. ClearAround passes 0 in its place for the units it
// sends out of the way.
constexpr uint8_t kScriptMark = 1;
constexpr float kFramedShotFreeSpotRadius = 20.0f;
// Pi divided by 180, so 90 degrees become about 1.5708 radians.
constexpr float kDegreesToRadians = 0.017453292f;

// The pool takes a mode and not a flag: a queued order goes behind those the unit has, any other
// replaces them.
uint32_t ModeOf(bool queue) { return queue ? script_order_wait::kQueueBehind : script_order_wait::kReplace; }
uint8_t FlagOf(bool flag) { return flag ? 1 : 0; }

// The living unit of the handle, inside its script's call.
Unit* LivingArg(ScriptArgs& args, BattleScriptInterface*& iface, uint32_t handle, uint32_t unit) {
  // The interface is written even when the call fails, and may then be null. A unit that is not
  // null proves the interface is set, so callers test the unit before they use *iface.
  iface = args.Caller(handle);
  return iface ? args.LiveUnit(unit) : nullptr;
}

// A building that stands: resolved and not destroyed.
Building* StandingBuilding(ScriptArgs& args, uint32_t handle) {
  // LiveBuilding alone can still hand back a building that is marked destroyed, which is why the
  // flag is tested again here. Guard, construct and move orders use this stricter check, while
  // attack and garrison orders use LiveBuilding directly.
  Building* b = args.LiveBuilding(handle);
  if (b && b->IsDestroyed()) {
    args.Gone(handle);
    return nullptr;
  }
  return b;
}

// Gives script points, which have only x and y, their terrain height, with w at 1 as for a
// position.
Z_Vector OnGround(float x, float y) { return Z_Vector{x, y, UnitServices::TerrainHeight(x, y), 1.0f}; }

// ---- moves ----

enum class MoveKind { kMove, kExact };

// One move order, the held idle animation released first; with wait the
// script waits for the unit at the point when the order was queued.
void MoveUnit(ScriptArgs& args, Unit& u, const Z_Vector& at, MoveKind kind, bool run, bool wait, bool queue,
              bool plainMove) {
  u.scriptIdleAnimation = -1;
  // The watch must be made before the order is issued, because it is to see the unit's queue as it
  // was without that order. Made afterwards, it would give the wait a different starting point.
  const script_order_wait::QueueWatch watch(u);
  if (kind == MoveKind::kExact)
    UnitOrderPool::IssueMoveExactAt(&u, at, FlagOf(plainMove), FlagOf(run), ModeOf(queue), kScriptMark);
  else
    UnitOrderPool::IssueMoveAt(&u, at, FlagOf(plainMove), FlagOf(run), ModeOf(queue), kScriptMark);
  // Only x and y are waited for. The height of the point plays no part.
  if (wait) script_order_wait::WaitAtPosition(args, watch, u, at.x, at.y);
}

// Shared by the plain and the exact waypoint move. It takes the export's name so that ScriptArgs
// is set up under that name and not under this helper's.
void MoveToWaypoint(const char* name, uint32_t handle, uint32_t unit, uint32_t waypoint, MoveKind kind, bool run,
                    bool wait, bool queue, bool plainMove) {
  ScriptArgs args(name);
  BattleScriptInterface* iface = nullptr;
  if (Unit* u = LivingArg(args, iface, handle, unit))
    MoveUnit(args, *u, UnitWaypoint(args, *iface, waypoint), kind, run, wait, queue, plainMove);
}

// ---- faces ----

// Without wait the unit turns at once and no order is given; with wait a
// face order is given and the script waits until the unit faces the point.
void FaceUnitTo(ScriptArgs& args, Unit& u, float x, float y, bool wait) {
  // This path returns before the idle animation is reset, and there is nothing for the script to
  // wait for, so no watch is made.
  if (!wait) {
    u.FacePoint(x, y, false);
    return;
  }
  u.scriptIdleAnimation = -1;
  const script_order_wait::QueueWatch watch(u);
  // The face order has no queue option: with wait it always replaces what the unit was doing.
  UnitOrderPool::IssueFace(&u, x, y, script_order_wait::kReplace, kScriptMark);
  script_order_wait::WaitFacing(args, watch, u, x, y);
}

// ---- attacks ----

void AttackUnit(const char* name, uint32_t handle, uint32_t unit, uint32_t target, bool run, bool queue,
                bool plainMove, bool wait) {
  ScriptArgs args(name);
  BattleScriptInterface* iface = nullptr;
  Unit* u = LivingArg(args, iface, handle, unit);
  // The target is looked up only when the attacker has passed, and through AnyUnit, whereas the
  // attacker must be living.
  Unit* t = u ? args.AnyUnit(target) : nullptr;
  if (!t) return;
  // Reset only after both units are found, so a refused call leaves the attacker's held animation
  // alone.
  u->scriptIdleAnimation = -1;
  const script_order_wait::QueueWatch watch(*u);
  UnitOrderPool::IssueAttackUnit(u, t->GetHandle(), FlagOf(plainMove), FlagOf(run), ModeOf(queue), kScriptMark);
  // The wait ends when the attacker is idle, so it says nothing about whether the target died.
  if (wait) script_order_wait::WaitIdle(args, watch, *u);
}

void AttackBuilding(const char* name, uint32_t handle, uint32_t unit, uint32_t building, bool run, bool queue,
                    bool plainMove, bool wait) {
  ScriptArgs args(name);
  BattleScriptInterface* iface = nullptr;
  Unit* u = LivingArg(args, iface, handle, unit);
  // The building is only checked here. The order is given the script's own handle, unlike
  // AttackUnit, which takes the handle from the unit it found.
  if (!u || !args.LiveBuilding(building)) return;
  u->scriptIdleAnimation = -1;
  const script_order_wait::QueueWatch watch(*u);
  UnitOrderPool::IssueAttackBuilding(u, building, FlagOf(plainMove), FlagOf(run), ModeOf(queue), kScriptMark);
  if (wait) script_order_wait::WaitIdle(args, watch, *u);
}

// ---- bombard ----

float Clamp(float v, float high) { return v < 0.0f ? 0.0f : (v > high ? high : v); }

void Bombard(ScriptArgs& args, Unit& u, float x, float y, float radius, bool flag, bool queue) {
  // The third coordinate is a filler, since Finite takes three values and the script gives only
  // two.
  if (!args.Finite(x, y, 0.0f, "position") || !args.Finite(radius, "radius")) return;
  // A radius of 0 is allowed; only a negative one is a fault.
  if (radius < 0.0f) return args.Fault("negative radius");
  // A point off the map is brought onto its edge.
  const float width = UnitServices::MapWidth(), height = UnitServices::MapHeight();
  // On a map 512 wide, x of 600 becomes 512 and x of -5 becomes 0. A width or height that is not
  // positive is taken as 0, so the upper limit can never fall below the lower one.
  UnitOrderPool::IssueBombard(&u, Clamp(x, width > 0.0f ? width : 0.0f), Clamp(y, height > 0.0f ? height : 0.0f),
                              radius, FlagOf(flag), 0, 0, ModeOf(queue), kScriptMark);
}

// ---- war posts ----

void PlaceWarpost(ScriptArgs& args, Unit& u, float x, float y, float degrees, bool run, bool queue, bool plainMove) {
  if (!args.Finite(x, y, 0.0f, "position") || !args.Finite(degrees, "angle")) return;
  Z_Matrix placement;
  // Unlike CreateObjectAt, nothing below writes m[3][3], so the matrix has to start as identity.
  placement.Identity();
  // The script's angle is in degrees and this call takes radians. The axis is +z, while
  // CreateObjectAt turns about -z.
  placement.SetRotationAxisAngle(0.0f, 0.0f, 1.0f, degrees * kDegreesToRadians);
  const Z_Vector at = OnGround(x, y);
  placement.m[3][0] = at.x;
  placement.m[3][1] = at.y;
  placement.m[3][2] = at.z;
  UnitOrderPool::IssuePlaceWarpost(&u, placement, FlagOf(plainMove), FlagOf(run), ModeOf(queue), kScriptMark);
}

// ---- area orders ----

// One area order's search: the owner filter (-1 any), the circle, and the
// flags of the move.
struct AreaOrder {
  // Starts at any owner, so an order that sets no player takes everyone's units.
  int32_t player = -1;
  // The radius is kept squared so that the distance test needs no square root.
  float x = 0.0f, y = 0.0f, radiusSquared = 0.0f;
  // Read only by the move visitor. The stand-ground export leaves it and the two flags below at
  // their defaults.
  Z_Vector target{0.0f, 0.0f, 0.0f, 1.0f};
  uint8_t run = 0, plainMove = 0;
};

// The living unit in the index slot the area order takes; null otherwise.
Unit* AreaUnit(uint32_t value, const AreaOrder& s) {
  // The index holds slots; the kind comes from the index asked.
  Unit* u = GetUnitSlotByHandle((value & object_handle::kSlotMask) | (object_handle::kUnit << object_handle::kKindShift));
  // The handle was put together from a slot number, so it proves nothing about who is in the slot.
  // Free slots, dead or dying units and inactive ones are sorted out here.
  if (!u || u->IsFree() || u->IsDeadOrDying() || object_handle::IsInactive(u->GetHandle())) return nullptr;
  if (s.player != -1 && u->owner != s.player) return nullptr;
  // Measured to the unit's position and not its footprint. With a radius of 10, a unit 6 and 8
  // away gives 100 and is in, while one 8 and 8 away gives 128 and is out although it lies in the
  // searched square.
  const float dx = u->position.x - s.x, dy = u->position.y - s.y;
  return dx * dx + dy * dy <= s.radiusSquared ? u : nullptr;
}

// The index can only be asked for a square, so this finds candidates and AreaUnit cuts the circle
// out of them. The radius must be the one whose square is in s, or the two tests disagree. The
// visitor gets s back as a void pointer and must cast it to AreaOrder.
void ForEachInArea(AreaOrder& s, float radius, bool (*visit)(uint32_t, void*)) {
  const Z_Rect rect{s.x - radius, s.y - radius, s.x + radius, s.y + radius};
  ObjectIntervalIndex& units = SpatialIndexes::Get(SpatialIndexes::kUnits);
  // Before the unit index is set up the order reaches no one, and no fault is raised.
  if (units.IsSetUp()) units.ForEachInRect(visit, &s, rect, false);
}

// Orders given inside the walk change no unit's place in the index, so the
// walk goes on safely; it never stops early.
bool MoveUnitsToPosition(uint32_t value, void* user) {
  const AreaOrder& s = *static_cast<const AreaOrder*>(user);
  if (Unit* u = AreaUnit(value, s))
    UnitOrderPool::IssueMoveAt(u, s.target, s.plainMove, s.run, script_order_wait::kReplace, kScriptMark);
  return true;
}

// Uses the same filter as the move, but passes fixed flags because its export takes none from the
// script.
bool StandGroundUnits(uint32_t value, void* user) {
  const AreaOrder& s = *static_cast<const AreaOrder*>(user);
  if (Unit* u = AreaUnit(value, s)) UnitOrderPool::IssueStandGround(u, 1, 1, script_order_wait::kReplace, kScriptMark);
  return true;
}

// ---- clearing a waypoint ----

// How far past the cleared circle a unit may be sent, and the placement flags
// of its new spot.
constexpr float kClearSearchDistance = 35.0f;
constexpr uint32_t kClearSearchFlags = 47;

// Tests a slot as AreaUnit does but asks for no owner and no circle, so units in the corners of
// the square are gathered too. The user pointer must be a vector of units.
bool CollectLiving(uint32_t value, void* user) {
  Unit* u = GetUnitSlotByHandle((value & object_handle::kSlotMask) | (object_handle::kUnit << object_handle::kKindShift));
  if (u && !u->IsFree() && !u->IsDeadOrDying() && !object_handle::IsInactive(u->GetHandle()))
    static_cast<std::vector<Unit*>*>(user)->push_back(u);
  return true;
}

// Every living unit of any player whose footprint overlaps the square of
// half-side clear around the point walks (plain move, no run, replacing its
// orders, not a script order) to a free spot outside the circle of that
// radius. The units are gathered before any spot is searched, so the searches
// never run inside the index walk.
void ClearAround(const Z_Vector& at, float clear) {
  ObjectIntervalIndex& index = SpatialIndexes::Get(SpatialIndexes::kUnits);
  const auto find = UnitMovementServices::Get().findFreeInAnnulus;
  // Without an index or a search function nothing is cleared, and the caller's own move still goes
  // ahead. The negated comparison also stops a radius that is NaN.
  if (!index.IsSetUp() || !find || !(clear > 0.0f)) return;
  std::vector<Unit*> found;
  index.ForEachInRect(CollectLiving, &found, Z_Rect{at.x - clear, at.y - clear, at.x + clear, at.y + clear}, false);
  for (Unit* u : found) {
    // Each unit's spot is sought with its own footprint and movement mask, in the ring between the
    // cleared radius and 35 beyond it. For a mover of footprint 3 the cleared radius is 6, so the
    // ring runs from 6 to 41. A unit for which no spot is found gets no order and stays where it
    // is.
    Z_Vector spot{};
    if (find(at, u->footprintRadius, clear, clear + kClearSearchDistance, u->pathRequest.movementMask,
             kClearSearchFlags, u, false, spot))
      UnitOrderPool::IssueMoveAt(u, spot, 1, 0, script_order_wait::kReplace, 0);
  }
}

// The area's owner (-1 any) and radius, checked.
bool AreaArgs(ScriptArgs& args, int32_t player, float radius) {
  // Only -1 skips the player check; every other number has to be a valid player. A negative radius
  // passes here, and the two area exports then leave out the search.
  if (player != -1 && !args.Player(player)) return false;
  return args.Finite(radius, "radius");
}

}  // namespace

namespace script_exports {

// ---- moves ----

void UnitMovePosition(uint32_t handle, uint32_t unit, float x, float y, bool run, bool wait, bool queue,
                      bool plainMove) {
  ScriptArgs args("UnitMovePosition");
  BattleScriptInterface* iface = nullptr;
  Unit* u = LivingArg(args, iface, handle, unit);
  // The goal is put on the terrain, so this cannot send a unit onto the top of a building.
  // UnitMoveWaypointOnBuilding takes its height from a surface probe instead.
  if (u && args.Finite(x, y, 0.0f, "position")) MoveUnit(args, *u, OnGround(x, y), MoveKind::kMove, run, wait, queue, plainMove);
}

void UnitMoveWaypoint(uint32_t handle, uint32_t unit, uint32_t waypoint, bool run, bool wait, bool queue,
                      bool plainMove) {
  MoveToWaypoint("UnitMoveWaypoint", handle, unit, waypoint, MoveKind::kMove, run, wait, queue, plainMove);
}

void UnitMoveWaypointExactLocation(uint32_t handle, uint32_t unit, uint32_t waypoint, bool run, bool wait, bool queue,
                                   bool plainMove) {
  MoveToWaypoint("UnitMoveWaypointExactLocation", handle, unit, waypoint, MoveKind::kExact, run, wait, queue,
                 plainMove);
}

void UnitMoveWaypointOnBuilding(uint32_t handle, uint32_t unit, uint32_t waypoint, bool run, bool wait, bool queue,
                                bool plainMove) {
  ScriptArgs args("UnitMoveWaypointOnBuilding");
  BattleScriptInterface* iface = nullptr;
  Unit* u = LivingArg(args, iface, handle, unit);
  // Filled by the probe, and read only when the probe reports a hit.
  Z_Vector hit;
  // A probe that misses gives no order and no wait.
  if (u && SurfaceBelow(UnitWaypoint(args, *iface, waypoint), hit))
    MoveUnit(args, *u, hit, MoveKind::kMove, run, wait, queue, plainMove);
}

// The unnamed flag between run and wait has no effect, but it must keep its place: without it
// every flag after it would be read one position off.
void UnitMoveWaypointAndClearArea(uint32_t handle, uint32_t unit, uint32_t waypoint, bool run, bool, bool wait,
                                  bool queue, bool plainMove) {
  ScriptArgs args("UnitMoveWaypointAndClearArea");
  BattleScriptInterface* iface = nullptr;
  Unit* u = LivingArg(args, iface, handle, unit);
  if (!u) return;
  const Z_Vector at = UnitWaypoint(args, *iface, waypoint);
  // Whatever stands where the mover is to stand is sent out of twice its
  // radius first.
  ClearAround(at, 2.0f * u->footprintRadius);
  // The wait covers the mover alone. Units sent away by ClearAround may still be walking when the
  // script goes on.
  MoveUnit(args, *u, at, MoveKind::kMove, run, wait, queue, plainMove);
}

void UnitMoveToUnit(uint32_t handle, uint32_t unit, uint32_t target, bool run, bool queue, bool plainMove) {
  ScriptArgs args("UnitMoveToUnit");
  if (!args.Caller(handle)) return;
  Unit* u = args.AnyUnit(unit);
  Unit* t = u ? args.AnyUnit(target) : nullptr;
  // The order gets the target's position at this moment and not its handle, so the unit does not
  // follow a target that walks on.
  if (t) UnitOrderPool::IssueMoveAt(u, t->position, FlagOf(plainMove), FlagOf(run), ModeOf(queue), kScriptMark);
}

void UnitMoveToBuilding(uint32_t handle, uint32_t unit, uint32_t building, bool run, bool queue, bool plainMove) {
  ScriptArgs args("UnitMoveToBuilding");
  BattleScriptInterface* iface = nullptr;
  Unit* u = LivingArg(args, iface, handle, unit);
  Building* b = u ? StandingBuilding(args, building) : nullptr;
  if (b) UnitOrderPool::IssueMoveAt(u, b->position, FlagOf(plainMove), FlagOf(run), ModeOf(queue), kScriptMark);
}

// A patrol order keeps no plain-move flag: its creator takes none.
void UnitPatrolToWaypoint(uint32_t handle, uint32_t unit, uint32_t waypoint, bool run, bool queue, bool) {
  ScriptArgs args("UnitPatrolToWaypoint");
  BattleScriptInterface* iface = nullptr;
  Unit* u = LivingArg(args, iface, handle, unit);
  if (!u) return;
  // Reset by hand here because patrols do not go through MoveUnit.
  u->scriptIdleAnimation = -1;
  UnitOrderPool::IssuePatrolAt(u, UnitWaypoint(args, *iface, waypoint), FlagOf(run), ModeOf(queue), kScriptMark);
}

void UnitPatrolToWaypointOnBuilding(uint32_t handle, uint32_t unit, uint32_t waypoint, bool run, bool queue, bool) {
  ScriptArgs args("UnitPatrolToWaypointOnBuilding");
  BattleScriptInterface* iface = nullptr;
  Unit* u = LivingArg(args, iface, handle, unit);
  Z_Vector hit;
  // The probe comes before any change, so a miss leaves both the held animation and the present
  // orders as they were.
  if (!u || !SurfaceBelow(UnitWaypoint(args, *iface, waypoint), hit)) return;
  u->scriptIdleAnimation = -1;
  UnitOrderPool::IssuePatrolAt(u, hit, FlagOf(run), ModeOf(queue), kScriptMark);
}

// ---- faces ----

void UnitFacePosition(uint32_t handle, uint32_t unit, float x, float y, bool wait) {
  ScriptArgs args("UnitFacePosition");
  BattleScriptInterface* iface = nullptr;
  Unit* u = LivingArg(args, iface, handle, unit);
  if (u && args.Finite(x, y, 0.0f, "position")) FaceUnitTo(args, *u, x, y, wait);
}

void UnitFaceWaypoint(uint32_t handle, uint32_t unit, uint32_t waypoint, bool wait) {
  ScriptArgs args("UnitFaceWaypoint");
  BattleScriptInterface* iface = nullptr;
  Unit* u = LivingArg(args, iface, handle, unit);
  if (!u) return;
  const Z_Vector at = UnitWaypoint(args, *iface, waypoint);
  FaceUnitTo(args, *u, at.x, at.y, wait);
}

void UnitFaceUnit(uint32_t handle, uint32_t unit, uint32_t target, bool wait) {
  ScriptArgs args("UnitFaceUnit");
  BattleScriptInterface* iface = nullptr;
  Unit* u = LivingArg(args, iface, handle, unit);
  Unit* t = u ? args.AnyUnit(target) : nullptr;
  // The point is fixed when the call is made. If the target walks on during the wait, the unit
  // still turns to where it stood.
  if (t) FaceUnitTo(args, *u, t->position.x, t->position.y, wait);
}

// ---- attacks ----

void UnitAttackUnit(uint32_t handle, uint32_t unit, uint32_t target, bool wait) {
  // The short form always runs, replaces the present orders and sets the plain-move flag.
  // UnitAdvAttackUnit leaves these choices to the script.
  AttackUnit("UnitAttackUnit", handle, unit, target, true, false, true, wait);
}

void UnitAdvAttackUnit(uint32_t handle, uint32_t unit, uint32_t target, bool run, bool queue, bool plainMove,
                       bool wait) {
  AttackUnit("UnitAdvAttackUnit", handle, unit, target, run, queue, plainMove, wait);
}

void UnitAttackBuilding(uint32_t handle, uint32_t unit, uint32_t building, bool wait) {
  // Fixed to the same choices as UnitAttackUnit: run, no queueing, plain move.
  AttackBuilding("UnitAttackBuilding", handle, unit, building, true, false, true, wait);
}

void UnitAdvAttackBuilding(uint32_t handle, uint32_t unit, uint32_t building, bool run, bool queue, bool plainMove,
                           bool wait) {
  AttackBuilding("UnitAdvAttackBuilding", handle, unit, building, run, queue, plainMove, wait);
}

// The wait flag is taken and not used.
void UnitAttackObject(uint32_t handle, uint32_t unit, uint32_t object, bool) {
  ScriptArgs args("UnitAttackObject");
  BattleScriptInterface* iface = nullptr;
  Unit* u = LivingArg(args, iface, handle, unit);
  // The target has to be a living object, and the order is then given the script's handle for it.
  if (!u || !args.LiveObject(object)) return;
  u->scriptIdleAnimation = -1;
  UnitOrderPool::IssueAttackObject(u, object, 1, 1, script_order_wait::kReplace, kScriptMark);
}

void UnitAttackPlayerUnit(uint32_t handle, uint32_t unit, int32_t player, bool queue) {
  ScriptArgs args("UnitAttackPlayerUnit");
  if (!args.Caller(handle)) return;
  Unit* u = args.AnyUnit(unit);
  // The player is checked before the cast to unsigned below, where -1 would turn into 4294967295.
  // When the search finds no unit of that player, no order is given and no fault is raised.
  if (!u || !args.Player(player)) return;
  // The player's unit nearest the attacker, however far, on the map's regions.
  if (Unit* t = BattleScriptInterface::ClosestPlayerUnit(u->position.x, u->position.y, static_cast<uint32_t>(player)))
    UnitOrderPool::IssueAttackUnit(u, t->GetHandle(), 1, 1, ModeOf(queue), kScriptMark);
}

// The script has no say in the flags here, and the attack always replaces what the ram was doing.
void BatteringRamAttackObject(uint32_t handle, uint32_t unit, uint32_t object) {
  ScriptArgs args("BatteringRamAttackObject");
  BattleScriptInterface* iface = nullptr;
  Unit* u = LivingArg(args, iface, handle, unit);
  if (u && args.LiveObject(object))
    UnitOrderPool::IssueBatteringRamAttack(u, object, 1, 0, script_order_wait::kReplace, kScriptMark);
}

// Plain move comes before run in this export, the reverse of the other exports that take both.
// Both are bools, so swapping them would go unnoticed by the compiler.
void UnitMineSuppliesObject(uint32_t handle, uint32_t unit, uint32_t object, bool plainMove, bool run) {
  ScriptArgs args("UnitMineSuppliesObject");
  BattleScriptInterface* iface = nullptr;
  Unit* u = LivingArg(args, iface, handle, unit);
  if (!u || !args.LiveObject(object)) return;
  u->scriptIdleAnimation = -1;
  UnitOrderPool::IssueMineSupplies(u, object, FlagOf(plainMove), FlagOf(run), script_order_wait::kReplace,
                                   kScriptMark);
}

// ---- guards and holding ground ----

void UnitGuardUnit(uint32_t handle, uint32_t unit, uint32_t target, bool run, bool queue) {
  ScriptArgs args("UnitGuardUnit");
  BattleScriptInterface* iface = nullptr;
  Unit* u = LivingArg(args, iface, handle, unit);
  // The guarded unit must be living, a stricter test than the one an attack target gets.
  Unit* t = u ? args.LiveUnit(target) : nullptr;
  // The 0 after the unit tells the pool that the handle is a unit's. UnitGuardBuilding passes 1 in
  // that place, and the two must match the handle given.
  if (t) UnitOrderPool::IssueGuardObject(u, 0, t->GetHandle(), 0, FlagOf(run), ModeOf(queue), kScriptMark);
}

void UnitGuardBuilding(uint32_t handle, uint32_t unit, uint32_t building, bool run, bool queue) {
  ScriptArgs args("UnitGuardBuilding");
  BattleScriptInterface* iface = nullptr;
  Unit* u = LivingArg(args, iface, handle, unit);
  if (u && StandingBuilding(args, building))
    UnitOrderPool::IssueGuardObject(u, 1, building, 0, FlagOf(run), ModeOf(queue), kScriptMark);
}

void UnitGuardLocation(uint32_t handle, uint32_t unit, float x, float y, bool run, bool queue) {
  ScriptArgs args("UnitGuardLocation");
  BattleScriptInterface* iface = nullptr;
  Unit* u = LivingArg(args, iface, handle, unit);
  if (u && args.Finite(x, y, 0.0f, "position"))
    UnitOrderPool::IssueGuardLocation(u, OnGround(x, y), 1, FlagOf(run), ModeOf(queue), kScriptMark);
}

void UnitGuardObject(uint32_t handle, uint32_t unit, uint32_t object, bool run, bool queue) {
  ScriptArgs args("UnitGuardObject");
  BattleScriptInterface* iface = nullptr;
  Unit* u = LivingArg(args, iface, handle, unit);
  // Guarding an object means guarding its place: the order holds the position and not the handle,
  // so it is not tied to what later becomes of the object.
  if (Object* o = u ? args.LiveObject(object) : nullptr)
    UnitOrderPool::IssueGuardLocation(u, o->position, 1, FlagOf(run), ModeOf(queue), kScriptMark);
}

void UnitGuardWaypoint(uint32_t handle, uint32_t unit, uint32_t waypoint, bool run, bool queue) {
  ScriptArgs args("UnitGuardWaypoint");
  BattleScriptInterface* iface = nullptr;
  if (Unit* u = LivingArg(args, iface, handle, unit))
    UnitOrderPool::IssueGuardLocation(u, UnitWaypoint(args, *iface, waypoint), 1, FlagOf(run), ModeOf(queue),
                                      kScriptMark);
}

void UnitStandGuard(uint32_t handle, uint32_t unit, bool run, bool queue) {
  ScriptArgs args("UnitStandGuard");
  BattleScriptInterface* iface = nullptr;
  // The place is read when the call is made. A queued guard therefore belongs to where the unit
  // stands now, not to where its earlier orders will leave it.
  if (Unit* u = LivingArg(args, iface, handle, unit))
    UnitOrderPool::IssueGuardLocation(u, u->position, 1, FlagOf(run), ModeOf(queue), kScriptMark);
}

void UnitStandGround(uint32_t handle, uint32_t unit, bool run, bool queue) {
  ScriptArgs args("UnitStandGround");
  BattleScriptInterface* iface = nullptr;
  if (Unit* u = LivingArg(args, iface, handle, unit))
    UnitOrderPool::IssueStandGround(u, 0, FlagOf(run), ModeOf(queue), kScriptMark);
}

// ---- buildings ----

void UnitGarrisonBuilding(uint32_t handle, uint32_t unit, uint32_t building, bool run, bool queue) {
  ScriptArgs args("UnitGarrisonBuilding");
  if (!args.Caller(handle)) return;
  Unit* u = args.AnyUnit(unit);
  Building* b = u ? args.LiveBuilding(building) : nullptr;
  if (!b) return;
  const BuildingTypeRecord* type = b->GetTypeRecord();
  // A type without a record is refused just like one that takes no garrison. The test comes before
  // the reset below, so a refused call changes nothing on the unit.
  if (!type || !type->garrisonFlag) return args.Fault("building type " + std::to_string(b->GetType()) + " takes no garrison");
  u->scriptIdleAnimation = -1;
  UnitOrderPool::IssueGarrisonBuilding(u, building, 1, FlagOf(run), ModeOf(queue), kScriptMark);
}

void UnitConstructBuilding(uint32_t handle, uint32_t unit, uint32_t building, bool run, bool queue, bool plainMove) {
  ScriptArgs args("UnitConstructBuilding");
  BattleScriptInterface* iface = nullptr;
  Unit* u = LivingArg(args, iface, handle, unit);
  // A building already destroyed is refused before the unit's held animation is touched.
  if (!u || !StandingBuilding(args, building)) return;
  u->scriptIdleAnimation = -1;
  UnitOrderPool::IssueConstructBuilding(u, building, FlagOf(plainMove), FlagOf(run), ModeOf(queue), kScriptMark);
}

void UnitPlaceWarpost(uint32_t handle, uint32_t unit, float x, float y, float degrees, bool run, bool queue,
                      bool plainMove) {
  ScriptArgs args("UnitPlaceWarpost");
  BattleScriptInterface* iface = nullptr;
  if (Unit* u = LivingArg(args, iface, handle, unit)) PlaceWarpost(args, *u, x, y, degrees, run, queue, plainMove);
}

void UnitPlaceWarpostAtWaypoint(uint32_t handle, uint32_t unit, uint32_t waypoint, float degrees, bool run,
                                bool queue, bool plainMove) {
  ScriptArgs args("UnitPlaceWarpostAtWaypoint");
  BattleScriptInterface* iface = nullptr;
  Unit* u = LivingArg(args, iface, handle, unit);
  if (!u) return;
  // Only x and y go further. PlaceWarpost finds the height again from the terrain, so the
  // waypoint's own height does not count.
  const Z_Vector at = UnitWaypoint(args, *iface, waypoint);
  PlaceWarpost(args, *u, at.x, at.y, degrees, run, queue, plainMove);
}

// ---- bombard ----

void UnitBombardLocation(uint32_t handle, uint32_t unit, float x, float y, float radius, bool flag, bool queue) {
  ScriptArgs args("UnitBombardLocation");
  BattleScriptInterface* iface = nullptr;
  if (Unit* u = LivingArg(args, iface, handle, unit)) Bombard(args, *u, x, y, radius, flag, queue);
}

void UnitBombardWaypoint(uint32_t handle, uint32_t unit, uint32_t waypoint, float radius, bool flag, bool queue) {
  ScriptArgs args("UnitBombardWaypoint");
  BattleScriptInterface* iface = nullptr;
  Unit* u = LivingArg(args, iface, handle, unit);
  if (!u) return;
  const Z_Vector at = UnitWaypoint(args, *iface, waypoint);
  // The waypoint goes through the same checks as a script's point, so one outside the map is
  // clamped as well.
  Bombard(args, *u, at.x, at.y, radius, flag, queue);
}

// ---- area orders ----

void UnitMoveAllUnitsInRadiusWaypoint(uint32_t handle, int32_t player, uint32_t waypoint, float radius,
                                      uint32_t target, bool run, bool plainMove) {
  ScriptArgs args("UnitMoveAllUnitsInRadiusWaypoint");
  BattleScriptInterface* iface = args.Caller(handle);
  // The interface is tested first, since the two waypoint lookups below use it.
  if (!iface || !AreaArgs(args, player, radius)) return;
  const Z_Vector centre = UnitWaypoint(args, *iface, waypoint);
  AreaOrder s;
  s.player = player;
  s.x = centre.x;
  s.y = centre.y;
  s.radiusSquared = radius * radius;
  // Every unit found is sent to this same point. Nothing here spreads them out around it.
  s.target = UnitWaypoint(args, *iface, target);
  s.run = FlagOf(run);
  s.plainMove = FlagOf(plainMove);
  // Squaring loses the sign: -5 gives 25 and would look like a valid circle, so a negative radius
  // has to be stopped here. The call then ends without an order or a fault.
  if (radius >= 0.0f) ForEachInArea(s, radius, &MoveUnitsToPosition);
}

void UnitStandGroundAllUnitsInRadiusWaypoint(uint32_t handle, int32_t player, uint32_t waypoint, float radius) {
  ScriptArgs args("UnitStandGroundAllUnitsInRadiusWaypoint");
  BattleScriptInterface* iface = args.Caller(handle);
  if (!iface || !AreaArgs(args, player, radius)) return;
  const Z_Vector centre = UnitWaypoint(args, *iface, waypoint);
  // Only the search fields are filled, because StandGroundUnits reads nothing else.
  AreaOrder s;
  s.player = player;
  s.x = centre.x;
  s.y = centre.y;
  s.radiusSquared = radius * radius;
  if (radius >= 0.0f) ForEachInArea(s, radius, &StandGroundUnits);
}

// ---- cinematic placement ----

void UnitPrepareUnitForFramedCinematicShot(uint32_t handle, uint32_t unit, uint32_t target, float distance,
                                           uint32_t start, bool run, bool freeSpot, bool queue, bool plainMove) {
  ScriptArgs args("UnitPrepareUnitForFramedCinematicShot");
  BattleScriptInterface* iface = args.Caller(handle);
  Unit* u = iface ? args.AnyUnit(unit) : nullptr;
  if (!u || !args.Finite(distance, "distance")) return;
  const Z_Vector goal = UnitWaypoint(args, *iface, target);
  // The distance is compared squared, so its sign needs the separate test: -10 would otherwise
  // count as 10. At a distance of 30, a unit 18 and 24 away gives 900 and is not inside, as the
  // comparison is strict. A distance of 0 always takes the jump.
  const float dx = u->position.x - goal.x, dy = u->position.y - goal.y;
  // Already in the shot: it only holds its ground.
  if (dx * dx + dy * dy < distance * distance && distance > 0.0f) {
    // The queue flag counts here too, so with it set the unit finishes its earlier orders before
    // it holds its ground.
    UnitOrderPool::IssueStandGround(u, FlagOf(plainMove), FlagOf(run), ModeOf(queue), kScriptMark);
    return;
  }
  // Otherwise it jumps to the start and walks into the shot from there.
  const Z_Vector from = UnitWaypoint(args, *iface, start);
  // The unit is lifted while it is still at its old place, before its position changes.
  LiftUnit(*u);
  u->SetPositionOnGround(from);
  // Comes after the jump because it looks for room around the start. Without the flag no search is
  // made and the unit is left exactly at the waypoint.
  if (freeSpot) Unit::PlaceUnitNearPosition(*u, from, kFramedShotFreeSpotRadius);
  // Has to come before the move. The other way round, the idle order would follow the one that is
  // to carry the unit into the shot.
  UnitOrderPool::IssueIdle(u);
  UnitOrderPool::IssueMoveAt(u, goal, FlagOf(plainMove), FlagOf(run), ModeOf(queue), kScriptMark);
}

}  // namespace script_exports
