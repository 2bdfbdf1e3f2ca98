// Unit orders in the demo battle as the game runs it, in a process of its
// own, headless on the GL device, the orders given as a player gives them:
// through the game commands, executed in their turn. After thirty seconds the
// squads' fight is over and the survivors stand where they fought; player 0
// sends its survivors away and the next screenshot shows them at the goal,
// gone from where they stood; the stags of the creature area graze elsewhere
// in a screenshot taken twenty seconds later, still inside their area; a
// survivor sent to player 0's wellspring walks up to it, turns to face it and
// triggers it; a worker sent to an ore vein mines it and walks away with its
// load showing.
//
// UnitOrderImages.* runs UnitOrderImagesRun.* in a child test program (a full
// start-up and shutdown would leave this process's engine state to the tests
// after it). The child keeps its screenshots in VORNS_ORDER_IMAGES_DIR when
// set.
#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "control/GameCamera.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/CommandLine.h"
#include "game/CommandLineOptions.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "game/GameUnitView.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/StartUp.h"
#include "net/GameCommands.h"
#include "platform/AppWindow.h"
#include "render/Z_Rasterizer.h"
#include "scene/HandleLookups.h"
#include "tests/game/ChildGameRun.h"
#include "tools/kit/KitModelDemo.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

using childgame::DifferingAround;
using childgame::Shot;

constexpr const char* kRunFlag = "VORNS_ORDER_IMAGES_RUN";
// Two minutes of game time and more at the game's pace: each wait bounded
// generously for a loaded machine.
constexpr int kWidth = 640, kHeight = 480, kBoundMs = 300000;
constexpr int32_t kNature = 9;
// The demo map's stag area (centre, radius) and the demo stag type.
constexpr float kStagAreaX = 12.0f, kStagAreaY = 16.0f, kStagAreaRadius = 6.0f;
constexpr int32_t kStagType = 8;
// Player 0's wellspring: an object its units use (it starts a gear).
constexpr int32_t kWellspringObject = 12;
// A hand-mined ore vein, the first side's gatherer and store.
constexpr int32_t kOreVeinObject = 7, kGathererType = 16, kStoreType = 16;

TEST(UnitOrderImages, SurvivorsWalkToTheirGoalAndTheStagsGraze) {
  childgame::RunInChildProgram(kRunFlag, "UnitOrderImagesRun.*", 900000);
}

// ---- the child: the game in this process ----

struct Seen {
  int32_t handle;
  Z_Vector position;
};

float Planar(const Z_Vector& a, float x, float y) {
  const float dx = a.x - x, dy = a.y - y;
  return std::sqrt(dx * dx + dy * dy);
}

std::vector<Seen> LiveUnits(int32_t player, int32_t type = -1) {
  std::vector<Seen> out;
  UnitManager::Cursor cursor = nullptr;
  for (Unit* u = UnitManager::GetFirstPlayerUnit(player, cursor); u;
       u = UnitManager::GetNextPlayerUnit(player, cursor))
    if (!u->IsDeadOrDying() && (type < 0 || u->typeId == type)) out.push_back({u->GetHandle(), u->position});
  return out;
}

const Unit* Live(int32_t handle) {
  const Unit* u = GetUnitByHandle(ObjectHandle(handle));
  return u && !u->IsDeadOrDying() ? u : nullptr;
}

class UnitOrderImagesRun : public childgame::ChildGameTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_ORDER_IMAGES_DIR"))
      GTEST_SKIP() << "runs in a process of its own (UnitOrderImages.*)";
  }
  // Frames (and the ticks due between them) for ms of game time.
  bool RunFor(uint32_t ms) {
    const uint32_t until = GameClock::Instance().gameTime + ms;
    return RunUntil([until] { return GameClock::Instance().gameTime >= until; }, kBoundMs);
  }
  // The turns and ticks at the game's pace until the test says done, with no
  // frame drawn between them: a loaded machine drawing on llvmpipe would run
  // the battle many times slower than the game's pace. The shots draw frames.
  static bool TickUntil(const std::function<bool()>& done) {
    GameClock& clock = GameClock::Instance();
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
      if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kBoundMs)) return false;
      const uint32_t now = GameClock::TickCount();
      GameFrame::NetworkTickAndMeters(now);
      if (clock.TicksDue(now) > 0) clock.Tick(now);
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  static bool TickFor(uint32_t ms) {
    const uint32_t until = GameClock::Instance().gameTime + ms;
    return TickUntil([until] { return GameClock::Instance().gameTime >= until; });
  }
  // Where a point a little above the ground shows on the screen.
  static void Screen(const Z_Vector& ground, int& x, int& y) {
    Z_Rasterizer::WorldToScreen(Z_Vector{ground.x, ground.y, ground.z + 0.8f, 1.0f}, x, y);
  }
};

TEST_F(UnitOrderImagesRun, SurvivorsWalkToTheirGoalAndTheStagsGraze) {
  const char* argv[] = {"vorns", "-map", "Demo.ksv"};
  ProgramCommandLine().Set(3, argv);
  void* window = platform::AppWindow::Create("Kestrovar", kWidth, kHeight);
  ASSERT_NE(window, nullptr);
  Application& app = Application::Instance();
  app.window = window;
  app.hasFocus = app.active = app.foreground = 1;
  started_ = true;
  ASSERT_TRUE(RunStartUp(window));
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateBattle; }, 120000)) << "the battle loads";
  GameCamera& camera = GameCamera::Instance();
  camera.distance = 40.0f;

  // ---- thirty seconds in: the fight is over, the survivors stand ----
  const size_t placed = LiveUnits(0).size() + LiveUnits(1).size();
  ASSERT_TRUE(TickFor(30000));
  const std::vector<Seen> own = LiveUnits(0);
  const size_t survivors = own.size() + LiveUnits(1).size();
  EXPECT_LT(survivors, placed) << "the squads fought";
  ASSERT_FALSE(own.empty()) << "player 0 has survivors";
  // The goal: south of the fight, between the barracks and the stags' area,
  // where player 0's units bring the stags into their sight.
  const Z_Vector goal{20.0f, 19.0f, 0.0f, 1.0f};
  camera.SetTarget(18.0f, 24.0f);
  ASSERT_TRUE(RunFor(300));
  const Shot fought = TakeShot("survivors-after-30s");
  ASSERT_TRUE(fought.Valid());

  // ---- player 0 selects its survivors and sends them to the goal ----
  GameCommands::AddDeselectAllUnitsCommand();
  for (const Seen& s : own) GameCommands::AddSelectUnitCommand(uint32_t(s.handle));
  GameCommands::AddMoveToPositionCommand(0, goal.x, goal.y, goal.z);
  const bool arrived = TickUntil(
      [&] {
        for (const Seen& s : own) {
          const Unit* u = Live(s.handle);
          if (u && Planar(u->position, goal.x, goal.y) > 4.0f) return false;
        }
        return true;
      });
  ASSERT_TRUE(arrived) << "every survivor of player 0 reaches the goal";
  ASSERT_TRUE(TickFor(1500));  // they settle
  const Shot atGoal = TakeShot("survivors-at-goal");
  ASSERT_TRUE(atGoal.Valid());
  for (const Seen& s : own) {
    const Unit* u = Live(s.handle);
    if (!u) continue;
    EXPECT_GT(Planar(s.position, u->position.x, u->position.y), 4.0f) << "unit " << s.handle << " walked";
    int x = 0, y = 0;
    Screen(u->position, x, y);
    ASSERT_TRUE(atGoal.OnScreen(x, y));
    EXPECT_GT(DifferingAround(fought, atGoal, x, y, 6), 10) << "unit " << s.handle << " is drawn at the goal";
    Screen(s.position, x, y);
    ASSERT_TRUE(fought.OnScreen(x, y));
    EXPECT_GT(DifferingAround(fought, atGoal, x, y, 6), 10) << "unit " << s.handle << " is gone from where it fought";
  }

  // ---- the stags graze in their area: twenty seconds apart, elsewhere ----
  const std::vector<Seen> stags = LiveUnits(kNature, kStagType);
  ASSERT_FALSE(stags.empty()) << "the stag area is populated";
  const Shot grazing = TakeShot("stags");
  ASSERT_TRUE(grazing.Valid());
  ASSERT_TRUE(TickFor(20000));
  const Shot later = TakeShot("stags-20s-later");
  ASSERT_TRUE(later.Valid());
  int moved = 0, shownMoving = 0;
  for (const Seen& s : stags) {
    const Unit* u = Live(s.handle);
    if (!u) continue;
    EXPECT_LE(Planar(u->position, kStagAreaX, kStagAreaY), kStagAreaRadius + 2.0f) << "a stag keeps to its area";
    if (Planar(s.position, u->position.x, u->position.y) < 1.0f) continue;
    ++moved;
    int x = 0, y = 0;
    Screen(s.position, x, y);
    if (grazing.OnScreen(x, y) && DifferingAround(grazing, later, x, y, 6) > 10) ++shownMoving;
  }
  EXPECT_GT(moved, 0) << "the stags roamed";
  EXPECT_GT(shownMoving, 0) << "a stag is drawn where it grazed and gone twenty seconds later";

  // ---- a survivor uses player 0's wellspring: it walks up, faces it, triggers it ----
  const Object* well = nullptr;
  for (auto* n = ObjectManager::Instance().ActiveList().Head(); n; n = n->next)
    if (n->value->GetTypeId() == kWellspringObject) well = n->value;
  ASSERT_NE(well, nullptr) << "the demo map places the wellspring";
  EXPECT_FALSE(well->IsUsed());
  const Seen* user = nullptr;
  for (const Seen& s : own)
    if (Live(s.handle)) user = &s;
  ASSERT_NE(user, nullptr);
  camera.SetTarget(well->position.x, well->position.y - 6.0f);
  ASSERT_TRUE(RunFor(300));
  const Shot unused = TakeShot("wellspring-before");
  ASSERT_TRUE(unused.Valid());
  GameCommands::AddDeselectAllUnitsCommand();
  GameCommands::AddSelectUnitCommand(uint32_t(user->handle));
  GameCommands::AddObjectTargetCommand(0, well->position.x, well->position.y, well->position.z, well->GetHandle());
  ASSERT_TRUE(TickUntil([&] { return well->IsUsed() || !Live(user->handle); }));
  const Unit* u = Live(user->handle);
  ASSERT_NE(u, nullptr);
  EXPECT_TRUE(well->IsUsed()) << "the wellspring was triggered";
  Z_Vector forward;
  u->GetForwardVector(forward, false);
  const float dx = well->position.x - u->position.x, dy = well->position.y - u->position.y;
  const float along = (forward.x * dx + forward.y * dy) /
                      (std::sqrt(forward.x * forward.x + forward.y * forward.y) * std::sqrt(dx * dx + dy * dy));
  EXPECT_GT(along, 0.95f) << "the user faces the wellspring";
  EXPECT_LT(std::sqrt(dx * dx + dy * dy), 6.0f) << "the user stands by it";
  const Shot used = TakeShot("wellspring-used");
  ASSERT_TRUE(used.Valid());
  int x = 0, y = 0;
  Screen(u->position, x, y);
  ASSERT_TRUE(used.OnScreen(x, y));
  EXPECT_GT(DifferingAround(unused, used, x, y, 6), 10) << "the user is drawn by the wellspring";

  // ---- a worker of player 0 mines a vein by hand and carries its load ----
  const Z_Vector vein{10.0f, 34.0f, 0.0f, 1.0f}, workerAt{13.0f, 36.0f, 0.0f, 1.0f};
  camera.SetTarget(vein.x - 1.0f, vein.y - 6.0f);
  ASSERT_TRUE(RunFor(300));
  const Shot empty = TakeShot("worker-before");
  ASSERT_TRUE(empty.Valid());
  Z_Matrix at;
  at.Identity();
  at.SetPositionRotation(vein, Z_Quaternion());
  Object* ore = ObjectManager::Instance().CreateObject(kOreVeinObject, -1, at);
  ASSERT_NE(ore, nullptr);
  ore->SetContainedResource(500.0f);
  at.SetPositionRotation(workerAt, Z_Quaternion());
  Unit* worker = UnitManager::CreateUnit(at, 0, kGathererType, 1.0f, UnitManager::kAnySlot, true, false);
  ASSERT_NE(worker, nullptr);
  ASSERT_NE(BuildingManager::CreateBuilding(kStoreType, 0, Z_Vector{4.0f, 38.0f, 0.0f, 1.0f}, Z_Quaternion(), true),
            nullptr);
  const int32_t workerHandle = worker->GetHandle();
  ASSERT_TRUE(RunFor(300));  // the new worker is known to the selection
  GameCommands::AddDeselectAllUnitsCommand();
  GameCommands::AddSelectUnitCommand(uint32_t(workerHandle));
  GameCommands::AddObjectTargetCommand(0, vein.x, vein.y, vein.z, ore->GetHandle());
  ASSERT_TRUE(TickUntil(
      [&] {
        const Unit* w = Live(workerHandle);
        return !w || (w->IsCarryingMinedSupplies() && Planar(w->position, vein.x, vein.y) > 3.0f);
      }));
  const Unit* carrier = Live(workerHandle);
  ASSERT_NE(carrier, nullptr);
  ASSERT_TRUE(RunFor(200));  // a frame or two on its way
  EXPECT_TRUE(GameUnitView::SubModelShown(*carrier, kit::kDemoLoadShownFlag)) << "the load shows";
  const Shot carrying = TakeShot("worker-carrying");
  ASSERT_TRUE(carrying.Valid());
  Screen(carrier->position, x, y);
  ASSERT_TRUE(carrying.OnScreen(x, y));
  EXPECT_GT(DifferingAround(empty, carrying, x, y, 6), 10) << "the carrier is drawn on its way to the store";
}

}  // namespace
