/*
 * Walks one player's buildings, units or workers with a cursor the caller holds. Normally the
 * managers' lists supply the members; with plain loops on, a First call clears the cursor and
 * hands over to the Next call, which scans the slots from 0 and filters them. The two ways use
 * different cursor fields, so the switch must not change in the middle of a walk.
 */
#include "ai/AIObjectLists.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

bool g_plainLoops = false;

bool ListedBuilding(const Building* b, int32_t player) {
  return b && !b->IsInactive() && b->GetState() != Building::kFree && b->GetOwner() == player;
}

bool ListedUnit(const Unit* u, int32_t player) { return u && !u->IsFree() && u->owner == player; }

// The job a worker is filed under: an unknown job files as idle.
bool ListedWorker(const Unit* u, int32_t player, int32_t job) {
  if (!ListedUnit(u, player) || !u->IsWorker()) return false;
  const int32_t filed = u->workerJob >= 0 && u->workerJob < UnitManager::kJobCount ? u->workerJob : 0;
  return filed == job;
}

}  // namespace

void AIObjectLists::SetPlainLoops(bool on) { g_plainLoops = on; }
bool AIObjectLists::PlainLoops() { return g_plainLoops; }

Building* AIObjectLists::FirstBuilding(int32_t player, BuildingCursor& c) {
  c = BuildingCursor();
  if (!g_plainLoops) return BuildingManager::FirstBuildingOfPlayer(player, c.node);
  return NextBuilding(player, c);
}

Building* AIObjectLists::NextBuilding(int32_t player, BuildingCursor& c) {
  if (!g_plainLoops) return BuildingManager::NextBuildingOfPlayer(player, c.node);
  while (c.slot < BuildingManager::kPoolSize) {
    // The slot moves on before the test, so the next call resumes behind the building returned.
    // Once the pool is used up, further calls keep answering null.
    Building* b = BuildingManager::Slot(c.slot++);
    if (ListedBuilding(b, player)) return b;
  }
  return nullptr;
}

Unit* AIObjectLists::FirstUnit(int32_t player, UnitCursor& c) {
  c = UnitCursor();
  if (!g_plainLoops) return UnitManager::GetFirstPlayerUnit(player, c.node);
  return NextUnit(player, c);
}

Unit* AIObjectLists::NextUnit(int32_t player, UnitCursor& c) {
  if (!g_plainLoops) return UnitManager::GetNextPlayerUnit(player, c.node);
  while (c.slot < UnitManager::kSlotCount) {
    Unit* u = UnitManager::GetUnitSlot(c.slot++);
    if (ListedUnit(u, player)) return u;
  }
  return nullptr;
}

Unit* AIObjectLists::FirstWorker(int32_t player, int32_t job, UnitCursor& c) {
  c = UnitCursor();
  if (!g_plainLoops) {
    const UnitManager::ListHead* list = UnitManager::JobList(player, job);
    // A missing list ends the walk at once, just as an empty one does.
    c.at = list ? list->first : nullptr;
    return c.at;
  }
  return NextWorker(player, job, c);
}

Unit* AIObjectLists::NextWorker(int32_t player, int32_t job, UnitCursor& c) {
  if (!g_plainLoops) {
    // The next worker is read from the link of the one last returned, so that unit must stay in
    // its job list until this call.
    c.at = c.at ? c.at->chainNext : nullptr;
    return c.at;
  }
  while (c.slot < UnitManager::kSlotCount) {
    Unit* u = UnitManager::GetUnitSlot(c.slot++);
    if (ListedWorker(u, player, job)) return u;
  }
  return nullptr;
}

int32_t AIObjectLists::WorkerJobCount(int32_t player, int32_t job) {
  if (!g_plainLoops) return UnitManager::GetWorkerJobCount(player, job);
  int32_t n = 0;
  for (int32_t i = 0; i < UnitManager::kSlotCount; ++i) n += ListedWorker(UnitManager::GetUnitSlot(i), player, job);
  return n;
}
