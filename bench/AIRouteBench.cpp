// The computer player's map on the demo valley, player 3 seeing its western
// half: hidden routes between fixed pairs of points (PlanRoute) against the
// path finder's own paths over the same pairs with the same exposure costs;
// and one whole analysis cycle (a census of 1,000 units, then as many updates
// as there are groups) against a plain loop that sums the same units' attack
// and defence per region. Compare the ratios within one run. A third loop
// only reads the unit fields the census needs: the floor of any census.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "ai/AIPlayer.h"
#include "ai/AIServices.h"
#include "bench/BenchPathing.h"
#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "database/GameParameters.h"
#include "foundation/Z_String.h"
#include "pathing/Path.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitPathing.h"
#include "tools/kit/KitTerrain.h"
#include "units/Unit.h"

namespace {

constexpr uint32_t kUnits = 1000;
constexpr uint32_t kPairs = 16;
uint32_t g_columns = 0;
float g_cell = 1.0f;

struct Valley {
  std::vector<uint8_t> walk, build;
  uint32_t columns = 0, rows = 0;
  Z_BitGrid bits;
  Regions set;
  UnitTypeRecord type;
  std::unique_ptr<Unit[]> units = std::make_unique<Unit[]>(kUnits);
  std::vector<Z_Vector> from, to;
  std::vector<uint32_t> open;
  uint32_t seed = 77;
  AIPlayer ai;

  Valley() {
    kit::KitDatabase db;
    db.Add<19>();
    db.Add<19>();
    db.Add<31>();
    for (int table : {19, 31}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      Database::Instance().ReadTable(table, bytes.data(), bytes.size());
    }
    GameParameters::current = GetGameParametersRecord(0);
    PlayerManager::parameters = GameParameters::current;
    for (int32_t p = 0; p < 4; ++p) PlayerManager::SetupPlayer(p, Z_String(u"P"), 1);
    for (int32_t p : {2, 3}) PlayerManager::players[p].active = 1;
    const kit::TerrainDesc ground = kit::DemoTerrain();
    kit::DemoPassability(ground, walk, build);
    columns = ground.CellsX();
    rows = ground.CellsY();
    g_columns = columns;
    g_cell = ground.cellSize;
    BuildBenchPathing(walk, columns, rows, g_cell, 16, kit::DemoRoadblocks(), bits, set);
    static const Regions* regions = &set;
    AIServices::Get().walkerRegions = [] { return regions; };
    // Player 3 sees the western half.
    AIServices::Get().isCellVisible = [](int32_t player, int32_t c, int32_t) {
      return player == 3 && uint32_t(c) < g_columns / 2;
    };
    AIServices::Get().isPositionInLOS = [](int32_t player, float x, float) {
      return player == 3 && x < float(g_columns / 2) * g_cell;
    };
    ai.Init(2);
    for (uint32_t c = 0; c < columns * rows; ++c)
      if (walk[c]) open.push_back(c);
    for (uint32_t i = 0; i < kPairs; ++i) {
      from.push_back(Centre(Next()));
      to.push_back(Centre(Next()));
    }
    type.innateGear = -1;
    type.meleeWeapon = type.missileWeapon = -1;
    for (uint32_t i = 0; i < kUnits; ++i) {
      Unit& u = units[i];
      u.unitType = &type;
      u.owner = i % 2 ? 3 : 2;
      u.position = Centre(Next());
      u.regionId = RegionMap::Global(0)->RegionIdAt(u.position.x, u.position.y);
    }
  }
  uint32_t Next() {
    seed = seed * 1664525u + 1013904223u;
    return open[(seed >> 8) % open.size()];
  }
  Z_Vector Centre(uint32_t c) const {
    return Z_Vector{(float(c % columns) + 0.5f) * g_cell, (float(c / columns) + 0.5f) * g_cell, 0.0f, 1.0f};
  }
};

Valley& TheValley() {
  static Valley valley;
  return valley;
}

void BM_PlanRoute(benchmark::State& state) {
  Valley& v = TheValley();
  for (auto _ : state) {
    for (uint32_t i = 0; i < kPairs; ++i) {
      Path* p = v.ai.routePlanner.PlanRoute(v.from[i], v.to[i], 0);
      benchmark::DoNotOptimize(p);
      if (p) PathManager::FreePath(p);
    }
  }
}
BENCHMARK(BM_PlanRoute);

void BM_CreatePathWithExposure(benchmark::State& state) {
  Valley& v = TheValley();
  PathRequest request;
  request.exposureCost = AIRoutePlanner::ExposureCost;
  request.user = &v.ai.routePlanner;
  for (auto _ : state) {
    for (uint32_t i = 0; i < kPairs; ++i) {
      // A query of its own, as each planned route has.
      v.ai.routePlanner.BeginQuery();
      Path* p = PathFinder::Global()->CreatePath(v.from[i], v.to[i], request);
      v.ai.routePlanner.EndQuery();
      benchmark::DoNotOptimize(p);
      if (p) PathManager::FreePath(p);
    }
  }
}
BENCHMARK(BM_CreatePathWithExposure);

void BM_AnalysisCycle(benchmark::State& state) {
  Valley& v = TheValley();
  AIMapAnalysis& a = v.ai.mapAnalysis;
  for (auto _ : state) {
    a.BeginCensus();
    for (uint32_t i = 0; i < kUnits; ++i) a.CountUnit(v.units[i], 3.0f, 5.0f);
    for (uint32_t g = 0; g < a.GroupCount(); ++g) a.Update();
    benchmark::DoNotOptimize(a.CurrentClusters().size());
  }
}
BENCHMARK(BM_AnalysisCycle);

void BM_AnalysisPlainLoop(benchmark::State& state) {
  Valley& v = TheValley();
  std::vector<float> attack(v.set.RegionCount()), defence(v.set.RegionCount());
  for (auto _ : state) {
    std::fill(attack.begin(), attack.end(), 0.0f);
    std::fill(defence.begin(), defence.end(), 0.0f);
    for (uint32_t i = 0; i < kUnits; ++i) {
      const Unit& u = v.units[i];
      if (u.regionId < 0 || uint32_t(u.regionId) >= attack.size()) continue;
      attack[uint32_t(u.regionId)] += 3.0f;
      defence[uint32_t(u.regionId)] += 5.0f;
    }
    benchmark::DoNotOptimize(attack.data());
    benchmark::DoNotOptimize(defence.data());
  }
}
BENCHMARK(BM_AnalysisPlainLoop);

// The floor under any census of these units: the plain loop's sum plus one
// read of each unit field the census's counts come from (dead or dying,
// owner, surface, hidden, healer, weapon choice, ambient type), with no
// logic. Its ratio to the plain loop bounds what the cycle's ratio can be.
void BM_CensusFieldsFloor(benchmark::State& state) {
  Valley& v = TheValley();
  std::vector<float> attack(v.set.RegionCount());
  for (auto _ : state) {
    uint32_t acc = 0;
    for (uint32_t i = 0; i < kUnits; ++i) {
      const Unit& u = v.units[i];
      acc += uint32_t(u.IsDeadOrDying()) + uint32_t(u.owner) + uint32_t(u.onWalkableSurface) + uint32_t(u.visible) +
             uint32_t(u.healerOverride) + uint32_t(u.meleeMode) + uint32_t(u.meleeWeaponOverride) +
             uint32_t(u.techniqueMissileWeapon) + uint32_t(u.unitType->ambientFlag);
      if (u.regionId >= 0 && uint32_t(u.regionId) < attack.size()) attack[uint32_t(u.regionId)] += 3.0f;
    }
    benchmark::DoNotOptimize(acc);
    benchmark::DoNotOptimize(attack.data());
  }
}
BENCHMARK(BM_CensusFieldsFloor);

}  // namespace
