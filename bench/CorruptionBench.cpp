// 100 growing epicentres on a 257 x 257-vertex map: one simulation step
// against a plain loop writing the same squares' words (claim and corrupt
// every vertex within 16 of each centre), and one frame's look against a
// plain loop stepping the same vertices' alphas toward their target.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "buildings/CorruptionManager.h"
#include "foundation/SineTable.h"
#include "foundation/Z_Random.h"

namespace {

constexpr uint32_t kSide = 257;
constexpr int kEpicentres = 100;

struct Ground {
  std::vector<float> alpha = std::vector<float>(size_t(kSide) * kSide, 1.0f);
};

// The fixed seed gives the manager and the plain loops the same centres. Coordinates run from 0 to
// 255.99 in hundredths, so each centre lies inside the 257-vertex side.
struct Centres {
  float x[kEpicentres], y[kEpicentres];
  Centres() {
    Z_Random r;
    r.Seed(11);
    for (int i = 0; i < kEpicentres; ++i) {
      x[i] = float(r.Next() % 25600) / 100.0f;
      y[i] = float(r.Next() % 25600) / 100.0f;
    }
  }
};

// Resets the services, treats every vertex as seen and grows the epicentres on a new manager. The
// manager is handed the ground's address, so the ground has to outlive its use; both callers clear
// the manager before their ground goes.
void SetUp(Ground& g, const Centres& c) {
  BuildSineTable();
  CorruptionManager::Services() = CorruptionServices();
  CorruptionManager::Services().isVertexSeen = [](uint32_t, uint32_t) { return true; };
  CorruptionGround d;
  d.columns = d.rows = kSide;
  d.cellSize = 1.0f;
  d.terrain = &g;
  d.getAlpha = [](void* t, uint32_t i) { return static_cast<Ground*>(t)->alpha[i]; };
  d.setAlpha = [](void* t, uint32_t i, float a) { static_cast<Ground*>(t)->alpha[i] = a; };
  CorruptionManager::Create(d);
  for (int i = 0; i < kEpicentres; ++i) CorruptionManager::CreateEpicentre(c.x[i], c.y[i], false, 0);
}

void BM_Update(benchmark::State& state) {
  Ground g;
  const Centres c;
  SetUp(g, c);
  uint32_t now = 0;
  for (auto _ : state) CorruptionManager::Update(now += 40);
  CorruptionManager::Clear();
}
BENCHMARK(BM_Update);

void BM_PlainSquares(benchmark::State& state) {
  const Centres c;
  std::vector<uint32_t> words(size_t(kSide) * kSide, 0);
  for (auto _ : state) {
    for (int i = 0; i < kEpicentres; ++i) {
      // The square spans 34 vertices a side before clipping: a centre at 100.5 gives 84 to 117,
      // which covers the whole circle from 84.5 to 116.5.
      const int c0 = int(c.x[i]) - 16, r0 = int(c.y[i]) - 16;
      for (int r = r0 < 0 ? 0 : r0; r <= r0 + 33 && r < int(kSide); ++r)
        for (int col = c0 < 0 ? 0 : c0; col <= c0 + 33 && col < int(kSide); ++col) {
          const float dx = float(col) - c.x[i], dy = float(r) - c.y[i];
          uint32_t& w = words[size_t(r) * kSide + col];
          // Replaces bits 2 to 11 with the centre's number plus one and sets bit 1: centre 0
          // writes 4 | 2 = 6, centre 99 writes 400 | 2 = 402. Where circles overlap, the later
          // centre wins.
          if (dx * dx + dy * dy <= 256.0f) w = (w & ~0xFFCu) | (uint32_t(i + 1) << 2) | 2u;
        }
    }
    benchmark::DoNotOptimize(words.data());
  }
}
BENCHMARK(BM_PlainSquares);

void BM_UpdateAll(benchmark::State& state) {
  Ground g;
  const Centres c;
  SetUp(g, c);
  // One simulation step before timing, so that the looks have corruption to show; the frame clock
  // then carries on from 40.
  CorruptionManager::Update(40);
  uint32_t now = 40;
  for (auto _ : state) CorruptionManager::UpdateAll(now += 16);
  CorruptionManager::Clear();
}
BENCHMARK(BM_UpdateAll);

void BM_PlainAlphaStep(benchmark::State& state) {
  const Centres c;
  std::vector<float> alpha(size_t(kSide) * kSide, 1.0f);
  for (auto _ : state) {
    for (int i = 0; i < kEpicentres; ++i) {
      const int c0 = int(c.x[i]) - 16, r0 = int(c.y[i]) - 16;
      for (int r = r0 < 0 ? 0 : r0; r <= r0 + 33 && r < int(kSide); ++r)
        for (int col = c0 < 0 ? 0 : c0; col <= c0 + 33 && col < int(kSide); ++col) {
          float& a = alpha[size_t(r) * kSide + col];
          const float target = 0.2f;
          // Clamps at the target: a vertex in one square goes from 1 to 0.2 in about 50 passes,
          // and sooner where squares overlap.
          a = a - 0.016f < target ? target : a - 0.016f;
        }
    }
    benchmark::DoNotOptimize(alpha.data());
  }
}
BENCHMARK(BM_PlainAlphaStep);

}  // namespace
