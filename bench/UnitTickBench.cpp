// The units' share of a simulation tick: UpdateDetection and UpdateUnits for
// 1,000 idle units, each advancing its animated model to the tick's time,
// against a plain loop that only advances the same 1,000 models (the work no
// tick avoids). The tick should cost at most three times the plain loop.
#include <benchmark/benchmark.h>

#include "bench/BenchUnitBattle.h"
#include "render/Z_ModelInstance.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitTickServices.h"

namespace {

constexpr int kUnits = BenchUnitBattle::kUnits;
constexpr uint32_t kTickMs = 100;

uint32_t g_now = 0;

// The units' models run to the tick's time; idle models stand in place.
struct Battle : BenchUnitBattle {
  Battle() : BenchUnitBattle([] { return g_now; }) {
    UnitTickServices::Get().advanceModel = [](Unit& u, uint32_t time, Z_Vector&) {
      u.GetModel()->UpdateAnimation(time, false, false, -1);
    };
  }
  ~Battle() { UnitTickServices::Reset(); }
};

void BM_UnitTick(benchmark::State& state) {
  Battle battle;
  if (!battle.ok) {
    state.SkipWithError("battle did not build");
    return;
  }
  for (auto _ : state) {
    g_now += kTickMs;
    UnitManager::UpdateDetection();
    UnitManager::UpdateUnits(g_now);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kUnits);
}
BENCHMARK(BM_UnitTick)->Unit(benchmark::kMillisecond);

void BM_ModelsToTickTime(benchmark::State& state) {
  Battle battle;
  if (!battle.ok) {
    state.SkipWithError("battle did not build");
    return;
  }
  for (auto _ : state) {
    g_now += kTickMs;
    for (auto& model : battle.models) model->UpdateAnimation(g_now, false, false, -1);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kUnits);
}
BENCHMARK(BM_ModelsToTickTime)->Unit(benchmark::kMillisecond);

}  // namespace
