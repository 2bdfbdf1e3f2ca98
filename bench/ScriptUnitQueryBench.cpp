// A mission script's unit counts near waypoints: 100 UnitGetNumUnitsNearWaypoint
// calls (radius 20) over 1,000 units, made through the host table as a script's
// call makes them, against a loop over the same live units with the same
// filter (living, the player's) and distance test. Compare the two within one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "database/Database.h"
#include "foundation/Z_Matrix.h"
#include "scene/ObjectHandle.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptHostTable.h"
#include "script/ScriptManager.h"
#include "script/ScriptScheduler.h"
#include "script/ScriptWorldServices.h"
#include "script/exports/ScriptExports.h"
#include "BenchUnitGrid.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

constexpr int kCalls = 100;
constexpr float kRadius = 20.0f;

struct Battle {
  std::vector<Unit*> units;
  BattleScriptInterface iface;
  uint32_t counted = 0;

  Battle() {
    kit::KitDatabase db;
    bench_grid::AddUnitTypes(db);
    const std::vector<uint8_t> bytes = db.TableBytes(24);
    Database::Instance().ReadTable(24, bytes.data(), bytes.size());

    units = bench_grid::MakeUnits();

    ScriptWorldServices::Install(ScriptWorldServices{});
    ScriptExports::Install();
    ScriptManager::Init();
    ScriptScheduler::Init();
    iface.Init(1);
    // Waypoints between the units, 12 off each grid line: each circle holds
    // the four units around it, two of each player.
    for (int i = 0; i < kCalls; ++i)
      iface.Waypoints().push_back({28.0f + float(i % 38) * 24.0f, 28.0f + float((i / 38) % 24) * 24.0f, 0.0f});
  }
};

Battle& TheBattle() {
  static Battle battle;
  return battle;
}

void CountThroughTheHostTable(ScriptInterfaceRef* ref) {
  Battle& b = TheBattle();
  uint32_t sum = 0;
  for (uint32_t w = 0; w < uint32_t(kCalls); ++w) {
    uint32_t count = 0;
    ScriptExports::Table().UnitGetNumUnitsNearWaypoint(ref->handle, 0, w, kRadius, &count);
    sum += count;
  }
  b.counted = sum;
}

void BM_ScriptUnitCounts(benchmark::State& state) {
  Battle& b = TheBattle();
  b.iface.SetSetupFunction(&CountThroughTheHostTable);
  state.counters["units"] = double(b.units.size());
  for (auto _ : state) {
    b.iface.CallSetup();
    benchmark::DoNotOptimize(b.counted);
  }
  state.counters["counted"] = double(b.counted);
  if (b.counted == 0) state.SkipWithError("nothing counted");
}
BENCHMARK(BM_ScriptUnitCounts);

void BM_SameCountsOverEveryLiveUnit(benchmark::State& state) {
  Battle& b = TheBattle();
  uint32_t sum = 0;
  for (auto _ : state) {
    sum = 0;
    for (int w = 0; w < kCalls; ++w) {
      const auto& at = b.iface.Waypoints()[size_t(w)];
      for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) {
        const Unit& u = *n->value;
        if (u.IsDeadOrDying() || object_handle::IsInactive(u.GetHandle()) || u.owner != 0) continue;
        const float dx = u.position.x - at.x, dy = u.position.y - at.y;
        sum += dx * dx + dy * dy <= kRadius * kRadius;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["counted"] = double(sum);
}
BENCHMARK(BM_SameCountsOverEveryLiveUnit);

}  // namespace
