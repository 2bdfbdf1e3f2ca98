/*
 * Checks a fixed-size object pool that hands out numeric handles, where 0 means no object. A pool
 * gets its capacity from Init; Create then runs a callback that fills in the object and can refuse
 * it by returning false, and Delete runs another on the object given back. The tests follow
 * handles through running out, reuse, refused set-up, ordering and use from two threads.
 */
#include "render/Z_ResourcePool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

struct Item {
  int value = 0;
  int resets = 0;
};

uint32_t Make(Z_ResourcePool<Item>& pool, int value) {
  return pool.Create([&](Item& i) {
    i.value = value;
    return true;
  });
}

TEST(Z_ResourcePool, CapacityZeroGivesNothing) {
  Z_ResourcePool<Item> pool;
  pool.Init(0);
  EXPECT_EQ(Make(pool, 1), 0u);
  EXPECT_EQ(pool.Get(0), nullptr);
  EXPECT_EQ(pool.Get(1), nullptr);
  Z_ResourcePool<Item> unbuilt;
  EXPECT_EQ(unbuilt.Get(1), nullptr);
}

TEST(Z_ResourcePool, ExhaustionAndReuse) {
  Z_ResourcePool<Item> pool;
  pool.Init(512);
  std::set<uint32_t> handles;
  for (int i = 0; i < 512; ++i) handles.insert(Make(pool, i));
  EXPECT_EQ(handles.size(), 512u);
  EXPECT_EQ(handles.count(0), 0u);
  EXPECT_EQ(Make(pool, 513), 0u);  // the 513th fails
  // Handles sit sorted in the set, so this is the 101st smallest: one from the middle, not an end
  // of the range.
  uint32_t victim = *std::next(handles.begin(), 100);
  Item* object = pool.Get(victim);
  EXPECT_TRUE(pool.Delete(victim, [](Item& i) { ++i.resets; }));
  EXPECT_EQ(object->resets, 1);
  EXPECT_FALSE(pool.Delete(victim, [](Item& i) { ++i.resets; }));  // twice does nothing
  EXPECT_FALSE(pool.Delete(0, [](Item&) {}));
  uint32_t again = Make(pool, 999);
  EXPECT_EQ(again, victim);  // the same object comes back
  EXPECT_EQ(pool.Get(again), object);
  EXPECT_EQ(object->value, 999);
  EXPECT_EQ(pool.ActiveCount(), 512u);
}

TEST(Z_ResourcePool, FailedSetUpLeavesTheObjectFreeAndActiveOrderIsCreationOrder) {
  Z_ResourcePool<Item> pool;
  pool.Init(3);
  EXPECT_EQ(pool.Create([](Item&) { return false; }), 0u);
  uint32_t a = Make(pool, 1), b = Make(pool, 2), c = Make(pool, 3);
  EXPECT_EQ(a, 1u);  // the failed object was handed out next
  pool.Delete(b, [](Item&) {});
  uint32_t d = Make(pool, 4);
  std::vector<int> order;
  pool.ForEachActive([&](uint32_t, Item& i) { order.push_back(i.value); });
  // The 4 lives in the object that held 2, yet comes last: a reused object joins the end of the
  // active order.
  EXPECT_EQ(order, (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(d, b);
  std::vector<int> killed;
  pool.Kill([&](Item& i) { killed.push_back(i.value); });
  EXPECT_EQ(killed, (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(pool.Get(c), nullptr);
}

// Two threads creating and deleting at once keep the lists whole.
TEST(Z_ResourcePool, ConcurrentCreateAndDelete) {
  Z_ResourcePool<Item> pool;
  pool.Init(64);
  auto worker = [&](int seed) {
    std::vector<uint32_t> mine;
    for (int i = 0; i < 20000; ++i) {
      // A worker holds at most 20 handles, so both together need 40 of the 64 objects.
      if (mine.size() < 20 && (i + seed) % 3 != 0) {
        if (uint32_t h = Make(pool, seed)) mine.push_back(h);
      } else if (!mine.empty()) {
        EXPECT_TRUE(pool.Delete(mine.back(), [](Item&) {}));
        mine.pop_back();
      }
    }
    for (uint32_t h : mine) pool.Delete(h, [](Item&) {});
  };
  std::thread a(worker, 1), b(worker, 2);
  a.join();
  b.join();
  EXPECT_EQ(pool.ActiveCount(), 0u);
  // Refilling to capacity after the race shows that no object was lost from the free list or put
  // there twice.
  std::set<uint32_t> handles;
  for (int i = 0; i < 64; ++i) handles.insert(Make(pool, i));
  EXPECT_EQ(handles.size(), 64u);
  EXPECT_EQ(handles.count(0), 0u);
}

}  // namespace
