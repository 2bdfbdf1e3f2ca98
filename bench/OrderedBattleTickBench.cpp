// The units' share of a simulation tick in the ordered battle of
// tests/game/OrderedBattle.h (the demo's units walking, fighting and standing
// idle on the demo terrain, each with its simulation model).
// Measured for 1,000 and 250 units, beside the plain loop that only advances
// the same number of those models (the work no tick avoids). Targets: the
// 1,000-unit tick at most ten times the plain loop, and the per-unit cost at
// 1,000 within 1.5 times that at 250 (compare the items-per-second figures).
// The second argument is how many fighters stand in each line of a fighting
// group. With 20 the 250-unit battle is the front of the 1,000-unit one, so
// its fight is three lines deep where the larger one's is nine (the open
// ground the fight has is 25 units wide). The third run, 250 units five to a
// line, gives the smaller battle a fight as deep as the larger one's, to
// tell how much of the per-unit growth is the deeper fight's.
//
// The battle moves on with every tick, so both sizes run the same number of
// ticks: the first ten seconds, while the walkers are on their way and the
// fighting groups meet. Left to choose, the benchmark would time a faster
// battle over a longer stretch, long after its fights were over.
//
// Each run ends by printing a digest of the units' state and the generators'
// draws folded over every tick (outside the timing): a change that makes the
// tick faster must leave it as it was.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "game/GameClock.h"
#include "render/Z_ModelInstance.h"
#include "tests/game/OrderedBattle.h"
#include "tools/kit/KitModelDemo.h"

namespace {

// The idle every unit plays while it stands.
constexpr int32_t kIdle = 35;

void BM_OrderedBattleTick(benchmark::State& state) {
  const int units = int(state.range(0));
  auto battle = std::make_unique<ordered_battle::OrderedBattle>(units, int(state.range(1)));
  if (!battle->ok) {
    state.SkipWithError("battle did not build");
    return;
  }
  uint32_t& now = GameClock::Instance().gameTime;
  uint64_t digest = 1469598103934665603ull;
  auto mix = [&digest](uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      digest ^= (v >> (8 * i)) & 0xFFu;
      digest *= 1099511628211ull;
    }
  };
  for (auto _ : state) {
    now += ordered_battle::kTickMs;
    ordered_battle::Step(now);
    state.PauseTiming();
    ordered_battle::FoldTick(mix);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * units);
  std::fprintf(stderr, "digest of %d units, %d fighters to a line, over %lld ticks: %016llx\n", units,
               int(state.range(1)), static_cast<long long>(state.iterations()), static_cast<unsigned long long>(digest));
}
constexpr int kTicks = 100;
BENCHMARK(BM_OrderedBattleTick)
    ->ArgNames({"units", "perLine"})
    ->Args({1000, 20})
    ->Args({250, 20})
    ->Args({250, 5})
    ->Iterations(kTicks)
    ->Unit(benchmark::kMillisecond);

// The plain loop: the same number of the units' models, built as the
// simulation builds them, playing the idle and advanced to the tick's time.
void BM_PlainModelLoop(benchmark::State& state) {
  const int units = int(state.range(0));
  bool ok = true;
  demomodels::Models& models = ordered_battle::DemoModels(ok);
  std::vector<std::unique_ptr<Z_ModelInstance>> instances;
  const uint8_t flags[4] = {0, 0, 0, 0};
  for (int i = 0; i < units && ok; ++i) {
    instances.push_back(std::make_unique<Z_ModelInstance>());
    Z_ModelInstance& m = *instances.back();
    m.SetUseGameRandom(true);
    ok = m.Init(kit::kDemoUnitModel, &models.context, 0, nullptr, flags) && m.HasAnimationSet(kIdle);
    if (ok) m.PlayAnimationSet(kIdle, 0, false, false, true);
  }
  if (!ok) {
    state.SkipWithError("model did not build");
    return;
  }
  uint32_t now = 0;
  for (auto _ : state) {
    now += ordered_battle::kTickMs;
    for (auto& model : instances) model->UpdateAnimation(now, false, false, -1);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * units);
}
BENCHMARK(BM_PlainModelLoop)->Arg(1000)->Arg(250)->Unit(benchmark::kMillisecond);

}  // namespace
