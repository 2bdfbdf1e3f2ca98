/*
 * Backs the static UnitSuborderPool calls with one pool shared by the whole program, handing each
 * call's arguments on unchanged and returning the pool's own answer.
 */
#include "units/UnitSuborderPool.h"

#include "units/RecordPool.h"
#include "units/UnitSuborder.h"

namespace {
// Internal linkage leaves the class's static methods as the only way to this pool from other
// source files.
RecordPool<UnitSuborder, UnitSuborderPool::kRecords> g_suborderPoolPool;
}

bool UnitSuborderPool::Create() { return g_suborderPoolPool.Create(); }
void UnitSuborderPool::Destroy() { g_suborderPoolPool.Destroy(); }
bool UnitSuborderPool::IsCreated() { return g_suborderPoolPool.IsCreated(); }
UnitSuborder* UnitSuborderPool::Take() { return g_suborderPoolPool.Take(); }
UnitSuborder* UnitSuborderPool::TakeByIndex(uint32_t poolIndex) { return g_suborderPoolPool.TakeByIndex(poolIndex); }
void UnitSuborderPool::Release(UnitSuborder* record) { g_suborderPoolPool.Release(record); }
void UnitSuborderPool::Reset() { g_suborderPoolPool.Reset(); }
uint32_t UnitSuborderPool::UsedCount() { return g_suborderPoolPool.UsedCount(); }
uint32_t UnitSuborderPool::FreeCount() { return g_suborderPoolPool.FreeCount(); }
UnitSuborder* UnitSuborderPool::Record(uint32_t poolIndex) { return g_suborderPoolPool.Record(poolIndex); }
// Callers get a const reference, not a copy, so a Take or Release during a walk can change the
// list under them.
const Z_List<UnitSuborder>& UnitSuborderPool::FreeList() { return g_suborderPoolPool.FreeList(); }
const Z_List<UnitSuborder>& UnitSuborderPool::UsedList() { return g_suborderPoolPool.UsedList(); }
// With 3 records in use, usedCount must be 3 and freeCount 9997.
bool UnitSuborderPool::OrderLists(const uint32_t* used, uint32_t usedCount, const uint32_t* free, const uint32_t* generations,
                    uint32_t freeCount) {
  return g_suborderPoolPool.OrderLists(used, usedCount, free, generations, freeCount);
}
