// The ground height query against a plain nearest-vertex lookup over the same
// points, and loading the demo terrain against unpacking its vertex block alone
// (the load within 3 x the unpacking: LoadOverUnpack measures both in turn).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/BenchDevice.h"
#include "foundation/CompressedBlockHeader.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_Random.h"
#include "render/Z_Rasterizer.h"
#include "terrain/Z_Terrain.h"
#include "tools/kit/KitTerrain.h"

namespace {

constexpr uint32_t kPoints = 1000000;

const std::vector<uint8_t>& DemoBlock() {
  static const std::vector<uint8_t> block = kit::BuildTerrainBlock(kit::DemoTerrain());
  return block;
}

// Layer materials need the material pool, which comes with a device. The
// device keeps no call record: a record that grows with every load would be
// timed with the loads.
void EnsureDevice() {
  static const bool ready = StartBenchRasterizer(false);
  (void)ready;
}

Z_Terrain& DemoTerrain() {
  static Z_Terrain terrain;
  if (terrain.VertexCount() == 0) {
    EnsureDevice();
    Z_ByteReader in(DemoBlock().data(), DemoBlock().size());
    terrain.Load(in);
  }
  return terrain;
}

const std::vector<float>& Points() {
  static const std::vector<float> points = [] {
    Z_Random random;
    random.Seed(1);
    std::vector<float> p(2 * kPoints);
    for (float& f : p) f = float(random.Next() % 64000) / 1000.0f;
    return p;
  }();
  return points;
}

void GetHeight(benchmark::State& state) {
  const Z_Terrain& t = DemoTerrain();
  const std::vector<float>& p = Points();
  for (auto _ : state) {
    float sum = 0;
    for (uint32_t i = 0; i < kPoints; ++i) sum += t.GetHeight(p[2 * i], p[2 * i + 1]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(GetHeight)->Unit(benchmark::kMillisecond);

// The cheapest height there is: the stored height of the nearest vertex.
void NearestVertexHeight(benchmark::State& state) {
  const Z_Terrain& t = DemoTerrain();
  const std::vector<float>& p = Points();
  for (auto _ : state) {
    float sum = 0;
    for (uint32_t i = 0; i < kPoints; ++i) sum += t.GetVertexHeight(t.GetNearestVertexIndex(p[2 * i], p[2 * i + 1]));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(NearestVertexHeight)->Unit(benchmark::kMillisecond);

void LoadDemoTerrain(benchmark::State& state) {
  EnsureDevice();
  const std::vector<uint8_t>& block = DemoBlock();
  Z_Terrain t;
  for (auto _ : state) {
    Z_ByteReader in(block.data(), block.size());
    benchmark::DoNotOptimize(t.Load(in));
  }
}
BENCHMARK(LoadDemoTerrain)->Unit(benchmark::kMillisecond);

// The demo block's packed vertices: the header follows the fixed fields and
// the set name "Demo".
struct PackedVertices {
  CompressedBlockHeader header;
  const uint8_t* packed = nullptr;
  PackedVertices() {
    const std::vector<uint8_t>& block = DemoBlock();
    Z_ByteReader in(block.data(), block.size());
    in.Skip(4 + 12 + 16);
    uint8_t narrow = 0;
    uint32_t chars = 0;
    in.ReadU8(narrow);
    in.ReadU32(chars);
    in.Skip(uint64_t(chars) * 2 + 4 + 4);
    header.Read(in);
    packed = in.Take(header.packedSize);
  }
};

// Only the vertex block's unpacking, which the load cannot do without.
void ExplodeDemoVertices(benchmark::State& state) {
  const PackedVertices v;
  std::vector<uint8_t> out(v.header.unpackedSize);
  for (auto _ : state)
    benchmark::DoNotOptimize(ExplodeBlock(v.packed, v.header.packedSize, out.data(), v.header.unpackedSize, v.header));
}
BENCHMARK(ExplodeDemoVertices)->Unit(benchmark::kMillisecond);

// The two above in turn, each timed on its own: the fastest load over the
// fastest unpack (the target: at most 3), free of the drift between two
// benchmarks run one after the other on a busy machine.
void LoadOverUnpack(benchmark::State& state) {
  EnsureDevice();
  const std::vector<uint8_t>& block = DemoBlock();
  const PackedVertices v;
  std::vector<uint8_t> out(v.header.unpackedSize);
  Z_Terrain t;
  using Clock = std::chrono::steady_clock;
  double unpack = 1e30, load = 1e30;
  for (auto _ : state) {
    const Clock::time_point a = Clock::now();
    benchmark::DoNotOptimize(ExplodeBlock(v.packed, v.header.packedSize, out.data(), v.header.unpackedSize, v.header));
    const Clock::time_point b = Clock::now();
    Z_ByteReader in(block.data(), block.size());
    benchmark::DoNotOptimize(t.Load(in));
    const Clock::time_point c = Clock::now();
    unpack = std::min(unpack, std::chrono::duration<double>(b - a).count());
    load = std::min(load, std::chrono::duration<double>(c - b).count());
  }
  state.counters["unpackMs"] = unpack * 1e3;
  state.counters["loadMs"] = load * 1e3;
  state.counters["loadOverUnpack"] = load / unpack;
}
BENCHMARK(LoadOverUnpack)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
