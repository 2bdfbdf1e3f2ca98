/*
 * Hands records from one static pool to the distinct roadblock ids of a region set and carries
 * each record's closed flag into the nodes of region map 0. Init has to run before Build, because
 * until then the free list is empty and TakeFree gives null. Records join the used list at its
 * tail, which keeps build order, and FindById walks that list from the head.
 */
#include "pathing/RoadblockManager.h"

#include "pathing/DynamicConnectivity.h"
#include "pathing/RegionMap.h"
#include "pathing/Regions.h"

namespace {

struct Pool {
  Roadblock records[RoadblockManager::kPoolSize];
  Roadblock* freeHead = nullptr;
  Roadblock* usedHead = nullptr;
  Roadblock* usedTail = nullptr;
};

Pool& ThePool() {
  static Pool pool;
  return pool;
}

}  // namespace

void RoadblockManager::Init(uint32_t regionCount) {
  Pool& p = ThePool();
  p.freeHead = p.usedHead = p.usedTail = nullptr;
  // Counting down while pushing at the head leaves records[0] first on the free list.
  for (uint32_t i = kPoolSize; i-- > 0;) {
    Roadblock& r = p.records[i];
    r.metaregionId = 0;
    r.roadblockId = -1;
    r.members.Allocate(regionCount);
    r.pathingCategory = 0;
    r.closed = 0;
    r.next = p.freeHead;
    p.freeHead = &r;
  }
}

void RoadblockManager::Clear() { Init(0); }

Roadblock* RoadblockManager::TakeFree() {
  Pool& p = ThePool();
  Roadblock* r = p.freeHead;
  if (!r) return nullptr;
  p.freeHead = r->next;
  r->next = nullptr;
  if (p.usedTail) p.usedTail->next = r;
  else p.usedHead = r;
  p.usedTail = r;
  return r;
}

Roadblock* RoadblockManager::FindById(int32_t roadblockId) {
  for (Roadblock* r = ThePool().usedHead; r; r = r->next)
    if (r->roadblockId == roadblockId) return r;
  return nullptr;
}

const Roadblock* RoadblockManager::FirstUsed() { return ThePool().usedHead; }

uint32_t RoadblockManager::UsedCount() {
  uint32_t n = 0;
  for (Roadblock* r = ThePool().usedHead; r; r = r->next) ++n;
  return n;
}

void RoadblockManager::WriteBlocked(const Roadblock& r) {
  RegionMap* map = RegionMap::Global(0);
  const uint32_t bits = r.members.BitCount();
  for (uint32_t i = 0; i < bits; ++i)
    if (r.members.Test(i))
      if (RegionNode* node = map->GetRegionById(i)) node->blocked = r.closed;
}

bool RoadblockManager::Build(const Regions& set) {
  const uint32_t count = set.RegionCount();
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t id = set.GetRegion(i)->roadblockId;
    if (id == -1 || FindById(id)) continue;
    Roadblock* r = TakeFree();
    // Records built before the pool ran out stay in use and linked.
    if (!r) return false;
    r->roadblockId = id;
    r->pathingCategory = 0;
    r->closed = 0;
    if (r->members.BitCount() != count) r->members.Allocate(count);
    r->members.ClearAll();
    // Region i is the first with this id, so the scan can start there. With ids -1, 7, 4, 7 the
    // record for 7 is taken at i = 1 with members 1 and 3, and i = 3 is skipped by FindById.
    for (uint32_t k = i; k < count; ++k) {
      const Region* member = set.GetRegion(k);
      if (member->roadblockId != id) continue;
      r->members.Set(k, true);
      r->metaregionId = member->metaregionId;
    }
    WriteBlocked(*r);
    DynamicConnectivity::AddRoadblockLinks(id);
  }
  return true;
}

bool RoadblockManager::SetPassability(int32_t roadblockId, bool closed) {
  Roadblock* r = FindById(roadblockId);
  if (!r) return false;
  r->closed = closed ? 1 : 0;
  // The nodes take the new flag before the connectivity code runs, as in Build.
  WriteBlocked(*r);
  DynamicConnectivity::OnRoadblockChanged(roadblockId);
  return true;
}
