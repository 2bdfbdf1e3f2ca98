/*
 * Each event hook only raises the shared counter, and the hooks that return bool answer false.
 * Init stores the player and zeroes the count, Reset drops both, and Update does nothing.
 */
#include "ai/AIAbilityUser.h"

bool AIAbilityUser::Init(AIPlayer& player) {
  owner = &player;
  events = 0;
  return true;
}

void AIAbilityUser::Reset() { *this = AIAbilityUser(); }
void AIAbilityUser::Update() {}
void AIAbilityUser::OnObjectAttacked(ObjectHandle, ObjectHandle) { ++events; }
void AIAbilityUser::OnUnitAlerted(ObjectHandle, ObjectHandle, ObjectHandle) { ++events; }

bool AIAbilityUser::OnAttackOrderIssued(ObjectHandle, ObjectHandle) {
  ++events;
  return false;
}

bool AIAbilityUser::OnSpecialAttackHitA(ObjectHandle, ObjectHandle) {
  ++events;
  return false;
}

bool AIAbilityUser::OnSpecialAttackHitB(ObjectHandle, ObjectHandle) {
  ++events;
  return false;
}
