#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pathing/GridOpenList.h"
#include "pathing/GridSearchNode.h"

namespace {

// The open list as plainly kept: a node goes in before the first node whose
// f, as it stands now, is greater; a cheaper node keeps its place.
struct SortedList {
  std::vector<GridSearchNode*> nodes;
  void Push(GridSearchNode* n) {
    size_t at = 0;
    while (at < nodes.size() && !(nodes[at]->g + nodes[at]->h > n->g + n->h)) ++at;
    nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(at), n);
  }
  GridSearchNode* Pop() {
    if (nodes.empty()) return nullptr;
    GridSearchNode* n = nodes.front();
    nodes.erase(nodes.begin());
    return n;
  }
};

TEST(GridOpenList, ACheaperNodeKeepsItsPlaceAndLaterNodesGoInAsTheSortedListWouldPutThem) {
  std::vector<GridSearchNode> n(6);
  const float f[6] = {5, 5, 7, 7, 5, 6};
  for (int i = 0; i < 6; ++i) n[i].h = f[i];
  GridOpenList list;
  for (int i = 0; i < 4; ++i) list.Push(&n[i]);  // a b c d
  // c drops below a and b but stays third: e (5) now goes in after it, before d.
  n[2].g = -4.0f;
  list.Lowered(&n[2], 7.0f);
  list.Push(&n[4]);
  list.Push(&n[5]);  // 6: before d as well, after e
  const GridSearchNode* want[6] = {&n[0], &n[1], &n[2], &n[4], &n[5], &n[3]};
  for (const GridSearchNode* w : want) EXPECT_EQ(list.Pop(), w);
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(list.Pop(), nullptr);
}

// Random pushes, pops and cheaper nodes, with many equal f values and nodes
// made cheaper at the front, inside and at the end of their runs: every pop
// must give the sorted list's node.
TEST(GridOpenList, PopsInTheSortedListsOrderUnderRandomPushesPopsAndCheaperNodes) {
  uint32_t seed = 99;
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  std::vector<GridSearchNode> pool(400);
  GridOpenList list;
  uint64_t pops = 0, lowered = 0;
  for (int trial = 0; trial < 300; ++trial) {
    list.Clear();
    SortedList plain;
    for (GridSearchNode& n : pool) n = GridSearchNode{};
    size_t used = 0;
    const uint32_t spread = 2 + next() % 30;  // few distinct f values, or many
    for (int op = 0; op < 1500; ++op) {
      const uint32_t pick = next() % 10;
      if (pick < 5 && used < pool.size()) {
        GridSearchNode* n = &pool[used++];
        n->g = float(next() % spread) * 0.5f;
        n->h = float(next() % spread);
        list.Push(n);
        plain.Push(n);
      } else if (pick < 8 && !plain.nodes.empty()) {
        GridSearchNode* n = plain.nodes[next() % plain.nodes.size()];
        ASSERT_TRUE(list.Holds(*n));
        const float oldF = n->g + n->h;
        n->g -= float(1 + next() % 8) * 0.5f;
        list.Lowered(n, oldF);
        ++lowered;
      } else {
        GridSearchNode* want = plain.Pop();
        ASSERT_EQ(list.Pop(), want) << "trial " << trial << " op " << op;
        if (want) {
          EXPECT_FALSE(list.Holds(*want));
          ++pops;
        }
      }
    }
    while (GridSearchNode* want = plain.Pop()) {
      ASSERT_EQ(list.Pop(), want) << "trial " << trial;
    }
    EXPECT_TRUE(list.Empty());
  }
  EXPECT_GT(pops, 50000u);
  EXPECT_GT(lowered, 50000u);
}

}  // namespace
