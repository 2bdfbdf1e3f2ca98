/*
 * Keeps candidates sorted by inserting each into a fixed array.
 */
#include "units/UnitCandidateList.h"

bool UnitCandidateList::InsertCandidateSorted(float key, uint32_t slot) {
  if (count_ >= capacity_) return false;
  uint32_t at = 0;
  while (at < count_ && !(entries_[at].key > key)) ++at;
  // Runs from the tail down, so an entry is copied before its place is overwritten.
  for (uint32_t i = count_; i > at; --i) entries_[i] = entries_[i - 1];
  entries_[at] = Entry{key, slot};
  ++count_;
  return true;
}
