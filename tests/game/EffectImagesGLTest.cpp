// The demo battle's effects as the game draws them, in a process of its own,
// headless on the GL device: the dust the units' animation events raise at
// their feet shows in a screenshot and is missing from the same view drawn
// without the effect passes; unloading the battle gives every pooled effect,
// emitter and particle back, and loading it again starts the placed effects
// as the first load did.
//
// EffectImages.* runs EffectImagesRun.* in a child test program (a full
// start-up and shutdown would leave this process's engine state to the tests
// after it). The child keeps its screenshots in VORNS_EFFECT_IMAGES_DIR when
// set.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "control/GameCamera.h"
#include "tests/game/GameCameraView.h"
#include "effects/EffectInstance.h"
#include "effects/EffectManager.h"
#include "effects/EffectVisuals.h"
#include "game/AppMain.h"
#include "tests/game/BattleFreeze.h"
#include "tests/game/ChildGameRun.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/CommandLine.h"
#include "game/CommandLineOptions.h"
#include "hud/InGameInterface.h"
#include "game/GameFrame.h"
#include "game/StartUp.h"
#include "platform/AppWindow.h"
#include "platform/BaseFolder.h"
#include "render/Z_Rasterizer.h"
#include "scene/ObjectHandle.h"
#include "tools/kit/KitEffect.h"
#include "tools/kit/KitMap.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using childgame::BinaryDir;
using childgame::ChannelDistance;
using childgame::DifferingAround;
using childgame::Shot;

constexpr const char* kRunFlag = "VORNS_EFFECT_IMAGES_RUN";


// ---- the parent ----

TEST(EffectImages, TheDemoBattleDrawsItsEffectsAndGivesTheirPoolsBack) {
  childgame::RunInChildProgram(kRunFlag, "EffectImagesRun.*");
}

// ---- the child: the game in this process ----



// What the effect pools hold free.
struct PoolCounts {
  uint32_t effects, emitters, subEmitters, sprites, lights, trails, trailNodes, instances, pooled;
  static PoolCounts Now() {
    using namespace EffectVisuals;
    return {FreeEffectCount(),
            FreeEmitterCount(),
            FreeSubEmitterCount(),
            FreeSpriteCount(),
            FreeLightCount(),
            FreeTrailCount(),
            FreeTrailNodeCount(),
            EffectManager::kInstanceCount - EffectManager::ActiveCount(),
            EffectManager::kPooledCount - EffectManager::PooledActiveCount()};
  }
  bool operator==(const PoolCounts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PoolCounts& c) {
  return out << "effects " << c.effects << ", emitters " << c.emitters << ", sub-emitters " << c.subEmitters
             << ", sprites " << c.sprites << ", lights " << c.lights << ", trails " << c.trails << ", nodes "
             << c.trailNodes << ", instances " << c.instances << " and " << c.pooled;
}

class EffectImagesRun : public childgame::ChildGameTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_EFFECT_IMAGES_DIR")) GTEST_SKIP() << "runs in a process of its own (EffectImages.*)";
  }
  void TearDown() override {
    GameFrame::effectPasses = 1;
    ChildGameTest::TearDown();
  }

  // The placed effects whose instances play, by name.
  static std::vector<std::string> PlayingPlacements() {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < EffectManager::PlacementCount(); ++i) {
      const EffectManager::Placement* p = EffectManager::GetPlacement(i);
      if (p && p->instance != object_handle::kNone) names.push_back(p->name.GetNarrow());
    }
    return names;
  }

};

TEST_F(EffectImagesRun, DustDrawsAtTheUnitsFeetAndTheReloadGivesThePoolsBack) {
  const char* argv[] = {"vorns", "-map", "Demo.ksv"};
  ProgramCommandLine().Set(3, argv);
  ASSERT_TRUE(UseScreenMode(childgame::kShotWidth, childgame::kShotHeight));
  void* window = platform::AppWindow::Create("Kestrovar", 640, 480);
  ASSERT_NE(window, nullptr);
  Application& app = Application::Instance();
  app.window = window;
  app.hasFocus = app.active = app.foreground = 1;
  started_ = true;
  ASSERT_TRUE(RunStartUp(window));
  const PoolCounts unused = PoolCounts::Now();
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateBattle; }, 120000)) << "the battle loads";
  // Nothing has been drawn or updated yet: only the load's effects play.
  const PoolCounts loaded = PoolCounts::Now();
  const std::vector<std::string> placed = PlayingPlacements();
  ASSERT_EQ(placed.size(), 2u) << "the flame and the fountain play";
  EXPECT_NE(loaded, unused);

  // ---- dust at the units' feet, with and without the effect passes ----
  // The demo's soldiers fight by the fountain; their animation events raise
  // dust where they stand.
  const EffectManager::Placement* fountain = EffectManager::GetPlacement(1);
  ASSERT_NE(fountain, nullptr);
  // The console stays out of the shots: dust raised low on the screen would
  // fall under its band.
  InGameInterface::SuspendHud();
  GameCamera& camera = GameCamera::Instance();
  SetSteepView(20.0f);
  camera.SetTarget(fountain->position.x, fountain->position.y - 2.0f);
  Z_Vector dust{};
  const auto dustAtFeet = [&] {
    for (uint32_t i = 0; i < EffectManager::kSlotCount; ++i) {
      const EffectInstance* e = EffectManager::GetInstance(i);
      if (!e || !e->IsActive() || e->IsNotRunning() || e->GetEffectType() != int32_t(kit::kDemoDust)) continue;
      // Only dust in the view: the computer player's units raise dust far
      // off as well.
      if (std::hypot(e->position.x - fountain->position.x, e->position.y - fountain->position.y) > 12.0f) continue;
      for (int32_t u = 0; u < UnitManager::kSlotCount; ++u) {
        const Unit* unit = UnitManager::GetUnitSlot(u);
        if (!unit || object_handle::IsInactive(unit->GetHandle())) continue;
        const Z_Vector& p = unit->position;
        if (std::hypot(e->position.x - p.x, e->position.y - p.y) < 1.5f && std::fabs(e->position.z - p.z) < 1.5f) {
          dust = e->position;
          return true;
        }
      }
    }
    return false;
  };
  // What changes on its own between the frames is what the two frames
  // without the effects tell apart (nothing, while the clock stands still); a
  // puff may have faded by the time it does, or stand behind a unit, so
  // puffs are tried until one is clear (up to 19 tries on two loaded cores).
  int best = -1000000, moved = 0, particles = 0, x = 0, y = 0;
  for (int attempt = 0; attempt < 64 && best <= 20; ++attempt) {
    ASSERT_TRUE(RunUntil(dustAtFeet)) << "dust by a unit's feet";
    // The battle's clock stands still over the three shots, so the units
    // drawn in them stand still too (on loaded cores a shot could fall
    // several ticks after the last, and their swings hid every puff).
    // A puff's particles come with the frames after its start.
    ASSERT_TRUE(Frames(2));
    childgame::HoldTicks([&] { Frames(1); }, 2);
    if (!dustAtFeet()) {
      childgame::ReleaseTicks();
      continue;
    }
    GameFrame::effectPasses = 0;
    const Shot before = TakeShot("dust-without-effects");
    GameFrame::effectPasses = 1;
    const Shot with = TakeShot("dust-with-effects");
    GameFrame::effectPasses = 0;
    const Shot after = TakeShot("dust-without-effects-again");
    GameFrame::effectPasses = 1;
    childgame::ReleaseTicks();
    ASSERT_TRUE(before.Valid() && with.Valid() && after.Valid());
    int sx = 0, sy = 0;
    Z_Rasterizer::WorldToScreen(Z_Vector{dust.x, dust.y, dust.z + 0.5f, 1.0f}, sx, sy);
    if (!with.OnScreen(sx, sy)) continue;
    const int m = DifferingAround(before, after, sx, sy, 24);
    const int p = std::min(DifferingAround(before, with, sx, sy, 24), DifferingAround(with, after, sx, sy, 24));
    if (p - m > best) {
      best = p - m;
      moved = m;
      particles = p;
      x = sx;
      y = sy;
    }
  }
  EXPECT_GT(particles, moved + 20) << "the dust is drawn around " << x << "," << y << " (" << moved
                                   << " pixels change without it)";

  // ---- unloading gives every pool back; loading again starts the same ----
  UnloadBattle();
  EXPECT_EQ(PoolCounts::Now(), unused) << "after the unload";
  app.SetState(kStateBattleStart);
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateBattle; }, 120000)) << "the battle loads again";
  EXPECT_EQ(PoolCounts::Now(), loaded) << "after the second load";
  EXPECT_EQ(PlayingPlacements(), placed);
}

}  // namespace
