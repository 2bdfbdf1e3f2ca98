// One frame of ground markers for 400 selected units (200 in each set) on the
// recording device (recording off): CollectUnits and Draw, against a plain
// loop that writes the same vertices and indices into one locked buffer pair
// and draws once. Target: at most twice the plain loop.
#include <benchmark/benchmark.h>

#include "bench/BenchDevice.h"
#include "render/Z_IndexBuffer.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "tests/ui/GroundMarkerFixture.h"
#include "ui/GroundMarkerVertex.h"

namespace {

constexpr uint32_t kUnits = 400, kDiscard = 0x2000;

struct Battle {
  Battle() {
    StartBenchRasterizer(false);
    archives.Open(true);
    renderer.Init();
    for (uint32_t i = 0; i < kUnits; ++i) {
      GroundMarkerUnitSource::Unit u = FakeMarkerBattle::Selected(float(i % 20) * 3.0f, float(i / 20) * 3.0f, int32_t(i % 3));
      u.largeMarker = i % 2 == 1;
      u.markerKind = int32_t(i % 4 == 0);
      u.selectionIntensity = 0.25f + float(i % 4) * 0.25f;
      battle.units.push_back(u);
    }
    GroundMarkerRenderer::SetUnitSource(&battle);
  }
  GroundMarkerArchives archives;
  FakeMarkerBattle battle;
  GroundMarkerRenderer renderer;
};

Battle& Scene() {
  static Battle b;
  return b;
}

void BM_GroundMarkersCollectAndDraw(benchmark::State& state) {
  Battle& b = Scene();
  uint32_t time = 0;
  for (auto _ : state) {
    // The fake keeps a record of its height calls for the tests: kept
    // growing over millions of frames it would reallocate and flush the
    // caches now and then.
    b.battle.heightCalls.clear();
    b.renderer.CollectUnits(time += 16);
    b.renderer.Draw();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kUnits);
}
BENCHMARK(BM_GroundMarkersCollectAndDraw);

// The same vertices and indices written in one lock and drawn in one call.
void BM_GroundMarkersPlainLoop(benchmark::State& state) {
  Battle& b = Scene();
  const HZVERTEXBUFFER vbHandle =
      Z_VertexBufferManager::CreateDynamic(0x142, sizeof(GroundMarkerVertex), 4 * kUnits, true);
  const HZINDEXBUFFER ibHandle = Z_IndexBufferManager::CreateIndexBuffer(6 * kUnits, true);
  Z_VertexBuffer* vb = Z_VertexBufferManager::Get(vbHandle);
  Z_IndexBuffer* ib = Z_IndexBufferManager::Get(ibHandle);
  uint32_t time = 0;
  for (auto _ : state) {
    b.renderer.SetRotation(time += 16);
    const float c = b.renderer.rotationCos, s = b.renderer.rotationSin;
    auto* v = static_cast<GroundMarkerVertex*>(vb->Lock(kDiscard, 0, 4 * kUnits));
    uint16_t* idx = ib->Lock(kDiscard, 0, 6 * kUnits);
    uint16_t base = 0;
    for (const GroundMarkerUnitSource::Unit& u : b.battle.units) {
      const float C = u.markerRadius * c, S = u.markerRadius * s;
      const uint32_t color = uint32_t(u.selectionIntensity * 255.0f) << 24 | 0xFFFFFFu;
      const float z = FakeMarkerBattle::TerrainHeight(u.x, u.y);
      *v++ = {u.x - C, u.y - S, z, color, 0.0f, 1.0f};
      *v++ = {u.x + S, u.y - C, z, color, 0.25f, 1.0f};
      *v++ = {u.x - S, u.y + C, z, color, 0.0f, 0.0f};
      *v++ = {u.x + C, u.y + S, z, color, 0.25f, 0.0f};
      for (uint16_t k : {uint16_t(0), uint16_t(1), uint16_t(2), uint16_t(1), uint16_t(3), uint16_t(2)})
        *idx++ = uint16_t(base + k);
      base = uint16_t(base + 4);
    }
    vb->Unlock();
    ib->Unlock();
    Z_Rasterizer::DrawTriangleList(vbHandle, ibHandle, 0, 2 * kUnits, 0, 4 * kUnits);
  }
  Z_VertexBufferManager::DeleteVertexBuffer(vbHandle);
  Z_IndexBufferManager::DeleteIndexBuffer(ibHandle);
  state.SetItemsProcessed(int64_t(state.iterations()) * kUnits);
}
BENCHMARK(BM_GroundMarkersPlainLoop);

}  // namespace
