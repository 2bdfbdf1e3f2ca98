// The region at a point of a 512 x 512-cell map (regions in blocks of 16
// cells around scattered closed blobs), at 1M random points, against a plain
// lookup in a dense 16-bit array of every cell's region. The run-map lookup
// should stay within 4x the dense array.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "pathing/RegionMap.h"
#include "pathing/Regions.h"
#include "tools/kit/KitPathing.h"

namespace {

constexpr uint32_t kCells = 512;
constexpr float kCellSize = 16.0f;
constexpr int kPoints = 1 << 20;

struct Fixture {
  kit::RegionBuild build;
  Regions set;
  RegionMap map;
  std::vector<float> xs, ys;
  Fixture() {
    std::mt19937 random(11);
    // Open ground with 4000 closed blobs of up to 6 x 6 cells (rocks, ponds, buildings).
    std::vector<uint8_t> open(kCells * kCells, 1);
    for (int b = 0; b < 4000; ++b) {
      const uint32_t x = random() % kCells, y = random() % kCells, w = 1 + random() % 6, h = 1 + random() % 6;
      for (uint32_t r = y; r < y + h && r < kCells; ++r)
        for (uint32_t c = x; c < x + w && c < kCells; ++c) open[r * kCells + c] = 0;
    }
    build = kit::BuildRegionsFromBitmap(open, kCells, kCells, kCellSize, 16);
    RegionGrid grid;
    grid.cellSize = kCellSize;
    grid.invCellSize = 1.0f / kCellSize;
    grid.columns = grid.rows = kCells;
    grid.width = grid.depth = kCellSize * kCells;
    set.AttachGrid(grid);
    const std::vector<uint8_t> bytes = kit::BuildRegionSet(build.set);
    Z_ByteReader in(bytes.data(), bytes.size());
    set.Load(in);
    map.Build(&set, false);
    std::uniform_real_distribution<float> at(0.0f, kCellSize * kCells);
    for (int i = 0; i < kPoints; ++i) {
      xs.push_back(at(random));
      ys.push_back(at(random));
    }
  }
};

Fixture& Data() {
  static Fixture f;
  return f;
}

void BM_RegionMapRegionIdAt(benchmark::State& state) {
  Fixture& f = Data();
  for (auto _ : state) {
    uint32_t sum = 0;
    for (int i = 0; i < kPoints; ++i) sum += f.map.RegionIdAt(f.xs[i], f.ys[i]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(BM_RegionMapRegionIdAt);

void BM_RunMapOnly(benchmark::State& state) {
  Fixture& f = Data();
  for (auto _ : state) {
    uint32_t sum = 0;
    for (int i = 0; i < kPoints; ++i) sum += f.map.RunMap().RegionIdAt(f.xs[i], f.ys[i]);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_RunMapOnly);

void BM_DenseCellArray(benchmark::State& state) {
  Fixture& f = Data();
  const std::vector<uint16_t>& cells = f.build.cellRegion;
  const float inv = 1.0f / kCellSize;
  for (auto _ : state) {
    uint32_t sum = 0;
    for (int i = 0; i < kPoints; ++i) {
      const uint32_t c = uint32_t(f.xs[i] * inv), r = uint32_t(f.ys[i] * inv);
      sum += c < kCells && r < kCells ? cells[r * kCells + c] : 0xFFFF;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(BM_DenseCellArray);

}  // namespace
