#include "units/UnitGenerator.h"

#include "foundation/TimeUtil.h"
#include "scene/HandleLookups.h"
#include "scene/SceneObject.h"
#include "units/Unit.h"
#include "units/UnitGeneratorServices.h"
#include "units/UnitManager.h"
#include "units/UnitMovementServices.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderPool.h"
#include "units/UnitSuborder.h"

namespace {

// Order types and suborder types a generator's attack modes look for.
constexpr int32_t kGeneratorOrderAttackBuilding = 7;
constexpr int32_t kGeneratorOrderAttackUnit = 9;
constexpr int32_t kSuborderEngageUnit = 6;
constexpr int32_t kSuborderMoveCloserToUnit = 7;
constexpr int32_t kSuborderStrikeBuilding = 10;
constexpr int32_t kSuborderStrikeUnit = 12;
constexpr int32_t kSuborderStandIdle = 0;
constexpr uint32_t kGeneratorReplace = 1;
constexpr uint32_t kQueue = 0;
// The largest valid owner and unit type number.
constexpr uint32_t kGeneratorPlayers = 10;

Unit* GeneratorLiveUnit(ObjectHandle h) {
  Unit* u = GetUnitByHandle(h);
  return u && !u->IsDeadOrDying() ? u : nullptr;
}

bool ValidTargetPlayer(int32_t player) { return player >= 0 && player < static_cast<int32_t>(kGeneratorPlayers); }

// The script's seconds as whole milliseconds, at least one: an interval of 0
// would let a refill whose spawns make nothing loop for ever.
uint32_t IntervalOf(float seconds) {
  const uint32_t ms = SecondsToMilliseconds(seconds);
  return ms == 0 ? 1 : ms;
}

}  // namespace

UnitGenerator::UnitGenerator() { Reset(); }

void UnitGenerator::Reset() {
  transform.Identity();
  owner = unitType = extraValue = interval = refillThreshold = 0;
  active = spawning = 0;
  spawnClock = kIdleClock;
  SetMaxUnits(0);
  ClearMode();
}

void UnitGenerator::SetMaxUnits(uint32_t count) {
  maxUnits = count;
  // The list's node blocks follow the count, within sane bounds.
  const uint32_t block = count < 1 ? 1 : (count > kMaxBlock ? kMaxBlock : count);
  units.Reset(block, block);
}

void UnitGenerator::Set(const Z_Vector& spawnPoint, uint32_t newOwner, uint32_t type, uint32_t extra, float seconds,
                        uint32_t threshold, uint32_t count) {
  Reset();
  transform = Z_Matrix(spawnPoint);
  owner = newOwner;
  unitType = type;
  extraValue = extra;
  interval = IntervalOf(seconds);
  refillThreshold = threshold;
  SetMaxUnits(count);
}

void UnitGenerator::Start() { active = 1; }

void UnitGenerator::Stop() {
  active = 0;
  units.Clear();
  spawnClock = kIdleClock;
  spawning = 0;
}

void UnitGenerator::SetModeMoveWaypoint(const Z_Vector& point, uint8_t flagB, uint8_t flagA, bool append) {
  mode = kMoveAlongWaypoints;
  orderFlagB = flagB;
  orderFlagA = flagA;
  if (!append) waypoints.Clear();
  waypoints.AddTail(RoutePoint{point.x, point.y, point.z, flagB, flagA});
}

void UnitGenerator::SetModeAttack(int32_t attackMode, int32_t player, uint8_t flagB, uint8_t flagA) {
  mode = attackMode;
  targetPlayer = player;
  orderFlagB = flagB;
  orderFlagA = flagA;
}

void UnitGenerator::SetModeDefendWaypoint(const Z_Vector& point, float radius, uint8_t flagB, uint8_t flagA) {
  mode = kDefendWaypoint;
  waypoints.Clear();
  waypoints.AddTail(RoutePoint{point.x, point.y, point.z, flagB, flagA});
  defendRadius = radius;
  orderFlagB = flagB;
  orderFlagA = flagA;
}

void UnitGenerator::ClearMode() {
  mode = kNoMode;
  targetPlayer = -1;
  defendRadius = 0.0f;
  orderFlagB = orderFlagA = 0;
  if (waypoints.BlockCount() == 0) waypoints.Init(4, 4);
  waypoints.Clear();
}

Z_Vector UnitGenerator::SpawnPoint() const { return Z_Vector{transform.m[3][0], transform.m[3][1], transform.m[3][2], 1.0f}; }

void UnitGenerator::Update(uint32_t now) {
  if (!active) return;
  for (auto* n = units.Head(); n;) {
    auto* next = n->next;
    if (!GeneratorLiveUnit(n->value)) units.Remove(n);
    n = next;
  }
  if (units.Count() < refillThreshold) {
    if (!spawning) spawnClock = now;
    spawning = 1;
  }
  // One spawn per whole interval since the clock: a short interval catches
  // up several in one tick.
  // The tries are bounded by the unit slots (no more units can exist): a
  // clock far behind (a saved game's, with spawns that keep failing) skips
  // the intervals it cannot catch up instead of trying billions of times.
  const uint32_t step = interval ? interval : 1;
  uint32_t tries = 0;
  while (spawning) {
    if (units.Count() >= maxUnits) {
      spawning = 0;
      break;
    }
    if (ElapsedGameTime(now, spawnClock) < step) break;
    if (tries++ == kMaxSpawnTries) {
      spawnClock = now;
      break;
    }
    SpawnUnit();
  }
  if (mode >= kAttackPlayerUnits && mode <= kAttackPlayer) ApplyAttackMode();
  else if (mode == kDefendWaypoint) ApplyDefendMode();
}

void UnitGenerator::SpawnUnit() {
  spawnClock += interval ? interval : 1;
  Unit* u = UnitManager::CreateUnit(transform, static_cast<int32_t>(owner), static_cast<int32_t>(unitType), 1.0f, -1,
                                    true, false);
  if (!u) return;
  if (!Unit::PlaceUnitNearPosition(*u, SpawnPoint(), kPlacementRadius)) {
    // No room: the unit goes again at once and its owner gets its population back.
    u->ReleaseOwnerPopulation();
    UnitManager::DestroyUnit(u);
    return;
  }
  units.AddTail(u->handle);
  if (mode == kMoveAlongWaypoints || mode == kDefendWaypoint) SendAlongWaypoints(*u);
}

void UnitGenerator::SendAlongWaypoints(Unit& unit) const {
  if (unit.IsDeadOrDying()) return;
  bool first = true;
  for (auto* n = waypoints.Head(); n; n = n->next) {
    const RoutePoint& p = n->value;
    UnitOrderPool::IssueMove(&unit, p.x, p.y, p.z, p.firstFlag, p.secondFlag, first ? kGeneratorReplace : kQueue, 0);
    first = false;
  }
}

void UnitGenerator::ApplyAttackMode() {
  if (!ValidTargetPlayer(targetPlayer)) return;
  for (auto* n = units.Head(); n; n = n->next) {
    Unit* u = GeneratorLiveUnit(n->value);
    if (!u) continue;
    const UnitOrderController& c = u->orderController;
    if (c.HasOrderOfType(kGeneratorOrderAttackBuilding) || c.HasOrderOfType(kGeneratorOrderAttackUnit) ||
        c.HasSuborderOfType(kSuborderStrikeBuilding) || c.HasSuborderOfType(kSuborderStrikeUnit) ||
        c.HasSuborderOfType(kSuborderEngageUnit) || c.HasSuborderOfType(kSuborderMoveCloserToUnit))
      continue;
    const Unit* unitTarget = nullptr;
    const SceneObject* buildingTarget = nullptr;
    if (mode != kAttackPlayerBuildings)
      unitTarget = UnitManager::FindNearestAttackableUnit(targetPlayer, u->position, u, nullptr);
    if (mode != kAttackPlayerUnits && !unitTarget)
      buildingTarget = UnitGeneratorServices::NearestBuilding(targetPlayer, u->position);
    if (unitTarget) {
      if (UnitMovementServices::Reachable(*u, unitTarget->position))
        UnitOrderPool::IssueAttackUnitOnObject(u, unitTarget, orderFlagA, orderFlagB, kGeneratorReplace, 0);
    } else if (buildingTarget) {
      if (UnitMovementServices::Reachable(*u, buildingTarget->position))
        UnitOrderPool::IssueAttackBuildingOnObject(u, buildingTarget, orderFlagA, orderFlagB, kGeneratorReplace, 0);
    }
  }
}

void UnitGenerator::ApplyDefendMode() {
  const auto* point = waypoints.Head();
  if (!point) return;
  // While any of the units fights in melee the others stay to help.
  for (auto* n = units.Head(); n; n = n->next)
    if (Unit* u = GeneratorLiveUnit(n->value); u && u->meleeAttackers.Count() != 0) return;
  const Z_Vector at{point->value.x, point->value.y, point->value.z, 1.0f};
  const float r2 = defendRadius * defendRadius;
  for (auto* n = units.Head(); n; n = n->next) {
    Unit* u = GeneratorLiveUnit(n->value);
    // Standing idle, or with nothing at all to do yet.
    const UnitSuborder* front = u ? u->orderController.GetFrontSuborder() : nullptr;
    if (!u || (front && front->type != kSuborderStandIdle)) continue;
    const float dx = u->position.x - at.x, dy = u->position.y - at.y;
    if (dx * dx + dy * dy > r2) UnitOrderPool::IssueMoveAt(u, at, orderFlagA, orderFlagB, kGeneratorReplace, 0);
  }
}

