// The HUD's hover dispatch over the demo content's HUD (definition 5) and
// tooltip window (definition 10) on the recording device: which request each
// fixed button, building command, spell button and object button makes, and
// the states in which nothing is asked.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>

#include "control/InputContextStack.h"
#include "control/SelectionManager.h"
#include "hud/CommandButtons.h"
#include "hud/HudPanelServices.h"
#include "hud/InGameInterface.h"
#include "hud/MainHud.h"
#include "hud/SelectionInfoPanel.h"
#include "hud/TooltipWindow.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"
#include "tests/render/RasterizerTestSupport.h"
#include "tests/ui/DemoGalleryCaches.h"
#include "ui/UIManager.h"
#include "ui/UIWidget.h"

namespace hud_tooltips_test {

using Services = HudPanelServices;
using P = TooltipPanel;

// The kind sits in the bits from kKindShift up, and 3 is the low part. The callbacks in SetUp
// compare against this exact value, so another handle gets -1 or false from them.
const ObjectHandle kBuilding = ObjectHandle((uint32_t(object_handle::kBuilding) << object_handle::kKindShift) | 3u);
// The service lambdas capture nothing, so whatever a test needs to vary lives at namespace scope.
// These values outlive a test, which is why SetUp puts them back before the HUD is made.
Services::BuildingFacts gBuilding;
std::map<int32_t, std::pair<int32_t, int32_t>> gTable;  // slot -> {kind, id}
bool gReplay = false, gPaused = false, gWorkFlag = false, gOwnsTechnique = false;
// Level 5 lies between the two requirements the services give, 0 and 9, so one type or technique
// can be out of reach while its neighbours stay available.
int32_t gLevel = 5;

// Fixture that builds a real HUD and tooltip window over scripted services. A test arranges the
// selection and the shared globals, then calls Hover, which places the pointer, runs one dispatch
// and reduces what the tooltip panels were given to a comparable pair.
class MainHudTooltipsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ErrorLog::Install();
    // The system has to be in place before Init, which creates the device through it. Nothing in
    // this fixture deletes the object afterwards.
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings settings;
    settings.modeIndex = 0;
    ASSERT_TRUE(Z_Rasterizer::Init(settings, &window_));
    std::string error;
    ASSERT_TRUE(caches_.Open(error)) << error;
    UIManager::InitScreenStack();
    InputContextStack::Reset(InputContextStack::kBattle);
    SelectionManager::Init();
    // The tables are static, so they are emptied before being filled. Otherwise a callback set by
    // one test, such as globalSpellArmed, could still answer in the next.
    SelectionManager::services = {};
    SelectionManager::services.buildingOwner = [](ObjectHandle h) { return h == kBuilding ? gBuilding.owner : -1; };
    SelectionManager::services.buildingType = [](ObjectHandle h) { return h == kBuilding ? gBuilding.type : -1; };
    SelectionManager::services.buildingSeen = [](ObjectHandle) { return true; };
    gBuilding = {};
    // Owner 0 matches the localPlayer answer below, so the building counts as the player's own.
    // State 1 is the finished state, in which the building commands respond.
    gBuilding.owner = 0, gBuilding.type = 1, gBuilding.state = 1;
    gTable.clear();
    gReplay = gPaused = gWorkFlag = gOwnsTechnique = false;
    gLevel = 5;
    MainHud::Services& m = MainHud::services;
    m = {};
    m.localPlayer = [] { return 0; };
    m.gameMode = [] { return 2; };
    m.replayPlaying = [] { return gReplay; };
    m.paused = [] { return gPaused; };
    m.playerTechLevel = [](int32_t) { return gLevel; };
    // Type 8 asks for level 9 against the player's 5 and is refused; other types ask for 0. The
    // building rule below uses the same numbers.
    m.unitRequiredLevel = [](int32_t type) { return type == 8 ? 9 : 0; };
    m.buildingRequiredLevel = [](int32_t type) { return type == 8 ? 9 : 0; };
    Services& s = SelectionInfoPanel::services;
    s = {};
    s.building = [](ObjectHandle h, Services::BuildingFacts& out) {
      if (h != kBuilding) return false;
      out = gBuilding;
      return true;
    };
    // Both outputs start at -1, so a slot missing from gTable reads as an empty button. The count
    // check comes first because operator[] would insert a {0, 0} entry for a missing slot.
    s.command = [](int32_t, int32_t slot, int32_t& kind, int32_t& id) {
      kind = id = -1;
      if (gTable.count(slot)) std::tie(kind, id) = gTable[slot];
    };
    s.unitTypeEnabled = [](int32_t type, int32_t) { return type != 6; };
    s.techniqueRequiredLevel = [](int32_t t) { return t == 4 ? 9 : 0; };
    s.ownsTechnique = [](int32_t, int32_t) { return gOwnsTechnique; };
    s.spellEnabled = [](int32_t spell, int32_t) { return spell != 6; };
    TooltipWindow::services = {};
    // The clock stands still at a non-zero value, so no delay can run out between two calls in a
    // test.
    TooltipWindow::services.tickCount = [] { return 5000u; };
    TooltipWindow::services.sheet = [](int32_t kind, int32_t id, int32_t, TooltipWindow::Sheet& out) {
      // Unit type 9 is the one hero. This is what turns the training entry {1, 9} into a kHeroType
      // request while {1, 2} stays kUnitType.
      out.hero = kind == P::kUnitType && id == 9;
      out.workFlag = gWorkFlag;
      return true;
    };
    // Hover multiplies by the same 1000 to get pixels. Change one without the other and the
    // pointer misses the controls.
    InGameInterface::services.renderSize = [](int32_t& w, int32_t& h) { w = h = 1000; };
    hud_ = new MainHud;
    ASSERT_TRUE(hud_->Create(MainHud::kDefinition));
    tip_ = new TooltipWindow;
    ASSERT_TRUE(tip_->Create(TooltipWindow::kDefinition));
    // Hover reads its results from tip_, so the current window must be this one, or the requests
    // would land in a window the tests never look at.
    ASSERT_EQ(TooltipWindow::Current(), tip_);
  }
  // Both windows go first, while the services, caches and rasterizer they were created with still
  // exist; those are then taken down in roughly the reverse order of SetUp.
  void TearDown() override {
    tip_->Release();
    delete tip_;
    hud_->Release();
    delete hud_;
    MainHud::services = {};
    SelectionInfoPanel::services = {};
    TooltipWindow::services = {};
    // Just this callback is cleared here. Tests that set further InGameInterface services have to
    // clear those themselves before they end.
    InGameInterface::services.renderSize = nullptr;
    SelectionManager::Shutdown();
    SelectionManager::services = {};
    UIManager::ShutdownScreenStack();
    caches_.Close();
    Z_Rasterizer::Kill();
  }
  // The pointer on a control (shown, enabled unless said), one dispatch with
  // the window already visible; the request's panel content {kind, subject},
  // {-1, -1} when none was made.
  std::pair<int32_t, int32_t> Hover(int32_t control, bool enabled = true) {
    // A missing control gives {-2, -2}, which differs from kNone, so a test expecting no request
    // cannot pass because the control was absent. ASSERT_NE is not possible here, since it needs a
    // function returning void.
    UIWidget* w = hud_->Control(control);
    EXPECT_NE(w, nullptr) << control;
    if (!w) return {-2, -2};
    w->hidden = false;
    w->disabled = !enabled;
    // Control positions are fractions of the screen. A control at x 0.25 with width 0.5 has its
    // centre at 0.5, which becomes pixel 500.
    InGameInterface::mouseX = int32_t((w->position.x + w->width * 0.5f) * 1000.0f);
    InGameInterface::mouseY = int32_t((w->position.y + w->height * 0.5f) * 1000.0f);
    tip_->visible = 1;
    // Contents left by an earlier hover are wiped, so what is read after the dispatch was written
    // by this dispatch.
    for (TooltipPanel& p : tip_->panels) {
      p.contentKind = -1;
      p.textKind = p.unitType = p.buildingType = p.technique = p.globalSpell = p.objectType = -1;
    }
    hud_->UpdateHoverTooltip();
    // Hidden again so that this control cannot take the pointer from a later one whose rectangle
    // overlaps it.
    w->hidden = true;
    if (!tip_->requested) return {-1, -1};
    // The first panel with a listed kind decides the result. kBattleGear is not listed, so gear
    // tests ignore the returned pair and read panels[1] directly.
    for (const TooltipPanel& p : tip_->panels) {
      switch (p.contentKind) {
        case P::kText: return {P::kText, p.textKind};
        case P::kUnitType:
        case P::kHeroType: return {p.contentKind, p.unitType};
        case P::kBuildingType: return {P::kBuildingType, p.buildingType};
        case P::kTechnique: return {P::kTechnique, p.technique};
        case P::kGlobalSpell: return {P::kGlobalSpell, p.globalSpell};
        case P::kObjectType: return {P::kObjectType, p.objectType};
        default: break;
      }
    }
    return {-3, -3};  // asked, but nothing filled
  }

  int window_ = 0;
  DemoGalleryCaches caches_;
  MainHud* hud_ = nullptr;
  TooltipWindow* tip_ = nullptr;
};

using Req = std::pair<int32_t, int32_t>;
// Equals what Hover returns when the window's requested flag stays zero.
const Req kNone = {-1, -1};

TEST_F(MainHudTooltipsTest, FixedButtonsGiveTheirTextsTheMenuButtonsOnlyWhenEnabled) {
  // Each entry is control, text kind, and whether a disabled button stays silent. {2, 12, true}
  // asks for text 12 when enabled and nothing when disabled; {28, 17, false} asks for text 17 both
  // times.
  const std::tuple<int32_t, int32_t, bool> kButtons[] = {{28, 17, false}, {32, 18, false}, {31, 19, false},
                                                         {2, 12, true},   {34, 22, false}, {1, 14, true},
                                                         {0, 13, true},   {33, 21, false}, {1935, 20, false}};
  for (const auto& [control, kind, needsEnabled] : kButtons) {
    EXPECT_EQ(Hover(control), Req(P::kText, kind)) << control;
    EXPECT_EQ(Hover(control, false), needsEnabled ? kNone : Req(P::kText, kind)) << control << " disabled";
  }
}

// The mission log opened by a script or by the objectives button, the menu
// and the recipients panel: the tooltip of the button under the pointer goes
// at once, as if nothing had been asked.
TEST_F(MainHudTooltipsTest, OpeningAMenuFromTheHudTakesTheTooltipDown) {
  // Counts the visible controls of the tooltip's panels, skipping null entries. Each term is a
  // bool, so it adds 0 or 1.
  auto shownControls = [&] {
    int32_t shown = 0;
    for (const TooltipPanel& p : tip_->panels)
      for (UIWidget* w : p.controls) shown += w && !w->hidden;
    return shown;
  };
  // Static so that the captureless lambda below can write to it. The separate assignment resets it
  // when the test is repeated in one process.
  static int32_t opened = -1;
  opened = -1;
  SelectionInfoPanel::services.commonButton = [](int32_t control) { opened = control; };
  const std::pair<const char*, void (*)(MainHud&)> kOpeners[] = {
      {"script", [](MainHud& hud) { hud.PopObjectivesScreen(); }},
      {"menu", [](MainHud& hud) { CommandButtons::OnCommand(hud, CommandButtons::kClick, 0, 0); }},
      {"objectives", [](MainHud& hud) { CommandButtons::OnCommand(hud, CommandButtons::kClick, 1, 0); }},
      {"recipients", [](MainHud& hud) { CommandButtons::OnCommand(hud, CommandButtons::kClick, 2, 0); }}};
  for (const auto& [name, open] : kOpeners) {
    // The tooltip is brought up afresh for every opener and checked to show something, so the zero
    // afterwards is the opener's doing and not left from the previous round.
    ASSERT_EQ(Hover(1), Req(P::kText, 14)) << name;
    ASSERT_GT(shownControls(), 0) << name;
    open(*hud_);
    EXPECT_EQ(shownControls(), 0) << name;
    EXPECT_EQ(tip_->requested, 0) << name;
    EXPECT_NE(tip_->hideSince, 0u) << name << ": the hide delay runs";
  }
  // The recipients opener runs last and clicks control 2, so this check depends on the order of
  // kOpeners.
  EXPECT_EQ(opened, 2);
  SelectionInfoPanel::services.commonButton = nullptr;
  // A static that TearDown does not touch, so it is put back to 1 for the tests that follow.
  InGameInterface::inputEnabled = 1;
}

TEST_F(MainHudTooltipsTest, NothingIsAskedDuringReplayPauseOrAnOpenRecipientsPanel) {
  // One blocking state is set at a time and cleared before the next. Control 28 otherwise asks for
  // text 17, so each refusal has a single cause.
  gReplay = true;
  EXPECT_EQ(Hover(28), kNone);
  gReplay = false;
  gPaused = true;
  EXPECT_EQ(Hover(28), kNone);
  gPaused = false;
  UIScreen recipients;
  // Static so that the captureless callback can reach it, although it points to a local screen.
  static UIScreen* open = nullptr;
  open = &recipients;
  InGameInterface::services.chatRecipients = [] { return open; };
  EXPECT_EQ(Hover(28), kNone);
  recipients.Hide();
  EXPECT_EQ(Hover(28), Req(P::kText, 17)) << "a hidden panel does not count";
  // Cleared before recipients goes out of scope, or the service would keep handing out a pointer
  // to a destroyed screen.
  InGameInterface::services.chatRecipients = nullptr;
}

TEST_F(MainHudTooltipsTest, BuildingCommandsByEntryKind) {
  SelectionManager::SelectBuilding(kBuilding);
  ASSERT_EQ(SelectionManager::GetSelectionKind(), SelectionKind::kBuilding);
  // One entry per button, slots 0 to 11 being controls 35 to 46. Kinds 1, 2 and 4 take their
  // subject from the id. Kinds 5 to 11 carry -1, so their text or technique follows from the kind
  // alone: kind 10 gives technique 39. Kind 3 gives nothing.
  gTable = {{0, {1, 2}}, {1, {1, 9}}, {2, {2, 3}}, {3, {4, 5}}, {4, {5, -1}}, {5, {6, -1}},
            {6, {7, -1}}, {7, {8, -1}}, {8, {9, -1}}, {9, {10, -1}}, {10, {11, -1}}, {11, {3, 7}}};
  const Req expected[12] = {{P::kUnitType, 2},    {P::kHeroType, 9},    {P::kTechnique, 3}, {P::kBuildingType, 5},
                            {P::kText, 9},        {P::kText, 10},       {P::kText, 8},      {P::kText, 24},
                            {P::kText, 23},       {P::kTechnique, 39},  {P::kTechnique, 10}, kNone};
  for (int32_t slot = 0; slot < 12; ++slot) EXPECT_EQ(Hover(35 + slot), expected[slot]) << "slot " << slot;
  // Kinds 7, 8, 9, 1, 2, 10, 11 and 4 wait for a finished building not upgrading;
  // 5 and 6 do not.
  for (const bool upgrading : {false, true}) {
    // The first pass is an unfinished building that is not upgrading, the second a finished one
    // that is. Each condition is thus shown to block on its own.
    gBuilding.state = upgrading ? 1 : 0;
    gBuilding.upgrading = upgrading;
    for (int32_t slot : {0, 1, 2, 3, 6, 7, 8, 9, 10}) EXPECT_EQ(Hover(35 + slot), kNone) << "slot " << slot;
    EXPECT_EQ(Hover(35 + 4), Req(P::kText, 9));
    EXPECT_EQ(Hover(35 + 5), Req(P::kText, 10));
  }
  gBuilding.state = 1;
  gBuilding.upgrading = false;
  // Training: a type not allowed, or above the player's level, gives none.
  gTable[0] = {1, 6};
  EXPECT_EQ(Hover(35), kNone);
  // Type 8 is enabled but requires level 9 against the player's 5, whereas type 6 above was
  // refused by unitTypeEnabled.
  gTable[0] = {1, 8};
  EXPECT_EQ(Hover(35), kNone);
  // Research: above the level, or owned, gives none.
  gTable[2] = {2, 4};
  EXPECT_EQ(Hover(37), kNone);
  // Technique 3 was offered earlier in this test, so ownership is the one reason left for the
  // refusal.
  gTable[2] = {2, 3};
  gOwnsTechnique = true;
  EXPECT_EQ(Hover(37), kNone);
  // Upgrades above the level give none.
  gTable[3] = {4, 8};
  EXPECT_EQ(Hover(38), kNone);
  // Release with work flag A: only while units are garrisoned.
  gWorkFlag = true;
  EXPECT_EQ(Hover(39), kNone);
  gBuilding.garrisonCount = 2;
  EXPECT_EQ(Hover(39), Req(P::kText, 9));
  // Another player's building gives nothing.
  gBuilding.owner = 1;
  // Control 41 is slot 6, whose kind 7 gave text 8 while the owner was 0.
  EXPECT_EQ(Hover(41), kNone);
}

TEST_F(MainHudTooltipsTest, SpellButtonsFollowTheHudsSide) {
  SelectionManager::services.globalSpellArmed = [] { return true; };
  // Nothing has been selected; the armed spell alone gives this selection kind.
  ASSERT_EQ(SelectionManager::GetSelectionKind(), SelectionKind::kGlobalSpell);
  // Rows are side 1 and side 2, columns are buttons 35 to 39. Side 2 with button 37 gives spell 2,
  // and side 1 with button 36 gives spell 6, which spellEnabled refuses.
  const int32_t spells[2][5] = {{4, 6, 5, 3, 1}, {7, 8, 2, 9, 0}};
  for (int32_t side : {1, 2}) {
    hud_->SetSide(side, true);
    for (int32_t i = 0; i < 5; ++i) {
      const int32_t spell = spells[side - 1][i];
      // Spell 6 is not allowed to the player.
      EXPECT_EQ(Hover(35 + i), spell == 6 ? kNone : Req(P::kGlobalSpell, spell)) << side << " " << i;
    }
    EXPECT_EQ(Hover(40), kNone) << "only five spell buttons";
  }
}

TEST_F(MainHudTooltipsTest, WorkersUnitsAndObjectsByButtonIconAndOwner) {
  static std::map<ObjectHandle, Services::UnitFacts> units;
  units.clear();
  const auto unit = [](int32_t owner, int32_t type, bool worker) {
    Services::UnitFacts u;
    u.owner = owner, u.type = type, u.worker = worker;
    return u;
  };
  const ObjectHandle worker = ObjectHandle(1), soldier = ObjectHandle(2), placer = ObjectHandle(3),
                     foreign = ObjectHandle(4), object = ObjectHandle(9);
  // The soldier and the foreign unit share type 1 and differ in owner, so a different answer
  // between them comes from ownership.
  units[worker] = unit(0, 0, true);
  units[soldier] = unit(0, 1, false);
  units[placer] = unit(0, 50, false);
  units[foreign] = unit(1, 1, false);
  SelectionManager::Services& sel = SelectionManager::services;
  // The lookups test count before using operator[], which would otherwise insert a default unit
  // and make an unknown handle count as being in the world.
  sel.unitInWorld = [](ObjectHandle h) { return units.count(h) > 0; };
  sel.unitOwner = [](ObjectHandle h) { return units.count(h) ? units[h].owner : -1; };
  sel.unitType = [](ObjectHandle h) { return units.count(h) ? units[h].type : -1; };
  sel.unitIsWorker = [](ObjectHandle h) { return units.count(h) && units[h].worker; };
  sel.objectSelectableBy = [](ObjectHandle, int32_t) { return true; };
  Services& s = SelectionInfoPanel::services;
  s.unit = [](ObjectHandle h, Services::UnitFacts& out) {
    if (!units.count(h)) return false;
    out = units[h];
    return true;
  };
  s.buildMenu = [](int32_t side, int32_t slot, int32_t& kind, int32_t& id) {
    // Slot 2 is a building and slot 3 is not. The id encodes side and slot, so side 1 with slot 2
    // gives 1 * 10 + 2 = 12, seen on control 105.
    kind = slot == 2 ? 3 : slot == 3 ? 2 : -1;
    id = side * 10 + slot;
  };
  // Gear slots 2 and 3 belong to controls 37 and 38, that is 35 plus the slot. The ability in slot
  // 5 below appears on control 40 by the same sum.
  s.unitGear = [](ObjectHandle, Services::GearFacts* out, int32_t max) {
    if (max < 2) return 0;
    out[0] = {};
    out[0].slot = 2, out[0].gearType = 21, out[0].bought = false;
    out[1] = {};
    out[1].slot = 3, out[1].gearType = 22, out[1].bought = true;
    return 2;
  };
  s.object = [](ObjectHandle, Services::ObjectFacts& out) {
    out = {};
    out.type = 13;
    return true;
  };
  TooltipWindow::services.abilities = [](ObjectHandle, int32_t* slots, int32_t* techniques, int32_t max) {
    if (max < 1) return 0;
    slots[0] = 5, techniques[0] = 31;
    return 1;
  };
  const Req kUnitButtons[] = {{43, 0}, {44, 1}, {45, 2}, {46, 4}};

  // Workers: their buttons, the order button 42, the build menu's buildings
  // on enabled buttons, then the status icons by kind.
  SelectionManager::SelectUnit(worker, false);
  ASSERT_EQ(SelectionManager::GetSelectionKind(), SelectionKind::kWorkers);
  for (const auto& [control, kind] : kUnitButtons) EXPECT_EQ(Hover(control), Req(P::kText, kind)) << control;
  EXPECT_EQ(Hover(42), Req(P::kText, 7));
  EXPECT_EQ(Hover(105), Req(P::kBuildingType, 12)) << "slot 2 of side 1's menu";
  EXPECT_EQ(Hover(105, false), kNone) << "a greyed menu button";
  EXPECT_EQ(Hover(106), kNone) << "not a building";
  // Icons 0 to 3 are controls 75 to 78. Kind 0 names a technique by its second value, kinds 2 and
  // 3 give texts 25 and 26, and kind 4 names a gear definition. The array is static and stays
  // filled for the later selections.
  SelectionInfoPanel::statusIcons[0] = {0, 3};
  SelectionInfoPanel::statusIcons[1] = {2, -1};
  SelectionInfoPanel::statusIcons[2] = {3, -1};
  SelectionInfoPanel::statusIcons[3] = {4, 8};
  EXPECT_EQ(Hover(75), Req(P::kTechnique, 3));
  EXPECT_EQ(Hover(76), Req(P::kText, 25));
  EXPECT_EQ(Hover(77), Req(P::kText, 26));
  EXPECT_EQ(tip_->panels[1].contentKind, P::kText);
  // The returned pair does not carry gearDefinition, so the panel is read instead.
  Hover(78);
  EXPECT_EQ(tip_->panels[1].gearDefinition, 8);

  // One unit: the rank icon, its gear by slot (to buy: the first costs), its
  // abilities; another player's unit only the text buttons and kind 0 and 4 icons.
  SelectionManager::DeselectAllUnits();
  SelectionManager::SelectUnit(soldier, false);
  ASSERT_EQ(SelectionManager::GetSelectionKind(), SelectionKind::kOneUnit);
  EXPECT_EQ(Hover(43), Req(P::kText, 0));
  Hover(2042);
  EXPECT_EQ(tip_->panels[1].contentKind, P::kText) << "the rank";
  EXPECT_TRUE(tip_->requested);
  Hover(37);
  EXPECT_EQ(tip_->panels[1].contentKind, P::kBattleGear);
  EXPECT_EQ(tip_->panels[1].gearType, 21);
  Hover(38);
  EXPECT_EQ(tip_->panels[1].gearType, 22);
  EXPECT_EQ(Hover(40), Req(P::kTechnique, 31));
  EXPECT_EQ(Hover(76), Req(P::kText, 25));
  SelectionManager::DeselectAllUnits();
  SelectionManager::SelectUnit(foreign, false);
  // The gear service answers for this unit too, so the refusal comes from its owner.
  EXPECT_EQ(Hover(37), kNone);
  EXPECT_EQ(Hover(76), kNone) << "kinds 1 to 3 only for own units";
  EXPECT_EQ(Hover(75), Req(P::kTechnique, 3));
  // The unit that places buildings: button 35 is building type 1.
  SelectionManager::DeselectAllUnits();
  SelectionManager::SelectUnit(placer, false);
  EXPECT_EQ(Hover(35), Req(P::kBuildingType, 1));

  // A group: gear of the current type's unit, no status icons.
  SelectionManager::DeselectAllUnits();
  SelectionManager::SelectUnit(soldier, false);
  SelectionManager::SelectUnit(worker, false);
  ASSERT_EQ(SelectionManager::GetSelectionKind(), SelectionKind::kUnits);
  // Type 1 is the soldier's; the worker in the group has type 0.
  SelectionManager::SetCurrentType(1);
  EXPECT_EQ(Hover(46), Req(P::kText, 4));
  Hover(37);
  EXPECT_EQ(tip_->panels[1].gearType, 21);
  EXPECT_EQ(Hover(76), kNone);

  // An object: control 103 its type.
  SelectionManager::SelectObject(object);
  ASSERT_EQ(SelectionManager::GetSelectionKind(), SelectionKind::kObject);
  EXPECT_EQ(Hover(103), Req(P::kObjectType, 13));
  EXPECT_EQ(Hover(104), kNone);
  // Static state that TearDown leaves alone, so the icons are emptied before the next test.
  for (auto& icon : SelectionInfoPanel::statusIcons) icon = {};
}

TEST_F(MainHudTooltipsTest, TheConsolesSideReachesTheTooltipWindow) {
  // The controller's windows, only the tooltip window built from its definition.
  InGameInterface::services.buildWindow = [](UIScreen* screen, int32_t definition) {
    // Other windows report success without being created, so the controller carries on past them.
    // Only the tooltip's definition reaches Create.
    return definition != TooltipWindow::kDefinition || screen->Create(definition);
  };
  InGameInterface::services.makeWindow = [](int32_t) { return new UIScreen; };
  InGameInterface::services.gameMode = [] { return 1; };
  // The message dialog's window has no maker here: the windows before it are kept.
  InGameInterface::CreateWindows();
  // Taken from the interface's own windows, not from the fixture's tip_. The cast gives null if
  // that entry holds another screen type.
  auto* tooltip = dynamic_cast<TooltipWindow*>(InGameInterface::GetWindow(InGameInterface::kTooltip));
  ASSERT_NE(tooltip, nullptr);
  ASSERT_TRUE(tooltip->panels[1].bound);
  InGameInterface::SetConsoleSide(2);
  EXPECT_EQ(tooltip->panels[0].side, 2);
  EXPECT_EQ(tooltip->panels[1].side, 2);
  InGameInterface::SetConsoleSide(1);
  EXPECT_EQ(tooltip->panels[1].side, 1);
  // The windows are shut down while their callbacks are still set, and the callbacks are cleared
  // afterwards because TearDown resets only renderSize.
  InGameInterface::Shutdown();
  InGameInterface::services.buildWindow = nullptr;
  InGameInterface::services.makeWindow = nullptr;
  InGameInterface::services.gameMode = nullptr;
}

}  // namespace hud_tooltips_test
