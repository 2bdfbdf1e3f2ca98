// Orders by mouse in the demo battle, played through the one input driver:
// the move cursor over open ground and a right click that walks the
// selected knight there, the attack cursor over an enemy and a right click
// that attacks it, the guard button's ring under the pointer, the worker's
// right click on the ore deposit that sends it
// to gather, and a store placed from BeginBuildingPlacement: its ghost
// with its corner markers and footprint follow the pointer (on a refused spot the footprint's blocked
// cells show red), a right click on a valid spot sends the construct command
// and the worker builds it. The battle's replay, played by `vorns -replay`
// in another process, runs every tick up to the construct command to the
// digest the driven battle printed.
//
// MouseOrdersImages.* runs MouseOrdersImagesRun.* in a child test program.
// The child keeps its screenshots in VORNS_MOUSE_ORDERS_IMAGES_DIR when set.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/ProductionRules.h"
#include "control/GameCamera.h"
#include "control/GameMouse.h"
#include "control/SelectionManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "game/Application.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/GroundDecal.h"
#include "game/MouseModeDecals.h"
#include "game/PlacementFootprintDecal.h"
#include "hud/MainHud.h"
#include "net/GameCommands.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_Viewport.h"
#include "save/ReplayFile.h"
#include "scene/HandleLookups.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/BattleFreeze.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/GameCameraView.h"
#include "tests/game/TickDigestLines.h"
#include "tools/kit/KitHudScreen.h"
#include "ui/UILabel.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder2.h"

namespace mouse_orders_images {

using childgame::Shot;

constexpr const char* kRunFlag = "VORNS_MOUSE_ORDERS_RUN";
// Where the child leaves its replay, its tick lines and the last tick compared.
constexpr const char* kReplayOut = "VORNS_MOUSE_ORDERS_REPLAY_OUT";
constexpr int32_t kPeasantType = 0, kKnightType = 1, kStoreType = 16;
// Pixels of the square of half side r around (x, y) that lean red.
int RedAround(const Shot& shot, int x, int y, int r) {
  int n = 0;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx)
      n += shot.OnScreen(x + dx, y + dy) && childgame::Leans(shot.Pixel(x + dx, y + dy), 0xFF0000u);
  return n;
}

bool AnyBlockedCell(const GameMouse::PlacementGrid& grid) {
  if (grid.allBlocked) return true;
  for (uint32_t i = 0; grid.bits && i < grid.bitCount; ++i)
    if ((grid.bits[i >> 5] >> (i & 31)) & 1u) return true;
  return false;
}

// The front order a click gives (the order pool's types).
constexpr int32_t kMoveOrder = 4, kAttackUnitOrder = 9, kConstructOrder = 12, kMineOrder = 14;

TEST(MouseOrdersImages, RightClicksOrderAndAWorkerBuildsAPlacedStore) {
  char name[] = "/tmp/vorns-orders-replay-XXXXXX";
  const std::string folder = mkdtemp(name);
  childgame::RunInChildProgram(kRunFlag, "MouseOrdersImagesRun.*", 600000, {std::string(kReplayOut) + "=" + folder});
  unsigned ticks = 0;
  std::ifstream(folder + "/ticks") >> ticks;
  if (ticks == 0 || !std::filesystem::exists(folder + "/Replay_Default.kvp")) {
    std::filesystem::remove_all(folder);
    FAIL() << "the driven battle left no replay";
  }
  const std::vector<std::string> driven = childgame::TickLines(folder + "/driven");
  const std::string play = childgame::PlayReplay(folder, ticks);
  childgame::KeepTickLines(folder + "/play.log", folder + "/played", ticks);
  const std::vector<std::string> played = childgame::TickLines(folder + "/played");
  std::filesystem::remove_all(folder);
  EXPECT_NE(play.find("vorns: replay playing "), std::string::npos) << play;
  ASSERT_GE(driven.size(), size_t(ticks - 2));
  childgame::ExpectSameTickLines(driven, played, "the replay of the mouse's orders, to tick " + std::to_string(ticks) + ",");
}

float Planar(const Z_Vector& a, const Z_Vector& b) { return std::hypot(a.x - b.x, a.y - b.y); }

Unit* Live(ObjectHandle h) {
  Unit* u = GetUnitByHandle(h);
  return u && !u->IsDeadOrDying() ? u : nullptr;
}

int32_t FrontOrder(ObjectHandle h) {
  const Unit* u = Live(h);
  const UnitOrder* o = u ? u->orderController.GetFrontOrder() : nullptr;
  return o ? o->type : -1;
}

Unit* OwnUnit(int32_t player, int32_t type) {
  UnitManager::Cursor c = nullptr;
  for (Unit* u = UnitManager::GetFirstPlayerUnit(player, c); u; u = UnitManager::GetNextPlayerUnit(player, c))
    if (u->typeId == type && !u->IsDeadOrDying()) return u;
  return nullptr;
}

uint32_t CountBuildings(int32_t player, int32_t type) {
  uint32_t n = 0;
  BuildingManager::Cursor c = nullptr;
  for (Building* b = BuildingManager::FirstBuildingOfPlayer(player, c); b;
       b = BuildingManager::NextBuildingOfPlayer(player, c))
    if (b->GetType() == type && !b->IsDeadOrRemoved()) ++n;
  return n;
}

class MouseOrdersImagesRun : public childgame::ChildGameTest, protected SdlInputDriver {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_MOUSE_ORDERS_IMAGES_DIR"))
      GTEST_SKIP() << "runs in a process of its own (MouseOrdersImages.*)";
    setenv("VORNS_BATTLE_SEED", "20261217", 1);
  }
  void Deliver() override { Frames(1); }
  // A pixel whose pick ray finds the thing (a unit, or an object) first.
  static bool PixelOn(const Z_Vector& at, ObjectHandle (*pick)(const GameMouse::Ray&), ObjectHandle want, int& px,
                      int& py) {
    int x = 0, y = 0;
    Z_Rasterizer::WorldToScreen(at, x, y);
    for (int dy = 0; dy >= -40; dy -= 2)
      for (int dx = -8; dx <= 8; dx += 2) {
        GameMouse::Ray ray;
        if (!GameMouse::GetRayAt(x + dx, y + dy, ray)) continue;
        if (pick(ray) == want) {
          px = x + dx, py = y + dy;
          return true;
        }
      }
    return false;
  }
  static ObjectHandle LiveUnitPick(const GameMouse::Ray& ray) { return GameMouse::services.pickUnit(ray, true); }
  // Open ground at the world point: no unit, building or object under it.
  static bool GroundPixel(const Z_Vector& at, int& px, int& py) {
    Z_Rasterizer::WorldToScreen(at, px, py);
    GameMouse::Ray ray;
    if (!GameMouse::GetRayAt(px, py, ray)) return false;
    Z_Vector ground;
    return GameMouse::services.pickUnit(ray, false) == object_handle::kNone &&
           GameMouse::services.pickBuildingVisual(ray) == object_handle::kNone &&
           GameMouse::services.pickTargetObject(ray) == object_handle::kNone &&
           GameMouse::services.groundPoint(ray, ground);
  }
  // Clicks the unit and waits until it alone is selected, here and in
  // player 0's lockstep list.
  ::testing::AssertionResult SelectOnly(ObjectHandle unit) {
    const Unit* u = Live(unit);
    int px = 0, py = 0;
    if (!u || !PixelOn(u->position, &LiveUnitPick, unit, px, py)) return ::testing::AssertionFailure() << "no pixel on it";
    Move(px, py);
    Click(px, py);
    Frames(2);
    if (!TickUntil([&] {
          return SelectionManager::SelectionCount() == 1 && SelectionManager::IsSelected(unit) &&
                 SelectionManager::GetPlayerSelectionCount(0) == 1 && SelectionManager::IsInPlayerSelection(0, unit);
        }, 60000))
      return ::testing::AssertionFailure() << "the click did not select it";
    return ::testing::AssertionSuccess();
  }
  void LookAt(const Z_Vector& at) {
    GameCamera::Instance().SetTarget(at.x, at.y - 6.0f);
    Frames(3);
  }
};

TEST_F(MouseOrdersImagesRun, RightClicksOrderAndAWorkerBuildsAPlacedStore) {
  // Every tick's digest in the log, for the replay's comparison.
  setenv("VORNS_TRACE", "1", 1);
  ASSERT_TRUE(StartDemoBattle(childgame::kShotWidth, childgame::kShotHeight));
  ASSERT_TRUE(ReplayFile::Instance().IsRecording());
  window_ = Application::Instance().window;
  renderPixels_ = true;
  ASSERT_EQ(PlayerManager::GetLocalPlayerIndex(), 0);
  // A click replaces the units' orders (the profile's order-queue option
  // off, as the options screen sets it): each order shows at once.
  GameCommands::profile.queueOrders = false;
  SetSteepView(25.0f);
  Unit* knight = OwnUnit(0, kKnightType);
  Unit* peasant = OwnUnit(0, kPeasantType);
  ASSERT_NE(knight, nullptr);
  ASSERT_NE(peasant, nullptr) << "player 0 starts with a worker";
  const ObjectHandle knightHandle = knight->GetHandle(), peasantHandle = peasant->GetHandle();

  // ---- a right click on open ground walks the knight there ----
  LookAt(knight->position);
  ASSERT_TRUE(SelectOnly(knightHandle));
  Z_Vector goal{knight->position.x - 3.0f, knight->position.y - 4.0f, 0.0f, 1.0f};
  int gx = 0, gy = 0;
  ASSERT_TRUE(GroundPixel(goal, gx, gy)) << "open ground south-west of the knight";
  Move(gx, gy);
  ASSERT_TRUE(Frames(2));
  EXPECT_EQ(GameMouse::Cursors().Shape(), 17) << "the move cursor";
  Z_Vector aimed;
  ASSERT_TRUE(GameMouse::CommandPoint(aimed));
  const float before = Planar(Live(knightHandle)->position, aimed);
  RightClick(gx, gy);
  ASSERT_TRUE(Frames(2));
  ASSERT_TRUE(TickUntil([&] { return FrontOrder(knightHandle) == kMoveOrder || !Live(knightHandle); }, 60000))
      << "order " << FrontOrder(knightHandle) << " kind " << int(SelectionManager::GetSelectionKind()) << " at "
      << aimed.x << "," << aimed.y << " state " << Live(knightHandle)->orderController.state;
  ASSERT_NE(Live(knightHandle), nullptr);
  EXPECT_TRUE(TickUntil([&] { return !Live(knightHandle) || Planar(Live(knightHandle)->position, aimed) < before - 1.0f; },
                        60000))
      << "the knight walks toward the point";
  const Shot moving = TakeShot("knight-moving");
  EXPECT_TRUE(moving.Valid());

  // ---- over an enemy the attack cursor; a right click attacks it ----
  Unit* enemy = nullptr;
  float nearest = 1e9f;
  UnitManager::Cursor c = nullptr;
  for (Unit* u = UnitManager::GetFirstPlayerUnit(1, c); u; u = UnitManager::GetNextPlayerUnit(1, c))
    if (!u->IsDeadOrDying() && Live(knightHandle) && Planar(u->position, Live(knightHandle)->position) < nearest)
      nearest = Planar(u->position, Live(knightHandle)->position), enemy = u;
  ASSERT_NE(enemy, nullptr);
  ASSERT_NE(Live(knightHandle), nullptr);
  const ObjectHandle enemyHandle = enemy->GetHandle();
  LookAt(enemy->position);
  int ex = 0, ey = 0;
  ASSERT_TRUE(PixelOn(enemy->position, &LiveUnitPick, enemyHandle, ex, ey));
  Move(ex, ey);
  ASSERT_TRUE(Frames(2));
  const int32_t attackShape = GameMouse::Cursors().Shape();
  EXPECT_TRUE(attackShape == 19 || attackShape == 20) << attackShape;
  RightClick(ex, ey);
  ASSERT_TRUE(Frames(2));
  EXPECT_TRUE(TickUntil([&] {
    const Unit* k = Live(knightHandle);
    const UnitOrder* o = k ? k->orderController.GetFrontOrder() : nullptr;
    return !k || !Live(enemyHandle) || (o && o->type == kAttackUnitOrder && o->GetDataUnitID() == enemyHandle);
  }, 60000)) << "the knight attacks the clicked enemy";

  // ---- the guard button: the guard ring lies under the pointer, as wide as
  // the guard radius reaches ----
  if (Live(knightHandle)) {
    const kit::DemoHudRect guard = kit::DemoHudCommandButton(10);  // control 45
    const Z_Viewport& view = Z_Rasterizer::GetViewport();
    const int bx = int((guard.x + guard.width * 0.5f) * float(view.width));
    const int by = int((guard.y + guard.height * 0.5f) * float(view.height));
    Move(bx, by);
    ASSERT_TRUE(Frames(2));
    Click(bx, by);
    ASSERT_TRUE(Frames(2));
    ASSERT_EQ(GameMouse::Mode(), 2) << "the guard button waits for its target";
    EXPECT_FALSE(MouseModeDecals::Shown(GameMouse::kGuardDecal)) << "no ring over the console";
    LookAt(Live(knightHandle)->position);
    int rx = 0, ry = 0;
    ASSERT_TRUE(GroundPixel(Z_Vector{Live(knightHandle)->position.x + 3.0f, Live(knightHandle)->position.y - 3.0f, 0.0f,
                                     1.0f},
                            rx, ry));
    Move(rx, ry);
    ASSERT_TRUE(Frames(2));
    EXPECT_TRUE(MouseModeDecals::Shown(GameMouse::kGuardDecal)) << "the guard ring under the pointer";
    const GroundDecal* ring = MouseModeDecals::Decal(GameMouse::kGuardDecal);
    ASSERT_NE(ring, nullptr);
    const GameParametersRecord* params = GetGameParametersRecord(0);
    ASSERT_NE(params, nullptr);
    EXPECT_FLOAT_EQ(ring->startScaleX, 2.0f * params->guardDistance);
    // A left click ends the mode without an order (default layout); the ring hides.
    Click(rx, ry);
    ASSERT_TRUE(Frames(2));
    EXPECT_EQ(GameMouse::Mode(), 0);
    EXPECT_FALSE(MouseModeDecals::Shown(GameMouse::kGuardDecal));
  }

  // ---- the worker right-clicked on the ore deposit gathers there ----
  const Object* deposit = nullptr;
  for (auto* n = ObjectManager::Instance().ActiveList().Head(); n; n = n->next)
    if (n->value->HoldsResource() && n->value->IsResourceKind0() && !n->value->owningBuilding &&
        (!deposit || Planar(n->value->position, peasant->position) < Planar(deposit->position, peasant->position)))
      deposit = n->value;
  ASSERT_NE(deposit, nullptr);
  LookAt(peasant->position);
  ASSERT_TRUE(SelectOnly(peasantHandle));
  LookAt(deposit->position);
  int ox = 0, oy = 0;
  ASSERT_TRUE(PixelOn(deposit->position, GameMouse::services.pickTargetObject, deposit->GetHandle(), ox, oy));
  Move(ox, oy);
  ASSERT_TRUE(Frames(2));
  RightClick(ox, oy);
  ASSERT_TRUE(Frames(2));
  EXPECT_TRUE(TickUntil([&] { return FrontOrder(peasantHandle) == kMineOrder || !Live(peasantHandle); }, 60000))
      << "the worker gathers: order " << FrontOrder(peasantHandle);

  // ---- a store on a refused spot near the worker: the footprint lies
  // there, its blocked cells red; a cancelling key takes it away ----
  ASSERT_NE(Live(peasantHandle), nullptr);
  const Z_Vector near = Live(peasantHandle)->position;
  LookAt(near);
  const Shot plain = TakeShot("before-footprint");
  EXPECT_EQ(PlacementFootprintDecal::Decal(), nullptr) << "no footprint before placing";
  GameMouse::BeginBuildingPlacement(kStoreType);
  ASSERT_TRUE(GameMouse::IsPlacing());
  int bx = 0, by = 0;
  bool refused = false;
  for (float dy = 12.0f; dy >= -12.0f && !refused; dy -= 2.0f)
    for (float dx = -12.0f; dx <= 12.0f && !refused; dx += 2.0f) {
      if (!GroundPixel(Z_Vector{near.x + dx, near.y + dy, 0.0f, 1.0f}, bx, by)) continue;
      Move(bx, by);
      Frames(2);
      refused = !GameMouse::PlacementValid() && GameMouse::Cursors().Shape() == 32 &&
                AnyBlockedCell(GameMouse::BlockedGrid());
    }
  ASSERT_TRUE(refused) << "a refused spot for the store near the worker";
  const Shot blocked = TakeShot("footprint-blocked");
  EXPECT_NE(PlacementFootprintDecal::Decal(), nullptr) << "the footprint decal is laid while invalid";
  ASSERT_TRUE(plain.Valid() && blocked.Valid());
  const int redBefore = RedAround(plain, bx, by, 40), redBlocked = RedAround(blocked, bx, by, 40);
  EXPECT_GT(redBlocked, redBefore + 40) << "blocked cells show red at the pointer: " << redBefore << " then "
                                        << redBlocked;
  Key(SDL_SCANCODE_KP_PERIOD);
  ASSERT_TRUE(Frames(2));
  EXPECT_FALSE(GameMouse::IsPlacing()) << "numpad . cancels the placement";
  EXPECT_EQ(PlacementFootprintDecal::Decal(), nullptr) << "the footprint goes with the placement";

  // ---- begun with the pointer on the screen's right edge (the map lies
  // east of the worker), the ghost keeps to the ground under the pointer
  // while the view scrolls ----
  // The ghost takes the ground under the pointer before the frame's scroll:
  // it may trail by one frame's step, which a loaded machine makes longer
  // (few frames here: a long one scrolls far).
  Z_Vector lastGround, under;
  Move(blocked.width - 1, blocked.height / 2);
  ASSERT_TRUE(Frames(1));
  ASSERT_TRUE(GameMouse::GetGroundPoint(lastGround));
  GameMouse::BeginBuildingPlacement(kStoreType);
  ASSERT_TRUE(Frames(1));
  EXPECT_EQ(GameMouse::Cursors().Shape(), 4) << "the view scrolls right";
  ASSERT_TRUE(GameMouse::GetGroundPoint(under));
  const float step = std::hypot(under.x - lastGround.x, under.y - lastGround.y);
  const Z_Vector ghostAt = GameMouse::PlacementPoint();
  EXPECT_LT(std::hypot(ghostAt.x - under.x, ghostAt.y - under.y), 3.0f + 1.5f * step)
      << "the ghost at " << ghostAt.x << " " << ghostAt.y << ", the pointer's ground " << under.x << " " << under.y
      << ", a frame's scroll " << step;
  Key(SDL_SCANCODE_KP_PERIOD);
  ASSERT_TRUE(Frames(2));
  EXPECT_FALSE(GameMouse::IsPlacing());

  // ---- a store placed by mouse: ghost and footprint at the pointer,
  // a right click on a valid spot, and the worker builds it ----
  ASSERT_NE(Live(peasantHandle), nullptr);
  const uint32_t storesBefore = CountBuildings(0, kStoreType);
  const Z_Vector home = Live(peasantHandle)->position;
  LookAt(home);
  // The battle stands still from the shot before the ghost to the ghost's
  // shot: the red counted at the corners is the markers', not player 0's
  // units walking through.
  childgame::FreezeBattle([&] { Frames(1); });
  GameMouse::BeginBuildingPlacement(kStoreType);
  ASSERT_TRUE(GameMouse::IsPlacing());
  const Shot beforeGhost = TakeShot("before-placing");
  // Open ground near the worker where the store may stand.
  int sx = 0, sy = 0;
  bool valid = false;
  for (float dy = 6.0f; dy >= -6.0f && !valid; dy -= 3.0f)
    for (float dx = -6.0f; dx <= 6.0f && !valid; dx += 3.0f) {
      if (!GroundPixel(Z_Vector{home.x + dx, home.y + dy, 0.0f, 1.0f}, sx, sy)) continue;
      Move(sx, sy);
      Frames(2);
      valid = GameMouse::PlacementValid() && GameMouse::Cursors().Shape() == 15;
    }
  ASSERT_TRUE(valid) << "a valid spot for the store near the worker";
  const Shot ghost = TakeShot("store-ghost");
  ASSERT_TRUE(ghost.Valid() && beforeGhost.Valid());
  EXPECT_GT(childgame::DifferingAround(beforeGhost, ghost, sx, sy - 10, 16), 20) << "the ghost is drawn at the pointer";
  EXPECT_NE(PlacementFootprintDecal::Decal(), nullptr) << "the footprint lies under the ghost";
  {
    // The corner markers, in player 0's red, at the footprint's corners (the
    // footprint itself shows no red on a valid spot).
    const Z_Vector at = GameMouse::PlacementPoint();
    const float half = GameMouse::FootprintWidth() / 2.0f, c = std::cos(GameMouse::PlacementAngle()),
                s = std::sin(GameMouse::PlacementAngle());
    int gained = 0;
    const float corners[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
    for (const auto& k : corners) {
      const float x = k[0] * half, y = k[1] * half;
      int px = 0, py = 0;
      Z_Rasterizer::WorldToScreen(Z_Vector{at.x + x * c - y * s, at.y + x * s + y * c, at.z, 1.0f}, px, py);
      gained += RedAround(ghost, px, py, 14) - RedAround(beforeGhost, px, py, 14);
    }
    EXPECT_GT(gained, 40) << "the corner markers stand at the footprint's corners";
  }
  childgame::ThawBattle();
  const Z_Vector placedAt = GameMouse::PlacementPoint();
  RightClick(sx, sy);
  ASSERT_TRUE(Frames(2));
  EXPECT_FALSE(GameMouse::IsPlacing()) << "the placing click ends placement";
  EXPECT_EQ(PlacementFootprintDecal::Decal(), nullptr);
  EXPECT_TRUE(TickUntil([&] { return FrontOrder(peasantHandle) == kConstructOrder || !Live(peasantHandle); }, 60000))
      << "the construct command reached the worker: order " << FrontOrder(peasantHandle);
  // The replay is compared up to here: every order the mouse gave is in it.
  const uint32_t compared = GameClock::Instance().tickCount;
  EXPECT_TRUE(TickUntil([&] { return CountBuildings(0, kStoreType) > storesBefore || !Live(peasantHandle); }, 120000))
      << "the worker lays out the store at " << placedAt.x << ", " << placedAt.y;
  ASSERT_TRUE(TickUntil([&] { return GameClock::Instance().tickCount >= compared + 4; }));

  // ---- the deposit selected: the panel shows its description ----
  SelectionManager::SelectObject(deposit->GetHandle());
  ASSERT_TRUE(Frames(3));
  ASSERT_EQ(SelectionManager::SelectedObject(), deposit->GetHandle());
  MainHud* hud = MainHud::Current();
  ASSERT_NE(hud, nullptr);
  const auto* description = dynamic_cast<const UILabel*>(hud->Control(1690));
  ASSERT_NE(description, nullptr);
  EXPECT_FALSE(description->hidden);
  const std::u16string shown(description->text.GetWide() ? description->text.GetWide() : u"");
  EXPECT_EQ(shown, u"Ore for the workers' picks; it grows back slowly.");

  const char* out = std::getenv(kReplayOut);
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(ReplayFile::Instance().FinishRecording());
  std::filesystem::copy_file(home_ + "/Replays/Replay_Default.kvp", std::string(out) + "/Replay_Default.kvp");
  childgame::KeepTickLines(root_ + "/log", std::string(out) + "/driven", compared);
  std::ofstream(std::string(out) + "/ticks") << compared << "\n";
}

}  // namespace mouse_orders_images
