/*
 * Walks parent links in the database's class records to find where two movement classes meet,
 * reading the records afresh on each call and keeping no state.
 */
#include "pathing/MovementClassTable.h"

#include <algorithm>
#include <vector>

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"

namespace {

// The chain from a class up to its root, stopping before a class it has
// already passed.
void Chain(int32_t c, std::vector<int32_t>& out) {
  out.clear();
  while (c >= 0 && std::find(out.begin(), out.end(), c) == out.end()) {
    out.push_back(c);
    c = MovementClassTable::ParentOf(c);
  }
}

}  // namespace

int32_t MovementClassTable::ParentOf(int32_t movementClass) {
  const TwoValueRecord* r = GetMovementClassRecord(movementClass);
  return r && r->present ? r->value2.Int() : -1;
}

int32_t MovementClassTable::MaskOf(int32_t movementClass) {
  const TwoValueRecord* r = GetMovementClassRecord(movementClass);
  return r && r->present ? r->value1.Int() : 9;
}

// Both chains begin with the class itself, so a class and its own ancestor meet at that ancestor.
// With chains 5, 3, 1 and 4, 3, 1 the answer is 3.
int32_t MovementClassTable::CommonClass(int32_t a, int32_t b) {
  if (a == b) return a;
  std::vector<int32_t> chainA, chainB;
  Chain(a, chainA);
  Chain(b, chainB);
  for (int32_t x : chainA)
    if (std::find(chainB.begin(), chainB.end(), x) != chainB.end()) return x;
  return -1;
}
