#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/Z_KeyedListSort.h"
#include "foundation/Z_List.h"
#include "foundation/Z_ValueList.h"

namespace {

// A sortable object: key orders it, tag tells equal keys apart.
struct Item {
  uint32_t key;
  char tag;
  uint32_t id = 0;
};

int CompareItems(const Item* a, const Item* b) { return a->key < b->key ? -1 : (a->key > b->key ? 1 : 0); }

std::vector<Item*> Walk(Z_List<Item>& list) {
  std::vector<Item*> out;
  for (Item* p = list.First(); p; p = list.Next()) out.push_back(p);
  return out;
}

// The list's sort written over an array, step by step, to cross-check the
// node relinking of the real one on inputs too long to work out by hand.
struct ArraySort {
  std::vector<Item> a;
  bool asc;
  int Cmp(const Item& x, const Item& y) const { return CompareItems(&x, &y); }
  bool Before(const Item& x, const Item& y) const { return asc ? Cmp(x, y) < 0 : Cmp(x, y) > 0; }
  bool After(const Item& x, const Item& y) const { return asc ? Cmp(x, y) > 0 : Cmp(x, y) < 0; }
  void Sort(int lo, int hi) {
    if (hi - lo <= 8) {
      if (asc) {
        for (int k = lo + 1; k <= hi; ++k)
          for (int p = k; p > lo && After(a[p - 1], a[p]); --p) std::swap(a[p - 1], a[p]);
      } else {
        for (int k = hi - 1; k >= lo; --k)
          for (int p = k; p < hi && Cmp(a[p + 1], a[p]) > 0; ++p) std::swap(a[p], a[p + 1]);
      }
      return;
    }
    if (After(a[lo], a[lo + 1])) std::swap(a[lo], a[lo + 1]);
    if (After(a[lo], a[hi])) std::swap(a[lo], a[hi]);
    if (After(a[lo + 1], a[hi])) std::swap(a[lo + 1], a[hi]);
    if (Cmp(a[lo + 1], a[hi - 1]) != 0) std::swap(a[lo + 1], a[hi - 1]);
    const Item pivot = a[hi - 1];
    int i = lo, j = hi - 1;
    for (;;) {
      while (Before(a[++i], pivot)) {}
      while (After(a[--j], pivot)) {}
      if (j < i) break;
      if (Cmp(a[i], a[j]) != 0) std::swap(a[i], a[j]);
    }
    if (Cmp(a[i], a[hi - 1]) != 0) std::swap(a[i], a[hi - 1]);
    Sort(lo, j);
    Sort(i + 1, hi);
  }
};

std::string Tags(const std::vector<Item*>& v) {
  std::string s;
  for (Item* p : v) s += p->tag;
  return s;
}

std::vector<Item> MakeItems(const std::vector<uint32_t>& keys) {
  std::vector<Item> items;
  for (size_t i = 0; i < keys.size(); ++i) items.push_back({keys[i], char('A' + i % 26), uint32_t(i)});
  return items;
}

}  // namespace

TEST(List, PoolHandsOutReverseArrayOrderAndRespectsFixedCapacity) {
  Z_List<Item> list;
  list.Init(3, 0);
  Item x{0, 'x'};
  auto* n1 = list.Add(&x);
  auto* n2 = list.Add(&x);
  auto* n3 = list.Add(&x);
  EXPECT_EQ(n1 - n2, 1);  // third array node first, then the second, then the first
  EXPECT_EQ(n2 - n3, 1);
  EXPECT_EQ(list.FreeCount(), 0u);
  EXPECT_EQ(list.Add(&x), nullptr);  // fixed capacity: refused, list unchanged
  EXPECT_EQ(list.Count(), 3u);
  list.Remove(n2);
  EXPECT_EQ(list.Add(&x), n2);  // recycled through the free chain

  list.Init(0, 0);  // one node, no growth
  EXPECT_EQ(list.FreeCount(), 1u);
  list.Add(&x);
  EXPECT_EQ(list.FreeCount(), 0u);
  EXPECT_EQ(list.PushFront(&x), nullptr);
}

TEST(List, GrowsByLaterBlocksAndKeepsBlocksUntilClear) {
  Z_ValueList<uint32_t> list;
  list.Reset(2, 3);
  for (uint32_t i = 0; i < 6; ++i) list.AddTail(i);
  EXPECT_EQ(list.BlockCount(), 3u);
  EXPECT_EQ(list.FreeCount(), 2u + 2 * 3 - 6);
  list.RemoveAll();
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.BlockCount(), 3u);
  EXPECT_EQ(list.FreeCount(), 8u);
  for (uint32_t i = 0; i < 8; ++i) list.AddTail(i);
  EXPECT_EQ(list.BlockCount(), 3u);  // no new block while the free chain lasts
  list.Clear();
  EXPECT_EQ(list.BlockCount(), 0u);
  EXPECT_EQ(list.FirstBlockSize(), 2u);
  EXPECT_EQ(list.LaterBlockSize(), 3u);
}

TEST(List, CursorSurvivesRemoval) {
  Item it[4] = {{0, 'a'}, {1, 'b'}, {2, 'c'}, {3, 'd'}};
  Z_List<Item> list;
  for (Item& i : it) list.Add(&i);

  EXPECT_EQ(list.First(), &it[0]);
  EXPECT_EQ(list.Next(), &it[1]);
  list.RemoveCurrent();  // cursor on b: moves to c
  EXPECT_EQ(list.Cursor()->value, &it[2]);
  EXPECT_EQ(list.Next(), &it[3]);
  EXPECT_EQ(list.RemoveTail(), &it[3]);  // cursor on the tail: moves back to c
  EXPECT_EQ(list.Cursor()->value, &it[2]);
  EXPECT_EQ(list.Next(), nullptr);

  EXPECT_EQ(list.First(), &it[0]);
  EXPECT_EQ(list.RemoveHead(), &it[0]);  // cursor on the head: moves to its successor
  EXPECT_EQ(list.Cursor()->value, &it[2]);
  list.RemoveValue(&it[2]);  // the cursor's node was the tail: cursor null
  EXPECT_EQ(list.Cursor(), nullptr);
  EXPECT_EQ(list.RemoveHead(), nullptr);
  EXPECT_EQ(list.RemoveTail(), nullptr);
  EXPECT_EQ(list.Next(), nullptr);  // no cursor: nothing, no crash
}

TEST(List, WalkWithOwnNodeWhileRemoving) {
  Z_ValueList<uint32_t> list;
  for (uint32_t v : {1u, 2u, 3u, 4u, 5u}) list.AddTail(v);
  Z_ValueList<uint32_t>::Node* node;
  for (uint32_t* v = list.FirstNode(node); v;) {
    auto* leaving = node;
    const bool even = *v % 2 == 0;
    v = list.NextNode(node);
    if (even) list.Remove(leaving);
  }
  std::vector<uint32_t> left;
  for (uint32_t* v = list.First(); v; v = list.Next()) left.push_back(*v);
  EXPECT_EQ(left, (std::vector<uint32_t>{1, 3, 5}));

  uint32_t out = 0, popped = 0;
  EXPECT_EQ(list.FindNode(3u, out), list.Find(3u));
  EXPECT_EQ(out, 3u);
  EXPECT_EQ(list.Cursor(), list.Find(3u));
  while (list.PopFront(popped)) {}
  EXPECT_EQ(popped, 5u);
  EXPECT_FALSE(list.PopFront(popped));
  EXPECT_FALSE(list.RemoveHead());
}

TEST(List, FindResolveAndCompareLifetime) {
  Item a{1, 'a'};
  Z_List<Item> list;
  list.Add(nullptr);
  auto* na = list.Add(&a);
  EXPECT_EQ(list.FindNode(nullptr), nullptr);  // even though a node holds null
  EXPECT_EQ(list.FindNode(&a), na);
  EXPECT_EQ(list.ResolveHandle(na), &a);
  list.Remove(na);
  EXPECT_EQ(list.ResolveHandle(na), nullptr);  // stale handle
  EXPECT_EQ(na->value, nullptr);               // returned nodes are cleared

  list.SetCompare(CompareItems);
  list.RemoveAll();
  EXPECT_EQ(list.Compare(), &CompareItems);
  Z_List<Item> copy;
  copy.SetCompare(CompareItems);
  list.Add(&a);
  list.CopyTo(copy);
  EXPECT_EQ(copy.Compare(), nullptr);
  EXPECT_EQ(copy.Count(), 1u);
  list.Clear();
  EXPECT_EQ(list.Compare(), nullptr);
  list.SetCompare(CompareItems);
  list.Init(4, 4);
  EXPECT_EQ(list.Compare(), nullptr);
}

TEST(List, RemovedValueStaysInItsFreeNode) {
  Z_ValueList<std::string> list;
  auto* n = list.AddTail("kept text");
  list.AddTail("other");
  list.Remove(n);
  EXPECT_EQ(n->value, "kept text");
  EXPECT_EQ(list.AddTail("new"), n);  // next add assigns over it
  EXPECT_EQ(n->value, "new");

  Z_ValueList<std::string> copy;
  list.CopyTo(copy);
  std::vector<std::string> got;
  for (auto* s = copy.First(); s; s = copy.Next()) got.push_back(*s);
  EXPECT_EQ(got, (std::vector<std::string>{"other", "new"}));
}

TEST(List, SwapNodesHandlesNeighboursHeadAndTail) {
  Item it[4] = {{0, 'a'}, {1, 'b'}, {2, 'c'}, {3, 'd'}};
  Z_List<Item> list;
  std::vector<Z_List<Item>::Node*> n;
  for (Item& i : it) n.push_back(list.Add(&i));
  list.SwapNodes(n[3], n[0], 3, 0);  // head with tail
  EXPECT_EQ(Tags(Walk(list)), "dbca");
  list.SwapNodes(n[1], n[2], 1, 2);  // neighbours
  EXPECT_EQ(Tags(Walk(list)), "dcba");
  list.SwapNodes(n[3], n[2], 0, 1);  // neighbours at the head
  EXPECT_EQ(Tags(Walk(list)), "cdba");
  EXPECT_EQ(list.Head(), n[2]);
  EXPECT_EQ(list.Tail(), n[0]);
  EXPECT_EQ(list.Tail()->next, nullptr);
  EXPECT_EQ(list.Head()->prev, nullptr);
}

TEST(ListSort, TieOrderOfTheQuicksort) {
  struct Case {
    std::vector<uint32_t> keys;
    bool ascending;
    const char* expected;
  };
  const Case cases[] = {
      // Nine elements go through the insertion sort only: equal keys keep their order.
      {{2, 1, 2, 1, 2, 1, 2, 1, 2}, true, "BDFHACEGI"},
      {{2, 1, 2, 1, 2, 1, 2, 1, 2}, false, "ACEGIBDFH"},
      // Ten go through the median of three and the partition, which mixes equal keys.
      {{2, 1, 2, 1, 2, 1, 2, 1, 2, 1}, true, "BHFDJCGIEA"},
      {{5, 4, 3, 2, 1, 0, 1, 2, 3, 4}, true, "FEGDHICBJA"},
  };
  for (const Case& c : cases) {
    std::vector<Item> items = MakeItems(c.keys);
    Z_List<Item> list;
    for (Item& i : items) list.Add(&i);
    list.SetCompare(CompareItems);
    list.Sort(c.ascending);
    EXPECT_EQ(Tags(Walk(list)), c.expected) << "ascending " << c.ascending;
  }
}

TEST(ListSort, MatchesTheArrayFormOnLongInputsWithTies) {
  for (uint32_t n : {10u, 11u, 17u, 100u, 1000u}) {
    for (bool ascending : {true, false}) {
      std::vector<uint32_t> keys;
      uint32_t seed = 12345 + n;
      for (uint32_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        keys.push_back((seed >> 16) % 7);  // many ties
      }
      std::vector<Item> items = MakeItems(keys);
      Z_List<Item> list;
      std::vector<Z_List<Item>::Node*> nodes;
      for (Item& i : items) nodes.push_back(list.Add(&i));
      list.SetCompare(CompareItems);
      list.Sort(ascending);

      ArraySort ref{items, ascending};
      ref.Sort(0, int(n) - 1);
      std::vector<Item*> got = Walk(list);
      ASSERT_EQ(got.size(), n);
      for (uint32_t k = 0; k < n; ++k) {
        ASSERT_EQ(got[k]->key, ref.a[k].key) << "n " << n << " at " << k;
        ASSERT_EQ(got[k]->id, ref.a[k].id) << "n " << n << " at " << k;
      }
      EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), [&](Item* a, Item* b) {
        return ascending ? a->key < b->key : a->key > b->key;
      }));
      // Nodes were relinked, not copied: each handle still holds its own object.
      for (size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(list.ResolveHandle(nodes[i]), &items[i]);
      EXPECT_EQ(list.Tail()->next, nullptr);
    }
  }
}

// The keyed sort orders as the compare-function sort, equal keys included,
// on every length the insertion sort and the partition see.
TEST(ListSort, TheKeyedSortOrdersAsTheSortWithItsCompare) {
  const auto key = [](const Item* i) { return i->key; };
  std::vector<Z_KeyedListSort<Item>::Entry> entries(1000);
  std::vector<uint32_t> positionOf(1000), fromAt(1000);
  std::vector<Z_List<Item>::Node*> nodes(1000);
  const Z_KeyedListSort<Item>::Scratch scratch{entries.data(), positionOf.data(), fromAt.data(), nodes.data(), 1000};
  for (uint32_t n = 0; n <= 1000; n += n < 40 ? 1 : 137) {
    // Spread 0: keys already in strict order for the direction sorted.
    for (uint32_t spread : {0u, 1u, 3u, 1000u}) {
      for (bool ascending : {true, false}) {
        std::vector<uint32_t> keys;
        uint32_t seed = 777 + n * 31 + spread;
        for (uint32_t i = 0; i < n; ++i) {
          seed = seed * 1103515245u + 12345u;
          keys.push_back(spread ? (seed >> 16) % spread : ascending ? 2 * i : 2 * (n - i));
        }
        std::vector<Item> items = MakeItems(keys);
        Z_List<Item> byCompare, byKey;
        for (Item& i : items) {
          byCompare.Add(&i);
          byKey.Add(&i);
        }
        byCompare.SetCompare(CompareItems);
        byCompare.Sort(ascending);
        ASSERT_TRUE(Z_KeyedListSort<Item>::Sort(byKey, ascending, key, scratch));
        ASSERT_EQ(Walk(byKey), Walk(byCompare)) << "n " << n << " spread " << spread << " ascending " << ascending;
        if (n) {
          EXPECT_EQ(byKey.Head()->prev, nullptr);
          EXPECT_EQ(byKey.Tail()->next, nullptr);
          EXPECT_EQ(byKey.Tail()->value, Walk(byCompare).back());
        }
      }
    }
  }
  // Scratch shorter than the list: nothing moves.
  std::vector<Item> items = MakeItems({3, 1, 2});
  Z_List<Item> list;
  for (Item& i : items) list.Add(&i);
  Z_KeyedListSort<Item>::Scratch small = scratch;
  small.capacity = 2;
  EXPECT_FALSE(Z_KeyedListSort<Item>::Sort(list, true, key, small));
  EXPECT_EQ(Tags(Walk(list)), "ABC");
}

// A sort given the order found for the same keys before takes it without
// comparing: sorting again and again (equal keys move each time), with the
// keys changed in between and in both directions, always orders as the list
// sort with its compare does.
TEST(ListSort, TheKeyedSortsMemoOrdersAsTheSortWithItsCompare) {
  const auto key = [](const Item* i) { return i->key; };
  constexpr uint32_t kCap = 200;
  std::vector<Z_KeyedListSort<Item>::Entry> entries(kCap), sorted(kCap);
  std::vector<uint32_t> positionOf(kCap), fromAt(kCap), keys(kCap);
  std::vector<Z_List<Item>::Node*> nodes(kCap);
  const Z_KeyedListSort<Item>::Scratch scratch{entries.data(), positionOf.data(), fromAt.data(), nodes.data(), kCap};
  Z_KeyedListSort<Item>::Memo memo{keys.data(), sorted.data(), kCap, 0, false};
  for (uint32_t n : {9u, 10u, 133u, 200u}) {
    std::vector<uint32_t> k;
    uint32_t seed = 99 + n;
    for (uint32_t i = 0; i < n; ++i) {
      seed = seed * 1103515245u + 12345u;
      k.push_back((seed >> 16) % 5);
    }
    std::vector<Item> items = MakeItems(k);
    Z_List<Item> byCompare, byKey;
    for (Item& i : items) {
      byCompare.Add(&i);
      byKey.Add(&i);
    }
    byCompare.SetCompare(CompareItems);
    for (int round = 0; round < 8; ++round) {
      // Rounds 3 and 6 change two keys; round 5 sorts the other way.
      if (round == 3 || round == 6) {
        items[n / 2].key += 7;
        items[n / 3].key = 0;
      }
      const bool ascending = round == 5;
      byCompare.Sort(ascending);
      ASSERT_TRUE(Z_KeyedListSort<Item>::Sort(byKey, ascending, key, scratch, &memo));
      ASSERT_EQ(Walk(byKey), Walk(byCompare)) << "n " << n << " round " << round;
    }
  }
  // A list longer than the memo's room is sorted and remembers nothing.
  Z_KeyedListSort<Item>::Memo small{keys.data(), sorted.data(), 4, 0, false};
  std::vector<Item> items = MakeItems({3, 1, 2, 1, 5, 4, 1, 0, 2, 9, 7});
  Z_List<Item> list;
  for (Item& i : items) list.Add(&i);
  ASSERT_TRUE(Z_KeyedListSort<Item>::Sort(list, true, key, scratch, &small));
  EXPECT_EQ(small.count, 0u);
  EXPECT_EQ(Walk(list).front()->key, 0u);
}

TEST(ListSort, DefaultOrderWithoutCompare) {
  // No operator<: the unsigned 32-bit integer at the start of each object.
  std::vector<Item> items = MakeItems({30, 0xFFFFFFFFu, 10, 20});
  Z_List<Item> list;
  for (Item& i : items) list.Add(&i);
  list.Sort(true);
  EXPECT_EQ(Tags(Walk(list)), "CDAB");
  list.Sort(false);
  EXPECT_EQ(Tags(Walk(list)), "BADC");

  Z_ValueList<Z_ValuePair> pairs;
  for (uint32_t k : {3u, 1u, 2u}) pairs.AddTail({k * 10, k});
  pairs.Sort(true);
  std::vector<uint32_t> values;
  for (auto* p = pairs.First(); p; p = pairs.Next()) values.push_back(p->value);
  EXPECT_EQ(values, (std::vector<uint32_t>{10, 20, 30}));
}

TEST(ListSort, FindSorted) {
  struct Case {
    std::vector<uint32_t> keys;
    bool ascending;
    uint32_t probe;
    int expectedIndex;  // -1: not found
  };
  const Case cases[] = {
      {{}, true, 5, -1},
      {{5}, true, 5, 0},
      {{5}, true, 4, -1},
      {{1, 3, 5, 7, 9, 11}, true, 1, 0},
      {{1, 3, 5, 7, 9, 11}, true, 11, 5},
      {{1, 3, 5, 7, 9, 11}, true, 7, 3},
      {{1, 3, 5, 7, 9, 11}, true, 8, -1},
      {{1, 3, 5, 7, 9, 11}, true, 0, -1},
      {{11, 9, 7, 5, 3, 1}, false, 3, 4},
      {{11, 9, 7, 5, 3, 1}, false, 11, 0},
      {{0xFFFFFFF0u, 2, 1}, false, 0xFFFFFFF0u, 0},  // unsigned keys
  };
  for (const Case& c : cases) {
    Z_ValueList<Z_ValuePair> list;
    std::vector<Z_ValueList<Z_ValuePair>::Node*> nodes;
    for (uint32_t k : c.keys) nodes.push_back(list.AddTail({k + 100, k}));
    Z_ValueList<Z_ValuePair>::Node dummy;
    Z_ValueList<Z_ValuePair>::Node* out = &dummy;
    bool found = list.FindSorted({0, c.probe}, out, c.ascending);
    EXPECT_EQ(found, c.expectedIndex >= 0) << "probe " << c.probe;
    EXPECT_EQ(out, c.expectedIndex >= 0 ? nodes[c.expectedIndex] : nullptr) << "probe " << c.probe;
  }
}
