// 100 once-per-target damage bands growing from 0 to 20 over one second,
// ticked every 100 ms, among 1,000 units on a 512 × 512 map: the bands'
// footprint-index walks against a plain loop that tests every unit against
// every band with the same rules and a per-slot mark for once per target.
// Each iteration is one whole life of the 100 bands (11 ticks).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "foundation/TimeUtil.h"
#include "foundation/Z_BitArray.h"
#include "powers/GrowingMagicRadius.h"
#include "powers/GrowingMagicRadiusManager.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "units/Unit.h"
#include "units/UnitDamageServices.h"
#include "units/UnitServices.h"

namespace {

constexpr uint32_t kUnits = 1000;
constexpr int32_t kBands = 100;
constexpr float kMap = 512.0f;
constexpr float kOuter = 20.0f;
constexpr uint32_t kDuration = 1000;
constexpr uint32_t kTick = 100;
constexpr float kDamage = 0.001f;

// The game clock: the loops set it directly and the gameTime service reads it.
uint32_t g_now = 0;
uint64_t g_hits = 0;  // every unit a band damaged

// Shared by both benchmarks and kept in a static, because the handle pool is given the address of
// the unit array.
struct Battle {
  std::unique_ptr<Unit[]> units = std::make_unique<Unit[]>(kUnits);
  std::vector<Z_Vector> centres;

  Battle() {
    // Four players: 1 and 3 the enemies of 0, 2 its ally.
    PlayerCreation c;
    c.networkMode = 1;
    for (int32_t i = 0; i < 4; ++i) {
      c.slots[i].used = 1;
      c.slots[i].name = u"P";
      // Players 0 and 2 share team 0, players 1 and 3 team 1; the loops below turn this into
      // relations.
      c.slots[i].team = i % 2;
      c.slots[i].kind = 3;
    }
    PlayerManager::CreatePlayers(c);
    Player* p = PlayerManager::players;
    for (int32_t i = 0; i < 4; ++i)
      for (int32_t j = 0; j < 4; ++j) {
        // Every ordered pair is visited, so each relation is set from both sides.
        if (i == j) continue;
        p[i].SetNotNeutralWith(j);
        if (i % 2 == j % 2) {
          p[i].SetAlliedWith(j);
        } else {
          p[i].SetNotAlliedWith(j);
        }
      }
    UnitServices::Get().gameTime = [] { return g_now; };
    // Both benchmarks count hits through this one report, so their counters can be compared: the
    // two should do the same damage work.
    UnitDamageServices::Get().damageReport = [](Unit&, float, SceneObject*) { ++g_hits; };
    SpatialIndexes::SizeForMap(kMap, kMap);
    RegisterHandlePoolArray(object_handle::kUnit, units.get(), kUnits);
    GrowingMagicRadiusManager::Init();
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> where(1.0f, kMap - 1.0f);
    for (uint32_t i = 0; i < kUnits; ++i) {
      Unit& u = units[i];
      u.InitHandle(i, object_handle::kUnit);
      u.ActivateHandle();
      u.SetOwner(int32_t(i % 4));
      u.SetTypeId(int32_t(i % 8));
      // Floats near 1e9 lie 64 apart, so taking off 0.001 rounds back to the same value and the
      // units last through every iteration.
      u.SetHealth(1e9f);
      u.position = {where(rng), where(rng), 0.0f, 1.0f};
      u.footprintHalfExtents = {0.5f, 0.5f, 1.0f, 1.0f};
      // Inserted last, once the position and footprint are set, since the call passes no rectangle
      // of its own.
      SpatialIndexes::Get(SpatialIndexes::kUnits).Insert(u, i);
    }
    for (int32_t i = 0; i < kBands; ++i) centres.push_back({where(rng), where(rng), 0.0f, 1.0f});
  }
};

Battle& TheBattle() {
  static Battle battle;
  return battle;
}

void BM_MagicBandsThroughIndexes(benchmark::State& state) {
  Battle& b = TheBattle();
  g_hits = 0;
  for (auto _ : state) {
    // Create takes no start time, so the clock goes back to 0 before the bands are made.
    g_now = 0;
    for (const Z_Vector& c : b.centres) {
      GrowingMagicRadius* band = GrowingMagicRadiusManager::Create(3, 0, c, 0.0f, 0.0f, 0.0f, kOuter, kDuration);
      band->damageAmount = kDamage;
    }
    // Runs until no band is active, so the next iteration starts with none left over.
    for (g_now = 0; GrowingMagicRadiusManager::ActiveCount() != 0; g_now += kTick)
      GrowingMagicRadiusManager::Update(g_now);
  }
  // The total is divided by the iterations, giving hits per life of the 100 bands.
  state.counters["hits"] = benchmark::Counter(double(g_hits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MagicBandsThroughIndexes);

// The same bands, each tick testing every unit against every band.
void BM_MagicBandsPlainLoop(benchmark::State& state) {
  Battle& b = TheBattle();
  struct PlainBand {
    Z_Vector centre;
    uint32_t start = 0;
    Z_BitArray types;
    // One byte per unit slot, 0 meaning not yet hit by this band.
    uint8_t marks[kUnits] = {};
  };
  std::vector<PlainBand> bands(kBands);
  for (int32_t i = 0; i < kBands; ++i) {
    bands[i].centre = b.centres[i];
    bands[i].types.Allocate(GrowingMagicRadius::kUnitTypeBits);
    bands[i].types.SetAll();
  }
  g_hits = 0;
  for (auto _ : state) {
    for (PlainBand& band : bands) {
      // Each iteration is a new life; with old marks left in place, the units already hit would be
      // passed over from the second iteration on.
      std::memset(band.marks, 0, sizeof band.marks);
      band.start = 0;
    }
    // The end is included: 0, 100 and so on to 1000 make 11 ticks, the last at full radius.
    for (g_now = 0; g_now <= kDuration; g_now += kTick) {
      for (PlainBand& band : bands) {
        const float t0 = float(ElapsedGameTime(g_now, band.start)) / float(kDuration);
        const float t = t0 > 1.0f ? 1.0f : t0;
        // The radius grows in a straight line: at 300 of 1000, t is 0.3, outer is 6 and outer2 is
        // 36.
        const float inner = 0.0f, outer = 0.0f + t * (kOuter - 0.0f);
        const float inner2 = inner * inner, outer2 = outer * outer;
        for (uint32_t i = 0; i < kUnits; ++i) {
          Unit& u = b.units[i];
          if (u.IsFree() || object_handle::IsInactive(u.handle)) continue;
          const int32_t owner = u.GetOwner();
          // Units of players 1 and 3, 500 of the 1,000, pass this test.
          if (PlayerManager::AreAllied(0, owner) || PlayerManager::AreNeutral(0, owner)) continue;
          const int32_t type = u.GetTypeId();
          // The sign and the range are checked before the bit is read, so a negative type never
          // becomes a huge index.
          if (type < 0 || uint32_t(type) >= band.types.BitCount() || !band.types.Test(uint32_t(type))) continue;
          // Adding 1 keeps generation 0 apart from an empty mark, and a slot reused under a new
          // generation gets a different mark, so its new unit can be hit.
          const uint8_t mark = uint8_t(object_handle::GenerationOf(u.handle) + 1);
          if (band.marks[i] == mark) continue;
          const float dx = u.position.x - band.centre.x, dy = u.position.y - band.centre.y;
          const float d2 = dx * dx + dy * dy;
          // Measured to the unit's centre, both edges included. Marking comes after this test;
          // done earlier, it would shut out units the band has yet to reach.
          if (d2 < inner2 || d2 > outer2) continue;
          band.marks[i] = mark;
          if (!u.IsDeadOrDying()) u.TakeDamage(nullptr, kDamage, 1000, -1, false, false, true);
        }
      }
    }
  }
  state.counters["hits"] = benchmark::Counter(double(g_hits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MagicBandsPlainLoop);

}  // namespace
