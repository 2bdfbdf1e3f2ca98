// The selection manager over a small table of fake units, buildings and
// objects: the local view and the commands it queues, hover, the current
// type, the kinds, the lockstep lists, a spectator's alliances and the reset
// between battles.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "control/SelectionManager.h"

namespace {

struct SelFakeUnit {
  int32_t owner = 0, type = 1;
  bool worker = false, hero = false, dead = false, seen = true;
  int32_t limbo = 0;
  bool playerMark = false;
  int32_t key = -1;
};
struct SelFakeBuilding {
  int32_t owner = 0, type = 3;
  bool selected = false;
  int32_t key = -1;
};

std::map<ObjectHandle, SelFakeUnit> g_fakeUnits;
std::map<ObjectHandle, SelFakeBuilding> g_fakeBuildings;
std::map<ObjectHandle, bool> g_objectSelectable, g_objectMark;
std::vector<std::string> g_selectionSent;
int32_t g_fakeTeam[10];
bool g_fakeAllied[10][10];
uint32_t g_soundsStarted = 0;

SelFakeUnit* SelUnit(ObjectHandle h) {
  auto it = g_fakeUnits.find(h);
  return it == g_fakeUnits.end() ? nullptr : &it->second;
}

class SelectionManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SelectionManager::Init();
    g_fakeUnits.clear();
    g_fakeBuildings.clear();
    g_objectSelectable.clear();
    g_objectMark.clear();
    g_selectionSent.clear();
    g_soundsStarted = 0;
    for (int i = 0; i < 10; ++i) {
      g_fakeTeam[i] = i;
      for (int j = 0; j < 10; ++j) g_fakeAllied[i][j] = false;
    }
    SelectionManager::Services& s = SelectionManager::services;
    s = {};
    s.unitInWorld = [](ObjectHandle h) { return SelUnit(h) && SelUnit(h)->limbo == 0; };
    s.unitOwner = [](ObjectHandle h) { return SelUnit(h) ? SelUnit(h)->owner : -1; };
    s.unitType = [](ObjectHandle h) { return SelUnit(h) ? SelUnit(h)->type : -1; };
    s.unitIsWorker = [](ObjectHandle h) { return SelUnit(h) && SelUnit(h)->worker; };
    s.unitIsHero = [](ObjectHandle h) { return SelUnit(h) && SelUnit(h)->hero; };
    s.unitDeadOrDying = [](ObjectHandle h) { return !SelUnit(h) || SelUnit(h)->dead; };
    s.unitOrderLess = [](ObjectHandle a, ObjectHandle b) { return SelUnit(a)->type < SelUnit(b)->type; };
    s.markPlayerSelected = [](ObjectHandle h, bool on) {
      if (SelUnit(h)) SelUnit(h)->playerMark = on;
    };
    s.unitSeen = [](ObjectHandle h) { return SelUnit(h) && SelUnit(h)->seen; };
    s.buildingOwner = [](ObjectHandle h) { return g_fakeBuildings.count(h) ? g_fakeBuildings[h].owner : -1; };
    s.buildingType = [](ObjectHandle h) { return g_fakeBuildings.count(h) ? g_fakeBuildings[h].type : -1; };
    s.markBuildingSelected = [](ObjectHandle h, bool on) { g_fakeBuildings[h].selected = on; };
    s.objectSelectableBy = [](ObjectHandle h, int32_t) { return g_objectSelectable[h]; };
    s.markObjectSelected = [](ObjectHandle h, bool on) { g_objectMark[h] = on; };
    s.playerTeam = [](int32_t p) { return g_fakeTeam[p]; };
    s.playerActive = [](int32_t p) { return p < 8; };
    s.setAllied = [](int32_t a, int32_t b, bool allied) { g_fakeAllied[a][b] = allied; };
    s.playBuildingSound = [](int32_t) { return ++g_soundsStarted; };
    s.soundPlaying = [](uint32_t) { return true; };
    s.unitLimbo = [](ObjectHandle h) { return SelUnit(h) ? SelUnit(h)->limbo : 0; };
    s.localKey = [](ObjectHandle h) {
      if (SelUnit(h)) return SelUnit(h)->key;
      return g_fakeBuildings.count(h) ? g_fakeBuildings[h].key : -1;
    };
    s.setLocalKey = [](ObjectHandle h, int32_t key) {
      if (SelUnit(h)) SelUnit(h)->key = key;
      else g_fakeBuildings[h].key = key;
    };
    s.playerThings = [](int32_t player, bool buildings, ObjectHandle* out, uint32_t max) {
      uint32_t n = 0;
      if (buildings) {
        for (const auto& [h, b] : g_fakeBuildings)
          if (b.owner == player && n < max) out[n++] = h;
      } else {
        for (const auto& [h, u] : g_fakeUnits)
          if (u.owner == player && n < max) out[n++] = h;
      }
      return n;
    };
    SelectionManager::CommandSink sink;
    sink.selectUnit = [](ObjectHandle h) { g_selectionSent.push_back("select " + std::to_string(h)); };
    sink.deselectUnit = [](ObjectHandle h) { g_selectionSent.push_back("deselect " + std::to_string(h)); };
    sink.deselectAllUnits = [] { g_selectionSent.push_back("deselect all"); };
    sink.selectBuilding = [](ObjectHandle h) { g_selectionSent.push_back("select building " + std::to_string(h)); };
    sink.deselectBuilding = [] { g_selectionSent.push_back("deselect building"); };
    sink.selectObject = [](ObjectHandle h) { g_selectionSent.push_back("select object " + std::to_string(h)); };
    sink.deselectObject = [] { g_selectionSent.push_back("deselect object"); };
    sink.setControlGroup = [](int32_t k) { g_selectionSent.push_back("set group " + std::to_string(k)); };
    sink.addToControlGroup = [](int32_t k) { g_selectionSent.push_back("add to group " + std::to_string(k)); };
    sink.selectControlGroup = [](int32_t k) { g_selectionSent.push_back("select group " + std::to_string(k)); };
    SelectionManager::SetCommandSink(sink);
  }
  void TearDown() override {
    SelectionManager::SetCommandSink({});
    SelectionManager::services = {};
    SelectionManager::Shutdown();
  }
  static void Unit(ObjectHandle h, int32_t type, int32_t owner = 0, bool worker = false) {
    SelFakeUnit u;
    u.type = type;
    u.owner = owner;
    u.worker = worker;
    g_fakeUnits[h] = u;
  }
};

TEST_F(SelectionManagerTest, LocalSelectionLimitsLimboAndCommands) {
  for (ObjectHandle h = 1; h <= 101; ++h) Unit(h, 1);
  for (ObjectHandle h = 1; h <= 100; ++h) SelectionManager::SelectUnit(h, true);
  g_selectionSent.clear();
  SelectionManager::SelectUnit(101, true);  // the 101st: ignored, no command
  SelectionManager::SelectUnit(5, true);    // already selected: nothing
  EXPECT_EQ(SelectionManager::SelectionCount(), 100u);
  EXPECT_TRUE(g_selectionSent.empty());
  SelectionManager::DeselectAllUnits();
  SelectionManager::DeselectAllUnits();  // the command goes out every time
  EXPECT_EQ(g_selectionSent, (std::vector<std::string>{"deselect all", "deselect all"}));

  // A garrisoned unit (limbo not 0) is not selected.
  g_selectionSent.clear();
  Unit(200, 1);
  g_fakeUnits[200].limbo = 2;
  SelectionManager::SelectUnit(200, true);
  EXPECT_EQ(SelectionManager::SelectionCount(), 0u);
  EXPECT_TRUE(g_selectionSent.empty());

  // localOnly changes only the local view: the lockstep list keeps the unit.
  SelectionManager::SelectUnit(7, true);
  SelectionManager::AddToPlayerSelection(0, 7);
  g_selectionSent.clear();
  SelectionManager::DeselectUnit(7, true);
  EXPECT_FALSE(SelectionManager::IsSelected(7));
  EXPECT_TRUE(SelectionManager::IsInPlayerSelection(0, 7));
  EXPECT_TRUE(g_selectionSent.empty());
  SelectionManager::SelectUnit(7, false);
  SelectionManager::DeselectUnit(7, false);
  EXPECT_EQ(g_selectionSent, (std::vector<std::string>{"deselect 7"}));
}

TEST_F(SelectionManagerTest, SortedSelectionCyclesTheCurrentType) {
  // Picked C, A, B, A: sorted A, A, B, C; the first unit's type is current.
  Unit(1, 30), Unit(2, 10), Unit(3, 20), Unit(4, 10);
  for (ObjectHandle h : {1u, 2u, 3u, 4u}) SelectionManager::SelectUnit(h, false);
  EXPECT_EQ(SelectionManager::SelectedUnit(0), 2u);
  EXPECT_EQ(SelectionManager::SelectedUnit(1), 4u);
  EXPECT_EQ(SelectionManager::SelectedUnit(3), 1u);
  EXPECT_EQ(SelectionManager::CurrentType(), 10);
  SelectionManager::NextSelectedType();
  EXPECT_EQ(SelectionManager::CurrentType(), 20);
  SelectionManager::SetCurrentType(30);
  SelectionManager::NextSelectedType();  // C is last: back to A
  EXPECT_EQ(SelectionManager::CurrentType(), 10);
  SelectionManager::PreviousSelectedType();  // from A backwards: wraps to the first unit's type
  EXPECT_EQ(SelectionManager::CurrentType(), 10);
  SelectionManager::SetCurrentType(20);
  SelectionManager::PreviousSelectedType();
  EXPECT_EQ(SelectionManager::CurrentType(), 10);
  // The last B leaves: the type is no longer there, the first unit's is taken.
  SelectionManager::SetCurrentType(20);
  SelectionManager::DeselectUnit(3, true);
  EXPECT_EQ(SelectionManager::CurrentType(), 10);
  // An empty list, or a dead first unit: none.
  g_fakeUnits[2].dead = true;
  SelectionManager::SetCurrentType(99);
  SelectionManager::ValidateCurrentType();
  EXPECT_EQ(SelectionManager::CurrentType(), -1);
}

TEST_F(SelectionManagerTest, TheKindOfEverySelection) {
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, bool>> units;  // type, worker
    bool building, object, spell;
    SelectionKind kind;
  };
  const Case cases[] = {
      {"nothing", {}, false, false, false, SelectionKind::kNothing},
      {"a building", {}, true, false, false, SelectionKind::kBuilding},
      {"two workers", {{1, true}, {1, true}}, false, false, false, SelectionKind::kWorkers},
      {"one worker", {{1, true}}, false, false, false, SelectionKind::kWorkers},
      {"one soldier", {{2, false}}, false, false, false, SelectionKind::kOneUnit},
      {"a worker and a soldier", {{1, true}, {2, false}}, false, false, false, SelectionKind::kUnits},
      {"a spell armed", {}, false, false, true, SelectionKind::kGlobalSpell},
      {"an object", {}, false, true, true, SelectionKind::kObject},
  };
  static bool spell = false;
  SelectionManager::services.globalSpellArmed = [] { return spell; };
  for (const Case& c : cases) {
    SelectionManager::Reset();
    spell = c.spell;
    ObjectHandle h = 1;
    for (const auto& [type, worker] : c.units) {
      Unit(h, type, 0, worker);
      SelectionManager::SelectUnit(h++, false);
    }
    if (c.object) {
      g_objectSelectable[500] = true;
      SelectionManager::SelectObject(500);
    }
    if (c.building) SelectionManager::SelectBuilding(600);
    EXPECT_EQ(SelectionManager::GetSelectionKind(), c.kind) << c.what;
  }
}

TEST_F(SelectionManagerTest, BuildingsObjectsSoundAndHover) {
  g_fakeBuildings[600] = SelFakeBuilding{0, 3};
  g_fakeBuildings[601] = SelFakeBuilding{0, 3};
  g_fakeBuildings[602] = SelFakeBuilding{1, 3};  // another player's: no sound
  SelectionManager::SelectBuilding(600);
  SelectionManager::SelectBuilding(601);  // the same type while its sound plays: not restarted
  EXPECT_EQ(g_soundsStarted, 1u);
  EXPECT_FALSE(g_fakeBuildings[600].selected);
  EXPECT_TRUE(g_fakeBuildings[601].selected);
  SelectionManager::SelectBuilding(602);
  EXPECT_EQ(g_soundsStarted, 1u);

  // An object the local player may not select stays unmarked; no command.
  g_selectionSent.clear();
  SelectionManager::SelectObject(700);
  EXPECT_EQ(SelectionManager::SelectedObject(), object_handle::kNone);
  EXPECT_FALSE(g_objectMark[700]);
  for (const std::string& s : g_selectionSent) EXPECT_EQ(s.find("select object"), std::string::npos) << s;
  EXPECT_EQ(SelectionManager::SelectedBuilding(), object_handle::kNone);  // the building went all the same

  // Hover: no duplicates, at most 100.
  EXPECT_TRUE(SelectionManager::AddHoveredUnit(1));
  EXPECT_FALSE(SelectionManager::AddHoveredUnit(1));
  for (ObjectHandle h = 2; h <= 100; ++h) EXPECT_TRUE(SelectionManager::AddHoveredUnit(h));
  EXPECT_FALSE(SelectionManager::AddHoveredUnit(101));
  SelectionManager::RemoveHoveredUnit(50);
  EXPECT_TRUE(SelectionManager::AddHoveredUnit(101));
  SelectionManager::ClearHoveredUnits();
  EXPECT_EQ(SelectionManager::HoveredUnitCount(), 0u);
}

TEST_F(SelectionManagerTest, LockstepListsMarksSlotsAndTheObserversAlliances) {
  Unit(1, 5, 3), Unit(2, 5, 4), Unit(3, 5, 12);
  // Slots outside 0..9 do nothing.
  EXPECT_FALSE(SelectionManager::AddToPlayerSelection(10, 1));
  EXPECT_FALSE(SelectionManager::AddToPlayerSelection(-1, 1));
  EXPECT_FALSE(g_fakeUnits[1].playerMark);
  EXPECT_EQ(SelectionManager::GetPlayerSelectedBuilding(12), object_handle::kNone);

  // Player 9 watches (team 10): with nothing selected it is allied with
  // every active player 0..7; with one unit of player 3, with player 3 only.
  g_fakeTeam[9] = SelectionManager::kObserverTeam;
  SelectionManager::ClearPlayerSelection(9);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(g_fakeAllied[9][i] && g_fakeAllied[i][9]) << i;
  SelectionManager::AddToPlayerSelection(9, 1);
  EXPECT_TRUE(g_fakeUnits[1].playerMark);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(g_fakeAllied[9][i], i == 3) << i;
  // An owner outside 0..9 sets no bit: the unit of "player 12" adds nobody.
  SelectionManager::AddToPlayerSelection(9, 3);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(g_fakeAllied[i][9], i == 3) << i;
  // A removed unit leaves every list, its mark cleared.
  SelectionManager::AddToPlayerSelection(2, 1);
  SelectionManager::RemoveFromAllPlayerSelections(1);
  EXPECT_FALSE(SelectionManager::IsInPlayerSelection(9, 1));
  EXPECT_FALSE(SelectionManager::IsInPlayerSelection(2, 1));
  EXPECT_FALSE(g_fakeUnits[1].playerMark);
  // Only unit 3, owned by nobody in range: like nothing selected, all allied.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(g_fakeAllied[9][i]) << i;
  // A selected building of player 4 counts too.
  g_fakeBuildings[600] = SelFakeBuilding{4, 3};
  SelectionManager::SetPlayerSelectedBuilding(9, 600);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(g_fakeAllied[9][i], i == 4) << i;
  SelectionManager::RemoveBuildingFromPlayerSelections(600);
  EXPECT_EQ(SelectionManager::GetPlayerSelectedBuilding(9), object_handle::kNone);
}

TEST_F(SelectionManagerTest, UpdateDropsWhatTheLocalPlayerNoLongerSees) {
  Unit(1, 1), Unit(2, 1), Unit(3, 1);
  for (ObjectHandle h : {1u, 2u, 3u}) SelectionManager::SelectUnit(h, false);
  g_fakeUnits[1].seen = g_fakeUnits[3].seen = false;
  g_selectionSent.clear();
  SelectionManager::Update();
  EXPECT_EQ(SelectionManager::SelectionCount(), 1u);
  EXPECT_EQ(SelectionManager::SelectedUnit(0), 2u);
  EXPECT_EQ(g_selectionSent, (std::vector<std::string>{"deselect 1", "deselect 3"}));
  static bool seen = true;
  SelectionManager::services.buildingSeen = [](ObjectHandle) { return seen; };
  g_fakeBuildings[600] = SelFakeBuilding{};
  SelectionManager::SelectBuilding(600);
  seen = false;
  SelectionManager::Update();
  EXPECT_EQ(SelectionManager::SelectedBuilding(), object_handle::kNone);
}

TEST_F(SelectionManagerTest, ResetLeavesNothingOfTheUnloadedBattle) {
  Unit(1, 1);
  SelectionManager::SelectUnit(1, false);
  SelectionManager::AddHoveredUnit(1);
  SelectionManager::AddToPlayerSelection(2, 1);
  g_fakeBuildings[600] = SelFakeBuilding{};
  SelectionManager::SelectBuilding(600);
  SelectionManager::SetHoveredBuilding(600);
  g_selectionSent.clear();
  SelectionManager::Reset();
  // The next battle reads nothing of the last one, and nothing was sent.
  EXPECT_EQ(SelectionManager::SelectionCount(), 0u);
  EXPECT_EQ(SelectionManager::HoveredUnitCount(), 0u);
  EXPECT_EQ(SelectionManager::GetPlayerSelectionCount(2), 0u);
  EXPECT_EQ(SelectionManager::SelectedBuilding(), object_handle::kNone);
  EXPECT_EQ(SelectionManager::HoveredBuilding(), object_handle::kNone);
  EXPECT_TRUE(g_selectionSent.empty());
  // The second battle's unit in the same slot is selected afresh.
  SelectionManager::SelectUnit(1, true);
  EXPECT_EQ(g_selectionSent, (std::vector<std::string>{"select 1"}));
}

TEST_F(SelectionManagerTest, ControlGroupsKeyTheSelectionAndSelectItWithOneCommand) {
  Unit(1, 1), Unit(2, 2), Unit(3, 1), Unit(4, 0, 1);
  g_fakeUnits[3].limbo = 1;  // garrisoned: counted and picked by no group
  g_fakeUnits[3].key = 5;
  g_fakeUnits[2].key = 6;
  SelectionManager::SelectUnit(1, false);
  SelectionManager::SelectUnit(2, false);
  g_selectionSent.clear();
  SelectionManager::SetControlGroup(5);  // the old holders of 5 lose it
  EXPECT_EQ(g_fakeUnits[1].key, 5);
  EXPECT_EQ(g_fakeUnits[2].key, 5);
  EXPECT_EQ(g_fakeUnits[3].key, -1);
  EXPECT_EQ(SelectionManager::CountControlGroup(5), 2u);
  EXPECT_EQ(SelectionManager::GetSelectedControlGroup(), 5);
  SelectionManager::SelectUnit(3, false);  // not in the world: refused
  g_fakeUnits[3].key = 5;
  EXPECT_EQ(SelectionManager::CountControlGroup(5), 2u);

  // Selecting the group: its units (not the garrisoned one), one command.
  SelectionManager::DeselectAllUnits();
  g_selectionSent.clear();
  SelectionManager::SelectControlGroup(5);
  EXPECT_EQ(SelectionManager::SelectionCount(), 2u);
  EXPECT_TRUE(SelectionManager::IsSelected(1) && SelectionManager::IsSelected(2));
  EXPECT_EQ(SelectionManager::CurrentType(), 1);
  EXPECT_EQ(g_selectionSent, (std::vector<std::string>{"select group 5"}));

  // Another player's unit at the head of the list stops the keying walk.
  SelectionManager::DeselectAllUnits();
  SelectionManager::SelectUnit(4, false);
  SelectionManager::SelectUnit(1, false);
  ASSERT_EQ(SelectionManager::SelectedUnit(0), 4u);
  SelectionManager::AddToControlGroup(7);
  EXPECT_EQ(g_fakeUnits[1].key, 5);
  EXPECT_EQ(g_fakeUnits[4].key, -1);
  EXPECT_EQ(SelectionManager::GetSelectedControlGroup(), -1);

  // An own building takes the key; its group selects the building.
  g_fakeBuildings[600] = SelFakeBuilding{0, 3};
  SelectionManager::SelectBuilding(600);
  SelectionManager::SetControlGroup(8);
  EXPECT_EQ(g_fakeBuildings[600].key, 8);
  SelectionManager::SelectControlGroup(5);
  EXPECT_EQ(SelectionManager::SelectedBuilding(), object_handle::kNone);
  EXPECT_FALSE(g_fakeBuildings[600].selected);
  SelectionManager::SelectControlGroup(8);
  EXPECT_EQ(SelectionManager::SelectedBuilding(), 600u);
  EXPECT_TRUE(g_fakeBuildings[600].selected);
  EXPECT_EQ(SelectionManager::SelectionCount(), 0u);
  EXPECT_EQ(SelectionManager::GetSelectedControlGroup(), 8);
  // Key -1 clears the selection's keys.
  SelectionManager::SetControlGroup(-1);
  EXPECT_EQ(g_fakeBuildings[600].key, -1);
  EXPECT_EQ(SelectionManager::CountControlGroup(-1), 0u);
}

}  // namespace
