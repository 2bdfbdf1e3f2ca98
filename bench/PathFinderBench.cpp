// Path finder requests between far-apart points of the demo map (path mode
// 5: region graph, refined crossings, smoothing) against the plain weighted
// A* over the same cells.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/BenchPathing.h"
#include "bench/PlainAStar.h"
#include "foundation/Z_BitGrid.h"
#include "pathing/Path.h"
#include "pathing/PathFinder.h"
#include "pathing/PathManager.h"
#include "pathing/PathWaypoint.h"
#include "pathing/Regions.h"
#include "tools/kit/KitPathing.h"
#include "tools/kit/KitTerrain.h"

namespace {

constexpr int kRequests = 1000;

struct DemoPathing {
  std::vector<uint8_t> walk, build;
  uint32_t columns = 0, rows = 0;
  float cell = 0;
  Z_BitGrid bits;
  Regions set;
  std::vector<std::pair<uint32_t, uint32_t>> pairs;  // cells of start and goal, far apart and joined

  DemoPathing() {
    const kit::TerrainDesc ground = kit::DemoTerrain();
    kit::DemoPassability(ground, walk, build);
    columns = ground.CellsX();
    rows = ground.CellsY();
    cell = ground.cellSize;
    BuildBenchPathing(walk, columns, rows, cell, 16, kit::DemoRoadblocks(), bits, set);
    // Far pairs (more than half the map apart) that the plain search joins.
    uint32_t seed = 46;
    // A fixed seed and uint32_t arithmetic that wraps at 2^32 give the same pairs on each run,
    // which the printed digest depends on.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    PlainAStar astar = Baseline();
    // Rejected draws aren't counted, so the map must have enough far, joined cells for the loop to
    // end.
    while (pairs.size() < kRequests) {
      const uint32_t a = next() % (columns * rows), b = next() % (columns * rows);
      if (!walk[a] || !walk[b]) continue;
      // A cell number is row * columns + column: with 100 columns, cell 205 is column 5, row 2.
      // The casts to signed let the differences go below zero.
      const int32_t dc = int32_t(a % columns) - int32_t(b % columns), dr = int32_t(a / columns) - int32_t(b / columns);
      // Columns and rows apart are added up. With 100 columns, 30 + 15 = 45 is too near, while
      // exactly 50 is accepted.
      if ((dc < 0 ? -dc : dc) + (dr < 0 ? -dr : dr) < int32_t(columns / 2)) continue;
      // A negative result means that no way was found, and such a pair is dropped.
      if (astar.Run(a, b) >= 0) pairs.emplace_back(a, b);
    }
  }
  // The search gets a pointer to walk, not a copy, so this object must outlive it.
  PlainAStar Baseline() const {
    PlainAStar astar;
    astar.passable = &walk;
    astar.columns = int32_t(columns);
    astar.rows = int32_t(rows);
    return astar;
  }
  // The half moves the point from the cell's corner to its middle: with 100 columns and cells of
  // 2, cell 205 lies at (11, 5).
  Z_Vector Centre(uint32_t c) const {
    return Z_Vector{(float(c % columns) + 0.5f) * cell, (float(c / columns) + 0.5f) * cell, 0.0f, 1.0f};
  }
};

// Built on the first call and shared, so both benches run the same pairs.
DemoPathing& Demo() {
  static DemoPathing demo;
  return demo;
}

// A digest of every waypoint's kind, position and direction bits over the
// requests: a change that moves any path shows in it.
uint64_t PathDigest(const DemoPathing& demo) {
  uint64_t digest = 1469598103934665603ull;
  auto fold = [&digest](const void* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      // Each byte is mixed in before the multiplication, so the digest depends on the order of the
      // bytes as well as their values.
      digest ^= static_cast<const uint8_t*>(bytes)[i];
      digest *= 1099511628211ull;
    }
  };
  for (const auto& [a, b] : demo.pairs) {
    Path* p = PathFinder::Global()->CreatePath(demo.Centre(a), demo.Centre(b), PathRequest{});
    // A request without a path is folded as 0xFFFFFFFF, which keeps it apart from a path with no
    // waypoints.
    const uint32_t count = p ? p->WaypointCount() : 0xFFFFFFFFu;
    fold(&count, sizeof count);
    for (auto* n = p ? p->waypoints.Head() : nullptr; n; n = n->next) {
      const PathWaypoint& w = *n->value;
      // The six floats are copied out so that only they are hashed, without the vectors' w.
      const float f[6] = {w.position.x, w.position.y, w.position.z, w.direction.x, w.direction.y, w.direction.z};
      fold(f, sizeof f);
      fold(&w.kind, sizeof w.kind);
    }
    PathManager::FreePath(p);
  }
  return digest;
}

void BM_CreatePath(benchmark::State& state) {
  DemoPathing& demo = Demo();
  PathFinder& finder = *PathFinder::Global();
  // Being static, the digest is worked out only once, even when the library calls this function
  // several times to settle the number of iterations.
  static const uint64_t digest = PathDigest(demo);
  std::fprintf(stderr, "digest of the %d paths: %016llx\n", kRequests, static_cast<unsigned long long>(digest));
  for (auto _ : state) {
    for (const auto& [a, b] : demo.pairs) {
      Path* p = finder.CreatePath(demo.Centre(a), demo.Centre(b), PathRequest{});
      benchmark::DoNotOptimize(p);
      // Freed inside the timed loop, so the figure covers releasing a path as well as making it.
      PathManager::FreePath(p);
    }
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_CreatePath)->Unit(benchmark::kMillisecond);

void BM_DemoPlainWeightedAStar(benchmark::State& state) {
  DemoPathing& demo = Demo();
  PlainAStar astar = demo.Baseline();
  for (auto _ : state)
    for (const auto& [a, b] : demo.pairs) benchmark::DoNotOptimize(astar.Run(a, b));
  // Items are requests here as in BM_CreatePath, so the two rates compare directly.
  state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_DemoPlainWeightedAStar)->Unit(benchmark::kMillisecond);

}  // namespace
