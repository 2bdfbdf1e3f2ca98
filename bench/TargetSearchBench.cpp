// The automatic target search of one tick's share (200) of a 1,000-unit
// battle of two sides on a 512 x 512 map, against a plain scan for each of
// them over every unit for the nearest enemy. The attack spots come from a
// stand-in circle search, so the cost measured is the search's own.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "database/Database.h"
#include "foundation/Z_Matrix.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitCombatServices.h"
#include "units/UnitManager.h"
#include "units/UnitServices.h"

namespace {

constexpr int kUnits = 1000;
constexpr int kShare = 200;
constexpr float kMap = 512.0f;

// The constructor changes process-wide state (Database, combat services, spatial indexes,
// UnitManager) and nothing here puts it back, so the battle is meant to be built once, through
// TheBattle().
struct Battle {
  std::vector<Unit*> units;

  Battle() {
    kit::KitDatabase db;
    auto& t = db.Add<24>();
    t.maxHealth = 100;
    t.sightRange = 30.0f;
    t.turnRate = 7;
    t.innateGear = -1;
    t.meleeWeapon = 0;
    t.missileWeapon = -1;
    t.revealBitA1 = t.revealBitA2 = t.revealBitB1 = t.revealBitB2 = -1;
    t.battleGear0 = t.battleGear1 = t.battleGear2 = t.battleGear3 = -1;
    db.Add<29>().maxRange = 1.5f;
    // The two records go through the Database's own table reader as bytes, before any unit is
    // created from them.
    for (int table : {24, 29}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      Database::Instance().ReadTable(table, bytes.data(), bytes.size());
    }
    // The spot lies maxR along +x from the centre: centre (100, 50) with maxR 2 gives (102, 50).
    // It reports success for any input, so no search is cut short for want of a spot.
    UnitCombatServices::Get().findInCircles = [](const Z_Vector& centre, float, float, float maxR, bool,
                                                 const Unit&, uint32_t, uint32_t, bool, bool (*)(const Z_Vector&),
                                                 const Z_Vector*, float, Z_Vector& out) {
      out = Z_Vector{centre.x + maxR, centre.y, 0.0f, 1.0f};
      return true;
    };
    // This seed and the one for rng are fixed, so successive runs build the same battle and their
    // times can be compared.
    SynchronisedRandoms::Seed(3);
    SpatialIndexes::SizeForMap(kMap, kMap);
    UnitManager::Init();
    UnitManager::LevelInit();
    std::mt19937 rng(9);
    // Keeps units 20 in from each border, so coordinates run from 20 to 492.
    std::uniform_real_distribution<float> where(20.0f, kMap - 20.0f);
    for (int i = 0; i < kUnits; ++i) {
      Z_Matrix m;
      m.Identity();
      m.m[3][0] = where(rng);
      m.m[3][1] = where(rng);
      // The owner alternates 1, 2, 1, 2, which gives two equal sides mixed over the whole map.
      Unit* u = UnitManager::CreateUnit(m, 1 + i % 2, 0, 1.0f, UnitManager::kAnySlot, false, false);
      // A unit that could not be created is left out, so the list may be shorter than kUnits; the
      // loops below therefore also check its size.
      if (!u) continue;
      u->footprintRadius = 0.5f;
      units.push_back(u);
    }
  }
};

Battle& TheBattle() {
  // Built on the first call and then shared by both benchmarks; they call this before their timed
  // loops, so the setup is not measured.
  static Battle battle;
  return battle;
}

void BM_FindAutoAttackTarget(benchmark::State& state) {
  Battle& b = TheBattle();
  for (auto _ : state) {
    uint32_t found = 0;
    for (int i = 0; i < kShare && i < static_cast<int>(b.units.size()); ++i) {
      // Reset for each unit so that no search starts from the previous unit's result.
      uint32_t target = 0;
      bool building = false;
      found += b.units[static_cast<size_t>(i)]->FindAutoAttackTarget(target, building) ? 1u : 0u;
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_FindAutoAttackTarget);

void BM_NearestEnemyScan(benchmark::State& state) {
  Battle& b = TheBattle();
  for (auto _ : state) {
    uint32_t sum = 0;
    for (int i = 0; i < kShare && i < static_cast<int>(b.units.size()); ++i) {
      const Unit& u = *b.units[static_cast<size_t>(i)];
      const Unit* best = nullptr;
      float bestD = 0.0f;
      for (const Unit* v : b.units) {
        // The owner test also rules out the unit itself, so no separate check for it is needed.
        if (v->owner == u.owner || v->IsDeadOrDying()) continue;
        const float d = Z_Vector::DistanceSquared(u.position, v->position);
        // Squared distances order the same way as real ones and save the root. The first enemy is
        // taken whatever its distance, and on a tie the earlier one stays.
        if (!best || d < bestD) {
          best = v;
          bestD = d;
        }
      }
      sum += best ? 1u : 0u;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_NearestEnemyScan);

}  // namespace
