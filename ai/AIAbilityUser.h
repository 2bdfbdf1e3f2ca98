#pragma once
#include <cstdint>

#include "scene/ObjectHandle.h"

class AIPlayer;

// The computer player's use of special abilities and battle gear. Until it is
// built it uses nothing: it counts the events it is handed and answers that
// it acted on none.
class AIAbilityUser {
 public:
  bool Init(AIPlayer& owner);
  void Reset();
  void Update();
  void OnObjectAttacked(ObjectHandle target, ObjectHandle attacker);
  void OnUnitAlerted(ObjectHandle unit, ObjectHandle alerting, ObjectHandle threat);
  bool OnAttackOrderIssued(ObjectHandle unit, ObjectHandle target);
  bool OnSpecialAttackHitA(ObjectHandle unit, ObjectHandle target);
  bool OnSpecialAttackHitB(ObjectHandle unit, ObjectHandle target);

  AIPlayer* owner = nullptr;
  uint32_t events = 0;
};
