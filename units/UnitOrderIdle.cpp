// The process steps of the orders that keep a unit where it belongs when
// nobody commands it: standing idle, guarding a unit, a building or a point,
// healing one patient until it is whole, and a creature's roaming. The
// automatic engagement of idle and guarding units runs before these steps
// (UnitOrder::Process); a guard only walks back to its post, the fighting is
// the engagement's. Idle and Roam never end by themselves.
#include <cstdint>

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/TimeUtil.h"
#include "foundation/Z_Random.h"
#include "foundation/Z_Truncate.h"
#include "foundation/Z_Vector.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectHandle.h"
#include "scene/SceneObject.h"
#include "scene/SynchronisedRandoms.h"
#include "units/CreatureAreaSet.h"
#include "units/Unit.h"
#include "units/UnitCombatServices.h"
#include "units/UnitManager.h"
#include "units/UnitMovementServices.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderPool.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"
#include "units/UnitSuborder.h"
#include "units/UnitSuborderPool.h"
#include "units/UnitTickServices.h"

namespace {

constexpr int32_t kOrderIdleAnimIdle = 35;
// Placement flags of a guard's post: buildings, units, objects, work spots,
// movement goals and attack spots.
constexpr uint32_t kPostFlags = 0x3f;
// A guard walks to a free point only when it is nearer the guarded point
// than the unit by this much (squared distances).
constexpr float kPostMargin = 9.0f;

void PopAndIdle(UnitOrderController& c) {
  c.PopFrontOrder(false);
  c.RequestAnimation(kOrderIdleAnimIdle, 0);
}

// A worker whose job the order changes leaves its job list for job 0.
void OrderIdleRefileWorker(Unit& u) {
  if (!u.IsWorker()) return;
  UnitManager::RemoveFromTypeList(&u);
  u.workerJob = 0;
  UnitManager::AddToTypeList(&u);
}

}  // namespace

// ---- shared by the heal order and the healing suborders ----

int32_t UnitOrder::HealIntervalMs(const Unit& healer) {
  // A NaN or out-of-range interval from the database must not become an
  // undefined conversion: it truncates to the indefinite value, which never
  // holds a heal back.
  return TruncateToInt(UnitCombatServices::Type(healer).healInterval * 1000.0f);
}

bool UnitOrder::HealIntervalRunning(const Unit& healer) {
  const uint32_t since = ElapsedGameTime(UnitServices::Now(), healer.orderController.lastHealTime);
  return static_cast<int64_t>(since) < static_cast<int64_t>(HealIntervalMs(healer));
}

// ---- orders ----

void UnitOrder::ProcessIdle() {
  if (!started) OrderIdleRefileWorker(*unit);
  if (controller->GetFrontSuborder()) return;
  UnitSuborderPool::PushStandIdle(unit, poolIndex);
}

void UnitOrder::ProcessGuardObject() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  const uint32_t guarded = GetDataBaseObjectID();
  bool gone;
  if (GetDataBaseObjectType() == 0) {
    const Unit* g = GetUnitByHandle(guarded);
    gone = !g || g->IsDeadOrDying();
  } else {
    const UnitOrderServices& o = UnitOrderServices::Get();
    gone = object_handle::KindOf(guarded) != object_handle::kBuilding || !FindObjectByHandle(guarded) ||
           (o.buildingDestroyed && o.buildingDestroyed(guarded));
  }
  if (gone) return PopAndIdle(c);
  if (started && c.GetFrontSuborder()) return;
  u.PlayAnimation(kOrderIdleAnimIdle, -1, UnitServices::Now(), false);
  UnitSuborderPool::PushStayNearObject(&u, GetDataBaseObjectType(), guarded, noAutoEngage, run, 2, poolIndex,
                                       scriptOrder);
  // The suborder keeps the flag as it was; from now on the engagement acts
  // for the guard.
  noAutoEngage = 0;
}

void UnitOrder::ProcessGuardLocation() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  const Z_Vector g{GetDataX(), GetDataY(), GetDataZ(), 1.0f};
  if (u.IsDeadOrDying()) {
    c.RemoveSuborder(nullptr);
    c.RequestAnimation(kOrderIdleAnimIdle, 0);
    return;
  }
  if (!u.canMove) {
    c.RequestAnimation(kOrderIdleAnimIdle, 0);
    u.FacePoint(g.x, g.y, true);
    return;
  }
  const float radius = UnitTickServices::Get().guardRadius ? UnitTickServices::Get().guardRadius() : 0.0f;
  const float d2 = Z_Vector::DistanceSquared(u.position, g);
  if (d2 < radius * radius) noAutoEngage = 0;
  if (started) {
    // The rest runs once every 21 ticks, in the unit's own phase.
    if (u.phase[1] != UnitManager::PhaseCounter(1)) return;
    uint32_t enemy = object_handle::kNone;
    bool building = false;
    if (u.FindGuardLocationTarget(enemy, building, g, radius)) return;
  }
  if (c.GetFrontSuborder()) return;
  Z_Vector post;
  if (!UnitMovementServices::FreeInCircles(u, g, radius, u.pathRequest.movementMask, kPostFlags, post)) {
    c.RequestAnimation(kOrderIdleAnimIdle, 0);
    if (!started) {
      const uint8_t engage = noAutoEngage, running = run, script = scriptOrder;
      c.CancelFrontOrder();
      UnitOrderPool::IssueMoveAt(&u, g, engage, running, 1, script);
    }
    return;
  }
  if (Z_Vector::DistanceSquared(g, post) + kPostMargin < d2) {
    UnitSuborderPool::PushMoveToLocation(&u, post, noAutoEngage, run, 1, poolIndex, scriptOrder);
  } else {
    c.RequestAnimation(kOrderIdleAnimIdle, 0);
  }
}

void UnitOrder::ProcessHealUnit() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  if (!started) OrderIdleRefileWorker(u);
  if (c.GetFrontSuborder()) return;
  Unit* patient = GetUnitByHandle(GetDataUnitID());
  if (u.IsHealer() && patient && !patient->IsDeadOrDying() && patient->canBeHealed &&
      patient->GetHealthFraction() < 1.0f) {
    if (HealIntervalRunning(u)) return;
    UnitSuborderPool::PushTendUnitOnUnit(&u, patient, noAutoEngage, run, 1, poolIndex, scriptOrder);
    return;
  }
  c.RemoveSuborder(nullptr);
  PopAndIdle(c);
}

void UnitOrder::ProcessRoam() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  // A type naming a gear index without a record describes no roaming: the
  // creature keeps its Roam order and stays where it is.
  const BattleGearTypeRecord* rec = u.unitType ? GetInnateBattleGearRecord(u.unitType->innateGear) : nullptr;
  if (!rec || !rec->present) return;
  const uint32_t now = UnitServices::Now();
  const bool pauses = rec->roamsWithoutPause == 0;
  // The pause is drawn only where it is used: each draw is lockstep state.
  auto pause = [rec]() -> int32_t {
    const int32_t base = rec->roamPauseBase;
    const int32_t s = rec->roamPauseSpread < base ? rec->roamPauseSpread : base;
    if (s <= 0) return base;
    Z_Random& r = *SynchronisedRandoms::PurposeAt(SynchronisedRandoms::kCreatures);
    const int32_t p = base + TruncateToInt(r.RangeFloat(static_cast<float>(-s), static_cast<float>(s)));
    return p > 0 ? p : 0;
  };
  if (c.GetFrontSuborder()) {
    // The pause counts from the end of the walk.
    if (pauses) u.nextRoamTime = now + static_cast<uint32_t>(pause());
    return;
  }
  if (u.HasSlowTurnGear()) {
    KeepCreatureOffMapEdge(u);
    if (c.GetFrontSuborder()) return;
  }
  if (rec->roams == 0) return;
  if (pauses && u.nextRoamTime >= now) return;
  Z_Vector destination;
  if (!ChooseCreatureRoamDestination(u, destination)) return;
  if (rec->airborne) UnitSuborderPool::PushRoamToPositionAt(&u, destination, 0, 0, 1, poolIndex, 0);
  else UnitSuborderPool::PushMoveSuborderAt(&u, destination, 0, 0, 1, poolIndex, 0);
  if (pauses) u.nextRoamTime = now + static_cast<uint32_t>(pause());
}
