/*
 * Keeps a war party's orders and actions and drives them from Run, which starts the front order
 * and then executes actions from the front of their list. Activate queues a wait order, and
 * appended orders go in before the last one, so the wait stays at the end as the resting state.
 * The queue owns the records in its lists and gives them back to their pool on removal. Ending a
 * patrol order must also clear the patrol points, so orders leave through RemoveOrder except when
 * Reset or Activate empties the queue.
 */
#include "ai/warparty/WarPartyOrderQueue.h"

#include "ai/warparty/WarParty.h"
#include "ai/warparty/WarPartyOrderPool.h"

WarPartyOrderQueue::WarPartyOrderQueue() {
  orders.Init(8, 8);
  actions.Init(8, 5);
  patrolPoints.Init(4, 4);
}

void WarPartyOrderQueue::Reset() {
  running = -1;
  while (WarPartyOrder* o = orders.RemoveHead()) WarPartyOrderPool::Orders().Return(o);
  ClearActions();
  activationTime = 0;
  ClearPatrol();
}

bool WarPartyOrderQueue::Activate(WarParty& p, uint32_t now) {
  owner = p.owner;
  party = &p;
  running = 0;
  activationTime = now;
  while (WarPartyOrder* o = orders.RemoveHead()) WarPartyOrderPool::Orders().Return(o);
  ClearActions();
  // The wait order is added to p.queue, so p has to be the party that holds this queue.
  WarPartyOrderPool::IssueClear(p);
  return true;
}

void WarPartyOrderQueue::ClearPatrol() {
  patrolPoints.RemoveAll();
  currentPatrolPoint = -1;
}

const WarPartyPatrolPoint* WarPartyOrderQueue::CurrentPatrolPoint() const {
  if (currentPatrolPoint < 0) return nullptr;
  int32_t i = 0;
  for (auto* n = patrolPoints.Head(); n; n = n->next, ++i)
    if (i == currentPatrolPoint) return &n->value;
  return nullptr;
}

bool WarPartyOrderQueue::IsQueued(const WarPartyOrder* order) const { return order && orders.FindNode(order); }
bool WarPartyOrderQueue::IsQueuedAction(const WarPartyAction* action) const {
  return action && actions.FindNode(action);
}

namespace {
// The end hook: a patrol order's end empties the patrol.
void RunEndHook(WarPartyOrderQueue& q, const WarPartyOrder& record) {
  // Type 5 is patrol among orders but guard position among actions, so the action mark has to be
  // checked too.
  if (!record.isAction && record.type == WarPartyOrder::kPatrol) q.ClearPatrol();
}
}  // namespace

void WarPartyOrderQueue::RemoveOrder(Z_List<WarPartyOrder>::Node* node) {
  if (!node) return;
  WarPartyOrder* o = node->value;
  orders.Remove(node);
  // The hook reads the type, which Return resets to -1, so it must run first.
  RunEndHook(*this, *o);
  WarPartyOrderPool::Orders().Return(o);
}

void WarPartyOrderQueue::RemoveMiddleOrders() {
  // Everything in front of the trailing order.
  while (orders.Head() && orders.Head() != orders.Tail()) RemoveOrder(orders.Head());
}

void WarPartyOrderQueue::AddOrder(WarPartyOrder* order, uint32_t mode) {
  if (!order) return;
  WarPartyOrderPool& pool = WarPartyOrderPool::Orders();
  switch (mode) {
    case 0:
      // The trailing wait counts too, and a record is still accepted at exactly kMaxQueuedOrders,
      // so the list can grow to one more than that.
      if (orders.Count() > kMaxQueuedOrders) {
        pool.Return(order);
        return;
      }
      if (orders.Tail()) orders.InsertBefore(order, orders.Tail());
      else orders.Add(order);
      return;
    case 1: {
      // With A, B and a wait queued, CompleteFront removes A, RemoveMiddleOrders removes B, and
      // the new order goes in before the wait. A new wait order instead replaces everything, the
      // old wait included.
      EndAllActions();
      if (orders.Head() && orders.Head()->value->type != WarPartyOrder::kWait) {
        CompleteFront(false);
        RemoveMiddleOrders();
      }
      if (order->type != WarPartyOrder::kWait) {
        if (orders.Tail()) orders.InsertBefore(order, orders.Tail());
        else orders.Add(order);
        return;
      }
      RemoveMiddleOrders();
      while (orders.Head()) RemoveOrder(orders.Head());
      orders.Add(order);
      return;
    }
    case 2:
      if (orders.Count() > kMaxQueuedOrders) {
        pool.Return(order);
        return;
      }
      orders.PushFront(order);
      return;
    default: pool.Return(order); return;
  }
}

void WarPartyOrderQueue::AddAction(WarPartyAction* action, uint32_t mode) {
  if (!action) return;
  switch (mode) {
    case 0:
      // The last action keeps its place: A, B plus C becomes A, C, B.
      if (actions.Tail()) actions.InsertBefore(action, actions.Tail());
      else actions.Add(action);
      return;
    case 1:
      ClearActions();
      actions.PushFront(action);
      return;
    case 2: actions.PushFront(action); return;
    default: WarPartyOrderPool::Actions().Return(action); return;
  }
}

int32_t WarPartyOrderQueue::CurrentOrderType() const {
  const WarPartyOrder* o = FrontOrder();
  return o ? o->type : -1;
}

bool WarPartyOrderQueue::HasOrderOfType(int32_t type) const {
  for (auto* n = orders.Head(); n; n = n->next)
    if (n->value->type == type) return true;
  return false;
}

void WarPartyOrderQueue::DropOrdersOfType(int32_t type) {
  for (auto* n = orders.Head(); n;) {
    // The next node is read first because RemoveOrder takes n off the list.
    auto* next = n->next;
    if (n->value->type == type) RemoveOrder(n);
    n = next;
  }
}

void WarPartyOrderQueue::CompleteFront(bool force) {
  auto* front = orders.Head();
  // A wait order in front stays unless forced, so completing orders does not use up the resting
  // state.
  if (!front || (front->value->type == WarPartyOrder::kWait && !force)) return;
  RemoveOrder(front);
}

void WarPartyOrderQueue::ClearActions() {
  while (WarPartyAction* a = actions.RemoveHead()) WarPartyOrderPool::Actions().Return(a);
}

void WarPartyOrderQueue::EndAllActions() {
  while (actions.Head()) EndAction(nullptr);
}

void WarPartyOrderQueue::EndAction(WarPartyAction* action) {
  auto* node = action ? actions.FindNode(action) : actions.Head();
  if (!node) return;
  WarPartyAction* a = node->value;
  actions.Remove(node);
  RunEndHook(*this, *a);
  WarPartyOrderPool::Actions().Return(a);
}

void WarPartyOrderQueue::Run(uint32_t now) {
  // Reset sets running to -1 and Activate to 0, so a queue that was reset does nothing until it is
  // activated again.
  if (running != 0 || !party) return;
  if (WarPartyOrder* order = FrontOrder()) {
    const uint32_t generation = order->generation;
    StartOrder(*order, now);
    // The step may have completed the order and its record may already be
    // someone else's: only the same record still queued here has started.
    if (order->generation == generation && IsQueued(order)) order->started = 1;
  }
  // The loop goes on while the front action differs in type from the one just executed. If a
  // regroup ends and a group move follows, the move runs in the same call; a front still of type 2
  // then waits for the next Run. The type is copied before the step because ending the action
  // resets it.
  int32_t last = -1;
  while (WarPartyAction* action = FrontAction()) {
    if (action->type == last) break;
    const int32_t type = action->type;
    const uint32_t generation = action->generation;
    ExecuteAction(*action, now);
    if (action->generation == generation && IsQueuedAction(action)) action->started = 1;
    last = type;
  }
}
