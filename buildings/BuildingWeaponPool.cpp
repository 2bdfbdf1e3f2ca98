/*
 * Lends building weapons out of one fixed array by moving pointers between a free list and an
 * active list. A weapon's activeNode is set on entering the active list and cleared on leaving it,
 * so a lookup by index can tell the state without walking a list. Take and TakeByIndex move a
 * weapon one way, Release and ResetLevel the other. Until Create has succeeded, these four do
 * nothing or return null.
 */
#include "buildings/BuildingWeaponPool.h"

#include <vector>

#include <new>

#include "buildings/Building.h"
#include "buildings/BuildingWeapon.h"

namespace {

struct WeaponPoolState {
  BuildingWeapon* weapons = nullptr;
  Z_List<BuildingWeapon> free;
  Z_List<BuildingWeapon> active;
  bool created = false;
};

WeaponPoolState& WeaponPool() {
  static WeaponPoolState pool;
  return pool;
}

int WeaponByPoolIndex(const BuildingWeapon* a, const BuildingWeapon* b) {
  return a->poolIndex < b->poolIndex ? -1 : (a->poolIndex > b->poolIndex ? 1 : 0);
}

// The index is range-checked before it is used to form an address. Comparing addresses then turns
// away a weapon from elsewhere that carries a valid index.
bool OwnsWeapon(const BuildingWeapon* w) {
  const WeaponPoolState& p = WeaponPool();
  return p.created && w && w->poolIndex < BuildingWeaponPool::kCount && &p.weapons[w->poolIndex] == w;
}

// The value is read before the node is removed. The new node is kept in the weapon so that Release
// can unlink it without a search.
BuildingWeapon* ActivateWeapon(Z_List<BuildingWeapon>::Node* freeNode) {
  WeaponPoolState& p = WeaponPool();
  BuildingWeapon* w = freeNode->value;
  p.free.Remove(freeNode);
  w->activeNode = p.active.Add(w);
  return w;
}

}  // namespace

bool BuildingWeaponPool::Create() {
  WeaponPoolState& p = WeaponPool();
  if (p.created) return true;
  p.weapons = new (std::nothrow) BuildingWeapon[kCount];
  if (!p.weapons) return false;
  // Both lists hold every weapon in their first block: play never allocates.
  p.free.Init(kCount, kCount);
  p.active.Init(kCount, kCount);
  p.free.SetCompare(&WeaponByPoolIndex);
  for (uint32_t i = 0; i < kCount; ++i) {
    p.weapons[i].poolIndex = i;
    // A failed add undoes the whole pool, and created is still false, so Create can be called
    // again.
    if (!p.free.Add(&p.weapons[i])) {
      Destroy();
      return false;
    }
  }
  p.created = true;
  return true;
}

// Does not test created, because Create also calls it on a half-filled pool. The lists are set up
// afresh before the array goes, since their nodes point into it.
void BuildingWeaponPool::Destroy() {
  WeaponPoolState& p = WeaponPool();
  p.free.Init(1, 1);
  p.active.Init(1, 1);
  delete[] p.weapons;
  p.weapons = nullptr;
  p.created = false;
}

bool BuildingWeaponPool::IsCreated() { return WeaponPool().created; }

void BuildingWeaponPool::ResetLevel() {
  WeaponPoolState& p = WeaponPool();
  if (!p.created) return;
  while (BuildingWeapon* w = p.active.RemoveHead()) {
    w->activeNode = nullptr;
    w->Reset();
    p.free.Add(w);
  }
  p.free.SetCompare(&WeaponByPoolIndex);
  // Weapons came back in the order of play; unsorted, the next battle's hand-out would depend on
  // the last one.
  p.free.Sort(true);
}

BuildingWeapon* BuildingWeaponPool::Take(int32_t weaponRecord, Building* building) {
  WeaponPoolState& p = WeaponPool();
  if (!p.created || !p.free.Head()) return nullptr;
  BuildingWeapon* w = p.free.Head()->value;
  // Binding happens while the weapon is still at the head of the free list, so a failure leaves
  // both lists as they were.
  if (!w->Bind(weaponRecord, building)) {
    w->Reset();
    return nullptr;
  }
  return ActivateWeapon(p.free.Head());
}

void BuildingWeaponPool::Release(BuildingWeapon* w) {
  WeaponPoolState& p = WeaponPool();
  if (!OwnsWeapon(w) || !w->activeNode || !p.active.ContainsNode(w->activeNode)) return;
  p.active.Remove(w->activeNode);
  w->activeNode = nullptr;
  w->Reset();
  p.free.Add(w);
}

BuildingWeapon* BuildingWeaponPool::FindActive(int32_t poolIndex) {
  WeaponPoolState& p = WeaponPool();
  if (!p.created || poolIndex < 0 || uint32_t(poolIndex) >= kCount) return nullptr;
  BuildingWeapon* w = &p.weapons[poolIndex];
  return w->activeNode ? w : nullptr;
}

BuildingWeapon* BuildingWeaponPool::TakeByIndex(int32_t poolIndex) {
  WeaponPoolState& p = WeaponPool();
  if (!p.created || poolIndex < 0 || uint32_t(poolIndex) >= kCount) return nullptr;
  if (p.weapons[poolIndex].activeNode) return nullptr;
  // A weapon remembers only its active node, so its free node has to be searched for.
  for (auto* n = p.free.Head(); n; n = n->next)
    if (n->value->poolIndex == uint32_t(poolIndex)) return ActivateWeapon(n);
  return nullptr;
}

// The count equals the free count and no index is repeated or active, so the indices must be
// exactly the free set. With 4, 8 and 9 free, 9, 4, 4 fails at the second 4. All checks come
// before Clear, which keeps a refused list unchanged.
bool BuildingWeaponPool::OrderFreeList(const uint32_t* indices, uint32_t count) {
  WeaponPoolState& p = WeaponPool();
  if (!p.created || count != p.free.Count()) return false;
  std::vector<uint8_t> seen(kCount, 0);
  for (uint32_t i = 0; i < count; ++i) {
    if (indices[i] >= kCount || seen[indices[i]] || p.weapons[indices[i]].activeNode) return false;
    seen[indices[i]] = 1;
  }
  p.free.Clear();
  for (uint32_t i = 0; i < count; ++i) p.free.Add(&p.weapons[indices[i]]);
  return true;
}

void BuildingWeaponPool::UpdateAll(uint32_t now) {
  WeaponPoolState& p = WeaponPool();
  if (!p.created) return;
  for (auto* n = p.active.Head(); n; n = n->next) n->value->Update(now);
}

void BuildingWeaponPool::FrameUpdate(uint32_t now) {
  WeaponPoolState& p = WeaponPool();
  if (!p.created) return;
  for (auto* n = p.active.Head(); n; n = n->next) n->value->FrameUpdate(now);
}

uint32_t BuildingWeaponPool::ActiveCount() { return WeaponPool().active.Count(); }
uint32_t BuildingWeaponPool::FreeCount() { return WeaponPool().free.Count(); }
const Z_List<BuildingWeapon>& BuildingWeaponPool::ActiveList() { return WeaponPool().active; }
const Z_List<BuildingWeapon>& BuildingWeaponPool::FreeList() { return WeaponPool().free; }
