#pragma once
#include <cstdint>

class Z_String;

// A growable list of strings (the terrain keeps its names in one). Only its
// reset lives here; its owner fills items and counts used itself.
class Z_StringList {
 public:
  Z_StringList(uint32_t initialCount, uint32_t growStep);
  ~Z_StringList();
  Z_StringList(const Z_StringList&) = delete;
  Z_StringList& operator=(const Z_StringList&) = delete;

  // Destroys the items and starts again with initialCount empty strings.
  void Reset();

  Z_String* GetItems() { return items_; }
  uint32_t GetCount() const { return count_; }
  uint32_t GetInitialCount() const { return initialCount_; }
  uint32_t GetGrowStep() const { return growStep_; }
  uint32_t GetUsed() const { return used_; }
  void SetUsed(uint32_t used) { used_ = used <= count_ ? used : count_; }

 private:
  Z_String* items_ = nullptr;
  uint32_t count_ = 0;
  uint32_t initialCount_ = 0;
  uint32_t growStep_ = 0;
  uint32_t used_ = 0;
};
