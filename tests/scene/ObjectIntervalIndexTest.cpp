#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "foundation/Z_Random.h"
#include "foundation/Z_Rect.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "tests/scene/RunInChild.h"
#include "tests/scene/SceneTestObject.h"

namespace {

constexpr uint32_t kNone = ObjectIntervalIndex::kNone;

void Place(TestSceneObject& o, float x, float y, float hx, float hy) {
  o.position = {x, y, 0, 1};
  o.footprintHalfExtents = {hx, hy, 0, 1};
}

bool Collect(uint32_t v, void* user) {
  static_cast<std::vector<uint32_t>*>(user)->push_back(v);
  return true;
}

std::vector<uint32_t> InRect(ObjectIntervalIndex& idx, float x0, float y0, float x1, float y1) {
  std::vector<uint32_t> out;
  idx.ForEachInRect(&Collect, &out, Z_Rect(x0, y0, x1, y1), false);
  return out;
}

std::vector<uint32_t> AtPoint(ObjectIntervalIndex& idx, float x, float y) {
  std::vector<uint32_t> out;
  idx.ForEachAtPoint(&Collect, &out, x, y, false);
  return out;
}

std::set<uint32_t> AsSet(const std::vector<uint32_t>& v) { return {v.begin(), v.end()}; }

// The index checked against a plain scan of its own quantised rectangles.
struct World {
  static constexpr uint32_t kCount = 700;
  ObjectIntervalIndex idx;
  std::unique_ptr<TestSceneObject[]> objects = std::make_unique<TestSceneObject[]>(kCount);
  std::vector<bool> in = std::vector<bool>(kCount, false);

  struct QRect {
    uint16_t x0, x1, y0, y1;
  };
  QRect RectOf(uint32_t v) const {
    QRect r{};
    EXPECT_TRUE(idx.EntryRect(objects[v].spatialIndexEntry, r.x0, r.x1, r.y0, r.y1));
    return r;
  }

  std::set<uint32_t> BruteRect(float x0, float y0, float x1, float y1) const {
    uint16_t ax = idx.Quantise(0, x0), bx = idx.Quantise(0, x1), ay = idx.Quantise(1, y0), by = idx.Quantise(1, y1);
    if (ax > bx) std::swap(ax, bx);
    if (ay > by) std::swap(ay, by);
    std::set<uint32_t> out;
    for (uint32_t v = 0; v < kCount; ++v) {
      if (!in[v]) continue;
      const QRect r = RectOf(v);
      if (r.x0 <= bx && r.x1 >= ax && r.y0 <= by && r.y1 >= ay) out.insert(v);
    }
    return out;
  }

  std::set<uint32_t> BrutePoint(float x, float y) const {
    std::set<uint32_t> out;
    if (!(x >= 0 && x <= idx.Width() && y >= 0 && y <= idx.Height())) return out;
    const uint16_t qx = idx.Quantise(0, x), qy = idx.Quantise(1, y);
    for (uint32_t v = 0; v < kCount; ++v) {
      if (!in[v]) continue;
      const QRect r = RectOf(v);
      if (r.x0 < qx && qx <= r.x1 && r.y0 < qy && qy <= r.y1) out.insert(v);
    }
    return out;
  }

  static uint64_t Along(uint16_t lo, uint16_t hi, uint16_t q) {
    if (lo <= q && q <= hi) return 0;
    const uint64_t a = lo > q ? lo - q : q - lo, b = hi > q ? hi - q : q - hi;
    return a < b ? a : b;
  }
  // The smallest squared quantised distance among the even values (UINT64_MAX for none).
  uint64_t BruteNearest(float x, float y, float maxDistance) const {
    const uint16_t qx = idx.Quantise(0, x), qy = idx.Quantise(1, y);
    uint64_t limit = UINT64_MAX;
    if (maxDistance > 0) {
      const float q = idx.Quantum();
      const uint64_t qd = uint64_t((maxDistance + q * 0.5f) * (1.0f / q));
      limit = qd * qd;
    }
    uint64_t best = UINT64_MAX;
    for (uint32_t v = 0; v < kCount; v += 2) {
      if (!in[v]) continue;
      const QRect r = RectOf(v);
      const uint64_t dx = Along(r.x0, r.x1, qx), dy = Along(r.y0, r.y1, qy);
      const uint64_t d2 = dx * dx + dy * dy;
      if (d2 <= limit && d2 < best) best = d2;
    }
    return best;
  }
  uint64_t SquaredDistanceTo(uint32_t v, float x, float y) const {
    const QRect r = RectOf(v);
    const uint64_t dx = Along(r.x0, r.x1, idx.Quantise(0, x)), dy = Along(r.y0, r.y1, idx.Quantise(1, y));
    return dx * dx + dy * dy;
  }
};

bool EvenOnly(uint32_t v, void*) { return v % 2 == 0; }
bool Always(uint32_t, void*) { return true; }
bool Is(uint32_t v, void* target) { return v == *static_cast<uint32_t*>(target); }

// Inserts, small moves, jumps and removals against the scan, on a map whose
// shorter side quantises below 65535.
TEST(ObjectIntervalIndex, MatchesAPlainScanThroughRandomChanges) {
  World w;
  ASSERT_TRUE(w.idx.Init(512.0f, 300.0f, 5.0f, World::kCount, 600));
  Z_Random random;
  random.Seed(77);
  auto randomPlace = [&](uint32_t v) {
    // Mostly small footprints, some large, a few hanging over the map's edges.
    const float big = random.RangeFloat(0, 1) < 0.05f ? 40.0f : 4.0f;
    Place(w.objects[v], random.RangeFloat(-10, 522), random.RangeFloat(-10, 310), random.RangeFloat(0, big),
          random.RangeFloat(0, big));
  };
  int fullRefusals = 0;
  for (int round = 0; round < 40; ++round) {
    for (int op = 0; op < 150; ++op) {
      const uint32_t v = uint32_t(random.Range(0, World::kCount - 1));
      TestSceneObject& o = w.objects[v];
      if (!w.in[v]) {
        randomPlace(v);
        const bool ok = w.idx.Insert(o, v);
        if (!ok) {
          ++fullRefusals;
          EXPECT_EQ(o.spatialIndexEntry, kNone);
          EXPECT_EQ(w.idx.UsedCount(), 600u);
        }
        w.in[v] = ok;
      } else if (random.RangeFloat(0, 1) < 0.15f) {
        w.idx.Remove(o);
        EXPECT_EQ(o.spatialIndexEntry, kNone);
        w.in[v] = false;
      } else if (random.RangeFloat(0, 1) < 0.8f) {
        // Less than a marker spacing.
        o.position.x += random.RangeFloat(-4, 4);
        o.position.y += random.RangeFloat(-4, 4);
        w.idx.Update(o);
      } else {
        randomPlace(v);
        w.idx.Update(o);
      }
    }
    ASSERT_TRUE(w.idx.CheckLists()) << "round " << round;
    for (int q = 0; q < 40; ++q) {
      float x0 = random.RangeFloat(-20, 530), y0 = random.RangeFloat(-20, 320);
      float x1 = x0 + random.RangeFloat(-30, 30), y1 = y0 + random.RangeFloat(-30, 30);
      const std::vector<uint32_t> got = InRect(w.idx, x0, y0, x1, y1);
      EXPECT_EQ(got.size(), AsSet(got).size()) << "reported twice";
      EXPECT_EQ(AsSet(got), w.BruteRect(x0, y0, x1, y1)) << x0 << "," << y0 << " " << x1 << "," << y1;
      // The unordered question finds a value exactly when the ordered answer holds it.
      const Z_Rect rect(x0, y0, x1, y1);
      EXPECT_EQ(w.idx.AnyInRect(&Always, nullptr, rect), !got.empty());
      for (uint32_t target : {got.empty() ? 0u : got.back(), uint32_t(random.Range(0, World::kCount - 1))})
        EXPECT_EQ(w.idx.AnyInRect(&Is, &target, rect), AsSet(got).count(target) == 1) << target;
      // The ranked visit in the order of its ranks is the ordered answer (rows
      // of this map's grid take two words).
      std::vector<std::pair<ObjectIntervalIndex::Rank, uint32_t>> ranked;
      w.idx.ForEachInRectRanked(
          [](uint32_t value, ObjectIntervalIndex::Rank r, void* user) {
            static_cast<std::vector<std::pair<ObjectIntervalIndex::Rank, uint32_t>>*>(user)->push_back({r, value});
          },
          &ranked, rect);
      std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      std::vector<uint32_t> inRankOrder;
      for (const auto& r : ranked) inRankOrder.push_back(r.second);
      EXPECT_EQ(inRankOrder, got);

      const float px = random.RangeFloat(-5, 517), py = random.RangeFloat(-5, 305);
      EXPECT_EQ(AsSet(AtPoint(w.idx, px, py)), w.BrutePoint(px, py)) << px << "," << py;

      for (float maxDistance : {0.0f, 12.0f}) {
        float d = maxDistance;
        const uint32_t v = w.idx.FindNearest(&EvenOnly, nullptr, px, py, &d);
        const uint64_t expected = w.BruteNearest(px, py, maxDistance);
        if (expected == UINT64_MAX) {
          EXPECT_EQ(v, kNone);
          EXPECT_EQ(d, maxDistance);
          continue;
        }
        ASSERT_NE(v, kNone) << px << "," << py;
        EXPECT_EQ(v % 2, 0u);
        EXPECT_EQ(w.SquaredDistanceTo(v, px, py), expected);
        EXPECT_FLOAT_EQ(d, std::sqrt(float(expected)) * w.idx.Quantum());
      }
    }
  }
  EXPECT_GT(fullRefusals, 0) << "the index never filled up";
}

// The grid's answers against the list walk, value for value and in order,
// where order is hardest to keep: footprints on a lattice sharing end points
// (ties the list orders by history), many end points going in at one place
// (their labels run out of room and are spread again), rows shuffling past
// each other, footprints larger than a cell and crossing cells.
TEST(ObjectIntervalIndex, GridAnswersInTheWalksOrder) {
  constexpr uint32_t kCount = 900;
  ObjectIntervalIndex idx;
  ASSERT_TRUE(idx.Init(64.0f, 64.0f, 5.0f, kCount, kCount));
  auto objects = std::make_unique<TestSceneObject[]>(kCount);
  Z_Random random;
  random.Seed(31);
  std::vector<uint32_t> grid, walk;
  std::vector<std::pair<ObjectIntervalIndex::Rank, uint32_t>> ranked;
  auto compare = [&](const char* when) {
    ASSERT_TRUE(idx.CheckLists()) << when;
    for (int q = 0; q < 60; ++q) {
      const float x = random.RangeFloat(-2, 66), y = random.RangeFloat(-2, 66);
      const float sizes[] = {0.0f, 0.5f, 1.0f, 3.0f, 12.0f, 70.0f};
      const float w = sizes[q % 6], h = sizes[(q / 6) % 6];
      const Z_Rect rect(x - w, y - h, x + w, y + h);
      grid.clear();
      walk.clear();
      idx.ForEachInRect(&Collect, &grid, rect, false);
      idx.ForEachInRectByWalk(&Collect, &walk, rect, false);
      ASSERT_EQ(grid, walk) << when << " at " << x << "," << y << " size " << w << "," << h;
      // The ranked visit, put in the order of its ranks, is the same answer.
      ranked.clear();
      idx.ForEachInRectRanked(
          [](uint32_t v, ObjectIntervalIndex::Rank r, void* user) {
            static_cast<std::vector<std::pair<ObjectIntervalIndex::Rank, uint32_t>>*>(user)->push_back({r, v});
          },
          &ranked, rect);
      std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      walk.clear();
      for (const auto& r : ranked) walk.push_back(r.second);
      ASSERT_EQ(grid, walk) << "ranked, " << when << " at " << x << "," << y << " size " << w << "," << h;
    }
  };
  // Rows of equal footprints one and a half apart: every row shares its y ends.
  for (uint32_t v = 0; v < 600; ++v) {
    Place(objects[v], 2.0f + float(v % 40) * 1.5f, 2.0f + float(v / 40) * 1.5f, 0.5f, 0.5f);
    ASSERT_TRUE(idx.Insert(objects[v], v));
  }
  compare("lattice");
  // Three hundred more at one y: each new end point goes in at the same place.
  for (uint32_t v = 600; v < kCount; ++v) {
    Place(objects[v], random.RangeFloat(0, 64), 33.0f, 0.25f, 0.25f);
    ASSERT_TRUE(idx.Insert(objects[v], v));
  }
  compare("one row");
  for (int round = 0; round < 30; ++round) {
    for (int op = 0; op < 200; ++op) {
      const uint32_t v = uint32_t(random.Range(0, kCount - 1));
      TestSceneObject& o = objects[v];
      const float pick = random.RangeFloat(0, 1);
      if (pick < 0.5f) {
        // Onto another's row, or a step past it.
        o.position.y = objects[random.Range(0, kCount - 1)].position.y + (pick < 0.25f ? 0.0f : 0.001f);
        o.position.x += random.RangeFloat(-2, 2);
      } else if (pick < 0.6f) {
        o.footprintHalfExtents = {random.RangeFloat(0, 6), random.RangeFloat(0, 6), 0, 1};
      } else if (pick < 0.65f) {
        idx.Remove(o);
        ASSERT_TRUE(idx.Insert(o, v));
      } else {
        o.position.x += random.RangeFloat(-3, 3);
        o.position.y += random.RangeFloat(-3, 3);
      }
      idx.Update(o);
    }
    compare("moves");
  }
  // Values shared between entries: the answers come from the walk.
  idx.Remove(objects[1]);
  ASSERT_TRUE(idx.Insert(objects[1], 0));
  compare("shared");
}

TEST(ObjectIntervalIndex, RectangleEdgeCases) {
  ObjectIntervalIndex idx;
  ASSERT_TRUE(idx.Init(100.0f, 100.0f, 5.0f, 10, 10));
  TestSceneObject wide, edge, apart;
  Place(wide, 50, 50, 30, 30);  // covers the whole query below
  Place(edge, 62, 50, 2, 2);    // its low x end is the query's high x edge
  Place(apart, 70, 50, 2, 2);
  ASSERT_TRUE(idx.Insert(wide, 1));
  ASSERT_TRUE(idx.Insert(edge, 2));
  ASSERT_TRUE(idx.Insert(apart, 3));
  const std::set<uint32_t> expected{1, 2};
  EXPECT_EQ(AsSet(InRect(idx, 55, 48, 60, 52)), expected);
  // Corners in either order.
  EXPECT_EQ(AsSet(InRect(idx, 60, 52, 55, 48)), expected);
  EXPECT_EQ(AsSet(InRect(idx, 60, 48, 55, 52)), expected);
  // An entry whose interval starts just past the query on y is not reported.
  TestSceneObject above;
  Place(above, 57, 60, 1, 1);
  ASSERT_TRUE(idx.Insert(above, 4));
  EXPECT_EQ(AsSet(InRect(idx, 55, 48, 60, 52)), expected);

  // The first end point past the query, with no marker before it, belongs to an
  // entry that does not reach back into the query.
  ObjectIntervalIndex lone;
  ASSERT_TRUE(lone.Init(100.0f, 100.0f, 5.0f, 10, 10));
  TestSceneObject justAbove, justRight, large;
  Place(justAbove, 57, 53.5f, 0.5f, 0.5f);
  Place(justRight, 63.5f, 80, 0.5f, 0.5f);
  Place(large, 10, 10, 5, 5);  // widens every query's outer limits
  ASSERT_TRUE(lone.Insert(justAbove, 1));
  ASSERT_TRUE(lone.Insert(justRight, 2));
  ASSERT_TRUE(lone.Insert(large, 3));
  EXPECT_TRUE(InRect(lone, 55, 51, 60, 52).empty());
  EXPECT_TRUE(InRect(lone, 61, 78, 62, 82).empty());
}

// Rectangles whose edges sit exactly where the grid's limits are decided: on
// cell borders, on entries' end points and one quantum either side, at the
// map's edges and past them, inverted, empty, not finite, and wide enough for
// the spanning test; cells wholly inside a query holding entries turned
// inside out or of no size. The grid's three answers equal the list walk's.
TEST(ObjectIntervalIndex, GridLimitsOnBordersEdgesAndOddCorners) {
  ObjectIntervalIndex idx;
  ASSERT_TRUE(idx.Init(64.0f, 48.0f, 5.0f, 64, 64));
  // The demo battle's cells: 1,024 quanta a side.
  const float q = idx.Quantum(), cell = 1024.0f * q;
  std::vector<TestSceneObject> objects(40);
  uint32_t v = 0;
  // Footprints from one cell border to the next, and ones ending on a border.
  for (int i = 0; i < 8; ++i, ++v) Place(objects[v], (10 + 3 * i + 0.5f) * cell, (12 + i + 0.5f) * cell, 0.5f * cell, 0.5f * cell);
  for (int i = 0; i < 6; ++i, ++v) Place(objects[v], (20 + i) * cell - 0.4f, (15 + i) * cell - 0.4f, 0.4f, 0.4f);
  // Larger than any query below on one axis or both (the spanning entries), one over the oversize limit.
  Place(objects[v++], 30.0f, 20.0f, 3.0f, 0.3f);
  Place(objects[v++], 30.0f, 20.0f, 0.3f, 3.0f);
  Place(objects[v++], 31.0f, 21.0f, 2.5f, 2.5f);
  Place(objects[v++], 16.0f, 30.0f, 6.0f, 6.0f);
  // At the map's corners and hanging over its edges.
  Place(objects[v++], 0.0f, 0.0f, 0.5f, 0.5f);
  Place(objects[v++], 64.0f, 48.0f, 0.5f, 0.5f);
  Place(objects[v++], 63.8f, 1.0f, 1.0f, 1.0f);
  // Turned inside out (each low end above its high end) and of no size, among others.
  Place(objects[v++], 12.3f, 14.7f, -0.6f, -0.4f);
  Place(objects[v++], 12.5f, 14.6f, 0.2f, 0.3f);
  Place(objects[v++], 12.4f, 14.65f, 0.0f, 0.0f);
  for (uint32_t i = 0; i < v; ++i) ASSERT_TRUE(idx.Insert(objects[i], i));

  const float inf = INFINITY, nan = NAN;
  const float b = 16.0f * cell, e = 20.0f * cell - 0.8f;  // a border; an entry's low end
  const Z_Rect rects[] = {
      {b, b, b + cell, b + cell},          {b - q, b - q, b + cell + q, b + cell + q},
      {b + q, b + q, b + cell - q, b + cell - q}, {b, b, b, b},
      {e, e - 5 * cell, e, e + 5 * cell},  {e - q, 0, e - q, 48},
      {e + q, 0, e + 2 * q, 48},           {29.9f, 19.9f, 30.1f, 20.1f},
      {27.0f, 17.0f, 27.0f, 17.0f},        {26.9f, 19.0f, 33.1f, 21.0f},
      {30.1f, 20.1f, 29.9f, 19.9f},        {33.0f, 23.0f, 28.0f, 18.0f},
      {0, 0, 0, 0},                        {-5, -5, 0.1f, 0.1f},
      {64, 48, 64, 48},                    {63.9f, 47.9f, 70, 60},
      {-inf, -inf, inf, inf},              {nan, nan, 1, 1},
      {nan, 20, 64, nan},                  {inf, 20, inf, 21},
      {-1e30f, 10, -1e20f, 40},            {0, 0, 64, 48},
      {70, 50, 80, 60},                    {inf, inf, inf, inf},
  };
  using Ranked = std::vector<std::pair<ObjectIntervalIndex::Rank, uint32_t>>;
  for (const Z_Rect& r : rects) {
    SCOPED_TRACE(testing::Message() << r.minX << "," << r.minY << " " << r.maxX << "," << r.maxY);
    std::vector<uint32_t> grid, walk;
    idx.ForEachInRect(&Collect, &grid, r, false);
    idx.ForEachInRectByWalk(&Collect, &walk, r, false);
    EXPECT_EQ(grid, walk);
    EXPECT_EQ(idx.AnyInRect(&Always, nullptr, r), !walk.empty());
    for (uint32_t target = 0; target < v; ++target)
      EXPECT_EQ(idx.AnyInRect(&Is, &target, r), std::count(walk.begin(), walk.end(), target) == 1) << target;
    Ranked ranked;
    idx.ForEachInRectRanked(
        [](uint32_t value, ObjectIntervalIndex::Rank rank, void* user) {
          static_cast<Ranked*>(user)->push_back({rank, value});
        },
        &ranked, r);
    std::sort(ranked.begin(), ranked.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    grid.clear();
    for (const auto& k : ranked) grid.push_back(k.second);
    EXPECT_EQ(grid, walk);
  }
}

TEST(ObjectIntervalIndex, PointOnALowEndIsOutsideOnAHighEndInside) {
  ObjectIntervalIndex idx;
  ASSERT_TRUE(idx.Init(100.0f, 100.0f, 5.0f, 10, 10));
  TestSceneObject o;
  Place(o, 50, 50, 10, 10);
  ASSERT_TRUE(idx.Insert(o, 7));
  struct Case {
    float x, y;
    bool found;
  } cases[] = {{50, 50, true}, {40, 50, false}, {50, 40, false}, {60, 50, true}, {50, 60, true},
               {60, 60, true}, {60.5f, 50, false}, {-1, 50, false}, {NAN, 50, false}, {50, 101, false}};
  for (const Case& c : cases)
    EXPECT_EQ(AtPoint(idx, c.x, c.y).size(), c.found ? 1u : 0u) << c.x << "," << c.y;
}

bool RejectAll(uint32_t, void*) { return false; }

TEST(ObjectIntervalIndex, NearestEdgeCases) {
  ObjectIntervalIndex idx;
  ASSERT_TRUE(idx.Init(200.0f, 200.0f, 5.0f, 10, 10));
  TestSceneObject inside, far, big;
  Place(inside, 20, 20, 3, 3);
  Place(far, 195, 195, 1, 1);
  ASSERT_TRUE(idx.Insert(inside, 1));
  ASSERT_TRUE(idx.Insert(far, 2));

  float d = 5.0f;
  EXPECT_EQ(idx.FindNearest(&RejectAll, nullptr, 20, 20, &d), kNone);
  EXPECT_EQ(d, 5.0f);

  d = -1.0f;
  EXPECT_EQ(idx.FindNearest(nullptr, nullptr, 21, 19, &d), 1u);
  EXPECT_EQ(d, 0.0f);

  // A limit beyond the map must not wrap around in 16 bits.
  auto notOne = [](uint32_t v, void*) { return v != 1; };
  d = 1.0e9f;
  EXPECT_EQ(idx.FindNearest(notOne, nullptr, 0, 0, &d), 2u);
  EXPECT_NEAR(d, std::sqrt(2.0f) * 194.0f, 0.05f);
  d = 100.0f;
  EXPECT_EQ(idx.FindNearest(notOne, nullptr, 0, 0, &d), kNone);

  // A footprint holding the point on x with both x ends beyond the limit, 4 away on y.
  Place(big, 100, 100, 60, 2);
  ASSERT_TRUE(idx.Insert(big, 3));
  d = 5.0f;
  EXPECT_EQ(idx.FindNearest(notOne, nullptr, 100, 106, &d), 3u);
  EXPECT_NEAR(d, 4.0f, 0.01f);
  d = 3.0f;
  EXPECT_EQ(idx.FindNearest(notOne, nullptr, 100, 106, &d), kNone);
}

// Empty indexes answer at once; one emptied by removals and filled again
// answers every kind of query again.
TEST(ObjectIntervalIndex, EmptiedAndRefilledAnswersAgain) {
  ObjectIntervalIndex idx;
  ASSERT_TRUE(idx.Init(100.0f, 100.0f, 5.0f, 10, 10));
  TestSceneObject a, b;
  Place(a, 30, 30, 2, 2);
  Place(b, 70, 70, 2, 2);
  auto finds = [&](uint32_t v) {
    float d = 50.0f;
    const std::vector<uint32_t> one{v};
    const float x = v == 1 ? 30.0f : 70.0f;
    return InRect(idx, x - 1, x - 1, x + 1, x + 1) == one && AtPoint(idx, x, x) == one &&
           idx.FindNearest(nullptr, nullptr, x + 5, x, &d) == v;
  };
  auto nothing = [&] {
    float d = 50.0f;
    return InRect(idx, 0, 0, 100, 100).empty() && AtPoint(idx, 30, 30).empty() &&
           idx.FindNearest(nullptr, nullptr, 30, 30, &d) == kNone && d == 50.0f;
  };
  EXPECT_TRUE(nothing());
  ASSERT_TRUE(idx.Insert(a, 1));
  EXPECT_TRUE(finds(1));
  ASSERT_TRUE(idx.Insert(b, 2));
  idx.Remove(a);
  EXPECT_TRUE(finds(2));
  idx.Remove(b);
  EXPECT_TRUE(nothing());
  ASSERT_TRUE(idx.Insert(a, 1));
  EXPECT_TRUE(finds(1));

  // A value held by two entries takes the lists' walk; the unordered question follows it.
  ASSERT_TRUE(idx.Insert(b, 1));
  uint32_t one = 1;
  EXPECT_TRUE(idx.AnyInRect(&Is, &one, Z_Rect(69, 69, 71, 71)));
  EXPECT_FALSE(idx.AnyInRect(&Is, &one, Z_Rect(45, 45, 55, 55)));
}

TEST(ObjectIntervalIndex, RefusedSetUpsBadValuesAndOddCoordinates) {
  ObjectIntervalIndex idx;
  struct Case {
    float w, h, step;
    uint32_t values, capacity;
  } refused[] = {{0, 100, 5, 10, 10},     {100, 0, 5, 10, 10},   {-5, 100, 5, 10, 10},   {NAN, 100, 5, 10, 10},
                 {INFINITY, 100, 5, 10, 10}, {100, 100, 0, 10, 10}, {100, 100, 5, 0, 10}, {100, 100, 5, 70000, 10},
                 {100, 100, 5, 10, 0},     {100, 100, 5, 10, 40000}, {1e9f, 100, 5, 10, 10}};
  TestSceneObject o;
  Place(o, 50, 50, 1, 1);
  for (const Case& c : refused) {
    EXPECT_FALSE(idx.Init(c.w, c.h, c.step, c.values, c.capacity)) << c.w << " " << c.h << " " << c.step;
    EXPECT_FALSE(idx.Insert(o, 1));
    EXPECT_EQ(o.spatialIndexEntry, kNone);
    EXPECT_TRUE(InRect(idx, 0, 0, 100, 100).empty());
    EXPECT_TRUE(AtPoint(idx, 50, 50).empty());
    EXPECT_EQ(idx.FindNearest(nullptr, nullptr, 50, 50, nullptr), kNone);
  }

  // Below one marker step the axis still gets its two end markers.
  ASSERT_TRUE(idx.Init(3.0f, 100.0f, 5.0f, 10, 3));
  EXPECT_EQ(idx.MarkerCount(0), 2u);
  EXPECT_EQ(idx.MarkerCount(1), 21u);
  EXPECT_FALSE(idx.Insert(o, 10));  // past the value range
  EXPECT_EQ(o.spatialIndexEntry, kNone);
  idx.Remove(o);  // not indexed: nothing happens
  EXPECT_TRUE(idx.CheckLists());

  // NaN counts as 0; a corner at the extent stays on the last marker.
  TestSceneObject nan, corner;
  Place(nan, NAN, 50, NAN, 1);
  Place(corner, 3.0f, 100.0f, 0, 0);
  ASSERT_TRUE(idx.Insert(nan, 1));
  ASSERT_TRUE(idx.Insert(corner, 2));
  uint16_t x0, x1, y0, y1;
  ASSERT_TRUE(idx.EntryRect(nan.spatialIndexEntry, x0, x1, y0, y1));
  EXPECT_EQ(x0, 0);
  EXPECT_EQ(x1, 0);
  ASSERT_TRUE(idx.EntryRect(corner.spatialIndexEntry, x0, x1, y0, y1));
  EXPECT_EQ(y1, 65535);
  EXPECT_TRUE(idx.CheckLists());
  EXPECT_EQ(AsSet(InRect(idx, 3, 100, 3, 100)), std::set<uint32_t>{2});
  EXPECT_EQ(idx.FindNearest(nullptr, nullptr, 3, 100, nullptr), 2u);

  // Full: the object stays unindexed.
  TestSceneObject third, fourth;
  ASSERT_TRUE(idx.Insert(third, 3));
  EXPECT_FALSE(idx.Insert(fourth, 4));
  EXPECT_EQ(fourth.spatialIndexEntry, kNone);

  idx.Reset();
  EXPECT_FALSE(idx.Insert(fourth, 4));
  EXPECT_TRUE(InRect(idx, 0, 0, 100, 100).empty());
}

// Callbacks may change the index and query it again while the walk's matches
// are being handed out.
struct Reentry {
  ObjectIntervalIndex* idx;
  TestSceneObject* objects;
  std::vector<uint32_t> seen;
  std::vector<std::vector<uint32_t>> nested;
};

bool ChangeDuringWalk(uint32_t v, void* user) {
  Reentry& r = *static_cast<Reentry*>(user);
  r.seen.push_back(v);
  if (v == 0) r.idx->Remove(r.objects[1]);  // a later match disappears
  if (v == 2) {
    r.objects[3].position.x += 30;  // a later match jumps away
    r.idx->Update(r.objects[3]);
    Place(r.objects[9], 10, 10, 1, 1);
    r.idx->Insert(r.objects[9], 9);
  }
  r.nested.push_back(InRect(*r.idx, 0, 0, 20, 20));
  return true;
}

TEST(ObjectIntervalIndex, CallbacksThatChangeOrQueryTheIndex) {
  ObjectIntervalIndex idx;
  ASSERT_TRUE(idx.Init(100.0f, 100.0f, 5.0f, 10, 10));
  TestSceneObject objects[10];
  for (uint32_t v = 0; v < 5; ++v) {
    Place(objects[v], 5.0f + 2.0f * float(v), 5.0f, 1, 1);
    ASSERT_TRUE(idx.Insert(objects[v], v));
  }
  Reentry r{&idx, objects, {}, {}};
  idx.ForEachInRect(&ChangeDuringWalk, &r, Z_Rect(0, 0, 20, 20), false);
  // Every match of the walk is handed out once, in the walk's order, whatever changed.
  EXPECT_EQ(AsSet(r.seen), (std::set<uint32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(r.seen.size(), 5u);
  EXPECT_TRUE(idx.CheckLists());
  // Each nested query saw the index as the callbacks so far had left it.
  ASSERT_EQ(r.nested.size(), 5u);
  std::set<uint32_t> standing{0, 1, 2, 3, 4};
  for (size_t i = 0; i < r.seen.size(); ++i) {
    if (r.seen[i] == 0) standing.erase(1);
    if (r.seen[i] == 2) standing.erase(3), standing.insert(9);
    EXPECT_EQ(AsSet(r.nested[i]), standing) << i;
  }

  // The stop flag ends the hand-out at the first false.
  int calls = 0;
  auto stop = [](uint32_t, void* user) {
    ++*static_cast<int*>(user);
    return false;
  };
  idx.ForEachInRect(stop, &calls, Z_Rect(0, 0, 20, 20), true);
  EXPECT_EQ(calls, 1);
  idx.ForEachAtPoint(stop, &calls, 5.5f, 5.5f, true);
  EXPECT_EQ(calls, 2);
}

// One long run of changes and queries, every reported value in order.
std::vector<uint8_t> VisitOrderRun(size_t padding) {
  // Different heap layouts in different processes must not matter.
  std::vector<uint8_t> pad(padding, 1);
  auto objects = std::make_unique<TestSceneObject[]>(400);
  ObjectIntervalIndex idx;
  idx.Init(256.0f, 256.0f, 5.0f, 400, 400);
  Z_Random random;
  random.Seed(4242);
  std::vector<uint32_t> out;
  for (uint32_t v = 0; v < 400; ++v) {
    Place(objects[v], random.RangeFloat(0, 256), random.RangeFloat(0, 256), random.RangeFloat(0, 5),
          random.RangeFloat(0, 5));
    idx.Insert(objects[v], v);
  }
  for (int step = 0; step < 300; ++step) {
    const uint32_t v = uint32_t(random.Range(0, 399));
    objects[v].position.x += random.RangeFloat(-3, 3);
    idx.Update(objects[v]);
    const float x = random.RangeFloat(0, 256), y = random.RangeFloat(0, 256);
    idx.ForEachInRect(&Collect, &out, Z_Rect(x - 20, y - 20, x + 20, y + 20), false);
    idx.ForEachAtPoint(&Collect, &out, x, y, false);
    out.push_back(idx.FindNearest(nullptr, nullptr, x, y, nullptr));
  }
  if (pad.empty()) return {};
  std::vector<uint8_t> bytes(out.size() * 4);
  std::memcpy(bytes.data(), out.data(), bytes.size());
  return bytes;
}

TEST(ObjectIntervalIndex, VisitOrderIsTheSameInTwoProcesses) {
  const std::vector<uint8_t> a = RunInChild([] { return VisitOrderRun(1); });
  const std::vector<uint8_t> b = RunInChild([] { return VisitOrderRun(123457); });
  ASSERT_GT(a.size(), 3000u);
  EXPECT_EQ(a, b);
}

TEST(SpatialIndexes, SizedForTheMapAndFreed) {
  ASSERT_TRUE(SpatialIndexes::SizeForMap(512.0f, 256.0f));
  const struct {
    SpatialIndexes::Which which;
    uint32_t values, capacity, markersX;
  } expected[] = {{SpatialIndexes::kUnits, 1000, 1000, 103},          {SpatialIndexes::kBuildings, 500, 500, 52},
                  {SpatialIndexes::kGhostBuildings, 500, 500, 52},    {SpatialIndexes::kObjects, 2500, 2500, 103},
                  {SpatialIndexes::kUnitObstacles, 1000, 1000, 103},  {SpatialIndexes::kBuildingObstacles, 500, 500, 103},
                  {SpatialIndexes::kObjectCategory3, 2500, 2000, 103}};
  for (const auto& e : expected) {
    ObjectIntervalIndex& idx = SpatialIndexes::Get(e.which);
    EXPECT_EQ(idx.ValueRange(), e.values) << e.which;
    EXPECT_EQ(idx.Capacity(), e.capacity) << e.which;
    EXPECT_EQ(idx.MarkerCount(0), e.markersX) << e.which;
    EXPECT_EQ(idx.Height(), 256.0f);
  }
  EXPECT_EQ(SpatialIndexes::Category(0), &SpatialIndexes::Get(SpatialIndexes::kObjectCategory0));
  EXPECT_EQ(SpatialIndexes::Category(4), nullptr);
  SpatialIndexes::FreeAll();
  for (int i = 0; i < SpatialIndexes::kCount; ++i)
    EXPECT_FALSE(SpatialIndexes::Get(SpatialIndexes::Which(i)).IsSetUp());
  // A map without a terrain has no extent: nothing is set up.
  EXPECT_FALSE(SpatialIndexes::SizeForMap(0.0f, 0.0f));
  EXPECT_FALSE(SpatialIndexes::Get(SpatialIndexes::kUnits).IsSetUp());
}

}  // namespace

// Every rectangle query's visit order folded into one number, recorded with
// the walk over both axes' lists: faster query paths must report the same
// values in the same order. Unique values first, then values shared between
// entries; small, point-sized, inverted, map-wide and off-map rectangles;
// footprints that span a narrow query; moves and removals in between, and
// long runs of queries with no change between them.
uint64_t RectOrderDigest() {
  constexpr uint32_t kCount = 1500;
  auto objects = std::make_unique<TestSceneObject[]>(kCount);
  ObjectIntervalIndex idx;
  EXPECT_TRUE(idx.Init(300.0f, 200.0f, 5.0f, kCount, kCount));
  Z_Random random;
  random.Seed(777);
  uint64_t digest = 1469598103934665603ull;
  auto fold = [&digest](uint32_t v) {
    digest ^= v;
    digest *= 1099511628211ull;
  };
  auto place = [&](uint32_t i) {
    Place(objects[i], random.RangeFloat(-5, 305), random.RangeFloat(-5, 205), random.RangeFloat(0, 4),
          random.RangeFloat(0, 4));
  };
  std::vector<uint32_t> out;
  for (int phase = 0; phase < 2; ++phase) {
    for (uint32_t i = 0; i < kCount; ++i) {
      place(i);
      idx.Insert(objects[i], phase == 0 ? i : i / 3);
    }
    for (int step = 0; step < 600; ++step) {
      const uint32_t i = uint32_t(random.Range(0, kCount - 1));
      objects[i].position.x += random.RangeFloat(-3, 3);
      objects[i].position.y += random.RangeFloat(-3, 3);
      idx.Update(objects[i]);
      if (step % 50 == 0) {
        idx.Remove(objects[i]);
        place(i);
        idx.Insert(objects[i], phase == 0 ? i : i / 3);
      }
      const float x = random.RangeFloat(-10, 310), y = random.RangeFloat(-10, 210);
      const float sizes[] = {0.0f, 0.5f, 3.0f, 8.0f, 40.0f, 400.0f};
      const float w = sizes[step % 6], h = sizes[(step / 6) % 6];
      out.clear();
      if (step % 7 == 0) idx.ForEachInRect(&Collect, &out, Z_Rect(x + w, y + h, x - w, y - h), false);
      else idx.ForEachInRect(&Collect, &out, Z_Rect(x - w, y - h, x + w, y + h), false);
      fold(uint32_t(out.size()));
      for (uint32_t v : out) fold(v);
      // Now and then a long run of queries with nothing moving in between.
      if (step % 100 == 99)
        for (int q = 0; q < 400; ++q) {
          const float qx = random.RangeFloat(-10, 310), qy = random.RangeFloat(-10, 210);
          const float r = sizes[q % 6];
          out.clear();
          idx.ForEachInRect(&Collect, &out, Z_Rect(qx - r, qy - r * 0.5f, qx + r, qy + r * 0.5f), false);
          fold(uint32_t(out.size()));
          for (uint32_t v : out) fold(v);
        }
    }
    for (uint32_t i = 0; i < kCount; ++i) idx.Remove(objects[i]);
  }
  return digest;
}

// The same with every footprint on a half-unit lattice: end points share
// coordinates with each other and with the lists' fixed markers (five units
// apart), so the order of equal end points, which the insertions and the
// short and long moves decide, shows in the answers.
uint64_t LatticeOrderDigest() {
  constexpr uint32_t kCount = 1200;
  auto objects = std::make_unique<TestSceneObject[]>(kCount);
  ObjectIntervalIndex idx;
  EXPECT_TRUE(idx.Init(300.0f, 200.0f, 5.0f, kCount, kCount));
  Z_Random random;
  random.Seed(4242);
  uint64_t digest = 1469598103934665603ull;
  auto fold = [&digest](uint32_t v) {
    digest ^= v;
    digest *= 1099511628211ull;
  };
  auto half = [&random](int32_t lo, int32_t hi) { return 0.5f * float(random.Range(lo, hi)); };
  // Some footprints a hair wide, so end points also lie just short of the
  // lattice's (and the markers') coordinates.
  const float widths[] = {0.0f, 0.04f, 0.5f, 1.0f};
  auto place = [&](uint32_t i) {
    Place(objects[i], half(0, 600), half(0, 400), widths[random.Range(0, 3)], widths[random.Range(0, 3)]);
  };
  const float sizes[] = {0.0f, 0.5f, 2.5f, 5.0f, 25.0f, 400.0f};
  std::vector<uint32_t> out;
  for (int phase = 0; phase < 2; ++phase) {
    for (uint32_t i = 0; i < kCount; ++i) {
      place(i);
      idx.Insert(objects[i], phase == 0 ? i : i / 3);
    }
    for (int step = 0; step < 3000; ++step) {
      const uint32_t i = uint32_t(random.Range(0, kCount - 1));
      const int32_t reach = step % 10 == 0 ? 80 : 4;
      objects[i].position.x += half(-reach, reach);
      objects[i].position.y += half(-reach, reach);
      idx.Update(objects[i]);
      if (step % 40 == 0) {
        idx.Remove(objects[i]);
        place(i);
        idx.Insert(objects[i], phase == 0 ? i : i / 3);
      }
      const float x = half(0, 600), y = half(0, 400), w = sizes[step % 6], h = sizes[(step / 6) % 6];
      out.clear();
      idx.ForEachInRect(&Collect, &out, Z_Rect(x - w, y - h, x + w, y + h), false);
      fold(uint32_t(out.size()));
      for (uint32_t v : out) fold(v);
    }
    for (uint32_t i = 0; i < kCount; ++i) idx.Remove(objects[i]);
  }
  return digest;
}

TEST(ObjectIntervalIndex, RectangleVisitOrderIsTheRecordedOne) {
  EXPECT_EQ(RectOrderDigest(), 0x758d9c59bd3f3ad5ull);
  EXPECT_EQ(LatticeOrderDigest(), 0x46c175815c17ce43ull);
}
