// One battle frame of the visibility culler: 5,000 objects on a 512 × 512 map,
// 500 of them moving, about a tenth of the map in view; refit and collect
// against testing every object's sphere against the frustum.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "render/Z_ProjectionParameters.h"
#include "render/Z_Rasterizer.h"
#include "scene/ObjectHandle.h"
#include "scene/SObjectVisibilityCuller.h"
#include "scene/SceneObject.h"
#include "tests/scene/SceneTestObject.h"

namespace {

constexpr uint32_t kObjects = 5000;
constexpr uint32_t kMoving = 500;
constexpr float kMap = 512.0f;


struct Scene {
  std::unique_ptr<TestSceneObject[]> objects = std::make_unique<TestSceneObject[]>(kObjects);
  std::vector<float> steps = std::vector<float>(2 * kMoving);
  SObjectVisibilityCuller culler;
  uint32_t frame = 0;

  Scene() {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> where(0.0f, kMap), size(0.5f, 3.0f), step(-1.5f, 1.5f);
    culler.Init(kMap, kMap, 5);
    for (uint32_t i = 0; i < kObjects; ++i) {
      TestSceneObject& o = objects[i];
      o.InitHandle(i, i % 9);
      o.position = {where(rng), where(rng), 0.0f, 1.0f};
      const float h = size(rng);
      o.cullHalfExtents = {h, h, h, 1.0f};
      culler.AddObject(o);
    }
    culler.RefreshBounds(false);
    for (float& s : steps) s = step(rng);
    // Looking down on a patch of about a tenth of the map.
    Z_Rasterizer::SetProjectionMatrix(Z_ProjectionParameters{});
    Z_Rasterizer::SetViewMatrix({256.0f, 196.0f, 150.0f, 1.0f}, {256.0f, 256.0f, 0.0f, 1.0f}, {0, 0, 1, 1});
  }
  void Move(bool culled) {
    // Each object moves once a cycle, back and forth, so nothing drifts off the map.
    const uint32_t cycle = kObjects / kMoving;
    const uint32_t first = (frame % cycle) * kMoving;
    const float sign = (frame / cycle) % 2 ? -1.0f : 1.0f;
    for (uint32_t k = 0; k < kMoving; ++k) {
      TestSceneObject& o = objects[first + k];
      o.position.x += sign * steps[2 * k];
      o.position.y += sign * steps[2 * k + 1];
      if (culled) culler.UpdateObject(o);
    }
    ++frame;
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_CullerFrame(benchmark::State& state) {
  Scene& s = TheScene();
  uint32_t visible = 0;
  for (auto _ : state) {
    s.Move(true);
    s.culler.RefreshBounds(false);
    s.culler.CollectVisible();
    visible = 0;
    for (int l = 0; l < SObjectVisibilityCuller::kListCount; ++l) visible += s.culler.VisibleList(l).Count();
    benchmark::DoNotOptimize(visible);
  }
  state.counters["visible"] = visible;
}
BENCHMARK(BM_CullerFrame)->Unit(benchmark::kMicrosecond);

void BM_TestEveryObject(benchmark::State& state) {
  Scene& s = TheScene();
  std::vector<SceneObject*> visible;
  visible.reserve(kObjects);
  for (auto _ : state) {
    s.Move(false);
    visible.clear();
    for (uint32_t i = 0; i < kObjects; ++i)
      if (s.objects[i].IsInView()) visible.push_back(&s.objects[i]);
    benchmark::DoNotOptimize(visible.data());
  }
  state.counters["visible"] = double(visible.size());
}
BENCHMARK(BM_TestEveryObject)->Unit(benchmark::kMicrosecond);

}  // namespace
