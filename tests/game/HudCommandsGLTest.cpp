// The HUD's selection panel and command buttons in the demo battle, played
// through the one input driver: with player 0's barracks selected, a mouse
// click on its first command button queues a knight (the queue icon shows)
// that comes out after its training time, and the panel shows the
// building's portrait and health on the screen; with player 0's worker
// selected, the barracks of its build menu follows the pointer, a left click
// drops it, and placed on a free spot it is laid out by the worker; the
// power display, a spell button and a ground click cast the spell, which
// costs its power, its target ring under the pointer until then; a catapult
// of player 0 is fired from its command button at ground where the aim ring
// shows.
//
// HudCommands.* runs HudCommandsRun.* in a child test program. The child
// keeps its screenshots in VORNS_HUD_COMMANDS_IMAGES_DIR when set.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Catapult.h"
#include "buildings/CatapultManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "control/GameCamera.h"
#include "control/GameMouse.h"
#include "control/SelectionManager.h"
#include "game/Application.h"
#include "game/GameClock.h"
#include "game/GameBuildingCommands.h"
#include "game/GameFrame.h"
#include "game/GroundDecal.h"
#include "game/MouseModeDecals.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/World.h"
#include "terrain/Z_Terrain.h"
#include "hud/CommandButtons.h"
#include "hud/MainHud.h"
#include "ui/UIWidget.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_Viewport.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/ChildGameRun.h"
#include "tools/kit/KitHudScreen.h"
#include "database/DatabaseRecords.h"
#include "powers/GlobalSpellManager.h"
#include "scene/HandleLookups.h"
#include "tests/game/GameCameraView.h"
#include "units/BuildMenuTable.h"
#include "units/Unit.h"
#include "units/UnitOrder2.h"
#include "units/UnitManager.h"
#include "tools/kit/KitDemoComputerPlayer.h"
#include "tools/kit/KitModelDemo.h"

namespace hud_commands {

constexpr const char* kRunFlag = "VORNS_HUD_COMMANDS_RUN";
constexpr int32_t kCatapultType = 39;

TEST(HudCommands, TrainAKnightWithTheMouseInTheDemoBattle) {
  childgame::RunInChildProgram(kRunFlag, "HudCommandsRun.TrainAKnightWithTheMouseInTheDemoBattle");
}

TEST(HudCommands, BuildFromTheWorkersMenuAndCastASpellWithTheMouse) {
  childgame::RunInChildProgram(kRunFlag, "HudCommandsRun.BuildFromTheWorkersMenuAndCastASpellWithTheMouse");
}

using childgame::Shot;

// Pixels of the world's part of the screen in the pale yellow the demo's
// order rings take over the grass (white ring, lit like the terrain).
int RingPixels(const Shot& shot) {
  int n = 0;
  for (int y = 0; y < shot.height * 85 / 100; ++y)
    for (int x = 0; x < shot.width; ++x) {
      const uint32_t p = shot.Pixel(x, y);
      const int r = int(p >> 16 & 255), g = int(p >> 8 & 255), b = int(p & 255);
      n += r > 120 && g > 120 && b + 40 < r && std::abs(r - g) < 60;
    }
  return n;
}

class HudCommandsRun : public childgame::ChildGameTest, protected SdlInputDriver {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_HUD_COMMANDS_IMAGES_DIR"))
      GTEST_SKIP() << "runs in a process of its own (HudCommands.*)";
  }
  void Deliver() override { Frames(1); }
  // The centre of a HUD rectangle in render pixels.
  static void Centre(const kit::DemoHudRect& r, int& x, int& y) {
    const Z_Viewport& v = Z_Rasterizer::GetViewport();
    x = int((r.x + r.width * 0.5f) * float(v.width));
    y = int((r.y + r.height * 0.5f) * float(v.height));
  }
  // The same centre in a screenshot's pixels (the whole window).
  static void ShotCentre(const childgame::Shot& shot, const kit::DemoHudRect& r, int& x, int& y) {
    x = int((r.x + r.width * 0.5f) * float(shot.width));
    y = int((r.y + r.height * 0.5f) * float(shot.height));
  }
  static Building* FindBuilding(int32_t player, int32_t type) {
    BuildingManager::Cursor cursor;
    for (Building* b = BuildingManager::FirstBuildingOfPlayer(player, cursor); b;
         b = BuildingManager::NextBuildingOfPlayer(player, cursor))
      if (b->GetType() == type) return b;
    return nullptr;
  }
  static Unit* OwnUnit(int32_t player, int32_t type) {
    UnitManager::Cursor c = nullptr;
    for (Unit* u = UnitManager::GetFirstPlayerUnit(player, c); u; u = UnitManager::GetNextPlayerUnit(player, c))
      if (u->typeId == type && !u->IsDeadOrDying()) return u;
    return nullptr;
  }
  static uint32_t CountBuildings(int32_t player, int32_t type) {
    uint32_t n = 0;
    BuildingManager::Cursor c = nullptr;
    for (Building* b = BuildingManager::FirstBuildingOfPlayer(player, c); b;
         b = BuildingManager::NextBuildingOfPlayer(player, c))
      if (b->GetType() == type && !b->IsDeadOrRemoved()) ++n;
    return n;
  }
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
  // A click on the unit that selects it alone.
  bool SelectByClick(const Unit& u) {
    int x = 0, y = 0;
    Z_Rasterizer::WorldToScreen(u.position, x, y);
    for (int dy = 0; dy >= -40; dy -= 2)
      for (int dx = -8; dx <= 8; dx += 2) {
        GameMouse::Ray ray;
        if (!GameMouse::GetRayAt(x + dx, y + dy, ray) || GameMouse::services.pickUnit(ray, true) != ObjectHandle(u.GetHandle()))
          continue;
        Move(x + dx, y + dy);
        Click(x + dx, y + dy);
        Frames(3);
        return SelectionManager::SelectionCount() == 1 && SelectionManager::IsSelected(u.GetHandle());
      }
    return false;
  }
  void ClickHud(const kit::DemoHudRect& r) {
    int x = 0, y = 0;
    Centre(r, x, y);
    Move(x, y);
    Frames(2);
    Click(x, y);
    Frames(3);
  }
  static int CountUnits(int32_t player, int32_t type) {
    int n = 0;
    for (int32_t i = 0; i < UnitManager::kSlotCount; ++i) {
      Unit* u = UnitManager::GetUnitSlot(i);
      if (u && !object_handle::IsInactive(u->GetHandle()) && u->GetOwner() == player && u->GetTypeId() == type &&
          !u->IsDeadOrDying())
        ++n;
    }
    return n;
  }
};

TEST_F(HudCommandsRun, TrainAKnightWithTheMouseInTheDemoBattle) {
  ASSERT_TRUE(StartDemoBattle(childgame::kShotWidth, childgame::kShotHeight));
  window_ = Application::Instance().window;
  renderPixels_ = true;
  ASSERT_EQ(PlayerManager::GetLocalPlayerIndex(), 0);
  ASSERT_TRUE(RunUntil([] { return GameClock::Instance().tickCount >= 3; }, 60000));
  Building* barracks = FindBuilding(0, kit::kDemoBarracksType);
  ASSERT_NE(barracks, nullptr);
  const ObjectHandle handle = ObjectHandle(barracks->GetHandle());
  ASSERT_TRUE(Frames(3));
  const childgame::Shot before = TakeShot("nothing-selected");
  ASSERT_TRUE(before.Valid());
  SelectionManager::SelectBuilding(handle);
  ASSERT_TRUE(Frames(20));
  MainHud* hud = MainHud::Current();
  ASSERT_NE(hud, nullptr);
  UIWidget* train = hud->Control(35);
  ASSERT_NE(train, nullptr);
  EXPECT_FALSE(train->hidden) << "the barracks offers training";
  EXPECT_FALSE(train->disabled);
  ASSERT_FALSE(hud->Control(47)->hidden) << "the portrait";
  ASSERT_FALSE(hud->Control(49)->hidden) << "the health bar";

  const int knights = CountUnits(0, 1);
  int x = 0, y = 0;
  Centre(kit::DemoHudCommandButton(0), x, y);
  Move(x, y);
  ASSERT_TRUE(Frames(2));
  Click(x, y);
  ASSERT_TRUE(Frames(3));
  ASSERT_TRUE(TickFor(400));
  ASSERT_GE(barracks->Queue().Count(), 1u) << "the click queued a unit";
  ASSERT_TRUE(Frames(20));
  EXPECT_FALSE(hud->Control(50)->hidden) << "the queue icon";
  // The screen shows the panel: the portrait, the health bar in its health
  // colour (the barracks stands at half its hit points: green) and the
  // train button, where the bare console showed before.
  const childgame::Shot shot = TakeShot("knight-queued");
  ASSERT_TRUE(shot.Valid());
  const auto half = [&](const kit::DemoHudRect& r) {
    return std::max(1, int(r.width * float(shot.width) * 0.5f) - 1);
  };
  int px = 0, py = 0;
  ShotCentre(shot, kit::kDemoHudPortrait, px, py);
  EXPECT_GT(childgame::DifferingAround(before, shot, px, py, half(kit::kDemoHudPortrait)), 0) << "the portrait shows";
  int qx = 0, qy = 0;
  ShotCentre(shot, kit::DemoHudCommandButton(0), qx, qy);
  EXPECT_GT(childgame::DifferingAround(before, shot, qx, qy, half(kit::DemoHudCommandButton(0))), 0)
      << "the train button shows";
  int hx = 0, hy = 0;
  ShotCentre(shot, kit::DemoHudRect{kit::kDemoHudPortrait.x, 0.967f, kit::kDemoHudPortrait.width, 0.008f}, hx, hy);
  const uint32_t bar = shot.Pixel(hx, hy);
  EXPECT_GT(int(bar >> 8 & 255), int(bar >> 16 & 255)) << "green over red: " << std::hex << bar;
  EXPECT_GT(childgame::ChannelDistance(bar, before.Pixel(hx, hy)), 24) << "the health bar shows";

  // The knight comes out after its training time.
  ASSERT_TRUE(TickUntil([&] { return CountUnits(0, 1) > knights; }));
}

TEST_F(HudCommandsRun, BuildFromTheWorkersMenuAndCastASpellWithTheMouse) {
  constexpr int32_t kPeasant = 0, kBarracks = kit::kDemoBarracksType, kStones = 6;
  ASSERT_TRUE(StartDemoBattle(childgame::kShotWidth, childgame::kShotHeight));
  window_ = Application::Instance().window;
  renderPixels_ = true;
  ASSERT_TRUE(RunUntil([] { return GameClock::Instance().tickCount >= 3; }, 60000));
  // The demo has no mission script: the test allows player 0 the stones, as
  // a script would.
  GlobalSpellManager::SetEnabled(true);
  GlobalSpellManager::SetTypeAllowed(kStones, 0, true);
  SetSteepView(25.0f);

  // ---- the worker's build menu ----
  Unit* peasant = OwnUnit(0, kPeasant);
  ASSERT_NE(peasant, nullptr) << "player 0 starts with a worker";
  const ObjectHandle peasantHandle = peasant->GetHandle();
  const Z_Vector home = peasant->position;
  GameCamera::Instance().SetTarget(home.x, home.y - 6.0f);
  ASSERT_TRUE(Frames(3));
  ASSERT_TRUE(SelectByClick(*peasant));
  ASSERT_TRUE(Frames(20));
  ASSERT_EQ(SelectionManager::GetSelectionKind(), SelectionKind::kWorkers);
  MainHud* hud = MainHud::Current();
  ASSERT_NE(hud, nullptr);
  // The menu's slot of a building type (-1 none).
  const auto menuSlot = [](int32_t type) {
    for (int32_t i = 1; i < 16; ++i) {
      BuildMenuTable::Entry e;
      BuildMenuTable::GetGood(i, e);
      if (e.kind == 3 && e.id == type) return i;
    }
    return -1;
  };
  // The barracks of the menu follows the pointer; a left click drops it.
  const int32_t barracksSlot = menuSlot(kBarracks);
  ASSERT_GT(barracksSlot, 0);
  ASSERT_FALSE(hud->Control(103 + barracksSlot)->hidden) << "the barracks in the build menu";
  ASSERT_FALSE(hud->Control(103 + barracksSlot)->disabled);
  ClickHud(kit::DemoHudGridSlot(barracksSlot));
  ASSERT_TRUE(GameMouse::IsPlacing()) << "the menu's barracks follows the pointer";
  EXPECT_EQ(GameMouse::PlacementType(), kBarracks);
  int sx = 0, sy = 0;
  ASSERT_TRUE(GroundPixel(Z_Vector{home.x, home.y + 6.0f, 0.0f, 1.0f}, sx, sy));
  Move(sx, sy);
  ASSERT_TRUE(Frames(2));
  Click(sx, sy);
  ASSERT_TRUE(Frames(2));
  EXPECT_FALSE(GameMouse::IsPlacing()) << "a left click drops the placement";
  EXPECT_EQ(SelectionManager::SelectionCount(), 1u);

  // The barracks of the menu placed on a free spot: the worker lays it out.
  ASSERT_TRUE(Frames(10));
  const uint32_t barracksBefore = CountBuildings(0, kBarracks);
  ClickHud(kit::DemoHudGridSlot(barracksSlot));
  ASSERT_TRUE(GameMouse::IsPlacing());
  EXPECT_EQ(GameMouse::PlacementType(), kBarracks);
  bool valid = false;
  for (float dy = 6.0f; dy >= -6.0f && !valid; dy -= 3.0f)
    for (float dx = -6.0f; dx <= 6.0f && !valid; dx += 3.0f) {
      if (!GroundPixel(Z_Vector{home.x + dx, home.y + dy, 0.0f, 1.0f}, sx, sy)) continue;
      Move(sx, sy);
      Frames(3);
      valid = GameMouse::PlacementValid() && GameMouse::Cursors().Shape() == 15;
    }
  ASSERT_TRUE(valid) << "a free spot for the barracks near the worker";
  RightClick(sx, sy);
  ASSERT_TRUE(Frames(2));
  EXPECT_FALSE(GameMouse::IsPlacing());
  EXPECT_TRUE(TickUntil([&] { return CountBuildings(0, kBarracks) > barracksBefore || !GetUnitByHandle(peasantHandle); },
                        120000))
      << "the worker lays out the barracks";

  // ---- a spell from the power display's panel ----
  const GlobalSpellTypeRecord* stones = GlobalSpellManager::Record(kStones);
  ASSERT_NE(stones, nullptr);
  Player* player = PlayerManager::GetPlayer(0);
  ASSERT_NE(player, nullptr);
  // Player 0 holds no place of power yet: the test gives it the stones' power.
  player->powerStore = float((stones->castingCost.Int() + 1) * int32_t(PlayerManager::PowerScale()));
  player->UpdatePowerUnits();
  ASSERT_TRUE(GlobalSpellManager::CanCast(kStones, 0)) << "player 0 may cast";
  const uint32_t powerBefore = player->powerUnits;
  const uint32_t runningBefore = GlobalSpellManager::RunningCount();
  ClickHud(kit::DemoHudRect{0.24f, 0.87f, 0.03f, 0.035f});  // the power display (6)
  ASSERT_EQ(SelectionManager::GetSelectionKind(), SelectionKind::kGlobalSpell);
  ASSERT_TRUE(Frames(20));
  int32_t button = -1;
  for (int32_t i = 0; i < 5; ++i)
    if (CommandButtons::SpellOf(hud->Side(), i) == kStones) button = i;
  ASSERT_GE(button, 0);
  ASSERT_FALSE(hud->Control(35 + button)->hidden) << "the spell's button";
  ASSERT_FALSE(hud->Control(35 + button)->disabled) << "the spell's button may be pressed";
  ClickHud(kit::DemoHudCommandButton(button));
  ASSERT_EQ(GameMouse::Mode(), 12) << "the spell waits for its target; kind "
                                   << int(SelectionManager::GetSelectionKind()) << " spell " << GameMouse::SpellType();
  int gx = 0, gy = 0;
  bool ground = false;
  // Open ground the stones may fall on, away from the new store.
  for (float dy = 9.0f; dy >= -9.0f && !ground; dy -= 3.0f)
    for (float dx = -9.0f; dx <= 9.0f && !ground; dx += 3.0f) {
      if (!GroundPixel(Z_Vector{home.x + dx, home.y + dy, 0.0f, 1.0f}, gx, gy)) continue;
      // The target test reads the pointer too: it stands there first.
      Move(gx, gy);
      Frames(2);
      Z_Vector at;
      ground = GameMouse::GetGroundPointAt(gx, gy, at) && GlobalSpellManager::IsValidTargetPoint(at, kStones, 0);
    }
  ASSERT_TRUE(ground);
  Move(gx, gy);
  ASSERT_TRUE(Frames(2));
  // The stones' ring lies on the ground under the pointer, as wide as they fall.
  Z_Vector aim;
  ASSERT_TRUE(GameMouse::GroundPoint(aim));
  ASSERT_TRUE(MouseModeDecals::Shown(GameMouse::kSpellDecal)) << "the spell's target ring";
  const GroundDecal* ring = MouseModeDecals::Decal(GameMouse::kSpellDecal);
  ASSERT_NE(ring, nullptr);
  EXPECT_NEAR(ring->position.x, aim.x, 0.5f);
  EXPECT_NEAR(ring->position.y, aim.y, 0.5f);
  EXPECT_FLOAT_EQ(ring->startScaleX, 2.0f * stones->scatterRadius);
  const Shot spellAim = TakeShot("spell-aim");
  ASSERT_TRUE(spellAim.Valid());
  RightClick(gx, gy);  // the command button of the default layout
  ASSERT_TRUE(Frames(2));
  EXPECT_TRUE(TickUntil([&] { return GlobalSpellManager::RunningCount() > runningBefore; }, 60000))
      << "the stones are cast";
  EXPECT_LT(player->powerUnits, powerBefore + 0u) << "the spell costs power";
  EXPECT_EQ(MouseModeDecals::Decal(GameMouse::kSpellDecal), nullptr) << "the ring goes with the cast";
  const Shot spellAfter = TakeShot("spell-cast");
  ASSERT_TRUE(spellAfter.Valid());
  EXPECT_GT(RingPixels(spellAim) - RingPixels(spellAfter), 2000) << "the spell's ring is drawn";

  // ---- a catapult fired with the mouse ----
  // The demo has no catapult for player 0: the test builds one in a far
  // corner of the map, more than 45 units from the worker's start, and aims
  // it at ground near the start, where player 0 sees.
  const Z_Terrain* terrain = World::Battle().GetTerrain();
  ASSERT_NE(terrain, nullptr);
  Building* catapultBuilding = nullptr;
  for (const Z_Vector corner : {Z_Vector{terrain->Width() - 8.0f, terrain->Depth() - 8.0f, 0.0f, 1.0f},
                                Z_Vector{terrain->Width() - 8.0f, 8.0f, 0.0f, 1.0f}, Z_Vector{8.0f, 8.0f, 0.0f, 1.0f},
                                Z_Vector{8.0f, terrain->Depth() - 8.0f, 0.0f, 1.0f}}) {
    const float dx = corner.x - home.x, dy = corner.y - home.y;
    if (dx * dx + dy * dy < 46.0f * 46.0f) continue;
    catapultBuilding = BuildingManager::CreateBuilding(kCatapultType, 0, corner, Z_Quaternion(), true);
    if (catapultBuilding) break;
  }
  ASSERT_NE(catapultBuilding, nullptr) << "room for a catapult: start " << home.x << "," << home.y << " map "
                                       << terrain->Width() << " x " << terrain->Depth();
  const Catapult* catapult = CatapultManager::ForBuilding(catapultBuilding->GetHandle());
  ASSERT_NE(catapult, nullptr);
  ASSERT_TRUE(TickUntil([&] { return catapult->IsReadyToFire(); }, 60000)) << "the catapult loads";
  SelectionManager::DeselectAllUnits();
  SelectionManager::SelectBuilding(catapultBuilding->GetHandle());
  ASSERT_TRUE(Frames(3));
  ASSERT_FALSE(hud->Control(35)->hidden) << "the catapult's fire button";
  ASSERT_FALSE(hud->Control(35)->disabled) << "a loaded catapult may fire";
  ClickHud(kit::DemoHudCommandButton(0));
  ASSERT_EQ(GameMouse::Mode(), 7) << "the catapult waits for its target";
  // Ground on screen where a shot may fall: the aim cursor and the ring.
  bool aimed = false;
  for (float dy = 6.0f; dy >= -6.0f && !aimed; dy -= 3.0f)
    for (float dx = -6.0f; dx <= 6.0f && !aimed; dx += 3.0f) {
      if (!GroundPixel(Z_Vector{home.x + dx, home.y + dy, 0.0f, 1.0f}, gx, gy)) continue;
      Move(gx, gy);
      Frames(2);
      aimed = GameMouse::Cursors().Shape() == 38 && GameMouse::Cursors().ShapeValid();
    }
  ASSERT_TRUE(aimed) << "ground in sight, 45 units or more from the catapult";
  EXPECT_TRUE(MouseModeDecals::Shown(GameMouse::kCatapultDecal)) << "the catapult's aim ring";
  const GroundDecal* aimRing = MouseModeDecals::Decal(GameMouse::kCatapultDecal);
  ASSERT_NE(aimRing, nullptr);
  EXPECT_FLOAT_EQ(aimRing->startScaleX, GameMouse::kCatapultDecalSize);
  const Shot catapultAim = TakeShot("catapult-aim");
  ASSERT_TRUE(catapultAim.Valid());
  ASSERT_TRUE(GameMouse::GroundPoint(aim));
  // Apart in time from the spell's click at about the same pixel: a single click.
  SDL_Delay(400);
  RightClick(gx, gy);
  ASSERT_TRUE(Frames(2));
  EXPECT_FALSE(GameMouse::LastReleaseWasDouble());
  EXPECT_TRUE(TickUntil([&] { return catapult->readiness == Catapult::kFired; }, 60000)) << "the catapult fires";
  EXPECT_NEAR(catapult->target.x, aim.x, 0.5f);
  EXPECT_NEAR(catapult->target.y, aim.y, 0.5f);
  EXPECT_EQ(GameMouse::Mode(), 0);
  EXPECT_FALSE(MouseModeDecals::Shown(GameMouse::kCatapultDecal));
  const Shot catapultAfter = TakeShot("catapult-after");
  ASSERT_TRUE(catapultAfter.Valid());
  EXPECT_GT(RingPixels(catapultAim) - RingPixels(catapultAfter), 2000) << "the aim ring is drawn";

  // ---- an object's own gear aimed with the mouse ----
  // No demo object type gives gear: the test makes the type of the ore deposit
  // nearest the start name the firepot (in the loaded record, as a mission's
  // data would), gives the deposit the firepot, as a script would, and
  // selects it.
  Object* deposit = nullptr;
  const auto planar = [](const Z_Vector& a, const Z_Vector& b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
  };
  for (auto* n = ObjectManager::Instance().ActiveList().Head(); n; n = n->next)
    if (n->value->HoldsResource() && !n->value->owningBuilding && !n->value->IsDead() &&
        (!deposit || planar(n->value->position, home) < planar(deposit->position, home)))
      deposit = n->value;
  ASSERT_NE(deposit, nullptr);
  ASSERT_NE(deposit->GetType(), nullptr);
  auto* depositType = const_cast<ObjectTypeRecord*>(deposit->GetType());
  const int32_t typeGear = depositType->givenGear;
  depositType->givenGear = kit::kDemoFirepotGear;
  ASSERT_TRUE(deposit->GiveBattleGear(kit::kDemoFirepotGear));
  SelectionManager::SelectObject(deposit->GetHandle());
  ASSERT_TRUE(Frames(12));
  ASSERT_EQ(SelectionManager::GetSelectionKind(), SelectionKind::kObject);
  ASSERT_FALSE(hud->Control(35)->hidden) << "the object's gear button";
  ASSERT_FALSE(hud->Control(35)->disabled) << "its aimed gear may be used";
  GameBuildingCommands::ClearRecordedCalls();
  ClickHud(kit::DemoHudCommandButton(0));
  ASSERT_EQ(GameMouse::Mode(), 9) << "the object's gear waits for its target";
  bool spot = false;
  for (float dy = 6.0f; dy >= -6.0f && !spot; dy -= 3.0f)
    for (float dx = -6.0f; dx <= 6.0f && !spot; dx += 3.0f)
      spot = GroundPixel(Z_Vector{home.x + dx, home.y + dy, 0.0f, 1.0f}, gx, gy);
  ASSERT_TRUE(spot);
  Move(gx, gy);
  ASSERT_TRUE(Frames(2));
  ASSERT_TRUE(GameMouse::GroundPoint(aim));
  SDL_Delay(400);
  RightClick(gx, gy);
  ASSERT_TRUE(Frames(2));
  EXPECT_EQ(GameMouse::Mode(), 0) << "the aim ends with the click";
  const ObjectHandle depositHandle = deposit->GetHandle();
  const auto objectGearSent = [&] {
    for (const GameBuildingCommands::RecordedCall& c : GameBuildingCommands::RecordedCalls())
      if (c.kind == GameBuildingCommands::RecordedCall::kObjectGearAt && c.handle == depositHandle &&
          c.b == kit::kDemoFirepotGear)
        return true;
    return false;
  };
  EXPECT_TRUE(TickUntil(objectGearSent, 60000)) << "the object's gear goes to the clicked ground";
  for (const GameBuildingCommands::RecordedCall& c : GameBuildingCommands::RecordedCalls())
    if (c.kind == GameBuildingCommands::RecordedCall::kObjectGearAt) {
      EXPECT_NEAR(c.x, aim.x, 0.5f);
      EXPECT_NEAR(c.y, aim.y, 0.5f);
    }
  depositType->givenGear = typeGear;
}

}  // namespace hud_commands
