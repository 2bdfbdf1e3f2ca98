#pragma once
#include <cstdint>

#include "ai/warparty/WarPartyOrder.h"
#include "foundation/Z_List.h"
#include "foundation/Z_ValueList.h"
#include "foundation/Z_Vector.h"

class AIPlayer;
class WarParty;

// One point of a party's patrol.
struct WarPartyPatrolPoint {
  Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
  uint8_t flagA = 0;
  uint8_t flagB = 0;
};

// The orders and actions of one war party. From its activation at deploy on,
// the order list always ends with exactly one wait order (type 0); every
// other order stands in front of it. Each run starts the front order's step
// and executes the front actions, which give the members unit orders.
class WarPartyOrderQueue {
 public:
  static constexpr uint32_t kMaxQueuedOrders = 7;

  WarPartyOrderQueue();
  WarPartyOrderQueue(const WarPartyOrderQueue&) = delete;
  WarPartyOrderQueue& operator=(const WarPartyOrderQueue&) = delete;

  // Not running; every record back to its pool; no patrol.
  void Reset();
  // At deploy: running, both lists emptied, then a clear order.
  bool Activate(WarParty& party, uint32_t now);
  bool IsRunning() const { return running == 0; }

  // Queueing modes: 0 append (before the wait order), 1 replace, 2 push front.
  // A refused or unqueued record goes back to its pool.
  void AddOrder(WarPartyOrder* order, uint32_t mode);
  // 0 before the last action, 1 the only action, 2 at the front.
  void AddAction(WarPartyAction* action, uint32_t mode);

  // The front order's type; -1 with none.
  int32_t CurrentOrderType() const;
  bool HasOrderOfType(int32_t type) const;
  void DropOrdersOfType(int32_t type);
  // Removes the front order unless it is the wait order (or force is set).
  void CompleteFront(bool force);
  void ClearActions();
  void EndAllActions();
  // Removes the action (the front one for null; nothing when it is not
  // queued), runs its end hook and returns it.
  void EndAction(WarPartyAction* action);

  // The front order's start step, then the action loop.
  void Run(uint32_t now);

  WarPartyOrder* FrontOrder() const { return orders.Head() ? orders.Head()->value : nullptr; }
  WarPartyAction* FrontAction() const { return actions.Head() ? actions.Head()->value : nullptr; }
  bool IsQueued(const WarPartyOrder* order) const;
  bool IsQueuedAction(const WarPartyAction* action) const;

  // The patrol: its points and the index of the point walked to next (-1
  // none). An index, not a node, so that adding points never moves it.
  void ClearPatrol();
  const WarPartyPatrolPoint* CurrentPatrolPoint() const;

  AIPlayer* owner = nullptr;
  WarParty* party = nullptr;
  uint32_t activationTime = 0;
  int32_t running = -1;
  Z_List<WarPartyOrder> orders;
  Z_List<WarPartyAction> actions;
  Z_ValueList<WarPartyPatrolPoint> patrolPoints;
  int32_t currentPatrolPoint = -1;

 private:
  void RemoveOrder(Z_List<WarPartyOrder>::Node* node);
  // Removes every order between the front and the trailing wait order.
  void RemoveMiddleOrders();
  void StartOrder(WarPartyOrder& order, uint32_t now);
  void ExecuteAction(WarPartyAction& action, uint32_t now);
};
