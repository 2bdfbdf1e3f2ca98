// One frame of a fully visible 129 x 129-vertex water surface (Update, then
// Draw into the recording device) against a plain loop over the same grid that
// applies the ripple formula and writes the same vertex bytes into one locked
// buffer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/BenchDevice.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_Frustum.h"
#include "foundation/Z_Matrix.h"
#include "platform/GfxRecordingDevice.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "terrain/WaterSurface.h"
#include "terrain/WaterSurfaces.h"
#include "tools/kit/KitWater.h"

namespace {

// A row of 128 cells has 129 vertices, so the full grid holds 16,641.
constexpr uint32_t kCells = 128, kVerts = kCells + 1;

float Depth(float, float) { return 5.0f; }

// The static initialiser runs once per process, however often this is called, so the device and
// the water system are started a single time.
void EnsureDevice() {
  static const bool ready = [] {
    const bool ok = StartBenchRasterizer(false);
    const uint32_t archives[WaterSurfaces::kArchiveCount] = {};
    WaterSurfaces::Init(archives, Depth, nullptr);
    return ok;
  }();
  (void)ready;
}

// Loaded on the first call and shared afterwards, so ripples left by one run are still there in
// the next. The plain loop needs it only for the vertex format.
WaterSurface& Surface() {
  static WaterSurface surface;
  if (!surface.IsLoaded()) {
    EnsureDevice();
    kit::WaterDesc d;
    d.cellSize = 0.5f;
    // 128 cells of 0.5 make a surface 64 wide, which puts the view and the splash, both at (32,
    // 32), over its centre.
    d.cellsX = d.cellsY = kCells;
    d.patchCells = 16;
    d.blockX = d.blockY = 64;
    d.layers.resize(1);
    d.layers[0].tileW = d.layers[0].tileH = 16;
    const std::vector<uint8_t> bytes = kit::BuildWaterSurface(d);
    Z_ByteReader in(bytes.data(), bytes.size());
    surface.Load(in);
    Z_Matrix view;
    view.Identity();
    Z_Frustum f;
    f.BuildFromView(view, Z_Vector{32.0f, 32.0f, 500.0f, 1.0f}, 1.0f, 2000.0f, 1.0f, 1.0f);
    // The visible set is built once, outside the timed loop, and serves each later Draw.
    surface.RebuildVisible(f);
    surface.Splash(32.0f, 32.0f, 10.0f, 1.0f);
  }
  return surface;
}

void UpdateAndDraw(benchmark::State& state) {
  WaterSurface& s = Surface();
  uint32_t now = 0;
  for (auto _ : state) {
    now += 70;  // a ripple step every frame
    s.Update(now);
    s.Draw();
  }
  // With 16 cells to a patch the surface is 8 by 8 patches, so a fully visible one reports 64.
  state.counters["patches"] = s.VisiblePatches().Count();
}
BENCHMARK(UpdateAndDraw);

void PlainLoop(benchmark::State& state) {
  WaterSurface& s = Surface();
  const Z_VertexFormat& format = s.VertexFormat();
  const uint32_t count = kVerts * kVerts;
  const HZVERTEXBUFFER vb = Z_VertexBufferManager::CreateDynamic(format.format, format.stride, count, true);
  std::vector<float> prev(count, 0.0f), cur(count, 0.0f), next(count, 0.0f);
  cur[64 * kVerts + 64] = 1.0f;
  const float d = 0.05f;
  for (auto _ : state) {
    // Only inner vertices are stepped. The border stays at 0, and the neighbours at i - 1, i + 1
    // and one row away stay inside the arrays.
    for (uint32_t r = 1; r + 1 < kVerts; ++r)
      for (uint32_t c = 1; c + 1 < kVerts; ++c) {
        const uint32_t i = r * kVerts + c;
        // Half the sum of the four neighbours less the height before last, damped by 5 percent. In
        // the first step a neighbour of the raised vertex gets 0.5 - 0.025 = 0.475, and the raised
        // vertex itself falls to 0.
        const float t = (cur[i - 1] + cur[i + 1] + cur[i - kVerts] + cur[i + kVerts]) * 0.5f - prev[i];
        next[i] = t - t * d;
      }
    // The two swaps rotate the buffers without copying: the old current becomes prev, the new
    // heights become cur, and the oldest array is left to be overwritten.
    prev.swap(cur);
    cur.swap(next);
    uint8_t* out = static_cast<uint8_t*>(Z_VertexBufferManager::Get(vb)->Lock(0x2000, 0, count));
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t* v = out + size_t(i) * format.stride;
      const float p[3] = {float(i % kVerts) * 0.5f, float(i / kVerts) * 0.5f, cur[i]};
      const float n[3] = {0.0f, 0.0f, 1.0f};
      const uint32_t colours[2] = {0xFFFFFFFFu, 0xFF000000u};
      const float uv[2] = {p[0] * 0.125f, p[1] * 0.125f};
      std::memcpy(v, p, 12);
      std::memcpy(v + format.normalOffset[0], n, 12);
      // Both colours go out in one copy of 8 bytes, so the second lands directly behind the
      // diffuse colour.
      std::memcpy(v + format.diffuseOffset, colours, 8);
      std::memcpy(v + format.texCoordOffset[0], uv, 8);
    }
    Z_VertexBufferManager::Get(vb)->Unlock();
    benchmark::DoNotOptimize(out);
  }
  Z_VertexBufferManager::DeleteVertexBuffer(vb);
}
BENCHMARK(PlainLoop);

}  // namespace
