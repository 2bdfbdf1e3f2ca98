// The battle played from the keyboard through the one input driver, in the
// demo battle: the arrows scroll and the numpad zoom keys zoom; Control+S
// selects what is on the screen, Control+1 makes it group 0, 1 selects the
// group again and a second 1 centres the camera on it; S with the worker
// selected starts placing a store (none once the side's build menu lacks
// it); Pause shows the message and stops the
// ticks, Pause again resumes; Escape opens the in-game menu and closes it;
// R with the quarry selected trains a knight, T with an outpost researches;
// a fallen hero's type waits for its re-training time before T trains it;
// Y with soldiers selected sends their cheer; W with a Warden selected aims
// its Lance (its gear button's second slot) and E sounds its Horn.
//
// BattleKeys.* runs BattleKeysRun.* in a child test program (a fresh process
// per game).
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>

#include "buildings/Building.h"
#include "buildings/Player.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "buildings/BuildingManager.h"
#include "buildings/ProductionQueue.h"
#include "buildings/TechniqueManager.h"
#include "buildings/PlayerManager.h"
#include "control/GameCamera.h"
#include "control/GameMouse.h"
#include "control/InputContextStack.h"
#include "control/SelectionManager.h"
#include "foundation/Z_Quaternion.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/ScreenManager.h"
#include "game/Application.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "hud/InGameInterface.h"
#include "net/GamePause.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "scene/HandleLookups.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/ChildGameRun.h"
#include "tools/kit/KitModelDemo.h"
#include "ui/UIManager.h"
#include "powers/BattleGearInstance.h"
#include "powers/BattleGearManager.h"
#include "powers/BattleGearSlot.h"
#include "units/BuildMenuTable.h"
#include "units/SelectionCheer.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace battle_keys {

constexpr const char* kRunFlag = "VORNS_BATTLE_KEYS_RUN";
constexpr int32_t kKnight = 1, kFletching = 4, kWarden = 12, kHorn = 2, kWarlord = 36;

// The cheer command's runs: its handler asks the cheer's values first.
int g_cheerRuns = 0;
bool (*g_cheerValues)(int32_t, SelectionCheer::Values&) = nullptr;
bool CountedCheerValues(int32_t player, SelectionCheer::Values& v) {
  ++g_cheerRuns;
  return g_cheerValues && g_cheerValues(player, v);
}

TEST(BattleKeys, ScrollZoomGroupsPlacementPauseAndMenuFromTheKeyboard) {
  childgame::RunInChildProgram(kRunFlag, "BattleKeysRun.*");
}

class BattleKeysRun : public childgame::ChildGameTest, protected SdlInputDriver {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_BATTLE_KEYS_DIR")) GTEST_SKIP() << "runs in a process of its own (BattleKeys.*)";
  }
  void Deliver() override { Frames(1); }
  void Press(SDL_Scancode code, std::initializer_list<SDL_Scancode> modifiers = {}) {
    Key(code, modifiers);
    Frames(2);
  }
  static Unit* OwnUnit(int32_t player, int32_t type) {
    UnitManager::Cursor c = nullptr;
    for (Unit* u = UnitManager::GetFirstPlayerUnit(player, c); u; u = UnitManager::GetNextPlayerUnit(player, c))
      if (u->typeId == type && !u->IsDeadOrDying()) return u;
    return nullptr;
  }
};

TEST_F(BattleKeysRun, ScrollZoomGroupsPlacementPauseAndMenu) {
  ASSERT_TRUE(StartDemoBattle());
  window_ = Application::Instance().window;
  ASSERT_TRUE(RunUntil([] { return GameClock::Instance().tickCount >= 3; }, 60000));
  GameCamera& camera = GameCamera::Instance();

  // ---- the arrows scroll, the numpad + zooms ----
  camera.SetTarget(32.0f, 32.0f);
  ASSERT_TRUE(Frames(3));
  const float x0 = camera.TargetX(), y0 = camera.TargetY();
  KeyDown(SDL_SCANCODE_RIGHT);
  ASSERT_TRUE(Frames(6));
  KeyUp(SDL_SCANCODE_RIGHT);
  KeyDown(SDL_SCANCODE_UP);
  ASSERT_TRUE(Frames(6));
  KeyUp(SDL_SCANCODE_UP);
  ASSERT_TRUE(Frames(2));
  EXPECT_GT(camera.TargetX(), x0 + 0.5f) << "Right scrolls right";
  EXPECT_GT(camera.TargetY(), y0 + 0.5f) << "Up scrolls forward";
  EXPECT_FALSE(camera.Input().scrollRight || camera.Input().scrollForward) << "released";
  const float zoom0 = camera.ZoomAlphaTarget();
  KeyDown(SDL_SCANCODE_KP_PLUS);
  ASSERT_TRUE(Frames(4));
  KeyUp(SDL_SCANCODE_KP_PLUS);
  ASSERT_TRUE(Frames(2));
  EXPECT_GT(camera.ZoomAlphaTarget(), zoom0) << "numpad + zooms in";

  // ---- groups: Control+1 sets, 1 selects, a quick second 1 centres ----
  Unit* worker = OwnUnit(0, 0);
  ASSERT_NE(worker, nullptr);
  camera.SetTarget(worker->position.x, worker->position.y - 6.0f);
  ASSERT_TRUE(Frames(3));
  Press(SDL_SCANCODE_S, {SDL_SCANCODE_LCTRL});
  const uint32_t onScreen = SelectionManager::SelectionCount();
  ASSERT_GT(onScreen, 0u) << "Control+S selects the units on the screen";
  Press(SDL_SCANCODE_1, {SDL_SCANCODE_LCTRL});
  EXPECT_EQ(SelectionManager::GetSelectedControlGroup(), 0);
  SelectionManager::DeselectAllUnits();
  ASSERT_TRUE(Frames(2));
  camera.SetTarget(8.0f, 8.0f);
  ASSERT_TRUE(Frames(3));
  const float farX = camera.TargetX(), farY = camera.TargetY();
  Key(SDL_SCANCODE_1);
  ASSERT_TRUE(Frames(1));
  EXPECT_EQ(SelectionManager::SelectionCount(), onScreen) << "1 selects group 0";
  EXPECT_NEAR(camera.TargetX(), farX, 0.5f) << "one press leaves the camera";
  Key(SDL_SCANCODE_1);
  ASSERT_TRUE(Frames(2));
  EXPECT_GT(std::hypot(camera.TargetX() - farX, camera.TargetY() - farY), 2.0f) << "a quick second 1 centres";

  // ---- S with the worker alone selected starts placing a store ----
  SelectionManager::DeselectAllUnits();
  SelectionManager::SelectUnit(worker->GetHandle(), true);
  BuildMenuTable::EnableBuildingTypeGood(16, true);
  ASSERT_TRUE(Frames(3));
  ASSERT_EQ(SelectionManager::GetSelectionKind(), SelectionKind::kWorkers);
  Press(SDL_SCANCODE_S);
  EXPECT_TRUE(GameMouse::IsPlacing()) << "S places a store";
  Press(SDL_SCANCODE_KP_PERIOD);
  EXPECT_FALSE(GameMouse::IsPlacing()) << "numpad . cancels the placement";
  // A type the side's build menu does not offer has no key.
  for (int i = 0; i < BuildMenuTable::kSlots && BuildMenuTable::GoodOffers(16); ++i)
    BuildMenuTable::EnableBuildingTypeGood(16, false);
  Press(SDL_SCANCODE_S);
  EXPECT_FALSE(GameMouse::IsPlacing()) << "S places no store the menu lacks";
  BuildMenuTable::EnableBuildingTypeGood(16, true);

  // ---- Pause stops the ticks and shows the message; Pause again resumes ----
  const int32_t depth = InputContextStack::Depth(), top = InputContextStack::Top();
  Press(SDL_SCANCODE_PAUSE);
  ASSERT_TRUE(GamePause::IsPaused());
  EXPECT_EQ(InGameInterface::messageTextId, 5101);
  // A turn the session had already handed out may still run.
  ASSERT_TRUE(Frames(5));
  const uint32_t ticks = GameClock::Instance().tickCount;
  ASSERT_TRUE(Frames(20));
  EXPECT_EQ(GameClock::Instance().tickCount, ticks) << "no tick while paused";
  Press(SDL_SCANCODE_PAUSE);
  EXPECT_FALSE(GamePause::IsPaused());
  EXPECT_EQ(InputContextStack::Top(), top) << "the message's context went with it";
  EXPECT_EQ(InputContextStack::Depth(), depth);
  ASSERT_TRUE(RunUntil([&] { return GameClock::Instance().tickCount > ticks + 2; }, 60000)) << "ticks again";

  // ---- Escape opens the in-game menu and closes it again ----
  Press(SDL_SCANCODE_ESCAPE);
  ASSERT_TRUE(RunUntil([] { return FrontEndFlow::CurrentKind() == FrontEndFlow::kGameMenu; }, 20000));
  EXPECT_EQ(InputContextStack::Top(), InputContextStack::kMenus);
  EXPECT_EQ(InGameInterface::inputEnabled, 0);
  // The menu reads Escape only once it is the top screen and has seen the
  // key up there: a loaded machine's frames may not get it there in ten.
  ASSERT_TRUE(RunUntil([] {
    UIScreen* menu = ScreenManager::PeekScreen(FrontEndFlow::kGameMenu);
    return menu && UIManager::GetTopScreen() == menu;
  }, 20000));
  ASSERT_TRUE(Frames(2));
  // The menu reads Escape held down across a frame.
  KeyDown(SDL_SCANCODE_ESCAPE);
  ASSERT_TRUE(Frames(3));
  KeyUp(SDL_SCANCODE_ESCAPE);
  EXPECT_TRUE(RunUntil([&] { return InputContextStack::Depth() == depth; }, 20000)) << "Escape closes the menu";
  EXPECT_NE(FrontEndFlow::CurrentKind(), FrontEndFlow::kGameMenu);
  ASSERT_TRUE(Frames(3));

  // ---- ] shows every unit's bars; = raises the master volume by 25 ----
  const uint8_t bars = InGameInterface::showAllBars;
  Press(SDL_SCANCODE_RIGHTBRACKET);
  EXPECT_NE(InGameInterface::showAllBars, bars);
  PlayerProfile* profile = ProfileManager::GetCurrentProfile();
  ASSERT_NE(profile, nullptr);
  uint8_t& master = profile->audio.values[ProfileAudioSettings::kMasterVolume];
  master = 100;
  Press(SDL_SCANCODE_EQUALS);
  EXPECT_EQ(master, 125);

  // ---- R with player 0's quarry selected trains a knight there ----
  Building* quarry = nullptr;
  BuildingManager::Cursor cursor;
  for (Building* own = BuildingManager::FirstBuildingOfPlayer(0, cursor); own && !quarry;
       own = BuildingManager::NextBuildingOfPlayer(0, cursor))
    if (own->GetType() == kit::kDemoQuarryType) quarry = own;
  ASSERT_NE(quarry, nullptr);
  const auto knights = [] {
    uint32_t n = 0;
    UnitManager::Cursor c = nullptr;
    for (Unit* u = UnitManager::GetFirstPlayerUnit(0, c); u; u = UnitManager::GetNextPlayerUnit(0, c))
      n += u->typeId == kKnight && !u->IsDeadOrDying() ? 1 : 0;
    return n;
  };
  const uint32_t knightsBefore = knights();
  ProductionQueue::fastProduction = 1;  // an entry takes a second
  SelectionManager::DeselectAllUnits();
  SelectionManager::SelectBuilding(quarry->GetHandle());
  ASSERT_TRUE(Frames(3));
  Press(SDL_SCANCODE_R);
  EXPECT_TRUE(TickUntil([&] { return knights() > knightsBefore; }, 60000)) << "R queues a knight that comes out";

  // ---- T with an outpost of player 0 selected researches the fletching ----
  const Z_Vector site{10.0f, 24.0f, 0.0f, 1.0f};
  Building* outpost = BuildingManager::CreateBuilding(kit::kDemoOutpostType, 0, site, Z_Quaternion(), true);
  ASSERT_NE(outpost, nullptr);
  ASSERT_FALSE(TechniqueManager::PlayerHasTechnique(kFletching, 0));
  SelectionManager::SelectBuilding(outpost->GetHandle());
  ASSERT_TRUE(Frames(3));
  Press(SDL_SCANCODE_T);
  EXPECT_TRUE(TickUntil([] { return TechniqueManager::PlayerHasTechnique(kFletching, 0); }, 60000))
      << "T researches the fletching";

  // ---- a fallen hero waits for its re-training time: T at a fortress whose
  // type (for this check) trains the warlord, a unique type ----
  auto* fortressType = const_cast<BuildingTypeRecord*>(GetBuildingTypeRecord(kit::kDemoFortressType));
  ASSERT_NE(fortressType, nullptr);
  const int32_t keptTrainable = fortressType->trainable1;
  fortressType->trainable1 = kWarlord;
  Building* fortress =
      BuildingManager::CreateBuilding(kit::kDemoFortressType, 0, Z_Vector{10.0f, 40.0f, 0.0f, 1.0f}, Z_Quaternion(), true);
  ASSERT_NE(fortress, nullptr);
  SelectionManager::SelectBuilding(fortress->GetHandle());
  ASSERT_TRUE(Frames(3));
  Player& me = PlayerManager::players[0];
  me.retrainTime[kWarlord] = GameClock::Instance().gameTime + 600000;
  Press(SDL_SCANCODE_T);
  ASSERT_TRUE(TickFor(500));
  EXPECT_EQ(fortress->Queue().Count(), 0u) << "its re-training time lies ahead";
  me.retrainTime[kWarlord] = 0;
  Press(SDL_SCANCODE_T);
  EXPECT_TRUE(TickUntil([&] { return fortress->Queue().Count() > 0 || OwnUnit(0, kWarlord); }, 20000))
      << "once it has passed, T trains the warlord";
  fortressType->trainable1 = keptTrainable;
  ProductionQueue::fastProduction = 0;

  // ---- Y with three soldiers selected sends the cheer, run in its turn ----
  g_cheerValues = SelectionCheer::Get().values;
  SelectionCheer::Get().values = &CountedCheerValues;
  SelectionManager::DeselectBuilding(false);
  SelectionManager::DeselectAllUnits();
  for (int i = 0; i < 3; ++i) {
    Z_Matrix at;
    at.Identity();
    at.m[3][0] = 12.0f + float(i);
    at.m[3][1] = 20.0f;
    Unit* knight = UnitManager::CreateUnit(at, 0, kKnight, 1.0f, UnitManager::kAnySlot, false, false);
    ASSERT_NE(knight, nullptr);
    SelectionManager::SelectUnit(knight->GetHandle(), true);
  }
  ASSERT_TRUE(Frames(3));
  Press(SDL_SCANCODE_Y);
  EXPECT_TRUE(TickUntil([] { return g_cheerRuns > 0; }, 20000)) << "Y's cheer command ran";
  SelectionCheer::Get().values = g_cheerValues;

  // ---- W with a Warden selected aims its Lance; E sounds its Horn ----
  {
    Z_Matrix at;
    at.Identity();
    at.m[3][0] = 14.0f;
    at.m[3][1] = 24.0f;
    Unit* warden = UnitManager::CreateUnit(at, 0, kWarden, 1.0f, UnitManager::kAnySlot, false, false);
    ASSERT_NE(warden, nullptr);
    SelectionManager::DeselectAllUnits();
    SelectionManager::SelectUnit(warden->GetHandle(), true);
    ASSERT_TRUE(Frames(3));
    ASSERT_EQ(SelectionManager::GetSelectionKind(), SelectionKind::kOneUnit);
    Press(SDL_SCANCODE_W);
    EXPECT_EQ(GameMouse::Mode(), 9) << "W aims the Lance";
    GameMouse::ResetMode();
    ASSERT_TRUE(Frames(2));
    Press(SDL_SCANCODE_E);
    const BattleGearSlot* horn = BattleGearManager::FindUsedSlot(warden->GetBattleGearSlot(kHorn));
    ASSERT_NE(horn, nullptr) << "the Warden carries the Horn";
    EXPECT_TRUE(TickUntil([&] {
      const BattleGearInstance* g = horn->Live();
      return g && (g->active || g->recharging);
    }, 20000)) << "E sounds the Horn";
  }

  // ---- backslash selects the next own building; D twice destroys it ----
  SelectionManager::DeselectAllUnits();
  Press(SDL_SCANCODE_BACKSLASH);
  const ObjectHandle building = SelectionManager::SelectedBuilding();
  ASSERT_NE(building, object_handle::kNone) << "backslash selects an own building";
  const Building* b = GetBuildingByHandle(building);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetOwner(), PlayerManager::GetLocalPlayerIndex());
  Press(SDL_SCANCODE_D);
  ASSERT_TRUE(TickFor(300));
  EXPECT_FALSE(b->IsDeadOrRemoved()) << "one press only arms";
  Press(SDL_SCANCODE_D);
  EXPECT_TRUE(TickUntil([&] { return b->IsDeadOrRemoved() || b->GetState() >= Building::kDestroyed; }))
      << "the second press destroys";
}

}  // namespace battle_keys
