#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

class Z_Archive;

// The shape both animation caches share: an index table over one archive
// ({use count, handle} per member) and a fixed pool of animation objects on a
// used and a free list. Handles are slot + 1; 0 is none. One lock guards the
// table and the lists and is held across a load, so the battle loader's
// thread and the main thread may acquire and release together.
//
// T provides: int32_t archiveIndex; bool Load(uint32_t, Z_Archive*);
// void Reset(); and ReleaseCached(), which gives up what a loaded object
// holds (its textures) before it returns to the pool.
template <typename T>
class AnimationCacheCore {
 public:
  void SetArchive(uint32_t count, Z_Archive* archive) {
    std::lock_guard<std::mutex> lock(mutex_);
    table_.assign(count, Entry{});
    archive_ = archive;
  }
  void FreeTable() {
    std::lock_guard<std::mutex> lock(mutex_);
    table_.clear();
    table_.shrink_to_fit();
    archive_ = nullptr;
  }
  void InitPool(uint32_t capacity) {
    ClearLocked();
    std::lock_guard<std::mutex> lock(mutex_);
    objects_ = std::vector<T>(capacity);
    used_.assign(capacity, 0);
    free_.clear();
    // The head of the free list is its back: slot 0 is taken first.
    for (uint32_t i = capacity; i > 0; --i) free_.push_back(i - 1);
  }
  void Clear() { ClearLocked(); }

  uint32_t Acquire(uint32_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= table_.size() || !archive_) return 0;
    Entry& e = table_[index];
    if (e.handle) {
      ++e.uses;
      return e.handle;
    }
    if (free_.empty()) return 0;
    const uint32_t slot = free_.back();
    free_.pop_back();
    T& object = objects_[slot];
    if (!object.Load(index, archive_)) {
      object.Reset();
      free_.push_back(slot);
      return 0;
    }
    used_[slot] = 1;
    e = Entry{1, slot + 1};
    return slot + 1;
  }

  // Puts a made object into the index table as member `index`, as if it had
  // been loaded, with one use for the caller; 0 when the index is out of the
  // table, already taken or the pool is empty.
  uint32_t Register(uint32_t index, const T& made) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= table_.size() || table_[index].handle || free_.empty()) return 0;
    const uint32_t slot = free_.back();
    free_.pop_back();
    objects_[slot] = made;
    objects_[slot].archiveIndex = int32_t(index);
    used_[slot] = 1;
    table_[index] = Entry{1, slot + 1};
    return slot + 1;
  }

  // A reset object outside the index table; 0 when the pool is empty.
  uint32_t CreateEmpty() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_.empty()) return 0;
    const uint32_t slot = free_.back();
    free_.pop_back();
    objects_[slot].Reset();
    used_[slot] = 1;
    return slot + 1;
  }

  // One use less; at the last the object gives up its resources and returns
  // to the pool. A handle that holds nothing is ignored.
  void Release(uint32_t handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handle == 0 || handle > objects_.size() || !used_[handle - 1]) return;
    T& object = objects_[handle - 1];
    if (object.archiveIndex >= 0) {
      const uint32_t index = uint32_t(object.archiveIndex);
      if (index < table_.size() && table_[index].handle == handle) {
        if (table_[index].uses > 1) {
          --table_[index].uses;
          return;
        }
        table_[index] = Entry{};
      }
      object.ReleaseCached();
    }
    object.Reset();
    used_[handle - 1] = 0;
    free_.push_back(handle - 1);
  }

  // The object behind a live handle; null otherwise. The object stays where
  // it is until its last release.
  T* Get(uint32_t handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handle == 0 || handle > objects_.size() || !used_[handle - 1]) return nullptr;
    return &objects_[handle - 1];
  }
  uint32_t GetUseCount(uint32_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    return index < table_.size() ? table_[index].uses : 0;
  }
  uint32_t FreeCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return uint32_t(free_.size());
  }
  uint32_t TableSize() {
    std::lock_guard<std::mutex> lock(mutex_);
    return uint32_t(table_.size());
  }

 private:
  struct Entry {
    uint32_t uses = 0;
    uint32_t handle = 0;
  };

  // Every used object gives up what it holds; the pool and both lists go.
  void ClearLocked() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (uint32_t i = 0; i < objects_.size(); ++i)
      if (used_[i]) {
        if (objects_[i].archiveIndex >= 0) objects_[i].ReleaseCached();
        objects_[i].Reset();
      }
    for (Entry& e : table_) e = Entry{};
    objects_ = std::vector<T>();
    used_.clear();
    free_.clear();
  }

  std::mutex mutex_;
  Z_Archive* archive_ = nullptr;
  std::vector<Entry> table_;
  std::vector<T> objects_;
  std::vector<uint8_t> used_;
  std::vector<uint32_t> free_;
};
