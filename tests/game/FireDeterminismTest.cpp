// Two processes burn the same seeded objects for 1,000 ticks and must agree bit
// for bit, although their view sides (local player, effect pool, a camera's
// generator) differ.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "buildings/PlayerManager.h"
#include "database/DatabaseRecords.h"
#include "effects/EffectManager.h"
#include "effects/EffectSystem.h"
#include "effects/EffectVisuals.h"
#include "effects/ProjectileManager.h"
#include "foundation/Z_ByteWriter.h"
#include "game/StartUp.h"
#include "hud/HudAlerts.h"
#include "scene/SynchronisedRandoms.h"
#include "tests/game/FireModelFixture.h"
#include "tests/scene/RunInChild.h"

namespace {

// None of these values is written into the result, so a byte that differs between two runs shows
// that one of them reached the simulation.
struct ViewSide {
  int32_t localPlayer;
  uint32_t effectPool;
  uint32_t cameraSeed;
};

// Sets up the process-wide state, burns six objects and serialises what the simulation holds at
// the end. It calls no shutdown for the managers it starts, so each run needs a process of its
// own.
std::vector<uint8_t> BurnScenario(const ViewSide& view) {
  EffectVisuals::Init(EffectVisuals::Capacities{view.effectPool});
  EffectManager::Init();
  ProjectileManager::Init();
  HudAlerts::Global().Reset();
  PlayerManager::SetLocalPlayerIndex(view.localPlayer);
  Z_Random camera;
  camera.Seed(view.cameraSeed);
  GameParametersRecord parameters;
  parameters.debrisPeriod = 1.5f;
  parameters.debrisDistanceMin = 2.0f;
  parameters.debrisDistanceMax = 9.0f;
  // The record is a local of this function, so the pointer is cleared again before the return.
  StartUpState::gameParameters = &parameters;

  // Seeding comes before BuildFirePoints, which draws the points' thresholds from the general
  // generator.
  SynchronisedRandoms::Seed(0x5EED);
  firefix::Models models({0x100, 0x40, 0x80, 0x40, 0x140, 0x40});
  constexpr int kObjects = 6;
  firefix::Burnable objects[kObjects];
  Z_ModelInstance instances[kObjects];
  for (int i = 0; i < kObjects; ++i) {
    firefix::Burnable& o = objects[i];
    o.InitHandle(uint32_t(i), object_handle::kMapObject);
    o.ActivateHandle();
    o.owner = i;
    o.position = {10.0f * float(i), 3.0f * float(i), 0.5f, 1};
    o.rotation = {0.9238795f, 0, 0, 0.38268343f};
    // Each object gets its own first threshold and decay, so the fires neither start throwing
    // debris nor die out in step.
    o.t1 = 0.1f + 0.05f * float(i);
    o.decay = 0.7f + 0.1f * float(i);
    o.maximum = 12.0f;
    models.Make(instances[i]);
    o.model = &instances[i];
    o.BuildFirePoints();
  }
  for (uint32_t tick = 0; tick < 1000; ++tick) {
    // Each object is lit again every 240 ticks. 25 less resistance 1 is 24, which the maximum cuts
    // to 12; at a decay of 0.7 a second and a tenth of a second per tick, that burns out after
    // about 171 ticks.
    if (tick % 40 == 0) objects[(tick / 40) % kObjects].AddFire(int32_t(tick % 7), 25.0f, 1000, true);
    camera.Next();  // view code draws its own numbers
    for (firefix::Burnable& o : objects) {
      o.UpdateFire();
      o.LaunchBurningDebris(tick * 100, 1 + tick % 3);
    }
    EffectManager::UpdateEffects(tick * 100);
  }

  Z_ByteWriter w;
  // The launch count must stay the first value written, because the test copies it back from the
  // front of the bytes.
  w.WriteU64(ProjectileManager::LaunchCount());
  for (const firefix::Burnable& o : objects) {
    w.WriteF32(o.GetFireValue());
    w.WriteI32(o.GetFireSetter());
    w.WriteF32(o.health);
    w.WriteU32(o.GetLastDebrisTime());
    w.WriteU32(o.GetDebrisInterval());
    for (uint32_t i = 0; i < o.GetFirePointCount(); ++i) {
      w.WriteF32(o.GetFirePoints()[i].startFraction);
      w.WriteF32(o.GetFirePoints()[i].endFraction);
    }
  }
  for (const ProjectileLaunch& l : ProjectileManager::Launches()) {
    w.WriteI32(l.type);
    w.WriteU32(l.sourceObject);
    for (const Z_Vector* v : {&l.source, &l.target}) {
      w.WriteF32(v->x);
      w.WriteF32(v->y);
      w.WriteF32(v->z);
    }
  }
  // The draw count and the raw state together expose an extra or missing draw even if no object
  // shows its effect yet.
  auto state = [&](const Z_Random& r) {
    w.WriteU32(r.DrawCount());
    w.WriteBytes(r.State(), sizeof(uint32_t) * Z_Random::kStateWords);
  };
  state(SynchronisedRandoms::General());
  for (int n = 0; n < SynchronisedRandoms::kPurposeCount; ++n) state(*SynchronisedRandoms::PurposeAt(n));
  StartUpState::gameParameters = nullptr;
  return w.Bytes();
}

// Runs the scenario in a child process and returns what it wrote.
std::vector<uint8_t> InChild(const ViewSide& view) {
  return RunInChild([&view] { return BurnScenario(view); });
}

TEST(FireDeterminism, TwoProcessesBurnAlikeForAThousandTicks) {
  const std::vector<uint8_t> a = InChild({0, 4, 1});
  const std::vector<uint8_t> b = InChild({3, 1000, 99});
  // Two empty results would compare as equal, so they are ruled out first; the equal sizes then
  // keep memcmp within both buffers.
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size()), 0);
  uint64_t launches = 0;
  std::memcpy(&launches, a.data(), sizeof launches);
  EXPECT_GT(launches, 100u);  // the scenario really burns and throws debris
}

}  // namespace
