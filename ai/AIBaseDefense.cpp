#include "ai/AIBaseDefense.h"

bool AIBaseDefense::Init(AIPlayer& player) {
  Reset();
  owner = &player;
  return true;
}

void AIBaseDefense::Reset() { *this = AIBaseDefense(); }
void AIBaseDefense::PlanDefences() {}
void AIBaseDefense::UpdateDefenders() {}
void AIBaseDefense::HoldPositions() {}
void AIBaseDefense::OnObjectAttacked(ObjectHandle, ObjectHandle) { ++attacks; }
void AIBaseDefense::OnUnitAlerted(ObjectHandle, ObjectHandle, ObjectHandle) { ++alerts; }
void AIBaseDefense::OnAttackOrderIssued(ObjectHandle, ObjectHandle) { ++attackOrders; }
void AIBaseDefense::ReleaseUnit(ObjectHandle) { ++released; }
