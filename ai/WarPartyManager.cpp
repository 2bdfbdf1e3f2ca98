#include "ai/WarPartyManager.h"

bool WarPartyManager::Init(AIPlayer& player) {
  Reset();
  owner = &player;
  return true;
}

void WarPartyManager::Reset() { *this = WarPartyManager(); }
void WarPartyManager::Update(uint32_t) {}
void WarPartyManager::ComposeWarParty() { ++composed; }
void WarPartyManager::DisbandUndeployed() { ++disbanded; }
void WarPartyManager::DisbandBehaviour2() { ++disbanded; }
void WarPartyManager::DisbandExpansionsTo(int32_t) {}

int32_t WarPartyManager::CountWithBehaviour(int32_t behaviour) const {
  return behaviour == 16 ? behaviour16 : behaviour == 17 ? behaviour17 : 0;
}

void WarPartyManager::OnUnitReleased(ObjectHandle, int32_t) { ++released; }
void WarPartyManager::OnUnitDamaged(int32_t, ObjectHandle, float, ObjectHandle) { ++damageEvents; }
void WarPartyManager::OnDamageDealt(int32_t, ObjectHandle, float, ObjectHandle) { ++damageEvents; }

bool WarPartyManager::CreateRedistribution(int32_t, const std::vector<ObjectHandle>&) { return false; }
