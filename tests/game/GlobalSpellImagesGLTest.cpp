// Global spells in the demo battle as the game runs it, in a process of its
// own, headless on the GL device: player 0 scatters stones and raises a
// circle of orbiting rocks beside its start; the screenshots show both where
// the ground was bare, and the rocks move on between two shots.
//
// GlobalSpellImages.* runs GlobalSpellImagesRun.* in a child test program (a
// full start-up and shutdown would leave this process's engine state to the
// tests after it). The child keeps its screenshots in VORNS_SPELL_IMAGES_DIR
// when set.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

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
#include "game/AppMain.h"
#include "tests/game/ChildGameRun.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/CommandLine.h"
#include "game/CommandLineOptions.h"
#include "game/GameClock.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/StartUp.h"
#include "platform/AppWindow.h"
#include "platform/BaseFolder.h"
#include "powers/GlobalSpell.h"
#include "powers/GlobalSpellManager.h"
#include "render/Z_Rasterizer.h"
#include "scene/HandleLookups.h"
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

constexpr const char* kRunFlag = "VORNS_SPELL_IMAGES_RUN";
// The demo's scattered stone and orbiting rock (object types 16 and 17).
constexpr int32_t kStoneObject = 16, kRockObject = 17;


// ---- the parent ----

TEST(GlobalSpellImages, TheRockCircleAndTheScatteredStonesShowInTheDemoBattle) {
  childgame::RunInChildProgram(kRunFlag, "GlobalSpellImagesRun.*");
}

// ---- the child: the game in this process ----




class GlobalSpellImagesRun : public childgame::ChildGameTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_SPELL_IMAGES_DIR")) GTEST_SKIP() << "runs in a process of its own (GlobalSpellImages.*)";
  }


  // Game time passes by at least ms (frames and ticks at the game's pace).
  bool RunFor(uint32_t ms) {
    const uint32_t until = GameClock::Instance().gameTime + ms;
    return RunUntil([until] { return GameClock::Instance().gameTime >= until; });
  }
  static uint32_t CountObjects(int32_t type) {
    uint32_t n = 0;
    for (auto* node = ObjectManager::Instance().ActiveList().Head(); node; node = node->next)
      n += node->value->GetTypeId() == type && node->value->IsModelCreated() ? 1 : 0;
    return n;
  }
  static uint32_t CountObjectsInSet(int32_t type, int32_t set) {
    uint32_t n = 0;
    for (auto* node = ObjectManager::Instance().ActiveList().Head(); node; node = node->next) {
      Object& o = *node->value;
      n += o.GetTypeId() == type && o.IsModelCreated() && o.GetModelInstance()->GetAnimationSet() == set ? 1 : 0;
    }
    return n;
  }
  static bool Screen(const Z_Vector& world, int& x, int& y) {
    Z_Rasterizer::WorldToScreen(world, x, y);
    return true;
  }

};

TEST_F(GlobalSpellImagesRun, StonesAndRocksAppearBesidePlayer0sStart) {
  ASSERT_TRUE(StartDemoBattle(childgame::kShotWidth, childgame::kShotHeight));

  // Beside player 0's first unit, where its own sight reaches.
  UnitManager::Cursor cursor = nullptr;
  const Unit* first = UnitManager::GetFirstPlayerUnit(0, cursor);
  ASSERT_NE(first, nullptr);
  const Z_Vector stones{first->position.x + 8.0f, first->position.y, first->position.z, 1.0f};
  const Z_Vector rocks{first->position.x - 8.0f, first->position.y, first->position.z, 1.0f};
  GameCamera& camera = GameCamera::Instance();
  SetSteepView(40.0f);
  camera.SetTarget(first->position.x, first->position.y);
  ASSERT_TRUE(RunFor(300));
  const Shot before = TakeShot("spells-before");
  ASSERT_TRUE(before.Valid());

  // The casts as the cast command makes them, in the tick's order of things.
  ASSERT_NE(GlobalSpellManager::CastSpell(6, 0, stones, object_handle::kNone), nullptr);
  GlobalSpell* circle = GlobalSpellManager::CastSpell(8, 0, rocks, object_handle::kNone);
  ASSERT_NE(circle, nullptr);
  ASSERT_TRUE(RunFor(1000));
  EXPECT_EQ(CountObjects(kStoneObject), 64u) << "the stones are scattered, with models";
  EXPECT_EQ(CountObjects(kRockObject), 64u) << "the rocks stand, with models";
  const Shot cast = TakeShot("spells-cast");
  ASSERT_TRUE(cast.Valid());
  int x = 0, y = 0;
  Screen(stones, x, y);
  ASSERT_TRUE(cast.OnScreen(x, y));
  EXPECT_GT(DifferingAround(before, cast, x, y, 40), 200) << "the stones are drawn around " << x << "," << y;
  Screen(Z_Vector{rocks.x, rocks.y, rocks.z + 4.0f, 1.0f}, x, y);
  ASSERT_TRUE(cast.OnScreen(x, y));
  // Fewer pixels than the stones': where the bobbing rocks stand at the shot
  // depends on how many ticks the second ran (a loaded machine runs fewer).
  EXPECT_GT(DifferingAround(before, cast, x, y, 40), 120) << "the rocks are drawn around " << x << "," << y;
  // The rocks orbit on: the next shot differs around them, not around the stones.
  ASSERT_TRUE(RunFor(500));
  const Shot later = TakeShot("spells-later");
  ASSERT_TRUE(later.Valid());
  EXPECT_GT(DifferingAround(cast, later, x, y, 40), 50) << "the rocks moved";

  // The rocks tumble (set 7) on their way up and stand (set 0) at the top.
  EXPECT_GT(CountObjectsInSet(kRockObject, 7), 0u);
  EXPECT_TRUE(RunUntil([] { return CountObjectsInSet(kRockObject, 0) > 0; }, 20000)) << "a rock reaches the top";

  // The withering totem rises out of the ground (set 1, played once) and,
  // at the rise's end, stands (set 0) while it withers. (Its crumbling, set
  // 5, comes some ten game seconds later: longer than a drawn headless
  // battle runs here; the spell test follows it to the end.)
  const Z_Vector totemAt{first->position.x, first->position.y + 8.0f, first->position.z, 1.0f};
  GlobalSpell* totem = GlobalSpellManager::CastSpell(9, 0, totemAt, object_handle::kNone);
  ASSERT_NE(totem, nullptr);
  const ObjectHandle made = totem->created;
  std::vector<int32_t> sets;
  EXPECT_TRUE(RunUntil(
      [&] {
        Object* o = made == object_handle::kNone ? nullptr : GetObjectByHandle(made);
        if (!o || o->handle != made || !o->IsModelCreated()) return true;
        const int32_t set = o->GetModelInstance()->GetAnimationSet();
        if (sets.empty() || sets.back() != set) sets.push_back(set);
        return set == 0;
      },
      60000))
      << "the totem stands; game time " << GameClock::Instance().gameTime;
  EXPECT_EQ(sets, (std::vector<int32_t>{1, 0}));
  EXPECT_NE(GlobalSpellManager::FindRunning(9, 0), nullptr);
}

}  // namespace
