#pragma once
#include <cstdint>
#include <new>

#include "foundation/Z_List.h"

// The fixed record pool shared by orders and suborders: the records are made
// once, each keeps its index for the whole run, and every record is in
// exactly one of the free and used lists. Both lists have room for every
// record in their first node block, so taking and releasing never allocate;
// each record's node in its list is kept, so taking a given record (a saved
// game puts every order back by its index) costs no walk of the free list.
// The hand-out order is game state: free records are taken from the head,
// released ones go to the tail, and a reset puts the used records, in their
// used-list order, in front of the remaining free ones.
template <class T, uint32_t kCount>
class RecordPool {
 public:
  bool Create() {
    if (records_) return true;
    records_ = new (std::nothrow) T[kCount];
    usedNode_ = new (std::nothrow) typename Z_List<T>::Node*[kCount];
    freeNode_ = new (std::nothrow) typename Z_List<T>::Node*[kCount];
    if (!records_ || !usedNode_ || !freeNode_) {
      Destroy();
      return false;
    }
    free_.Init(kCount, 1);
    used_.Init(kCount, 1);
    for (uint32_t i = 0; i < kCount; ++i) {
      records_[i].poolIndex = i;
      records_[i].Reset();
      usedNode_[i] = nullptr;
      freeNode_[i] = free_.Add(&records_[i]);
    }
    return true;
  }

  void Destroy() {
    if (records_) Reset();
    free_.Init(1, 1);
    used_.Init(1, 1);
    delete[] records_;
    delete[] usedNode_;
    delete[] freeNode_;
    records_ = nullptr;
    usedNode_ = nullptr;
    freeNode_ = nullptr;
  }

  T* Take() {
    T* r = free_.RemoveHead();
    if (!r) return nullptr;
    freeNode_[r->poolIndex] = nullptr;
    usedNode_[r->poolIndex] = used_.Add(r);
    r->Reset();
    return r;
  }

  // The free record with that index, not reset; null when it is not free.
  T* TakeByIndex(uint32_t index) {
    if (!records_ || index >= kCount || !freeNode_[index]) return nullptr;
    free_.Remove(freeNode_[index]);
    freeNode_[index] = nullptr;
    T* r = &records_[index];
    usedNode_[index] = used_.Add(r);
    return r;
  }

  void Release(T* r) {
    if (!r || !records_ || r->poolIndex >= kCount || &records_[r->poolIndex] != r) return;
    typename Z_List<T>::Node*& node = usedNode_[r->poolIndex];
    if (!node) return;  // already free
    used_.Remove(node);
    node = nullptr;
    freeNode_[r->poolIndex] = free_.Add(r);
  }

  void Reset() {
    while (T* r = used_.RemoveTail()) {
      usedNode_[r->poolIndex] = nullptr;
      r->Reset();
      freeNode_[r->poolIndex] = free_.PushFront(r);
    }
  }

  // Both lists in the given orders and each free record's generation put back
  // (a saved game's continuity), so the hand-out order goes on as it was.
  // False, nothing changed, when the given slots are not exactly the used and
  // the free records.
  bool OrderLists(const uint32_t* used, uint32_t usedCount, const uint32_t* free, const uint32_t* generations,
                  uint32_t freeCount) {
    if (!records_ || usedCount != used_.Count() || freeCount != free_.Count()) return false;
    bool* seen = new (std::nothrow) bool[kCount]();
    if (!seen) return false;
    bool exact = true;
    for (uint32_t i = 0; exact && i < usedCount; ++i) {
      exact = used[i] < kCount && !seen[used[i]] && usedNode_[used[i]];
      if (exact) seen[used[i]] = true;
    }
    for (uint32_t i = 0; exact && i < freeCount; ++i) {
      exact = free[i] < kCount && !seen[free[i]] && !usedNode_[free[i]];
      if (exact) seen[free[i]] = true;
    }
    delete[] seen;
    if (!exact) return false;
    used_.Clear();
    for (uint32_t i = 0; i < usedCount; ++i) usedNode_[used[i]] = used_.Add(&records_[used[i]]);
    free_.Clear();
    for (uint32_t i = 0; i < freeCount; ++i) {
      records_[free[i]].generation = generations[i];
      freeNode_[free[i]] = free_.Add(&records_[free[i]]);
    }
    return true;
  }

  uint32_t UsedCount() const { return used_.Count(); }
  uint32_t FreeCount() const { return free_.Count(); }
  bool IsCreated() const { return records_ != nullptr; }
  T* Record(uint32_t index) const { return records_ && index < kCount ? &records_[index] : nullptr; }
  const Z_List<T>& FreeList() const { return free_; }
  const Z_List<T>& UsedList() const { return used_; }

 private:
  T* records_ = nullptr;
  typename Z_List<T>::Node** usedNode_ = nullptr;
  typename Z_List<T>::Node** freeNode_ = nullptr;
  Z_List<T> free_;
  Z_List<T> used_;
};
