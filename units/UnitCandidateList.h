#pragma once
#include <cstdint>

// A short list of search candidates kept in ascending order of their keys.
// A new entry goes before the first entry whose key is greater than its own,
// so equal keys keep the order they arrived in; once the list is full every
// further entry is dropped, however small its key. The target searches keep
// two of these as module state (24 units, 8 buildings) and empty them at the
// start of every search.
class UnitCandidateList {
 public:
  static constexpr uint32_t kMaxCapacity = 24;
  struct Entry {
    float key;
    uint32_t slot;
  };

  explicit UnitCandidateList(uint32_t capacity) : capacity_(capacity > kMaxCapacity ? kMaxCapacity : capacity) {}

  void Clear() { count_ = 0; }
  // False when the list was full and the entry was dropped.
  bool InsertCandidateSorted(float key, uint32_t slot);
  uint32_t Count() const { return count_; }
  uint32_t Capacity() const { return capacity_; }
  const Entry& operator[](uint32_t i) const { return entries_[i]; }

 private:
  Entry entries_[kMaxCapacity] = {};
  uint32_t count_ = 0;
  uint32_t capacity_;
};
