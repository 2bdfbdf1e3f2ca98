// The process steps of the orders that tie a unit to a building: a builder
// places, pays for and raises a new building or works on a standing one
// until it is complete and whole; a freshly made unit walks out of its
// building; a unit goes into a building as its garrison. The work itself and
// the entering are suborders; these steps decide what comes next each time
// the suborder queue is empty.
#include <cmath>

#include "foundation/Z_AxisBox.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Rect.h"
#include "foundation/Z_Vector.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "units/Unit.h"
#include "units/UnitCombatServices.h"
#include "units/UnitConstructionServices.h"
#include "units/UnitManager.h"
#include "units/UnitMovementServices.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderPool.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"
#include "units/UnitSuborderPool.h"

namespace {

constexpr int32_t kOrderConstructionAnimIdle = 35;
constexpr int32_t kBuilderJob = 1;
constexpr uint32_t kOrderConstructionNone = 0xFFFFFFFFu;
constexpr uint32_t kOrderConstructionAllSiteFlags = 0xFFFFFFFFu;
// Placement flags: buildings, units, objects and work spots; with the
// movement goals.
constexpr uint32_t kClearSiteFlags = 0x27;
constexpr uint32_t kWorkSpotFlags = 0x2f;
constexpr uint32_t kExitFlags = 5;
constexpr float kClearSiteRadius = 35.0f;
constexpr float kExitSearchRadius = 35.0f;
constexpr float kAtSpotSquared = 1.0f;
constexpr float kOrderConstructionSamePoint = 0.00000001f;
// The most units a new building's site is cleared of at once.
constexpr uint32_t kMaxSiteUnits = 1000;

using OrderConstructionConstruction = UnitConstructionServices;

void OrderConstructionEndByCancel(UnitOrderController& c) {
  c.CancelFrontOrder();
  c.RequestAnimation(kOrderConstructionAnimIdle, 0);
}

void OrderConstructionPopIdle(UnitOrderController& c) {
  c.PopFrontOrder(false);
  c.RequestAnimation(kOrderConstructionAnimIdle, 0);
}

void OrderConstructionReleaseBuildingSlot(Unit& u) {
  if (UnitOrderServices::Get().releaseBuildingSlot) UnitOrderServices::Get().releaseBuildingSlot(u);
}

bool OrderConstructionSeesPoint(int32_t player, float x, float y) {
  const UnitOrderServices& o = UnitOrderServices::Get();
  return !o.playerSeesPoint || o.playerSeesPoint(player, x, y);
}

float OrderConstructionPlanarDistanceSquared(const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

bool Same(float a, float b) { return std::fabs(a - b) <= kOrderConstructionSamePoint; }

// The heading of a placement: the angle of its rotation about its axis,
// negated when the axis points down.
float OrderConstructionHeading(const Z_Matrix& m) {
  float angle = 0.0f;
  Z_Vector axis{0.0f, 0.0f, 1.0f, 0.0f};
  Z_Matrix::GetAxisAngle(m, angle, axis);
  return axis.z < 0.0f ? -angle : angle;
}

struct SiteUnits {
  Unit* units[kMaxSiteUnits];
  uint32_t count = 0;
};

}  // namespace

// The unit-index filter of the site clearing: every unit found joins the
// list, its dynamic-obstacle footprint taken away first.
bool CollectUnitInRect(uint32_t value, void* user) {
  SiteUnits& list = *static_cast<SiteUnits*>(user);
  Unit* u = GetUnitSlotByHandle((value & object_handle::kSlotMask) |
                                (object_handle::kUnit << object_handle::kKindShift));
  if (!u || u->IsFree()) return true;
  if (list.count >= kMaxSiteUnits) return false;
  u->UnregisterFootprint();
  list.units[list.count++] = u;
  return true;
}

void UnitOrder::ProcessConstructBuilding() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  if (!started && u.CanConstructBuildings()) {
    UnitManager::RemoveFromTypeList(&u);
    u.workerJob = kBuilderJob;
    UnitManager::AddToTypeList(&u);
  }
  if (c.GetFrontSuborder()) return;
  OrderConstructionReleaseBuildingSlot(u);
  const OrderConstructionConstruction& s = OrderConstructionConstruction::Get();
  const uint32_t buildingType = GetDataBuildingType();
  uint32_t id = GetDataBuildingID();

  if (id == kOrderConstructionNone) {
    // The type may come from a peer's command or a script: one without a
    // record, a model or a footprint point is no more buildable than one
    // workers may not build.
    OrderConstructionConstruction::TypeSite type;
    if (!s.typeSite || !s.typeSite(buildingType, type) || !type.constructible || !type.hasFootprint)
      return OrderConstructionEndByCancel(c);
    Z_Matrix placement;
    GetDataMatrix(placement);
    const float x = placement.m[3][0], y = placement.m[3][1];
    const Z_Vector site{x, y, UnitServices::TerrainHeight(x, y), 1.0f};
    const float heading = OrderConstructionHeading(placement);
    const float ex = std::fabs(type.halfExtents.x), ey = std::fabs(type.halfExtents.y);
    const float e = (ex > ey ? ex : ey) + 1.0f;
    const Z_Vector box{e, e, std::fabs(type.halfExtents.z), 0.0f};

    if (!OrderConstructionSeesPoint(u.owner, x - e, y - e) || !OrderConstructionSeesPoint(u.owner, x + e, y + e) ||
        !OrderConstructionSeesPoint(u.owner, x - e, y + e) || !OrderConstructionSeesPoint(u.owner, x + e, y - e)) {
      // The scouting walk ends at once short of a site the builder cannot
      // reach, and the order would send it again every tick without end.
      if (!UnitMovementServices::Reachable(u, site)) return OrderConstructionEndByCancel(c);
      UnitSuborderPool::PushScoutBuildSite(&u, buildingType, placement, noAutoEngage, run, 1, poolIndex,
                                           scriptOrder);
      return;
    }
    if (!s.placementValid || !s.placementValid(buildingType, u.owner, site, heading, box)) {
      // Another builder may have placed the same type here this very tick:
      // this one joins it.
      int32_t standingType = -1;
      const uint32_t standing = s.buildingAt ? s.buildingAt(x, y, standingType) : kOrderConstructionNone;
      if (standing != kOrderConstructionNone && standingType >= 0 && uint32_t(standingType) == buildingType)
        return SetDataBuildingID(standing);
      return OrderConstructionEndByCancel(c);
    }
    if (!s.payForBuilding || !s.payForBuilding(u.owner, buildingType)) return OrderConstructionEndByCancel(c);
    Z_Quaternion rotation;
    Z_Matrix::GetRotation(placement, rotation);
    const uint32_t created = s.createBuilding ? s.createBuilding(buildingType, u.owner, site, rotation, u.groupTag)
                                              : kOrderConstructionNone;
    // Paid and not made (a full pool): the order ends as an invalid site would.
    if (created == kOrderConstructionNone) return OrderConstructionEndByCancel(c);

    // Everyone on the site steps off it, the builder too.
    if (const SceneObject* b = FindObjectByHandle(created)) {
      Z_AxisBox bounds;
      b->GetBounds(bounds);
      const Z_Rect rect(bounds.centre.x - bounds.halfExtents.x, bounds.centre.y - bounds.halfExtents.y,
                        bounds.centre.x + bounds.halfExtents.x, bounds.centre.y + bounds.halfExtents.y);
      ObjectIntervalIndex& index = SpatialIndexes::Get(SpatialIndexes::kUnits);
      static SiteUnits list;
      list.count = 0;
      if (index.IsSetUp()) index.ForEachInRect(CollectUnitInRect, &list, rect, true);
      const UnitMovementServices& m = UnitMovementServices::Get();
      for (uint32_t i = 0; i < list.count; ++i) {
        Unit& v = *list.units[i];
        // Without a free spot the goal is the last candidate tried, at the
        // edge of the search.
        Z_Vector goal = v.position;
        if (m.findFreeNearFor)
          m.findFreeNearFor(v.position, v.footprintRadius, kClearSiteRadius, v.pathRequest.movementMask,
                            kClearSiteFlags, &v, goal);
        UnitSuborderPool::PushMoveSuborderAt(&v, goal, 1, 1, 2, poolIndex, 0);
      }
    }
    if (s.moveRallyPointsOut) s.moveRallyPointsOut(created);
    SetDataBuildingID(created);
    return;
  }

  OrderConstructionConstruction::BuildingState b;
  if (!OrderConstructionConstruction::State(id, b) || b.destroyed || !b.constructible || !UnitServices::Allied(b.owner, u.owner))
    return OrderConstructionEndByCancel(c);
  if (b.state == 1 && b.hitPointFraction >= 1.0f) {
    const uint8_t nae = noAutoEngage, r = run, so = scriptOrder;
    OrderConstructionPopIdle(c);
    const Z_List<UnitOrder>& orders = c.Orders();
    const bool idleOnly = orders.Count() == 1 && orders.Head() && IsIdleLike(orders.Head()->value->type);
    const bool computer = UnitCombatServices::Get().isComputerPlayer &&
                          UnitCombatServices::Get().isComputerPlayer(u.owner);
    if (!idleOnly || computer) return;
    const SceneObject* building = FindObjectByHandle(id);
    if (b.mine) {
      UnitOrderPool::IssueMineSuppliesFromBuilding(&u, building, nae, r, 1, so);
    } else if (b.farm) {
      UnitOrderPool::IssueHarvestOnObject(&u, building, nae, r, 1, so);
    } else if (s.nearestOwnUnfinished) {
      const uint32_t next = s.nearestOwnUnfinished(u, u.GetSightRange());
      OrderConstructionConstruction::BuildingState n;
      if (next != kOrderConstructionNone && OrderConstructionConstruction::State(next, n) && !n.destroyed)
        UnitOrderPool::IssueConstructBuilding(&u, next, nae, r, 1, so);
    }
    return;
  }
  int32_t slot = 0;
  bool melee = false;
  Z_Vector spot{0.0f, 0.0f, 0.0f, 1.0f};
  if (!u.FindAttackSpotVsBuilding(id, slot, spot, melee, kOrderConstructionAllSiteFlags)) return OrderConstructionEndByCancel(c);
  int32_t freeSlot = -1;
  Z_Vector slotAt{0.0f, 0.0f, 0.0f, 1.0f};
  const bool atFreeSlot = s.nearestFreeWorkSlot && s.nearestFreeWorkSlot(id, u.position, freeSlot, slotAt) &&
                          OrderConstructionPlanarDistanceSquared(u.position, slotAt) < kAtSpotSquared;
  if (atFreeSlot || OrderConstructionPlanarDistanceSquared(u.position, spot) < kAtSpotSquared) {
    UnitSuborderPool::PushWorkOnBuilding(&u, id, noAutoEngage, run, 1, poolIndex, scriptOrder);
    return;
  }
  UnitSuborderPool::PushMoveToBuilding(&u, id, spot, uint32_t(slot), kWorkSpotFlags, u.footprintRadius, noAutoEngage,
                                       run, 1, poolIndex, scriptOrder);
}

void UnitOrder::ProcessLeaveProductionBuilding() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  // The order walks the unit along its own path and gives way to any suborder.
  if (c.GetFrontSuborder()) return OrderConstructionEndByCancel(c);
  const Z_Vector target{GetDataX(), GetDataY(), GetDataZ(), 1.0f};
  const Z_Vector& p = u.position;
  if (!started && Same(p.x, target.x) && Same(p.y, target.y) && Same(p.z, target.z)) return OrderConstructionEndByCancel(c);
  if (!UnitMovementServices::Reachable(u, target)) return OrderConstructionEndByCancel(c);
  if (std::sqrt(Z_Vector::DistanceSquared(target, p)) <= u.footprintRadius &&
      UnitMovementServices::ClearOfObjects(p)) {
    c.PopFrontOrder(false);
    return;
  }
  if (u.path) {
    u.FollowPath(true, run != 0, false);
    return;
  }
  const UnitMovementServices& m = UnitMovementServices::Get();
  Z_Vector free = target;
  if (!m.findFreeInCircles || !m.findFreeInCircles(target, 0.1f * u.footprintRadius, 0.0f, kExitSearchRadius,
                                                    u.pathRequest.movementMask, kExitFlags, &u, true, free))
    return OrderConstructionEndByCancel(c);
  u.CreatePath(p, free);
  u.ReserveWorkSpot(free);
  SetDataX(free.x);
  SetDataY(free.y);
  SetDataZ(free.z);
}

void UnitOrder::FinishLeaveProductionBuilding() {
  if (UnitOrderServices::Get().releasePath) UnitOrderServices::Get().releasePath(*unit);
  else unit->ReleasePath();
  unit->ReleaseReservation(Unit::kWorkSpot);
}

void UnitOrder::ProcessGarrisonBuilding() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  if (c.GetFrontSuborder()) return;
  const uint32_t id = GetDataBuildingID();
  OrderConstructionConstruction::BuildingState b;
  const OrderConstructionConstruction& s = OrderConstructionConstruction::Get();
  if (!OrderConstructionConstruction::State(id, b) || b.destroyed || !s.canGarrison || !s.canGarrison(id, u)) return OrderConstructionPopIdle(c);
  UnitSuborderPool::PushEnterBuilding(&u, id, noAutoEngage, run, 1, poolIndex, scriptOrder);
}
