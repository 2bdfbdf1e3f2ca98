// One rendered frame of 1,000 units: UpdateVisuals and the draw passes, each
// unit's model brought to the render time, placed and rendered into a
// recording draw queue, against Update and Render of the same 1,000 model
// instances alone (the work no frame avoids). The unit frame should cost at
// most 1.3 times the plain loop.
#include <benchmark/benchmark.h>

#include "bench/BenchUnitBattle.h"
#include "foundation/Z_ColorFloat.h"
#include "units/UnitViewServices.h"

namespace {

constexpr int kUnits = BenchUnitBattle::kUnits;
constexpr uint32_t kFrameMs = 33;

uint32_t g_now = 0;

// The game's view services, on the recording queue: the model to the render
// time at the unit's render placement, then drawn in its colour.
struct Battle : BenchUnitBattle {
  Battle() : BenchUnitBattle([] { return g_now; }) {
    for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) n->value->isInLineOfSight = 1;
    UnitViewServices& v = UnitViewServices::Get();
    v.refreshModel = [](Unit& u, uint32_t time) {
      u.GetModel()->Update(time, Z_Matrix(u.renderPosition, u.renderOrientation));
    };
    v.drawModel = [](Unit& u, UnitViewServices::Pass, const Z_ColorFloat& c) {
      if (u.GetModel()->GetFade() != c.a) u.GetModel()->SetFade(c.a);
      u.GetModel()->Render(0);
    };
  }
  ~Battle() { UnitViewServices::Reset(); }
};

void BM_UnitFrame(benchmark::State& state) {
  Battle battle;
  if (!battle.ok) {
    state.SkipWithError("battle did not build");
    return;
  }
  for (auto _ : state) {
    g_now += kFrameMs;
    UnitManager::UpdateVisuals(g_now);
    UnitManager::DrawAllPasses(g_now);
    battle.world.queue.draws.clear();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kUnits);
}
BENCHMARK(BM_UnitFrame)->Unit(benchmark::kMillisecond);

void BM_ModelsAlone(benchmark::State& state) {
  Battle battle;
  if (!battle.ok) {
    state.SkipWithError("battle did not build");
    return;
  }
  Z_Matrix m;
  m.Identity();
  for (auto _ : state) {
    g_now += kFrameMs;
    for (auto& model : battle.models) {
      model->Update(g_now, m);
      model->Render(0);
    }
    battle.world.queue.draws.clear();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kUnits);
}
BENCHMARK(BM_ModelsAlone)->Unit(benchmark::kMillisecond);

}  // namespace
