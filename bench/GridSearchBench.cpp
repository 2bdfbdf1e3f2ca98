// Grid path searches on a 256 x 256-cell kit map: the engine's search (open
// list in ascending f, ties first in first out, smoothing and the path
// handed over) against a plain weighted A* with a binary heap over the same
// ground bits, the same eight neighbours and the same heuristic weight.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <queue>
#include <vector>

#include "foundation/Z_BitGrid.h"
#include "foundation/Z_ByteReader.h"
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
    bits.Allocate(kSize, kSize);
    for (uint32_t i = 0; i < kSize * kSize; ++i) bits.Bits().Set(i, passable[i] != 0);
    RegionGrid grid;
    grid.cellSize = kCell;
    grid.invCellSize = 1.0f / kCell;
    grid.columns = grid.rows = kSize;
    grid.width = grid.depth = kCell * kSize;
    const std::vector<uint8_t> bytes = kit::BuildRegionSet(kit::BuildRegionsFromBitmap(passable, kSize, kSize, kCell, 8).set);
    set.AttachGrid(grid);
    Z_ByteReader in(bytes.data(), bytes.size());
    set.Load(in);
    PathingWorld::SetGrid(grid);
    for (uint32_t c = 0; c < 2; ++c) {
      PathingWorld::SetGroundBits(c, &bits);
      RegionMap::Global(c)->Build(&set, false);
      PathingCellGrid::Global(c)->Init(kSize, kSize);
    }
    PathManager::Init();
    PathFinder::Global()->Init(PathingCellGrid::Global(0), PathingCellGrid::Global(1), RegionMap::Global(0),
                               RegionMap::Global(1));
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

// The textbook form: a binary heap of (f, node), lazy deletion, closed set.
struct PlainAStar {
  std::vector<float> g;
  std::vector<int32_t> parent;
  std::vector<uint8_t> closed;
  const std::vector<uint8_t>* passable = nullptr;

  bool Open(int32_t c, int32_t r) const {
    return c >= 0 && r >= 0 && c < int32_t(kSize) && r < int32_t(kSize) && (*passable)[r * kSize + c];
  }
  static float H(int32_t c, int32_t r, int32_t gc, int32_t gr) {
    return 16.0f * float((c > gc ? c - gc : gc - c) + (r > gr ? r - gr : gr - r));
  }
  int32_t Run(uint32_t start, uint32_t goal) {
    const size_t n = size_t(kSize) * kSize;
    g.assign(n, 3.0e38f);
    parent.assign(n, -1);
    closed.assign(n, 0);
    using Entry = std::pair<float, int32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    const int32_t gc = int32_t(goal % kSize), gr = int32_t(goal / kSize);
    g[start] = 0.0f;
    open.emplace(H(int32_t(start % kSize), int32_t(start / kSize), gc, gr), int32_t(start));
    static constexpr int kSteps[8][2] = {{0, 1}, {0, -1}, {-1, 0}, {1, 0}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    while (!open.empty()) {
      const int32_t cur = open.top().second;
      open.pop();
      if (closed[cur]) continue;
      if (uint32_t(cur) == goal) return cur;
      closed[cur] = 1;
      const int32_t c = cur % int32_t(kSize), r = cur / int32_t(kSize);
      for (const auto& s : kSteps) {
        const int32_t nc = c + s[0], nr = r + s[1];
        if (!Open(nc, nr)) continue;
        if (s[0] != 0 && s[1] != 0 && !(Open(c, nr) && Open(nc, r))) continue;
        const int32_t next = nr * int32_t(kSize) + nc;
        const float cost = g[cur] + float(s[0] != 0) + float(s[1] != 0);
        if (cost < g[next]) {
          g[next] = cost;
          parent[next] = cur;
          open.emplace(cost + H(nc, nr, gc, gr), next);
        }
      }
    }
    return -1;
  }
};

void BM_PlainWeightedAStar(benchmark::State& state) {
  BenchMap& map = Map();
  PlainAStar astar;
  astar.passable = &map.passable;
  for (auto _ : state) {
    for (const auto& [a, b] : map.pairs) benchmark::DoNotOptimize(astar.Run(a, b));
  }
  state.SetItemsProcessed(state.iterations() * kSearches);
}
BENCHMARK(BM_PlainWeightedAStar)->Unit(benchmark::kMillisecond);

}  // namespace
