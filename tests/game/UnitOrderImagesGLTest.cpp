// Unit orders in the demo battle as the game runs it, in a process of its
// own, headless on the GL device, the orders given as a player gives them:
// through the game commands, executed in their turn. After thirty seconds the
// squads' fight is over and the survivors stand where they fought (the
// screenshot is kept); player 0 selects its survivors and sends them off,
// each takes the move and they arrive (the screenshot at the goal is kept);
// an ally hurt there is healed by player 0's healer;
// the stags of the creature area graze elsewhere in their area twenty
// seconds later (both screenshots kept); a survivor sent to player 0's
// wellspring walks up to it, turns to face it and triggers it (kept); player
// 0's worker sent to build a store out of its player's sight scouts the site.
//
// UnitOrderImages.* runs UnitOrderImagesRun.* in a child test program (a full
// start-up and shutdown would leave this process's engine state to the tests
// after it). The child keeps its screenshots in VORNS_ORDER_IMAGES_DIR when
// set.
#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "ai/AIManager.h"
#include "ai/AIPlayer.h"
#include "control/GameCamera.h"
#include "tests/game/GameCameraView.h"
#include "foundation/Z_Quaternion.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/CommandLine.h"
#include "game/CommandLineOptions.h"
#include "game/GameClock.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/GameFrame.h"
#include "game/StartUp.h"
#include "hud/InGameInterface.h"
#include "net/GameCommands.h"
#include "platform/AppWindow.h"
#include "render/Z_Rasterizer.h"
#include "scene/HandleLookups.h"
#include "tests/game/ChildGameRun.h"
#include "units/Unit.h"
#include "units/UnitConstructionServices.h"
#include "units/UnitManager.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"
#include "units/UnitSuborder.h"

namespace {

using childgame::Shot;

constexpr const char* kRunFlag = "VORNS_ORDER_IMAGES_RUN";
// Half a minute of game time and more at the game's pace: each wait bounded
// generously for a loaded machine.
constexpr int kWidth = childgame::kShotWidth, kHeight = childgame::kShotHeight, kBoundMs = 300000;
constexpr int32_t kNature = 9;
// The demo map's stag area (centre, radius) and the demo stag type.
constexpr float kStagAreaX = 12.0f, kStagAreaY = 16.0f, kStagAreaRadius = 6.0f;
constexpr int32_t kStagType = 8;
// Player 0's wellspring: an object its units use (it starts a gear).
constexpr int32_t kWellspringObject = 12;
// The order types a move command gives.
constexpr int32_t kMoveOrder = 4, kGroupMoveOrder = 29;

// The battle runs from a fixed seed: with the clock's, its fight differs from
// run to run, and some fights leave a survivor short of the goal or the stags
// where they stood.
constexpr const char* kBattleSeed = "20261218";
// Player 0's worker and the store it is sent to build.
constexpr int32_t kPeasantType = 0, kStoreType = 16;
constexpr int32_t kConstructOrder = 12, kScoutSiteSuborder = 17;
// Player 0's healer and the suborder that gives a heal.
constexpr int32_t kHealerType = 6, kCastHealSuborder = 21;
constexpr float kHealAmount = 15.0f;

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
    setenv("VORNS_BATTLE_SEED", kBattleSeed, 1);
  }
  // Frames (and the ticks due between them) for ms of game time.
  bool RunFor(uint32_t ms) {
    const uint32_t until = GameClock::Instance().gameTime + ms;
    return RunUntil([until] { return GameClock::Instance().gameTime >= until; }, kBoundMs);
  }
};

TEST_F(UnitOrderImagesRun, SurvivorsWalkToTheirGoalAndTheStagsGraze) {
  ASSERT_TRUE(StartDemoBattle(kWidth, kHeight));
  // The console stays out of the shots: the stags graze under its band.
  InGameInterface::SuspendHud();
  // Player 1's computer player sits this one out: its workers stay in the
  // fight instead of walking off to build (which would draw the fight east).
  if (AIPlayer* ai = AIManager::GetAIPlayer(1))
    for (int32_t s = 0; s < AIPlayer::kSwitchCount; ++s) ai->SetSwitch(AIPlayer::Switch(s), false);
  GameCamera& camera = GameCamera::Instance();
  SetSteepView(40.0f);

  // ---- thirty seconds in: the fight is over, the survivors stand ----
  const size_t placed = LiveUnits(0).size() + LiveUnits(1).size();
  ASSERT_TRUE(TickFor(30000));
  const std::vector<Seen> own = LiveUnits(0);
  const size_t survivors = own.size() + LiveUnits(1).size();
  EXPECT_LT(survivors, placed) << "the squads fought";
  ASSERT_FALSE(own.empty()) << "player 0 has survivors";
  // The goal: south of the fight, clear of the barracks.
  const Z_Vector goal{20.0f, 19.0f, 0.0f, 1.0f};
  camera.SetTarget(18.0f, 24.0f);
  ASSERT_TRUE(RunFor(300));
  const Shot fought = TakeShot("survivors-after-30s");
  ASSERT_TRUE(fought.Valid());

  // ---- player 0 selects its survivors and sends them off: the commands
  // reach them in their turn and each takes a move order to the goal ----
  GameCommands::AddDeselectAllUnitsCommand();
  for (const Seen& s : own) GameCommands::AddSelectUnitCommand(uint32_t(s.handle));
  GameCommands::AddMoveToPositionCommand(0, goal.x, goal.y, goal.z);
  ASSERT_TRUE(TickFor(1000));
  for (const Seen& s : own) {
    const Unit* u = Live(s.handle);
    if (!u) continue;
    const int32_t order = u->orderController.GetFrontOrderType();
    EXPECT_TRUE(order == kMoveOrder || order == kGroupMoveOrder) << "unit " << s.handle << ": order " << order;
    const UnitSuborder* walk = u->orderController.GetFrontSuborder();
    ASSERT_NE(walk, nullptr) << "unit " << s.handle;
    EXPECT_LE(Planar(Z_Vector{walk->GetDataX(), walk->GetDataY(), 0.0f, 1.0f}, goal.x, goal.y), 4.0f)
        << "unit " << s.handle << " walks to the goal";
  }

  // ---- they arrive: the screenshot at the goal shows them there ----
  const uint32_t sent = GameClock::Instance().gameTime;
  ASSERT_TRUE(TickUntil([&] {
    if (GameClock::Instance().gameTime - sent > 60000) return true;
    for (const Seen& s : own)
      if (const Unit* u = Live(s.handle); u && Planar(u->position, goal.x, goal.y) > 4.0f) return false;
    return true;
  }));
  for (const Seen& s : own) {
    const Unit* u = Live(s.handle);
    if (!u) continue;
    EXPECT_LE(Planar(u->position, goal.x, goal.y), 4.0f)
        << "unit " << s.handle << " of type " << u->typeId << " reaches the goal within a minute: at "
        << u->position.x << ", " << u->position.y << ", order " << u->orderController.GetFrontOrderType();
  }
  ASSERT_TRUE(RunFor(300));
  const Shot atGoal = TakeShot("survivors-at-goal");
  ASSERT_TRUE(atGoal.Valid());

  // ---- at the goal an ally of player 0's healer is hurt (the fight leaves
  // none wounded: the wellspring's aura mends them at the start); the healer
  // heals it: its heal names the ally and the ally's health grows ----
  const std::vector<Seen> healers = LiveUnits(0, kHealerType);
  ASSERT_EQ(healers.size(), 1u);
  const int32_t healer = healers.front().handle;
  int32_t hurt = -1;
  for (const Seen& s : own)
    if (s.handle != healer && Live(s.handle) && Live(s.handle)->typeId != kPeasantType) hurt = s.handle;
  ASSERT_NE(hurt, -1) << "the healer has an ally by it";
  Unit* ally = GetUnitByHandle(ObjectHandle(hurt));
  ally->SetHealth(ally->GetHealth() * 0.5f);
  const float wounded = ally->GetHealth();
  const uint32_t lastHeal = Live(healer)->orderController.lastHealTime;
  int32_t patient = -1;
  float healthBefore = wounded, rise = 0.0f;
  const uint32_t hurtAt = GameClock::Instance().gameTime;
  ASSERT_TRUE(TickUntil([&] {
    const Unit* h = Live(healer);
    const Unit* a = Live(hurt);
    if (h && a && h->orderController.lastHealTime != lastHeal) {
      const UnitSuborder* cast = h->orderController.GetFrontSuborder();
      patient = cast && cast->type == kCastHealSuborder ? int32_t(cast->GetDataUnitID()) : -2;
      rise = a->GetHealth() - healthBefore;
      return true;
    }
    if (a) healthBefore = a->GetHealth();
    return !h || !a || GameClock::Instance().gameTime - hurtAt > 20000;
  }));
  EXPECT_EQ(patient, hurt) << "the healer heals its wounded ally within 20 s";
  // The heal's amount arrives in the tick it is given (the wellspring's aura
  // adds only a little a tick).
  EXPECT_GE(rise, kHealAmount - 1.0f) << "health " << wounded << " before the heal";

  // ---- the stags graze their area: twenty seconds apart, elsewhere in it ----
  const std::vector<Seen> stags = LiveUnits(kNature, kStagType);
  ASSERT_FALSE(stags.empty()) << "the stag area is populated";
  camera.SetTarget(kStagAreaX, kStagAreaY - 6.0f);
  ASSERT_TRUE(RunFor(300));
  const Shot grazing = TakeShot("stags");
  const std::vector<Seen> grazed = LiveUnits(kNature, kStagType);
  ASSERT_TRUE(TickFor(20000));
  const Shot later = TakeShot("stags-20s-later");
  ASSERT_TRUE(grazing.Valid() && later.Valid());
  int moved = 0, shownElsewhere = 0;
  for (const Seen& s : grazed) {
    const Unit* u = Live(s.handle);
    if (!u) continue;
    EXPECT_LE(Planar(u->position, kStagAreaX, kStagAreaY), kStagAreaRadius + 2.0f) << "a stag keeps to its area";
    if (Planar(s.position, u->position.x, u->position.y) <= 1.0f) continue;
    ++moved;
    // The shots show it: where it stood and where it stands now the
    // pictures differ (the camera has not moved; its body stands 2 high).
    // Only a stag that went far enough to leave its old spot clear counts.
    if (Planar(s.position, u->position.x, u->position.y) < 2.5f) continue;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Z_Rasterizer::WorldToScreen(Z_Vector{s.position.x, s.position.y, s.position.z + 1.0f, 1.0f}, x0, y0);
    Z_Rasterizer::WorldToScreen(Z_Vector{u->position.x, u->position.y, u->position.z + 1.0f, 1.0f}, x1, y1);
    if (!later.OnScreen(x0, y0) || !later.OnScreen(x1, y1)) continue;
    shownElsewhere += childgame::DifferingAround(grazing, later, x0, y0, 3) > 10 &&
                      childgame::DifferingAround(grazing, later, x1, y1, 3) > 10;
  }
  EXPECT_GT(moved, 0) << "the stags roamed";
  EXPECT_GT(shownElsewhere, 0) << "the shots twenty seconds apart show a stag gone from its spot and at its new one";

  // ---- a survivor uses player 0's wellspring: it walks up, faces it, triggers it ----
  const Object* well = nullptr;
  for (auto* n = ObjectManager::Instance().ActiveList().Head(); n; n = n->next)
    if (n->value->GetTypeId() == kWellspringObject) well = n->value;
  ASSERT_NE(well, nullptr) << "the demo map places the wellspring";
  EXPECT_FALSE(well->IsUsed());
  // The enemy's archers may shoot a survivor down on its way: the next one goes.
  int32_t user = -1;
  for (auto s = own.rbegin(); s != own.rend() && !well->IsUsed(); ++s) {
    if (!Live(s->handle)) continue;
    user = s->handle;
    GameCommands::AddDeselectAllUnitsCommand();
    GameCommands::AddSelectUnitCommand(uint32_t(user));
    GameCommands::AddObjectTargetCommand(0, well->position.x, well->position.y, well->position.z, well->GetHandle());
    const uint32_t asked = GameClock::Instance().gameTime;
    ASSERT_TRUE(TickUntil(
        [&] { return well->IsUsed() || !Live(user) || GameClock::Instance().gameTime - asked > 60000; }));
    if (Live(user)) break;
  }
  ASSERT_NE(user, -1);
  const Unit* u = Live(user);
  ASSERT_NE(u, nullptr);
  ASSERT_TRUE(well->IsUsed()) << "unit " << user << " triggers the wellspring within a minute: at " << u->position.x
                              << ", " << u->position.y << ", order " << u->orderController.GetFrontOrderType();
  Z_Vector forward;
  u->GetForwardVector(forward, false);
  const float dx = well->position.x - u->position.x, dy = well->position.y - u->position.y;
  const float along = (forward.x * dx + forward.y * dy) /
                      (std::sqrt(forward.x * forward.x + forward.y * forward.y) * std::sqrt(dx * dx + dy * dy));
  EXPECT_GT(along, 0.95f) << "the user faces the wellspring";
  EXPECT_LT(std::sqrt(dx * dx + dy * dy), 6.0f) << "the user stands by it";
  camera.SetTarget(well->position.x, well->position.y - 6.0f);
  ASSERT_TRUE(RunFor(300));
  ASSERT_TRUE(TakeShot("wellspring-used").Valid());

  // ---- player 0's worker is sent to build a store where player 0 sees
  // nothing: it scouts the site, walking there under the construction order,
  // its scouting sized by the store's footprint ----
  UnitConstructionServices::TypeSite store;
  ASSERT_TRUE(UnitConstructionServices::Get().typeSite(kStoreType, store));
  ASSERT_TRUE(store.hasFootprint);
  float ax = 0.0f, ay = 0.0f, sx = 0.0f, sy = 0.0f;
  const UnitOrderServices& orders = UnitOrderServices::Get();
  ASSERT_NE(orders.buildingSitePoint, nullptr);
  ASSERT_TRUE(orders.buildingSitePoint(kStoreType, ax, ay, sx, sy));
  EXPECT_EQ(sx * ax, store.halfExtents.x);
  EXPECT_EQ(sy * ay, store.halfExtents.y);
  EXPECT_GT(ax, 0.0f);
  EXPECT_FALSE(orders.buildingSitePoint(9999, ax, ay, sx, sy)) << "no such type";
  const std::vector<Seen> peasants = LiveUnits(0, kPeasantType);
  ASSERT_FALSE(peasants.empty()) << "player 0's worker survives";
  const int32_t worker = peasants.front().handle;
  const float e = std::max(store.halfExtents.x, store.halfExtents.y) + 1.0f;
  const auto unseen = [&](float x, float y) {
    return !orders.playerSeesPoint(0, x - e, y - e) || !orders.playerSeesPoint(0, x + e, y + e) ||
           !orders.playerSeesPoint(0, x - e, y + e) || !orders.playerSeesPoint(0, x + e, y - e);
  };
  // The nearest free site on the west bank's north, out of the reach of
  // player 1's tower, that player 0 does not see (its corners on the map,
  // where they can be seen).
  const Z_Vector box{e, e, std::fabs(store.halfExtents.z), 0.0f};
  const Z_Vector from = Live(worker)->position;
  float siteX = -1.0f, siteY = -1.0f;
  for (float y = 62.0f - e; y >= 36.0f; y -= 1.0f)
    for (float x = 2.0f + e; x <= 24.0f; x += 1.0f)
      if (unseen(x, y) &&
          UnitConstructionServices::Get().placementValid(
              kStoreType, 0, Z_Vector{x, y, UnitServices::TerrainHeight(x, y), 1.0f}, 0.0f, box) &&
          (siteX < 0.0f || Planar(from, x, y) < Planar(from, siteX, siteY)))
        siteX = x, siteY = y;
  ASSERT_GE(siteX, 0.0f) << "a free site player 0 does not see";
  const float before = Planar(Live(worker)->position, siteX, siteY);
  GameCommands::AddDeselectAllUnitsCommand();
  GameCommands::AddSelectUnitCommand(uint32_t(worker));
  GameCommands::AddConstructBuildingCommand(0, false, kStoreType, siteX, siteY, Z_Quaternion());
  ASSERT_TRUE(TickFor(1000));
  const Unit* w = Live(worker);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->orderController.GetFrontOrderType(), kConstructOrder);
  const UnitSuborder* scout = w->orderController.GetFrontSuborder();
  ASSERT_NE(scout, nullptr);
  EXPECT_EQ(scout->type, kScoutSiteSuborder) << "the worker scouts the site";
  const uint32_t ordered = GameClock::Instance().gameTime;
  ASSERT_TRUE(TickUntil([&] {
    return !Live(worker) || Planar(Live(worker)->position, siteX, siteY) < before - 4.0f ||
           GameClock::Instance().gameTime - ordered > 10000;
  }));
  ASSERT_NE(Live(worker), nullptr);
  EXPECT_LT(Planar(Live(worker)->position, siteX, siteY), before - 4.0f)
      << "the worker walks towards the site at " << siteX << ", " << siteY << ": from " << peasants.front().position.x
      << ", " << peasants.front().position.y << " to " << Live(worker)->position.x << ", "
      << Live(worker)->position.y << ", order " << Live(worker)->orderController.GetFrontOrderType();
}

}  // namespace
