// The sample cache over a small archive of files of known sizes and bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "audio/SampleCache.h"
#include "foundation/Z_Random.h"
#include "tests/audio/SoundTestFiles.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes File(uint32_t size, uint8_t seed) {
  Bytes b(size);
  for (uint32_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(seed + i * 13);
  return b;
}

class SampleCacheTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SampleCache::FailLoadsForTests(false);
    // Whatever a failed test still holds must not block the next one.
    for (uint32_t key = 1; key <= SampleCache::EntryCount(); ++key) {
      while (SampleCache::Release(key)) {
      }
    }
    EXPECT_TRUE(SampleCache::Shutdown());
  }
  // The file's bytes through the cache; fails the test when the bytes differ.
  static const uint8_t* AcquireChecked(uint32_t key, const Bytes& expected) {
    const uint8_t* memory = nullptr;
    uint32_t size = 0;
    EXPECT_TRUE(SampleCache::Acquire(key, memory, size));
    EXPECT_EQ(size, expected.size());
    if (memory && size == expected.size()) {
      EXPECT_EQ(std::memcmp(memory, expected.data(), size), 0);
    }
    return memory;
  }
  // The blocks cover the arena in order, without gaps or empty blocks, and each
  // block and the file it names point at each other.
  static void ExpectConsistent() {
    uint32_t offset = 0;
    for (uint32_t i = 0; i < SampleCache::BlockCount(); ++i) {
      const SampleCache::Block b = SampleCache::BlockAt(i);
      ASSERT_EQ(b.offset, offset) << i;
      ASSERT_GT(b.size, 0u) << i;
      offset += b.size;
      if (b.entry) {
        ASSERT_EQ(SampleCache::EntryBlock(b.entry), int64_t{b.offset}) << i;
      } else {
        ASSERT_EQ(b.uses, 0u) << i;
      }
    }
    ASSERT_EQ(offset, SampleCache::ArenaSize());
    for (uint32_t key = 1; key <= SampleCache::EntryCount(); ++key) {
      const int64_t at = SampleCache::EntryBlock(key);
      if (at < 0) continue;
      bool found = false;
      for (uint32_t i = 0; i < SampleCache::BlockCount(); ++i) {
        found |= SampleCache::BlockAt(i).offset == at && SampleCache::BlockAt(i).entry == key;
      }
      ASSERT_TRUE(found) << key;
    }
  }
};

TEST_F(SampleCacheTest, RegisterNamesEachFileOnce) {
  const Bytes a = File(100, 1), b = File(200, 2);
  SoundArchive archive({a, b, Bytes()});
  ASSERT_TRUE(SampleCache::Init(1000));
  const uint32_t ka = SampleCache::Register(archive.Get(), 0);
  EXPECT_NE(ka, 0u);
  EXPECT_EQ(SampleCache::Register(archive.Get(), 0), ka);
  EXPECT_NE(SampleCache::Register(archive.Get(), 1), ka);
  EXPECT_EQ(SampleCache::Register(archive.Get(), 2), 0u);   // empty
  EXPECT_EQ(SampleCache::Register(archive.Get(), 3), 0u);   // no such entry
  EXPECT_EQ(SampleCache::Register(archive.Get(), -1), 0u);
  EXPECT_EQ(SampleCache::Register(nullptr, 0), 0u);
  EXPECT_EQ(SampleCache::EntryCount(), 2u);
  const uint8_t* m = nullptr;
  uint32_t n = 0;
  EXPECT_FALSE(SampleCache::Acquire(0, m, n));
  EXPECT_FALSE(SampleCache::Acquire(3, m, n));
  EXPECT_FALSE(SampleCache::Release(ka));  // not in use
}

TEST_F(SampleCacheTest, AFileLoadsOnceAndStaysCachedAfterItsReleases) {
  const Bytes a = File(300, 5);
  SoundArchive archive({a});
  ASSERT_TRUE(SampleCache::Init(1000));
  const uint32_t key = SampleCache::Register(archive.Get(), 0);
  const uint8_t* first = AcquireChecked(key, a);
  EXPECT_EQ(AcquireChecked(key, a), first);
  EXPECT_EQ(SampleCache::Stats().misses, 1u);
  EXPECT_EQ(SampleCache::Stats().hits, 1u);
  EXPECT_EQ(SampleCache::CountUses(), 2u);
  EXPECT_FALSE(SampleCache::Init(1000));  // in use: refused, nothing changes
  EXPECT_FALSE(SampleCache::Shutdown());
  EXPECT_EQ(SampleCache::EntryBlock(key), 0);
  EXPECT_EQ(SampleCache::BlockCount(), 2u);  // the file split the arena
  EXPECT_EQ(SampleCache::BlockAt(1).size, 700u);
  EXPECT_EQ(SampleCache::BlockAt(1).stamp, 0u);
  EXPECT_TRUE(SampleCache::Release(key));
  EXPECT_TRUE(SampleCache::Release(key));
  EXPECT_FALSE(SampleCache::Release(key));
  EXPECT_EQ(SampleCache::CountUses(), 0u);
  EXPECT_EQ(AcquireChecked(key, a), first);  // a hit, not a load
  EXPECT_EQ(SampleCache::Stats().misses, 1u);
  EXPECT_EQ(SampleCache::Stats().hits, 2u);
  EXPECT_TRUE(SampleCache::Release(key));
}

TEST_F(SampleCacheTest, TheBlockLoadedLongestAgoIsReused) {
  const uint32_t s = 256;
  std::vector<Bytes> files;
  for (uint8_t i = 0; i < 5; ++i) files.push_back(File(s, static_cast<uint8_t>(10 * i + 1)));
  SoundArchive archive(files);
  ASSERT_TRUE(SampleCache::Init(3 * s));
  uint32_t keys[5];
  for (int i = 0; i < 5; ++i) keys[i] = SampleCache::Register(archive.Get(), i);
  // Loads 0, 1, 2 fill the arena with stamps 1, 2, 3; load 3 takes the oldest
  // (the first block), giving stamps 4, 2, 3 in arena order.
  for (int i = 0; i < 4; ++i) {
    AcquireChecked(keys[i], files[i]);
    ASSERT_TRUE(SampleCache::Release(keys[i]));
  }
  ASSERT_EQ(SampleCache::BlockCount(), 3u);
  EXPECT_EQ(SampleCache::BlockAt(0).stamp, 4u);
  EXPECT_EQ(SampleCache::BlockAt(1).stamp, 2u);
  EXPECT_EQ(SampleCache::BlockAt(2).stamp, 3u);
  EXPECT_EQ(AcquireChecked(keys[4], files[4]), SampleCache::Arena() + s);
  EXPECT_EQ(SampleCache::EntryBlock(keys[1]), -1);  // evicted
  EXPECT_EQ(SampleCache::EntryBlock(keys[3]), 0);   // kept
  ExpectConsistent();
}

TEST_F(SampleCacheTest, AFileTooLargeForTheFreeSpaceGoesToTheHeap) {
  const Bytes big = File(3000, 7), small = File(600, 8);
  SoundArchive archive({big, small});
  ASSERT_TRUE(SampleCache::Init(1000));
  const uint32_t kb = SampleCache::Register(archive.Get(), 0), ks = SampleCache::Register(archive.Get(), 1);
  const uint8_t* m = AcquireChecked(kb, big);
  EXPECT_EQ(AcquireChecked(kb, big), m);
  EXPECT_TRUE(SampleCache::EntryOnHeap(kb));
  EXPECT_EQ(SampleCache::Stats().heapLoads, 1u);
  EXPECT_EQ(SampleCache::Stats().heapBytesNow, 3000u);
  // A file that fits the arena but not the space left unused goes there too.
  AcquireChecked(ks, small);
  const Bytes mid = File(600, 9);
  SoundArchive second({mid});
  const uint32_t km = SampleCache::Register(second.Get(), 0);
  AcquireChecked(km, mid);
  EXPECT_TRUE(SampleCache::EntryOnHeap(km));
  EXPECT_EQ(SampleCache::Stats().heapBytesMost, 3600u);
  EXPECT_TRUE(SampleCache::Release(km));
  EXPECT_TRUE(SampleCache::Release(kb));
  EXPECT_TRUE(SampleCache::EntryOnHeap(kb));
  EXPECT_TRUE(SampleCache::Release(kb));  // the last release frees the copy
  EXPECT_FALSE(SampleCache::EntryOnHeap(kb));
  EXPECT_EQ(SampleCache::Stats().heapBytesNow, 0u);
  EXPECT_EQ(SampleCache::Stats().heapBytesLoaded, 3600u);
  EXPECT_TRUE(SampleCache::Release(ks));
  EXPECT_EQ(SampleCache::CountUses(), 0u);
}

// A load that fails after the space was found leaves free, never-loaded space,
// and no file still believes it owns a block it lost.
TEST_F(SampleCacheTest, AFailedLoadLeavesTheBlockEmpty) {
  const Bytes a = File(500, 1), b = File(500, 2);
  SoundArchive archive({a, b});
  ASSERT_TRUE(SampleCache::Init(500));
  const uint32_t ka = SampleCache::Register(archive.Get(), 0), kb = SampleCache::Register(archive.Get(), 1);
  AcquireChecked(ka, a);
  ASSERT_TRUE(SampleCache::Release(ka));
  SampleCache::FailLoadsForTests(true);
  const uint8_t* m = nullptr;
  uint32_t n = 0;
  EXPECT_FALSE(SampleCache::Acquire(kb, m, n));
  EXPECT_EQ(SampleCache::EntryBlock(ka), -1);
  EXPECT_EQ(SampleCache::BlockAt(0).entry, 0u);
  EXPECT_EQ(SampleCache::BlockAt(0).stamp, 0u);
  SampleCache::FailLoadsForTests(false);
  AcquireChecked(kb, b);
  AcquireChecked(ka, a);  // no room left but the heap
  EXPECT_TRUE(SampleCache::EntryOnHeap(ka));
  ExpectConsistent();
}

TEST_F(SampleCacheTest, RandomUseKeepsBlocksAndLinksConsistent) {
  std::vector<Bytes> files;
  Z_Random random;
  random.Seed(4242);
  for (uint8_t i = 0; i < 24; ++i) files.push_back(File(50 + random.Below(900), i));
  SoundArchive archive(files);
  ASSERT_TRUE(SampleCache::Init(4000));
  std::map<uint32_t, uint32_t> held;  // key -> uses the test holds
  std::map<uint32_t, int32_t> entryOf;
  for (int step = 0; step < 3000; ++step) {
    const int32_t entry = static_cast<int32_t>(random.Below(24));
    const uint32_t action = random.Below(10);
    SampleCache::FailLoadsForTests(random.Below(8) == 0);
    const uint32_t key = SampleCache::Register(archive.Get(), entry);
    ASSERT_NE(key, 0u);
    entryOf[key] = entry;
    if (action < 5) {
      const uint8_t* m = nullptr;
      uint32_t n = 0;
      if (SampleCache::Acquire(key, m, n)) {
        ++held[key];
        ASSERT_EQ(n, files[entry].size());
        ASSERT_EQ(std::memcmp(m, files[entry].data(), n), 0) << step;
      }
    } else if (held[key] > 0) {
      ASSERT_TRUE(SampleCache::Release(key));
      --held[key];
    } else {
      ASSERT_FALSE(SampleCache::Release(key));
    }
    uint32_t total = 0;
    for (const auto& [k, uses] : held) total += uses;
    ASSERT_EQ(SampleCache::CountUses(), total) << step;
    ExpectConsistent();
    if (HasFatalFailure()) return;
  }
  SampleCache::FailLoadsForTests(false);
  // Everything still held reads as its file.
  for (const auto& [key, uses] : held) {
    if (uses > 0) AcquireChecked(key, files[entryOf[key]]);
  }
}

}  // namespace
