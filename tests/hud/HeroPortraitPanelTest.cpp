// The hero portrait panel built from the demo content's definition 12 over
// the HUD's hero slots: flashes, the background's layout, the disabled
// overlay, clicks that select or train, and right clicks that target the
// hero with the armed gear or spell, the rally point or the guard order.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "control/GameMouse.h"
#include "control/InputContextStack.h"
#include "control/SelectionManager.h"
#include "hud/HeroPortraitPanel.h"
#include "hud/MainHud.h"
#include "hud/SelectionInfoPanel.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"
#include "tests/render/RasterizerTestSupport.h"
#include "tests/ui/DemoGalleryCaches.h"
#include "tools/kit/KitHudPanels.h"
#include "ui/UIManager.h"
#include "ui/UIProgressBar.h"

namespace {

// These globals are the fake game behind the panel. The service lambdas answer from the maps, and
// what the panel does in return is written to gOrders or gHeroCameraX, where the tests read it. A
// test fills the maps, moves the clock or clicks, then compares the log. SetUp empties all of it.
uint32_t gHeroNow = 1000;
uint32_t gHeroKeys = 0;
std::map<int32_t, ObjectHandle> gHeroes;  // the local player's first unit by type
std::map<ObjectHandle, HudPanelServices::UnitFacts> gFacts;
// A type without an entry counts as enabled, so a test lists only the types it wants disabled.
std::map<int32_t, bool> gEnabled;
// Read with operator[], so a building without an entry has an empty queue.
std::map<ObjectHandle, int32_t> gQueue;
std::map<ObjectHandle, uint32_t> gCreated;
std::map<int32_t, std::vector<ObjectHandle>> gBuildingsOfType;
// A type without an entry answers -1, which ends the chain of trainer types.
std::map<int32_t, int32_t> gNextTrainer;
// Every logged call in the order it came, speech and flashes included. Comparing the whole list
// therefore also proves that nothing extra was sent.
std::vector<std::string> gOrders;
float gHeroCameraX = -1.0f;

// Makes both the logged and the expected text, so the two cannot differ in format. A call with one
// argument gets a trailing 0, as in "gear 101 0".
std::string Order(const char* what, uint32_t a, uint32_t b = 0) {
  return std::string(what) + " " + std::to_string(a) + " " + std::to_string(b);
}

// Runs the real panel, HUD slots, selection and mouse modes over faked game services. The statics
// those classes share are reset in SetUp and again in TearDown, because they outlive each fixture.
class HeroPortraitPanelTest : public ::testing::Test {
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
    SelectionManager::services.unitInWorld = [](ObjectHandle) { return true; };
    // Owner 0 matches the local player 0 set below, so all units and buildings here are the
    // player's own.
    SelectionManager::services.unitOwner = [](ObjectHandle) { return 0; };
    SelectionManager::services.unitType = [](ObjectHandle h) { return gFacts.count(h) ? gFacts[h].type : -1; };
    SelectionManager::services.buildingOwner = [](ObjectHandle) { return 0; };
    SelectionManager::services.buildingType = [](ObjectHandle) { return 3; };
    gHeroNow = 1000, gHeroKeys = 0, gHeroCameraX = -1.0f;
    gHeroes.clear(), gFacts.clear(), gEnabled.clear(), gQueue.clear(), gCreated.clear();
    gBuildingsOfType.clear(), gNextTrainer.clear(), gOrders.clear();
    MainHud::services = {};
    MainHud::services.localPlayer = [] { return 0; };
    HudPanelServices& p = SelectionInfoPanel::services;
    p = {};
    p.unit = [](ObjectHandle h, HudPanelServices::UnitFacts& out) {
      if (!gFacts.count(h)) return false;
      out = gFacts[h];
      return true;
    };
    p.unitTypeEnabled = [](int32_t type, int32_t) { return !gEnabled.count(type) || gEnabled[type]; };
    p.unitPortrait = [](int32_t type) { return 300 + type; };
    // Folds kind and type into one number: kind 1 with unit type 12 is logged as 1012. The last
    // argument is not logged.
    p.produce = [](ObjectHandle b, int32_t kind, int32_t id, uint32_t) {
      gOrders.push_back(Order("produce", b, uint32_t(kind * 1000 + id)));
    };
    HeroPortraitPanel::Services& s = HeroPortraitPanel::services;
    s = {};
    s.tickCount = [] { return gHeroNow; };
    s.firstUnitOfType = [](int32_t, int32_t type) { return gHeroes.count(type) ? gHeroes[type] : object_handle::kNone; };
    s.modifiers = [] { return gHeroKeys; };
    // The x coordinate is the handle itself, so a camera move tells which hero it went to: hero
    // 102 gives 102.0.
    s.position = [](ObjectHandle h, float& x, float& y, float& z) {
      x = float(h), y = 2.0f, z = 0.0f;
      return true;
    };
    s.cameraTarget = [](float x, float) { gHeroCameraX = x; };
    // Only unit type 12 can be trained; its chain of building types starts at 2.
    s.firstTrainer = [](int32_t unitType) { return unitType == 12 ? 2 : -1; };
    s.nextTrainer = [](int32_t type) { return gNextTrainer.count(type) ? gNextTrainer[type] : -1; };
    // Fills out in list order and stops at max. The order matters, since the click test relies on
    // it to settle a tie in age.
    s.playerBuildings = [](int32_t, int32_t type, ObjectHandle* out, int32_t max) {
      int32_t n = 0;
      for (ObjectHandle b : gBuildingsOfType[type])
        if (n < max) out[n++] = b;
      return n;
    };
    s.queueLength = [](ObjectHandle b) { return gQueue[b]; };
    s.creationTime = [](ObjectHandle b) { return gCreated[b]; };
    s.selectionSpeech = [](ObjectHandle h) { gOrders.push_back(Order("speech", h)); };
    // Spell 4 is the only one that accepts a unit as its target.
    s.spellTakesUnits = [](int32_t spell) { return spell == 4; };
    s.heroType = [](int32_t) { return true; };
    GameMouse::orders = {};
    GameMouse::orders.gearOnTarget = [](uint8_t, const void*, ObjectHandle t) { gOrders.push_back(Order("gear", t)); };
    GameMouse::orders.castSpell = [](int32_t spell, const Z_Vector&, ObjectHandle t) {
      gOrders.push_back(Order("spell", uint32_t(spell), t));
    };
    GameMouse::orders.setRally = [](uint8_t, ObjectHandle t, ObjectHandle b) { gOrders.push_back(Order("rally", t, b)); };
    GameMouse::orders.guardObject = [](uint8_t, ObjectHandle t) { gOrders.push_back(Order("guard", t)); };
    GameMouse::feedback = {};
    GameMouse::feedback.flash = [](ObjectHandle t, uint32_t, uint32_t ms, int32_t, float) {
      gOrders.push_back(Order("flash", t, ms));
    };
    // The HUD comes first because it holds the hero slots that the panel shows; TearDown deletes
    // them the other way round.
    hud_ = new MainHud;
    panel_ = new HeroPortraitPanel;
    ASSERT_TRUE(panel_->Create(HeroPortraitPanel::kDefinition));
    ASSERT_EQ(HeroPortraitPanel::Current(), panel_);
  }
  // An armed gear or spell is held by GameMouse, not by the fixture, so it is cancelled first or
  // the next test would start in that mode. The panel is released before the services it calls are
  // cleared.
  void TearDown() override {
    GameMouse::CancelAbilityTargeting();
    GameMouse::CancelSpellTargeting();
    panel_->Release();
    delete panel_;
    delete hud_;
    GameMouse::orders = {};
    GameMouse::feedback = {};
    HeroPortraitPanel::services = {};
    SelectionInfoPanel::services = {};
    MainHud::services = {};
    SelectionManager::Shutdown();
    SelectionManager::services = {};
    UIManager::ShutdownScreenStack();
    caches_.Close();
    Z_Rasterizer::Kill();
  }
  // Makes h the player's first unit of this type and gives it its facts. Health 30 of 120 makes
  // the health bar read 0.25.
  void Hero(int32_t type, ObjectHandle h, bool dead = false) {
    gHeroes[type] = h;
    HudPanelServices::UnitFacts f;
    f.owner = 0, f.type = type, f.dead = dead, f.health = 30.0f, f.maxHealth = 120.0f;
    gFacts[h] = f;
  }
  // Sets the services' clock and the update's time together. Tests that set only gHeroNow do so to
  // call StartFlash without an update in between.
  void At(uint32_t now) {
    gHeroNow = now;
    panel_->TimedUpdate(now);
  }
  // The middle of a slot's portrait in the demo layout.
  static float SlotY(int32_t slot) {
    // Slot 0's centre is half a portrait below the top, and each further slot lies one kSlotHeight
    // lower.
    return kit::kDemoHeroTop + HeroPortraitPanel::kSlotHeight * float(slot) + kit::kDemoHeroPortraitHeight * 0.5f;
  }
  static constexpr float kSlotX = kit::kDemoHeroX + kit::kDemoHeroWidth * 0.5f;

  int window_ = 0;
  DemoGalleryCaches caches_;
  MainHud* hud_ = nullptr;
  HeroPortraitPanel* panel_ = nullptr;
};

TEST_F(HeroPortraitPanelTest, AHurtHeroFlashesForTwoSecondsAtMostOnceInTen) {
  // The type goes to slot 1, not 0: slot 0 is kept for a spell carrier. The tests below count on
  // this.
  hud_->AddHeroSlot(12);
  Hero(12, 101);
  At(1000);
  panel_->StartFlash(1);
  EXPECT_EQ(panel_->flashTimes[1].start, 1000u);
  UIWidget* overlay = panel_->flash[1];
  ASSERT_NE(overlay, nullptr);
  // The colour is ARGB: a red at about half opacity while the blink is on, and alpha 0 while it is
  // off.
  EXPECT_EQ(overlay->color.argb, 0x7FDD0005u);
  // 501 ms after the start, just inside the second 500 ms phase.
  At(1501);
  EXPECT_EQ(overlay->color.argb, 0x00FFFFFFu) << "it blinks every 500 ms";
  gHeroNow = 4000;
  panel_->StartFlash(1);
  EXPECT_EQ(panel_->flashTimes[1].start, 1000u) << "3 s later: still the first flash";
  // 2.1 s after the start at 1000. The refused call at 4000 must not have prolonged the flash or
  // begun another.
  At(3100);
  EXPECT_EQ(overlay->color.argb & 0xFF000000u, 0u) << "over after 2 s";
  gHeroNow = 12000;
  panel_->StartFlash(1);
  EXPECT_EQ(panel_->flashTimes[1].start, 12000u) << "11 s after the first: a second flash";
  // The slot of a type without one, or past the six, flashes nothing.
  for (int32_t slot : {-1, 6, hud_->FindHeroSlot(77)}) panel_->StartFlash(slot);
}

TEST_F(HeroPortraitPanelTest, BarsGreyingTheDisabledOverlayAndTheBackground) {
  hud_->AddHeroSlot(12);
  hud_->AddHeroSlot(13);
  // Only slot 1 gets a unit. Slot 2 keeps its type without a hero, which is the disabled case
  // below.
  Hero(12, 101);
  gEnabled[13] = false;
  const float base = panel_->baseY;
  At(1000);
  // A reference, not a copy: the checks after later updates read the rectangle as the panel has
  // moved it by then.
  const Z_Rect& back = panel_->hitRegions.Head()->value.rect;
  EXPECT_FLOAT_EQ(back.minY, base + HeroPortraitPanel::kSlotHeight) << "slot 0 empty: one slot lower";
  // Slots 1 and 2 are in use, so the background is two slots high.
  EXPECT_FLOAT_EQ(back.maxY, back.minY + 2.0f * HeroPortraitPanel::kSlotHeight);
  auto* health = dynamic_cast<UIProgressBar*>(panel_->health[1]);
  ASSERT_NE(health, nullptr);
  EXPECT_FLOAT_EQ(health->GetValue(), 0.25f);
  EXPECT_FALSE(health->hidden || health->disabled);
  EXPECT_EQ(panel_->portrait[1]->color.argb, 0xFFFFFFFFu);
  EXPECT_TRUE(panel_->portrait[0]->hidden);
  // No unit of type 13, and the type is disabled: grey with the dark red overlay.
  EXPECT_TRUE(panel_->health[2]->disabled);
  EXPECT_NE(panel_->portrait[2]->color.argb, 0xFFFFFFFFu);
  // The flash widget doubles as the disabled overlay, told apart by its colour.
  EXPECT_FALSE(panel_->flash[2]->hidden);
  EXPECT_EQ(panel_->flash[2]->color.argb, 0x7F910000u);
  // A dead hero greys its portrait and bars.
  gFacts[101].dead = true;
  At(1100);
  EXPECT_TRUE(panel_->health[1]->disabled);
  EXPECT_NE(panel_->portrait[1]->color.argb, 0xFFFFFFFFu);
  // A spell carrier in slot 0 puts the background back at the top.
  hud_->AddHeroSlot(31);
  At(1200);
  EXPECT_FLOAT_EQ(back.minY, base);
  // With slot 0 filled, three slots are covered from the top down.
  EXPECT_FLOAT_EQ(back.maxY, base + 3.0f * HeroPortraitPanel::kSlotHeight);
}

// Slot 0's second bar is its spell's charge: the instance's elapsed time
// over the record's recharge, full without an instance or a recharge.
TEST_F(HeroPortraitPanelTest, TheSpellCarriersBarIsItsSpellsCharge) {
  // The two times come in different units: 30000 ms of a 60 s recharge is half, so the panel must
  // convert before dividing.
  struct Charge {
    bool instance;
    float elapsedMs, rechargeSeconds;
  };
  // Static so that the lambda below can reach them without a capture.
  static Charge charge;
  static int32_t askedSpell;
  HeroPortraitPanel::services.spellCharge = [](int32_t, int32_t spell, float& elapsed, float& recharge) {
    askedSpell = spell;
    elapsed = charge.elapsedMs, recharge = charge.rechargeSeconds;
    return charge.instance;
  };
  struct Case {
    const char* what;
    int32_t type;
    Charge charge;
    int32_t spell;
    float bar;
  } const cases[] = {
      {"half way", 31, {true, 30000.0f, 60.0f}, 0, 0.5f},
      {"the other carrier's spell", 78, {true, 15000.0f, 60.0f}, 1, 0.25f},
      {"no instance", 31, {false, 0.0f, 60.0f}, 0, 1.0f},
      {"no recharge", 31, {true, 30000.0f, 0.0f}, 0, 1.0f},
      {"a negative recharge", 31, {true, 30000.0f, -5.0f}, 0, 1.0f},
      {"past its recharge", 31, {true, 90000.0f, 60.0f}, 0, 1.0f},
  };
  // The clock moves on 100 ms for each case, so each update runs at a new time.
  uint32_t now = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts the type straight into slot 0, replacing the carrier of the case before.
    hud_->SetHeroSlot(0, c.type);
    Hero(c.type, 201);
    // Resetting askedSpell keeps the last case's answer from passing for this one.
    charge = c.charge, askedSpell = -1;
    At(now += 100);
    auto* bar = dynamic_cast<UIProgressBar*>(panel_->second[0]);
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->hidden);
    EXPECT_EQ(askedSpell, c.spell);
    // 90000 ms of 60 s would be 1.5; the bar is held at 1. A recharge of zero or less also gives a
    // full bar and is never used as a divisor.
    EXPECT_FLOAT_EQ(bar->GetValue(), c.bar);
  }
}

TEST_F(HeroPortraitPanelTest, AClickSelectsTheHeroOrTrainsItAtTheOldestBuildingWithRoom) {
  hud_->AddHeroSlot(12);
  hud_->AddHeroSlot(13);
  // No hero of type 12: trained at the oldest building with room along the
  // chain 2 -> 5 (-> 2 again, where the walk stops).
  gNextTrainer = {{2, 5}, {5, 2}};
  gBuildingsOfType[2] = {201, 202};
  gBuildingsOfType[5] = {203, 204};
  // Smaller is older. 202 at 30 comes first but is full, then 203 and 204 tie at 40, and 201 at 50
  // is the youngest.
  gCreated = {{201, 50}, {202, 30}, {203, 40}, {204, 40}};
  // A queue of 7 has no room left; 3 still has.
  gQueue = {{201, 0}, {202, 7}, {203, 3}, {204, 0}};
  panel_->ClickHero(1);
  EXPECT_EQ(gOrders, (std::vector<std::string>{Order("produce", 204, 1012)}))
      << "202, the oldest, is full; of the two next, the later in the list";
  // Fills the three that had room; 202 is full already, so the whole chain is.
  gQueue[201] = gQueue[203] = gQueue[204] = 7;
  gOrders.clear();
  panel_->ClickHero(1);
  EXPECT_TRUE(gOrders.empty()) << "every queue full";
  panel_->ClickHero(4);
  panel_->ClickHero(-1);
  EXPECT_TRUE(gOrders.empty()) << "empty slots";
  // With heroes: a click without Shift replaces the selection, with Shift adds.
  Hero(12, 101);
  Hero(13, 102);
  // An unrelated unit is selected first, so that replacing the selection can be told from adding
  // to it.
  SelectionManager::SelectUnit(555, false);
  panel_->ClickHero(1);
  EXPECT_EQ(SelectionManager::SelectionCount(), 1u);
  EXPECT_TRUE(SelectionManager::IsSelected(101));
  // The bit the panel reads as Shift.
  gHeroKeys = 0x04;
  panel_->ClickHero(2);
  EXPECT_EQ(SelectionManager::SelectionCount(), 2u);
  EXPECT_TRUE(SelectionManager::IsSelected(102));
  EXPECT_EQ(gHeroCameraX, -1.0f) << "selecting does not move the camera";
  EXPECT_EQ(gOrders, (std::vector<std::string>{Order("speech", 101), Order("speech", 102)}));
  // A selected hero's click centres the camera on it.
  panel_->ClickHero(2);
  EXPECT_EQ(gHeroCameraX, 102.0f);
}

TEST_F(HeroPortraitPanelTest, RightClicksTargetTheHeroByTheGameMousesMode) {
  hud_->AddHeroSlot(12);
  Hero(12, 101);
  At(1000);
  // Only its address is used, as the gear to arm; the fake order ignores it.
  static const int kChecker = 0;
  GameMouse::BeginAbilityTargeting(&kChecker);
  panel_->RightClickHero(kSlotX, SlotY(1), 0);
  EXPECT_EQ(GameMouse::Mode(), 0) << "the targeting ends";
  // Spell 3 takes no units, so this right click must log nothing and leave the mode at 12. That is
  // why the test has to cancel it by hand afterwards.
  GameMouse::BeginSpellTargeting(3);
  panel_->RightClickHero(kSlotX, SlotY(1), 0);
  EXPECT_EQ(GameMouse::Mode(), 12) << "a spell that takes no unit stays armed";
  GameMouse::CancelSpellTargeting();
  GameMouse::BeginSpellTargeting(4);
  panel_->RightClickHero(kSlotX, SlotY(1), 0);
  EXPECT_EQ(GameMouse::Mode(), 0);
  // With a building selected, the same click sets that building's rally point on the hero.
  SelectionManager::SelectBuilding(300);
  panel_->RightClickHero(kSlotX, SlotY(1), 0);
  // Deselected first, so that the next click is decided by the selected unit alone and becomes a
  // guard order.
  SelectionManager::DeselectBuilding(false);
  SelectionManager::SelectUnit(555, false);
  panel_->RightClickHero(kSlotX, SlotY(1), 0);
  panel_->RightClickHero(kSlotX, SlotY(3), 0);  // an empty slot's place
  // One entry for each click that had an effect, plus the 500 ms flash that only the spell cast
  // brings. The click with spell 3 and the one on empty slot 3 leave no trace.
  EXPECT_EQ(gOrders, (std::vector<std::string>{Order("gear", 101), Order("spell", 4, 101), Order("flash", 101, 500),
                                               Order("rally", 101, 300), Order("guard", 101)}));
}

}  // namespace
