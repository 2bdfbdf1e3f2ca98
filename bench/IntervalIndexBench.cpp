// One simulation tick's use of the footprint index: 5,000 footprints on a
// 512 × 512 map, 1,000 of them moving by less than a marker spacing, then
// 10,000 rectangle queries of radius 8; and nearest searches. Each against a
// plain scan of a flat array of the same rectangles in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "foundation/Z_Rect.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SceneObject.h"
#include "tests/scene/SceneTestObject.h"

namespace {

constexpr uint32_t kObjects = 5000;
constexpr uint32_t kMoving = 1000;
constexpr uint32_t kQueries = 10000;
constexpr uint32_t kNearest = 2000;
constexpr float kMap = 512.0f;
constexpr float kRadius = 8.0f;


// The objects are the source of truth; the index and the flat array are two views of their
// rectangles. Everything is built before the timed loops, on the first call of TheScene.
struct Scene {
  std::unique_ptr<TestSceneObject[]> objects = std::make_unique<TestSceneObject[]>(kObjects);
  std::vector<Z_Rect> flat = std::vector<Z_Rect>(kObjects);
  std::vector<Z_Vector> queries = std::vector<Z_Vector>(kQueries);
  std::vector<float> steps = std::vector<float>(kMoving * 2);
  ObjectIntervalIndex index;
  uint32_t tick = 0;

  // One generator with a fixed seed feeds objects, queries and steps in turn, so an extra draw
  // anywhere shifts every value after it.
  Scene() {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> where(0.0f, kMap), size(0.3f, 1.2f), step(-2.0f, 2.0f);
    index.Init(kMap, kMap, 5.0f, kObjects, kObjects);
    for (uint32_t i = 0; i < kObjects; ++i) {
      // Position and extents are set before Insert, which gets only the object and its number.
      // Braces evaluate left to right, so x is drawn before y.
      objects[i].position = {where(rng), where(rng), 0.0f, 1.0f};
      const float h = size(rng);
      objects[i].footprintHalfExtents = {h, h, 0.0f, 1.0f};
      index.Insert(objects[i], i);
      Flatten(i);
    }
    for (Z_Vector& q : queries) q = {where(rng), where(rng), 0.0f, 1.0f};
    for (float& s : steps) s = step(rng);
  }
  void Flatten(uint32_t i) {
    const TestSceneObject& o = objects[i];
    // Footprints are square, so the x half extent serves both axes.
    const float h = o.footprintHalfExtents.x;
    flat[i] = Z_Rect(o.position.x - h, o.position.y - h, o.position.x + h, o.position.y + h);
  }
  // Less than a marker spacing; both sides see the same moves.
  void Move(bool indexed) {
    // Each object moves once a cycle, back and forth, so nothing drifts off the map.
    const uint32_t cycle = kObjects / kMoving;
    // A cycle is 5000 / 1000 = 5 ticks: tick 0 moves objects 0 to 999, tick 4 moves 4000 to 4999,
    // and tick 5 starts again at 0.
    const uint32_t first = (tick % cycle) * kMoving;
    // Ticks 0 to 4 add the steps and ticks 5 to 9 take them off again, so after ten ticks each
    // object is back where it began, rounding aside.
    const float sign = (tick / cycle) % 2 ? -1.0f : 1.0f;
    for (uint32_t k = 0; k < kMoving; ++k) {
      const uint32_t i = first + k;
      Z_Vector& p = objects[i].position;
      p.x += sign * steps[2 * k];
      p.y += sign * steps[2 * k + 1];
      // Only the side being measured is brought up to date, so its time holds none of the other's
      // upkeep.
      if (indexed) index.Update(objects[i]);
      else Flatten(i);
    }
    ++tick;
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// The user pointer must be the caller's uint32_t counter.
bool Count(uint32_t, void* user) {
  ++*static_cast<uint32_t*>(user);
  return true;
}

void BM_IndexTick(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    s.Move(true);
    uint32_t found = 0;
    for (const Z_Vector& q : s.queries)
      s.index.ForEachInRect(&Count, &found, Z_Rect(q.x - kRadius, q.y - kRadius, q.x + kRadius, q.y + kRadius), false);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_IndexTick)->Unit(benchmark::kMillisecond);

void BM_FlatScanTick(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    s.Move(false);
    uint32_t found = 0;
    for (const Z_Vector& q : s.queries) {
      const Z_Rect r(q.x - kRadius, q.y - kRadius, q.x + kRadius, q.y + kRadius);
      // 10,000 queries over 5,000 rectangles make 50 million tests an iteration.
      for (const Z_Rect& f : s.flat) found += Z_Rect::Intersects(r, f) ? 1 : 0;
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_FlatScanTick)->Unit(benchmark::kMillisecond);

void BM_IndexNearest(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    uint32_t sum = 0;
    for (uint32_t k = 0; k < kNearest; ++k) sum += s.index.FindNearest(nullptr, nullptr, s.queries[k].x, s.queries[k].y, nullptr);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_IndexNearest)->Unit(benchmark::kMillisecond);

// Distance from v to the range on one axis, 0 inside it: for 2 to 4, v = 1 gives 1, v = 3 gives 0
// and v = 7 gives 3.
float AxisGap(float lo, float hi, float v) { return v < lo ? lo - v : (v > hi ? v - hi : 0.0f); }

void BM_FlatScanNearest(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    uint32_t sum = 0;
    for (uint32_t k = 0; k < kNearest; ++k) {
      const float x = s.queries[k].x, y = s.queries[k].y;
      float best = 3.4e38f;
      uint32_t bestIndex = 0;
      for (uint32_t i = 0; i < kObjects; ++i) {
        const Z_Rect& f = s.flat[i];
        const float dx = AxisGap(f.minX, f.maxX, x), dy = AxisGap(f.minY, f.maxY, y);
        // Squared distances sort like the distances themselves, so no square root is needed.
        const float d = dx * dx + dy * dy;
        // The strict comparison keeps the lowest index on a tie, as when several footprints
        // contain the point and all give 0.
        if (d < best) best = d, bestIndex = i;
      }
      sum += bestIndex;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_FlatScanNearest)->Unit(benchmark::kMillisecond);

}  // namespace
