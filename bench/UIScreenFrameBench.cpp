// One frame of a full interface screen (40 pictures, 50 wrapped labels and a
// label of 300 lines: about 12,000 quads) updated, drawn and flushed into the
// recording device through the screen stack and the UI quad batch, against
// a plain loop in the same run that writes as many ready-made quads into a
// locked dynamic buffer and draws once per buffer fill. Target: at least
// half the plain rate.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchDevice.h"
#include "render/Z_IndexBuffer.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "tests/ui/FullScreen.h"
#include "ui/UIManager.h"

namespace {

const uint32_t kNoArchives[7] = {};

struct Setup {
  FullScreen full;
  uint32_t quads = 0;
  Setup() {
    if (!StartBenchRasterizer(false) || !UIManager::InitRendering(kNoArchives) || !full.Open()) std::abort();
    UIManager::PushScreen(&full.screen);
    UIManager::UpdateScreens(1);
    UIManager::DrawScreens(0);
    quads = UIManager::QueuedItemCount();
    UIManager::FlushQuadBatch(false);
  }
};

Setup& S() {
  static Setup s;
  return s;
}

void BM_FullScreenFrame(benchmark::State& state) {
  Setup& s = S();
  uint32_t now = 1;
  for (auto _ : state) {
    UIManager::UpdateScreens(now += 16);
    UIManager::DrawScreens(0);
    UIManager::FlushQuadBatch(false);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * s.quads);
}
BENCHMARK(BM_FullScreenFrame)->Unit(benchmark::kMillisecond);

// The same number of quads, already made, copied into the locked buffers a
// fill at a time and drawn with one call per fill.
void BM_PlainQuadBaseline(benchmark::State& state) {
  Setup& s = S();
  constexpr uint32_t kQuadsPerFill = (UIManager::kVertexCapacity - 1) / 4;
  std::vector<UIQuadVertex> quads(size_t(s.quads) * 4);
  for (uint32_t q = 0; q < s.quads; ++q) {
    const float x = float(q % 100) * 8.0f - 0.5f, y = float(q / 100 % 60) * 10.0f - 0.5f;
    UIQuadVertex* v = &quads[size_t(q) * 4];
    v[0].x = x, v[0].y = y + 9.0f, v[1].x = x + 7.0f, v[1].y = y + 9.0f;
    v[2].x = x, v[2].y = y, v[3].x = x + 7.0f, v[3].y = y;
  }
  const HZVERTEXBUFFER vb = Z_VertexBufferManager::CreateDynamic(UIManager::kVertexFormat, sizeof(UIQuadVertex),
                                                                  UIManager::kVertexCapacity, true);
  const HZINDEXBUFFER ib = Z_IndexBufferManager::CreateIndexBuffer(UIManager::kIndexCapacity, true);
  if (!vb || !ib) std::abort();
  for (auto _ : state) {
    for (uint32_t first = 0; first < s.quads; first += kQuadsPerFill) {
      const uint32_t n = s.quads - first < kQuadsPerFill ? s.quads - first : kQuadsPerFill;
      auto* v = static_cast<UIQuadVertex*>(Z_VertexBufferManager::Get(vb)->Lock(0x2000, 0, UIManager::kVertexCapacity));
      uint16_t* i = Z_IndexBufferManager::Get(ib)->Lock(0x2000, 0, UIManager::kIndexCapacity);
      std::memcpy(v, &quads[size_t(first) * 4], size_t(n) * 4 * sizeof(UIQuadVertex));
      for (uint32_t q = 0; q < n; ++q) {
        const uint16_t b = uint16_t(q * 4);
        uint16_t* out = i + q * 6;
        out[0] = b, out[1] = uint16_t(b + 1), out[2] = uint16_t(b + 2);
        out[3] = uint16_t(b + 2), out[4] = uint16_t(b + 1), out[5] = uint16_t(b + 3);
      }
      Z_VertexBufferManager::Get(vb)->Unlock();
      Z_IndexBufferManager::Get(ib)->Unlock();
      Z_Rasterizer::DrawTriangleListFromBuffers(vb, ib, 0, n * 2);
    }
  }
  Z_VertexBufferManager::DeleteVertexBuffer(vb);
  Z_IndexBufferManager::DeleteIndexBuffer(ib);
  state.SetItemsProcessed(int64_t(state.iterations()) * s.quads);
}
BENCHMARK(BM_PlainQuadBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
