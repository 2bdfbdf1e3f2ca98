#pragma once
#include <cstdint>
#include <memory>

#include "foundation/Z_List.h"

class Z_Archive;

// The pattern the interface's resource caches share: objects loaded by
// archive index into a fixed pool and shared with use counts. A handle is a
// pool slot + 1 (0 is none). T provides Reset, LoadEntry(entry, archive),
// CacheIndex and SetCacheIndex (-1 for an object that belongs to no index).
template <typename T>
class UIResourceCache {
 public:
  using Handle = uint32_t;

  explicit UIResourceCache(uint32_t poolSize)
      : poolSize_(poolSize), objects_(new T[poolSize]), inUseFlags_(new bool[poolSize]()) {
    free_.Init(poolSize, 0);
    inUseList_.Init(poolSize, 0);
  }
  ~UIResourceCache() { Shutdown(); }
  UIResourceCache(const UIResourceCache&) = delete;
  UIResourceCache& operator=(const UIResourceCache&) = delete;

  // Clear, then every pooled object on the free list.
  void CreatePool() {
    Clear();
    for (uint32_t i = 0; i < poolSize_; ++i) free_.Add(&objects_[i]);
  }
  // Resets every object in use and empties both lists; index slots forget them.
  void Clear() {
    for (T* o = inUseList_.First(); o; o = inUseList_.Next()) {
      o->Reset();
      InUseFlag(o) = false;
    }
    free_.Clear();
    inUseList_.Clear();
    for (uint32_t i = 0; i < indexCount_; ++i) slots_[i] = Slot{};
  }
  // A fresh index table of indexCount empty slots over the archive.
  void Init(uint32_t indexCount, Z_Archive* archive) {
    Shutdown();
    archive_ = archive;
    if (indexCount) slots_.reset(new Slot[indexCount]);
    indexCount_ = indexCount;
  }
  void Shutdown() {
    slots_.reset();
    indexCount_ = 0;
    archive_ = nullptr;
  }

  // The shared object of an archive index, loaded on first use; 0 for an index
  // past the table, without an archive, with an empty pool or a failed load
  // (the object stays free, so the next Get tries again).
  Handle Get(uint32_t index) {
    if (index >= indexCount_ || !archive_) return 0;
    Slot& slot = slots_[index];
    if (slot.handle) {
      ++slot.useCount;
      return slot.handle;
    }
    T* o = free_.Head() ? free_.Head()->value : nullptr;
    if (!o) return 0;
    o->Reset();
    if (!o->LoadEntry(int32_t(index), archive_)) {
      o->Reset();
      return 0;
    }
    o->SetCacheIndex(int32_t(index));
    Use(o);
    slot.useCount = 1;
    slot.handle = HandleOf(o);
    return slot.handle;
  }

  // Gives back one use; the last use of an indexed object, or any release of
  // an object of no index, resets it and frees its slot. A handle whose object
  // is not in use (released twice) is ignored.
  void Release(Handle handle) {
    T* o = Resolve(handle);
    if (!o) return;
    const int32_t index = o->CacheIndex();
    if (index >= 0 && uint32_t(index) < indexCount_) {
      Slot& slot = slots_[index];
      if (slot.handle == handle && slot.useCount > 1) {
        --slot.useCount;
        return;
      }
      if (slot.handle == handle) slot = Slot{};
    }
    o->Reset();
    inUseList_.RemoveValue(o);
    free_.Add(o);
    InUseFlag(o) = false;
  }

  // The object of a handle in use, or null.
  T* Resolve(Handle handle) const {
    if (handle == 0 || handle > poolSize_ || !inUseFlags_[handle - 1]) return nullptr;
    return &objects_[handle - 1];
  }
  uint32_t IndexCount() const { return indexCount_; }
  uint32_t UseCount(uint32_t index) const { return index < indexCount_ ? slots_[index].useCount : 0; }
  uint32_t FreeCount() const { return free_.Count(); }
  Z_Archive* GetArchive() const { return archive_; }

 protected:
  // A free object, reset and marked in use under no index; 0 when none is free.
  Handle TakeUnindexed(T*& out) {
    out = free_.Head() ? free_.Head()->value : nullptr;
    if (!out) return 0;
    out->Reset();
    out->SetCacheIndex(-1);
    Use(out);
    return HandleOf(out);
  }

 private:
  struct Slot {
    uint32_t useCount = 0;
    Handle handle = 0;
  };

  Handle HandleOf(const T* o) const { return Handle(o - objects_.get()) + 1; }
  bool& InUseFlag(const T* o) { return inUseFlags_[HandleOf(o) - 1]; }
  void Use(T* o) {
    free_.RemoveValue(o);
    inUseList_.Add(o);
    InUseFlag(o) = true;
  }

  uint32_t poolSize_;
  std::unique_ptr<T[]> objects_;
  std::unique_ptr<bool[]> inUseFlags_;
  Z_List<T> free_;
  Z_List<T> inUseList_;
  std::unique_ptr<Slot[]> slots_;
  uint32_t indexCount_ = 0;
  Z_Archive* archive_ = nullptr;
};
