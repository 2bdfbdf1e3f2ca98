#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "units/Unit.h"
#include "units/UnitChain.h"

namespace {

struct Chain {
  std::unique_ptr<Unit[]> units{new Unit[4]};
  UnitManager::ListHead head;
  explicit Chain(int n) {
    for (int i = 0; i < n; ++i) UnitChain::Append(&units[i], head);
  }
  // Indices front to back, checked against the back-to-front walk and the count.
  std::vector<int> Order() const {
    std::vector<int> forward, backward;
    for (Unit* u = head.first; u; u = u->chainNext) forward.push_back(int(u - units.get()));
    for (Unit* u = head.last; u; u = u->chainPrev) backward.insert(backward.begin(), int(u - units.get()));
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(int(forward.size()), head.count);
    return forward;
  }
};

TEST(UnitChainTest, RemovingFromEachPlaceKeepsBothDirectionsAndTheCount) {
  struct Case {
    int size, removed;
    std::vector<int> left;
  };
  const Case cases[] = {
      {1, 0, {}},           // the only unit: the chain is empty
      {2, 0, {1}},          // the head moves to its neighbour
      {2, 1, {0}},          // the tail moves to its neighbour
      {3, 1, {0, 2}},       // a unit in the middle is bypassed
      {3, 3, {0, 1, 2}},    // a unit the chain does not hold changes nothing
  };
  for (const Case& c : cases) {
    Chain chain(c.size);
    ASSERT_EQ(chain.Order().size(), size_t(c.size));
    UnitChain::Remove(chain.head, &chain.units[c.removed]);
    EXPECT_EQ(chain.Order(), c.left) << c.size << " remove " << c.removed;
    EXPECT_EQ(chain.units[c.removed].chainNext, nullptr);
    EXPECT_EQ(chain.units[c.removed].chainPrev, nullptr);
  }
}

// A unit whose links belong to another chain is not unlinked from it through this one.
TEST(UnitChainTest, AnotherChainsUnitLeavesBothChainsAlone) {
  Chain a(2);
  UnitManager::ListHead other;
  UnitChain::Append(&a.units[2], other);
  UnitChain::Append(&a.units[3], other);
  UnitChain::Remove(a.head, &a.units[2]);
  EXPECT_EQ(a.Order(), (std::vector<int>{0, 1}));
  EXPECT_EQ(other.count, 2);
  EXPECT_EQ(other.first, &a.units[2]);
  EXPECT_EQ(a.units[2].chainNext, &a.units[3]);
}

}  // namespace
