// A worker sent to a load lying on the ground (ReturnCargo) and the warpost
// builder raising a warpost (PlaceWarpost).
#include <cmath>

#include "foundation/TimeUtil.h"
#include "foundation/Z_ArcCos.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "units/DifficultyScaling.h"
#include "units/Unit.h"
#include "units/UnitAreaQuery.h"
#include "units/UnitEconomyServices.h"
#include "units/UnitManager.h"
#include "units/UnitMovementServices.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderPool.h"
#include "units/UnitOrderServices.h"
#include "units/UnitSuborder.h"
#include "units/UnitSuborderPool.h"

namespace {

using OrderCargoEconomy = UnitEconomyServices;
constexpr uint32_t kOrderCargoNone = OrderCargoEconomy::kNone;
constexpr int32_t kReturnCargo = 16, kPlaceWarpost = 15, kWarpostBuilder = 50, kWarpostType = 1;
constexpr int32_t kCargoJob = 2;
constexpr int32_t kOrderCargoAnimIdle = 35, kAnimBuild = 90;
constexpr int32_t kMoveToPositionSuborder = 4;
// The two masks differ only in bit 0x20: it counts when looking for room for a unit sent off the
// site or checking a load's position, but not for the builder's own approach.
constexpr uint32_t kFreeFlags = 0x2f, kApproachFlags = 0xf;
constexpr float kRepeatTolerance = 0.01f;
constexpr float kClearingMaxRadius = 35.0f;

UnitEconomyServices& OrderCargoS() { return UnitEconomyServices::Get(); }

bool IsFoodSack(int32_t type) { return type == 33 || type == 34; }
bool IsOrePile(int32_t type) { return type == 286 || type == 287; }

// A service that is not installed reads as no drop-off at all, so callers need only test for
// kOrderCargoNone.
uint32_t NearestDropOff(const Unit& u, int32_t kind) {
  return OrderCargoS().nearestDropOff ? OrderCargoS().nearestDropOff(u, kind) : kOrderCargoNone;
}

// The order taking over a load at the unit's feet: the nearest harvest
// drop-off gets a Harvest order, an ore pile the nearest supplies drop-off's
// MineSupplies, else the nearest supply object's.
void HandOverLoad(Unit& u, bool food, uint8_t noAutoEngage, uint8_t run, uint32_t mode, uint8_t scriptOrder) {
  if (food) {
    // Food has no second choice as ore does: without a harvest drop-off no order is issued.
    const uint32_t dropOff = NearestDropOff(u, OrderCargoEconomy::kHarvestDropOff);
    if (dropOff != kOrderCargoNone) UnitOrderPool::IssueHarvest(&u, dropOff, noAutoEngage, run, mode, scriptOrder);
    return;
  }
  const uint32_t dropOff = NearestDropOff(u, OrderCargoEconomy::kSuppliesDropOff);
  if (dropOff != kOrderCargoNone) {
    UnitOrderPool::IssueMineSuppliesFromBuildingID(&u, dropOff, noAutoEngage, run, mode, scriptOrder);
    return;
  }
  const uint32_t supply = OrderCargoS().nearestSupplyObject ? OrderCargoS().nearestSupplyObject(u) : kOrderCargoNone;
  if (supply != kOrderCargoNone) UnitOrderPool::IssueMineSupplies(&u, supply, noAutoEngage, run, mode, scriptOrder);
}

using OrderCargoRepeatTest = bool (*)(const UnitOrder& front, const UnitOrder& order);

// The repeat path of the issue pattern: in mode 1, a front order of the same
// type issued at most 2000 ms before with a matching target is cancelled and
// the new one replaces the queue. Otherwise the usual hand-over.
void OrderCargoQueue(UnitOrder* o, uint32_t mode, OrderCargoRepeatTest repeat, void (*carryOver)(UnitOrder& from, UnitOrder& to)) {
  UnitOrderController& c = o->unit->orderController;
  UnitOrder* front = c.GetFrontOrder();
  // The repeat test compares stored targets, so the new record must be filled before it comes
  // here. A front order stamped 10000 still counts as repeated by one stamped 12000, but not by
  // one stamped 12001.
  if (mode == 1 && front && front->type == o->type &&
      ElapsedGameTime(o->issueTime, front->issueTime) <= UnitOrderPool::kRepeatMs && repeat(*front, *o)) {
    // The carry-over has to precede the cancel: the front record must still hold its data, and its
    // paid mark must be gone before the order ends.
    if (carryOver) carryOver(*front, *o);
    c.CancelFrontOrder();
    c.ReplaceOrders(o);
    return;
  }
  UnitOrderPool::HandOver(o, mode, false, false);
}

UnitOrder* OrderCargoBegin(Unit* unit, int32_t type, uint8_t noAutoEngage, uint8_t run, uint8_t scriptOrder) {
  if (!unit) return nullptr;
  UnitOrder* o = UnitOrderPool::Take();
  if (!o) return nullptr;
  // The type goes in before any data setter runs, because the accessors reject members the type
  // does not hold. Init then stamps the issue time that OrderCargoQueue compares.
  o->type = type;
  o->Init(unit, noAutoEngage, run, scriptOrder);
  return o;
}

Z_Vector PlacementPosition(const UnitOrder& o) {
  Z_Matrix m;
  o.GetDataMatrix(m);
  // The translation sits in the fourth row of the matrix.
  return Z_Vector{m.m[3][0], m.m[3][1], m.m[3][2], 1.0f};
}

// The warpost's heading: the rotation's angle about its axis, negated for an
// axis pointing down.
float PlacementHeading(const UnitOrder& o) {
  Z_Matrix m;
  o.GetDataMatrix(m);
  Z_Quaternion q;
  Z_Matrix::GetRotation(m, q);
  // Rounding can leave w slightly outside -1..1, where the arc cosine is undefined, so it is
  // clamped first.
  const float w = q.w > 1.0f ? 1.0f : q.w < -1.0f ? -1.0f : q.w;
  // The quaternion holds the cosine of half the angle, hence the doubling: w = 0.7071 gives a
  // quarter turn, and with z = -0.7071 the same quarter turn counts negative.
  const float angle = 2.0f * ArcCos(w);
  return q.z < 0.0f ? -angle : angle;
}

// Only the position counts, each axis on its own and strictly below the tolerance. An order at the
// same place with another rotation is therefore still a repeat, and the new rotation is the one
// kept.
bool SamePlacement(const UnitOrder& front, const UnitOrder& order) {
  const Z_Vector a = PlacementPosition(front), b = PlacementPosition(order);
  return std::fabs(a.x - b.x) < kRepeatTolerance && std::fabs(a.y - b.y) < kRepeatTolerance &&
         std::fabs(a.z - b.z) < kRepeatTolerance;
}

bool SameCargo(const UnitOrder& front, const UnitOrder& order) {
  return front.GetDataObjectID() == order.GetDataObjectID();
}

// A repeated warpost order carries on the running one: the site stays
// cleared and what was paid moves with it, so the cancelled order neither
// refunds it nor does the new one pay again.
void CarryOverWarpost(UnitOrder& from, UnitOrder& to) {
  // With started copied, the new order does not clear the site a second time; with step copied, it
  // does not pay a second time.
  to.started = from.started;
  to.step = from.step;
  for (int i = 0; i < 3; ++i) {
    // Only the three paid words move. The new order's placement, in the seven words before them,
    // stays its own.
    to.data[UnitOrder::kWarpostPaidWord + i] = from.data[UnitOrder::kWarpostPaidWord + i];
    from.data[UnitOrder::kWarpostPaidWord + i] = 0;
  }
  // A zero step makes FinishPlaceWarpost return at once for the old order.
  from.step = 0;
}

float OrderCargoDistance3(const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void OrderCargoRefileWorker(Unit& u, int32_t job) {
  if (!u.IsWorker()) return;
  // The job changes only while the worker is off the list, so it is taken off under the old job
  // and filed again under the new one.
  UnitManager::RemoveFromTypeList(&u);
  u.workerJob = job;
  UnitManager::AddToTypeList(&u);
}

}  // namespace

// ---- ReturnCargo ----

void UnitOrderPool::IssueReturnCargo(Unit* unit, uint32_t object, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                     uint8_t scriptOrder) {
  if (!unit) return;
  OrderCargoEconomy::Resource cargo;
  // All refusals come before any record is taken or cargo dropped, so a refused call leaves the
  // unit's orders and load as they were.
  if (!OrderCargoEconomy::Object(object, cargo) || !OrderCargoS().unitCanWorkAt || !OrderCargoS().unitCanWorkAt(*unit, object)) return;
  const bool sack = IsFoodSack(cargo.type), pile = IsOrePile(cargo.type);
  // A worker already loaded with the same kind is sent to deliver instead; a load of the other
  // kind is dropped so that it can take the new one. A target that is neither sack nor pile leaves
  // the load alone.
  if (unit->IsCarryingHarvest()) {
    if (sack) {
      // Its own food goes to a drop-off first.
      const uint32_t dropOff = NearestDropOff(*unit, OrderCargoEconomy::kHarvestDropOff);
      if (dropOff != kOrderCargoNone) IssueHarvest(unit, dropOff, noAutoEngage, run, mode, scriptOrder);
      return;
    }
    if (pile) unit->DropCargo();
  } else if (unit->IsCarryingMinedSupplies()) {
    if (pile) {
      const uint32_t dropOff = NearestDropOff(*unit, OrderCargoEconomy::kSuppliesDropOff);
      if (dropOff != kOrderCargoNone) return IssueMineSuppliesFromBuildingID(unit, dropOff, noAutoEngage, run, mode, scriptOrder);
      const uint32_t supply = OrderCargoS().nearestSupplyObject ? OrderCargoS().nearestSupplyObject(*unit) : kOrderCargoNone;
      // With neither a drop-off nor a supply object to go to, control falls through and the worker
      // is sent to the pile with its ore still in hand. Food differs: there the call ends without
      // an order.
      if (supply != kOrderCargoNone) return IssueMineSupplies(unit, supply, noAutoEngage, run, mode, scriptOrder);
    } else if (sack) {
      unit->DropCargo();
    }
  }
  UnitOrder* o = OrderCargoBegin(unit, kReturnCargo, noAutoEngage, run, scriptOrder);
  if (!o) return;
  o->SetDataObjectID(object);
  OrderCargoQueue(o, mode, &SameCargo, nullptr);
}

// Runs as a loop over the suborder queue: while a walk is queued it waits, and once the queue is
// empty it looks the load up anew and either walks, gives up or hands over to an economy order.
void UnitOrder::ProcessReturnCargo() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  if (!started) OrderCargoRefileWorker(u, kCargoJob);
  if (c.GetFrontSuborder()) return;
  const uint32_t id = GetDataObjectID();
  OrderCargoEconomy::Resource cargo;
  if (!OrderCargoEconomy::Object(id, cargo)) {
    c.PopFrontOrder(false);
    c.RequestAnimation(kOrderCargoAnimIdle, 0);
    return;
  }
  if (cargo.destroyed) {
    // The flags are copied before the pop, since the record may be handed out again once the order
    // has left the queue. The load's position is already in a local copy.
    const uint8_t a = noAutoEngage, r = run, so = scriptOrder;
    c.PopFrontOrder(false);
    UnitOrderPool::IssueMove(&u, cargo.position, a, r, 2, so);
    return;
  }
  // Comes before the distance test, so the slot is taken while the worker is still on its way.
  // FinishReturnCargo lets it go.
  if (UnitOrderServices::Get().attachToObjectSlot) UnitOrderServices::Get().attachToObjectSlot(u, id, kOrderCargoNone);
  // Arrival is measured in three dimensions against the worker's own footprint: with a radius of
  // 1.5, a load exactly 1.5 away counts as reached.
  if (OrderCargoDistance3(u.position, cargo.position) > u.footprintRadius) {
    // The walk leads to the load's exact position, so that very point must have room for the
    // worker; otherwise the order ends in idle.
    if (UnitMovementServices::PlacementFree(u, cargo.position, kFreeFlags)) {
      UnitSuborderPool::PushMoveToLocation(&u, cargo.position, noAutoEngage, run, 1, poolIndex, noAutoEngage);
    } else {
      c.PopFrontOrder(false);
      c.RequestAnimation(kOrderCargoAnimIdle, 0);
    }
    return;
  }
  if (cargo.inactive || cargo.amount <= 0.0f) return;
  if (!IsFoodSack(cargo.type) && !IsOrePile(cargo.type)) return;
  const uint8_t a = noAutoEngage, r = run, so = scriptOrder;
  c.PopFrontOrder(false);
  // The load is not taken up here; the order issued now carries on with it. The pop comes first so
  // that this order is out of the queue by then.
  HandOverLoad(u, IsFoodSack(cargo.type), a, r, 2, so);
}

void UnitOrder::FinishReturnCargo() {
  unit->PlayAnimation(kOrderCargoAnimIdle, -1, 0, false);
  if (UnitOrderServices::Get().releaseObjectSlot) UnitOrderServices::Get().releaseObjectSlot(*unit);
}

// ---- PlaceWarpost ----

void UnitOrderPool::IssuePlaceWarpost(Unit* unit, const Z_Matrix& placement, uint8_t noAutoEngage, uint8_t run,
                                      uint32_t mode, uint8_t scriptOrder) {
  if (!unit || unit->typeId != kWarpostBuilder) return;
  UnitOrder* o = OrderCargoBegin(unit, kPlaceWarpost, noAutoEngage, run, scriptOrder);
  if (!o) return;
  o->SetDataMatrix(placement);
  // Step 0 means nothing is paid yet. CarryOverWarpost may overwrite it when this order repeats a
  // running one.
  o->step = 0;
  OrderCargoQueue(o, mode, &SamePlacement, &CarryOverWarpost);
}

// Goes through its stages by the state it finds: site still valid, site cleared, builder close
// enough, cost paid, building animation played. Each tick starts again from the validity test, so
// a site that becomes invalid stops the order at a later stage too.
void UnitOrder::ProcessPlaceWarpost() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  const UnitSuborder* front = c.GetFrontSuborder();
  // Only a move to a position holds the step back; with another kind of suborder in front the
  // checks below still run.
  if (front && front->type == kMoveToPositionSuborder) return;
  const Z_Vector site = PlacementPosition(*this);
  float hx = 0.0f, hy = 0.0f, hz = 0.0f;
  if (OrderCargoS().warpostHalfExtents) OrderCargoS().warpostHalfExtents(hx, hy, hz);
  // The validity test gets a square: the longer half extent plus a margin of 1, so half extents of
  // 3 and 4 give 5.
  const float halfXY = (hx > hy ? hx : hy) + 1.0f;
  if (OrderCargoS().warpostPlacementValid && !OrderCargoS().warpostPlacementValid(u.owner, site, PlacementHeading(*this), halfXY, hz)) {
    const uint8_t a = noAutoEngage, r = run, so = scriptOrder;
    // What was already paid is left to FinishPlaceWarpost to return.
    c.CancelFrontOrder();
    c.RequestAnimation(kOrderCargoAnimIdle, 0);
    UnitOrderPool::IssueMove(&u, site, a, r, 2, so);
    return;
  }
  // Half the diagonal, so the circle covers the warpost at whatever heading: half extents of 3 and
  // 4 give 5, and a builder with footprint radius 1.5 then has a reach of 6.5.
  const float radius = std::sqrt(hx * hx + hy * hy);
  const float reach = radius + u.footprintRadius;
  if (!started) {
    // Clear the site: everyone standing on it gives way, the builder aside.
    static Unit* found[UnitAreaQuery::kMaxUnits];
    // The extra 64 takes in units whose centre is well off the site but whose footprint may still
    // overlap it; the box test below does the real selection.
    const uint32_t n = UnitAreaQuery::GatherUnits(site, reach + 64.0f, found, UnitAreaQuery::kMaxUnits);
    for (uint32_t i = 0; i < n; ++i) {
      Unit& other = *found[i];
      const float r = other.footprintRadius;
      // Box against box in x and y. With the site at x = 100, a reach of 6.5 and a footprint
      // radius of 1, units from 92.5 to 107.5 count as standing in the way on that axis.
      if (other.position.x + r < site.x - reach || other.position.x - r > site.x + reach ||
          other.position.y + r < site.y - reach || other.position.y - r > site.y + reach)
        continue;
      // Stands before the builder is skipped, so that the builder's own footprint is lifted as
      // well.
      if (UnitOrderServices::Get().unregisterFootprint) UnitOrderServices::Get().unregisterFootprint(other);
      if (&other == &u) continue;
      Z_Vector spot = other.position;
      const UnitMovementServices& m = UnitMovementServices::Get();
      if (!m.findFreeInCircles ||
          !m.findFreeInCircles(site, other.footprintRadius, 2.0f * reach, kClearingMaxRadius,
                               other.pathRequest.movementMask, kFreeFlags, &other, false, spot))
        spot = other.position;
      UnitSuborderPool::PushMoveSuborderAt(&other, spot, 1, 1, 2, poolIndex, 0);
    }
    return;
  }
  // From here on the builder's own approach, reached only on ticks after the one that cleared the
  // site.
  if (OrderCargoDistance3(u.position, site) > reach) {
    Z_Vector spot;
    const UnitMovementServices& m = UnitMovementServices::Get();
    // Inner and outer radius are the same, so one circle is searched. For a radius of 5 it lies at
    // 5.3, inside the reach of 6.5, so a builder arriving there passes the distance test above.
    const float ring = radius + 0.3f;
    if (m.findFreeInCircles &&
        m.findFreeInCircles(site, u.footprintRadius, ring, ring, u.pathRequest.movementMask, kApproachFlags, &u,
                            false, spot)) {
      UnitSuborderPool::PushMoveSuborderAt(&u, spot, noAutoEngage, run, 2, poolIndex, scriptOrder);
      return;
    }
    const uint8_t a = noAutoEngage, r = run, so = scriptOrder;
    c.RequestAnimation(kOrderCargoAnimIdle, 0);
    c.PopFrontOrder(false);
    UnitOrderPool::IssueMove(&u, site, a, r, 2, so);
    return;
  }
  // Tested before the payment and the request below, so a running animation is left to play out
  // and its end closes the order.
  if (u.currentAnimation == u.MapAnimationId(kAnimBuild)) {
    if (UnitOrderServices::AnimationEnded(u)) {
      c.RequestAnimation(kOrderCargoAnimIdle, 0);
      c.PopFrontOrder(false);
    }
    return;
  }
  // Paid once: a request for the building animation that has not started
  // yet (another animation holds the lock) must not pay again.
  if (step == 0) {
    uint32_t cost[3] = {0, 0, 0};
    if (OrderCargoEconomy::CostsOn() && OrderCargoS().warpostCosts) {
      OrderCargoS().warpostCosts(cost[0], cost[1], cost[2]);
      const int32_t difficulty = OrderCargoEconomy::ComputerDifficulty(u.owner);
      // Scaling comes before the stock check, so that the amounts checked, spent and recorded are
      // the same.
      if (difficulty != -1) DifficultyScaling::ScaleCosts(difficulty, cost[0], cost[1], cost[2]);
      // All three stocks are checked before anything is spent. If the last one falls short,
      // nothing has been taken, and with step still 0 the cancelled order has nothing to refund.
      for (int32_t kind = 0; kind < 3; ++kind) {
        uint32_t stock = 0, capacity = 0;
        OrderCargoEconomy::Stock(u.owner, kind, stock, capacity);
        if (cost[kind] > stock) {
          c.CancelFrontOrder();
          c.RequestAnimation(kOrderCargoAnimIdle, 0);
          return;
        }
      }
      for (int32_t kind = 0; kind < 3; ++kind)
        if (OrderCargoS().spend) OrderCargoS().spend(u.owner, kind, cost[kind]);
    }
    // The record keeps the scaled amounts, which are what a refund must give back. With costs off
    // these are zeros, and the order still counts as paid.
    for (int i = 0; i < 3; ++i) data[kWarpostPaidWord + i] = cost[i];
    step = 1;
  }
  u.FacePoint(site.x, site.y, true);
  // Asked for again on each tick until the animation is the current one.
  c.RequestAnimation(kAnimBuild, 0);
}

void UnitOrder::FinishPlaceWarpost() {
  // Whatever was paid comes back, once, unless the warpost stands.
  if (step == 0) return;
  // Cleared before the refund, so a second call returns at the test above.
  step = 0;
  const Z_Vector site = PlacementPosition(*this);
  if (OrderCargoS().buildingOfTypeAt && OrderCargoS().buildingOfTypeAt(kWarpostType, site.x, site.y)) return;
  for (int32_t kind = 0; kind < 3; ++kind) {
    const uint32_t paid = data[kWarpostPaidWord + kind];
    data[kWarpostPaidWord + kind] = 0;
    if (paid && OrderCargoS().add) OrderCargoS().add(unit->owner, kind, paid, false);
  }
}
