// The computer player's two busiest world queries for 200 searching units of
// a 1,000-unit, 200-building battle spread evenly over a 512 x 512 map whose
// walkers' ground (the kit's region set) is cut by a few walls: the enemy
// count within 20 and the attack focus search within 20, each against a
// plain loop that applies the same filters and reachability tests to every
// unit and building. Compare the ratios within one run.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cstdint>
#include <vector>

#include "ai/warparty/AIWorldQueries.h"
#include "ai/warparty/AttackFocusEntry.h"
#include "bench/BenchAIBattle.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseCatalogue.h"
#include "database/GameParameters.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_String.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

constexpr int kSearchers = 200;
constexpr float kRadius = 20.0f;

struct Battle : AIBenchBattle {
  std::vector<Unit*> searchers;

  Battle() {
    kit::KitDatabase db;
    Build(db);
    // Every fourth unit of player 1, the first 200.
    for (size_t i = 0; i < units.size(); ++i)
      if (units[i]->owner == 1 && int(searchers.size()) < kSearchers && i % 4 == 0) searchers.push_back(units[i]);
  }
};

Battle& TheBattle() {
  static Battle battle;
  return battle;
}

float D2(const Z_Vector& a, const Z_Vector& b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  return dx * dx + dy * dy;
}

void BM_CountEnemyUnitsInRadius(benchmark::State& state) {
  Battle& b = TheBattle();
  state.counters["units"] = double(b.units.size());
  state.counters["buildings"] = double(b.buildings.size());
  state.counters["searchers"] = double(b.searchers.size());
  for (auto _ : state) {
    int32_t sum = 0;
    for (const Unit* s : b.searchers) sum += AIWorldQueries::CountEnemyUnitsInRadius(1, s->position, kRadius, true);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_CountEnemyUnitsInRadius);

void BM_CountEnemyUnitsPlainLoop(benchmark::State& state) {
  Battle& b = TheBattle();
  const float r2 = kRadius * kRadius;
  for (auto _ : state) {
    int32_t sum = 0;
    for (const Unit* s : b.searchers)
      for (const Unit* u : b.units)
        if (D2(s->position, u->position) <= r2 && AIWorldQueries::IsCountableUnit(*u) &&
            PlayerManager::AreEnemies(1, u->owner) && (!u->IsHidden() || u->IsRevealedToPlayer(1)))
          ++sum;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_CountEnemyUnitsPlainLoop);

const AttackFocusEntry kAny{AI_FOCUS_ANY, -1, -1, -1};

void BM_FindFocusTarget(benchmark::State& state) {
  Battle& b = TheBattle();
  for (auto _ : state) {
    uintptr_t sum = 0;
    for (const Unit* s : b.searchers)
      sum += uintptr_t(AIWorldQueries::FindFocusTargetInRadius(&kAny, 1, 1, s->position, kRadius, s));
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_FindFocusTarget);

void BM_FindFocusTargetPlainLoop(benchmark::State& state) {
  Battle& b = TheBattle();
  const float r2 = kRadius * kRadius;
  for (auto _ : state) {
    uintptr_t sum = 0;
    for (const Unit* s : b.searchers) {
      const SceneObject* best = nullptr;
      float bestD2 = FLT_MAX;
      for (const Unit* u : b.units) {
        const float d2 = D2(s->position, u->position);
        if (AIWorldQueries::IsFocusUnitCandidate(kAny, 1, *u, s) && d2 <= r2 && d2 < bestD2) {
          best = u;
          bestD2 = d2;
        }
      }
      for (const Building* u : b.buildings) {
        const float d2 = D2(s->position, u->position);
        if (AIWorldQueries::IsFocusBuildingCandidate(kAny, 1, *u, s) && d2 <= r2 && d2 < bestD2) {
          best = u;
          bestD2 = d2;
        }
      }
      sum += uintptr_t(best);
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_FindFocusTargetPlainLoop);

}  // namespace
