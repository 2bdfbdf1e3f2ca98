// Grid path searches on a 256 x 256-cell kit map: the engine's search (open
// list in ascending f, ties first in first out, smoothing and the path
// handed over) against a plain weighted A* with a binary heap over the same
// ground bits, the same eight neighbours and the same heuristic weight.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "foundation/Z_BitGrid.h"
#include "foundation/Z_ByteReader.h"
#include "bench/BenchPathing.h"
#include "bench/PlainAStar.h"
#include "pathing/GridPathSearch.h"
#include "pathing/Path.h"
#include "pathing/PathFinder.h"
#include "pathing/PathManager.h"
#include "pathing/PathingCellGrid.h"
#include "pathing/PathingWorld.h"
#include "pathing/RegionMap.h"
#include "pathing/Regions.h"
#include "tools/kit/KitPathing.h"

namespace {

constexpr uint32_t kSize = 256;
constexpr float kCell = 16.0f;
constexpr int kSearches = 1000;

struct BenchMap {
  std::vector<uint8_t> passable;
  Z_BitGrid bits;
  Regions set;
  std::vector<std::pair<uint32_t, uint32_t>> pairs;  // cell indexes of start and goal

  BenchMap() {
    uint32_t seed = 2024;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    passable.assign(kSize * kSize, 1);
    // Scattered rocks and a few long walls with gaps.
    for (uint8_t& p : passable) p = (next() >> 24) < 40 ? 0 : 1;
    for (int w = 0; w < 24; ++w) {
      const uint32_t x = next() % kSize, y = next() % kSize, len = 20 + next() % 80;
      const bool across = next() & 1;
      for (uint32_t i = 0; i < len; ++i) {
        const uint32_t cx = across ? (x + i) % kSize : x, cy = across ? y : (y + i) % kSize;
        if (i % 30 != 15) passable[cy * kSize + cx] = 0;
      }
    }
    BuildBenchPathing(passable, kSize, kSize, kCell, 8, {}, bits, set);
    while (pairs.size() < kSearches) {
      const uint32_t a = next() % (kSize * kSize), b = next() % (kSize * kSize);
      if (passable[a] && passable[b]) pairs.emplace_back(a, b);
    }
  }
};

BenchMap& Map() {
  static BenchMap map;
  return map;
}

Z_Vector Centre(uint32_t cell) {
  return Z_Vector{(float(cell % kSize) + 0.5f) * kCell, (float(cell / kSize) + 0.5f) * kCell, 0.0f, 1.0f};
}

void BM_GridPathSearch(benchmark::State& state) {
  BenchMap& map = Map();
  GridPathSearch& search = *PathFinder::Global()->GetGridSearch();
  for (auto _ : state) {
    for (const auto& [a, b] : map.pairs) {
      Path* p = search.FindPath(Centre(a), Centre(b), PathRequest{});
      benchmark::DoNotOptimize(p);
      PathManager::FreePath(p);
    }
  }
  state.SetItemsProcessed(state.iterations() * kSearches);
}
BENCHMARK(BM_GridPathSearch)->Unit(benchmark::kMillisecond);

void BM_PlainWeightedAStar(benchmark::State& state) {
  BenchMap& map = Map();
  PlainAStar astar;
  astar.passable = &map.passable;
  astar.columns = astar.rows = int32_t(kSize);
  for (auto _ : state) {
    for (const auto& [a, b] : map.pairs) benchmark::DoNotOptimize(astar.Run(a, b));
  }
  state.SetItemsProcessed(state.iterations() * kSearches);
}
BENCHMARK(BM_PlainWeightedAStar)->Unit(benchmark::kMillisecond);

}  // namespace
