/*
 * Tests the caches that let several users share one loaded mesh, skeleton or set of skin weights.
 * A lookup that misses reads through the attached source, here a pair of in-memory maps, whose
 * read counter tells a hit from a miss. Acquiring adds a use and releasing takes one away, but the
 * entry stays until the cache is cleared. The source is attached before the first acquire, and a
 * mesh cache also needs its format and vertex limit from Init.
 */
#include <gtest/gtest.h>

#include <map>

#include "render/Z_MeshCache.h"
#include "render/Z_ModelDataCache.h"
#include "render/Z_SkeletonCache.h"
#include "render/Z_SkinWeightsCache.h"
#include "render/Z_SkinWeightsRef.h"
#include "tools/kit/KitModelFiles.h"

namespace {

// Files from memory; counts the reads.
class MemorySource : public Z_ResourceSource {
 public:
  bool ReadPath(const std::u16string& path, std::vector<uint8_t>& out) override {
    ++reads;
    auto it = paths.find(path);
    if (it == paths.end()) return false;
    out = it->second;
    return true;
  }
  bool ReadEntry(Z_Archive*, uint32_t n, std::vector<uint8_t>& out) override {
    // Counted before the lookup, so a failed read shows up too; the test for absent keys relies on
    // that.
    ++reads;
    auto it = entries.find(n);
    if (it == entries.end()) return false;
    out = it->second;
    return true;
  }
  std::map<std::u16string, std::vector<uint8_t>> paths;
  std::map<uint32_t, std::vector<uint8_t>> entries;
  int reads = 0;
};

std::vector<uint8_t> Box(float size) { return kit::WriteMesh(kit::MakeBoxMesh({0, 0, 0, 1}, {size, size, size, 0}, 0)); }

// Corner 7 of the mesh from Box(n) has x = n, which tells a test which file was loaded.
float HalfSize(const Z_Mesh* m) { return m->GetPositions()[7].x; }

TEST(ResourceCache, FileNameKeySharesAcrossFolders) {
  MemorySource src;
  src.paths[u"a\\box.zms"] = Box(1);
  src.paths[u"b\\box.zms"] = Box(2);
  Z_MeshCache cache;
  cache.Init(0x112, 100);
  cache.SetSource(&src);
  Z_Mesh* first = cache.Acquire(u"a\\box.zms");
  ASSERT_NE(first, nullptr);
  // The key is the part after the last backslash, so both paths become box.zms and the second file
  // is not read.
  EXPECT_EQ(cache.Acquire(u"b\\box.zms"), first);
  EXPECT_FLOAT_EQ(HalfSize(first), 1.0f);  // read from the first path
  EXPECT_EQ(cache.GetUseCount(first), 2);
  EXPECT_EQ(src.reads, 1);
  // Keys are case-sensitive.
  src.paths[u"c\\BOX.zms"] = Box(3);
  EXPECT_NE(cache.Acquire(u"c\\BOX.zms"), first);
}

TEST(ResourceCache, EntryNumbersAndNamesKeepTheirOrder) {
  MemorySource src;
  for (uint32_t n : {7u, 3u}) src.entries[n] = Box(float(n));
  src.paths[u"x\\b"] = Box(4);
  src.paths[u"a"] = Box(5);
  Z_MeshCache cache;
  cache.Init(0x2, 100);
  cache.SetSource(&src);
  ASSERT_TRUE(cache.AcquireByIndex(nullptr, 7) && cache.Acquire(u"x\\b") && cache.AcquireByIndex(nullptr, 3) &&
              cache.Acquire(u"a"));
  // Numbered entries come first, then named ones, each group ascending: loading 7, b, 3, a gives
  // 3, 7, a, b.
  const auto& e = cache.Entries();
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].entry, 3u);
  EXPECT_EQ(e[1].entry, 7u);
  EXPECT_EQ(e[2].name, u"a");
  EXPECT_EQ(e[3].name, u"b");
  // The same file by number and by name makes two entries.
  src.paths[u"3"] = Box(3);
  EXPECT_NE(cache.Acquire(u"3"), cache.AcquireByIndex(nullptr, 3));
  EXPECT_EQ(cache.GetCount(), 5u);
}

TEST(ResourceCache, LookupFindsEveryKeyAndNothingElse) {
  for (uint32_t count : {1u, 2u, 3u}) {
    SCOPED_TRACE(count);
    MemorySource src;
    Z_MeshCache cache;
    cache.Init(0x2, 100);
    cache.SetSource(&src);
    for (uint32_t i = 0; i < count; ++i) {
      src.entries[10 * (i + 1)] = Box(1);
      ASSERT_NE(cache.AcquireByIndex(nullptr, 10 * (i + 1)), nullptr);
    }
    for (uint32_t i = 0; i < count; ++i) {
      const int before = src.reads;
      cache.AcquireByIndex(nullptr, 10 * (i + 1));
      EXPECT_EQ(src.reads, before);  // found, not read again
    }
    // Before, between and after the keys: absent (and unreadable here).
    for (uint32_t n : {5u, 15u, 25u, 35u}) {
      const int before = src.reads;
      EXPECT_EQ(cache.AcquireByIndex(nullptr, n), nullptr);
      // A failed load is not remembered, so each probe costs one read and adds no entry.
      EXPECT_EQ(src.reads, before + 1);
    }
    EXPECT_EQ(cache.GetCount(), count);
  }
}

TEST(ResourceCache, ReleaseKeepsTheResourceUntilClear) {
  MemorySource src;
  src.entries[1] = Box(1);
  Z_MeshCache cache;
  cache.Init(0x2, 100);
  cache.SetSource(&src);
  Z_Mesh* m = cache.AcquireByIndex(nullptr, 1);
  cache.Release(m);
  EXPECT_EQ(cache.GetUseCount(m), 0);
  cache.Release(reinterpret_cast<Z_Mesh*>(&src));  // not cached: ignored
  EXPECT_EQ(cache.AcquireByIndex(nullptr, 1), m);
  EXPECT_EQ(cache.GetUseCount(m), 1);
  // The mesh still has one use here; Clear drops the entry all the same.
  cache.Clear();
  EXPECT_EQ(cache.GetCount(), 0u);
}

TEST(ResourceCache, FailedLoadsLeaveTheCacheUnchanged) {
  MemorySource src;
  auto bad = Box(1);
  // Cut by one byte, entry 1 fails as a damaged file, whereas entry 2 is intact and fails on the
  // vertex limit.
  bad.resize(bad.size() - 1);
  src.entries[1] = bad;
  src.entries[2] = Box(1);
  Z_MeshCache cache;
  cache.Init(0x2, 7);  // the box has 8 vertices
  cache.SetSource(&src);
  EXPECT_EQ(cache.AcquireByIndex(nullptr, 1), nullptr);
  EXPECT_EQ(cache.AcquireByIndex(nullptr, 2), nullptr);
  EXPECT_NE(cache.LastError().find("staging"), std::string::npos);
  EXPECT_EQ(cache.GetCount(), 0u);
  // The limit is inclusive: 8 admits the 8 vertices that 7 turned away, and the working positions
  // are sized to it.
  cache.Init(0x2, 8);
  EXPECT_NE(cache.AcquireByIndex(nullptr, 2), nullptr);
  EXPECT_EQ(cache.positions.size(), 8u);
  cache.RefreshMeshBuffers();
}

TEST(ResourceCache, SkinWeightsRefHoldsOneUse) {
  MemorySource src;
  kit::WeightsDesc w;
  w.ranges = {{0, 1}};
  w.pairs = {{0, 1.0f}};
  w.bindPositions = {{}};
  src.entries[4] = kit::WriteWeights(w);
  Z_SkinWeightsCache cache;
  cache.SetSource(&src);
  {
    Z_SkinWeightsRef a, b;
    ASSERT_TRUE(a.AcquireByIndex(nullptr, 4, &cache));
    ASSERT_TRUE(b.AcquireByIndex(nullptr, 4, &cache));
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_EQ(cache.GetUseCount(a.Get()), 2);
    EXPECT_FALSE(b.AcquireByIndex(nullptr, 5, &cache));  // releases what it held first
    EXPECT_FALSE(b.IsHeld());
    EXPECT_EQ(cache.GetUseCount(a.Get()), 1);
  }
  // Both refs are gone by now, so the pointer comes from the entry, which stays in the cache after
  // its last use ends.
  EXPECT_EQ(cache.GetUseCount(cache.Entries()[0].resource.get()), 0);
}

TEST(ResourceCache, SkeletonCacheSetup) {
  Z_SkeletonCache cache;
  EXPECT_EQ(cache.GetCapacity(), 0u);
  cache.Setup(200);
  ASSERT_EQ(cache.workPositions.size(), 200u);
  // Index 199 is the last one, so the fill with w = 1 has to reach the end of the array.
  EXPECT_EQ(cache.workPositions[199].w, 1.0f);
  EXPECT_EQ(cache.workRotations[0].w, 1.0f);
  // More bones than the working arrays hold.
  MemorySource src;
  kit::SkeletonDesc big;
  // One bone over the 200 set up above must fail, while exactly 200 still fits.
  big.bones.resize(201);
  src.entries[1] = kit::WriteSkeleton(big);
  big.bones.resize(200);
  src.entries[2] = kit::WriteSkeleton(big);
  cache.SetSource(&src);
  EXPECT_EQ(cache.AcquireByIndex(nullptr, 1), nullptr);
  EXPECT_NE(cache.LastError().find("working arrays"), std::string::npos);
  EXPECT_NE(cache.AcquireByIndex(nullptr, 2), nullptr);
  cache.Reset();
  EXPECT_EQ(cache.GetCapacity(), 0u);
  EXPECT_TRUE(cache.workPositions.empty());
}

}  // namespace
