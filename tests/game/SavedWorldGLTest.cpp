// The world block through F5 and F9 in the running demo battle: paused with a
// sun change under way and a growing corruption epicentre, the screen after
// the quick load is the screen before the quick save, though the battle ran
// on (the change went further, the epicentre grew) between the two; and the
// world block, written again before the first tick after the load, is the
// bytes that were read.
//
// SavedWorldGame.* runs SavedWorldRun.* in a child test program.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "buildings/CorruptionManager.h"
#include "buildings/PlayerManager.h"
#include "control/GameCamera.h"
#include "game/Application.h"
#include "game/FogOfWar.h"
#include "game/GameFrame.h"
#include "game/GameUnitView.h"
#include "game/GroundDecal.h"
#include "game/GroundDecalPool.h"
#include "net/GamePause.h"
#include "save/SaveGame.h"
#include "terrain/TimeOfDay.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/ChildGameRun.h"

namespace saved_world_game_test {

constexpr const char* kRunFlag = "VORNS_SAVED_WORLD_RUN";
std::vector<std::string> g_compared;

TEST(SavedWorldGame, ASunChangeAndAGrowingEpicentreLookTheSameAfterTheQuickLoad) {
  childgame::RunInChildProgram(kRunFlag, "SavedWorldRun.PausedSunChangeAndEpicentre");
}

TEST(SavedWorldGame, TheUnitsGroundRingsComeBackInTheirSlotsWithTheQuickLoad) {
  childgame::RunInChildProgram(kRunFlag, "SavedWorldRun.UnitRings");
}

class SavedWorldRun : public childgame::ChildGameTest, protected SdlInputDriver {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_SAVED_WORLD_DIR"))
      GTEST_SKIP() << "runs in a process of its own (SavedWorldGame.*)";
  }
  void Deliver() override {
    const uint32_t until = GameFrame::framesDrawn + 1;
    RunUntil([until] { return GameFrame::framesDrawn >= until; }, 60000);
  }
  // The units and buildings are still made again from the map by the load
  // (their blocks are not read yet) and the units walk: the demo draws them
  // as plain red, blue and white blocks, which the comparison leaves out.
  static bool Placed(uint32_t pixel) {
    return childgame::Leans(pixel, 0xFF0000) || childgame::Leans(pixel, 0x0000FF) ||
           childgame::ChannelDistance(pixel, 0xFFFFFF) < 56;
  }
  bool DrawFrames(uint32_t n) {
    const uint32_t until = GameFrame::framesDrawn + n;
    return RunUntil([until] { return GameFrame::framesDrawn >= until; }, 60000);
  }
  // The ground decals in the pool's active order, by handle.
  static std::vector<uint32_t> ActiveDecals() {
    std::vector<uint32_t> out;
    for (auto* n = GroundDecalPool::Global().ActiveList().Head(); n; n = n->next)
      out.push_back(static_cast<const GroundDecal*>(n->value)->scene.GetHandle());
    return out;
  }
  // The active decals of the given decal types.
  static std::vector<uint32_t> ActiveDecalsOf(const std::set<int32_t>& types) {
    std::vector<uint32_t> out;
    for (auto* n = GroundDecalPool::Global().ActiveList().Head(); n; n = n->next) {
      const GroundDecal* d = static_cast<const GroundDecal*>(n->value);
      if (types.count(d->type)) out.push_back(d->scene.GetHandle());
    }
    return out;
  }
  // Each live unit's ground ring, by the unit's handle.
  static std::map<uint32_t, uint32_t> Rings() {
    std::map<uint32_t, uint32_t> out;
    for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next)
      if (const GroundDecal* ring = GameUnitView::GroundDecalOf(*n->value))
        out[n->value->handle] = ring->scene.GetHandle();
    return out;
  }
  static int Sum(uint32_t pixel) { return int(pixel >> 16 & 255) + int(pixel >> 8 & 255) + int(pixel & 255); }
  static bool Black(uint32_t pixel) { return childgame::ChannelDistance(pixel, 0) < 24; }
  // Over the screen, leaving out the placed things: the median change of
  // the lit (not black) pixels' brightness, the three channels summed (the
  // sun's change shifts the whole ground a little, where a unit that walked
  // changes a few pixels a lot); and the pixels black in one shot and not the
  // other (the corrupted ground is black).
  struct Change {
    int median = 0, black = 0;
  };
  static Change Changed(const childgame::Shot& a, const childgame::Shot& b) {
    Change c;
    std::vector<int> counts(2 * 765 + 1, 0);
    int lit = 0;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) {
        const uint32_t p = a.Pixel(x, y), q = b.Pixel(x, y);
        if (Placed(p) || Placed(q)) continue;
        c.black += Black(p) != Black(q);
        if (Black(p)) continue;
        ++counts[size_t(Sum(q) - Sum(p) + 765)];
        ++lit;
      }
    for (int seen = 0, i = 0; i < int(counts.size()); ++i)
      if ((seen += counts[size_t(i)]) * 2 >= lit) {
        c.median = i - 765;
        break;
      }
    return c;
  }
};

TEST_F(SavedWorldRun, PausedSunChangeAndEpicentre) {
  ASSERT_TRUE(StartDemoBattle());
  window_ = Application::Instance().window;
  Application& app = Application::Instance();
  ASSERT_TRUE(TickFor(200));
  ASSERT_TRUE(TimeOfDay::IsStarted()) << "the demo battle starts the sun";
  ASSERT_TRUE(CorruptionManager::IsCreated());
  Player* me = PlayerManager::GetLocalPlayer();
  ASSERT_TRUE(me);
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  // A quarter of the map in from its corner farthest from the local start,
  // where no unit walks in these seconds: shown to the local player, looked
  // at, and corrupted from a growing epicentre; the sun goes dark and red
  // over a minute.
  FogOfWar& fog = FogOfWar::Instance();
  const float width = float(fog.VertsX() - 1) * fog.Spacing(), height = float(fog.VertsY() - 1) * fog.Spacing();
  const float x = me->startPosition.x < width / 2 ? width * 0.75f : width * 0.25f;
  const float y = me->startPosition.y < height / 2 ? height * 0.75f : height * 0.25f;
  fog.AddRevealArea(local, x, y, 12.0f * fog.Spacing());
  GameCamera::Instance().SetTarget(x, y);
  const uint32_t now = GameClock::Instance().gameTime;
  TimeOfDay::ChangeSunLightOverTime(0.1f, 0xFF802020, 0.1f, 0xFF802020, 60000, now);
  ASSERT_TRUE(CorruptionManager::CreateEpicentre(x, y, false, now));
  ASSERT_TRUE(TickFor(8000));
  ASSERT_GT(TimeOfDay::ChangeRemaining(), 0u) << "the change is under way";
  ASSERT_TRUE(CorruptionManager::IsShownCorruptedAt(x, y));
  // Epicentres come and gone leave the free ids in an order of their own
  // (here the fresh one turned round): the load keeps it, so the next
  // epicentre takes the id it would have taken.
  auto freeIds = [] {
    std::vector<uint32_t> ids(CorruptionManager::kPoolSize);
    ids.resize(CorruptionManager::EpicentreIds(false, ids.data(), uint32_t(ids.size())));
    return ids;
  };
  std::vector<uint32_t> turned = freeIds();
  std::reverse(turned.begin(), turned.end());
  ASSERT_TRUE(CorruptionManager::OrderFreeEpicentres(turned.data(), uint32_t(turned.size())));
  const uint64_t corruption = CorruptionManager::SimulationHash();
  const uint32_t remaining = TimeOfDay::ChangeRemaining();
  GamePause::SetPaused(true);
  const childgame::Shot before = TakeShot("before");
  ASSERT_TRUE(before.Valid());

  SaveGame::KeepLoadedBytes();
  Key(SDL_SCANCODE_F5);
  ASSERT_TRUE(RunUntil([&] { return QuickSaveWritten(); }, 20000)) << "F5 quick-saves";
  // The battle runs on: the sun darkens further and the epicentre grows.
  GamePause::SetPaused(false);
  ASSERT_TRUE(TickFor(8000));
  GamePause::SetPaused(true);
  ASSERT_NE(TimeOfDay::ChangeRemaining(), remaining);
  ASSERT_NE(CorruptionManager::SimulationHash(), corruption);
  const childgame::Shot later = TakeShot("later");
  ASSERT_TRUE(later.Valid());

  Key(SDL_SCANCODE_F9);
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateReloadBattle || app.state != kStateBattle; }, 20000));
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateBattle && !SaveGame::IsLoading(); }, 120000))
      << SaveGame::LastLoadFailure();
  ASSERT_TRUE(SaveGame::HoldsLoadedBytes()) << "no tick ran after the load yet";
  g_compared.clear();
  SaveGame::CompareLoadedBlocks([](const char* text) { g_compared.emplace_back(text); });
  std::string lines;
  for (const std::string& l : g_compared) lines += l + "\n";
  EXPECT_NE(lines.find("block 1 same\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("continuity record same\n"), std::string::npos) << lines;
  EXPECT_EQ(freeIds(), turned);
  EXPECT_EQ(TimeOfDay::ChangeRemaining(), remaining);
  EXPECT_EQ(CorruptionManager::SimulationHash(), corruption);

  // The camera is not in the saved game yet: it looks at the same place.
  GameCamera::Instance().SetTarget(x, y);
  GamePause::SetPaused(true);
  const childgame::Shot after = TakeShot("after");
  ASSERT_TRUE(after.Valid());
  ASSERT_EQ(after.width, before.width);
  ASSERT_EQ(after.height, before.height);
  const int pixels = before.width * before.height;
  const Change ranOn = Changed(before, later), loaded = Changed(before, after);
  EXPECT_LE(ranOn.median, -6) << "the sun darkened further between save and load";
  EXPECT_EQ(loaded.median, 0);
  EXPECT_LT(loaded.black, pixels / 500) << "the corrupted ground looks as it did";
}

// The soldiers' ground rings are laid by the drawing into the global decal
// pool, which the saved game keeps: after the quick load each unit has the
// ring of its stored handle back, and no unit lays a second one.
TEST_F(SavedWorldRun, UnitRings) {
  ASSERT_TRUE(StartDemoBattle());
  window_ = Application::Instance().window;
  Application& app = Application::Instance();
  ASSERT_TRUE(TickFor(1000));
  ASSERT_TRUE(DrawFrames(3));
  GamePause::SetPaused(true);
  ASSERT_TRUE(DrawFrames(2));
  const std::map<uint32_t, uint32_t> rings = Rings();
  ASSERT_FALSE(rings.empty()) << "the demo's soldiers stand on rings";
  const std::vector<uint32_t> decals = ActiveDecals();
  std::set<int32_t> ringTypesBefore;
  for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next)
    if (const GroundDecal* ring = GameUnitView::GroundDecalOf(*n->value)) ringTypesBefore.insert(ring->type);
  const std::vector<uint32_t> ringsBefore = ActiveDecalsOf(ringTypesBefore);

  SaveGame::KeepLoadedBytes();
  Key(SDL_SCANCODE_F5);
  ASSERT_TRUE(RunUntil([&] { return QuickSaveWritten(); }, 20000)) << "F5 quick-saves";
  GamePause::SetPaused(false);
  ASSERT_TRUE(TickFor(3000));
  ASSERT_TRUE(DrawFrames(2));

  Key(SDL_SCANCODE_F9);
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateReloadBattle || app.state != kStateBattle; }, 20000));
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateBattle && !SaveGame::IsLoading(); }, 120000))
      << SaveGame::LastLoadFailure();
  ASSERT_TRUE(SaveGame::HoldsLoadedBytes()) << "no tick ran after the load yet";
  g_compared.clear();
  SaveGame::CompareLoadedBlocks([](const char* text) { g_compared.emplace_back(text); });
  std::string lines;
  for (const std::string& l : g_compared) lines += l + "\n";
  EXPECT_NE(lines.find("block 2 same\n"), std::string::npos) << lines;
  EXPECT_EQ(ActiveDecals(), decals);
  GamePause::SetPaused(true);
  ASSERT_TRUE(DrawFrames(3));
  EXPECT_EQ(Rings(), rings);
  // No unit lays a second ring (a walking unit's animation may leave a
  // mark of another kind on the ground as the frames go on).
  EXPECT_EQ(ActiveDecalsOf(ringTypesBefore), ringsBefore) << "no ring is laid twice";
}

}  // namespace saved_world_game_test
