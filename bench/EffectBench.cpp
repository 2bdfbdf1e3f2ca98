// 10,000 live sprites per frame: updated, queued with their distances,
// sorted back to front and batched into the recording device, against a
// plain loop doing the same arithmetic on flat arrays (trapezoid step, two-key
// size and colour blend, squared distance, std::sort, four vertices each).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/BenchDevice.h"
#include "effects/Effect.h"
#include "effects/EffectDefinition.h"
#include "effects/EffectDefinitionCache.h"
#include "effects/EffectSystem.h"
#include "effects/EffectVertex.h"
#include "effects/EffectVisuals.h"
#include "foundation/Z_ByteReader.h"
#include "tools/kit/KitEffect.h"

namespace {

// Times the effect system and a hand-written loop on the same sprite count, so that their item
// rates can be compared. Shower describes one effect, which BM_EffectSpritesFrame turns into
// bytes, reads into a definition and starts before the timed loop updates and draws it. View
// callbacks and pools are installed before the system exists and taken down in reverse order.
// BM_FlatSpritesFrame uses no effect code beyond the vertex type and keeps its sprites in parallel
// arrays.
constexpr uint32_t kSprites = 10000;

// The same point as eye in BM_FlatSpritesFrame, so keep the two equal.
void Eye(Z_Vector& eye) { eye = Z_Vector{0.0f, -40.0f, 10.0f, 1.0f}; }
bool Visible(const Z_Vector&, float) { return true; }

kit::EffectDesc Shower() {
  kit::EffectDesc d;
  // Close to the largest 32-bit value. At 16 per frame the clock needs 250 million frames to get
  // there, so the effect does not run out during a run.
  d.duration = 4000000000u;
  kit::SpriteDesc s;
  s.base.life = 4000000000u;
  s.base.motion.keys.push_back({});
  kit::SpriteKeyDesc from, to;
  from.size[0] = from.size[1] = 0.2f;
  from.colour = 0xFFFFE080u;
  to.time = 1.0f;
  to.size[0] = to.size[1] = 0.6f;
  to.colour = 0x40FF8000u;
  s.keys = {from, to};
  d.sprites.push_back(s);
  kit::EmitterDesc e;
  e.base.emissionMode = 2;
  e.base.life = 4000000000u;
  e.base.maxLiveParticles = kSprites;
  kit::SpawnKeyDesc k;
  k.parameter1 = 3.0f;
  k.choiceCount = 1;
  k.records[0] = 0;
  e.base.spawnKeys.push_back(k);
  e.transformKeys.push_back({});
  d.emitters.push_back(e);
  return d;
}

void BM_EffectSpritesFrame(benchmark::State& state) {
  if (!StartBenchRasterizer(false)) {
    state.SkipWithError("no rasterizer");
    return;
  }
  EffectSystem::SetViewServices(Eye, Visible);
  EffectVisuals::Capacities c;
  c.sprites = kSprites;  // the draw list follows the pools
  c.emitters = 16;
  EffectVisuals::Init(c);
  {
    // The enclosing block ends the life of system before EffectVisuals::Shutdown runs below.
    EffectSystem system;
    EffectDefinition* def = EffectDefinitionCache::Instance().CreateEmpty();
    const std::vector<uint8_t> bytes = kit::BuildEffect(Shower());
    Z_ByteReader in(bytes.data(), bytes.size());
    def->Read(in);
    Effect* e = system.CreateEffect(def, false);
    e->Start(0);
    uint32_t now = 1;
    system.Update(now);
    for (auto _ : state) {
      now += 16;
      system.Update(now);
      system.Draw(now);
    }
    // Counts the full kSprites per frame; the number is assumed, not read back from the system.
    state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
    system.DestroyAll();
  }
  EffectVisuals::Shutdown();
  EffectSystem::SetViewServices(nullptr, nullptr);
  Z_Rasterizer::Kill();
}
BENCHMARK(BM_EffectSpritesFrame)->Unit(benchmark::kMillisecond);

void BM_FlatSpritesFrame(benchmark::State& state) {
  std::vector<float> px(kSprites), py(kSprites), pz(kSprites), vx(kSprites), vy(kSprites), vz(kSprites);
  std::vector<float> size(kSprites);
  std::vector<uint32_t> colour(kSprites);
  std::vector<std::pair<float, uint32_t>> order(kSprites);
  std::vector<EffectVertex> vertices(4 * kSprites);
  for (uint32_t i = 0; i < kSprites; ++i) {
    vx[i] = float(i % 7) - 3.0f;
    vy[i] = float(i % 5) - 2.0f;
    vz[i] = float(i % 3);
  }
  const float eye[3] = {0.0f, -40.0f, 10.0f};
  uint32_t now = 1;
  for (auto _ : state) {
    now += 16;
    // f climbs from 0 towards 1 over 4000 clock units and then starts again, once every 250
    // frames: now = 1025 gives 0.25625.
    const float dt = 0.016f, f = float(now % 4000) / 4000.0f;
    for (uint32_t i = 0; i < kSprites; ++i) {
      // The old speed is kept because the height step uses the mean of both: from 1.0 the speed
      // drops to 0.8432, and pz rises by 0.9216 * 0.016.
      const float v0 = vz[i];
      vz[i] -= 9.8f * dt;
      px[i] += vx[i] * dt;
      py[i] += vy[i] * dt;
      pz[i] += (v0 + vz[i]) * 0.5f * dt;
      size[i] = 0.2f + (0.6f - 0.2f) * f;
      // The ends are the alpha and green of Shower's two keys; f = 0.5 gives 159 and 176. Red is
      // FF in both keys and needs no blend.
      const uint32_t a = uint32_t(255.0f + (64.0f - 255.0f) * f), g = uint32_t(224.0f + (128.0f - 224.0f) * f);
      colour[i] = a << 24 | 0xFF0000u | g << 8;
      const float dx = px[i] - eye[0], dy = py[i] - eye[1], dz = pz[i] - eye[2];
      order[i] = {dx * dx + dy * dy + dz * dz, i};
    }
    // Farthest first. Squared distances sort the same way as true ones, so no square root is
    // taken.
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    EffectVertex* v = vertices.data();
    for (const auto& [key, i] : order) {
      const float h = size[i] * 0.5f;
      v[0] = EffectVertex{px[i] - h, py[i], pz[i] - h, colour[i], 0, 0, 0};
      v[1] = EffectVertex{px[i] + h, py[i], pz[i] - h, colour[i], 0, 1, 0};
      v[2] = EffectVertex{px[i] - h, py[i], pz[i] + h, colour[i], 0, 0, 1};
      v[3] = EffectVertex{px[i] + h, py[i], pz[i] + h, colour[i], 0, 1, 1};
      v += 4;
    }
    benchmark::DoNotOptimize(vertices.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}
BENCHMARK(BM_FlatSpritesFrame)->Unit(benchmark::kMillisecond);

}  // namespace
