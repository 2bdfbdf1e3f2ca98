// The selection info panel and the command buttons on the demo content's
// HUD (definition 5) over the recording device, with the battle's facts and
// commands played by the fixture: the group grid's pages, the numbers and
// colours the panel writes, the fades, each building command's shown and
// greyed cases, the technique chain rule, the cost preview, and clicks as
// exact command calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "control/GameMouse.h"
#include "control/InputContextStack.h"
#include "control/KeyBindings.h"
#include "control/SelectionManager.h"
#include "hud/CommandButtons.h"
#include "hud/InGameInterface.h"
#include "hud/MainHud.h"
#include "hud/MinimapOrders.h"
#include "hud/SelectionInfoPanel.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"
#include "tests/render/RasterizerTestSupport.h"
#include "tests/ui/DemoGalleryCaches.h"
#include "ui/HealthColor.h"
#include "ui/UIButton.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"
#include "ui/ClockWipeManager.h"
#include "ui/UIManager.h"

namespace selection_panel_test {

using Services = HudPanelServices;

// The game clock. Frame() moves it on, and the fades take their step from the time between two
// frames.
uint32_t gTime = 1000;
// The fake world: a handle without an entry is a unit that does not exist.
std::map<ObjectHandle, Services::UnitFacts> gUnits;
std::map<ObjectHandle, Services::BuildingFacts> gBuildings;
// The command table: {kind, id} by slot for building type 1.
std::map<int32_t, std::pair<int32_t, int32_t>> gTable;
// A technique missing from these maps has successor -1, slot 0 and required level 0, so a test
// fills in just the links it needs.
std::map<int32_t, int32_t> gSuccessor, gTechSlot, gTechLevel;
std::vector<int32_t> gOwned;
int32_t gTechLevelOfPlayer = 5;
bool gCanTrain = true, gCanCast = true, gReplay = false;
// 0 lets the unique unit be trained; 1, 2 and 3 are the reasons that bar it.
int32_t gUniqueBar = 0;
// The commands the HUD sent, as text in the order they came. Tests compare the exact strings, so a
// wrong argument shows up as well as a missing call.
std::vector<std::string> gCalls;

// A missing control or one that is not a label gives "?", so the comparison fails with a readable
// value instead of a crash. The narrowing to char suits the digits and signs compared here.
std::string Text(UIWidget* w) {
  auto* label = dynamic_cast<UILabel*>(w);
  if (!label) return "?";
  std::string out;
  for (int32_t i = 0; i < label->text.GetLength(); ++i) out += char(label->text.GetWide()[i]);
  return out;
}

// Alpha is stored in one byte, so a half reads back as 127/255 or 128/255. That is why the
// half-alpha checks allow 0.01.
float Alpha(const Z_Color& c) { return float((c.argb >> 24) & 0xFFu) / 255.0f; }

// The bare index with no kind bits set, so 0 is a valid unit handle and not the "none" handle.
ObjectHandle UnitHandle(uint32_t i) { return ObjectHandle(i); }
// The kind sits in the handle's high bits and the index, 3, in the low ones.
const ObjectHandle kBarracks = ObjectHandle((uint32_t(object_handle::kBuilding) << object_handle::kKindShift) | 3u);

class SelectionPanelTest : public ::testing::Test {
 protected:
  // Services are installed before the HUD is created and pushed, since its first frame already
  // asks them for facts. The globals are cleared because they outlive each test.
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
    // The lookups test count() first because operator[] on a map inserts a missing key: asking for
    // a vanished unit's type would otherwise put it back in the world.
    SelectionManager::services.unitInWorld = [](ObjectHandle h) { return gUnits.count(h) > 0; };
    SelectionManager::services.unitOwner = [](ObjectHandle h) { return gUnits.count(h) ? gUnits[h].owner : -1; };
    SelectionManager::services.unitType = [](ObjectHandle h) { return gUnits.count(h) ? gUnits[h].type : -1; };
    SelectionManager::services.unitIsWorker = [](ObjectHandle h) { return gUnits.count(h) && gUnits[h].worker; };
    SelectionManager::services.buildingOwner = [](ObjectHandle h) {
      return gBuildings.count(h) ? gBuildings[h].owner : -1;
    };
    SelectionManager::services.buildingType = [](ObjectHandle h) {
      return gBuildings.count(h) ? gBuildings[h].type : -1;
    };
    SelectionManager::services.buildingSeen = [](ObjectHandle) { return true; };
    gTime = 1000;
    gUnits.clear(), gBuildings.clear(), gTable.clear(), gCalls.clear();
    gSuccessor.clear(), gTechSlot.clear(), gTechLevel.clear(), gOwned.clear();
    gTechLevelOfPlayer = 5;
    gCanTrain = gCanCast = true;
    gReplay = false;
    gUniqueBar = 0;
    // This one belongs to the command buttons themselves and not to the fakes, and it greys
    // training when set, so it must be reset too.
    CommandButtons::heroCommandsLost = 0;
    MainHud::Services& m = MainHud::services;
    m = {};
    m.localPlayer = [] { return 0; };
    m.gameTime = [] { return gTime; };
    m.gameMode = [] { return 2; };
    m.playerTechLevel = [](int32_t) { return gTechLevelOfPlayer; };
    m.playerResources = [](int32_t, MainHud::Resources& out) {
      out.powerUnits = 3;
      return true;
    };
    m.destroyBuilding = [](ObjectHandle, bool) { gCalls.push_back("destroy"); };
    m.buildingState = [](ObjectHandle h) { return gBuildings.count(h) ? gBuildings[h].state : 0; };
    Services& s = SelectionInfoPanel::services;
    s = {};
    s.unit = [](ObjectHandle h, Services::UnitFacts& out) {
      if (!gUnits.count(h)) return false;
      out = gUnits[h];
      return true;
    };
    s.building = [](ObjectHandle h, Services::BuildingFacts& out) {
      if (!gBuildings.count(h)) return false;
      out = gBuildings[h];
      return true;
    };
    s.lowHealthPercent = [] { return 25; };
    s.mediumHealthPercent = [] { return 50; };
    s.replayPlaying = [] { return gReplay; };
    // Writes -1 for both values first, so an empty slot or any building type but 1 reads as no
    // command.
    s.command = [](int32_t type, int32_t slot, int32_t& kind, int32_t& id) {
      kind = id = -1;
      if (type == 1 && gTable.count(slot)) std::tie(kind, id) = gTable[slot];
    };
    // Overwrites the first matching entry with {0, -1} instead of erasing it. The key stays in the
    // table, and setCommandIfFree treats such a slot as free.
    s.removeCommand = [](int32_t, int32_t kind, int32_t id) {
      for (auto& [slot, c] : gTable)
        if (c == std::make_pair(kind, id)) {
          c = {0, -1};
          return;
        }
    };
    // A slot is free when it has no entry or its kind is 0 or less; an occupied one keeps its
    // command.
    s.setCommandIfFree = [](int32_t, int32_t slot, int32_t kind, int32_t id) {
      if (!gTable.count(slot) || gTable[slot].first <= 0) gTable[slot] = {kind, id};
    };
    s.unitTypeEnabled = [](int32_t, int32_t) { return true; };
    s.canTrain = [](int32_t, int32_t) { return gCanTrain; };
    s.uniqueUnitBar = [](int32_t, int32_t) { return gUniqueBar; };
    s.trainsAt = [](int32_t, int32_t) { return true; };
    s.unitPortrait = [](int32_t type) { return 500 + type; };
    s.techniqueImage = [](int32_t t) { return 600 + t; };
    s.ownsTechnique = [](int32_t, int32_t t) { return std::find(gOwned.begin(), gOwned.end(), t) != gOwned.end(); };
    s.techniqueSuccessor = [](int32_t t) { return gSuccessor.count(t) ? gSuccessor[t] : -1; };
    s.techniqueSlot = [](int32_t t) { return gTechSlot.count(t) ? gTechSlot[t] : 0; };
    s.techniqueRequiredLevel = [](int32_t t) { return gTechLevel.count(t) ? gTechLevel[t] : 0; };
    s.canResearch = [](int32_t, int32_t) { return true; };
    s.spellsEnabled = [] { return true; };
    s.spellEnabled = [](int32_t, int32_t) { return true; };
    s.canCastSpell = [](int32_t, int32_t) { return gCanCast; };
    s.spellCost = [](int32_t) { return 5; };
    s.powerUnits = [](int32_t) { return 3; };
    // The first number is 1 when the order names the barracks: "produce 1 2 7" is the barracks,
    // kind 2, id 7.
    s.produce = [](ObjectHandle b, int32_t kind, int32_t id, uint32_t) {
      gCalls.push_back("produce " + std::to_string(b == kBarracks) + " " + std::to_string(kind) + " " +
                       std::to_string(id));
    };
    s.cancelProduction = [](ObjectHandle, int32_t e) { gCalls.push_back("cancel " + std::to_string(e)); };
    // std::to_string prints a float with six decimals, hence "speed 6.000000 running" in the
    // replay check.
    s.replaySpeed = [](float f, bool paused) {
      gCalls.push_back("speed " + std::to_string(f) + (paused ? " paused" : " running"));
    };
    hud_ = new MainHud;
    ASSERT_TRUE(hud_->Create(MainHud::kDefinition));
    UIManager::PushScreen(hud_);
    Frame();
  }
  void TearDown() override {
    // SetUp can stop at a failed assertion before the HUD exists. When it does exist, it leaves
    // the screen stack before it is deleted, so the stack keeps no dangling pointer.
    if (hud_) {
      UIManager::RemoveScreen(hud_);
      hud_->Release();
      delete hud_;
    }
    // The mouse mode is global state; left set, it would carry over into the next test.
    GameMouse::ResetState();
    MainHud::services = {};
    SelectionInfoPanel::services = {};
    SelectionManager::Shutdown();
    SelectionManager::services = {};
    UIManager::ShutdownScreenStack();
    caches_.Close();
    Z_Rasterizer::Kill();
  }
  // One HUD frame 16 ms after the last, with both refreshes.
  void Frame(uint32_t step = 16) {
    // The clock moves before the update, so this frame's fades see the new step. The selection
    // state is brought up to date before the panel and the buttons are rebuilt from it.
    gTime += step;
    hud_->Update(gTime);
    hud_->UpdateSelectionState();
    hud_->RefreshSelectionPanels();
    hud_->RefreshCommandButtons();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  UIWidget* C(int32_t id) { return hud_->Control(id); }
  // Looks at the hidden flag and not at alpha, so a control counts as shown while it is still
  // fading. An id the HUD does not have counts as not shown.
  bool Shown(int32_t id) { return C(id) && !C(id)->hidden; }
  // Half health puts the unit exactly on the upper threshold of 50 percent, and portrait 501
  // agrees with the portrait service's 500 plus type 1.
  static Services::UnitFacts Knight(int32_t owner = 0) {
    Services::UnitFacts u;
    u.owner = owner, u.type = 1, u.health = 50.0f, u.maxHealth = 100.0f, u.portrait = 501;
    return u;
  }
  // Replaces the whole entry, so a queue length or catapult flag set earlier is lost and has to be
  // set after this call. The fraction matches the points: 0.4 / 800 = 0.0005.
  void SelectBarracks(int32_t owner = 0) {
    Services::BuildingFacts b;
    b.owner = owner, b.type = 1, b.state = 3, b.hitPoints = 0.4f, b.maxHitPoints = 800.0f, b.fraction = 0.0005f;
    gBuildings[kBarracks] = b;
    SelectionManager::SelectBuilding(kBarracks);
  }
  // Calls the handler directly, past the mouse's hit test, so a test can also send a click for a
  // greyed or hidden button.
  void Click(int32_t control) {
    CommandButtons::OnCommand(*hud_, CommandButtons::kClick, control, 0);
  }

  int window_ = 0;
  DemoGalleryCaches caches_;
  MainHud* hud_ = nullptr;
};

TEST_F(SelectionPanelTest, GroupPagesAndAGridClickAfterTheSelectionShrank) {
  // The grid has 16 slots, controls 103 to 118, so 17 units make a full page and one more with a
  // single unit.
  for (uint32_t i = 0; i < 17; ++i) {
    gUnits[UnitHandle(i)] = Knight();
    SelectionManager::SelectUnit(UnitHandle(i), false);
  }
  ASSERT_EQ(SelectionManager::GetSelectionKind(), SelectionKind::kUnits);
  Frames(3);
  EXPECT_TRUE(Shown(118)) << "16 on page 0";
  EXPECT_TRUE(Shown(94)) << "the next-page button";
  EXPECT_FALSE(Shown(93));
  Click(94);
  // Twenty frames are 320 ms. A full fade-out takes 125 ms, so the slots left empty by the page
  // change are hidden by then.
  Frames(20);
  EXPECT_EQ(SelectionInfoPanel::groupPage, 1u);
  EXPECT_TRUE(Shown(103));
  EXPECT_FALSE(Shown(104)) << "one unit on page 1";
  EXPECT_TRUE(Shown(93));
  // Slot 0 of page 1 is entry 16 of the selection, counted from 0.
  EXPECT_EQ(SelectionInfoPanel::GetGridUnit(0), UnitHandle(16));
  EXPECT_EQ(InGameInterface::moveQueueUnitType, 1) << "the page's unit type";
  // The slot of the one unit on page 1 names nothing once the selection shrank.
  for (uint32_t i = 10; i < 17; ++i) SelectionManager::DeselectUnit(UnitHandle(i), true);
  // No frame has run since the units left, so the page is still 1 and slot 0 still means entry 16,
  // while the selection has just 10.
  EXPECT_EQ(SelectionInfoPanel::GetGridUnit(0), object_handle::kNone);
  const int32_t typeBefore = SelectionManager::CurrentType();
  Click(103);
  EXPECT_EQ(SelectionManager::SelectionCount(), 10u) << "an empty slot's click does nothing";
  EXPECT_EQ(SelectionManager::CurrentType(), typeBefore);
  // The next frame's refresh brings the page back into range.
  Frame();
  EXPECT_EQ(SelectionInfoPanel::groupPage, 0u) << "10 units: page 0 again";
}

TEST_F(SelectionPanelTest, NumbersColoursAndBonuses) {
  // Thresholds 25 and 50: exactly 0.25 is yellow, exactly 0.5 green.
  EXPECT_EQ(health_color::Band(0.25f, 25, 50), 1);
  EXPECT_EQ(health_color::Band(0.5f, 25, 50), 2);
  EXPECT_EQ(health_color::Band(0.2499f, 25, 50), 0);
  // NaN lands in the lowest band instead of passing for a healthy value.
  EXPECT_EQ(health_color::Band(std::nanf(""), 25, 50), 0);
  // Amounts never turn a negative or NaN value into a huge unsigned one.
  struct Case {
    float v;
    bool rounded;
    uint32_t shown;
  };
  for (const Case& c : {Case{-2.4f, true, 0}, Case{std::nanf(""), false, 0}, Case{2.4f, true, 2},
                        Case{2.5f, true, 3}, Case{2.9f, false, 2}, Case{-0.0f, false, 0}})
    EXPECT_EQ(SelectionInfoPanel::ShownAmount(c.v, c.rounded), c.shown) << c.v;

  SelectBarracks();
  Frames(3);
  // Plain rounding would show 0 for a building that still stands.
  EXPECT_EQ(Text(C(1936)), "1/800") << "0.4 hit points show 1";

  SelectionManager::DeselectBuilding(true);
  Services::UnitFacts u = Knight();
  // The four numbers take different paths: a negative amount is held at 0, 7.4 rounds to 7, a
  // bonus of -2.4 becomes a minus sign and a separate 2, and a bonus of 0 shows no label.
  u.armour = -3.0f, u.armourBonus = -2.4f, u.attack = 7.4f, u.attackBonus = 0.0f;
  gUnits[UnitHandle(1)] = u;
  SelectionManager::SelectUnit(UnitHandle(1), false);
  Frames(20);
  EXPECT_EQ(Text(C(92)), "0") << "negative armour";
  EXPECT_EQ(Text(C(90)), "7");
  EXPECT_EQ(Text(C(1649)), " - 2");
  auto* bonus = dynamic_cast<UILabel*>(C(1649));
  ASSERT_NE(bonus, nullptr);
  // Masks the alpha out, because the label's fade changes it while the colour under test stays the
  // same.
  EXPECT_EQ(bonus->textColor.argb & 0x00FFFFFFu, 0x00FF0000u) << "red";
  EXPECT_FALSE(Shown(1649) && Alpha(dynamic_cast<UILabel*>(C(1650))->textColor) > 0.0f && Shown(1650))
      << "a bonus of 0 stays faded out";
  EXPECT_FALSE(Shown(1650));
  EXPECT_EQ(Text(C(1701)), "50/100");
  EXPECT_EQ(C(192)->color.argb & 0x00FFFFFFu, health_color::Of(0.5f, 25, 50).argb & 0x00FFFFFFu);
}

TEST_F(SelectionPanelTest, FadesTimeAndGreyedSlotsHoldAtHalf) {
  UIWidget* w = C(47);
  ASSERT_NE(w, nullptr);
  // In from 0 by 2 x 0.008 a ms: 1 after 63 ms, not at 62; out by 0.008 a ms.
  SelectionInfoPanel::FadeWidget(*hud_, w, false);
  // One frame of 62 ms sets the step: 62 * 0.016 = 0.992, just short of full.
  Frame(62);
  Z_Color c = w->color;
  c.SetAlpha(0.0f);
  // Alpha is put to 0 after the frame, so whatever the frame's own refresh did to this widget does
  // not count towards the measured step.
  w->SetColor(c);
  SelectionInfoPanel::FadeWidget(*hud_, w, true);
  EXPECT_LT(Alpha(w->color), 1.0f);
  // 63 * 0.016 = 1.008, which is held at 1.
  Frame(63);
  c.SetAlpha(0.0f);
  w->SetColor(c);
  SelectionInfoPanel::FadeWidget(*hud_, w, true);
  EXPECT_EQ(Alpha(w->color), 1.0f);
  // Fading out runs at half the speed: 125 * 0.008 = 1, so one step goes from full to nothing, and
  // reaching 0 also hides the widget.
  Frame(125);
  SelectionInfoPanel::FadeWidget(*hud_, w, false);
  EXPECT_EQ(Alpha(w->color), 0.0f);
  EXPECT_TRUE(w->hidden);
  // A greyed widget is disabled and stops at half alpha; un-greyed it rises.
  hud_->ResetFadedControls();
  Frame(16);
  // Every call adds 16 * 0.016 = 0.256, so twenty calls would pass 1 several times over; it is the
  // cap for greyed widgets that stops at a half.
  for (int i = 0; i < 20; ++i) SelectionInfoPanel::FadeWidget(*hud_, w, true, true);
  EXPECT_TRUE(w->disabled);
  // While the widget is disabled its visible alpha is the one in disabledColor, so that is the
  // colour to read.
  EXPECT_NEAR(Alpha(w->disabledColor), 0.5f, 0.01f);
  for (int i = 0; i < 20; ++i) SelectionInfoPanel::FadeWidget(*hud_, w, true, false);
  EXPECT_FALSE(w->disabled);
  EXPECT_EQ(Alpha(w->color), 1.0f);
}

TEST_F(SelectionPanelTest, BuildingButtonsShownGreyedAndTheConfirmation) {
  // Slot n of the table appears on button 35 + n: slot 0 trains unit type 1 on button 35, slot 1
  // researches technique 7 on 36, slot 10 is the rally point on 45 and slot 11 the demolition on
  // 46.
  gTable = {{0, {1, 1}}, {1, {2, 7}}, {10, {5, 0}}, {11, {6, 0}}};
  SelectBarracks();
  Frames(3);
  for (int32_t id : {35, 36, 45, 46}) EXPECT_TRUE(Shown(id)) << id;
  EXPECT_FALSE(C(35)->disabled);
  // Unit type 1's portrait from the fake service, 500 + 1.
  EXPECT_EQ(dynamic_cast<UILabel*>(C(35))->imageIndex, 501);
  // Seven queued entries grey training and research.
  gBuildings[kBarracks].queueCount = 7;
  Frames(3);
  EXPECT_TRUE(C(35)->disabled);
  EXPECT_TRUE(C(36)->disabled);
  EXPECT_FALSE(C(45)->disabled) << "rally stays";
  gBuildings[kBarracks].queueCount = 0;
  // The training check concerns units alone, so the research button next to it stays usable.
  gCanTrain = false;
  Frames(3);
  EXPECT_TRUE(C(35)->disabled);
  EXPECT_FALSE(C(36)->disabled);
  gCanTrain = true;
  // The unique-unit rule's three reasons, and a lost special hero, grey training.
  for (int32_t reason : {1, 2, 3}) {
    gUniqueBar = reason;
    Frames(3);
    EXPECT_TRUE(C(35)->disabled) << reason;
  }
  gUniqueBar = 0;
  CommandButtons::heroCommandsLost = 1;
  Frames(3);
  EXPECT_TRUE(C(35)->disabled);
  CommandButtons::heroCommandsLost = 0;
  // A click on a greyed button gives nothing; a click on an offered one the
  // exact command.
  Frames(3);
  Click(35);
  Click(36);
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[0], "produce 1 1 1");
  EXPECT_EQ(gCalls[1], "produce 1 2 7");
  // Destroy asks first; 220 destroys.
  Click(46);
  EXPECT_EQ(hud_->confirmPending, 1);
  Frames(3);
  EXPECT_TRUE(Shown(222));
  EXPECT_TRUE(Shown(220));
  Click(35);
  // Button 35 could be used a moment ago; the pending question is what blocks it, so the log keeps
  // its two entries.
  EXPECT_EQ(gCalls.size(), 2u) << "nothing else reacts while the question waits";
  Click(220);
  EXPECT_EQ(gCalls.back(), "destroy");
  EXPECT_EQ(hud_->confirmPending, 0);

  // Another player's building shows its info and no buttons, and takes no click.
  gCalls.clear();
  SelectBarracks(1);
  // 640 ms leave ample time for the buttons of the earlier selection to fade out and hide.
  Frames(40);
  EXPECT_TRUE(Shown(47));
  for (int32_t id = 35; id <= 46; ++id) EXPECT_FALSE(Shown(id)) << id;
  Click(35);
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(SelectionPanelTest, TheChainRuleOffersSuccessorsAndEndsOnACycle) {
  // 7 owned -> 8 (its own slot 4) offered; 8 -> 9 stays unless 8 is owned.
  gTable = {{1, {2, 7}}};
  // Only 7 is owned, so the walk stops at 8, the first technique not yet owned, and puts it into
  // 8's own slot 4 instead of the slot that 7 held.
  gOwned = {7};
  gSuccessor = {{7, 8}, {8, 9}};
  gTechSlot = {{8, 4}, {9, 5}};
  EXPECT_EQ(CommandButtons::RunChainRule(1, 7, 0), 8);
  EXPECT_EQ(gTable[1].first, 0) << "the owned technique's entry is removed";
  EXPECT_EQ(gTable[4], std::make_pair(2, 8));
  // A successor above the player's level is not offered, now or later.
  gTable = {{1, {2, 7}}};
  // Technique 8 now needs level 9 while the player has 5, so the rule returns -1.
  gTechLevel = {{8, 9}};
  EXPECT_EQ(CommandButtons::RunChainRule(1, 7, 0), -1);
  gTechLevel.clear();
  // Uses count() because reading gTable[4] would create the entry whose absence is being checked.
  EXPECT_EQ(gTable.count(4), 0u);
  // A cycle of owned techniques ends.
  gTable = {{1, {2, 7}}};
  // 7, 8 and 9 lead round in a ring and all are owned, so no unowned technique ever ends the walk.
  // The rule must stop by itself and report -1; without that this test would hang.
  gOwned = {7, 8, 9};
  gSuccessor = {{7, 8}, {8, 9}, {9, 7}};
  gTechSlot = {{7, 1}, {8, 1}, {9, 1}};
  EXPECT_EQ(CommandButtons::RunChainRule(1, 7, 0), -1);
}

TEST_F(SelectionPanelTest, SpellsCostPreviewAndReplayButtons) {
  SelectionManager::services.globalSpellArmed = [] { return true; };
  Frames(3);
  ASSERT_EQ(SelectionManager::GetSelectionKind(), SelectionKind::kGlobalSpell);
  EXPECT_TRUE(Shown(35));
  // Hovering a 5-unit spell with 3 in store: 3 blue pips, 2 red; leaving restores.
  CommandButtons::OnCommand(*hud_, CommandButtons::kEnter, 35, 0);
  for (int32_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(Shown(7 + i)) << i;
    EXPECT_EQ(C(7 + i)->color.argb & 0x00FFFFFFu, i < 3 ? 0x0000FFu : 0xFF0000u) << i;
  }
  EXPECT_FALSE(Shown(12));
  CommandButtons::OnCommand(*hud_, CommandButtons::kLeave, 35, 0);
  // After leaving, the row shows the store again: white pips for the three units held, and the
  // fourth, control 10, hidden.
  EXPECT_EQ(C(7)->color.argb & 0x00FFFFFFu, 0xFFFFFFu);
  EXPECT_FALSE(Shown(10));
  // A spell that cannot be cast does not enter targeting; one that can does.
  gCanCast = false;
  // Mode 12 is spell targeting. The press is sent twice with nothing but gCanCast changed, so the
  // difference comes from that check.
  CommandButtons::OnCommand(*hud_, CommandButtons::kPress, 35, 0);
  EXPECT_NE(GameMouse::Mode(), 12);
  gCanCast = true;
  CommandButtons::OnCommand(*hud_, CommandButtons::kPress, 35, 0);
  EXPECT_EQ(GameMouse::Mode(), 12);
  // Button 35 is slot 0, and which spell that means depends on the HUD's side.
  EXPECT_EQ(GameMouse::SpellType(), CommandButtons::SpellOf(hud_->Side(), 0));
  GameMouse::ResetMode();
  // Replay playback: button 37 runs six times faster and resumes.
  gReplay = true;
  Frames(3);
  EXPECT_TRUE(Shown(38));
  // During playback button 37 controls the replay, and "running" shows that it also lifts a pause.
  CommandButtons::OnCommand(*hud_, CommandButtons::kPress, 37, 0);
  ASSERT_FALSE(gCalls.empty());
  EXPECT_EQ(gCalls.back(), "speed 6.000000 running");
}

// A unit's battle gear on its buttons: what a click on a gear button does by
// the gear's facts, and the recharge wipe over the button: square, on the
// button, drawn each frame while the gear keeps it and the HUD shows.
std::vector<Services::GearFacts> gGear;

TEST_F(SelectionPanelTest, GearButtonClicksAndTheRechargeWipe) {
  Services& s = SelectionInfoPanel::services;
  // Copies no more entries than the caller's array can hold and returns the number written.
  s.unitGear = [](ObjectHandle, Services::GearFacts* out, int32_t max) {
    const int32_t n = std::min(max, int32_t(gGear.size()));
    for (int32_t i = 0; i < n; ++i) out[i] = gGear[size_t(i)];
    return n;
  };
  s.purchaseGear = [](int32_t type) { gCalls.push_back("buy " + std::to_string(type)); };
  s.toggleGear = [](int32_t type, bool on, uint32_t) {
    gCalls.push_back("switch " + std::to_string(type) + (on ? " on" : " off"));
  };
  s.gearRangePreview = [](int32_t type, bool show) {
    gCalls.push_back("preview " + std::to_string(type) + (show ? " on" : " off"));
  };
  // Only an address is needed as a checker. Being static, it stays valid after the call, and the
  // lambda can name it without a capture.
  static const int kChecker = 0;
  s.gearChecker = [](int32_t) -> const void* { return &kChecker; };
  gUnits[UnitHandle(1)] = Knight();
  SelectionManager::SelectUnit(UnitHandle(1), false);
  Frame();

  // Target kind 0 is passive, 1 is aimed with the mouse, 2 works at the carrier and 3 has no
  // button action. The order of the tests matters: gear not yet bought is a purchase whatever its
  // kind, and an active toggle is switched off at once even if its kind is 1.
  struct Case {
    const char* name;
    bool bought, affordPurchase, switchable, toggle, active;
    int32_t targetKind;
    const char* call;  // nullptr: nothing
    bool aims;
  };
  const Case cases[] = {
      {"not bought, affordable", false, true, true, false, false, 2, "buy 21", false},
      {"not bought, too dear", false, false, true, false, false, 2, nullptr, false},
      {"passive", true, true, true, false, false, 0, nullptr, false},
      {"no button action", true, true, true, false, false, 3, nullptr, false},
      {"switched on at the carrier", true, true, true, false, false, 2, "switch 21 on", false},
      {"recharging", true, true, false, false, false, 2, nullptr, false},
      {"an active toggle", true, true, true, true, true, 1, "switch 21 off", false},
      {"an idle toggle", true, true, true, true, false, 2, "switch 21 on", false},
      {"aimed", true, true, true, false, false, 1, "preview 21 on", true},
      {"aimed, not usable now", true, true, false, false, false, 1, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Services::GearFacts g;
    // Gear slot 2 sits on button 37, which is 35 + 2.
    g.slot = 2, g.gearType = 21, g.bought = c.bought, g.affordPurchase = c.affordPurchase;
    g.switchable = c.switchable, g.toggle = c.toggle, g.active = c.active, g.targetKind = c.targetKind;
    gGear = {g};
    gCalls.clear();
    Frame();
    // The button shows in every case; the gear's facts decide just what a click does.
    EXPECT_TRUE(Shown(37));
    Click(37);
    EXPECT_EQ(gCalls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    // Mode 9 is aiming the gear. The reset after it gives the next case a start from mode 0, and
    // anything the reset logs is cleared before that case's click.
    EXPECT_EQ(GameMouse::Mode(), c.aims ? 9 : 0);
    GameMouse::ResetMode();
  }

  ClockWipeManager& wipes = ClockWipeManager::Global();
  ASSERT_TRUE(wipes.Init());
  // Slot 12 would be control 47, one past the last command button, 46.
  EXPECT_EQ(CommandButtons::StartGearWipe(*hud_, 12, 10000, 7), nullptr) << "no such button";
  EXPECT_EQ(CommandButtons::StartGearWipe(*hud_, 2, 0, 7), nullptr) << "no time to run";
  ClockWipe* wipe = CommandButtons::StartGearWipe(*hud_, 2, 10000, 7);
  ASSERT_NE(wipe, nullptr);
  EXPECT_EQ(wipe->durationMs, 10000u);
  EXPECT_EQ(wipe->linkedGear, 7);
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  // Sizes are fractions of the screen, so a square needs different numbers on each axis: on 1024 x
  // 768 a width of 0.05 is 51.2 pixels and takes a height of about 0.067.
  EXPECT_NEAR(wipe->width * float(w), wipe->height * float(h), 0.01f) << "square in pixels";
  const UIWidget* button = C(37);
  EXPECT_GE(wipe->x, button->position.x - 1e-5f);
  EXPECT_GE(wipe->y, button->position.y - 1e-5f);
  EXPECT_LE(wipe->x + wipe->width, button->position.x + button->width + 1e-5f);
  EXPECT_LE(wipe->y + wipe->height, button->position.y + button->height + 1e-5f);
  // The wipe must also be big enough: over nine tenths of the button's shorter side.
  EXPECT_GT(wipe->width * float(w), 0.9f * std::min(button->width * float(w), button->height * float(h)));
  // Drawn each frame while the gear names it and the HUD shows.
  gGear[0].wipe = wipes.HandleOf(*wipe);
  Frame();
  EXPECT_EQ(wipes.ShownCount(), 1u);
  Frame();
  EXPECT_EQ(wipes.ShownCount(), 1u) << "named afresh each frame, once";
  hud_->Hide();
  Frame();
  EXPECT_EQ(wipes.ShownCount(), 0u) << "the HUD is hidden";
  hud_->Show();
  gGear[0].wipe = 0;
  Frame();
  EXPECT_EQ(wipes.ShownCount(), 0u) << "the gear let go of it";
  // The wipe manager is global and the fixture resets neither it nor the gear list, so the test
  // cleans up both.
  wipes.Shutdown();
  gGear.clear();
}

// An object's own battle gear on button 35: shown, greyed and with which
// image by its gear entry and its occupant, and what the button's events do.
Services::ObjectFacts gObject;
// False means the object has no gear entry, even when its type names a gear.
bool gObjectHasGear = false;
Services::GearFacts gObjectGear;

TEST_F(SelectionPanelTest, AnObjectsGearButtonAndItsClicks) {
  const ObjectHandle well = ObjectHandle((uint32_t(object_handle::kMapObject) << object_handle::kKindShift) | 9u);
  SelectionManager::services.objectSelectableBy = [](ObjectHandle, int32_t) { return true; };
  Services& s = SelectionInfoPanel::services;
  s.object = [](ObjectHandle, Services::ObjectFacts& out) {
    out = gObject;
    return true;
  };
  s.objectGear = [](ObjectHandle, Services::GearFacts& out) {
    out = gObjectGear;
    return gObjectHasGear;
  };
  // Players 0 and 1 are allies of each other and of themselves. Player 2 is the enemy, and -1, no
  // occupant, is allied with nobody.
  s.allied = [](int32_t a, int32_t b) { return (a == 0 || a == 1) && (b == 0 || b == 1); };
  s.objectGearRangePreview = [](ObjectHandle, int32_t type, bool show) {
    gCalls.push_back("preview " + std::to_string(type) + (show ? " on" : " off"));
  };
  static const int kChecker = 0;
  s.objectGearChecker = [](ObjectHandle, int32_t type) -> const void* {
    // Asking for the checker is logged, which shows that aiming starts after the range preview was
    // switched on.
    gCalls.push_back("aim " + std::to_string(type));
    return &kChecker;
  };
  s.activateObjectGear = [](ObjectHandle) { gCalls.push_back("activate"); };
  SelectionManager::SelectObject(well);
  ASSERT_EQ(SelectionManager::GetSelectionKind(), SelectionKind::kObject);

  // The two strings are the logged calls joined with commas. A click and a pointer entering are
  // sent for every row, also where the button is hidden or greyed, so the handler has to check the
  // facts itself.
  struct Case {
    const char* name;
    int32_t gearType;
    bool hasGear;
    int32_t occupantOwner;
    int32_t targetKind;
    bool active, recharging, affordUse, enabled;
    bool shown, greyed;
    int32_t image;
    const char* click;  // the calls of a click then of the pointer entering: "" none
    const char* enter;
  };
  // Image 100 is the gear's normal picture, 101 the active one and 77 the object's own, used
  // without a gear entry. Active gear goes back to 100 while it recharges. Aimed gear previews its
  // range on the click, the other kinds when the pointer enters.
  const Case cases[] = {
      {"the type gives no gear", -1, true, -1, 1, false, false, true, true, false, false, 0, "", ""},
      {"aimed gear", 4, true, -1, 1, false, false, true, true, true, false, 100, "preview 4 on,aim 4", ""},
      {"aimed gear too dear", 4, true, -1, 1, false, false, false, true, true, true, 100, "", ""},
      {"aimed gear of a disabled type", 4, true, -1, 1, false, false, true, false, true, true, 100, "", ""},
      {"passive gear", 4, true, -1, 0, false, false, true, true, true, true, 100, "", "preview 4 on"},
      {"active gear at the object", 4, true, -1, 2, true, false, true, true, true, false, 101, "", "preview 4 on"},
      {"active gear recharging", 4, true, -1, 2, true, true, true, true, true, false, 100, "", "preview 4 on"},
      {"held by the local player's occupant", 4, true, 0, 1, false, false, true, true, true, false, 100,
       "preview 4 on,aim 4", ""},
      {"held by an ally's occupant", 4, true, 1, 1, false, false, true, true, true, false, 100, "preview 4 on,aim 4",
       ""},
      {"held by an enemy's occupant", 4, true, 2, 1, false, false, true, true, false, false, 0, "", ""},
      {"occupied, no gear entry", 4, false, 0, 1, false, false, true, true, false, false, 0, "", ""},
      {"no occupant, no gear entry", 4, false, -1, 1, false, false, true, true, true, true, 77, "", ""},
  };
  auto join = [](const std::vector<std::string>& calls) {
    std::string out;
    for (const std::string& c : calls) out += (out.empty() ? "" : ",") + c;
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gObject = {};
    gObject.type = 3, gObject.selectable = true, gObject.buttonImage = 77;
    gObject.gearType = c.gearType, gObject.occupantOwner = c.occupantOwner;
    gObjectHasGear = c.hasGear;
    gObjectGear = {};
    // The entry keeps gear type 4 in every row, so in the first row it is the object's own type of
    // -1 that hides the button.
    gObjectGear.slot = 0, gObjectGear.gearType = 4, gObjectGear.targetKind = c.targetKind;
    gObjectGear.active = c.active, gObjectGear.recharging = c.recharging;
    gObjectGear.affordUse = c.affordUse, gObjectGear.enabled = c.enabled;
    gObjectGear.normalImage = 100, gObjectGear.activeImage = 101;
    // 160 ms, longer than the 125 ms of a full fade-out, so a button from the row before is hidden
    // when it should be.
    Frames(10);
    ASSERT_EQ(Shown(35), c.shown);
    if (c.shown) {
      EXPECT_EQ(C(35)->disabled, c.greyed);
      EXPECT_EQ(dynamic_cast<UILabel*>(C(35))->imageIndex, c.image);
    }
    // The handler itself, as a button that sends its events would.
    gCalls.clear();
    Click(35);
    EXPECT_EQ(join(gCalls), c.click);
    EXPECT_EQ(GameMouse::Mode(), std::string(c.click).empty() ? 0 : 9);
    GameMouse::ResetMode();
    gCalls.clear();
    CommandButtons::OnCommand(*hud_, CommandButtons::kEnter, 35, 0);
    EXPECT_EQ(join(gCalls), c.enter);
    gCalls.clear();
    CommandButtons::OnCommand(*hud_, CommandButtons::kLeave, 35, 0);
    const std::string enter = c.enter;
    // Leaving must undo what entering did: cutting "on" from "preview 4 on" and adding "off" gives
    // the expected "preview 4 off". Where entering did nothing, leaving does nothing.
    EXPECT_EQ(join(gCalls), enter.empty() ? "" : enter.substr(0, enter.size() - 2) + "off");
  }

  // The activation flag's button starts the object's gear and nothing else.
  gObject.activation = true;
  gObject.gearType = 4;
  gObjectHasGear = true;
  // Kind 1 would normally start a preview and aiming. With the activation flag the click gives the
  // single call "activate", the mouse mode stays 0 and the button shows the object's own image.
  gObjectGear.targetKind = 1;
  Frames(10);
  EXPECT_TRUE(Shown(35));
  EXPECT_EQ(dynamic_cast<UILabel*>(C(35))->imageIndex, 77);
  gCalls.clear();
  Click(35);
  EXPECT_EQ(join(gCalls), "activate");
  EXPECT_EQ(GameMouse::Mode(), 0);
}

TEST_F(SelectionPanelTest, AWorkersBuildMenuAndAnotherPlayersWorker) {
  // Menu slot n is control 103 + n: slot 0 is the worker, slot 3 offers building type 1 on 106 and
  // slot 4 type 16 on 107. The other slots are empty.
  SelectionInfoPanel::services.buildMenu = [](int32_t, int32_t slot, int32_t& kind, int32_t& id) {
    kind = slot == 0 ? 1 : slot == 3 ? 3 : slot == 4 ? 3 : -1;
    id = slot == 3 ? 1 : slot == 4 ? 16 : -1;
  };
  SelectionInfoPanel::services.buildingPortrait = [](int32_t type) { return 700 + type; };
  // Only type 1 may be built, so 106 is usable and 107 is greyed.
  SelectionInfoPanel::services.canBuildBuildingType = [](int32_t type, int32_t) { return type == 1; };
  Services::UnitFacts worker = Knight();
  worker.worker = true;
  worker.type = 0;
  gUnits[UnitHandle(1)] = worker;
  SelectionManager::SelectUnit(UnitHandle(1), false);
  Frames(20);
  ASSERT_EQ(SelectionManager::GetSelectionKind(), SelectionKind::kWorkers);
  EXPECT_TRUE(Shown(103)) << "the worker itself";
  EXPECT_TRUE(Shown(106));
  EXPECT_EQ(dynamic_cast<UILabel*>(C(106))->imageIndex, 701);
  EXPECT_FALSE(C(106)->disabled);
  EXPECT_TRUE(C(107)->disabled) << "a type the player cannot build is greyed";
  EXPECT_NEAR(Alpha(C(107)->disabledColor), 0.5f, 0.01f);
  EXPECT_FALSE(Shown(105));
  for (int32_t id : {42, 43, 44, 45, 46}) EXPECT_TRUE(Shown(id)) << id;
  // Another player's worker shows the unit's info, not the build menu.
  SelectionManager::DeselectUnit(UnitHandle(1), true);
  worker.owner = 1;
  gUnits[UnitHandle(2)] = worker;
  SelectionManager::SelectUnit(UnitHandle(2), false);
  // Long enough for the first worker's build menu to fade out completely.
  Frames(40);
  EXPECT_TRUE(Shown(71)) << "the unit's name";
  EXPECT_TRUE(Shown(1701));
  EXPECT_FALSE(Shown(106)) << "no build menu";
}

// ---- the minimap's mouse ----

std::vector<std::string> gOrders;
// The mouse's own clock for telling a second click from a single one; it is separate from the game
// time that drives the fades.
uint32_t gTick = 5000;
bool gAlternate = false, gInSight = true;
// -1 lies outside the map's 0 to 100, so a value below 0 means the camera was never moved.
float gCameraX = -1.0f, gCameraY = -1.0f;

// Rounds to whole units, because the way through screen fractions and back can turn 30 into
// 29.9999.
std::string Point(const Z_Vector& p) {
  return std::to_string(int(std::lround(p.x))) + "," + std::to_string(int(std::lround(p.y)));
}

class MinimapOrdersTest : public SelectionPanelTest {
 protected:
  void SetUp() override {
    // The base fixture comes first, since it builds the HUD whose minimap control the helpers use.
    SelectionPanelTest::SetUp();
    gOrders.clear();
    gTick = 5000;
    gAlternate = false, gInSight = true;
    gCameraX = gCameraY = -1.0f;
    // Clears the drag and the last click, which are global and would otherwise reach into the next
    // test.
    MinimapOrders::Reset();
    MinimapOrders::Services& m = MinimapOrders::services;
    m = {};
    // The minimap spans 0..100 on both axes.
    m.minimapToWorld = [](float fx, float fy, float& x, float& y) {
      x = fx * 100.0f, y = fy * 100.0f;
      return true;
    };
    m.alternateButtons = [] { return gAlternate; };
    m.tickCount = [] { return gTick; };
    m.cameraTarget = [](float x, float y) { gCameraX = x, gCameraY = y; };
    m.allySignal5 = [](float x, float y) { gOrders.push_back("signal5 " + Point(Z_Vector{x, y, 0, 1})); };
    m.allySignal6 = [](float x, float y) { gOrders.push_back("signal6 " + Point(Z_Vector{x, y, 0, 1})); };
    GameMouse::Orders& o = GameMouse::orders;
    o = {};
    o.moveTo = [](uint8_t, const Z_Vector& p) { gOrders.push_back("move " + Point(p)); };
    o.markOrder = [](uint8_t, ObjectHandle b) { gOrders.push_back(b == kBarracks ? "mark barracks" : "mark none"); };
    o.guardObject = [](uint8_t, ObjectHandle u) { gOrders.push_back("guard " + std::to_string(u)); };
    o.unitTarget = [](uint8_t, ObjectHandle u, const Z_Vector&) { gOrders.push_back("target " + std::to_string(u)); };
    o.catapultFire = [](const Z_Vector& p) { gOrders.push_back("catapult " + Point(p)); };
    GameMouse::world = {};
    GameMouse::world.pointInSight = [](const Z_Vector&) { return gInSight; };
  }
  void TearDown() override {
    MinimapOrders::services = {};
    GameMouse::orders = {};
    GameMouse::world = {};
    SelectionPanelTest::TearDown();
  }
  // The minimap point that maps to world (x, y).
  void At(float x, float y, float& fx, float& fy) {
    // The reverse of the fake mapping above: world x 30 lies at three tenths of the minimap
    // control's width.
    UIWidget* map = C(29);
    fx = map->position.x + map->width * x / 100.0f;
    fy = map->position.y + map->height * y / 100.0f;
  }
  void Right(float x, float y, uint32_t after = 100) {
    // Time passes before the click. The default of 100 ms falls within the 350 ms for a second
    // click; passing 1000 makes it a single one.
    gTick += after;
    float fx = 0, fy = 0;
    At(x, y, fx, fy);
    hud_->OnRButtonUp(fx, fy, 0);
  }
};

TEST_F(MinimapOrdersTest, ADragMovesTheCameraAndEndsOnReleaseOutside) {
  ASSERT_NE(C(29), nullptr);
  float fx = 0, fy = 0;
  At(50, 50, fx, fy);
  // The press alone already moves the camera, before any mouse movement.
  hud_->OnLButtonDown(fx, fy, 0);
  EXPECT_NEAR(gCameraX, 50.0f, 0.5f);
  EXPECT_NEAR(gCameraY, 50.0f, 0.5f);
  At(20, 80, fx, fy);
  hud_->OnMouseMove(fx, fy, 0);
  EXPECT_NEAR(gCameraX, 20.0f, 0.5f);
  EXPECT_NEAR(MinimapOrders::lastMinimapPoint[1], 80.0f, 0.5f);
  // The release is off the minimap, yet it must end the drag, or every later movement over the map
  // would pull the camera along.
  hud_->OnLButtonUp(0.5f, 0.5f, 0);  // released outside
  EXPECT_EQ(MinimapOrders::minimapDrag, 0);
  At(70, 70, fx, fy);
  hud_->OnMouseMove(fx, fy, 0);
  EXPECT_NEAR(gCameraX, 20.0f, 0.5f) << "the drag has ended";
}

TEST_F(MinimapOrdersTest, RightClicksInBothLayouts) {
  gUnits[UnitHandle(1)] = Knight();
  gUnits[UnitHandle(2)] = Knight();
  SelectionManager::SelectUnit(UnitHandle(1), false);
  SelectionManager::SelectUnit(UnitHandle(2), false);
  Frames(3);
  for (bool alternate : {false, true}) {
    gAlternate = alternate;
    gOrders.clear();
    // Forgets the last click, so the first one of the second layout is not taken for a second
    // click.
    MinimapOrders::Reset();
    Right(30, 40);
    Right(30, 40);                // within 350 ms: the order is marked
    Right(60, 60, 1000);          // a single click again
    // The second click adds just the mark and no second move order.
    const std::vector<std::string> want = {"move 30,40", "mark none", "move 60,60"};
    EXPECT_EQ(gOrders, want) << alternate;
  }
  // Default layout: a grid slot guards its own unit in guard mode, else targets it.
  gAlternate = false;
  gOrders.clear();
  // Control 104 is grid slot 1, the second unit selected.
  UIWidget* slot = C(104);
  ASSERT_FALSE(slot->hidden);
  GameMouse::SetMode(2);
  hud_->OnRButtonUp(slot->position.x + slot->width / 2, slot->position.y + slot->height / 2, 0);
  // The guard order uses the mode up, so the same click sent again becomes a plain target order.
  EXPECT_EQ(GameMouse::Mode(), 0);
  hud_->OnRButtonUp(slot->position.x + slot->width / 2, slot->position.y + slot->height / 2, 0);
  const std::vector<std::string> grid = {"guard " + std::to_string(UnitHandle(2)), "target " + std::to_string(UnitHandle(2))};
  EXPECT_EQ(gOrders, grid);
  // Ally signals in modes 5 and 6, at the point.
  gOrders.clear();
  // The numbers cross over: mode 5 calls allySignal6 and mode 6 calls allySignal5.
  GameMouse::SetMode(5);
  Right(10, 20);
  GameMouse::SetMode(6);
  Right(10, 20, 1000);
  const std::vector<std::string> signals = {"signal6 10,20", "signal5 10,20"};
  EXPECT_EQ(gOrders, signals);
  EXPECT_EQ(GameMouse::Mode(), 0);
}

// The key actions' latched Control and Alt requests, in the alternative
// layout: a right click on the minimap only uses them up; a left click orders
// a move with them and uses them up. A mode's reset clears them. The default
// layout's orders at a point stand on a walkable surface under it, else the
// ground.
TEST_F(MinimapOrdersTest, LatchedRequestsAndTheHeightOfAWalkableSurface) {
  gUnits[UnitHandle(1)] = Knight();
  SelectionManager::SelectUnit(UnitHandle(1), false);
  Frames(3);
  KeyBindings& requests = KeyBindings::Active();
  gAlternate = true;
  // Stands in for a key action that latched Control before the click.
  requests.controlRequest = 1;
  Right(30, 40, 1000);
  EXPECT_TRUE(gOrders.empty());
  EXPECT_FALSE(GameMouse::CommandLatched());
  requests.altRequest = 1;
  float fx = 0, fy = 0;
  At(30, 40, fx, fy);
  hud_->OnLButtonDown(fx, fy, 0);
  hud_->OnLButtonUp(fx, fy, 0);
  // Press and release together give one order, not two.
  EXPECT_EQ(gOrders, std::vector<std::string>{"move 30,40"});
  EXPECT_FALSE(GameMouse::CommandLatched());
  // The camera still has its starting value of -1.
  EXPECT_LT(gCameraX, 0.0f) << "an order, not a camera drag";
  requests.controlRequest = requests.altRequest = 1;
  GameMouse::SetMode(3);
  GameMouse::ResetMode();
  EXPECT_FALSE(GameMouse::CommandLatched());

  gAlternate = false;
  // Static so that the lambda can reach it without a capture, and cleared because it would keep
  // its values if the test ran again.
  static std::vector<float> heights;
  heights.clear();
  MinimapOrders::services.terrainHeight = [](float, float) { return 2.0f; };
  MinimapOrders::services.walkableSurfaceUnder = [](float x, float, float& z) {
    // Writes 7 even when it returns false, so code that used z without checking the result would
    // give 7 at x = 70 instead of the ground's 2.
    z = 7.0f;
    return x < 50.0f;  // a bridge over the west half
  };
  GameMouse::orders.guardLocation = [](uint8_t, const Z_Vector& p) { heights.push_back(p.z); };
  for (float x : {30.0f, 70.0f}) {
    // Guard mode is set again for each point, since an order ends it.
    GameMouse::SetMode(2);
    Right(x, 40, 1000);
  }
  EXPECT_EQ(heights, (std::vector<float>{7.0f, 2.0f}));
}

TEST_F(MinimapOrdersTest, CatapultFireOnlyInSight) {
  SelectBarracks();
  // Set after SelectBarracks, which replaces the building's whole entry.
  gBuildings[kBarracks].catapult = true;
  Frames(3);
  for (bool seen : {true, false}) {
    gInSight = seen;
    gOrders.clear();
    GameMouse::SetMode(7);
    Right(40, 45, 1000);
    EXPECT_EQ(gOrders.size(), seen ? 1u : 0u) << seen;
    if (seen && !gOrders.empty()) {
      EXPECT_EQ(gOrders[0], "catapult 40,45");
    }
    // The click ends the catapult mode in both cases, also when the point is out of sight and
    // nothing was fired.
    EXPECT_EQ(GameMouse::Mode(), 0);
  }
}

}  // namespace selection_panel_test
