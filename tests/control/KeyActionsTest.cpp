// The key actions' handlers over fake selection services and recording
// hooks: each handler checks its conditions (paused, networked, interface
// input, clock started, the local player's unit or building, the selection
// kind) before its effect, which is recorded as a line.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "control/GameCamera.h"
#include "control/GameMouse.h"
#include "control/KeyActions.h"
#include "control/KeyBindings.h"
#include "control/SelectionManager.h"

namespace {

// The fakes' idea of a unit: it is in the world exactly while its handle is a key of the map
// below. The defaults give a unit of player 0, whom these tests treat as the local player, with
// type 1 and no local key (-1).
struct KaUnit {
  int32_t owner = 0, type = 1, key = -1;
  bool worker = false;
};
std::map<ObjectHandle, KaUnit> g_kaUnits;
// A building exists once it has an owner entry. Its local key sits in a separate map that only
// setLocalKey fills, so a missing entry reads as -1.
std::map<ObjectHandle, int32_t> g_kaBuildingOwner, g_kaBuildingKey;
// The hooks and the command sink append here in call order, so a test compares the order of
// effects as well as their presence.
std::vector<std::string> g_ka;
bool g_kaPaused = false, g_kaNetworked = false, g_kaInput = true, g_kaClock = true, g_kaUsedUp = false,
     g_kaDead = false;
// The clock moves only when a test writes it, which makes the double-press intervals exact.
uint32_t g_kaNow = 0;
// Indexed by the hooks' bool: false (0) is the master volume, true (1) the music.
int32_t g_kaVolume[2] = {0, 0};
uint8_t g_kaSkipSeen = 0;

void KaLog(const std::string& s) { g_ka.push_back(s); }
// Null means the handle is no unit. The service lambdas then fall back to -1 or false, or go on to
// the building maps. The pointer leads into the map, so writing through it changes the stored
// unit.
KaUnit* KaFind(ObjectHandle h) {
  auto it = g_kaUnits.find(h);
  return it == g_kaUnits.end() ? nullptr : &it->second;
}

class KeyActionsTest : public ::testing::Test {
 protected:
  // The services, hooks, bindings and camera are shared by the whole test program, so each test
  // starts by resetting them. The lambdas capture nothing, which is why the state they read lives
  // at namespace level.
  void SetUp() override {
    SelectionManager::Init();
    g_kaUnits.clear();
    g_kaBuildingOwner.clear();
    g_kaBuildingKey.clear();
    g_ka.clear();
    g_kaPaused = g_kaNetworked = g_kaUsedUp = g_kaDead = false;
    g_kaInput = g_kaClock = true;
    g_kaNow = 5000;
    KeyActions::ResetState();
    KeyBindings::Active().controlRequest = KeyBindings::Active().altRequest = KeyBindings::Active().keyboardScroll = 0;
    GameCamera::Instance().ClearInputState();
    GameMouse::ResetMode();

    SelectionManager::Services& s = SelectionManager::services;
    s = {};
    s.unitInWorld = [](ObjectHandle h) { return KaFind(h) != nullptr; };
    s.unitOwner = [](ObjectHandle h) { return KaFind(h) ? KaFind(h)->owner : -1; };
    s.unitType = [](ObjectHandle h) { return KaFind(h) ? KaFind(h)->type : -1; };
    s.unitIsWorker = [](ObjectHandle h) { return KaFind(h) && KaFind(h)->worker; };
    // The count comes first because operator[] would insert a missing handle with owner 0, turning
    // an unknown building into one of the local player's.
    s.buildingOwner = [](ObjectHandle h) { return g_kaBuildingOwner.count(h) ? g_kaBuildingOwner[h] : -1; };
    s.buildingType = [](ObjectHandle) { return 3; };
    // Units are looked up before buildings, here and in setLocalKey, so tests must give units and
    // buildings different handles; a shared one would always answer as the unit.
    s.localKey = [](ObjectHandle h) {
      if (KaFind(h)) return KaFind(h)->key;
      return g_kaBuildingKey.count(h) ? g_kaBuildingKey[h] : -1;
    };
    s.setLocalKey = [](ObjectHandle h, int32_t key) {
      if (KaFind(h)) KaFind(h)->key = key;
      else g_kaBuildingKey[h] = key;
    };
    // Writes at most max handles and returns how many were written. The maps are ordered, so the
    // handles come out ascending.
    s.playerThings = [](int32_t player, bool buildings, ObjectHandle* out, uint32_t max) {
      uint32_t n = 0;
      if (buildings) {
        for (const auto& [h, owner] : g_kaBuildingOwner)
          if (owner == player && n < max) out[n++] = h;
      } else {
        for (const auto& [h, u] : g_kaUnits)
          if (u.owner == player && n < max) out[n++] = h;
      }
      return n;
    };
    // The sink only logs the group commands and changes no group itself.
    SelectionManager::CommandSink sink;
    sink.setControlGroup = [](int32_t k) { KaLog("set group " + std::to_string(k)); };
    sink.addToControlGroup = [](int32_t k) { KaLog("add to group " + std::to_string(k)); };
    sink.selectControlGroup = [](int32_t k) { KaLog("select group " + std::to_string(k)); };
    SelectionManager::SetCommandSink(sink);

    KeyActions::Hooks& k = KeyActions::hooks;
    // Emptying the hooks first leaves those not listed here, such as pastStartTurn or
    // selectOnScreen, unset until a test that needs them sets them.
    k = {};
    k.paused = [] { return g_kaPaused; };
    k.networked = [] { return g_kaNetworked; };
    k.inputEnabled = [] { return g_kaInput; };
    k.clockStarted = [] { return g_kaClock; };
    k.nowMs = [] { return g_kaNow; };
    k.pausesUsedUp = [] { return g_kaUsedUp; };
    k.localPlayerDead = [] { return g_kaDead; };
    k.sendPause = [](bool p) { KaLog(p ? "pause command" : "resume command"); };
    k.pauseSinglePlayer = [] { KaLog("pause"); };
    k.resumeSinglePlayer = [] { KaLog("resume"); };
    k.jumpToGroup = [](int32_t g) { KaLog("camera on group " + std::to_string(g)); };
    k.selectionSpeech = [](uint32_t u) { KaLog("speech " + std::to_string(u)); };
    k.volume = [](bool music) { return g_kaVolume[music]; };
    k.setVolume = [](bool music, int32_t v) {
      g_kaVolume[music] = v;
      KaLog(std::string(music ? "music " : "master ") + std::to_string(v));
    };
    // The comma expression logs first and then yields true, so the handler sees a successful save.
    k.quickSave = [] { return KaLog("quick save"), true; };
    k.quickLoad = [] { return KaLog("quick load"), true; };
    k.openInGameMenu = [] { KaLog("menu"); };
    k.openHelp = [] { KaLog("help"); };
    k.openChat = [] { KaLog("chat"); };
    k.killUnit = [](uint32_t u) { KaLog("kill " + std::to_string(u)); };
    k.standGround = [](uint8_t keys) { KaLog("stand ground " + std::to_string(keys)); };
    k.cancelLastProduction = [](uint32_t b) { KaLog("cancel " + std::to_string(b)); };
    k.destroyBuilding = [](uint32_t b) { KaLog("destroy " + std::to_string(b)); };
    k.trainUnit = [](int32_t t) { KaLog("train " + std::to_string(t)); };
    k.researchTechnique = [](int32_t t) { KaLog("research " + std::to_string(t)); };
    k.mayBuild = [](int32_t side, int32_t type) { return KaLog("may build " + std::to_string(side) + " " + std::to_string(type)), true; };
    // No unit type qualifies by default; the case for action 210 relies on this.
    k.sideUnitType = [] { return -1; };
    // The flag is sampled inside the call because it is back to 0 by the time the handler returns.
    k.cinematicSkip = [] {
      g_kaSkipSeen = KeyActions::skipInProgress;
      KaLog("skip");
    };
  }
  // Camera flags are cleared here as well, since a test may end with keys still held: the camera
  // test never releases actions 153, 155 and 76.
  void TearDown() override {
    KeyActions::hooks = {};
    SelectionManager::SetCommandSink({});
    SelectionManager::services = {};
    SelectionManager::Shutdown();
    GameCamera::Instance().ClearInputState();
  }
  // Calls the handler directly, without bindings or contexts, so a test chooses the edge,
  // modifiers and key code itself. A missing handler fails the assertion and leaves this function
  // only; the calling test carries on.
  static void Press(uint32_t action, bool pressed = true, uint32_t modifiers = 0, uint32_t key = 0) {
    Z_Input::KeyHandler h = KeyActions::Handler(action);
    ASSERT_NE(h, nullptr) << action;
    h(key, pressed, modifiers, nullptr);
  }
  // Empties the log as it returns it, so each expectation covers only what happened since the
  // previous call.
  static std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(g_ka);
    return out;
  }
  // Adds the unit to the world without selecting it. Using a handle again replaces the earlier
  // unit.
  static void AddUnit(ObjectHandle h, int32_t owner, bool worker = false) {
    KaUnit u;
    u.owner = owner;
    u.worker = worker;
    g_kaUnits[h] = u;
  }
};

using Lines = std::vector<std::string>;

// Group numbers are one below the digit on the key: action 44 (Control+3) sets group 2 and 62
// selects it, as 42 and 60 do for group 0.
TEST_F(KeyActionsTest, ControlGroupKeysSetAddSelectAndTheDoublePress) {
  AddUnit(11, 0);
  AddUnit(12, 0);
  SelectionManager::SelectUnit(11, false);
  SelectionManager::SelectUnit(12, false);
  Take();
  Press(44);  // Control+3: set group 2
  Press(35);  // Shift+3: add to group 2
  EXPECT_EQ(Take(), (Lines{"set group 2", "add to group 2"}));
  g_kaPaused = true;
  Press(44);
  Press(35);
  Press(62);
  EXPECT_EQ(Take(), Lines{}) << "paused: no group key acts";
  g_kaPaused = false;

  // First press selects (with the unit's speech); a second within 1000 ms
  // centres the camera as well; a third 1100 ms later selects only.
  Press(62);
  EXPECT_EQ(Take(), (Lines{"select group 2", "speech 11"}));
  // The clock goes from 5000 to 6000, so the gap is exactly 1000 ms and the limit itself still
  // counts. A double press moves the camera before selecting and leaves out the speech.
  g_kaNow += 1000;
  Press(62);
  EXPECT_EQ(Take(), (Lines{"camera on group 2", "select group 2"}));
  g_kaNow += 1100;
  Press(62);
  EXPECT_EQ(Take(), (Lines{"select group 2", "speech 11"}));
  // The millisecond count wraps between two presses: still a double press.
  g_kaNow = 0xFFFFFF00u;
  Press(62);
  Take();
  // In unsigned arithmetic 0x100 - 0xFFFFFF00 is 0x200, or 512 ms, which is within the window.
  // Comparing the two times directly would put the second press before the first.
  g_kaNow = 0x100u;
  Press(62);
  EXPECT_EQ(Take(), (Lines{"camera on group 2", "select group 2"}));
  // Another group's key is no double press of this one.
  Press(60);
  // The clock has not moved since group 2's key, so closeness in time is not enough: the group
  // must match too. No speech is expected here either.
  EXPECT_EQ(Take(), Lines{"select group 0"});

  // A group of another player's unit speaks no line.
  SelectionManager::DeselectAllUnits();
  AddUnit(21, 3);
  SelectionManager::SelectUnit(21, false);
  Press(42);
  // Five seconds put this press well outside the double-press window, so the missing speech line
  // comes from the unit's owner and not from the timing.
  g_kaNow += 5000;
  Press(60);
  EXPECT_EQ(Take(), (Lines{"set group 0", "select group 0"}));
}

// A single-player game pauses and resumes directly, while a networked one sends a command. Used-up
// pauses and a dead player block only the networked pause; with the pauses used up, resuming still
// works.
TEST_F(KeyActionsTest, PauseInEveryState) {
  struct Case {
    bool networked, paused, usedUp, dead, input, clock;
    const char* expected;
  } cases[] = {
      {false, false, false, false, true, true, "pause"},
      {false, true, false, false, true, true, "resume"},
      {false, false, false, false, false, true, ""},  // interface input off
      {false, false, false, false, true, false, ""},  // clock not started
      {true, false, false, false, true, true, "pause command"},
      {true, false, true, false, true, true, ""},  // pauses used up (or above)
      {true, false, false, true, true, true, ""},  // dead player
      {true, true, true, false, true, true, "resume command"},  // anyone may resume
      {true, true, false, false, false, true, ""},
  };
  for (const Case& c : cases) {
    // Every flag is written for every row, so no row depends on the one before it.
    g_kaNetworked = c.networked, g_kaPaused = c.paused, g_kaUsedUp = c.usedUp, g_kaDead = c.dead;
    g_kaInput = c.input, g_kaClock = c.clock;
    Press(KeyActions::kPause);
    const Lines got = Take();
    // An empty expected text means an empty log. Lines{""} would instead be a list holding one
    // empty line and would never match.
    EXPECT_EQ(got, *c.expected ? Lines{c.expected} : Lines{})
        << "networked " << c.networked << " paused " << c.paused << " used up " << c.usedUp << " dead " << c.dead
        << " input " << c.input << " clock " << c.clock;
  }
  // The release edge does nothing.
  g_kaNetworked = g_kaPaused = false;
  // Everything that could block the pause is out of the way here, so only the release edge can
  // explain the empty log.
  g_kaInput = g_kaClock = true;
  Press(KeyActions::kPause, false);
  EXPECT_EQ(Take(), Lines{});
}

TEST_F(KeyActionsTest, GeneralActionsAndTheirConditions) {
  struct Case {
    uint32_t action;
    bool networked, input, clock;
    const char* expected;
    // Rows that leave this out get true; only the last row sets it to false, to show chat refused
    // before the start turn has passed.
    bool pastStart = true;  // the networked game's start turn has passed
  } cases[] = {
      {146, false, true, true, "quick save"}, {146, true, true, true, ""},  // quick save: single player only
      {147, false, true, true, "quick load"}, {147, true, true, true, ""},
      {1, false, true, true, "menu"},         {1, false, false, true, ""},  {1, false, true, false, ""},
      {169, false, true, true, "help"},       {169, false, false, true, ""}, {169, false, true, false, ""},
      {6, true, true, true, "chat"},          {6, false, true, true, ""},   {6, true, false, true, ""},
      {6, true, true, true, "", false},
  };
  // Static so that the hook, a lambda without captures, can read the value of the current row.
  static bool pastStart = true;
  KeyActions::hooks.pastStartTurn = [] { return pastStart; };
  for (const Case& c : cases) {
    g_kaNetworked = c.networked, g_kaInput = c.input, g_kaClock = c.clock, pastStart = c.pastStart;
    Press(c.action);
    EXPECT_EQ(Take(), *c.expected ? Lines{c.expected} : Lines{})
        << "action " << c.action << " networked " << c.networked << " input " << c.input << " clock " << c.clock;
  }
}

// The pause stops actions 78 and 176 but not 96 or 104, so a blanket pause check in front of all
// selection keys would fail here.
TEST_F(KeyActionsTest, SelectionKeysAndThePause) {
  KeyActions::Hooks& k = KeyActions::hooks;
  k.selectOnScreen = [](bool fighters) { KaLog(fighters ? "fighters on screen" : "units on screen"); };
  k.jumpToRecentAlert = [] { KaLog("alert"); };
  k.selectNextOwnBuilding = [] { KaLog("next building"); };
  k.selectHeroSlot = [](int32_t slot) { KaLog("hero " + std::to_string(slot)); };
  struct Case {
    uint32_t action;
    bool paused;
    const char* expected;
  } cases[] = {
      {78, false, "units on screen"}, {78, true, ""},  // region selection: not while paused
      {96, false, "fighters on screen"}, {96, true, "fighters on screen"},
      {176, false, "alert"}, {176, true, ""},
      {104, true, "next building"}, {113, false, "hero 3"},
  };
  for (const Case& c : cases) {
    g_kaPaused = c.paused;
    Press(c.action);
    EXPECT_EQ(Take(), *c.expected ? Lines{c.expected} : Lines{}) << "action " << c.action << " paused " << c.paused;
  }
}

// Steps are cut off at the ends of 0 to 255: 250 + 25 = 275 becomes 255, and 10 - 25 = -15 becomes
// 0.
TEST_F(KeyActionsTest, VolumesStepBy25WithinTheByte) {
  struct Case {
    uint32_t action;
    int32_t before;
    const char* expected;
  } cases[] = {
      {83, 250, "master 255"}, {84, 10, "master 0"}, {83, 100, "master 125"},
      {174, 250, "music 255"}, {175, 10, "music 0"}, {175, 255, "music 230"},
  };
  for (const Case& c : cases) {
    // Both volumes start equal, so the word in the logged line is what shows which of the two was
    // changed.
    g_kaVolume[0] = g_kaVolume[1] = c.before;
    Press(c.action);
    EXPECT_EQ(Take(), Lines{c.expected}) << c.action << " from " << c.before;
  }
}

TEST_F(KeyActionsTest, CameraKeysHoldTheirFlagsWhileDown) {
  // A reference to the camera's live input, so each check below sees the effect of the latest key.
  const GameCameraInput& in = GameCamera::Instance().Input();
  Press(152);
  Press(154);
  EXPECT_TRUE(in.scrollForward && in.scrollLeft && !in.scrollBack && !in.scrollRight);
  EXPECT_EQ(KeyBindings::Active().keyboardScroll, 1);
  Press(152, false);
  // Cleared by hand, because the 1 left by the presses would otherwise hide whether the release
  // sets it.
  KeyBindings::Active().keyboardScroll = 0;
  Press(154, false);
  EXPECT_TRUE(!in.scrollForward && !in.scrollLeft);
  EXPECT_EQ(KeyBindings::Active().keyboardScroll, 1) << "a release counts as keyboard scrolling too";
  Press(153);
  Press(155);
  EXPECT_TRUE(in.scrollBack && in.scrollRight);
  Press(75);
  Press(76);
  EXPECT_TRUE(in.rotateA && in.rotateB);
  // Releasing one rotation key must leave the other one's flag alone.
  Press(75, false);
  EXPECT_TRUE(!in.rotateA && in.rotateB);
  Press(51);
  EXPECT_TRUE(in.zoomIn && !in.zoomOut);
  Press(51, false);
  Press(52);
  EXPECT_TRUE(!in.zoomIn && in.zoomOut);
  Press(52, false);
  EXPECT_FALSE(in.zoomOut);
}

TEST_F(KeyActionsTest, UnitAndBuildingCommandsNeedTheLocalPlayersThing) {
  AddUnit(11, 0);
  AddUnit(12, 0);
  AddUnit(31, 4);
  g_kaBuildingOwner[50] = 0;
  g_kaBuildingOwner[60] = 4;

  // Own units: kill each selected, stand ground with the key's modifiers.
  SelectionManager::SelectUnit(11, false);
  SelectionManager::SelectUnit(12, false);
  Press(172);
  Press(91, true, 0x0C);
  // The 12 after "stand ground" is the modifier byte 0x0C in decimal, not unit 12. Killing runs
  // once per selected unit, standing ground once for the whole selection.
  EXPECT_EQ(Take(), (Lines{"kill 11", "kill 12", "stand ground 12"}));
  g_kaPaused = true;
  Press(91);
  EXPECT_EQ(Take(), Lines{}) << "paused";
  g_kaPaused = false;
  // Another player's unit first: nothing.
  SelectionManager::DeselectAllUnits();
  SelectionManager::SelectUnit(31, false);
  Press(172);
  Press(91);
  Press(92);
  EXPECT_EQ(Take(), Lines{});
  // Action 92 shows its effect in the mouse mode and not in the log, so the mode is checked
  // separately.
  EXPECT_EQ(GameMouse::Mode(), 0);
  SelectionManager::DeselectAllUnits();

  // Buildings: own only; cancel and destroy not while paused; the hotkeys
  // go to the shell's production rules only for the own building.
  struct Case {
    ObjectHandle building;
    bool paused;
    uint32_t action;
    const char* expected;
  } cases[] = {
      {50, false, 101, "cancel 50"}, {50, true, 101, ""},   {60, false, 101, ""},
      {50, false, 102, "destroy 50"}, {50, true, 102, ""},  {60, false, 102, ""},
      {50, false, 195, "train 7"},    {60, false, 195, ""},
      {50, false, 132, "research 33"}, {60, false, 132, ""},
      {50, false, 210, ""},  // action 210 with no qualifying type of the side
  };
  for (const Case& c : cases) {
    SelectionManager::SelectBuilding(c.building);
    g_kaPaused = c.paused;
    // Drops anything logged while selecting, so the expectation covers the key press alone.
    Take();
    Press(c.action);
    EXPECT_EQ(Take(), *c.expected ? Lines{c.expected} : Lines{})
        << "action " << c.action << " building " << c.building << " paused " << c.paused;
    SelectionManager::DeselectBuilding(true);
  }
}

TEST_F(KeyActionsTest, BuildHotkeysNeedTheLocalPlayersWorkers) {
  AddUnit(11, 0, true);
  AddUnit(12, 0, false);
  AddUnit(31, 4, true);
  struct Case {
    std::vector<ObjectHandle> units;
    bool mayBuild;
    bool placing;
  } cases[] = {
      {{11}, true, true},       // placement
      {{11}, false, false},     // the shell's rules say no
      {{11, 12}, true, false},  // not builders only
      {{31}, true, false},      // another player's worker
  };
  // Only type 20 loads, so a placement that starts also proves that action 187 asked for that
  // building type.
  GameMouse::placementHooks.loadGhost = [](int32_t type, float& hx, float& hy) {
    hx = hy = 2.0f;
    return type == 20;
  };
  for (const Case& c : cases) {
    SelectionManager::DeselectAllUnits();
    // Resetting before each row and cancelling after it keeps the first row's placement from
    // showing up in the rows that expect none.
    GameMouse::ResetMode();
    for (ObjectHandle u : c.units) SelectionManager::SelectUnit(u, false);
    static bool may;
    // Assigned apart from the declaration because a static's initialiser runs only once; the later
    // rows would keep the first row's value.
    may = c.mayBuild;
    KeyActions::hooks.mayBuild = [](int32_t, int32_t) { return may; };
    Press(187);  // side 1, building type 20
    EXPECT_EQ(GameMouse::IsPlacing(), c.placing) << c.units.size() << " " << c.mayBuild;
    GameMouse::CancelBuildingPlacement();
  }
  // The fixture's TearDown does not clear these hooks, so the test does it itself.
  GameMouse::placementHooks = {};
}

TEST_F(KeyActionsTest, CinematicSkipOnEscapeOnlyWithTheFlagWhileItRuns) {
  Press(0, false);  // nothing on a release of anything
  // The cinematic context binds Space to this same handler, yet the hook runs only for the Escape
  // key code.
  KeyActions::CinematicSkip(57, true, 0, nullptr);  // Space
  EXPECT_EQ(Take(), Lines{});
  g_kaSkipSeen = 0;
  KeyActions::CinematicSkip(KeyActions::kEscapeKeyCode, true, 0, nullptr);
  EXPECT_EQ(Take(), Lines{"skip"});
  // The flag is 1 while the hook runs and 0 again afterwards, so code called from the hook can
  // tell that a skip is under way.
  EXPECT_EQ(g_kaSkipSeen, 1);
  EXPECT_EQ(KeyActions::skipInProgress, 0);
  KeyActions::CinematicSkip(KeyActions::kEscapeKeyCode, false, 0, nullptr);
  EXPECT_EQ(Take(), Lines{});
}

// The pause blocks the control request of action 106 but not the alt request of action 105.
TEST_F(KeyActionsTest, ControlAltRequestsAndFollow) {
  g_kaPaused = true;
  Press(106);
  EXPECT_EQ(KeyBindings::Active().controlRequest, 0);
  Press(105);
  EXPECT_EQ(KeyBindings::Active().altRequest, 1);
  g_kaPaused = false;
  Press(106);
  EXPECT_EQ(KeyBindings::Active().controlRequest, 1);
  KeyBindings::Active().controlRequest = KeyBindings::Active().altRequest = 0;

  AddUnit(11, 0);
  SelectionManager::SelectUnit(11, false);
  GameCamera& camera = GameCamera::Instance();
  camera.StopFollowing();
  // Gives a position for whichever unit is asked about, so a follow that fails to start is down to
  // the key's own conditions.
  GameCamera::services.followPosition = [](uint32_t, Z_Vector& at) {
    at = Z_Vector{1, 1, 0, 1};
    return true;
  };
  Press(32);
  EXPECT_EQ(camera.FollowedUnit(), 0u) << "without Control";
  // Bits 0x01 and 0x02 are the two Control keys and either one is enough: the first press starts
  // the follow, the next one with the other Control ends it.
  Press(32, true, 0x01);
  EXPECT_EQ(camera.FollowedUnit(), 11u);
  Press(32, true, 0x02);
  EXPECT_EQ(camera.FollowedUnit(), 0u) << "pressed again: the follow ends";
  // TearDown leaves the camera's services alone, so the hook is removed here.
  GameCamera::services.followPosition = nullptr;
}

}  // namespace
