// A battle frame's status bars through the screen-quad batch: 500 bars (1000
// quads) and 50 icons queued and drawn (recording device), against a plain
// loop writing the same vertices into one locked buffer and making as many
// draws. Target: at most twice the plain time. Measured twice: the whole
// frame (bars made, queued and drawn) and DrawQueued alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "BenchDevice.h"
#include "foundation/Z_Vector.h"
#include "render/Z_IndexBuffer.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "ui/ScreenQuadBatch.h"
#include "ui/StatusBarOverlay.h"

namespace {

constexpr int kBars = 500, kIcons = 50;
constexpr uint32_t kQuads = kBars * 2 + kIcons;
// The batch's draws: runs of 249 quads, the most one lock of 1000 vertices takes.
constexpr uint32_t kQuadsPerDraw = 249;

void PixelProjection(const Z_Vector& w, float& x, float& y) {
  x = w.x;
  y = w.y;
}

bool Start() {
  static const bool ok = StartBenchRasterizer(false) && ScreenQuadBatch::Instance().Init();
  StatusBarOverlay::SetProjection(PixelProjection);
  return ok;
}

void BM_StatusBarsDrawQueued(benchmark::State& state) {
  if (!Start()) std::abort();
  static StatusBarOverlay bars;
  for (auto _ : state) {
    bars.BeginFrame();
    for (int i = 0; i < kBars; ++i)
      bars.DrawUnitBar(Z_Vector{float(i % 25) * 30.0f, float(i / 25) * 25.0f, 0.0f, 1.0f}, float(i % 10) / 10.0f,
                       false, 1.0f);
    for (int i = 0; i < kIcons; ++i) bars.DrawIcon(float(i) * 12.0f, 580.0f, i % 10, 1.0f);
    ScreenQuadBatch::Instance().DrawQueued();
  }
  state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_StatusBarsDrawQueued)->Unit(benchmark::kMicrosecond);

// DrawQueued alone: the same frame's bars and icons made and queued with
// the clock stopped, then drawn and the queue emptied.
void BM_StatusBarsDrawQueuedOnly(benchmark::State& state) {
  if (!Start()) std::abort();
  static StatusBarOverlay bars;
  for (auto _ : state) {
    state.PauseTiming();
    bars.BeginFrame();
    for (int i = 0; i < kBars; ++i)
      bars.DrawUnitBar(Z_Vector{float(i % 25) * 30.0f, float(i / 25) * 25.0f, 0.0f, 1.0f}, float(i % 10) / 10.0f,
                       false, 1.0f);
    for (int i = 0; i < kIcons; ++i) bars.DrawIcon(float(i) * 12.0f, 580.0f, i % 10, 1.0f);
    state.ResumeTiming();
    ScreenQuadBatch::Instance().DrawQueued();
  }
  state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_StatusBarsDrawQueuedOnly)->Unit(benchmark::kMicrosecond);

void BM_PlainQuadLoop(benchmark::State& state) {
  if (!Start()) std::abort();
  const HZVERTEXBUFFER vb =
      Z_VertexBufferManager::CreateDynamic(ScreenQuadBatch::kVertexFormat, sizeof(ScreenVertex), kQuads * 4, true);
  const HZINDEXBUFFER ib = Z_IndexBufferManager::CreateIndexBuffer(kQuads * 6, true);
  if (!vb || !ib) std::abort();
  for (auto _ : state) {
    auto* v = static_cast<ScreenVertex*>(Z_VertexBufferManager::Get(vb)->Lock(0x2000, 0, kQuads * 4));
    uint16_t* idx = Z_IndexBufferManager::Get(ib)->Lock(0x2000, 0, kQuads * 6);
    if (!v || !idx) std::abort();
    for (uint32_t q = 0; q < kQuads; ++q) {
      const float x = float(q % 25) * 30.0f, y = float(q / 50) * 25.0f;
      const float l = std::trunc(x) - 0.5f, r = std::trunc(x + 40.0f) - 0.5f;
      const float t = std::trunc(y) - 0.5f, b = std::trunc(y + 4.56f) - 0.5f;
      ScreenVertex* o = v + q * 4;
      o[0] = ScreenVertex{l, b, 0.0001f, 1.0000009f, 0xFF38A32Bu, 0.0f, 1.0f};
      o[1] = ScreenVertex{r, b, 0.0001f, 1.0000009f, 0xFF38A32Bu, 1.0f, 1.0f};
      o[2] = ScreenVertex{l, t, 0.0001f, 1.0000009f, 0xFF38A32Bu, 0.0f, 0.0f};
      o[3] = ScreenVertex{r, t, 0.0001f, 1.0000009f, 0xFF38A32Bu, 1.0f, 0.0f};
      const uint16_t base = uint16_t(q * 4);
      const uint16_t order[6] = {0, 1, 2, 1, 3, 2};
      for (int k = 0; k < 6; ++k) idx[q * 6 + k] = uint16_t(base + order[k]);
    }
    Z_VertexBufferManager::Get(vb)->Unlock();
    Z_IndexBufferManager::Get(ib)->Unlock();
    for (uint32_t first = 0; first < kQuads; first += kQuadsPerDraw) {
      const uint32_t n = first + kQuadsPerDraw <= kQuads ? kQuadsPerDraw : kQuads - first;
      Z_Rasterizer::DrawTriangleListFromBuffers(vb, ib, first * 6, n * 2);
    }
  }
  Z_VertexBufferManager::DeleteVertexBuffer(vb);
  Z_IndexBufferManager::DeleteIndexBuffer(ib);
  state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_PlainQuadLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
