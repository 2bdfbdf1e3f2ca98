// The demo battle's shots as the game draws them, in a process of its own,
// headless on the GL device: a shot in flight shows in a screenshot and is
// missing from the same view drawn without the projectiles; the units shot
// at lose health; records of finished shots return to the free list.
//
// ProjectileImages.* runs ProjectileImagesRun.* in a child test program. The
// child keeps its screenshots in VORNS_PROJECTILE_IMAGES_DIR when set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "control/GameCamera.h"
#include "tests/game/GameCameraView.h"
#include "effects/ProjectileInstance.h"
#include "effects/ProjectileManager.h"
#include "effects/ProjectileRecord.h"
#include "foundation/Z_Matrix.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "render/Z_Rasterizer.h"
#include "scene/HandleLookups.h"
#include "tests/game/ChildGameRun.h"
#include "units/Unit.h"

namespace {

using childgame::DifferingAround;
using childgame::Shot;

constexpr const char* kRunFlag = "VORNS_PROJECTILE_IMAGES_RUN";

TEST(ProjectileImages, TheDemoBattlesShotsFlyHitAndGiveTheirRecordsBack) {
  // Alone it takes seconds, but beside other software-rendered games its slow
  // frames can miss every shot in flight: it runs as the CTest entry
  // projectile_images (label long), one test at a time.
  if (!std::getenv("VORNS_LONG_GAME_TESTS")) GTEST_SKIP() << "runs as the CTest entry projectile_images";
  // Slow motion on a loaded machine takes a while: a longer bound.
  childgame::RunInChildProgram(kRunFlag, "ProjectileImagesRun.*", 420000);
}

class ProjectileImagesRun : public childgame::ChildGameTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_PROJECTILE_IMAGES_DIR"))
      GTEST_SKIP() << "runs in a process of its own (ProjectileImages.*)";
  }
  void TearDown() override {
    GameFrame::projectilePasses = 1;
    GameClock::Instance().renderTime.frozen = 0;
    ChildGameTest::TearDown();
  }

  // A live shot that has left its shooter (a tower's shot starts inside the
  // tower), not yet struck and not under the local player's fog, its record
  // index; -1 for none.
  static int32_t FlyingShot() {
    for (uint32_t i = 0; i < ProjectileManager::kRecordCount; ++i) {
      const ProjectileRecord* r = ProjectileManager::FindLiveRecord(int32_t(i));
      if (r && r->engine && r->engine->link && r->engine->link->visible && !r->finished && r->engine->hitCount == 0 &&
          r->engine->age >= 250)
        return int32_t(i);
    }
    return -1;
  }
  static bool ShownAt(int32_t record, Z_Vector& out) {
    Z_Matrix m;
    if (!ProjectileManager::ProjectileMatrix(record, m)) return false;
    out = Z_Vector{m.m[3][0], m.m[3][1], m.m[3][2], 1.0f};
    return true;
  }
};

TEST_F(ProjectileImagesRun, ShotsShowInFlightHurtTheirTargetsAndEnd) {
  ASSERT_TRUE(StartDemoBattle(childgame::kShotWidth, childgame::kShotHeight));
  ASSERT_TRUE(RunUntil([] { return FlyingShot() >= 0; }, 120000)) << "a shot flies";

  // ---- a shot in flight, with and without the projectiles drawn ----
  // The camera follows a flying shot; what changes on its own between the
  // frames is what the two frames without the projectiles tell apart. No
  // tick falls due while the render time is frozen (frames still draw), so
  // however slow a loaded machine's frames, the shot holds still in the air
  // for its three frames.
  GameCamera& camera = GameCamera::Instance();
  SetSteepView(20.0f);
  RenderTime& render = GameClock::Instance().renderTime;
  int best = -1000000, moved = 0, shown = 0, x = 0, y = 0;
  int tried = 0;
  for (int attempt = 0; attempt < 12 && best <= 10; ++attempt) {
    int32_t shot = -1;
    ASSERT_TRUE(RunUntil([&] { return (shot = FlyingShot()) >= 0; }, 60000)) << "a shot flies";
    Z_Vector at{};
    if (!ShownAt(shot, at)) continue;
    render.frozen = 1;
    camera.SetTarget(at.x, at.y);
    GameFrame::projectilePasses = 0;
    const Shot before = TakeShot("shot-without-projectiles");
    GameFrame::projectilePasses = 1;
    const Shot with = TakeShot("shot-with-projectiles");
    // Where the shot was drawn in that frame, under that frame's view.
    const ProjectileRecord* r = ProjectileManager::FindLiveRecord(shot);
    const bool still = r && r->engine && r->engine->hitCount == 0 && ShownAt(shot, at);
    int sx = 0, sy = 0;
    Z_Rasterizer::WorldToScreen(Z_Vector{at.x, at.y, at.z + 0.5f, 1.0f}, sx, sy);
    GameFrame::projectilePasses = 0;
    const Shot after = TakeShot("shot-without-projectiles-again");
    GameFrame::projectilePasses = 1;
    render.frozen = 0;
    ASSERT_TRUE(before.Valid() && with.Valid() && after.Valid());
    if (!still || !with.OnScreen(sx, sy)) continue;
    ++tried;
    const int m = DifferingAround(before, after, sx, sy, 40);
    const int p = std::min(DifferingAround(before, with, sx, sy, 40), DifferingAround(with, after, sx, sy, 40));
    if (p - m > best) {
      best = p - m;
      moved = m;
      shown = p;
      x = sx;
      y = sy;
    }
  }
  EXPECT_GT(shown, moved + 10) << "the shot is drawn around " << x << "," << y << " (" << moved
                               << " pixels change without it; " << tried << " shots compared)";

  // ---- the units shot at lose health; finished records come back ----
  struct Watched {
    ObjectHandle unit;
    float health;
  };
  std::vector<Watched> watched;
  const auto noteTargets = [&] {
    for (uint32_t i = 0; i < ProjectileManager::kRecordCount; ++i) {
      const ProjectileRecord* r = ProjectileManager::FindLiveRecord(int32_t(i));
      if (!r || !r->engine) continue;
      const ObjectHandle target = ObjectHandle(r->engine->targetHandle);
      const Unit* u = GetUnitByHandle(target);
      if (!u || u->IsDeadOrDying()) continue;
      if (std::none_of(watched.begin(), watched.end(), [&](const Watched& w) { return w.unit == target; }))
        watched.push_back({target, u->GetHealth()});
    }
  };
  const auto oneHurt = [&] {
    noteTargets();
    for (const Watched& w : watched) {
      const Unit* u = GetUnitByHandle(w.unit);
      if (!u || u->GetHealth() < w.health) return true;
    }
    return false;
  };
  EXPECT_TRUE(RunUntil(oneHurt, 60000)) << "a unit shot at loses health (" << watched.size() << " watched)";
  std::vector<std::pair<int32_t, const ProjectileInstance*>> live;
  for (uint32_t i = 0; i < ProjectileManager::kRecordCount; ++i)
    if (const ProjectileRecord* r = ProjectileManager::FindLiveRecord(int32_t(i)); r && r->engine)
      live.push_back({int32_t(i), r->engine});
  ASSERT_FALSE(live.empty());
  EXPECT_TRUE(RunUntil(
      [&] {
        for (const auto& [index, engine] : live) {
          const ProjectileRecord* r = ProjectileManager::FindLiveRecord(index);
          if (!r || r->engine != engine) return true;
        }
        return false;
      },
      60000))
      << "a shot's record is freed";
  EXPECT_EQ(ProjectileManager::FreeCount() + ProjectileManager::LiveCount(), ProjectileManager::kRecordCount);
}

}  // namespace
