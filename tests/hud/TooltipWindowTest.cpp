// The battle's tooltip window built from the demo content's definition 10 on
// the recording device: the hover timer, the cost colours following the
// resources, the requirement list, the layouts' bottom edge and heights,
// the side looks, and subjects whose records are absent.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "foundation/Z_Color.h"
#include "hud/TooltipPanel.h"
#include "hud/TooltipWindow.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"
#include "tests/render/RasterizerTestSupport.h"
#include "tests/ui/DemoGalleryCaches.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"
#include "ui/UIText.h"

namespace {

using Sheet = TooltipWindow::Sheet;
using P = TooltipPanel;

// Drives a TooltipWindow frame by frame without a running battle. The window asks for time, player
// facts, subjects and texts through TooltipWindow::services, and the fixture answers from the
// globals declared here, so a test changes the world by writing a global and running another
// frame. A frame is UpdateHover followed by a Show call: the update clears the panels and judges
// the request of the frame before, the Show call makes the new request and fills a panel. The
// content tests therefore first run MakeVisible and then one Frame per expectation. The globals
// outlive the fixture, which is why SetUp resets them.
uint32_t gTick = 0;
TooltipWindow::PlayerFacts gPlayer;
// When false, the localPlayer service answers -1, which is how a test runs the window with nobody
// to read resources from.
bool gHasPlayer = true;
// Subjects by (kind, id); a missing one has no record.
std::map<std::pair<int32_t, int32_t>, Sheet> gSheets;
// Read with operator[], so a type that a test never mentioned counts as not owned.
std::map<int32_t, bool> gOwned;

// A null pointer or a widget that is no label gives "?", so a wrong slot fails the comparison with
// a readable value instead of crashing. Characters are narrowed one by one, which holds for the
// ASCII texts used here.
std::string Text(const UIWidget* w) {
  const auto* label = dynamic_cast<const UILabel*>(w);
  if (!label) return "?";
  std::string out;
  for (int32_t i = 0; i < label->text.GetLength(); ++i) out += char(label->text.GetWide()[i]);
  return out;
}

// Gives 0 for anything that is no label, so a missing widget can't pass for a white one.
uint32_t TextColour(const UIWidget* w) {
  const auto* label = dynamic_cast<const UILabel*>(w);
  return label ? label->textColor.argb : 0;
}

// Pictures may sit on an image or on a label, so both classes are tried. -2 means neither, or a
// null pointer, and no expectation here asks for it.
int32_t ImageOf(const UIWidget* w) {
  if (const auto* image = dynamic_cast<const UIImage*>(w)) return image->imageIndex;
  if (const auto* label = dynamic_cast<const UILabel*>(w)) return label->imageIndex;
  return -2;
}

// Made through Z_Color because the colours are compared bit for bit: 0.7 of 255 is 178.5, so a
// byte written by hand would depend on how that class rounds.
const uint32_t kRed = Z_Color(0.7f, 0.0f, 0.0f, 1.0f).argb;
const uint32_t kWhite = 0xFFFFFFFFu;

// Fills the name, the description and the first cost triple. Population, prerequisites, the second
// triple, time and the hidden mark keep the Sheet's defaults until a test sets them.
Sheet MakeSheet(const char16_t* name, const char16_t* description, int32_t food, int32_t ore, int32_t power) {
  Sheet s;
  s.name = name;
  s.description = description;
  s.cost[0] = food, s.cost[1] = ore, s.cost[2] = power;
  return s;
}

// Owns the window under test together with the rasterizer, caches and screen stack below it, and
// offers short readers for a panel's controls.
class TooltipWindowTest : public ::testing::Test {
 protected:
  // Builds from the bottom up: rasterizer, caches, screen stack, services, and the window last, so
  // that its Create finds everything in place.
  void SetUp() override {
    ErrorLog::Install();
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings settings;
    settings.modeIndex = 0;
    ASSERT_TRUE(Z_Rasterizer::Init(settings, &window_));
    std::string error;
    ASSERT_TRUE(caches_.Open(error)) << error;
    UIManager::InitScreenStack();
    gTick = 1000;
    gPlayer = {};
    // No cost in these tests is above 1000, so a value turns red only where a test lowers a store
    // or raises the population.
    gPlayer.food = gPlayer.ore = gPlayer.power = 1000;
    gPlayer.populationLimit = 20;
    gHasPlayer = true;
    gSheets.clear();
    gOwned.clear();
    TooltipWindow::Services& s = TooltipWindow::services;
    // Emptied first, so a service that isn't assigned below can't be left over from an earlier
    // test.
    s = {};
    s.tickCount = [] { return gTick; };
    s.localPlayer = [] { return gHasPlayer ? 0 : -1; };
    s.player = [](int32_t, TooltipWindow::PlayerFacts& out) {
      out = gPlayer;
      return true;
    };
    // A subject without an entry answers false and leaves out untouched. A found sheet is copied
    // at each call, so editing an entry of gSheets shows in the next frame.
    s.sheet = [](int32_t kind, int32_t id, int32_t, Sheet& out) {
      const auto it = gSheets.find({kind, id});
      if (it == gSheets.end()) return false;
      out = it->second;
      return true;
    };
    s.ownsBuildingType = [](int32_t, int32_t type) { return gOwned[type]; };
    // The fixed 3 comes back in the hero's info row as "#228 3".
    s.keptCount = [](int32_t, int32_t) { return 3; };
    // Answers with the record's own number, 192 giving "#192", so an expectation names the text
    // record that was asked for and needs no real wording.
    s.interfaceText = [](int32_t record) {
      const std::string n = "#" + std::to_string(record);
      return std::u16string(n.begin(), n.end());
    };
    tip_ = new TooltipWindow;
    ASSERT_TRUE(tip_->Create(TooltipWindow::kDefinition));
    ASSERT_TRUE(tip_->panels[0].bound && tip_->panels[1].bound);
  }
  // Takes down in the reverse order of SetUp, so nothing goes while something built on it still
  // stands.
  void TearDown() override {
    tip_->Release();
    delete tip_;
    TooltipWindow::services = {};
    UIManager::ShutdownScreenStack();
    caches_.Close();
    Z_Rasterizer::Kill();
  }
  // Hovers long enough for the window to show.
  void MakeVisible() {
    // The first request, at 0, is noticed by the update at 100, and the hover counts from there.
    // At 1100 exactly 1000 ms have passed, which isn't enough; the update at 1200 sees 1100 ms and
    // shows the window. The last ShowText keeps the request alive for the next frame.
    for (uint32_t t = 0; t <= 1200; t += 100) {
      gTick = 50000 + t;
      tip_->UpdateHover();
      tip_->ShowText(0);
    }
    ASSERT_TRUE(tip_->visible);
  }
  // One frame requesting through fn.
  template <typename F>
  void Frame(F fn) {
    // A step of 16 ms stays far below the 250 ms hide gap, so a visible window remains visible
    // from one Frame to the next. After the call, the panels hold what fn filled in.
    gTick += 16;
    tip_->UpdateHover();
    fn();
  }
  const UIWidget* C(int32_t panel, int32_t slot) { return tip_->panels[panel].Control(slot); }
  // A slot without a control counts as not shown, so a loop may run over every slot.
  bool Shown(int32_t panel, int32_t slot) { return C(panel, slot) && !C(panel, slot)->hidden; }
  float Y(int32_t panel, int32_t slot) { return C(panel, slot)->position.y; }
  // Positions grow downward, so the bottom edge is the top plus the height.
  float Bottom(int32_t panel) { return tip_->panels[panel].Top() + tip_->panels[panel].Height(); }

  // Only its address matters; Init receives it as the window.
  int window_ = 0;
  DemoGalleryCaches caches_;
  TooltipWindow* tip_ = nullptr;
};

// Visibility is read between a step's update and its request, so a request counts from the
// following step. The one at 0 starts the hover at 1: at 1001 the difference is 1000 and the
// window stays hidden, at 1002 it is 1001 and the window shows. Hiding works the same way: 1651 -
// 1401 is 250 and keeps the window, 1652 - 1401 is 251 and hides it.
TEST_F(TooltipWindowTest, HoverTimerShowsAfterASecondAndHidesAfterAQuarter) {
  // Each step: the tick of the frame, whether the pointer rests on a button
  // that frame, and whether the window is visible after the frame's update.
  struct Step {
    // Milliseconds after the run's start value, not an absolute tick.
    uint32_t tick;
    bool request;
    bool visible;
  };
  {
    const uint32_t start = 10000;
    const Step steps[] = {
        {0, true, false},     {1, true, false},     // the first request's frame starts the hover
        {901, true, false},   {1001, true, false},  // 900 and 1000 ms: not yet
        {1002, true, true},                         // more than 1000 ms
        {1100, false, true},  {1101, false, true},  // left: hide timer starts at 1101
        {1300, false, true},  {1340, true, true},   // back within 250 ms: kept
        {1400, false, true},  {1401, false, true},  {1651, false, true},
        {1652, false, false},                       // more than 250 ms without a request
        {1700, true, false},  {2700, true, false},  // a new hover waits the whole second again
    };
    for (const Step& s : steps) {
      gTick = start + s.tick;
      tip_->UpdateHover();
      EXPECT_EQ(tip_->visible != 0, s.visible) << "at " << s.tick;
      if (s.request) tip_->ShowText(0);
    }
  }
  // Across the tick count's wrap: the hover and the gap measured as before.
  tip_->visible = tip_->requested = 0;
  // The first run ends with a request pending, so both stamps are cleared along with the flags;
  // otherwise the second run would begin in the middle of a hover.
  tip_->showSince = tip_->hideSince = 0;
  // 512 ticks before the 32-bit count wraps. The hover starts before the wrap, at offset 1, and
  // offset 1100 is tick 588; unsigned subtraction still gives 1099 ms, so the window shows.
  const uint32_t start = 0xFFFFFE00u;
  const Step wrapped[] = {{0, true, false}, {1, true, false},    {900, true, false}, {1100, true, true},
                          {1200, false, true}, {1201, false, true}, {1400, false, true}, {1500, false, false}};
  for (const Step& s : wrapped) {
    gTick = start + s.tick;
    tip_->UpdateHover();
    EXPECT_EQ(tip_->visible != 0, s.visible) << "wrapped, at " << s.tick;
    if (s.request) tip_->ShowText(0);
  }
}

// The window has to be visible beforehand: only then does a new request skip the one-second wait
// and replace the content in the same frame.
TEST_F(TooltipWindowTest, MovingToAnotherButtonWhileVisibleSwitchesAtOnce) {
  MakeVisible();
  Frame([&] { tip_->ShowText(0); });
  EXPECT_EQ(Text(C(1, P::kTitle)), "#192");
  Frame([&] { tip_->ShowText(1); });
  EXPECT_EQ(Text(C(1, P::kTitle)), "#206");
  EXPECT_EQ(Text(C(1, P::kDescription)), "#207");
  EXPECT_EQ(Text(C(1, P::kFooter)), "#261");
  // Kinds 11..22 are the HUD's own buttons, on panel 0; 11 and 14 share a text.
  Frame([&] { tip_->ShowText(14); });
  EXPECT_EQ(Text(C(0, P::kTitle)), "#174");
  EXPECT_TRUE(Shown(0, P::kTitle));
  EXPECT_FALSE(Shown(1, P::kTitle)) << "panel 1 hidden again by the frame's update";
  // A kind outside the table asks, but fills nothing.
  Frame([&] { tip_->ShowText(27); });
  EXPECT_FALSE(Shown(0, P::kTitle));
  EXPECT_FALSE(Shown(1, P::kTitle));
  // The request flag is what the next update judges, so even an unknown kind keeps the window from
  // starting its hide timer.
  EXPECT_EQ(tip_->requested, 1);
}

// Colours are worked out anew by each Show call from the player facts, so the test only changes
// gPlayer between frames.
TEST_F(TooltipWindowTest, CostsTurnRedWhileUnaffordableAndFollowTheResources) {
  gSheets[{P::kBuildingType, 4}] = MakeSheet(u"Great Barracks", u"Trains knights.", 200, 50, 10);
  gPlayer.food = 150;
  MakeVisible();
  Frame([&] { tip_->ShowBuildingType(4, false); });
  EXPECT_EQ(Text(C(1, P::kTitle)), "Great Barracks");
  EXPECT_EQ(Text(C(1, P::kCost1Value)), "200");
  EXPECT_EQ(TextColour(C(1, P::kCost1Value)), kRed);
  EXPECT_EQ(TextColour(C(1, P::kCost2Value)), kWhite);
  EXPECT_EQ(TextColour(C(1, P::kCost3Value)), kWhite);
  EXPECT_EQ(ImageOf(C(1, P::kCost1Icon)), 412);
  gPlayer.food = 200;
  Frame([&] { tip_->ShowBuildingType(4, false); });
  // Holding exactly the cost is enough: 200 against 200.
  EXPECT_EQ(TextColour(C(1, P::kCost1Value)), kWhite) << "white once the store reaches the cost";
  // The panel-0 flag.
  Frame([&] { tip_->ShowBuildingType(4, true); });
  EXPECT_EQ(Text(C(0, P::kTitle)), "Great Barracks");
  EXPECT_FALSE(Shown(1, P::kTitle));

  // Population: a need of 0 never red; over the limit row 3 red.
  Sheet unit = MakeSheet(u"Knight", u"", 10, 10, 0);
  // With 25 used of 20, a plain 25 + 0 > 20 would give red, so a need of 0 has to be exempt.
  unit.population = 0;
  gSheets[{P::kUnitType, 7}] = unit;
  gPlayer.populationUsed = 25;  // already over the limit of 20
  Frame([&] { tip_->ShowUnitType(7); });
  EXPECT_EQ(Text(C(1, P::kCost3Value)), "0");
  EXPECT_EQ(TextColour(C(1, P::kCost3Value)), kWhite);
  // A unit's third row carries its population need instead of the third cost, hence a different
  // icon from a building's.
  EXPECT_EQ(ImageOf(C(1, P::kCost3Icon)), 939);
  gSheets[{P::kUnitType, 7}].population = 2;
  gPlayer.populationUsed = 18;
  Frame([&] { tip_->ShowUnitType(7); });
  EXPECT_EQ(TextColour(C(1, P::kCost3Value)), kWhite) << "18 + 2 fits 20";
  gPlayer.populationUsed = 19;
  Frame([&] { tip_->ShowUnitType(7); });
  // 19 + 2 is 21, one over the limit, while the 1000 power held could not cause the red.
  EXPECT_EQ(TextColour(C(1, P::kCost3Value)), kRed);

  // A hero: the count kept in the info row, its own icons.
  gSheets[{P::kHeroType, 8}] = MakeSheet(u"Hero", u"", 1, 2, 3);
  Frame([&] { tip_->ShowHeroType(8); });
  // The 3 comes from the keptCount service; that the sheet's third cost is also 3 is a
  // coincidence.
  EXPECT_EQ(Text(C(1, P::kInfoLabel)), "#228 3");
  EXPECT_TRUE(Shown(1, P::kInfoLabel));
  EXPECT_EQ(ImageOf(C(1, P::kCost1Icon)), 422);
}

TEST_F(TooltipWindowTest, MissingPrerequisitesAreListedAndAbsentOnesSkipped) {
  Sheet building = MakeSheet(u"Temple", u"Holy ground.", 10, 10, 10);
  building.prerequisites[0] = 1;
  building.prerequisites[1] = 2;
  building.prerequisites[2] = 99;  // no record: no requirement anyone could meet
  gSheets[{P::kBuildingType, 5}] = building;
  // The list takes its names from the prerequisites' own sheets, so those need entries too.
  gSheets[{P::kBuildingType, 1}] = MakeSheet(u"Barracks", u"", 0, 0, 0);
  gSheets[{P::kBuildingType, 2}] = MakeSheet(u"Farm", u"", 0, 0, 0);
  MakeVisible();
  Frame([&] { tip_->ShowBuildingType(5, false); });
  EXPECT_TRUE(Shown(1, P::kRequirementList));
  EXPECT_EQ(Text(C(1, P::kRequirementHeader)), "#229");
  // Names follow the order of the prerequisites, and the one without a record leaves no stray
  // comma.
  EXPECT_EQ(Text(C(1, P::kRequirementList)), "Barracks, Farm");
  EXPECT_EQ(TextColour(C(1, P::kRequirementList)), kRed);
  // Control positions are absolute and the top moves with the panel's height, so it is read only
  // after the frame has been laid out.
  const float top = tip_->panels[1].Top();
  const TooltipPanel& panel = tip_->panels[1];
  EXPECT_NEAR(Y(1, P::kRequirementPiece) - top, panel.costOffset, 1e-5f);
  const auto* list = dynamic_cast<const UILabel*>(C(1, P::kRequirementList));
  const float gap = list->lines.Head() ? list->lines.Head()->value.GetLineGap() : 0.0f;
  // The description starts below the measured list: its position and text height, two line gaps,
  // and 0.02 more.
  EXPECT_NEAR(Y(1, P::kDescriptionPiece), list->GetTextHeight() + 2.0f * gap + list->position.y + 0.02f, 1e-5f);
  // Both owned: no row, and the description moves up to the cost offset.
  gOwned[1] = gOwned[2] = true;
  Frame([&] { tip_->ShowBuildingType(5, false); });
  // Type 99 is still not owned, so the row disappears only because a prerequisite without a record
  // is passed over.
  EXPECT_FALSE(Shown(1, P::kRequirementList));
  EXPECT_FALSE(Shown(1, P::kRequirementPiece));
  EXPECT_NEAR(Y(1, P::kDescriptionPiece) - tip_->panels[1].Top(), panel.costOffset, 1e-5f);
}

// The bottom edge is fixed at kBottom, so a taller text can only push the top up.
TEST_F(TooltipWindowTest, EveryLayoutKeepsItsBottomEdgeAndAtLeastTheLeastHeight) {
  gSheets[{P::kBuildingType, 1}] = MakeSheet(u"Barracks", u"x", 150, 50, 0);
  gSheets[{P::kUnitType, 2}] = MakeSheet(u"Soldier", u"x", 50, 0, 0);
  gSheets[{P::kHeroType, 2}] = gSheets[{P::kUnitType, 2}];
  gSheets[{P::kTechnique, 3}] = MakeSheet(u"Drill", u"x", 60, 20, 0);
  gSheets[{P::kGlobalSpell, 4}] = MakeSheet(u"Storm", u"x", 0, 0, 40);
  gSheets[{P::kBattleGear, 5}] = MakeSheet(u"Amulet", u"x", 0, 0, 30);
  gSheets[{P::kBattleGearDefinition, 6}] = MakeSheet(u"Shield", u"x", 0, 0, 0);
  gSheets[{P::kPlaceOfPowerEffect, 7}] = MakeSheet(u"Obelisk", u"x", 0, 0, 0);
  gSheets[{P::kObjectType, 9}] = MakeSheet(u"Rock", u"x", 0, 0, 0);
  // A long description grows the panel upward past the least height.
  std::u16string longText;
  // About a thousand characters, enough to wrap into far more lines than the least height holds.
  for (int i = 0; i < 40; ++i) longText += u"many words of description ";
  gSheets[{P::kBuildingType, 8}] = MakeSheet(u"Long", longText.c_str(), 1, 1, 1);
  MakeVisible();
  struct Case {
    const char* name;
    // A plain function pointer, so the cases capture nothing and are handed the window.
    void (*show)(TooltipWindow&);
    int32_t panel;
  };
  const Case cases[] = {
      {"text", [](TooltipWindow& t) { t.ShowText(3); }, 1},
      {"own button text", [](TooltipWindow& t) { t.ShowText(17); }, 0},
      {"building", [](TooltipWindow& t) { t.ShowBuildingType(1, false); }, 1},
      {"unit", [](TooltipWindow& t) { t.ShowUnitType(2); }, 1},
      {"hero", [](TooltipWindow& t) { t.ShowHeroType(2); }, 1},
      {"technique with costs", [](TooltipWindow& t) { t.ShowTechnique(3, true); }, 1},
      {"technique", [](TooltipWindow& t) { t.ShowTechnique(3, false); }, 1},
      {"spell", [](TooltipWindow& t) { t.ShowGlobalSpell(4); }, 1},
      {"gear", [](TooltipWindow& t) { t.ShowBattleGear(5, true, false); }, 1},
      {"gear definition", [](TooltipWindow& t) { t.ShowBattleGearDefinition(6); }, 1},
      {"place of power", [](TooltipWindow& t) { t.ShowPlaceOfPowerEffect(7); }, 1},
      {"object", [](TooltipWindow& t) { t.ShowObjectType(9); }, 1},
      {"rank", [](TooltipWindow& t) { t.ShowRank(1); }, 1},
  };
  for (const Case& c : cases) {
    Frame([&] { c.show(*tip_); });
    EXPECT_NEAR(Bottom(c.panel), P::kBottom, 1e-5f) << c.name;
    EXPECT_NEAR(tip_->panels[c.panel].Height(), P::kMinHeight, 1e-5f) << c.name << ": a short text";
    EXPECT_TRUE(Shown(c.panel, P::kTitle)) << c.name;
    // The rank layout has a picture in place of a description, which is checked separately below.
    if (std::string(c.name) != "rank") {
      EXPECT_TRUE(Shown(c.panel, P::kDescription)) << c.name;
    }
  }
  Frame([&] { tip_->ShowBuildingType(8, false); });
  // The extra 0.01 lies well above the 1e-5 tolerance, so a rounding difference can't pass for
  // growth.
  EXPECT_GT(tip_->panels[1].Height(), P::kMinHeight + 0.01f);
  EXPECT_NEAR(Bottom(1), P::kBottom, 1e-5f);
  const auto* description = dynamic_cast<const UILabel*>(C(1, P::kDescription));
  // The height follows the wrapped description: its position plus its text height plus a margin of
  // 0.01 meets the fixed bottom.
  EXPECT_NEAR(Bottom(1), description->position.y + description->GetTextHeight() + 0.01f, 1e-5f);
  // The rank: its picture by the HUD's side, the height from its bottom.
  Frame([&] { tip_->ShowRank(2); });
  EXPECT_EQ(ImageOf(C(1, P::kExtraImage)), 59);
  EXPECT_TRUE(Shown(1, P::kExtraImage));
  EXPECT_FALSE(Shown(1, P::kDescription));
  EXPECT_EQ(Text(C(1, P::kTitle)), "#1250");
}

TEST_F(TooltipWindowTest, BattleGearHidesItsTimeRowButSpacesTheDescriptionByIt) {
  Sheet gear = MakeSheet(u"Amulet", u"Wards off blows.", 5, 6, 7);
  gear.secondCost[2] = 70;
  gear.time = 2.5f;
  gSheets[{P::kBattleGear, 5}] = gear;
  // Between the two third costs: 7 can be paid, 70 can't.
  gPlayer.power = 10;
  MakeVisible();
  Frame([&] { tip_->ShowBattleGear(5, true, false); });
  EXPECT_FALSE(Shown(1, P::kRequirementList));
  EXPECT_FALSE(Shown(1, P::kRequirementHeader));
  // The time is written into the hidden requirement label, because its text height still takes
  // part in the layout.
  EXPECT_EQ(Text(C(1, P::kRequirementList)), "2.5 #262");
  EXPECT_EQ(Text(C(1, P::kCost3Value)), "7");
  const auto* time = dynamic_cast<const UILabel*>(C(1, P::kRequirementList));
  // Makes sure the hidden text has a height; with 0, the spacing check below would prove nothing
  // about it.
  ASSERT_GT(time->GetTextHeight(), 0.0f);
  const float gap = time->lines.Head() ? time->lines.Head()->value.GetLineGap() : 0.0f;
  EXPECT_NEAR(Y(1, P::kDescriptionPiece), Y(1, P::kCost3Value) + time->GetTextHeight() + 2.0f * gap + 0.0055f, 1e-5f);
  // Flag B: the second triple, red against the power held.
  Frame([&] { tip_->ShowBattleGear(5, false, true); });
  EXPECT_EQ(Text(C(1, P::kCost3Value)), "70");
  EXPECT_EQ(TextColour(C(1, P::kCost3Value)), kRed);
  // Neither: no costs, the description at the info offset; time 0 its own text.
  gSheets[{P::kBattleGear, 5}].time = 0.0f;
  Frame([&] { tip_->ShowBattleGear(5, false, false); });
  EXPECT_FALSE(Shown(1, P::kCost1Value));
  EXPECT_EQ(Text(C(1, P::kRequirementList)), "#1150");
  // Without cost rows the description moves up to the info offset instead of following the third
  // cost.
  EXPECT_NEAR(Y(1, P::kDescriptionPiece) - tip_->panels[1].Top(), tip_->panels[1].infoOffset, 1e-5f);
  // A type kept out of tooltips shows nothing.
  gSheets[{P::kBattleGear, 5}].hiddenFromTooltips = true;
  // Uses the same flags as the first frame, which did show costs, so the missing title comes from
  // the hidden mark.
  Frame([&] { tip_->ShowBattleGear(5, true, false); });
  EXPECT_FALSE(Shown(1, P::kTitle));
}

// The sheet map is empty, so ids that are negative, large or merely unknown all fail in the same
// lookup.
TEST_F(TooltipWindowTest, AbsentSubjectsRecordTheirKindAndFillNothing) {
  MakeVisible();
  struct Case {
    const char* name;
    void (*show)(TooltipWindow&);
    int32_t kind;
  };
  const Case cases[] = {
      {"building", [](TooltipWindow& t) { t.ShowBuildingType(77, false); }, P::kBuildingType},
      {"unit", [](TooltipWindow& t) { t.ShowUnitType(-1); }, P::kUnitType},
      {"hero", [](TooltipWindow& t) { t.ShowHeroType(500); }, P::kHeroType},
      {"technique", [](TooltipWindow& t) { t.ShowTechnique(70, true); }, P::kTechnique},
      {"spell", [](TooltipWindow& t) { t.ShowGlobalSpell(12); }, P::kGlobalSpell},
      {"object", [](TooltipWindow& t) { t.ShowObjectType(-5); }, P::kObjectType},
      {"place of power", [](TooltipWindow& t) { t.ShowPlaceOfPowerEffect(3); }, P::kPlaceOfPowerEffect},
  };
  for (const Case& c : cases) {
    Frame([&] { c.show(*tip_); });
    // The kind is recorded before the lookup can fail. Neighbouring cases differ in kind, so a
    // value left from the case before would be noticed.
    EXPECT_EQ(tip_->panels[1].contentKind, c.kind) << c.name;
    for (int32_t slot = 0; slot < P::kControls; ++slot) EXPECT_FALSE(Shown(1, slot)) << c.name << " " << slot;
  }
  // With no local player the sheet stops after the title.
  gHasPlayer = false;
  gSheets[{P::kUnitType, 2}] = MakeSheet(u"Soldier", u"x", 50, 0, 0);
  Frame([&] { tip_->ShowUnitType(2); });
  EXPECT_TRUE(Shown(1, P::kTitle));
  // Costs are coloured against a player's stores, and localPlayer now answers -1.
  EXPECT_FALSE(Shown(1, P::kCost1Value));
}

TEST_F(TooltipWindowTest, SideLooksChangeEveryPieceOnlyOnAChange) {
  // Side 1 from the start: panel 0's pieces, panel 1's ten on.
  EXPECT_EQ(ImageOf(C(0, P::kTop)), 409);
  EXPECT_EQ(ImageOf(C(1, P::kTop)), 419);
  // Both panels must change with this one call.
  tip_->SetSide(2);
  const std::pair<int32_t, int32_t> kLooks[] = {
      {P::kTop, 444},         {P::kSecond, 453},      {P::kInfoPiece, 451},        {P::kCost1Piece, 448},
      {P::kCost2Piece, 448},  {P::kCost3Piece, 448},  {P::kCost1Icon, 447},        {P::kCost2Icon, 449},
      {P::kCost3Icon, 446},   {P::kCost1Piece2, 445}, {P::kCost3Piece2, 445},      {P::kRequirementPiece, 452},
      {P::kDescriptionPiece, 452}};
  for (const auto& [slot, image] : kLooks) {
    EXPECT_EQ(ImageOf(C(0, slot)), image) << slot;
    // The same ten apart as on side 1: the top piece is 444 on panel 0 and 454 on panel 1.
    EXPECT_EQ(ImageOf(C(1, slot)), image + 10) << slot;
  }
  // The same side again changes nothing.
  const_cast<UIImage*>(dynamic_cast<const UIImage*>(C(0, P::kTop)))->SetImageIndex(1);
  tip_->SetSide(2);
  // The picture set by hand survives, which shows that the second call returned without dressing
  // the panels again.
  EXPECT_EQ(ImageOf(C(0, P::kTop)), 1);
  tip_->SetSide(1);
  EXPECT_EQ(ImageOf(C(0, P::kTop)), 409);
  EXPECT_EQ(ImageOf(C(1, P::kDescriptionPiece)), 427);
}

}  // namespace
