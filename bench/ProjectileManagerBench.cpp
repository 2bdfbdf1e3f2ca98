// The projectile manager's tick with 1,000 live shots among 500 units on a
// 512 x 512 map: the game's hit tests through the unit index, against a
// baseline in the same run that tests every shot's step against every unit's
// box.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "database/Database.h"
#include "effects/ProjectileEngine.h"
#include "effects/ProjectileInstance.h"
#include "effects/ProjectileManager.h"
#include "effects/ProjectileTypeTable.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_AxisBox.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_String.h"
#include "game/ProjectileGameRules.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitProjectile.h"
#include "tools/kit/QvxWriter.h"
#include "units/Unit.h"

namespace {

constexpr uint32_t kUnits = 500;
constexpr uint32_t kShots = 1000;
constexpr float kMap = 512.0f;
// The clock advances by this much per tick, so one set of shots flies for about 40 * 100 = 4,000
// before it is launched again.
constexpr uint32_t kTick = 100;
// Shots are launched again after this many ticks, so they stay among the units.
constexpr uint32_t kRelaunch = 40;

// The units, weapon table and projectile archive shared by both benchmarks. The flag ready turns
// true only at the end of the constructor; if the temporary folder or the archive cannot be
// written it stays false, and Run reports an error instead of measuring.
struct Battle {
  // The array is allocated once and not resized, so the units keep the addresses under which they
  // are registered as a handle pool and indexed.
  std::unique_ptr<Unit[]> units = std::make_unique<Unit[]>(kUnits);
  bool ready = false;

  Battle() {
    kit::KitDatabase db;
    auto& weapon = db.Add<29>();
    weapon.projectile = 0;
    weapon.alternateProjectile = -1;
    const std::vector<uint8_t> bytes = db.TableBytes(29);
    Database::Instance().ReadTable(29, bytes.data(), bytes.size());
    SpatialIndexes::SizeForMap(kMap, kMap);
    RegisterHandlePoolArray(object_handle::kUnit, units.get(), kUnits);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> where(1.0f, kMap - 1.0f);
    for (uint32_t i = 0; i < kUnits; ++i) {
      Unit& u = units[i];
      // The same i is the unit's place in the array, its handle slot and its number in the unit
      // index, so the three must stay in step.
      u.InitHandle(i, object_handle::kUnit);
      u.ActivateHandle();
      u.SetOwner(2);
      // With little health, units could die during the run and later ticks would have fewer
      // targets to test.
      u.SetHealth(1e9f);
      u.position = u.previousPosition = {where(rng), where(rng), 0.0f, 1.0f};
      u.footprintHalfExtents = {0.5f, 0.5f, 1.0f, 1.0f};
      // Position and extents are set before the insertion, so the index receives the unit's final
      // bounds.
      SpatialIndexes::Get(SpatialIndexes::kUnits).Insert(u, i);
    }
    char folder[] = "/tmp/vorns-projectile-manager-bench-XXXXXX";
    if (!mkdtemp(folder)) return;
    const std::string path = std::string(folder) + "/Projectiles.QVX";
    kit::ProjectileDesc d;
    d.lifetime = 3600000;
    kit::ProjectileMotionDesc m;
    m.mode = 1;
    m.speed[0] = 10.0f;
    d.motion = {m};
    d.hitLimit[0] = 100;  // they fly on through what they strike
    d.defaultImpact.mode = 4;
    kit::QvxWriter w;
    w.Add(u"", u"shot.proj", kit::BuildProjectile(d), false);
    std::string error;
    if (!w.WriteFile(path, error)) return;
    const Z_Archive::Handle archive = Z_Archive::Open(Z_String(path.c_str()), true);
    ProjectileTypeTable::Init(ProjectileTypeTable::kTypeCount, Z_Archive::FromHandle(archive));
    SynchronisedRandoms::Seed(3);
    ProjectileManager::Init(nullptr, &SynchronisedRandoms::General());
    ready = true;
  }

  // Ends the previous set and launches a new one. The generator is seeded afresh on each call, so
  // every set has the same starts and targets, in the baseline run too.
  void Launch(uint32_t time) {
    ProjectileManager::EndBattle();
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> where(20.0f, kMap - 20.0f), turn(-10.0f, 10.0f);
    for (uint32_t i = 0; i < kShots; ++i) {
      // Starts keep 20 units from the edge and targets lie at most 10 away on each axis, so a
      // start at x 20 aims no lower than x 10.
      const Z_Vector from{where(rng), where(rng), 1.0f, 1.0f};
      const Z_Vector to{from.x + turn(rng), from.y + turn(rng), 1.0f, 1.0f};
      ProjectileManager::LaunchProjectile(nullptr, 0, to, from, 1, 0.0f, 0.0f, time, false, false);
    }
  }
};

Battle& TheBattle() {
  static Battle battle;
  return battle;
}

// Every step against every unit's box.
void TestEveryUnit(ProjectileInstance& p) {
  Battle& b = TheBattle();
  Z_Vector from{}, to{};
  p.CollisionSegment(from, to);
  for (uint32_t i = 0; i < kUnits; ++i) {
    Z_AxisBox box;
    b.units[i].GetBounds(box);
    // Lifts the box by half its height: one centred at z 0 with a half height of 1 then spans 0 to
    // 2, and a shot at height 1 meets its middle.
    box.centre.z += box.halfExtents.z;
    Z_OrientedBox turned;
    turned.SetCentreAndExtents(box.centre, box.halfExtents);
    Z_Vector at{};
    // The first unit hit in array order ends the scan, even if another lies nearer along the step.
    // A shot that hits nothing costs all 500 tests.
    if (turned.IntersectSegment(from, to, at, false)) {
      p.struck = 1;
      p.targetHandle = int32_t(b.units[i].handle);
      return;
    }
  }
}

void Run(benchmark::State& state, bool baseline) {
  Battle& b = TheBattle();
  if (!b.ready) return state.SkipWithError("no projectile archive");
  ProjectileGameRules::Install();
  // Replaced after Install so that this test is the one in force, while the other rules stay the
  // same for both runs.
  if (baseline) ProjectileEngine::Hooks().testObjectHit = TestEveryUnit;
  uint32_t time = 1000, ticks = 0;
  b.Launch(time);
  for (auto _ : state) {
    // The count rises before the check, so the first set flies 39 ticks and each later one 40.
    // Launching is kept out of the measured time.
    if (++ticks % kRelaunch == 0) {
      state.PauseTiming();
      b.Launch(time);
      state.ResumeTiming();
    }
    time += kTick;
    ProjectileManager::Tick(time);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kShots);
  // Pairs with the Install above, so the baseline's hit test is not meant to outlive its run.
  ProjectileGameRules::Uninstall();
}

void BM_ProjectileManagerTick(benchmark::State& state) { Run(state, false); }
void BM_ProjectileManagerTickEveryUnit(benchmark::State& state) { Run(state, true); }

}  // namespace

BENCHMARK(BM_ProjectileManagerTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProjectileManagerTickEveryUnit)->Unit(benchmark::kMicrosecond);
