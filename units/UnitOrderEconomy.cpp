// The two gathering orders: Harvest brings food from a farm (or a food sack
// lying nearby) to a store, MineSupplies brings ore from a deposit, dug by
// hand or inside the mine built on it (or an ore pile nearby). Each is a
// four-step cycle in the order's step word: 0 find work, 1 gather, 2 carry,
// 3 deliver; a step may switch the word and run the next step at once.
#include <cmath>

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"
#include "units/DifficultyScaling.h"
#include "units/Unit.h"
#include "units/UnitCombatServices.h"
#include "units/UnitEconomyServices.h"
#include "units/UnitManager.h"
#include "units/UnitMovementServices.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderPool.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"
#include "units/UnitSuborder.h"
#include "units/UnitSuborderPool.h"

namespace {

using OrderEconomyEconomy = UnitEconomyServices;
constexpr uint32_t kOrderEconomyNone = OrderEconomyEconomy::kNone;
constexpr int32_t kHarvestJob = 3, kMineJob = 2;
constexpr int32_t kOrderEconomyAnimIdle = 35, kAnimFoodNowhere = 78, kAnimFoodDrop = 80, kAnimMining = 82,
                  kAnimOreNowhere = 83, kAnimOreDrop = 85;
constexpr int32_t kStandIdleSuborder = 0;
constexpr uint32_t kOrderEconomySpotFlags = 0x3d, kBuildingWalkFlags = 0x2d, kDepositWalkFlags = 0x3d, kOwnSpotFlags = 0x2f;
// A load on the ground is fetched only from this close (squared, planar).
constexpr float kLoadReachSquared = 225.0f;
constexpr uint32_t kLoadShown = 0x1000, kHiddenWhileLoaded = 0x2000;
constexpr int32_t kWalkMode = 1;

UnitEconomyServices& OrderEconomyS() { return UnitEconomyServices::Get(); }

// A worker's job list follows the order it works on.
void OrderEconomyRefileWorker(Unit& u, int32_t job) {
  // The unit leaves its type list before workerJob changes and joins again afterwards, so it is
  // not left filed under its former job. Units that are not workers keep their place.
  if (!u.IsWorker()) return;
  UnitManager::RemoveFromTypeList(&u);
  u.workerJob = job;
  UnitManager::AddToTypeList(&u);
}

// The four link wrappers test their hook first, so with no hook installed a release or an attach
// does nothing and the order runs on.
void ReleaseBuildingLink(Unit& u) {
  if (UnitOrderServices::Get().releaseBuildingSlot) UnitOrderServices::Get().releaseBuildingSlot(u);
}
void ReleaseObjectLink(Unit& u) {
  if (UnitOrderServices::Get().releaseObjectSlot) UnitOrderServices::Get().releaseObjectSlot(u);
}
void AttachToObject(Unit& u, uint32_t object, uint32_t slot) {
  if (UnitOrderServices::Get().attachToObjectSlot) UnitOrderServices::Get().attachToObjectSlot(u, object, slot);
}
void AttachToBuilding(Unit& u, uint32_t building, uint32_t slot) {
  if (UnitOrderServices::Get().attachToBuildingSlot) UnitOrderServices::Get().attachToBuildingSlot(u, building, slot);
}

// The unit stands at a point: 3-D distance below its footprint radius.
bool OrderEconomyAt(const Unit& u, const Z_Vector& p) {
  // Height counts here, unlike in the planar reach test for loads, and the comparison is strict: a
  // unit exactly one footprint radius away has not arrived yet.
  const float dx = p.x - u.position.x, dy = p.y - u.position.y, dz = p.z - u.position.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz) < u.footprintRadius;
}

// The two sub-model sets are switched in opposition, so one call shows the load and hides what
// must not be seen beside it, or the reverse.
void ShowLoad(Unit& u, bool carrying) {
  if (!OrderEconomyS().showSubModels) return;
  OrderEconomyS().showSubModels(u, kLoadShown, carrying);
  OrderEconomyS().showSubModels(u, kHiddenWhileLoaded, !carrying);
}

// After a delivery neither set is shown, which ShowLoad cannot express because it turns one of the
// two on.
void HideLoadAndSpare(Unit& u) {
  if (!OrderEconomyS().showSubModels) return;
  OrderEconomyS().showSubModels(u, kLoadShown, false);
  OrderEconomyS().showSubModels(u, kHiddenWhileLoaded, false);
}

// Without a visibility hook each object counts as seen, so loads can still be claimed.
bool Sees(const Unit& u, uint32_t object) { return !OrderEconomyS().playerSeesObject || OrderEconomyS().playerSeesObject(u.owner, object); }

bool NewLoadsAround() { return OrderEconomyS().newResourceObjects && OrderEconomyS().newResourceObjects(); }

uint32_t NearestLoad(const Unit& u, bool food) { return OrderEconomyS().nearestLoad ? OrderEconomyS().nearestLoad(u, food) : kOrderEconomyNone; }

bool WorkSlotsTakenByOthers(uint32_t building, const Unit& u) {
  return OrderEconomyS().workSlotsTakenByOthers && OrderEconomyS().workSlotsTakenByOthers(building, u);
}

// Walks the whole queue. The find-work steps call it after cancelling their own order, so a result
// of 1 means a single order is left.
uint32_t OrderCount(const UnitOrderController& c) {
  uint32_t n = 0;
  for (auto* node = c.Orders().Head(); node; node = node->next) ++n;
  return n;
}

// The order right behind the front one is idle-like (the worker goes back to work).
bool IdleBehind(const UnitOrderController& c) {
  const auto* head = c.Orders().Head();
  return head && head->next && UnitOrder::IsIdleLike(head->next->value->type);
}

}  // namespace

// ---- shared by both orders ----
namespace economy_steps {

// A waiting worker stands idle; one StandIdle in front is enough.
void Wait(UnitOrder& o) {
  // Only the front suborder is looked at. Without this test a blocked worker could stack another
  // StandIdle on top of the one it already has.
  const UnitSuborder* s = o.controller->GetFrontSuborder();
  if (s && s->type == kStandIdleSuborder) return;
  UnitSuborderPool::PushStandIdle(o.unit, o.poolIndex);
}

void PushWalkTo(UnitOrder& o, const Z_Vector& point) {
  UnitSuborderPool::PushMoveToLocation(o.unit, point, o.noAutoEngage, o.run, kWalkMode, o.poolIndex, o.noAutoEngage);
}

// A load within reach of a worker whose own spot is free: claimed and walked to.
bool ClaimLoadNearby(UnitOrder& o, uint32_t load, const OrderEconomyEconomy::Resource& r, uint32_t claimed) {
  // This links the unit and starts the walk, but it does not write the load into the order. The
  // caller must store the handle when the result is true, or the next run would not know what was
  // claimed.
  Unit& u = *o.unit;
  if (!UnitMovementServices::PlacementFree(u, u.position, kOwnSpotFlags)) return false;
  const float dx = r.position.x - u.position.x, dy = r.position.y - u.position.y;
  // The limit is 15 units, exclusive: offsets of 9 and 12 give 81 + 144 = 225 and are refused,
  // while 9 and 11 give 202 and pass. Written as a negated test, it also refuses a NaN distance.
  if (!(dx * dx + dy * dy < kLoadReachSquared)) return false;
  // The link to the earlier load is given up before the new one is made. On the refusals above,
  // that earlier claim stays untouched.
  if (claimed != kOrderEconomyNone) ReleaseObjectLink(u);
  AttachToObject(u, load, kOrderEconomyNone);
  PushWalkTo(o, r.position);
  return true;
}

// The end of a delivery at a store: the amount credited (scaled for a
// computer player, rounded to the nearest whole unit), then back to work
// or on to the order waiting behind.
void Credit(UnitOrder& o, float& carried, int32_t kind) {
  Unit& u = *o.unit;
  float amount = carried;
  // A difficulty of -1 means no scaling, so the owner is credited with exactly what was carried
  // before rounding.
  const int32_t difficulty = OrderEconomyEconomy::ComputerDifficulty(u.owner);
  if (difficulty != -1) amount = DifficultyScaling::ScaleDelivery(difficulty, amount);
  // Adding a half and then truncating rounds to the nearest unit: 12.4 becomes 12 and 12.5 becomes
  // 13. A sum that is not positive gives 0, which keeps a negative float out of the unsigned
  // conversion.
  const float rounded = amount + 0.5f;
  const uint32_t whole = rounded > 0.0f ? static_cast<uint32_t>(rounded) : 0u;
  if (OrderEconomyS().add) OrderEconomyS().add(u.owner, kind, whole, true);
  // The load must be emptied here, because the find-work steps go straight back to carrying while
  // this value is above zero.
  carried = 0.0f;
}

}  // namespace economy_steps

using namespace economy_steps;

// ---- Harvest ----

void UnitOrder::ProcessHarvest() {
  if (!started) OrderEconomyRefileWorker(*unit, kHarvestJob);
  // While a walk or a wait is in front the step does not run. When it is gone, the same step
  // starts from its top and checks the world again instead of assuming the walk succeeded.
  if (controller->GetFrontSuborder()) return;
  switch (step) {
    case 0: HarvestFindWork(); break;
    case 1: HarvestGather(); break;
    case 2: HarvestCarry(); break;
    case 3: HarvestDeliver(); break;
    default: break;
  }
}

void UnitOrder::HarvestFindWork() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  // A worker that already has food skips the search. HarvestCarry returns to this step only when
  // the load is exactly 0, so the two cannot call each other endlessly.
  if (u.carriedHarvest > 0.0f) {
    ReleaseBuildingLink(u);
    step = 2;
    return HarvestCarry();
  }
  // A fresh cycle forgets the sack claimed in an earlier one. DeliverAtStore clears started for a
  // repeat, so this also happens after each delivery that restarts the cycle.
  if (!started) {
    ReleaseObjectLink(u);
    SetDataObjectID(kOrderEconomyNone);
  }
  Z_Vector target = u.position;
  OrderEconomyEconomy::Resource load;
  // A sack that still exists becomes the target and the farm is left alone. One that has vanished
  // is forgotten, and the farm branch below takes over in the same run.
  if (GetDataObjectID() != kOrderEconomyNone) {
    if (OrderEconomyEconomy::LiveObject(GetDataObjectID(), load)) {
      target = load.position;
      ReleaseBuildingLink(u);
    } else {
      SetDataObjectID(kOrderEconomyNone);
    }
  }
  const uint32_t farm = GetDataBuildingID1();
  OrderEconomyEconomy::Site site;
  int32_t slot = 0;
  Z_Vector spot = u.position;
  if (GetDataObjectID() == kOrderEconomyNone) {
    ReleaseObjectLink(u);
    if (!OrderEconomyEconomy::Building(farm, site)) {
      c.PopFrontOrder(false);
      c.RequestAnimation(kOrderEconomyAnimIdle, 0);
      return;
    }
    OrderEconomyEconomy::Resource field;
    // The food belongs to the object linked to the farm, not to the farm itself. Once that is
    // missing or used up the order is cancelled, and from then on only the locals u and c are
    // used.
    if (!OrderEconomyEconomy::Object(site.linkedObject, field) || field.amount <= 0.0f) {
      c.CancelFrontOrder();
      if (OrderCount(c) == 1) u.StepAsideIfBlocked(1);
      return;
    }
    // The order stays in step 0 here, so the farm's state is tested again on the next run.
    if (site.state == 0) {
      c.RequestAnimation(kOrderEconomyAnimIdle, 0);
      return;
    }
    bool melee = false;
    if (WorkSlotsTakenByOthers(farm, u) || !u.FindAttackSpotVsBuilding(farm, slot, spot, melee, kOrderEconomySpotFlags))
      return Wait(*this);
    target = spot;
  }
  // The search runs while started is clear or when new loads are reported, not on each run. A sack
  // found here takes precedence over the farm spot chosen above.
  if (!started || NewLoadsAround()) {
    const uint32_t nearest = NearestLoad(u, true);
    OrderEconomyEconomy::Resource l;
    if (OrderEconomyEconomy::LiveObject(nearest, l) && Sees(u, nearest)) {
      // A worker already standing on the sack needs no walk: it claims the sack and gathers in the
      // same run.
      if (OrderEconomyAt(u, l.position)) {
        ReleaseBuildingLink(u);
        AttachToObject(u, nearest, kOrderEconomyNone);
        SetDataObjectID(nearest);
        step = 1;
        return HarvestGather();
      }
      // The previous claim is read before it is overwritten, so that ClaimLoadNearby can release
      // it. The farm slot is given up only once the new claim has succeeded.
      const uint32_t claimed = GetDataObjectID();
      if (ClaimLoadNearby(*this, nearest, l, claimed)) {
        ReleaseBuildingLink(u);
        SetDataObjectID(nearest);
        return;
      }
    }
  }
  if (!OrderEconomyAt(u, target)) {
    // A claimed load the walk did not reach: walk to it again, still claimed.
    if (GetDataObjectID() != kOrderEconomyNone) return PushWalkTo(*this, target);
    // The step word stays 0 during the walk. On the next run a spot is sought again, and only a
    // unit found standing at it goes on.
    UnitSuborderPool::PushMoveToBuilding(&u, farm, spot, static_cast<uint32_t>(slot), kBuildingWalkFlags,
                                         u.footprintRadius, noAutoEngage, run, kWalkMode, poolIndex, scriptOrder);
    return;
  }
  // Arriving does not guarantee entry, as others may have filled the farm during the walk. With
  // insideMax at 3 and three workers inside, this one idles and tries again.
  if (GetDataObjectID() == kOrderEconomyNone && OrderEconomyEconomy::Building(farm, site) && site.insideCount >= site.insideMax) {
    c.RequestAnimation(kOrderEconomyAnimIdle, 0);
    return;
  }
  ReleaseBuildingLink(u);
  step = 1;
  HarvestGather();
}

void UnitOrder::HarvestGather() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  const uint32_t id = GetDataObjectID();
  if (id != kOrderEconomyNone) {
    OrderEconomyEconomy::Resource load;
    if (!OrderEconomyEconomy::LiveObject(id, load) || load.inactive) return;
    // The sack is taken whole, with no comparison against a carrying limit. The amount is read
    // before pickUpLoad acts on the object, and the order then drops its handle.
    u.carriedHarvest = load.amount;
    step = 2;
    if (OrderEconomyS().pickUpLoad) OrderEconomyS().pickUpLoad(id);
    SetDataObjectID(kOrderEconomyNone);
    return HarvestCarry();
  }
  OrderEconomyEconomy::Site farm;
  if (!OrderEconomyEconomy::Building(GetDataBuildingID1(), farm)) return c.CancelFrontOrder();
  // On the farm path this step adds no food itself. It hands the worker over below, and a later
  // run that finds carriedHarvest above zero is the sign to leave for the store.
  if (u.carriedHarvest > 0.0f) {
    step = 2;
    HarvestCarry();
    ShowLoad(u, true);
    return;
  }
  c.RequestAnimation(kOrderEconomyAnimIdle, 0);
  if (OrderEconomyS().addWorkerInside) OrderEconomyS().addWorkerInside(GetDataBuildingID1(), u);
}

namespace {

// Step 2 of both orders: to a work spot at the store. False when the unit
// has no store to go to.
enum class CarryResult { kWalking, kArrived, kWaiting, kNoStore };

CarryResult WalkToStore(UnitOrder& o, bool mining) {
  Unit& u = *o.unit;
  // The chosen store is kept in the order, so the nearest one is searched for only when the stored
  // handle no longer gives a building.
  uint32_t store = o.GetDataBuildingID2();
  OrderEconomyEconomy::Site site;
  if (!OrderEconomyEconomy::Building(store, site)) {
    store = OrderEconomyS().nearestDropOff ? OrderEconomyS().nearestDropOff(u, OrderEconomyEconomy::kStore) : kOrderEconomyNone;
    if (store == kOrderEconomyNone) return CarryResult::kNoStore;
    o.SetDataBuildingID2(store);
  }
  // The old places are given up before a new spot is sought, so the unit does not hold two at
  // once. Only a miner has its object link dropped here.
  ReleaseBuildingLink(u);
  if (mining) ReleaseObjectLink(u);
  u.ReleaseReservation(Unit::kAttackSpot);
  int32_t slot = mining ? -1 : 0;
  Z_Vector spot = u.position;
  bool melee = false;
  if (WorkSlotsTakenByOthers(store, u) || !u.FindAttackSpotVsBuilding(store, slot, spot, melee, kOrderEconomySpotFlags)) {
    Wait(o);
    return CarryResult::kWaiting;
  }
  // Arrival is judged only by standing at the spot found in this run. After a walk the caller is
  // still in step 2, so the spot is chosen and tested again before step 3 begins.
  if (OrderEconomyAt(u, spot)) return CarryResult::kArrived;
  UnitSuborderPool::PushMoveToBuilding(&u, store, spot, static_cast<uint32_t>(slot), kBuildingWalkFlags,
                                       u.footprintRadius, o.noAutoEngage, o.run, kWalkMode, o.poolIndex,
                                       o.scriptOrder);
  return CarryResult::kWalking;
}

// Step 3 of both orders. True when the cycle restarts at step 0 (the caller
// runs its find-work step).
bool DeliverAtStore(UnitOrder& o, float& carried, int32_t kind, int32_t dropAnimation, bool& storeGone) {
  Unit& u = *o.unit;
  UnitOrderController& c = *o.controller;
  OrderEconomyEconomy::Site store;
  storeGone = false;
  // Clearing the stored handle makes WalkToStore look for another store. The load is kept, and
  // storeGone tells the caller to run its carry step at once.
  if (!OrderEconomyEconomy::Building(o.GetDataBuildingID2(), store)) {
    ReleaseBuildingLink(u);
    o.SetDataBuildingID2(kOrderEconomyNone);
    o.step = 2;
    storeGone = true;
    return false;
  }
  // Delivery takes several runs: the first requests the drop animation at the bottom, later ones
  // find it playing and wait. The load is credited only when it has ended, so an interrupted drop
  // pays nothing.
  if (u.currentAnimation == u.MapAnimationId(dropAnimation)) {
    bool restart = false;
    if (UnitOrderServices::AnimationEnded(u)) {
      ReleaseBuildingLink(u);
      o.SetDataBuildingID2(kOrderEconomyNone);
      Credit(o, carried, kind);
      // With Harvest in front of an idle order the cycle repeats. With another kind of order
      // behind it, or none at all, the order is popped after this one delivery.
      if (IdleBehind(c)) {
        o.started = 0;
        o.step = 0;
        restart = true;
      } else {
        c.PopFrontOrder(false);
      }
      HideLoadAndSpare(u);
    }
    // The store record is a local copy filled at the top, so it can still be used after the order
    // has been popped.
    u.FacePoint(store.position.x, store.position.y, true);
    return restart;
  }
  // One free unit of room is enough to begin: a stock of 95 out of 100 accepts a worker carrying
  // 10. A full stock makes the worker wait with its load.
  uint32_t amount = 0, capacity = 0;
  OrderEconomyEconomy::Stock(u.owner, kind, amount, capacity);
  if (amount < capacity) c.RequestAnimation(dropAnimation, 0);
  else Wait(o);
  return false;
}

}  // namespace

void UnitOrder::HarvestCarry() {
  Unit& u = *unit;
  if (u.carriedHarvest == 0.0f) {
    ReleaseBuildingLink(u);
    step = 0;
    return HarvestFindWork();
  }
  switch (WalkToStore(*this, false)) {
    // The order stays in step 2 and the food is kept, so the search for a store is repeated on
    // later runs.
    case CarryResult::kNoStore: controller->RequestAnimation(kAnimFoodNowhere, 0); break;
    case CarryResult::kArrived:
      step = 3;
      HarvestDeliver();
      break;
    default: break;
  }
}

void UnitOrder::HarvestDeliver() {
  bool storeGone = false;
  // The restart runs in the same tick, on the same record.
  if (DeliverAtStore(*this, unit->carriedHarvest, OrderEconomyEconomy::kFood, kAnimFoodDrop, storeGone)) return HarvestFindWork();
  // The carry step runs only after DeliverAtStore has set the step back to 2 and cleared the lost
  // store.
  if (storeGone) HarvestCarry();
}

// Both links and both reservations are returned, since the order may end in a step where either a
// farm or a sack is held.
void UnitOrder::FinishHarvest() {
  Unit& u = *unit;
  ReleaseBuildingLink(u);
  ReleaseObjectLink(u);
  u.ReleaseReservation(Unit::kAttackSpot);
  u.ReleaseReservation(Unit::kWorkSpot);
  UnitSuborderPool::PushStandIdle(&u, poolIndex);
}

// ---- MineSupplies ----

void UnitOrder::ProcessMineSupplies() {
  if (!started) OrderEconomyRefileWorker(*unit, kMineJob);
  if (controller->GetFrontSuborder()) return;
  switch (step) {
    case 0: MineFindWork(); break;
    case 1: MineGather(); break;
    case 2: MineCarry(); break;
    case 3: MineDeliver(); break;
    default: break;
  }
}

void UnitOrder::MineFindWork() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  if (u.carriedSupplies > 0.0f) {
    step = 2;
    return MineCarry();
  }
  if (!started) {
    ReleaseObjectLink(u);
    SetDataObjectID2(kOrderEconomyNone);
  }
  if (!started || NewLoadsAround()) {
    const uint32_t nearest = NearestLoad(u, false);
    OrderEconomyEconomy::Resource l;
    // The claim must stay last in this chain: it links the unit and pushes a walk, which may only
    // happen for a live load the owner can see.
    if (OrderEconomyEconomy::LiveObject(nearest, l) && Sees(u, nearest) && ClaimLoadNearby(*this, nearest, l, GetDataObjectID2())) {
      SetDataObjectID2(nearest);
      return;
    }
  }
  const uint32_t deposit = GetDataObjectID1();
  OrderEconomyEconomy::Resource d;
  OrderEconomyEconomy::Site mine;
  const uint32_t pile = GetDataObjectID2();
  if (pile != kOrderEconomyNone) {
    OrderEconomyEconomy::Resource g;
    if (OrderEconomyEconomy::LiveObject(pile, g)) {
      if (!OrderEconomyAt(u, g.position)) {
        UnitSuborderPool::PushMoveSuborderAt(&u, g.position, noAutoEngage, run, kWalkMode, poolIndex, scriptOrder);
        return;
      }
      if (OrderEconomyEconomy::LiveObject(deposit, d) && OrderEconomyEconomy::Building(d.mine, mine) && mine.farmOrMine &&
          mine.insideCount >= mine.insideMax) {
        c.RequestAnimation(kOrderEconomyAnimIdle, 0);
        return;
      }
      step = 1;
      SetDataTime(UnitServices::Now());
      return MineGather();
    }
    // A vanished pile is forgotten without ending the run, so the worker turns to its deposit at
    // once.
    SetDataObjectID2(kOrderEconomyNone);
  }
  // An order may have had only a pile to fetch. With that gone and no deposit named, nothing is
  // left to do.
  if (deposit == kOrderEconomyNone) return c.PopFrontOrder(false);
  if (!OrderEconomyEconomy::LiveObject(deposit, d) || d.amount <= 0.0f) {
    c.CancelFrontOrder();
    if (OrderCount(c) == 1) u.StepAsideIfBlocked(1);
    return;
  }
  int32_t slot = -1;
  Z_Vector spot = u.position;
  bool melee = false;
  // The deposit decides the way of working: with no building on it the unit digs from a spot
  // around it, with one whose state is not 1 it gets a construction order, and otherwise it enters
  // the mine.
  if (!OrderEconomyEconomy::Building(d.mine, mine)) {
    if (!u.FindAttackSpotVsObject(deposit, slot, spot, melee, kOrderEconomySpotFlags)) {
      c.RequestAnimation(kOrderEconomyAnimIdle, 0);
      return;
    }
    if (!OrderEconomyAt(u, spot)) {
      UnitSuborderPool::PushMoveToObject(&u, deposit, spot, static_cast<uint32_t>(slot), kDepositWalkFlags,
                                         u.footprintRadius, noAutoEngage, run, kWalkMode, poolIndex, scriptOrder);
      return;
    }
    AttachToObject(u, deposit, static_cast<uint32_t>(slot));
  } else if (mine.state != 1) {
    // This order remains in step 0, so when it runs again it looks up the deposit's building
    // afresh and can then find it ready.
    UnitOrderPool::IssueConstructBuilding(&u, d.mine, noAutoEngage, run, 2, scriptOrder);
    return;
  } else {
    if (!u.FindAttackSpotVsBuilding(d.mine, slot, spot, melee, kOrderEconomySpotFlags)) {
      u.PlayAnimation(kOrderEconomyAnimIdle, -1, 0, false);
      return;
    }
    if (!OrderEconomyAt(u, spot)) {
      UnitSuborderPool::PushMoveToBuilding(&u, d.mine, spot, static_cast<uint32_t>(slot), kBuildingWalkFlags,
                                           u.footprintRadius, noAutoEngage, run, kWalkMode, poolIndex, scriptOrder);
      return;
    }
    // Capacity is checked only on arrival, so miners walk up to a full mine and idle there until a
    // place is free.
    if (mine.insideCount >= mine.insideMax) {
      c.RequestAnimation(kOrderEconomyAnimIdle, 0);
      return;
    }
    AttachToBuilding(u, d.mine, static_cast<uint32_t>(slot));
  }
  step = 1;
  SetDataTime(UnitServices::Now());
  MineGather();
}

namespace {

// The narrations of a deposit running low or running out, for the local
// player's own miners only.
void DepositNarration(const Unit& u, float before, float after) {
  if (!OrderEconomyS().playNarration || !OrderEconomyS().localPlayer || OrderEconomyS().localPlayer() != u.owner) return;
  const PlayerSideRecord* side = GetPlayerSideRecord(UnitCombatServices::Type(u).side);
  if (!side || !side->present) return;
  const GameParametersRecord* parameters = GetGameParametersRecord(0);
  // Without a parameters record the threshold is 0, and a deposit that reaches exactly 0 is then
  // announced as exhausted by the first test below.
  const float threshold = parameters && parameters->present ? parameters->oreLowSupplyThreshold : 0.0f;
  int32_t narration = -1;
  // Both tests look for a crossing, so a level is announced once. With a threshold of 100, going
  // from 102 to 98 plays the low narration and 98 to 94 plays nothing. A drop straight to 0 counts
  // as exhausted only.
  if (before > 0.0f && after == 0.0f) narration = side->oreSupplyExhaustedNarration.Int();
  else if (before > threshold && after <= threshold) narration = side->oreSupplyLowNarration.Int();
  if (narration != -1) OrderEconomyS().playNarration(narration);
}

int32_t OreLoadCount(const Unit& u) {
  const UnitTypeRecord* type = u.typeId >= 0 ? GetUnitTypeRecord(u.typeId) : nullptr;
  return type && type->present ? type->oreLoadCount : 0;
}

}  // namespace

void UnitOrder::MineGather() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  ReleaseBuildingLink(u);
  ReleaseObjectLink(u);
  const uint32_t pile = GetDataObjectID2();
  if (pile != kOrderEconomyNone) {
    OrderEconomyEconomy::Resource load;
    // The step returns to 0, so the next run searches again, with the deposit still stored in the
    // order.
    if (!OrderEconomyEconomy::LiveObject(pile, load)) {
      step = 0;
      SetDataObjectID2(kOrderEconomyNone);
      return;
    }
    if (load.inactive) return;
    u.carriedSupplies = load.amount;
    step = 2;
    if (OrderEconomyS().pickUpLoad) OrderEconomyS().pickUpLoad(pile);
    SetDataObjectID2(kOrderEconomyNone);
    return MineCarry();
  }
  const uint32_t deposit = GetDataObjectID1();
  if (deposit == kOrderEconomyNone) return;
  OrderEconomyEconomy::Resource d;
  if (!OrderEconomyEconomy::LiveObject(deposit, d)) return c.CancelFrontOrder();
  auto goDeliver = [&] {
    step = 2;
    MineCarry();
    ShowLoad(u, true);
  };
  OrderEconomyEconomy::Site mine;
  if (OrderEconomyEconomy::Building(d.mine, mine)) {
    // As in the farm, the miner inside is not loaded by this step. It waits until a later run
    // finds ore on it.
    if (u.carriedSupplies > 0.0f) return goDeliver();
    c.RequestAnimation(kOrderEconomyAnimIdle, 0);
    if (d.amount > 0.0f) {
      if (OrderEconomyS().addWorkerInside) OrderEconomyS().addWorkerInside(d.mine, u);
    } else {
      c.PopFrontOrder(false);
    }
    return;
  }
  // Digging by hand.
  if (u.currentAnimation == u.MapAnimationId(kOrderEconomyAnimIdle) && u.carriedSupplies > 0.0f) return goDeliver();
  u.FacePoint(d.position.x, d.position.y, true);
  // Digging counts only while the mining animation plays. The first run merely requests it, and
  // ore is taken from a later run on.
  if (u.currentAnimation != u.MapAnimationId(kAnimMining)) {
    c.RequestAnimation(kAnimMining, 0);
    return;
  }
  // A unit type without ore loads can never fill up: it cannot mine.
  const int32_t loads = OreLoadCount(u);
  if (loads <= 0) {
    c.PopFrontOrder(false);
    c.RequestAnimation(kOrderEconomyAnimIdle, 0);
    return;
  }
  const float count = static_cast<float>(loads);
  // Fullness is compared per load with a small tolerance because the sum is built from floats.
  // With a capacity of 5 and 4 loads, 19.97 gives 4.9925 and counts as full, while 19.9 gives
  // 4.975 and does not. The miner still finishes its animation before leaving.
  if (std::fabs(u.carriedSupplies / count - d.gatherCapacity) < 0.01f) {
    if (UnitOrderServices::AnimationEnded(u)) goDeliver();
    return;
  }
  // With a gatherRate of 2 and 4 loads, each run digs 2 * 0.1 * 4 = 0.8. At a capacity of 5 the
  // miner holds 20 and needs about 25 runs.
  float taken = d.gatherRate * 0.1f * count;
  const float full = d.gatherCapacity * count;
  if (u.carriedSupplies + taken <= full) {
    u.carriedSupplies += taken;
  } else {
    // The last portion is cut to what still fits: at 19.5 out of 20 only 0.5 is taken. If the unit
    // already holds more than its limit, nothing is taken and its load is lowered to the limit.
    taken = full - u.carriedSupplies;
    if (!(taken > 0.0f)) taken = 0.0f;
    u.carriedSupplies = full;
  }
  const int32_t difficulty = OrderEconomyEconomy::ComputerDifficulty(u.owner);
  // Scaling changes only what the deposit loses. The ore on the miner has been added already and
  // keeps its unscaled amount.
  if (difficulty != -1) taken = DifficultyScaling::ScaleDepletion(difficulty, taken);
  const float before = d.amount;
  // A remainder below one unit is cleared, so no useless fraction keeps the deposit alive: 3.5
  // less 2.8 would leave 0.7 and becomes 0, while 4 less 3 leaves 1 and is taken normally.
  if (before - taken < 1.0f) {
    if (OrderEconomyS().setResource) OrderEconomyS().setResource(deposit, 0.0f);
  } else if (OrderEconomyS().takeResource) {
    OrderEconomyS().takeResource(deposit, taken);
  }
  // The amount is read again after the change, and a deposit that can no longer be found counts as
  // 0, which leads to the exhausted narration.
  OrderEconomyEconomy::Resource now;
  DepositNarration(u, before, OrderEconomyEconomy::Object(deposit, now) ? now.amount : 0.0f);
}

void UnitOrder::MineCarry() {
  Unit& u = *unit;
  // Without ore the miner starts over in the same run. MineFindWork returns here only for a load
  // above zero, so the calls end.
  if (u.carriedSupplies == 0.0f) {
    OrderEconomyEconomy::Site store;
    if (OrderEconomyEconomy::Building(GetDataBuildingID2(), store)) ReleaseBuildingLink(u);
    step = 0;
    return MineFindWork();
  }
  switch (WalkToStore(*this, true)) {
    case CarryResult::kNoStore: controller->RequestAnimation(kAnimOreNowhere, 0); break;
    case CarryResult::kArrived:
      step = 3;
      MineDeliver();
      break;
    default: break;
  }
}

void UnitOrder::MineDeliver() {
  bool storeGone = false;
  // A restart finds the load already set to 0 by Credit, so the search for work goes on instead of
  // turning back to the store.
  if (DeliverAtStore(*this, unit->carriedSupplies, OrderEconomyEconomy::kOre, kAnimOreDrop, storeGone)) return MineFindWork();
  if (storeGone) MineCarry();
}

void UnitOrder::FinishMineSupplies() {
  unit->ReleaseReservation(Unit::kAttackSpot);
  UnitSuborderPool::PushStandIdle(unit, poolIndex);
}
