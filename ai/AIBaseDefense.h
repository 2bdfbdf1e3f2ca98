#pragma once
#include <cstdint>

#include "scene/ObjectHandle.h"

class AIPlayer;

// The computer player's base defence. Until it is built it plans and orders
// nothing; it counts the events it is handed.
class AIBaseDefense {
 public:
  bool Init(AIPlayer& owner);
  void Reset();
  void PlanDefences();
  void UpdateDefenders();
  void HoldPositions();
  void OnObjectAttacked(ObjectHandle target, ObjectHandle attacker);
  void OnUnitAlerted(ObjectHandle unit, ObjectHandle alerting, ObjectHandle threat);
  void OnAttackOrderIssued(ObjectHandle unit, ObjectHandle target);
  // The unit leaves the defenders.
  void ReleaseUnit(ObjectHandle unit);

  AIPlayer* owner = nullptr;
  uint32_t attacks = 0;
  uint32_t alerts = 0;
  uint32_t attackOrders = 0;
  uint32_t released = 0;
};
