/*
 * Drives the player's clicks, boxes and cursor highlights through UnitManager and checks what ends
 * up selected, highlighted and sent as commands. A test puts the units the ray or rectangle shall
 * meet into g_view.hit or g_view.inRect, sets the key state, calls one UnitManager method and
 * reads the outcome back from g_view. Units come from Seen, since one out of sight cannot be
 * picked. The view services are installed after the base fixture is up and reset before it goes
 * down.
 */
#include "tests/units/UnitViewFixture.h"
#include "units/UnitOrderController.h"

namespace {

class UnitSelectionTest : public UnitManagerTest {
 protected:
  void SetUp() override {
    UnitManagerTest::SetUp();
    InstallViewServices();
  }
  void TearDown() override {
    UnitViewServices::Reset();
    UnitManagerTest::TearDown();
  }
  // A unit the local player (0) sees.
  static Unit* Seen(int32_t type, int32_t owner) {
    Unit* u = Create(type, owner);
    u->isInLineOfSight = 1;
    return u;
  }
  // Keeps the commands' names in the order they were issued and drops the number stored with each.
  static std::vector<std::string> CommandNames() {
    std::vector<std::string> out;
    for (const auto& c : g_view.commands) out.push_back(c.first);
    return out;
  }
  // Its contents do not matter, because g_view.hit decides what it meets.
  const UnitPickRay ray_{};
  const UnitScreenRect box_{100, 100, 0, 0};  // corners in either order
};

TEST_F(UnitSelectionTest, ClickTakesTheEarlierOfOverlappingUnitsAndToggles) {
  Unit* first = Seen(kSoldier, 0);
  Unit* second = Seen(kSoldier, 0);
  Unit* other = Seen(kSoldier, 0);
  g_view.hit = {first, second};
  g_view.selection = {other};
  UnitManager::ClickSelect(ray_);
  // A plain click replaces the selection: the other unit drops out without a deselect command of
  // its own, and one select naming the clicked unit is all that is sent.
  EXPECT_EQ(g_view.selection, std::vector<Unit*>{first});
  EXPECT_EQ(g_view.commands, (std::vector<std::pair<std::string, uint32_t>>{{"select", uint32_t(first->GetHandle())}}));

  // Shift-click toggles the clicked unit only.
  g_view.modifiers = 8;  // right shift
  g_view.hit = {other};
  UnitManager::ClickSelect(ray_);
  EXPECT_EQ(g_view.selection, (std::vector<Unit*>{first, other}));
  g_view.hit = {first};
  UnitManager::ClickSelect(ray_);
  EXPECT_EQ(g_view.selection, std::vector<Unit*>{other});
  // One command per click: first selected, other added, first taken out.
  EXPECT_EQ(CommandNames(), (std::vector<std::string>{"select", "select", "deselect"}));
  // While locked, a modifier click changes nothing.
  g_view.locked = true;
  UnitManager::ClickSelect(ray_);
  EXPECT_EQ(g_view.selection, std::vector<Unit*>{other});
}

TEST_F(UnitSelectionTest, ShiftClickOnAnEnemyKeepsAnOwnSelection) {
  Unit* own = Seen(kSoldier, 0);
  Unit* enemy = Seen(kSoldier, 1);
  g_view.selection = {own};
  // Another shift bit than the 8 used above, with the same effect.
  g_view.modifiers = 4;
  g_view.hit = {enemy};
  UnitManager::ClickSelect(ray_);
  EXPECT_EQ(g_view.selection, std::vector<Unit*>{own});
  EXPECT_TRUE(g_view.commands.empty());
  // Without shift the click replaces the selection with the enemy.
  g_view.modifiers = 0;
  UnitManager::ClickSelect(ray_);
  EXPECT_EQ(g_view.selection, std::vector<Unit*>{enemy});
}

TEST_F(UnitSelectionTest, ControlClickTakesTheKindWithOneMaskCommand) {
  Unit* a = Seen(kSoldier, 0);
  Unit* worker = Seen(kWorker, 0);
  Unit* b = Seen(kSoldier, 0);
  Unit* enemy = Seen(kSoldier, 1);
  Unit* unseen = Create(kSoldier, 0);  // not in sight: not selectable
  g_view.modifiers = 1;
  g_view.hit = {b};
  UnitManager::ClickSelect(ray_);
  EXPECT_EQ(g_view.selection, (std::vector<Unit*>{a, b}));
  ASSERT_EQ(CommandNames(), std::vector<std::string>{"mask"});
  // For a mask command the number is the tick after the current one, whereas a select carries the
  // unit's handle.
  EXPECT_EQ(g_view.commands[0].second, g_view.tick + 1);
  // The mask runs over the player's unit list in list order.
  EXPECT_EQ(g_view.masks[0], (std::vector<bool>{true, false, true, false}));
  (void)worker, (void)enemy, (void)unseen;

  // A kind pick on an enemy takes every enemy unit.
  g_view.commands.clear();
  Unit* enemy2 = Seen(kWorker, 1);
  // The pick starts from a soldier, yet enemy2 is a worker: for enemies the type is not compared.
  UnitManager::SelectAllOfKind(enemy);
  EXPECT_EQ(g_view.selection, (std::vector<Unit*>{enemy, enemy2}));
}

TEST_F(UnitSelectionTest, BoxOfFiveQueuesSingleCommandsOfSixOneMask) {
  std::vector<Unit*> own;
  for (int i = 0; i < 6; ++i) own.push_back(Seen(kSoldier, 0));
  Unit* enemy = Seen(kSoldier, 1);
  // Five own units plus an enemy: the enemy is dropped, and five units still go out as five single
  // commands.
  g_view.inRect = {own.begin(), own.begin() + 5};
  g_view.inRect.insert(enemy);
  UnitManager::BoxSelect(box_, false);
  EXPECT_EQ(g_view.selection, std::vector<Unit*>(own.begin(), own.begin() + 5));
  EXPECT_EQ(CommandNames(), std::vector<std::string>(5, "select"));

  g_view.commands.clear();
  // The sixth own unit tips the box over to one mask, which also covers the five selected before.
  g_view.inRect.insert(own[5]);
  UnitManager::BoxSelect(box_, false);
  EXPECT_EQ(g_view.selection, own);
  EXPECT_EQ(CommandNames(), std::vector<std::string>{"mask"});
  EXPECT_EQ(g_view.masks.back(), std::vector<bool>(6, true));

  // Shift adds by the class of the first selected unit: the enemy stays out.
  g_view.commands.clear();
  g_view.selection = {own[0]};
  g_view.shiftKeys = true;
  g_view.inRect = {enemy, own[1]};
  UnitManager::BoxSelect(box_, false);
  EXPECT_EQ(g_view.selection, (std::vector<Unit*>{own[0], own[1]}));
}

TEST_F(UnitSelectionTest, WholeScreenLeavesWorkersOut) {
  Unit* soldier = Seen(kSoldier, 0);
  Unit* worker = Seen(kWorker, 0);
  g_view.inRect = {soldier, worker};
  UnitManager::SelectAllOnScreen(box_);
  EXPECT_EQ(g_view.selection, std::vector<Unit*>{soldier});
  EXPECT_EQ(CommandNames(), std::vector<std::string>{"select"});
}

TEST_F(UnitSelectionTest, CreaturesAndLurkersAreNeverPickedOrHighlighted) {
  // All three belong to the local player and are in sight, so it is their type, their state or
  // their dying that rules them out.
  Unit* creature = Seen(kCreature, 0);
  Unit* lurker = Seen(kSoldier, 0);
  lurker->orderController.state = UnitOrderController::kLyingInWait;
  Unit* dying = Seen(kSoldier, 0);
  dying->Kill(true);
  g_view.hit = g_view.inRect = {creature, lurker, dying};
  UnitManager::ClickSelect(ray_);
  UnitManager::BoxSelect(box_, true);
  UnitManager::HighlightUnitUnderCursor(ray_);
  UnitManager::HighlightUnitsInRect(box_);
  EXPECT_TRUE(g_view.selection.empty());
  EXPECT_TRUE(g_view.highlights.empty());
  EXPECT_TRUE(g_view.commands.empty());
}

TEST_F(UnitSelectionTest, HighlightFollowsTheCursorAndStopsAtOneHundred) {
  Unit* a = Seen(kSoldier, 0);
  Unit* b = Seen(kSoldier, 1);
  g_view.hit = {a, b};
  UnitManager::HighlightUnitUnderCursor(ray_);
  EXPECT_EQ(g_view.highlights, std::vector<Unit*>{a});
  g_view.hit = {b};
  UnitManager::HighlightUnitUnderCursor(ray_);
  EXPECT_EQ(g_view.highlights, std::vector<Unit*>{b});
  // Moving the cursor on must clear the old unit's own flag as well as the list entry.
  EXPECT_FALSE(a->highlighted);
  EXPECT_TRUE(b->highlighted);

  std::vector<Unit*> many;
  for (int i = 0; i < 120; ++i) many.push_back(Seen(kSoldier, 0));
  g_view.inRect = {many.begin(), many.end()};
  UnitManager::HighlightUnitsInRect(box_);
  // Of 120 units in the rectangle 100 are taken and 20 refused. As b lies outside it, 100 flags
  // among the new units also show that b's old highlight is gone.
  EXPECT_EQ(g_view.highlights.size(), 100u);
  int flagged = 0;
  for (Unit* u : many) flagged += u->highlighted;
  EXPECT_EQ(flagged, 100);  // the flags follow the list, refusals included
  // A click clears every highlight.
  UnitManager::ClickSelect(ray_);
  EXPECT_TRUE(g_view.highlights.empty());
  EXPECT_FALSE(many[0]->highlighted);
}

}  // namespace
