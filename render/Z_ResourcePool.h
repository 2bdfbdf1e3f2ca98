#pragma once
// A fixed pool of T handed out as 32-bit handles. The objects live in one array
// built at Init; a free list and an active list (both in array slots) say who is
// in use. A handle is the active-list node of its object: slot index + 1, so 0
// is none and a handle never moves, across device re-creations included.
//
// Every change of the lists happens under the pool's own lock, so the battle
// loader's thread and the main thread can create and delete at the same time.
// Get reads the fixed array without the lock.
#include <cstdint>
#include <memory>
#include <mutex>

template <class T>
class Z_ResourcePool {
 public:
  Z_ResourcePool() = default;
  Z_ResourcePool(const Z_ResourcePool&) = delete;
  Z_ResourcePool& operator=(const Z_ResourcePool&) = delete;
  ~Z_ResourcePool() { Kill([](T&) {}); }

  // Builds the pool for `capacity` objects (after killing an earlier one). With
  // capacity 0 nothing is built and every create returns 0.
  template <class ResetFn>
  void Init(uint32_t capacity, ResetFn reset) {
    Kill(reset);
    std::lock_guard<std::mutex> lock(mutex_);
    if (capacity == 0) return;
    objects_ = std::make_unique<T[]>(capacity);
    next_ = std::make_unique<uint32_t[]>(capacity);
    prev_ = std::make_unique<uint32_t[]>(capacity);
    active_ = std::make_unique<bool[]>(capacity);
    capacity_ = capacity;
    freeHead_ = freeTail_ = activeHead_ = activeTail_ = kNone;
    activeCount_ = 0;
    for (uint32_t i = 0; i < capacity; ++i) {
      active_[i] = false;
      AppendFree(i);
    }
  }
  void Init(uint32_t capacity) { Init(capacity, [](T&) {}); }

  // Resets every active object (first to last), then frees the array.
  template <class ResetFn>
  void Kill(ResetFn reset) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (uint32_t i = activeHead_; i != kNone; i = next_[i]) reset(objects_[i]);
    objects_.reset();
    next_.reset();
    prev_.reset();
    active_.reset();
    capacity_ = activeCount_ = 0;
    freeHead_ = freeTail_ = activeHead_ = activeTail_ = kNone;
  }
  void Kill() { Kill([](T&) {}); }

  // Takes the object at the head of the free list and sets it up with
  // setup(T&) -> bool. On success the object joins the end of the active list
  // and its handle is returned; on failure (or an empty free list) 0, and the
  // object stays at the head of the free list.
  template <class SetupFn>
  uint32_t Create(SetupFn setup) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (freeHead_ == kNone) return 0;
    uint32_t i = freeHead_;
    if (!setup(objects_[i])) return 0;
    freeHead_ = next_[i];
    if (freeHead_ == kNone) freeTail_ = kNone;
    AppendActive(i);
    return i + 1;
  }

  // Resets the object with reset(T&) and returns it to the end of the free
  // list. A null, out-of-range or inactive handle does nothing.
  template <class ResetFn>
  bool Delete(uint32_t handle, ResetFn reset) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handle == 0 || handle > capacity_ || !active_[handle - 1]) return false;
    uint32_t i = handle - 1;
    reset(objects_[i]);
    RemoveActive(i);
    AppendFree(i);
    return true;
  }

  // The object of a handle; null for 0, a handle outside the pool, or an unbuilt pool.
  T* Get(uint32_t handle) const {
    if (handle == 0 || handle > capacity_) return nullptr;
    return &objects_[handle - 1];
  }

  // Calls fn(handle, T&) for every active object, first to last, under the lock.
  template <class Fn>
  void ForEachActive(Fn fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (uint32_t i = activeHead_; i != kNone; i = next_[i]) fn(i + 1, objects_[i]);
  }

  bool IsActive(uint32_t handle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handle != 0 && handle <= capacity_ && active_[handle - 1];
  }
  uint32_t Capacity() const { return capacity_; }
  uint32_t ActiveCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return activeCount_;
  }
  bool IsBuilt() const { return capacity_ != 0; }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  // The free list is singly linked through next_; the active list doubly.
  void AppendFree(uint32_t i) {
    next_[i] = kNone;
    if (freeTail_ == kNone) freeHead_ = i;
    else next_[freeTail_] = i;
    freeTail_ = i;
  }
  void AppendActive(uint32_t i) {
    active_[i] = true;
    ++activeCount_;
    next_[i] = kNone;
    prev_[i] = activeTail_;
    if (activeTail_ == kNone) activeHead_ = i;
    else next_[activeTail_] = i;
    activeTail_ = i;
  }
  void RemoveActive(uint32_t i) {
    active_[i] = false;
    --activeCount_;
    if (prev_[i] == kNone) activeHead_ = next_[i];
    else next_[prev_[i]] = next_[i];
    if (next_[i] == kNone) activeTail_ = prev_[i];
    else prev_[next_[i]] = prev_[i];
  }

  mutable std::mutex mutex_;
  std::unique_ptr<T[]> objects_;
  std::unique_ptr<uint32_t[]> next_, prev_;
  std::unique_ptr<bool[]> active_;
  uint32_t capacity_ = 0, activeCount_ = 0;
  uint32_t freeHead_ = kNone, freeTail_ = kNone, activeHead_ = kNone, activeTail_ = kNone;
};
