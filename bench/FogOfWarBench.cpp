// The fog of war on a 257 x 257-vertex map with 8 players of 200 moving
// sources each: one tick's line of sight (two players) against filling the
// same discs by testing every vertex of each source's bounding square, and
// the frame's painting against a plain loop that writes every vertex colour
// from the final bitmap.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench/BenchDevice.h"
#include "buildings/PlayerManager.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_Random.h"
#include "game/FogOfWar.h"
#include "game/World.h"
#include "terrain/Z_Terrain.h"
#include "tools/kit/KitTerrain.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

// Compares FogOfWar with simple loops on one shared battlefield. The first call to TheBattle
// builds it, and all four benchmarks use that instance, so unit positions and fog state left by
// one carry over to the next. The sight pair moves the units before every pass, while the painting
// pair updates the fog once and then times only the colour writes.
constexpr int kPlayers = 8;
constexpr int kSources = 200;
constexpr float kSight = 8.0f;

struct Battle {
  Battle() {
    StartBenchRasterizer(false);
    kit::TerrainDesc d;
    d.cellSize = 1.0f;
    d.width = d.depth = 256.0f;
    const std::vector<uint8_t> bytes = kit::BuildTerrainBlock(d);
    Z_ByteReader in(bytes.data(), bytes.size());
    terrain.Load(in);
    world.AttachTerrain(&terrain);
    for (int p = 0; p < kPlayers; ++p) PlayerManager::SetupPlayer(p, Z_String(), 1)->active = 1;
    FogOfWar::Instance().LevelInit(world);
    Z_Random random;
    random.Seed(7);
    for (int i = 0; i < kPlayers * kSources; ++i) {
      // Each Unit has its own heap block, so the address given to AddPlayerUnit stays valid when
      // the vector grows.
      units.push_back(std::make_unique<Unit>());
      Unit& u = *units.back();
      u.SetHandle(i);
      // Owners are interleaved: player 3 has units 3, 11, 19 and so on. BruteForceTwoPlayers steps
      // through the list by kPlayers and relies on this.
      u.owner = i % kPlayers;
      u.sight.x = float(random.Next() % 25600) / 100.0f;
      u.sight.y = float(random.Next() % 25600) / 100.0f;
      u.sight.radius = kSight;
      u.sight.radiusVertices = int32_t(kSight);
      UnitManager::AddPlayerUnit(&u);
    }
  }
  void Move() {
    for (auto& u : units) {
      u->sight.x += 0.25f;
      // Wraps to the far edge, keeping the sources on the map: 255.9 moves to 256.15 and becomes
      // 0.15.
      if (u->sight.x > 256.0f) u->sight.x -= 256.0f;
    }
  }
  Z_Terrain terrain;
  World world;
  std::vector<std::unique_ptr<Unit>> units;
};

Battle& TheBattle() {
  static Battle battle;
  return battle;
}

void UpdateTwoPlayers(benchmark::State& state) {
  Battle& b = TheBattle();
  for (auto _ : state) {
    b.Move();
    FogOfWar::Instance().Update(2);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 2 * kSources);
}
BENCHMARK(UpdateTwoPlayers);

void BruteForceTwoPlayers(benchmark::State& state) {
  Battle& b = TheBattle();
  const uint32_t w = 257, h = 257;
  // One bit per vertex, rounded up to whole words: 66049 vertices need 2065 words, the last
  // holding a single bit.
  std::vector<uint32_t> own((w * h + 31) / 32);
  int next = 0;
  for (auto _ : state) {
    b.Move();
    // next carries over between passes, so players 0 and 1 are followed by 2 and 3, and four
    // passes cover all eight.
    for (int k = 0; k < 2; ++k, next = (next + 1) % kPlayers) {
      std::fill(own.begin(), own.end(), 0u);
      for (size_t i = size_t(next); i < b.units.size(); i += kPlayers) {
        const SightRecord& s = b.units[i]->sight;
        // The box may be a little too wide, since the disc test below decides: x = 10.5 with
        // radius 8 gives columns 2 to 19. Clamping keeps the bit index inside the map.
        const int c0 = std::max(0, int(s.x - s.radius)), c1 = std::min(int(w) - 1, int(s.x + s.radius) + 1);
        const int r0 = std::max(0, int(s.y - s.radius)), r1 = std::min(int(h) - 1, int(s.y + s.radius) + 1);
        for (int r = r0; r <= r1; ++r)
          for (int c = c0; c <= c1; ++c) {
            const float dx = float(c) - s.x, dy = float(r) - s.y;
            if (dx * dx + dy * dy <= s.radius * s.radius) own[uint32_t(c + r * int(w)) >> 5] |= 1u << ((c + r * int(w)) & 31);
          }
      }
    }
    benchmark::DoNotOptimize(own.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 2 * kSources);
}
BENCHMARK(BruteForceTwoPlayers);

void PaintTerrain(benchmark::State& state) {
  Battle& b = TheBattle();
  FogOfWar& fog = FogOfWar::Instance();
  // The benchmark argument switches both flags together, and nothing here resets them afterwards.
  fog.SetAveraging(state.range(0) != 0, state.range(0) != 0);
  fog.Update(10);
  for (auto _ : state) fog.PaintTerrain();
  state.SetItemsProcessed(int64_t(state.iterations()) * b.terrain.VertexCount());
}
BENCHMARK(PaintTerrain)->Arg(0)->Arg(1);

void PlainColourLoop(benchmark::State& state) {
  Battle& b = TheBattle();
  FogOfWar& fog = FogOfWar::Instance();
  fog.Update(10);
  const uint32_t* bits = fog.GetBitmap(0, FogOfWar::kFinal);
  const uint32_t n = b.terrain.VertexCount();
  for (auto _ : state) {
    for (uint32_t v = 0; v < n; ++v) {
      Z_Color c(0xFF000000u);
      // Vertex 70 is bit 6 of word 2. A set bit gives full alpha, a clear one 0.3.
      c.SetAlpha((bits[v >> 5] >> (v & 31)) & 1 ? 1.0f : 0.3f);
      b.terrain.SetSecondColor(v, c);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(PlainColourLoop);

}  // namespace
