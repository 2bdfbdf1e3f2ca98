#include "units/UnitSuborderPool.h"

#include "units/RecordPool.h"
#include "units/UnitSuborder.h"

namespace {
RecordPool<UnitSuborder, UnitSuborderPool::kRecords> g_pool;
}

bool UnitSuborderPool::Create() { return g_pool.Create(); }
void UnitSuborderPool::Destroy() { g_pool.Destroy(); }
bool UnitSuborderPool::IsCreated() { return g_pool.IsCreated(); }
UnitSuborder* UnitSuborderPool::Take() { return g_pool.Take(); }
UnitSuborder* UnitSuborderPool::TakeByIndex(uint32_t poolIndex) { return g_pool.TakeByIndex(poolIndex); }
void UnitSuborderPool::Release(UnitSuborder* record) { g_pool.Release(record); }
void UnitSuborderPool::Reset() { g_pool.Reset(); }
uint32_t UnitSuborderPool::UsedCount() { return g_pool.UsedCount(); }
uint32_t UnitSuborderPool::FreeCount() { return g_pool.FreeCount(); }
UnitSuborder* UnitSuborderPool::Record(uint32_t poolIndex) { return g_pool.Record(poolIndex); }
const Z_List<UnitSuborder>& UnitSuborderPool::FreeList() { return g_pool.FreeList(); }
const Z_List<UnitSuborder>& UnitSuborderPool::UsedList() { return g_pool.UsedList(); }
bool UnitSuborderPool::OrderLists(const uint32_t* used, uint32_t usedCount, const uint32_t* free, const uint32_t* generations,
                    uint32_t freeCount) {
  return g_pool.OrderLists(used, usedCount, free, generations, freeCount);
}
