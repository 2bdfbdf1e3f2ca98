// One update of a computer player among 1,000 units: 200 of its own (40 of
// them workers) and 30 buildings in a block at its start, 800 units of two
// enemies spread over the rest of the 512 x 512 map. The update runs a few
// times first so that what it orders has been ordered; the timed update is
// the settled one every later tick repeats. Against it, the same update with
// its walks over the player's buildings, units and workers of a job answered
// by plain loops over every building and unit slot; the set-up checks that
// both give the same orders and state. The update should take at most half
// the plain loops' time. Compare the two within one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ai/AIObjectLists.h"
#include "tests/ai/AIHomeBase.h"
#include "units/UnitOrder2.h"

namespace {

using namespace aihome;

struct Crowd : HomeBase {
  uint32_t now = 0;
  bool same = false;

  Crowd() : HomeBase(30) {
    ok = ok && FillGaps(200, 40);
    uint32_t seed = 99;
    const auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return float(seed >> 8) / float(1u << 24);
    };
    while (ok && units.size() < 1000) {
      const float x = 8.0f + next() * (kMap - 16.0f), y = 8.0f + next() * (kMap - 16.0f);
      const float dx = x - kHome.x, dy = y - kHome.y;
      if (dx * dx + dy * dy < 80.0f * 80.0f) continue;
      Unit* u = aifix::World::MakeUnit(units.size() % 3 == 0 ? aifix::kArcher : aifix::kSoldier,
                                       units.size() % 2 ? kEnemy : kEnemy + 1, x, y);
      ok = u != nullptr;
      if (ok) units.push_back(u);
    }
    PlayerManager::players[kEnemy + 1].active = 1;
    for (int i = 0; i < 4 && ok; ++i) Update();
    // The same answers: a settled update leaves the same state either way.
    const uint64_t listed = Digest();
    AIObjectLists::SetPlainLoops(true);
    Update();
    const uint64_t plain = Digest();
    AIObjectLists::SetPlainLoops(false);
    Update();
    same = listed == plain && plain == Digest();
  }
  // The player's state and every unit's orders.
  uint64_t Digest() const {
    uint64_t h = ai.StateHash();
    for (const Unit* u : units) {
      h = h * 1099511628211ull ^ uint64_t(u->orderController.Orders().Count());
      const UnitOrder* o = u->orderController.GetFrontOrder();
      h = h * 1099511628211ull ^ uint64_t(o ? o->type + 1 : 0);
    }
    for (uint32_t i = 0; i < ai.RequestCount(); ++i)
      h = h * 1099511628211ull ^ uint64_t(ai.RequestAt(i).type * 8 + ai.RequestAt(i).kind);
    return h;
  }
  void Update() {
    now += 1000;
    ai.Update(now);
  }
};

Crowd& TheCrowd() {
  static Crowd crowd;
  return crowd;
}

void Run(benchmark::State& state, bool plain) {
  Crowd& c = TheCrowd();
  if (!c.ok || !c.same) {
    state.SkipWithError(c.ok ? "the plain loops answered differently" : "the crowd did not stand");
    return;
  }
  state.counters["units"] = double(c.units.size());
  AIObjectLists::SetPlainLoops(plain);
  for (auto _ : state) c.Update();
  AIObjectLists::SetPlainLoops(false);
}

void BM_PlayerUpdate(benchmark::State& state) { Run(state, false); }
BENCHMARK(BM_PlayerUpdate)->Unit(benchmark::kMicrosecond);

void BM_PlayerUpdatePlainLoops(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_PlayerUpdatePlainLoops)->Unit(benchmark::kMicrosecond);

}  // namespace
