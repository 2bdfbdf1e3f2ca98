// The battle console built from the demo content's definition 5 on the
// recording device: the countdown timer, the resources and power pips, the
// button flashes, the key context kept with the selection, the quick
// actions, the side skin, and a definition that lacks a control.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "control/InputContextStack.h"
#include "control/SelectionManager.h"
#include "database/Database.h"
#include "database/DatabaseCatalogue.h"
#include "foundation/Z_String.h"
#include "hud/InGameInterface.h"
#include "hud/HudAlerts.h"
#include "hud/MainHud.h"
#include "platform/BaseFolder.h"
#include "platform/GfxRecordingSystem.h"
#include "render/UVAnimationCache.h"
#include "render/Z_Rasterizer.h"
#include "tests/render/RasterizerTestSupport.h"
#include "tests/ui/DemoGalleryCaches.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitHudScreen.h"
#include "ui/ScreenDefinition.h"
#include "ui/UIButton.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"

namespace {

uint32_t gTime = 1000;
int32_t gTeam = 1;
int32_t gTimeLimit = 0;
std::map<int32_t, MainHud::Resources> gResources;
std::vector<ObjectHandle> gIdle, gDamaged;
size_t gIdleAt = 0, gDamagedAt = 0;
std::map<ObjectHandle, int32_t> gBuildingOwner, gBuildingType, gBuildingState;
std::vector<std::pair<ObjectHandle, bool>> gDestroyed;
std::vector<std::string> gTraced;
float gCameraX = -1.0f;

std::string Text(UIWidget* w) {
  auto* label = dynamic_cast<UILabel*>(w);
  if (!label) return "?";
  std::string out;
  for (int32_t i = 0; i < label->text.GetLength(); ++i) out += char(label->text.GetWide()[i]);
  return out;
}

int32_t ImageOf(UIWidget* w) {
  if (auto* label = dynamic_cast<UILabel*>(w)) return label->imageIndex;
  if (auto* image = dynamic_cast<UIImage*>(w)) return image->imageIndex;
  return -2;
}

class MainHudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ErrorLog::Install();
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings settings;
    settings.modeIndex = 0;
    ASSERT_TRUE(Z_Rasterizer::Init(settings, &window_));
    std::string error;
    ASSERT_TRUE(caches_.Open(error)) << error;
    UIManager::InitScreenStack();
    InputContextStack::Reset(InputContextStack::kBattle);
    SelectionManager::Init();
    SelectionManager::services = {};
    SelectionManager::services.buildingOwner = [](ObjectHandle h) { return gBuildingOwner.count(h) ? gBuildingOwner[h] : -1; };
    SelectionManager::services.buildingType = [](ObjectHandle h) { return gBuildingType.count(h) ? gBuildingType[h] : -1; };
    SelectionManager::services.unitInWorld = [](ObjectHandle) { return true; };
    SelectionManager::services.unitOwner = [](ObjectHandle h) { return int32_t(h % 10); };
    SelectionManager::services.unitType = [](ObjectHandle) { return 1; };
    SelectionManager::services.buildingSeen = [](ObjectHandle) { return true; };
    gTime = 1000, gTeam = 1, gTimeLimit = 0;
    gResources.clear();
    gIdle.clear(), gDamaged.clear(), gIdleAt = gDamagedAt = 0;
    gBuildingOwner.clear(), gBuildingType.clear(), gBuildingState.clear(), gDestroyed.clear(), gTraced.clear();
    MainHud::Services& s = MainHud::services;
    s = {};
    s.localPlayer = [] { return 0; };
    s.playerTeam = [](int32_t) { return gTeam; };
    s.playerResources = [](int32_t p, MainHud::Resources& out) {
      if (!gResources.count(p)) return false;
      out = gResources[p];
      return true;
    };
    s.gameTime = [] { return gTime; };
    s.gameMode = [] { return 2; };
    s.timeLimitRemaining = [] { return gTimeLimit; };
    s.firstIdleUnit = [](int32_t) { return gIdle.empty() ? object_handle::kNone : gIdle[0]; };
    s.nextIdleUnit = [](int32_t) { return gIdle.empty() ? object_handle::kNone : gIdle[gIdleAt++ % gIdle.size()]; };
    s.firstDamagedBuilding = [](int32_t) { return gDamaged.empty() ? object_handle::kNone : gDamaged[0]; };
    s.nextDamagedBuilding = [](int32_t) {
      return gDamaged.empty() ? object_handle::kNone : gDamaged[gDamagedAt++ % gDamaged.size()];
    };
    s.position = [](ObjectHandle h, float& x, float& y) {
      x = float(h % 1000), y = 5.0f;
      return true;
    };
    s.buildingState = [](ObjectHandle h) { return gBuildingState.count(h) ? gBuildingState[h] : -1; };
    s.destroyBuilding = [](ObjectHandle h, bool before) { gDestroyed.push_back({h, before}); };
    s.trace = [](const char*, const char* text) { gTraced.push_back(text); };
    s.centreCamera = [](float x, float) { gCameraX = x; };
    gCameraX = -1.0f;
    hud_ = new MainHud;
    ASSERT_TRUE(hud_->Create(MainHud::kDefinition));
    UIManager::PushScreen(hud_);
  }
  void TearDown() override {
    if (hud_) {
      UIManager::RemoveScreen(hud_);
      hud_->Release();
      delete hud_;
    }
    MainHud::services = {};
    SelectionManager::Shutdown();
    SelectionManager::services = {};
    UIManager::ShutdownScreenStack();
    caches_.Close();
    Z_Rasterizer::Kill();
  }
  // One frame at a game time.
  void Frame(uint32_t time) {
    gTime = time;
    hud_->Update(time);
  }
  UIWidget* C(int32_t id) { return hud_->Control(id); }

  int window_ = 0;
  DemoGalleryCaches caches_;
  MainHud* hud_ = nullptr;
};

TEST_F(MainHudTest, TimerTextsStartStopPauseAndTheReadersValue) {
  char16_t text[24];
  const std::pair<uint32_t, std::u16string> kTexts[] = {
      {65000, u"01:05"}, {3725000, u"1:02:05"}, {0, u"00:00"}, {59999, u"00:59"}, {36000000, u"10:00:00"}};
  for (const auto& [ms, shown] : kTexts) {
    MainHud::FormatTime(ms, text, 24);
    EXPECT_EQ(std::u16string(text), shown) << ms;
  }
  UIWidget* label = C(1881);
  ASSERT_NE(label, nullptr);
  Frame(1000);
  EXPECT_TRUE(label->hidden) << "no timer, no label";
  for (int32_t ignored : {0, -1, -7}) {
    hud_->TimerStartScriptTimer(ignored);
    EXPECT_EQ(hud_->timer.running, 0) << ignored;
  }
  hud_->TimerStartScriptTimer(2);
  Frame(1000);
  EXPECT_EQ(Text(label), "02:00");
  EXPECT_FALSE(label->hidden);
  Frame(6000);
  EXPECT_EQ(Text(label), "01:55");
  hud_->TimerPauseScriptTimer(true);
  Frame(60000);
  EXPECT_EQ(Text(label), "01:55") << "a pause freezes it";
  hud_->TimerPauseScriptTimer(false);
  Frame(61000);
  // The pause's time does not count either: the last update moves on with
  // every frame.
  EXPECT_EQ(Text(label), "01:54");
  // A tick reads the same value whatever frames ran: 114 s at 61 s, 100 s at 75 s.
  EXPECT_EQ(hud_->TimerValueAt(75000), 100000u);
  Frame(70000);
  EXPECT_EQ(hud_->TimerValueAt(75000), 100000u);
  hud_->TimerStopScriptTimer();
  Frame(71000);
  EXPECT_TRUE(label->hidden);
  // Minutes beyond the 32-bit range are held at its top.
  hud_->TimerStartScriptTimer(0x7FFFFFFF);
  EXPECT_EQ(hud_->timer.remaining, 0xFFFFFFFFu);
  // The time-limit mode shows the match counter.
  hud_->TimerStopScriptTimer();
  hud_->SetTimeLimitMode(true);
  gTimeLimit = 125000;
  Frame(72000);
  EXPECT_EQ(Text(label), "02:05");
}

TEST_F(MainHudTest, BelowThirtySecondsTheTimerBlinksWhiteAndRed) {
  auto* label = dynamic_cast<UILabel*>(C(1881));
  ASSERT_NE(label, nullptr);
  hud_->timer.remaining = 29000;
  hud_->StartScriptTimer();
  hud_->TimerPauseScriptTimer(true);
  // 25 updates from white to red, 25 back.
  std::vector<uint32_t> reds;
  for (int i = 0; i < 50; ++i) {
    Frame(gTime);
    reds.push_back(label->textColor.argb & 0x00FFFFFFu);
  }
  EXPECT_EQ(reds[24], 0x00FF0000u) << "red after 25 updates";
  EXPECT_NE(reds[10], 0x00FFFFFFu);
  EXPECT_EQ(reds[49], 0x00FFFFFFu) << "white again after 50";
  hud_->timer.remaining = 30000;
  Frame(gTime);
  EXPECT_EQ(label->textColor.argb & 0x00FFFFFFu, 0x00FFFFFFu) << "30 s is white";
}

TEST_F(MainHudTest, TheCatapultCountdownAndItsReadyNotice) {
  UIWidget* label = C(1881);
  hud_->SetCatapultCountdown(60000);
  Frame(1000);
  EXPECT_EQ(Text(label), "01:00");
  Frame(61500);
  EXPECT_EQ(Text(label), "Ready") << "the countdown reached 0";
  hud_->SetCatapultCountdown(0);
  Frame(62000);
  EXPECT_EQ(Text(label), "Ready");
  hud_->ClearCatapultReadyNotice();  // a shot takes it down
  Frame(62100);
  EXPECT_EQ(Text(label), "00:00");
  hud_->SetCatapultCountdown(-1);
  Frame(62200);
  EXPECT_TRUE(label->hidden) << "the prize's building held by nobody stops the timer";
  // A script's timer takes over from the catapult's.
  hud_->TimerStartScriptTimer(1);
  Frame(62200);
  EXPECT_EQ(Text(label), "01:00");
}

// The script keeps its own timer (its conditions read it in the tick); the
// label shows that timer from each start or pause until its stop.
struct FakeScriptTimer {
  bool running = false, paused = false;
  uint32_t value = 0, stamp = 0;
  void Start(uint32_t ms) { running = true, paused = false, value = ms, stamp = gTime; }
  uint32_t Now() const {
    if (!running || paused) return value;
    const uint32_t since = gTime - stamp;
    return since >= value ? 0 : value - since;
  }
  void Pause(bool on) { value = Now(), stamp = gTime, paused = on; }
  void Stop() { value = Now(), stamp = gTime, running = false; }
} gScriptTimer;

TEST_F(MainHudTest, TheLabelShowsTheScriptsTimerUntilAnotherSetsIt) {
  gScriptTimer = {};
  MainHud::services.scriptTimer = [](MainHud::ScriptTimerReading& out) {
    out = {gScriptTimer.Now(), gScriptTimer.stamp, gScriptTimer.running, gScriptTimer.paused};
    return true;
  };
  UIWidget* label = C(1881);
  ASSERT_NE(label, nullptr);
  Frame(1000);
  EXPECT_TRUE(label->hidden) << "no timer runs";
  gScriptTimer.Start(120000);
  Frame(1000);
  EXPECT_EQ(Text(label), "02:00");
  // Frames far apart show what the script's conditions read then.
  Frame(47500);
  EXPECT_EQ(Text(label), "01:13");
  EXPECT_EQ(hud_->timer.remaining, 73500u);
  gScriptTimer.Pause(true);
  Frame(90000);
  EXPECT_EQ(Text(label), "01:13") << "the script's pause holds the label";
  gScriptTimer.Pause(false);
  Frame(91000);
  EXPECT_EQ(Text(label), "01:12");
  // A catapult countdown set later takes the label; the script's next start
  // takes it back.
  hud_->SetCatapultCountdown(60000);
  Frame(92000);
  EXPECT_EQ(Text(label), "00:59");
  gScriptTimer.Start(300000);  // at 92 s
  Frame(93000);
  EXPECT_EQ(Text(label), "04:59");
  // A reset HUD (a loaded game) shows the running script timer again at once.
  hud_->ResetState();
  Frame(94000);
  EXPECT_EQ(Text(label), "04:58");
  gScriptTimer.Stop();
  Frame(95000);
  EXPECT_TRUE(label->hidden) << "the script stopped its timer";
  EXPECT_EQ(hud_->timer.running, 0);
  // A stop seen while the label follows another timer leaves that one.
  hud_->TimerStartScriptTimer(1);
  gScriptTimer.Start(10000);
  gScriptTimer.Stop();
  Frame(96000);
  EXPECT_EQ(Text(label), "00:59");
}

TEST_F(MainHudTest, ResourcesAndPowerOfTheWatchedPlayer) {
  // An observer with nothing selected watches nobody.
  gTeam = SelectionManager::kObserverTeam;
  gResources[0] = {500, 300, 7, 20, 30};
  Frame(1000);
  EXPECT_EQ(Text(C(4)), "0");
  EXPECT_EQ(Text(C(3)), "0");
  EXPECT_EQ(Text(C(5)), "0/0");
  EXPECT_EQ(hud_->ShownPips(), 0);
  for (int32_t id = 7; id <= 27; ++id) EXPECT_TRUE(C(id)->hidden) << id;
  // A player: 30 power units show all 21 pips.
  gTeam = 1;
  Frame(1100);
  EXPECT_EQ(Text(C(4)), "500");
  EXPECT_EQ(Text(C(3)), "300");
  EXPECT_EQ(Text(C(5)), "7/20");
  EXPECT_EQ(hud_->ShownPips(), 21);
  for (int32_t id = 7; id <= 27; ++id) EXPECT_FALSE(C(id)->hidden) << id;
  gResources[0].powerUnits = 5;
  Frame(1200);
  EXPECT_FALSE(C(11)->hidden);
  EXPECT_TRUE(C(12)->hidden);
  // An unchanged value is not written again.
  dynamic_cast<UILabel*>(C(4))->SetText(Z_String(u"kept"));
  Frame(1300);
  EXPECT_EQ(Text(C(4)), "kept");
  gResources[0].food = 501;
  Frame(1400);
  EXPECT_EQ(Text(C(4)), "501");
}

TEST_F(MainHudTest, FlashesEndInAnyOrderAndASeventhIsDropped) {
  std::vector<UIWidget*> buttons;
  for (int32_t id : {35, 36, 37, 38, 39, 40, 41}) buttons.push_back(C(id));
  std::vector<int32_t> normal;
  for (UIWidget* b : buttons) normal.push_back(ImageOf(b));
  Frame(1000);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(hud_->FlashButton(buttons[size_t(i)], 844));
  EXPECT_FALSE(hud_->FlashButton(buttons[6], 844)) << "a seventh";
  EXPECT_FALSE(hud_->FlashButton(buttons[0], 844)) << "already flashing";
  EXPECT_EQ(ImageOf(buttons[0]), 844);
  // The first ends early; the later ones still end and restore.
  hud_->StopButtonFlash(buttons[0]);
  EXPECT_EQ(ImageOf(buttons[0]), normal[0]);
  Frame(1600);
  EXPECT_EQ(ImageOf(buttons[3]), normal[3]) << "the toggle at 500 ms";
  Frame(5100);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(ImageOf(buttons[size_t(i)]), normal[size_t(i)]) << i;
    EXPECT_FALSE(hud_->IsFlashing(buttons[size_t(i)])) << i;
  }
  // A flash the HUD missed the end of (console faded out) ends when seen,
  // across the clock's wrap too.
  Frame(0xFFFFF000u);
  ASSERT_TRUE(hud_->FlashButton(buttons[1], 844));
  Frame(0x00002000u);
  EXPECT_FALSE(hud_->IsFlashing(buttons[1]));
  EXPECT_EQ(ImageOf(buttons[1]), normal[1]);
}

TEST_F(MainHudTest, TheKeyContextFollowsTheSelection) {
  // Every building type's context; types outside 0..37 and 25 have none.
  const int8_t kWanted[38] = {-1, 3,  10, 3,  6,  7,  3,  3,  9,  11, 8,  12, 5,  18, 3,  3,  4,  17, 3,
                              16, 21, 19, 14, 3,  20, -1, 10, 10, 10, 18, 18, 18, 10, 13, 15, 3,  18, 3};
  for (int32_t type = 0; type < 38; ++type) EXPECT_EQ(MainHud::BuildingKeyContext(type), kWanted[type]) << type;
  for (int32_t type : {-1, -100, 38, 1000}) EXPECT_EQ(MainHud::BuildingKeyContext(type), -1) << type;

  const ObjectHandle building = 0x00200005u, unit = 0x00000010u;
  gBuildingOwner[building] = 0;
  gBuildingType[building] = 16;
  SelectionManager::SelectBuilding(building);
  hud_->UpdateSelectionState();
  EXPECT_EQ(InputContextStack::Top(), 4);
  EXPECT_EQ(InputContextStack::Depth(), 2);
  hud_->UpdateSelectionState();
  EXPECT_EQ(InputContextStack::Depth(), 2) << "the same context stays";
  // From the building to units: the building's context goes, 2 comes.
  SelectionManager::DeselectBuilding(false);
  SelectionManager::SelectUnit(unit, false);
  hud_->UpdateSelectionState();
  EXPECT_EQ(InputContextStack::Top(), InputContextStack::kUnits);
  EXPECT_EQ(InputContextStack::Depth(), 2);
  // A menu on top: nothing is pushed or popped.
  InputContextStack::Push(InputContextStack::kMenus);
  hud_->UpdateSelectionState();
  EXPECT_EQ(InputContextStack::Top(), InputContextStack::kMenus);
  EXPECT_EQ(InputContextStack::Depth(), 3);
  InputContextStack::Pop();
  // Type 25 pops the previous context and pushes none.
  SelectionManager::DeselectAllUnits();
  gBuildingType[building] = 25;
  SelectionManager::SelectBuilding(building);
  hud_->UpdateSelectionState();
  EXPECT_EQ(InputContextStack::Top(), InputContextStack::kBattle);
  EXPECT_EQ(InputContextStack::Depth(), 1);
  // Nothing selected: the battle's context alone; the destroy question goes.
  hud_->confirmPending = 1;
  SelectionManager::DeselectBuilding(false);
  hud_->UpdateSelectionState();
  EXPECT_EQ(InputContextStack::Depth(), 1);
  EXPECT_EQ(hud_->confirmPending, 0);
}

TEST_F(MainHudTest, QuickActionsCycleAndDestroyNeedsConfirmationAndOwnership) {
  // The idle-unit button flashes when an idle unit appears and its click
  // selects the next one and centres the camera on it.
  Frame(900);
  EXPECT_TRUE(C(28)->disabled);
  gIdle = {0x00000011u, 0x00000022u};
  Frame(1000);
  EXPECT_TRUE(hud_->IsFlashing(C(28)));
  EXPECT_FALSE(C(28)->disabled);
  hud_->OnControlEvent(kEventButtonClicked, C(28), 0);
  EXPECT_TRUE(SelectionManager::IsSelected(0x00000011u));
  EXPECT_FLOAT_EQ(gCameraX, float(0x11 % 1000));
  hud_->SelectNextIdleUnit();
  EXPECT_FALSE(SelectionManager::IsSelected(0x00000011u));
  EXPECT_TRUE(SelectionManager::IsSelected(0x00000022u));
  gIdle.clear();
  Frame(1100);
  EXPECT_TRUE(C(28)->disabled);
  EXPECT_FALSE(hud_->IsFlashing(C(28)));

  const ObjectHandle own = 0x00200007u, theirs = 0x00200008u;
  gBuildingOwner[own] = 0, gBuildingOwner[theirs] = 1;
  gBuildingType[own] = gBuildingType[theirs] = 1;
  gDamaged = {own};
  hud_->SelectNextDamagedBuilding();
  EXPECT_EQ(SelectionManager::SelectedBuilding(), own);
  EXPECT_FLOAT_EQ(gCameraX, float(own % 1000));
  // Destroy: without confirmation nothing; another's building nothing.
  gBuildingState[own] = 0;
  hud_->DestroySelectedBuilding(own);
  EXPECT_TRUE(gDestroyed.empty());
  hud_->confirmPending = 1;
  hud_->DestroySelectedBuilding(theirs);
  EXPECT_TRUE(gDestroyed.empty());
  hud_->DestroySelectedBuilding(own);
  ASSERT_EQ(gDestroyed.size(), 1u);
  EXPECT_TRUE(gDestroyed[0].second) << "flagged while not complete";
  EXPECT_EQ(hud_->confirmPending, 0);
  EXPECT_EQ(SelectionManager::SelectedBuilding(), object_handle::kNone);
  gBuildingState[own] = 1;
  hud_->confirmPending = 1;
  hud_->DestroySelectedBuilding(own);
  ASSERT_EQ(gDestroyed.size(), 2u);
  EXPECT_FALSE(gDestroyed[1].second);
  // The attack alerts: the next active one from the index on, wrapping.
  HudAlerts& alerts = HudAlerts::Global();
  alerts.attackAlerts[2].at = {20.0f, 30.0f, 0.0f};
  alerts.attackAlerts[2].active = 1;
  alerts.attackAlerts[6].at = {60.0f, 70.0f, 0.0f};
  alerts.attackAlerts[6].active = 1;
  hud_->JumpToNextAttackAlert();
  EXPECT_FLOAT_EQ(gCameraX, 20.0f);
  hud_->JumpToNextAttackAlert();
  EXPECT_FLOAT_EQ(gCameraX, 60.0f);
  hud_->JumpToNextAttackAlert();
  EXPECT_FLOAT_EQ(gCameraX, 20.0f);
}

TEST_F(MainHudTest, TheSideSkinAndTheSelectionAreaStartingFadedOut) {
  // Nothing of the selection area shows before a selection fades it in.
  for (int32_t id : {35, 47, 103, 150, 220, 1995, 2091}) {
    ASSERT_NE(C(id), nullptr) << id;
    EXPECT_TRUE(C(id)->hidden) << id;
    EXPECT_EQ(C(id)->color.argb >> 24, 0u) << id;
  }
  EXPECT_FALSE(C(194)->hidden);
  // Side 1 to 2 changes every skinned image.
  const std::pair<int32_t, std::pair<int32_t, int32_t>> kSkin[] = {
      {35, {261, 236}}, {140, {258, 233}}, {7, {268, 241}},   {6, {267, 240}},     {0, {264, 237}},
      {28, {259, 234}}, {34, {254, 228}},  {220, {275, 248}}, {214, {284, 288}},   {194, {250, 223}},
      {2084, {551, 548}}, {2091, {550, 549}}, {1935, {30, 28}}};
  for (const auto& [id, images] : kSkin) EXPECT_EQ(ImageOf(C(id)), images.first) << id;
  const uint32_t uses = UVAnimationCache::Instance().GetUseCount(960);
  hud_->SetSide(2, true);
  EXPECT_EQ(hud_->Side(), 2);
  for (const auto& [id, images] : kSkin) EXPECT_EQ(ImageOf(C(id)), images.second) << id;
  EXPECT_EQ(dynamic_cast<UIButton*>(C(220))->pressedImage, 23);
  // Taking the side again leaves the animations' uses as they were.
  hud_->SetSide(1, true);
  hud_->SetSide(1, true);
  EXPECT_EQ(UVAnimationCache::Instance().GetUseCount(960), uses);
  EXPECT_EQ(ImageOf(C(35)), 261);
}

TEST_F(MainHudTest, TheSideColoursComeFromTheSideRecords) {
  char name[] = "/tmp/vorns-hud-db-XXXXXX";
  const std::string folder = mkdtemp(name);
  std::string error;
  ASSERT_TRUE(kit::WriteDemoDatabase(folder, error)) << error;
  platform::SetBaseFolder(folder + "/");
  ASSERT_TRUE(LoadDatabase(Z_String(u"Database\\Vorns.qdb")));
  const PlayerSideRecord* good = GetPlayerSideRecord(1);
  const PlayerSideRecord* evil = GetPlayerSideRecord(2);
  ASSERT_TRUE(good && evil);
  hud_->SetSide(1, true);
  const Z_Color first1 = hud_->colourPairs[0][0], second1 = hud_->colourPairs[3][1];
  EXPECT_EQ(int32_t(first1.Red()), good->firstTextColour[0].Int());
  EXPECT_EQ(int32_t(second1.Blue()), good->secondTextColour[2].Int());
  hud_->SetSide(2, true);
  for (int pair = 0; pair < 4; ++pair) {
    EXPECT_NE(hud_->colourPairs[pair][0].argb, first1.argb) << pair;
    EXPECT_NE(hud_->colourPairs[pair][1].argb, second1.argb) << pair;
    EXPECT_EQ(int32_t(hud_->colourPairs[pair][0].Green()), evil->firstTextColour[1].Int()) << pair;
  }
  ClearDatabase();
  platform::SetBaseFolder("");
  std::filesystem::remove_all(folder);
}

TEST_F(MainHudTest, ADefinitionWithoutAControlBuildsAndRuns) {
  for (int32_t without : {4, 1881, 28, 194}) {
    ScreenDefinition definition;
    kit::DemoHudScreen(definition, without);
    MainHud hud;
    ASSERT_TRUE(hud.CreateFromDefinitionCopy(definition)) << without;
    gTraced.clear();
    hud.SetSide(1, true);
    hud.SetSide(2, true);
    EXPECT_EQ(hud.Control(without), nullptr);
    EXPECT_EQ(std::count(gTraced.begin(), gTraced.end(), "control " + std::to_string(without) + " missing"), 1)
        << "traced once";
    gResources[0] = {1, 2, 3, 4, 5};
    gIdle = {0x11u};
    hud.TimerStartScriptTimer(1);
    for (uint32_t t = 1000; t < 1100; t += 16) hud.Update(t);
    hud.SelectNextIdleUnit();
    hud.Release();
  }
  // The first HUD stays the one the others reach.
  EXPECT_EQ(MainHud::Current(), hud_);
}

}  // namespace
