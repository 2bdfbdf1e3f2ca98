#pragma once
#include <cstdint>

#include "scene/ObjectHandle.h"

class WarParty;
class WarPartyOrderQueue;
struct Z_Vector;

// One queued step of a war party. The same record serves the orders (what
// the party is to do, types 0..11) and the actions (the steps an order breaks
// into, types 0..9); which one a record is comes from its pool. Records live
// in the two global pools and move between a pool's free list and one
// queue's list; targets are kept as handles and looked up on every use.
struct WarPartyOrder {
  // Order types.
  enum OrderType : int32_t {
    kWait = 0,
    kConverge = 1,
    kMove = 2,
    kAttackWithFocus = 3,
    kWaitForOrders = 4,
    kPatrol = 5,
    kGuardTarget = 6,
    kGuardPosition = 7,
    kGatherOnLeader = 8,
    kAttackUnit = 9,
    kAttackBuilding = 10,
    kAttackObject = 11,
    kOrderTypeCount = 12
  };
  // Action types.
  enum ActionType : int32_t {
    kHold = 0,
    kMoveSpread = 1,
    kGroupMove = 2,
    kActionAttackWithFocus = 3,
    kActionGuardTarget = 4,
    kActionGuardPosition = 5,
    kRegroupOnLeader = 6,
    kActionAttackUnit = 7,
    kActionAttackBuilding = 8,
    kActionAttackObject = 9,
    kActionTypeCount = 10
  };
  // Target kinds.
  static constexpr int32_t kTargetUnit = 0;
  static constexpr int32_t kTargetBuilding = 1;
  static constexpr int32_t kTargetObject = 2;

  // Order types 0..11, action types 0..9.
  static bool IsValidType(bool action, int32_t type) {
    return type >= 0 && type < (action ? int32_t(kActionTypeCount) : int32_t(kOrderTypeCount));
  }

  void Reset();
  // Party, its queue, id and player; the flags; issue time = now; not started.
  void Set(WarParty& party, uint8_t a, uint8_t b, uint8_t scriptedFlag, uint32_t now);

  // The parameters, checked against the type: a position accessor of a type
  // without one reads 0, a target accessor -1, and a setter does nothing.
  bool HasPosition() const;
  bool HasTarget() const;
  bool HasRadius() const { return type == 3; }
  Z_Vector GetPosition() const;
  void SetPosition(const Z_Vector& p);
  int32_t GetTargetKind() const;
  ObjectHandle GetTargetHandle() const;
  void SetTarget(int32_t kind, ObjectHandle handle);
  float GetRadius() const;
  void SetRadius(float r);

  WarParty* party = nullptr;
  int32_t player = -1;
  int32_t partyId = -1;
  WarPartyOrderQueue* queue = nullptr;
  int32_t type = -1;
  uint8_t flagA = 0;
  uint8_t flagB = 0;
  uint8_t scripted = 0;
  uint8_t started = 0;
  uint32_t issueTime = 0;
  uint32_t params[3] = {};
  float radius = 0.0f;
  // Fixed at pool creation: the record's index and whether it is an action.
  uint32_t poolIndex = 0;
  uint8_t isAction = 0;
  // Counts the record's returns to its pool, so that a step can tell its
  // record from a reuse of it.
  uint32_t generation = 0;
};
using WarPartyAction = WarPartyOrder;
