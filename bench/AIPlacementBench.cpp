// A computer player placing a barracks at its crowded home base: 40 buildings
// 9 apart (no room inside the block) and 300 of its units in the gaps, so the
// search around the start and the rings around the nearest buildings refuse
// pose after pose until a ring reaches past the block's edge. PlaceBuilding
// (the search, the builder and the construct order) against the placement
// test alone at exactly the poses that search put to it, recorded through the
// validator's candidate listener. PlaceBuilding should cost at most 1.5 times
// the tests. Compare the two within one run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "tests/ai/AIHomeBase.h"
#include "buildings/BuildingPlacement.h"
#include "buildings/BuildingPlacementValidator.h"
#include "units/UnitOrder2.h"

namespace {

using namespace aihome;

struct Pose {
  Z_Vector position;
  float angle;
};
std::vector<Pose>* g_tried = nullptr;

struct Site : HomeBase {
  std::vector<Pose> tried;
  Unit* builder = nullptr;

  Site() {
    ok = FillGaps(300, 40) && ai.economy.AvailableCount() > 0;
    // One recorded search: the poses the timed ones repeat.
    g_tried = &tried;
    BuildingPlacementServices::Installed().candidateTried = [](const Z_Vector& at, float angle) {
      g_tried->push_back(Pose{at, angle});
    };
    ok = ok && Place();
    BuildingPlacementServices::Installed().candidateTried = nullptr;
    Undo();
  }
  bool Place() {
    SynchronisedRandoms::Seed(7);
    return ai.placer.PlaceBuilding(aifix::kBarracks, -1, kHome, false);
  }
  // The builder drops its construct order and is available again.
  void Undo() {
    for (Unit* u : units) {
      UnitOrderController& c = u->orderController;
      while (c.GetFrontOrder() && c.GetFrontOrder()->type == AIEconomy::kConstructOrder) c.PopFrontOrder(false);
    }
    ai.economy.Update();
  }
};

Site& TheSite() {
  static Site site;
  return site;
}

void BM_PlaceBarracks(benchmark::State& state) {
  Site& s = TheSite();
  if (!s.ok) {
    state.SkipWithError("the base did not stand or no site was found");
    return;
  }
  state.counters["poses"] = double(s.tried.size());
  uint32_t placed = 0;
  for (auto _ : state) {
    placed += s.Place() ? 1 : 0;
    state.PauseTiming();
    s.Undo();
    state.ResumeTiming();
  }
  if (placed != state.iterations()) state.SkipWithError("a repeat found no site");
}
BENCHMARK(BM_PlaceBarracks)->Unit(benchmark::kMicrosecond);

// The same poses put to the validator with the same squared footprint.
void BM_ValidateSamePoses(benchmark::State& state) {
  Site& s = TheSite();
  if (!s.ok) {
    state.SkipWithError("the base did not stand or no site was found");
    return;
  }
  BuildingPlacementValidator& v = *PlayerManager::GetPlayer(kOwner)->placementValidator;
  BuildingPlacement p;
  p.Init(aifix::kBarracks, kHome, 0.0f, false);
  const Z_Vector& half = p.footprint.halfExtents;
  const float J = std::max(std::fabs(half.x), std::fabs(half.y)) + 1.0f;
  p.footprint.halfExtents = Z_Vector{J, J, J, half.w};
  state.counters["poses"] = double(s.tried.size());
  uint32_t accepted = 0;
  for (auto _ : state) {
    for (const Pose& pose : s.tried) {
      p.position = pose.position;
      p.angle = pose.angle;
      accepted += v.Validate(p) ? 1 : 0;
    }
  }
  benchmark::DoNotOptimize(accepted);
}
BENCHMARK(BM_ValidateSamePoses)->Unit(benchmark::kMicrosecond);

}  // namespace
