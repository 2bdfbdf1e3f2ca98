#include "buildings/BuildingManager.h"

#include <memory>

#include "buildings/Building.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/PerPlayerLists.h"
#include "scene/HandleLookups.h"

namespace {

PerPlayerLists<Building>& Lists() {
  static PerPlayerLists<Building> lists;
  return lists;
}

std::unique_ptr<Building[]>& Pool() {
  static std::unique_ptr<Building[]> pool;
  return pool;
}

bool IsLive(const Building& b) { return !b.IsInactive() && b.GetState() != Building::kFree; }

}  // namespace

bool BuildingManager::Init() {
  if (!Pool()) {
    Pool() = std::make_unique<Building[]>(kPoolSize);
    for (uint32_t i = 0; i < kPoolSize; ++i) Pool()[i].InitHandle(i, object_handle::kBuilding);
  }
  return RegisterHandlePoolArray(object_handle::kBuilding, Pool().get(), kPoolSize);
}

void BuildingManager::Shutdown() {
  if (!Pool()) return;
  Reset();
  UnregisterHandlePool(object_handle::kBuilding);
  Pool().reset();
}

bool BuildingManager::IsSetUp() { return Pool() != nullptr; }

void BuildingManager::Reset() {
  if (Pool())
    for (uint32_t i = 0; i < kPoolSize; ++i) {
      Building& b = Pool()[i];
      b.Remove();
      b.Clear();
      b.InitHandle(i, object_handle::kBuilding);
    }
  ClearPlayerLists();
}

Building* BuildingManager::CreateBuilding(int32_t type, int32_t owner, const Z_Vector& position,
                                          const Z_Quaternion& orientation, bool startComplete) {
  if (!Pool() || type < 0 || type >= Building::kTypeCount) return nullptr;
  const BuildingTypeRecord* r = GetBuildingTypeRecord(type);
  if (!r || !r->present) return nullptr;
  for (uint32_t i = 0; i < kPoolSize; ++i) {
    Building& b = Pool()[i];
    if (!b.IsInactive()) continue;
    if (!b.Init(type, owner, position, orientation, startComplete)) return nullptr;
    if (startComplete && r->housing > 0)
      if (Player* p = PlayerManager::GetPlayer(owner)) p->AddPopulationCap(uint32_t(r->housing));
    if (Player* p = PlayerManager::GetPlayer(owner)) p->UpdateAreaCentre();
    return &b;
  }
  return nullptr;
}

void BuildingManager::DeleteBuilding(Building* building) {
  if (building) building->Remove();
}

void BuildingManager::UpdateAll(uint32_t now, uint32_t tickCount) {
  if (!Pool()) return;
  const bool sync = tickCount % kSyncTickPeriod == kSyncTickPhase;
  for (uint32_t i = 0; i < kPoolSize; ++i) {
    Building& b = Pool()[i];
    if (!IsLive(b)) continue;
    b.Update(now);
    if (b.IsRemovable(now)) {
      b.Remove();
      continue;
    }
    if (sync) b.AddSyncValue();
  }
}

void BuildingManager::FrameUpdateAll(uint32_t now, uint32_t elapsedMs) {
  if (!Pool()) return;
  for (uint32_t i = 0; i < kPoolSize; ++i)
    if (IsLive(Pool()[i])) Pool()[i].FrameUpdate(now, elapsedMs);
}

uint32_t BuildingManager::LiveCount() {
  uint32_t n = 0;
  if (Pool())
    for (uint32_t i = 0; i < kPoolSize; ++i) n += IsLive(Pool()[i]) ? 1 : 0;
  return n;
}

Building* BuildingManager::Slot(uint32_t i) { return Pool() && i < kPoolSize ? &Pool()[i] : nullptr; }

void BuildingManager::AddPlayerBuilding(Building* b) {
  if (b) Lists().Add(b->GetOwner(), b);
}
void BuildingManager::RemovePlayerBuilding(Building* b) { Lists().Remove(b); }
void BuildingManager::ClearPlayerLists() { Lists().Clear(); }
Building* BuildingManager::FirstBuildingOfPlayer(int32_t player, Cursor& cursor) { return Lists().First(player, cursor); }
Building* BuildingManager::NextBuildingOfPlayer(int32_t player, Cursor& cursor) { return Lists().Next(player, cursor); }
