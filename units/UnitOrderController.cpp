/*
 * Runs one unit's behaviour through a queue of orders, a queue of suborders that do their work,
 * and a state machine that can take the unit away from both. Update is the tick entry: in the
 * normal, passive and hold states the front order processes and the suborders run after it; other
 * states step their own animation, fall or death. The handlers share state, subState and
 * stateTime, and what a subState number means depends on the state. Init attaches the unit and
 * gives it a first order; Clear empties both queues and detaches it.
 */
#include "units/UnitOrderController.h"

#include <algorithm>
#include <cmath>

#include "database/DatabaseRecords.h"
#include "foundation/SineTable.h"
#include "foundation/TimeUtil.h"
#include "foundation/Fnv1a.h"
#include "foundation/Z_ArcCos.h"
#include "foundation/Z_Quaternion.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectHandle.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderPool.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"
#include "units/UnitSuborder.h"
#include "units/UnitSuborderPool.h"

namespace {

// Generic animation ids.
constexpr int32_t kAnimSelectIdle = 22;
constexpr int32_t kAnimStunned = 25;
constexpr int32_t kAnimDeath = 26;
constexpr int32_t kAnimDeathWithEffect = 27;
constexpr int32_t kAnimAlternateDeath = 28;
constexpr int32_t kAnimGettingUp = 34;
constexpr int32_t kOrderControllerAnimIdle = 35;
constexpr int32_t kAnimThrown = 37;
constexpr int32_t kAnimSummon = 90;
constexpr int32_t kAnimEggSac = 91;
constexpr int32_t kAnimEggSacDeath = 93;
constexpr int32_t kAnimWeb = 94;

// How long dying sub-state 5 waits after removalTime before the unit is destroyed.
constexpr uint32_t kCorpseRemovalMs = 1500;
constexpr uint32_t kLyingMs = 1000;
constexpr uint32_t kGestationMs = 15000;
// StepEggSac multiplies by 0.0005, which is 1 / 2000, so the two must change together.
constexpr uint32_t kFadeInMs = 2000;
constexpr float kOrderControllerRadiansPerDegree = 0.017453292f;

uint32_t OrderControllerNow() { return UnitServices::Now(); }
uint32_t OrderControllerSince(uint32_t then) { return ElapsedGameTime(OrderControllerNow(), then); }
UnitOrderServices& OrderControllerS() { return UnitOrderServices::Get(); }

// The animations that take the animation lock when RequestAnimation starts them; starting any
// other one clears the lock.
bool IsActionAnimation(int32_t a) {
  return a == 2 || a == 3 || a == 4 || a == 5 || a == 12 || a == 23 || a == 24;
}

// Compares mapped ids, so two generic animations that map to the same id count as the same one.
bool OrderControllerIsCurrent(const Unit& u, int32_t generic) { return u.currentAnimation == u.MapAnimationId(generic); }

// Plays a generic animation unless the unit already plays it; false when it
// cannot be made current.
bool KeepPlaying(Unit& u, int32_t generic, int32_t variant = -1) {
  if (OrderControllerIsCurrent(u, generic)) return true;
  return u.PlayAnimation(generic, variant, OrderControllerNow(), false);
}

// Services are optional hooks: one that is not set is skipped, and the step around it goes on.
void OrderControllerCall(void (*hook)(Unit&), Unit& u) {
  if (hook) hook(u);
}

// The unit gives back what a dead unit holds; observers hear of it after.
void Died(Unit& u) {
  u.OnDeath();
  OrderControllerCall(OrderControllerS().onDeath, u);
}

float OrderControllerClamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

float OrderControllerPlanar(const Z_Vector& a, const Z_Vector& b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

// The map edge itself counts as outside, which is why positions are clamped to 0.01 within it
// elsewhere.
bool InsideMap(float x, float y) {
  return x > 0.0f && x < UnitServices::MapWidth() && y > 0.0f && y < UnitServices::MapHeight();
}

int32_t Category(const Unit& u) { return u.unitType ? u.unitType->pathingCategory : 0; }

// The launch speed that reaches a point at horizontal distance l and height
// dz at an angle; the division is skipped when its denominator is 0.
float LaunchSpeed(float l, float dz, float sinA, float cosA) {
  // Solves the throw for its speed, with 4.9 as half of gravity: v² = 4.9 l² / (l sin cos - dz
  // cos²). For l = 10, dz = 0 at 45 degrees that is 490 / 5 = 98, a speed of about 9.9. The sign
  // is dropped by the fabs below.
  float value = -4.9f * l * l;
  const float denominator = l * sinA * cosA - dz * cosA * cosA;
  if (denominator != 0.0f) value = value / denominator;
  return std::sqrt(std::fabs(value));
}

// A live enemy of the player, seen by it, whose footprint overlaps the square
// of half side r around a point.
bool IsVisibleEnemyNear(const Unit& u, int32_t player, const Z_Vector& at, float r) {
  // The cheap square test comes first because both callers walk the whole list of live units. It
  // includes the footprint, so a caller that needs a true distance must still measure it.
  const float reach = r + u.footprintRadius;
  if (std::fabs(u.position.x - at.x) > reach || std::fabs(u.position.y - at.y) > reach) return false;
  if (u.IsDeadOrDying() || object_handle::IsInactive(u.handle)) return false;
  if (!UnitOrderServices::Enemies(player, u.owner)) return false;
  return !u.IsHidden() || u.IsRevealedToPlayer(player);
}

// Gives the workerJob that goes with the front order's type. Types 12 and 15 give 1, the same
// value a construct order sets when it starts; an empty queue arrives as -1 and gives 0.
int32_t WorkerJobFor(int32_t frontType) {
  switch (frontType) {
    case 5: case 7: case 8: case 9: case 17: case 19: case 20: return 5;
    case 12: case 15: return 1;
    case 13: return 3;
    case 14: case 16: return 2;
    default: return 0;
  }
}

}  // namespace

UnitOrderController::UnitOrderController() {
  InitLists();
  ResetFields();
}

UnitOrderController::~UnitOrderController() { Clear(); }

void UnitOrderController::InitLists() {
  orders.Init(kMaxOrders, 0);
  suborders.Init(10, 5);
  volleyTargets.Init(8, 8);
}

void UnitOrderController::ResetFields() {
  stateTime = 0;
  state = -1;
  subState = 0;
  knockBackTarget = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  // A duration of -1 never runs out: Update ends a stun or a pause by time only when its duration
  // is something else.
  stunDuration = pauseDuration = -1;
  scriptedAnimation = scriptedAnimationVariant = -1;
  pendingAnimation = -1;
  // The lock owner is the pool index of a suborder, or -1 when no suborder owns the lock.
  lockOwner = -1;
  animationLocked = 0;
  volleyAtPoint = 0;
  volleyAimPoint = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  volleyTargets.RemoveAll();
  lastHealTime = 0;
  innateGearStamp = 0;
}

// ---- life ----

void UnitOrderController::Init(Unit* owner) {
  // Clear also nulls the unit, so it must run before the owner is set.
  Clear();
  unit = owner;
  stateTime = OrderControllerNow();
  state = owner && owner->IsNonCombatant() ? kPassive : kNormal;
  subState = 0;
  if (owner) {
    // IsRunningForMovement treats a unit without an order or suborder as a fatal error, so a new
    // unit is given a standing order at once.
    if (owner->IsOrdinaryUnit()) UnitOrderPool::IssueIdle(owner);
    else UnitOrderPool::IssueRoam(owner);
  }
  lockOwner = -1;
  animationLocked = 0;
  pendingAnimation = -1;
  volleyAtPoint = 0;
  volleyTargets.RemoveAll();
  scriptedAnimation = scriptedAnimationVariant = -1;
}

void UnitOrderController::SetPassive(bool passive) {
  // Swaps only between normal and passive. A unit that is dying, thrown, held or in another state
  // keeps it, and the request is dropped.
  const int32_t from = passive ? kNormal : kPassive;
  if (state != from) return;
  state = passive ? kPassive : kNormal;
  stateTime = OrderControllerNow();
}

// No cancel or finish step is run from here: the records go straight back to their pools, and the
// fields return to their defaults.
void UnitOrderController::Clear() {
  while (UnitOrder* o = orders.RemoveHead()) UnitOrderPool::Release(o);
  while (UnitSuborder* s = suborders.RemoveHead()) UnitSuborderPool::Release(s);
  ResetFields();
  unit = nullptr;
}

// ---- order queue ----

bool UnitOrderController::QueueOrder(UnitOrder* order) {
  // On false the order has not been queued and is still the caller's to release.
  if (!order || orders.Count() >= kMaxOrders) return false;
  // A new order goes in just before the last one, so the standing idle order stays at the end:
  // [idle] plus A gives [A, idle], and B after that gives [A, B, idle].
  if (orders.Tail()) return orders.InsertBefore(order, orders.Tail()) != nullptr;
  return orders.Add(order) != nullptr;
}

// The order that was in front gets no cancel step; it waits in second place and is processed again
// once the new one is popped.
bool UnitOrderController::PushOrderFront(UnitOrder* order) {
  if (!order || orders.Count() >= kMaxOrders) return false;
  return orders.PushFront(order) != nullptr;
}

// Replaces the work but keeps a standing order. With [A, B, idle], an ordinary order C gives [C,
// idle], while a new idle-like order clears the whole queue and stands alone.
bool UnitOrderController::ReplaceOrders(UnitOrder* order) {
  if (!order) return false;
  const bool idleLike = UnitOrder::IsIdleLike(order->type);
  CancelAllSuborders();
  UnitOrder* front = GetFrontOrder();
  if (front && !UnitOrder::IsIdleLike(front->type)) {
    // Only the front order gets a cancel step, and it is told which order comes next. Those
    // waiting behind it are released without one.
    front->OnCancel(order);
    // The front is read afresh each round, because the cancel step may already have taken its
    // order off.
    while (UnitOrder* o = GetFrontOrder()) {
      if (!idleLike && UnitOrder::IsIdleLike(o->type)) break;
      orders.RemoveHead();
      UnitOrderPool::Release(o);
    }
  }
  if (idleLike) {
    // The new order is not queued yet, so the worker's job is kept here; working it out from an
    // empty queue would set it to 0.
    if (!orders.IsEmpty()) PopFrontOrder(true);
    return orders.Add(order) != nullptr;
  }
  return QueueOrder(order);
}

// An idle order is not cancelled, so a unit with nothing else to do keeps it.
void UnitOrderController::CancelFrontOrder() {
  UnitOrder* front = GetFrontOrder();
  if (front && front->type != UnitOrder::kIdle) front->OnCancel(nullptr);
}

void UnitOrderController::PopFrontOrder(bool keepJob) {
  // The order leaves the queue before its finish step, so that step and the refiling of the worker
  // already see the next order in front. Release comes last because OnFinish still uses the
  // record.
  UnitOrder* front = orders.RemoveHead();
  if (!front) return;
  front->OnFinish();
  UnitOrderPool::Release(front);
  if (!unit) return;
  if (!keepJob && unit->IsWorker()) RefileWorker();
  OrderControllerCall(OrderControllerS().gearFrontOrderChanged, *unit);
}

void UnitOrderController::RefileWorker() {
  // The unit leaves the type list while it still has its old job and is added again with the new
  // one. The start of a construct order keeps the same sequence.
  UnitManager::RemoveFromTypeList(unit);
  unit->workerJob = WorkerJobFor(GetFrontOrderType());
  UnitManager::AddToTypeList(unit);
}

UnitOrder* UnitOrderController::GetFrontOrder() const { return orders.Head() ? orders.Head()->value : nullptr; }

int32_t UnitOrderController::GetFrontOrderType() const {
  const UnitOrder* o = GetFrontOrder();
  return o ? o->type : -1;
}

bool UnitOrderController::HasOrderOfType(int32_t type) const { return CountOrdersOfType(type) > 0; }

int32_t UnitOrderController::CountOrdersOfType(int32_t type) const {
  int32_t n = 0;
  for (const OrderNode* it = orders.Head(); it; it = it->next) n += it->value->type == type ? 1 : 0;
  return n;
}

// The cursor is left on the match for FindNextOrderOfType, or null when there is none. The node it
// stands on must not be removed between the two calls.
UnitOrder* UnitOrderController::FindFirstOrderOfType(int32_t type, OrderNode*& it) const {
  for (it = orders.Head(); it; it = it->next)
    if (it->value->type == type) return it->value;
  return nullptr;
}

UnitOrder* UnitOrderController::FindNextOrderOfType(int32_t type, OrderNode*& it) const {
  if (!it) return nullptr;
  for (it = it->next; it; it = it->next)
    if (it->value->type == type) return it->value;
  return nullptr;
}

// ---- suborder queue ----

void UnitOrderController::QueueSuborder(UnitSuborder* suborder) {
  if (!suborder) return;
  // The last suborder stays last, so with a single one queued the new one runs before it: [X] plus
  // A gives [A, X], then B gives [A, B, X].
  if (suborders.Tail()) suborders.InsertBefore(suborder, suborders.Tail());
  else suborders.Add(suborder);
}

// A replace leaves in place the reservations and the path that the replaced
// suborders hold: only the front one gets its cancel step.
void UnitOrderController::ReplaceSuborders(UnitSuborder* suborder) {
  // The front is off the queue before its cancel step runs. If that step asks RemoveSuborder to
  // remove this same suborder, no node is found and the release below stays the only one.
  if (UnitSuborder* front = suborders.RemoveHead()) {
    front->OnCancel();
    UnitSuborderPool::Release(front);
  }
  DiscardSuborders();
  if (suborder) suborders.PushFront(suborder);
}

// Interrupts the front suborder instead of ending it: it stays queued behind the new one, but
// first gives up the spots and the places among attackers or builders that go with its type.
void UnitOrderController::PushSuborderFront(UnitSuborder* suborder) {
  if (!suborder) return;
  UnitSuborder* front = GetFrontSuborder();
  if (unit) OrderControllerCall(OrderControllerS().unregisterFootprint, *unit);
  if (front && unit) {
    const UnitOrderServices& s = OrderControllerS();
    const int32_t t = front->type;
    if (t == UnitSuborder::kEngageBuilding || t == UnitSuborder::kStrikeBuilding) {
      unit->ReleaseReservation(Unit::kWorkSpot);
      // The building slot is kept when the new suborder engages or walks to a building; for any
      // other it is freed for other units.
      if (suborder->type != UnitSuborder::kEngageBuilding && suborder->type != UnitSuborder::kMoveToBuilding)
        OrderControllerCall(s.releaseBuildingSlot, *unit);
      if (s.leaveBuildingAttackers) s.leaveBuildingAttackers(*unit, front->GetDataBuildingID());
    } else if (t == UnitSuborder::kStrikeUnit) {
      unit->ReleaseReservation(Unit::kWorkSpot);
      if (s.leaveUnitAttackers) s.leaveUnitAttackers(*unit, front->GetDataUnitID());
    } else if (t == UnitSuborder::kMoveToBuilding) {
      OrderControllerCall(s.releaseBuildingSlot, *unit);
    } else if (t == UnitSuborder::kWorkOnBuilding) {
      if (s.leaveBuilders) s.leaveBuilders(*unit, front->GetDataBuildingID());
    }
  }
  // An interrupted suborder starts again from its first sub-state when it comes back to the front,
  // since what it had reserved is gone.
  if (front) front->subState = 0;
  suborders.PushFront(suborder);
}

void UnitOrderController::RemoveSuborder(UnitSuborder* suborder) {
  // Null means the front suborder. One that is not queued is ignored, so removing the same
  // suborder twice does no harm while its record is not in the queue.
  SuborderNode* node = suborder ? suborders.FindNode(suborder) : suborders.Head();
  if (!node) return;
  UnitSuborder* s = node->value;
  // The node goes first, so the finish step sees the queue without this suborder; the record is
  // released only after that step has used it.
  suborders.Remove(node);
  s->OnFinish();
  UnitSuborderPool::Release(s);
}

void UnitOrderController::CancelAllSuborders() {
  // Each cancel takes its own suborder off (a DropCargo stays; a TendUnit
  // takes the front one, never the node after it), so the successor noted
  // before the cancel is still queued after it.
  SuborderNode* node = suborders.Head();
  while (node) {
    SuborderNode* next = node->next;
    node->value->OnCancel();
    node = next;
  }
}

// Runs no cancel step, unlike CancelAllSuborders, so what the suborders hold on the map must be
// dealt with by the caller.
void UnitOrderController::DiscardSuborders() {
  while (UnitSuborder* s = suborders.RemoveHead()) UnitSuborderPool::Release(s);
}

UnitSuborder* UnitOrderController::GetFrontSuborder() const {
  return suborders.Head() ? suborders.Head()->value : nullptr;
}

int32_t UnitOrderController::GetFrontSuborderType() const {
  const UnitSuborder* s = GetFrontSuborder();
  return s ? s->type : -1;
}

bool UnitOrderController::HasSuborderOfType(int32_t type) const {
  for (const SuborderNode* it = suborders.Head(); it; it = it->next)
    if (it->value->type == type) return true;
  return false;
}

// A null cursor starts at the front. At the end the cursor is null again, so a further call starts
// the walk over.
UnitSuborder* UnitOrderController::NextSuborder(SuborderNode*& it) const {
  it = it ? it->next : suborders.Head();
  return it ? it->value : nullptr;
}

UnitSuborder* UnitOrderController::GetSuborderAfter(const UnitSuborder* suborder) const {
  const SuborderNode* n = suborders.FindNode(suborder);
  return n && n->next ? n->next->value : nullptr;
}

// The pool index names a suborder whatever its place in the queue, which is what lockOwner is
// compared with.
int32_t UnitOrderController::FrontSuborderIndex() const {
  const UnitSuborder* s = GetFrontSuborder();
  return s ? static_cast<int32_t>(s->poolIndex) : -1;
}

// ---- flags ----

bool UnitOrderController::IsRunningForMovement() const {
  // A front suborder decides alone, and its flag counts only while one of these two animations
  // plays. The order's flag is read only when no suborder is queued. HasRunFlag is the plain flag
  // test without the animation.
  if (const UnitSuborder* s = GetFrontSuborder())
    return s->run && unit && (unit->currentAnimation == 71 || unit->currentAnimation == 87);
  if (const UnitOrder* o = GetFrontOrder()) return o->run != 0;
  UnitOrder::ReportFatal("Unit has no order!", "UnitOrderController::IsRunningForMovement", "UnitOrder2",
                         __LINE__);
  return false;
}

bool UnitOrderController::HasRunFlag() const {
  if (const UnitSuborder* s = GetFrontSuborder()) return s->run != 0;
  const UnitOrder* o = GetFrontOrder();
  return o && o->run;
}

bool UnitOrderController::IsNextOrderRunning() const {
  const OrderNode* n = orders.Head();
  return n && n->next && n->next->value->run;
}

bool UnitOrderController::IsScriptControlled() const {
  const UnitOrder* o = GetFrontOrder();
  const UnitSuborder* s = GetFrontSuborder();
  return (o && o->scriptOrder) || (s && s->scriptOrder);
}


// ---- state entries ----

void UnitOrderController::ResetState() {
  // The queues and subState are left as they are, so the orders go on from where they stood.
  state = kNormal;
  stateTime = OrderControllerNow();
}

void UnitOrderController::BeginSummoning() {
  state = kSummoning;
  stateTime = OrderControllerNow();
  if (!unit) return;
  // Update stays in this state only while the summon animation is current and unfinished, and goes
  // back to normal otherwise.
  unit->summonTime = stateTime;
  unit->PlayAnimation(kAnimSummon, -1, stateTime, false);
}

void UnitOrderController::Stun(int32_t duration) {
  // A second stun restarts the time with the new duration instead of adding to it: 3000 ms, then
  // 1000 ms after two seconds, ends about 1000 ms after the second. Held, passive, paused and
  // falling units are not stunned.
  if (state != kNormal && state != kStunned) return;
  stunDuration = duration;
  state = kStunned;
  stateTime = OrderControllerNow();
  if (unit) unit->PlayAnimation(kAnimStunned, -1, stateTime, false);
}

void UnitOrderController::BeginTimedPause(int32_t duration) {
  // Only a unit in the normal state can be paused. With a duration of -1 the pause lasts until
  // EndTimedPause or another state entry.
  if (state != kNormal) return;
  pauseDuration = duration;
  state = kPaused;
  stateTime = OrderControllerNow();
  if (unit && OrderControllerS().finishAnimation) OrderControllerS().finishAnimation(*unit);
}

// A held unit does not go back to normal at the end of a pause: it returns to
// its hold state, where its orders run without the automatic behaviours.
void UnitOrderController::EndPause() {
  const bool held = unit && unit->IsNoAutoAttack();
  state = held ? kHold : kNormal;
  stateTime = OrderControllerNow();
  if (unit && OrderControllerS().restartAnimation) OrderControllerS().restartAnimation(*unit);
}

void UnitOrderController::EndTimedPause() {
  if (state == kPaused) EndPause();
}

void UnitOrderController::EnterHoldState() {
  // The one-shot state is accepted too, because StepOneShot puts a unit without automatic attacks
  // back on hold through here.
  if (state != kNormal && state != kAnimationOnce) return;
  state = kHold;
  stateTime = OrderControllerNow();
}

void UnitOrderController::PlayAnimationOnce(int32_t animation, int32_t variant) {
  // The request is kept in these fields because StepOneShot starts the animation again from them
  // when another one has taken its place.
  scriptedAnimation = animation;
  scriptedAnimationVariant = variant;
  state = kAnimationOnce;
  stateTime = OrderControllerNow();
  if (unit) unit->PlayAnimation(animation, variant, stateTime, false);
}

// Nothing in Update ends this state: the animation is started again whenever it is not current,
// and KnockBack leaves such a unit where it is.
void UnitOrderController::PlayAnimationLooped(int32_t animation, int32_t variant) {
  scriptedAnimation = animation;
  scriptedAnimationVariant = variant;
  state = kAnimationLooped;
  stateTime = OrderControllerNow();
  if (unit) unit->PlayAnimation(animation, variant, stateTime, false);
}

void UnitOrderController::EnterEggSac() {
  state = kEggSac;
  // In sub-state 0 the unit stays small and invisible without a time limit; StartGestating moves
  // it on to the timed growth.
  subState = 0;
  stateTime = OrderControllerNow();
}

void UnitOrderController::StartGestating() {
  state = kEggSac;
  subState = 1;
  stateTime = OrderControllerNow();
}

void UnitOrderController::EnterLyingInWait(bool waiting) {
  state = kLyingInWait;
  // Sub-state 0 watches for enemies and comes out when one is near; sub-state 1 only lies there.
  subState = waiting ? 0 : 1;
  stateTime = OrderControllerNow();
}

// Also called by StepLyingInWait when an enemy comes near. Update then plays the summon animation
// to its end and returns the unit to normal.
void UnitOrderController::BeginDescending() {
  const UnitOrderServices& s = OrderControllerS();
  if (unit && s.restartAnimation) s.restartAnimation(*unit);
  stateTime = OrderControllerNow();
  state = kEmerging;
}

void UnitOrderController::EnterWeb() {
  state = kWeb;
  stateTime = OrderControllerNow();
}

void UnitOrderController::BeginFalling() {
  state = kThrown;
  // Sub-state 0 lets StepThrown set up a straight drop on the next tick. KnockBack starts its own
  // flight and enters at 3 or 4 instead.
  subState = 0;
  stateTime = OrderControllerNow();
}

void UnitOrderController::BeginDying() {
  if (!unit) return;
  const UnitOrderServices& s = OrderControllerS();
  OrderControllerCall(s.unregisterFootprint, *unit);
  OrderControllerCall(s.withdrawAsAttacker, *unit);
  // A gestating unit dies inside the egg sac state: sub-state 3 plays that state's own death and
  // joins the ordinary corpse steps afterwards.
  if (state == kEggSac && subState == 1) {
    subState = 3;
    OrderControllerCall(s.deselect, *unit);
    return;
  }
  // Killed in mid-flight: the flight goes on, and sub-state 4 makes a body of the unit when the
  // thrown animation ends.
  if (state == kThrown && subState == 3) {
    Died(*unit);
    subState = 4;
    OrderControllerCall(s.deselect, *unit);
    return;
  }
  stateTime = OrderControllerNow();
  // A unit already lying after a throw skips the death animation and goes straight to the corpse
  // step 3; any other starts at the ordinary death, 2.
  subState = state == kThrown && subState == 6 ? 3 : 2;
  state = kDying;
  unit->grounded = 0;
  if (unit->health > 0.0f) unit->ZeroHealth();
  Died(*unit);
  unit->ReleaseReservation(Unit::kDestination);
  unit->ReleaseReservation(Unit::kAttackSpot);
  unit->ReleaseReservation(Unit::kWorkSpot);
}

void UnitOrderController::BeginAlternateDeath() {
  // Only sets the state. StepDyingSubState plays the alternate death in sub-state 4 and hands over
  // to the corpse step when it ends.
  state = kDying;
  subState = 4;
  stateTime = OrderControllerNow();
}

void UnitOrderController::BeginDeathWithEffect() {
  state = kDying;
  // Sub-state 1 plays the death with effect and falls back to the ordinary death, 2, when the
  // model cannot play it.
  subState = 1;
  stateTime = OrderControllerNow();
  if (!unit) return;
  const UnitOrderServices& s = OrderControllerS();
  OrderControllerCall(s.unregisterFootprint, *unit);
  OrderControllerCall(s.withdrawAsAttacker, *unit);
  unit->ZeroHealth();
  Died(*unit);
  const int32_t effect = s.typeDeathEffect ? s.typeDeathEffect(unit->typeId) : -1;
  if (effect != -1 && s.playEffectAtPosition) s.playEffectAtPosition(effect, unit->position);
}

void UnitOrderController::BeginCorpseRemoval() {
  state = kDying;
  // Skips the time a corpse lies: sub-state 5 counts from the removalTime set here and then has
  // the unit destroyed.
  subState = 5;
  stateTime = OrderControllerNow();
  if (unit) unit->removalTime = stateTime;
}

// ---- animation and volley ----

bool UnitOrderController::RequestAnimation(int32_t animation, int32_t option) {
  if (!unit) return false;
  const int32_t front = FrontSuborderIndex();
  const int32_t c = unit->currentAnimation;
  // Idle, select and stunned animations may be replaced even under a lock. Otherwise the lock
  // decides, and a refused request is kept in pendingAnimation, where a later refusal overwrites
  // it.
  if (c == kAnimSelectIdle || c == kOrderControllerAnimIdle || c == kAnimStunned || !IsAnimationLocked(front)) {
    unit->PlayAnimation(animation, -1, 0, option != 0);
    if (IsActionAnimation(animation)) {
      animationLocked = 1;
      lockOwner = front;
    } else {
      animationLocked = 0;
      lockOwner = -1;
    }
    return true;
  }
  pendingAnimation = animation;
  return false;
}

bool UnitOrderController::IsAnimationLocked(int32_t s) {
  // A suborder is not held up by its own lock or by one without an owner. If suborder 4 starts
  // animation 12, suborder 4 may still change it, while suborder 7 is refused until that animation
  // ends or stops. With no suborder, s is -1 and any lock refuses.
  if (s != -1 && (lockOwner == -1 || lockOwner == s)) return false;
  if (s == -1 && !animationLocked && lockOwner == -1) return false;
  // A finished animation has no claim left, so asking about the lock also clears it; the call can
  // therefore change the lock fields.
  if (unit && (UnitOrderServices::AnimationEnded(*unit) || UnitOrderServices::AnimationStopped(*unit))) {
    ReleaseAnimationLock();
    return false;
  }
  return s == -1 ? true : animationLocked != 0;
}

void UnitOrderController::ReleaseAnimationLock() {
  animationLocked = 0;
  lockOwner = -1;
}

void UnitOrderController::SetVolleyAimPoint(const Z_Vector& point) {
  volleyAtPoint = 1;
  volleyAimPoint = point;
  volleyAimPoint.w = 1.0f;
}

void UnitOrderController::ClearVolley() {
  volleyAtPoint = 0;
  volleyTargets.RemoveAll();
}

void UnitOrderController::AimVolley(const SceneObject* target, int32_t weaponType) {
  if (!target) return;
  // The list is not emptied here, so ClearVolley must come first when a new volley is to start
  // with this target alone.
  volleyTargets.AddTail(target->GetHandle());
  target->GetPosition(volleyAimPoint);
  volleyAimPoint.w = 1.0f;
  // A building takes the volley alone.
  if (object_handle::KindOf(target->GetHandle()) == object_handle::kBuilding) return;
  VolleyWeapon w;
  // A weapon without a record hits only the target itself.
  if (!ReadVolleyWeapon(weaponType, w)) return;
  const SceneObject* previous = target;
  // Each further target is searched from the one before, while the spread is measured from the
  // first. Two extra targets mean at most three in all, and the chain stops at the first search
  // that finds none.
  for (int32_t i = 0; i < w.extraTargets && previous; ++i) previous = AddNextVolleyTarget(previous, weaponType, target);
}

bool UnitOrderController::ReadVolleyWeapon(int32_t weaponType, VolleyWeapon& out) {
  const UnitOrderServices& s = OrderControllerS();
  // The output is reset before the lookup, so a failed read leaves the defaults and not the values
  // of an earlier weapon.
  out = VolleyWeapon{};
  if (!s.volleyWeapon || !s.volleyWeapon(weaponType, out.extraTargets, out.spreadRange, out.hopRange)) return false;
  // A range that is no number would let every comparison pass.
  if (!std::isfinite(out.spreadRange) || !std::isfinite(out.hopRange)) out.extraTargets = 0;
  return true;
}

Unit* UnitOrderController::AddNextVolleyTarget(const SceneObject* previous, int32_t weaponType,
                                               const SceneObject* first) {
  VolleyWeapon w;
  if (!unit || !previous || !first || !ReadVolleyWeapon(weaponType, w)) return nullptr;
  Z_Vector from{}, origin{};
  previous->GetPosition(from);
  first->GetPosition(origin);
  Unit* best = nullptr;
  float bestDistance = 0.0f;
  for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) {
    Unit* u = n->value;
    // Units already in the list are passed over, so the chain cannot bounce back to one it has
    // hit.
    if (!IsVisibleEnemyNear(*u, unit->owner, from, w.hopRange) || volleyTargets.Find(u->handle)) continue;
    // With a spread of 10 and a hop of 6, a first target at 0 and a previous one at 6, a unit at 9
    // is allowed. One at 11 is near enough to the previous target but too far from the first.
    if (OrderControllerPlanar(u->position, origin) > w.spreadRange) continue;
    const float d = OrderControllerPlanar(u->position, from);
    // The helper above counts the footprint, but the hop is measured to the unit's centre. Of two
    // units equally near, the one earlier in the live list is kept.
    if (d > w.hopRange || (best && d >= bestDistance)) continue;
    best = u;
    bestDistance = d;
  }
  if (best) volleyTargets.AddTail(best->handle);
  return best;
}

SceneObject* UnitOrderController::VolleyTarget(uint32_t index) const {
  // The list holds handles, so the object is looked up anew on each call; an index past the end
  // gives null.
  uint32_t i = 0;
  for (auto* n = volleyTargets.Head(); n; n = n->next, ++i)
    if (i == index) return FindObjectByHandle(static_cast<ObjectHandle>(n->value));
  return nullptr;
}

// ---- per tick ----

void UnitOrderController::Update() {
  if (!unit) return;
  switch (state) {
    // The queues run in these three states only. In the others the orders wait, and they go on
    // once the state allows it again.
    case kNormal:
    case kPassive:
    case kHold: RunOrders(); break;
    case kSummoning:
      if (!OrderControllerIsCurrent(*unit, kAnimSummon) || UnitOrderServices::AnimationEnded(*unit)) ResetState();
      break;
    case kDying: StepDying(); break;
    case kThrown: StepThrown(); break;
    case kPaused:
      // The comparison is strict, so a pause of 500 ms ends on the first tick more than 500 ms
      // after it began.
      if (pauseDuration != -1 && OrderControllerSince(stateTime) > static_cast<uint32_t>(pauseDuration)) {
        pauseDuration = -1;
        EndPause();
      }
      break;
    case 6: break;
    case kLyingInWait: StepLyingInWait(); break;
    case kEmerging:
      KeepPlaying(*unit, kAnimSummon);
      if (UnitOrderServices::AnimationEnded(*unit)) {
        unit->PlayAnimation(kOrderControllerAnimIdle, -1, OrderControllerNow(), false);
        ResetState();
        ReleaseAnimationLock();
      }
      break;
    case kEggSac: StepEggSac(); break;
    case kWeb: KeepPlaying(*unit, kAnimWeb); break;
    case kAnimationOnce: StepOneShot(); break;
    case kAnimationLooped: KeepPlaying(*unit, scriptedAnimation, scriptedAnimationVariant); break;
    case kStunned:
      KeepPlaying(*unit, kAnimStunned);
      if (stunDuration != -1 && OrderControllerSince(stateTime) > static_cast<uint32_t>(stunDuration)) EndStun();
      break;
    default:
      UnitOrder::ReportFatal("UNKNOWN STATE!", "UnitOrderController::Update", "UnitOrder2", __LINE__);
      break;
  }
}

void UnitOrderController::RunOrders() {
  if (!unit) return;
  // Cleared before anything that may move the unit this tick.
  unit->movedThisTick = 0;
  // The order goes first, so a suborder it pushes onto an empty queue already runs in the same
  // tick.
  if (UnitOrder* front = GetFrontOrder()) front->Process();
  RunSuborders();
}

// At most 12 handlers a tick, and never one type twice in a row: a handler
// that completes at once lets the next suborder start in the same tick
// unless that one is of the same type.
void UnitOrderController::RunSuborders() {
  constexpr int kMaxRuns = 12;
  int32_t previousType = -1;
  for (int runs = 0; runs < kMaxRuns; ++runs) {
    UnitSuborder* front = GetFrontSuborder();
    if (!front || front->type == previousType) break;
    // The type is noted before Run, because the suborder may be finished and its record released
    // by then.
    previousType = front->type;
    front->Run();
  }
}

void UnitOrderController::EndStun() {
  ResetState();
  stunDuration = -1;
  // Goes back to the animation noted for resuming, or to idle when there is none, and asks for it
  // only when it is not already playing.
  const int32_t resume = unit->resumeAnimation != -1 ? unit->resumeAnimation : unit->MapAnimationId(kOrderControllerAnimIdle);
  if (unit->currentAnimation != resume) RequestAnimation(resume, 1);
}

void UnitOrderController::StepOneShot() {
  if (OrderControllerIsCurrent(*unit, scriptedAnimation)) {
    if (!UnitOrderServices::AnimationEnded(*unit)) return;
    OrderControllerCall(OrderControllerS().gearAnimationFinished, *unit);
    // A unit without automatic attacks returns to hold and others to idle and normal. With
    // keepLastPose set the unit stays in this state in its final pose until another entry changes
    // it.
    if (unit->IsNoAutoAttack()) {
      EnterHoldState();
    } else if (!unit->keepLastPose) {
      unit->PlayAnimation(kOrderControllerAnimIdle, -1, OrderControllerNow(), false);
      ResetState();
    }
    ReleaseAnimationLock();
    return;
  }
  unit->PlayAnimation(scriptedAnimation, scriptedAnimationVariant, OrderControllerNow(), false);
}

void UnitOrderController::StepLyingInWait() {
  const UnitOrderServices& s = OrderControllerS();
  KeepPlaying(*unit, kAnimSummon);
  // Set back to position 0 each tick, the animation does not advance; it plays through only once
  // the unit emerges.
  if (s.setAnimationPosition) s.setAnimationPosition(*unit, 0.0f);
  if (s.finishAnimation) s.finishAnimation(*unit);
  if (subState != 0) return;
  const float r = s.lyingInWaitRadius ? s.lyingInWaitRadius() : 20.0f;
  for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) {
    const Unit* u = n->value;
    if (u == unit || !IsVisibleEnemyNear(*u, unit->owner, unit->position, r)) continue;
    // Narrows the helper's square to a circle around the unit: with a radius of 20, an enemy 18
    // away on both axes passes the square but is about 25.5 away and does not wake it.
    if (OrderControllerPlanar(u->position, unit->position) > r) continue;
    BeginDescending();
    return;
  }
}

void UnitOrderController::StepEggSac() {
  const uint32_t elapsed = OrderControllerSince(stateTime);
  auto scaleAll = [this](float f) { unit->SetScale(Z_Vector{f, f, f, 1.0f}); };
  switch (subState) {
    case 0:
      unit->tintAlpha = 0.0f;
      KeepPlaying(*unit, kAnimEggSac);
      scaleAll(0.4f);
      break;
    case 1:
      unit->tintAlpha = 0.0f;
      if (elapsed > kGestationMs) {
        subState = 2;
        stateTime = OrderControllerNow();
        // The size is set to exactly 1 and the clock restarted, since the fade-in of sub-state 2
        // counts from here.
        scaleAll(1.0f);
      } else {
        KeepPlaying(*unit, kAnimEggSac);
        // Grows in a straight line from 0.4 to 1: halfway, at 7500 ms, the scale is 0.4 + 0.6 *
        // 0.5 = 0.7.
        scaleAll(0.4f + 0.6f * static_cast<float>(elapsed) / static_cast<float>(kGestationMs));
      }
      break;
    case 2:
      KeepPlaying(*unit, kAnimEggSac);
      // At 500 ms the unit is a quarter visible, and from 2000 ms on fully.
      unit->tintAlpha = elapsed < kFadeInMs ? static_cast<float>(elapsed) * 0.0005f : 1.0f;
      break;
    case 3:
      // Runs once, as sub-state 4 follows at the next tick. BeginDying returns early for a
      // gestating unit, so health and reservations are given up here instead.
      UnitManager::RemoveFromTypeList(unit);
      unit->ZeroHealth();
      unit->ReleaseReservation(Unit::kDestination);
      unit->ReleaseReservation(Unit::kAttackSpot);
      unit->ReleaseReservation(Unit::kWorkSpot);
      unit->PlayAnimation(kAnimEggSacDeath, -1, OrderControllerNow(), false);
      subState = 4;
      break;
    case 4:
      KeepPlaying(*unit, kAnimEggSacDeath);
      if (UnitOrderServices::AnimationEnded(*unit)) {
        // From here on the body is an ordinary corpse; RestBody restarts the clock that its lying
        // time is counted from.
        state = kDying;
        subState = 3;
        RestBody();
      }
      break;
    default: break;
  }
}

void UnitOrderController::RestBody() {
  // The corpse time in dying sub-state 3 is counted from this moment, not from the start of the
  // death.
  stateTime = OrderControllerNow();
  if (OrderControllerS().holdModelTimelines) OrderControllerS().holdModelTimelines(*unit, true);
  UnitServices::InvalidateLineOfSight(unit->owner);
}

// The body slides to the ground under it over the length of the death animation.
void UnitOrderController::PrepareSettling() {
  Z_Vector under = unit->position;
  const float w = UnitServices::MapWidth(), h = UnitServices::MapHeight();
  // Clamped before the height is read, so a body at the edge settles at a point inside the map.
  under.x = OrderControllerClamp(under.x, 0.01f, w - 0.01f);
  under.y = OrderControllerClamp(under.y, 0.01f, h - 0.01f);
  under.z = UnitOrderServices::WalkableHeight(Category(*unit), under.x, under.y);
  const float seconds = UnitOrderServices::AnimationSeconds(*unit, kAnimDeath) *
                        UnitOrderServices::ModelDurationFactor(*unit, 0.5f);
  // The motion takes an offset from the present position, not a destination.
  const Z_Vector move{under.x - unit->position.x, under.y - unit->position.y, under.z - unit->position.z, 1.0f};
  // A length that is no number, not positive or an hour or more gives 0 and so no slide, which
  // keeps the conversion in range; 1.5 seconds gives 1500.
  const uint32_t ms = seconds > 0.0f && seconds < 3600.0f ? static_cast<uint32_t>(seconds * 1000.0f) : 0;
  if (ms > 0 && !move.IsZero()) unit->linearMotion.Start(move, ms, 0, OrderControllerNow());
}

void UnitOrderController::StepDying() {
  // Each pass frees what a body must not hold; a transition that completes
  // at once runs the next sub-state in the same tick.
  for (int pass = 0; pass < 6; ++pass) {
    const UnitOrderServices& s = OrderControllerS();
    OrderControllerCall(s.releaseBuildingSlot, *unit);
    OrderControllerCall(s.withdrawFromTargets, *unit);
    ReleaseAnimationLock();
    OrderControllerCall(s.unregisterFootprint, *unit);
    // Destroying the unit also returns false, so the loop ends without touching the unit again.
    if (!StepDyingSubState()) return;
  }
}

// True when the next sub-state is to run in the same tick. After the unit is
// destroyed neither it nor this controller may be touched.
bool UnitOrderController::StepDyingSubState() {
  switch (subState) {
    case 1:
      if (!KeepPlaying(*unit, kAnimDeathWithEffect)) {
        subState = 2;
      } else if (UnitOrderServices::AnimationEnded(*unit)) {
        RestBody();
        subState = 3;
      }
      return false;
    case 2: {
      // The first visit starts the death and does the one-time work; later ones find it current
      // and only wait for its end. A death id of -1 does not count as current, even if the unit's
      // own is -1.
      const int32_t death = unit->MapAnimationId(kAnimDeath);
      if (death == -1 || unit->currentAnimation != death) {
        const bool playing = unit->PlayAnimation(kAnimDeath, -1, OrderControllerNow(), false);
        UnitManager::RemoveFromTypeList(unit);
        unit->ZeroHealth();
        PrepareSettling();
        unit->grounded = 0;
        // A model with no death to play lies down at once; waiting for the
        // death to become current would replay the killing every tick.
        if (!playing) {
          RestBody();
          subState = 3;
        }
        return false;
      }
      if (!UnitOrderServices::AnimationEnded(*unit)) return false;
      RestBody();
      subState = 3;
      return true;
    }
    case 3: {
      const UnitOrderServices& s = OrderControllerS();
      const bool corpse = !s.typeHasCorpse || s.typeHasCorpse(unit->typeId);
      // Without the services a type counts as having a corpse, and it lies for 30 seconds. A
      // negative time becomes 0 instead of wrapping to a huge one.
      const int32_t seconds = s.corpseSeconds ? s.corpseSeconds() : 30;
      const uint32_t keep = seconds > 0 ? static_cast<uint32_t>(seconds) * 1000u : 0u;
      // A type without a corpse goes on to its removal at once; others wait until the time kept
      // has fully passed.
      if (corpse && OrderControllerSince(stateTime) <= keep) return false;
      subState = 5;
      unit->removalTime = OrderControllerNow();
      return true;
    }
    case 4:
      // A model that cannot play this death goes straight on to the corpse step.
      if (KeepPlaying(*unit, kAnimAlternateDeath) && !UnitOrderServices::AnimationEnded(*unit)) return false;
      RestBody();
      subState = 3;
      return true;
    case 5:
      // Counted from removalTime, because BeginCorpseRemoval and sub-state 3 both set it on their
      // way here.
      if (OrderControllerSince(unit->removalTime) <= kCorpseRemovalMs) return false;
      subState = 6;
      return true;
    case 6: UnitManager::DestroyUnit(unit); return false;
    default: return false;
  }
}

// ---- knock-back and falls ----

void UnitOrderController::PutOnGround() {
  const UnitOrderServices& s = OrderControllerS();
  Z_Vector p = unit->position;
  uint32_t object = 0, surface = 0;
  float height = 0.0f;
  // The unit is put on a walkable surface only where the surface kind is 3 and a surface is found
  // near its height; anywhere else an earlier surface is cleared.
  if (s.surfaceKindAt && s.surfaceKindAt(p.x, p.y) == 3 && s.walkableSurfaceAt &&
      s.walkableSurfaceAt(p.x, p.y, p.z, 1.0f, object, surface, height)) {
    unit->SetOnWalkableSurface(true, object, surface);
  } else {
    unit->SetOnWalkableSurface(false, 0, 0);
  }
  p.z = UnitOrderServices::WalkableHeight(Category(*unit), p.x, p.y);
  unit->TeleportTo(p);
  // The earlier positions are moved along, so the step to the ground leaves no difference that
  // reads as movement.
  unit->previousPosition = unit->lastMovedPosition = unit->position;
}

// Only a strike at a unit is cancelled; a front suborder of another type stays and goes on once
// the unit is up.
void UnitOrderController::CancelFrontStrike() {
  if (UnitSuborder* front = GetFrontSuborder(); front && front->type == UnitSuborder::kStrikeUnit)
    front->OnCancel();
}

void UnitOrderController::StepThrown() {
  const UnitOrderServices& s = OrderControllerS();
  ReleaseAnimationLock();
  const bool thrownAnimation = OrderControllerIsCurrent(*unit, kAnimThrown);
  // Sub-state 0 sets up a fall, 1 is a fall the unit survives and 2 one it does not. 3 is a
  // knock-back alive and 4 one dead; 6 is lying on the ground and 7 getting up.
  switch (subState) {
    case 0: {
      OrderControllerCall(s.withdrawFromTargets, *unit);
      unit->PlayAnimation(kAnimThrown, -1, OrderControllerNow(), false);
      unit->linearMotion.Reset();
      unit->ballisticMotion.Reset();
      Z_Vector under = UnitOrderServices::PointUnderModel(*unit);
      under.x = OrderControllerClamp(under.x, 0.01f, UnitServices::MapWidth() - 0.01f);
      under.y = OrderControllerClamp(under.y, 0.01f, UnitServices::MapHeight() - 0.01f);
      const float ground = UnitServices::TerrainHeight(under.x, under.y);
      const bool passable = !s.passableAt || s.passableAt(*unit, under.x, under.y);
      // Only height above the ground counts; a unit at or below it has fallen 0.
      const float fall = unit->position.z > ground ? unit->position.z - ground : 0.0f;
      const float factor = s.fallDamageFactor ? s.fallDamageFactor() : 0.01f;
      // The fall costs a share of the maximum health: 30 high at 0.01 with a maximum of 200 is 60,
      // which kills a unit with 50 health but not one with 70. A fall that is survived takes no
      // health off here.
      const bool deadly = fall * factor * static_cast<float>(unit->GetMaxHealthBase()) > unit->health;
      const bool dies = !passable || deadly;
      if (dies) {
        unit->onGround2 = passable ? 1 : 0;
        unit->inFlight = 0;
        UnitManager::RemoveFromTypeList(unit);
        // The death is announced as the fall begins, while sub-state 2 still lets the body drop
        // and makes the corpse at the end.
        Died(*unit);
        if (s.playSpeechAtPosition) s.playSpeechAtPosition(3, unit->typeId, unit->position);
        subState = 2;
      }
      unit->StartFlight(Z_Vector{0.0f, 0.0f, 0.0f, 1.0f}, OrderControllerNow());
      const float length = OrderControllerClamp(UnitOrderServices::AnimationSeconds(*unit, unit->currentAnimation) *
                                     UnitOrderServices::ModelDurationFactor(*unit, 0.5f),
                                 0.1f, 10.0f);
      const float fallTime = OrderControllerClamp(unit->ballisticMotion.GetDuration(), 0.1f, 10.0f);
      // The animation is slowed to last the whole fall but is not sped up: 1 second of animation
      // over a 2 second fall gives 0.5, and 3 seconds over 1 stays at 1.
      unit->flightAnimationFactor = OrderControllerClamp(length / fallTime, 0.0f, 1.0f);
      unit->SetAnimationRate(unit->flightAnimationFactor);
      if (!dies) {
        subState = 1;
        unit->onGround2 = 1;
      }
      unit->inFlight = 1;
      break;
    }
    case 1:
      // Another animation has taken over, so the fall is cut short and the unit stands on the
      // ground at once.
      if (!thrownAnimation) {
        unit->flightAnimationFactor = 1.0f;
        unit->grounded = unit->onGround2 = 1;
        unit->inFlight = 0;
        state = kNormal;
        PutOnGround();
      } else if (!unit->linearMotion.IsActive()) {
        unit->flightAnimationFactor = 1.0f;
        unit->grounded = unit->onGround2 = 1;
        unit->inFlight = 0;
        unit->SnapToGround();
        // On the ground the unit still waits for the thrown animation to end before it counts as
        // lying.
        if (UnitOrderServices::AnimationEnded(*unit)) {
          subState = 6;
          stateTime = OrderControllerNow();
          CancelFrontStrike();
        }
      }
      break;
    case 2: {
      unit->inFlight = 0;
      // Shared by both ways this fall ends; it hands over to the corpse step of the dying state
      // and restarts its clock.
      auto corpse = [this]() {
        unit->flightAnimationFactor = 1.0f;
        unit->grounded = 1;
        state = kDying;
        subState = 3;
        RestBody();
      };
      if (!thrownAnimation) {
        corpse();
      } else if (!unit->linearMotion.IsActive()) {
        unit->SnapToGround();
        if (UnitOrderServices::AnimationEnded(*unit)) {
          corpse();
          CancelFrontStrike();
        }
      }
      break;
    }
    case 3:
    case 4:
      OrderControllerCall(s.withdrawFromTargets, *unit);
      unit->ReleaseReservation(Unit::kWorkSpot);
      KeepPlaying(*unit, kAnimThrown);
      // The end of the animation decides, not the end of the motion: KnockBack sets the
      // animation's rate to match the flight.
      if (!UnitOrderServices::AnimationEnded(*unit)) break;
      stateTime = OrderControllerNow();
      // A unit killed before or during the flight becomes a corpse here; a living one lies for a
      // while and then gets up.
      if (subState == 4) {
        state = kDying;
        subState = 3;
        RestBody();
      } else {
        subState = 6;
        unit->grounded = unit->onGround2 = 1;
        CancelFrontStrike();
      }
      unit->inFlight = 0;
      unit->flightAnimationFactor = 1.0f;
      break;
    case 6:
      unit->inFlight = 0;
      if (!thrownAnimation) {
        state = kNormal;
        PutOnGround();
      } else if (OrderControllerSince(stateTime) > kLyingMs) {
        stateTime = OrderControllerNow();
        subState = 7;
        unit->PlayAnimation(kAnimGettingUp, -1, stateTime, false);
        unit->flightAnimationFactor = 1.0f;
        PutOnGround();
      }
      break;
    case 7:
      // Also passes when the getting-up animation is not current, so a model without one does not
      // stay down.
      if (OrderControllerIsCurrent(*unit, kAnimGettingUp) && !UnitOrderServices::AnimationEnded(*unit)) break;
      OrderControllerCall(s.withdrawFromTargets, *unit);
      state = kNormal;
      unit->TakeElapsedTime();
      PutOnGround();
      break;
    default: break;
  }
}

// The landing search walks candidates back from the full-force landing point
// toward the unit, one unit at a time. Candidates off the map are skipped in
// one step, so the walk is bounded by the map, whatever the force.
bool UnitOrderController::KnockBackSearch(const Z_Vector& p0, Z_Vector& v, float force, float sinA, float cosA,
                                          Z_Vector& landing, float& waterTime, float& speed) {
  const UnitOrderServices& s = OrderControllerS();
  const int32_t category = Category(*unit);
  // The horizontal direction and speed, scaled first so that a huge force
  // does not overflow the squares.
  const float big = std::max(std::fabs(v.x), std::fabs(v.y));
  // The caller has checked that the horizontal speed is above 0, so neither this division nor the
  // one by norm divides by zero.
  float hx = v.x / big, hy = v.y / big;
  const float norm = std::sqrt(hx * hx + hy * hy);
  hx /= norm;
  hy /= norm;
  const float hLength = big * norm;
  Z_Vector c{p0.x + v.x, p0.y + v.y, 0.0f, 1.0f};
  // t is the time to cover one unit horizontally. Before a point is held r is 1, so the loop does
  // not start at all for a horizontal speed under 1: 0.5 gives t = 2.
  float t = 1.0f / hLength;
  float r = hLength * t;
  // Off the map: skip to the farthest whole step back that lies inside. The
  // unit stands on the map, so every step from there on stays inside.
  if (!InsideMap(c.x, c.y)) {
    const double dist = hLength;
    double reach = dist;
    const double axes[2][3] = {{p0.x, hx, UnitServices::MapWidth()}, {p0.y, hy, UnitServices::MapHeight()}};
    for (const auto& a : axes) {
      // Finds how far the ray runs before it meets the map edge on this axis; the nearer of the
      // two edges wins.
      if (a[1] > 0.0) reach = std::min(reach, (a[2] - a[0]) / a[1]);
      else if (a[1] < 0.0) reach = std::min(reach, -a[0] / a[1]);
    }
    // The largest distance on the candidates' whole-step grid within reach.
    const double fraction = dist - std::floor(dist);
    // Keeps the fraction of the full distance: from 12.3 with a reach of 7.9 this is floor(7.6) +
    // 0.3 = 7.3, the same point that single steps back would come to.
    double m = reach > 0.0 ? std::floor(reach - fraction) + fraction : 0.0;
    // Rounding to float can still put the point on or past the edge, so up to three more steps
    // back are allowed.
    for (int i = 0; i < 3 && m > 0.0 && !InsideMap(float(p0.x + hx * m), float(p0.y + hy * m)); ++i) m -= 1.0;
    if (m < 0.0) m = 0.0;
    c.x = static_cast<float>(p0.x + hx * m);
    c.y = static_cast<float>(p0.y + hy * m);
  }
  c.z = UnitOrderServices::WalkableHeight(category, c.x, c.y);
  bool held = false;
  Z_Vector heldAt = c;
  float previousZ = 0.0f;
  // Positive while the candidate lies ahead of the unit in the direction of the throw; the walk
  // stops on reaching it.
  auto inFront = [&]() { return (c.x - p0.x) * v.x + (c.y - p0.y) * v.y > 0.0f; };
  while (r >= t && inFront()) {
    // Two phases share the loop: first a landing point is looked for, then the arc to it is traced
    // back toward the unit.
    if (!held) {
      if (InsideMap(c.x, c.y)) {
        c.z = UnitOrderServices::WalkableHeight(category, c.x, c.y);
        float depth = 0.0f;
        const bool water = s.waterAt && s.waterAt(c.x, c.y, depth);
        // Water is accepted without the object and reach tests that a point on land must pass.
        const bool acceptable = water || ((!s.pointClearOfObjects || s.pointClearOfObjects(*unit, c)) &&
                                          (!s.reachable || s.reachable(category, p0, c)));
        if (acceptable) {
          const float l = OrderControllerPlanar(p0, c);
          const float launch = LaunchSpeed(l, c.z - p0.z, sinA, cosA);
          // The first point that needs no more than the given force is the farthest such one. Its
          // own launch speed replaces the full force in v.
          if (launch <= force && l > 0.0f) {
            held = true;
            heldAt = c;
            speed = launch;
            const float dx = (c.x - p0.x) / l, dy = (c.y - p0.y) / l;
            v = Z_Vector{dx * cosA * launch, dy * cosA * launch, launch * sinA, 1.0f};
            const float vh = std::sqrt(v.x * v.x + v.y * v.y);
            if (!(vh > 0.0f)) return false;
            t = 1.0f / vh;
            // From here r is the flight time to the held point, and each step back takes off the
            // time for one unit.
            r = l * t;
            previousZ = p0.z + v.z * r - 4.9f * r * r;
            waterTime = -1.0f;
          }
        }
      }
    } else {
      r -= t;
      const Z_Vector at{p0.x + v.x * r, p0.y + v.y * r, p0.z + v.z * r - 4.9f * r * r, 1.0f};
      if ((s.boundsHitObject && s.boundsHitObject(*unit, at)) ||
          UnitOrderServices::WalkableHeight(category, at.x, at.y) > at.z) {
        // The arc runs into an object or the ground, so the point is given up and the search goes
        // on with nearer ones.
        held = false;
      } else {
        float depth = 0.0f;
        if (s.waterAt && s.waterAt(c.x, c.y, depth)) {
          const float surface = UnitServices::TerrainHeight(c.x, c.y) + depth;
          // The arc changes sides of the water surface between two samples. Distance times time
          // per unit is the time of that crossing, and a crossing found nearer the unit replaces
          // it.
          if ((previousZ - surface) * (at.z - surface) <= 0.0f) waterTime = OrderControllerPlanar(p0, c) * t;
        }
        previousZ = at.z;
      }
    }
    c.x -= hx;
    c.y -= hy;
  }
  landing = heldAt;
  return held;
}

void UnitOrderController::KnockBack(const Z_Vector& source, float force, float angleDegrees) {
  // A force that is no number or not above 0 does nothing; neither do units that are dead, down,
  // already thrown or not ordinary.
  if (!unit || !std::isfinite(force) || force <= 0.0f) return;
  if (IsDead() || IsDyingOrDown() || state == kThrown || !unit->IsOrdinaryUnit()) return;
  ReleaseAnimationLock();
  if (state == kAnimationLooped) return;
  const UnitOrderServices& s = OrderControllerS();
  stateTime = OrderControllerNow();
  OrderControllerCall(s.unregisterFootprint, *unit);
  // The unit faces the source and so flies backwards.
  unit->FacePoint(source.x, source.y, false);

  const Z_Vector p0 = unit->position;
  Z_Vector away{p0.x - source.x, p0.y - source.y, p0.z - source.z, 1.0f};
  // An angle that is no number becomes 90, which leads to the jump in place.
  float angle = std::isfinite(angleDegrees) ? angleDegrees : 90.0f;
  bool thrown = false;
  Z_Vector landing = p0;
  float waterTime = -1.0f;
  // No horizontal push (a source straight above or below, on the unit, or a
  // launch at 90 degrees or steeper) is the jump in place, without a search.
  if ((away.x != 0.0f || away.y != 0.0f) && angle < 90.0f) {
    away.Normalize();
    float yaw = ArcCos(away.y);
    if (away.x >= 0.0f) yaw = -yaw;
    Z_Quaternion q;
    Z_Quaternion::FromYawPitch(q, yaw, angle * kOrderControllerRadiansPerDegree);
    Z_Vector d{0.0f, 1.0f, 0.0f, 1.0f};
    Z_Quaternion::RotateVector(q, d);
    d.Normalize();
    Z_Vector v{d.x * force, d.y * force, d.z * force, 1.0f};
    const float radians = angle * kOrderControllerRadiansPerDegree;
    float speed = 0.0f;
    if (std::sqrt(v.x * v.x + v.y * v.y) > 0.0f &&
        KnockBackSearch(p0, v, force, FastSin(radians), FastCos(radians), landing, waterTime, speed) &&
        speed >= 1.0f) {
      thrown = true;
      const float planar = OrderControllerPlanar(p0, landing);
      if (planar < force) {
        // The shorter the throw is than its force, the steeper it becomes: a force of 10 landing 6
        // away at 45 degrees gives 45 + 0.4 * 44 = 62.6. It stays at 89 or less, short of straight
        // up.
        angle = OrderControllerClamp(angle + (force - planar) / force * (89.0f - angle), 0.0f, 89.0f);
      } else {
        const float d3 = std::sqrt(Z_Vector::DistanceSquared(p0, landing));
        // A throw at least as long as its force is also steepened by the excess, but no further
        // than 70 degrees.
        angle = OrderControllerClamp(angle + (d3 - force) / force * (89.0f - angle), 0.0f, 70.0f);
      }
    } else {
      // The search writes its outputs even when it fails, so they are put back for a jump on the
      // spot.
      landing = p0;
      waterTime = -1.0f;
    }
  }

  // Where the unit will stand.
  const int32_t category = Category(*unit);
  knockBackTarget = landing;
  knockBackTarget.w = 1.0f;
  knockBackTarget.z = UnitOrderServices::WalkableHeight(category, landing.x, landing.y);
  uint32_t object = 0, surface = 0;
  float height = 0.0f;
  const float terrain = UnitServices::TerrainHeight(landing.x, landing.y);
  // A walkable surface counts only when it is higher than the terrain; then the unit lands on it
  // and not on the ground below.
  if (s.walkableSurfaceAt && s.walkableSurfaceAt(landing.x, landing.y, knockBackTarget.z, 0.1f, object, surface,
                                                  height) &&
      height > terrain) {
    unit->SetOnWalkableSurface(true, object, surface);
    knockBackTarget.z = height;
  } else if (unit->onWalkableSurface && (unit->walkableSurface != object || unit->surfaceId != surface)) {
    unit->SetOnWalkableSurface(false, 0, 0);
    knockBackTarget.z = terrain;
  }

  unit->PlayAnimation(kAnimThrown, -1, OrderControllerNow(), false);
  const Z_Vector launch = UnitOrderServices::PointUnderModel(*unit);
  // The jump in place: straight up at half the force. It stays in use when the throw has no
  // horizontal distance to cover.
  Z_Vector velocity{0.0f, 0.0f, force * 0.5f, 1.0f};
  if (thrown) {
    const float q = OrderControllerPlanar(launch, knockBackTarget);
    const float radians = angle * kOrderControllerRadiansPerDegree;
    const float sinA = FastSin(radians), cosA = FastCos(radians);
    // The speed is worked out again, since the steeper angle and the launch point under the model
    // both differ from what the search used.
    const float speed = LaunchSpeed(q, knockBackTarget.z - launch.z, sinA, cosA);
    if (q > 0.0f) {
      const float dx = (knockBackTarget.x - launch.x) / q, dy = (knockBackTarget.y - launch.y) / q;
      velocity = Z_Vector{dx * cosA * speed, dy * cosA * speed, speed * sinA, 1.0f};
    }
  }
  unit->StartFlight(velocity, OrderControllerNow());
  const float length = OrderControllerClamp(UnitOrderServices::AnimationSeconds(*unit, kAnimThrown) *
                                 UnitOrderServices::ModelDurationFactor(*unit, 1.0f),
                             0.1f, 30.0f);
  // The animation is fitted to the time until the water is met, or to the whole flight when the
  // arc meets none: 2 seconds of animation over 4 seconds of flight plays at half rate.
  const float divisor = waterTime >= 0.0f ? waterTime : unit->ballisticMotion.GetDuration();
  if (divisor > 0.0f) unit->SetAnimationRate(length / divisor);
  state = kThrown;
  // Both play the same flight; 4 ends as a corpse, 3 with the unit lying and getting up.
  subState = unit->health > 0.0f ? 3 : 4;
  OrderControllerCall(s.releasePath, *unit);
  unit->inFlight = 1;
  unit->onGround2 = 0;
}

// Hashes the queues, the animation lock, the volley handles and a few stamps in a fixed order, so
// equal contents give equal values. The controller's state, subState and stateTime are not part of
// it.
uint64_t UnitOrderController::QueueDigest() const {
  uint64_t h = kFnv1aOffset;
  auto mix = [&h](uint32_t v) { Fnv1aMix32(h, v); };
  // The place of an order in the queue by its record index; -1 when it is not queued.
  auto orderPlace = [this](uint32_t poolIndex) {
    uint32_t i = 0;
    for (auto* n = orders.Head(); n; n = n->next, ++i)
      if (n->value->poolIndex == poolIndex) return i;
    return 0xFFFFFFFFu;
  };
  // The count goes in before the entries, so the end of one list cannot be taken for the start of
  // the next.
  mix(orders.Count());
  for (auto* n = orders.Head(); n; n = n->next) {
    const UnitOrder& o = *n->value;
    mix(static_cast<uint32_t>(o.type));
    // Packs four flags into one word, a byte each, so they keep apart only while each fits in a
    // byte.
    mix(uint32_t(o.noAutoEngage) | uint32_t(o.run) << 8 | uint32_t(o.started) << 16 | uint32_t(o.scriptOrder) << 24);
    mix(o.issueTime);
    mix(o.step);
    for (uint32_t w : o.data) mix(w);
  }
  mix(suborders.Count());
  uint32_t place = 0, lockPlace = 0xFFFFFFFFu;
  for (auto* n = suborders.Head(); n; n = n->next, ++place) {
    const UnitSuborder& s = *n->value;
    // The lock owner is turned into its place in the queue, so the pool slot a suborder happens to
    // have does not change the digest. An owner no longer queued gives the same value as no owner.
    if (lockOwner >= 0 && s.poolIndex == static_cast<uint32_t>(lockOwner)) lockPlace = place;
    mix(static_cast<uint32_t>(s.type));
    mix(uint32_t(s.noAutoEngage) | uint32_t(s.run) << 8 | uint32_t(s.started) << 16 | uint32_t(s.scriptOrder) << 24);
    mix(s.issueTime);
    mix(s.subState);
    mix(orderPlace(s.parentOrderIndex));
    for (uint32_t w : s.data) mix(w);
  }
  mix(lockPlace);
  mix(static_cast<uint32_t>(scriptedAnimation));
  mix(static_cast<uint32_t>(scriptedAnimationVariant));
  mix(static_cast<uint32_t>(pendingAnimation));
  mix(uint32_t(animationLocked) | uint32_t(volleyAtPoint) << 8);
  mix(lastHealTime);
  mix(innateGearStamp);
  mix(volleyTargets.Count());
  for (auto* n = volleyTargets.Head(); n; n = n->next) mix(n->value);
  return h;
}
