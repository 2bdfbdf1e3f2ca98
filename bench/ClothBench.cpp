/*
 * Times cloth stepping with self-collision off and on. The cloth system is started first, then 64
 * cloths are created from one generated file image and given the same collider, and the system is
 * shut down after the timed loop.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "render/Z_Cloth.h"
#include "render/Z_ClothCapsuleCollider.h"
#include "render/Z_ClothSystem.h"
#include "tools/kit/KitCloth.h"

// 64 banners of 16 × 16 particles, each pinned at its top corners with a
// capsule through it, stepped by one 33 ms frame with sub-steps.
static void BM_StepCloths(benchmark::State& state) {
  Z_ClothSystem::Init(nullptr, nullptr, 530, false);
  Z_ClothSystem::wind = Z_Vector{0.5f, 0.2f, 0.0f, 0.0f};
  kit::ClothDesc desc = kit::MakeClothGrid(16, 16, 0.1f);
  // With 16 particles to a run, 15 * 16 = 240 is the first particle of the last run.
  desc.pinned = {0, 15 * 16};
  desc.parameters.selfCollision = uint8_t(state.range(0));
  const std::vector<uint8_t> bytes = kit::BuildClothFile(desc, 102);
  Z_ClothCapsuleCollider capsule;
  capsule.SetDefaults();
  capsule.radius = 0.3f;
  // Must follow the radius by hand: 0.3 x 0.3 = 0.09.
  capsule.radiusSquared = 0.09f;
  capsule.centre = Z_Vector{0.8f, 0.2f, -0.8f, 1.0f};
  std::vector<Z_Cloth*> cloths;
  for (int i = 0; i < 64; ++i) {
    Z_Cloth* c = Z_ClothSystem::CreateFromBytes(bytes.data(), bytes.size(), nullptr);
    if (!c) {
      state.SkipWithError("cloth did not load");
      return;
    }
    c->AddCollider(&capsule);
    cloths.push_back(c);
  }
  for (auto _ : state) {
    for (Z_Cloth* c : cloths) benchmark::DoNotOptimize(c->Step(33, true));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 64);
  Z_ClothSystem::Shutdown();
}
BENCHMARK(BM_StepCloths)->Arg(0)->Arg(1)->ArgName("selfCollision");
