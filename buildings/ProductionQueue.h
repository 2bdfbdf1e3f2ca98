#pragma once
#include <cstdint>

// A building's production queue: seven entries {kind 1 unit, 2 technique,
// 3 upgrade; id; food, ore and power paid}. Until production exists nothing
// is ever queued: the queue stays empty, a step finishes nothing and there is
// nothing to refund.
class ProductionQueue {
 public:
  static constexpr uint32_t kCapacity = 7;
  struct Entry {
    int32_t kind = 0;
    int32_t id = -1;
    uint32_t food = 0, ore = 0, power = 0;
  };

  void Reset() { count_ = 0; }
  uint32_t Count() const { return count_; }
  // Null past the count.
  const Entry* At(uint32_t i) const { return i < count_ ? &entries_[i] : nullptr; }
  // Whether the first entry is being worked on.
  bool IsRunning() const { return false; }
  // True (and the entry copied out) when an entry finished this step.
  bool Step(uint32_t /*now*/, Entry& /*finished*/) { return false; }

 private:
  Entry entries_[kCapacity];
  uint32_t count_ = 0;
};
