// One frame of 1,000 animated model instances: UpdateAnimation, Update and
// Render into a recording draw queue. Each instance has a skeleton, a box
// mesh, a sub-model and an effect attachment, and plays a looping random set.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "render/Z_ModelInstance.h"
#include "tests/render/ModelInstanceFixture.h"

namespace {

void BM_ModelInstanceFrame(benchmark::State& state) {
  modelfix::World world;
  const uint32_t count = uint32_t(state.range(0));
  std::vector<std::unique_ptr<Z_ModelInstance>> models;
  for (uint32_t i = 0; i < count; ++i) {
    models.push_back(std::make_unique<Z_ModelInstance>());
    if (!world.Make(*models.back())) {
      state.SkipWithError("model did not build");
      return;
    }
    models.back()->PlayAnimationSet(0, 0, false, false, false);
    models.back()->SetSubModelVisible(true, 0, true, false);
  }
  Z_Matrix m;
  m.Identity();
  uint32_t time = 0;
  for (auto _ : state) {
    time += 33;
    for (auto& model : models) {
      model->UpdateAnimation(time, false, false, -1);
      model->Update(time, m);
      model->Render(0);
    }
    world.queue.draws.clear();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_ModelInstanceFrame)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
