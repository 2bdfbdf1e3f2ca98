#include "ai/AIEconomy.h"

bool AIEconomy::Init(AIPlayer& player) {
  Reset();
  owner = &player;
  return true;
}

void AIEconomy::Reset() { *this = AIEconomy(); }
void AIEconomy::Update() {}
void AIEconomy::AssignWorkers() {}
void AIEconomy::RedistributeWorkers() {}
void AIEconomy::ReleaseUnit(ObjectHandle) { ++released; }

bool AIEconomy::WantsToExpand(AIResourceSite*& site) const {
  site = nullptr;
  return false;
}
