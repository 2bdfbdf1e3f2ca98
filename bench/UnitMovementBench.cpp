// One movement tick of 1,000 units following paths on the demo valley (the
// follow step with steering, corrections and looks ahead, then MoveBy)
// against a plain loop that moves the same units straight to their next
// waypoint after a brute-force scan of every other unit for neighbours.
//
// The valley's first 64 ticks end with a digest of every unit's position,
// velocity and path length (outside the timing): a change that makes the
// step faster must print the same number.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/BenchPathing.h"
#include "database/DatabaseRecords.h"
#include "pathing/Path.h"
#include "pathing/PathWaypoint.h"
#include "pathing/UnitPathingHooks.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "tools/kit/KitTerrain.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitManagerServices.h"
#include "units/UnitServices.h"

namespace {

constexpr uint32_t kUnits = 1000;
constexpr float kWalk = 0.3f;

// The clock and the map size below are globals because the service hooks set in Valley are lambdas
// without captures.
uint32_t g_now = 0;
constexpr uint32_t kDigestTicks = 64;
uint32_t g_ticks = 0;
uint64_t g_digest = 1469598103934665603ull;
float g_width = 0.0f, g_height = 0.0f;

// Builds the map, the path data and the units once. The handle pool and the units keep pointers
// into this object, so it must stay where it is and outlive their use; TheValley() holds it as a
// static.
struct Valley {
  std::vector<uint8_t> walk, build;
  uint32_t columns = 0, rows = 0;
  float cell = 0.0f;
  Z_BitGrid bits;
  Regions set;
  UnitTypeRecord type;
  std::unique_ptr<Unit[]> units = std::make_unique<Unit[]>(kUnits);
  std::vector<uint32_t> open;  // walkable cells
  uint32_t seed = 128;

  Valley() {
    const kit::TerrainDesc ground = kit::DemoTerrain();
    kit::DemoPassability(ground, walk, build);
    columns = ground.CellsX();
    rows = ground.CellsY();
    cell = ground.cellSize;
    BuildBenchPathing(walk, columns, rows, cell, 16, kit::DemoRoadblocks(), bits, set);
    g_width = cell * float(columns);
    g_height = cell * float(rows);
    UnitServices::Get().mapWidth = [] { return g_width; };
    UnitServices::Get().mapHeight = [] { return g_height; };
    UnitServices::Get().gameTime = [] { return g_now; };
    // Gives a distance of 0.6 for id 87, 0.3 for id 96 and 0 for any other, over a duration of 1.
    // It has to be set before MeasureAnimationSpeeds below.
    UnitManagerServices::Get().animationCycle = [](const Unit&, int32_t id, float& distance, float& duration) {
      distance = id == 87 ? 2.0f * kWalk : (id == 96 ? kWalk : 0.0f);
      duration = 1.0f;
      return true;
    };
    // Needs the map size worked out above, and comes before the units are inserted.
    SpatialIndexes::SizeForMap(g_width, g_height);
    UnitPathingHooks::Install();
    // The pool gets the array before any unit activates its handle.
    RegisterHandlePoolArray(object_handle::kUnit, units.get(), kUnits);
    type.turnRate = 30;
    type.innateGear = -1;
    for (uint32_t c = 0; c < columns * rows; ++c)
      if (walk[c]) open.push_back(c);
    for (uint32_t i = 0; i < kUnits; ++i) {
      Unit& u = units[i];
      u.InitHandle(i, object_handle::kUnit);
      u.ActivateHandle();
      u.typeId = 0;
      // All units share this one record, so a change to it affects the whole crowd.
      u.unitType = &type;
      u.footprintRadius = 0.5f;
      u.footprintHalfExtents = Z_Vector{0.5f, 0.5f, 1.0f, 1.0f};
      // Placed first, then inserted, so that the index takes in the unit at its real spot.
      u.TeleportTo(Centre(Next()));
      SpatialIndexes::Get(SpatialIndexes::kUnits).Insert(u, i);
    }
    UnitManager::MeasureAnimationSpeeds(units[0]);
    Repath();
  }
  uint32_t Next() {
    // A linear congruential step that wraps at 32 bits. The low bits of such a generator repeat
    // after short periods, so they are shifted out before the modulo. The fixed seed gives the
    // same cells in each run; the list of open cells must not be empty.
    seed = seed * 1664525u + 1013904223u;
    return open[(seed >> 8) % open.size()];
  }
  Z_Vector Centre(uint32_t c) const {
    // Cells are numbered row by row, and the half moves to the middle: with 64 columns and a cell
    // size of 1, cell 130 is column 2, row 2, at (2.5, 2.5).
    return Z_Vector{(float(c % columns) + 0.5f) * cell, (float(c / columns) + 0.5f) * cell, 0.0f, 1.0f};
  }
  // Every unit without a path gets one to a new goal.
  void Repath() {
    for (uint32_t i = 0; i < kUnits; ++i) {
      Unit& u = units[i];
      // A goal may have no route, so up to four are tried, each newly drawn. A unit that still has
      // no path sits out the tick and gets another chance at the next call.
      for (int k = 0; k < 4 && !u.path; ++k) u.CreatePath(u.position, Centre(Next()));
    }
  }
};

Valley& TheValley() {
  // Shared by both benchmarks: the second one starts from the positions and paths the first one
  // left.
  static Valley valley;
  return valley;
}

void FoldDigest(const Valley& v) {
  // Takes a value byte by byte, lowest first, with an xor and then a multiply, so the order of the
  // values matters as well as the values.
  auto mix = [](uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      g_digest ^= (value >> (8 * i)) & 0xFFu;
      g_digest *= 1099511628211ull;
    }
  };
  for (uint32_t i = 0; i < kUnits; ++i) {
    const Unit& u = v.units[i];
    // Floats enter by their bit pattern, so a difference in the last bit already changes the
    // digest.
    for (float f : {u.position.x, u.position.y, u.position.z, u.steer.velocity.x, u.steer.velocity.y})
      mix(std::bit_cast<uint32_t>(f));
    // The marker keeps a unit without a path apart from one whose path has no waypoints.
    mix(u.path ? u.path->WaypointCount() : 0xFFFFFFFFu);
  }
  // The tick count is global and runs on when the library calls the benchmark again with more
  // iterations, so the line is printed once, when the count reaches 64.
  if (++g_ticks == kDigestTicks)
    std::fprintf(stderr, "digest of the first %u ticks: %016llx\n", kDigestTicks,
                 static_cast<unsigned long long>(g_digest));
}

void BM_MovementTick(benchmark::State& state) {
  Valley& v = TheValley();
  for (auto _ : state) {
    g_now += 100;
    for (uint32_t i = 0; i < kUnits; ++i) {
      Unit& u = v.units[i];
      if (!u.path) continue;
      // Sets the steering velocity that MoveBy then applies, so the two cannot change places.
      u.FollowPath(false, false, false);
      u.MoveBy(Z_Vector{0.0f, 0.0f, 0.0f, 1.0f}, u.steer.velocity);
    }
    state.PauseTiming();
    // Folded before Repath, so the path lengths are those the tick itself left.
    if (g_ticks < kDigestTicks) FoldDigest(v);
    v.Repath();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kUnits);
}
BENCHMARK(BM_MovementTick)->Unit(benchmark::kMicrosecond);

void BM_PlainStraightMoveWithNeighbourScan(benchmark::State& state) {
  Valley& v = TheValley();
  std::vector<Z_Vector> at(kUnits);
  // Works on a copy, so the valley's own units stay where they are.
  for (uint32_t i = 0; i < kUnits; ++i) at[i] = v.units[i].position;
  std::vector<int32_t> near(kUnits);
  for (auto _ : state) {
    for (uint32_t i = 0; i < kUnits; ++i) {
      int32_t n = 0;
      for (uint32_t j = 0; j < kUnits; ++j) {
        const float dx = at[j].x - at[i].x, dy = at[j].y - at[i].y;
        // Counts others closer than 5, compared as squares: an offset of (3, 4) gives exactly 25
        // and is not counted. Positions change in place, so later units see the earlier ones
        // already moved.
        n += j != i && dx * dx + dy * dy < 25.0f ? 1 : 0;
      }
      near[i] = n;
      const Unit& u = v.units[i];
      const PathWaypoint* w = u.path ? u.path->First() : nullptr;
      if (!w) continue;
      const float dx = w->position.x - at[i].x, dy = w->position.y - at[i].y;
      const float d = std::sqrt(dx * dx + dy * dy);
      // Farther than one step, the offset is scaled to a length of 0.3: (3, 4) at distance 5 moves
      // by (0.18, 0.24). Otherwise the unit lands on the waypoint, which also avoids dividing by
      // zero. The waypoint is not used up, so a unit that has arrived stays there.
      if (d > kWalk) {
        at[i].x += dx * (kWalk / d);
        at[i].y += dy * (kWalk / d);
      } else {
        at[i].x = w->position.x;
        at[i].y = w->position.y;
      }
    }
    benchmark::DoNotOptimize(near.data());
    benchmark::DoNotOptimize(at.data());
  }
  state.SetItemsProcessed(state.iterations() * kUnits);
}
BENCHMARK(BM_PlainStraightMoveWithNeighbourScan)->Unit(benchmark::kMicrosecond);

}  // namespace
