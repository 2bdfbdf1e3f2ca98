// The click commands and the command cursors over a small fake world: what
// lies under the cursor, the selection, and the builder calls, flashes,
// speech and markers each click records; the cursor shape each frame shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "control/CursorSet.h"
#include "control/GameMouse.h"
#include "control/KeyBindings.h"
#include "control/SelectionManager.h"
#include "foundation/Z_Vector.h"
#include "render/Z_ProjectionParameters.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_Viewport.h"

namespace {

constexpr ObjectHandle kNoneHandle = object_handle::kNone;
// The kind goes above the slot, so unit slot 1, building slot 1 and map object slot 1 are three
// different handles. The call log prints the whole number, kind bits included, which is why the
// tests build their expected strings with std::to_string on these constants.
constexpr ObjectHandle OrdersHandle(uint32_t kind, uint32_t slot) { return slot | (kind << object_handle::kKindShift); }
constexpr ObjectHandle kWorkerA = OrdersHandle(object_handle::kUnit, 1), kWorkerB = OrdersHandle(object_handle::kUnit, 2);
constexpr ObjectHandle kSoldier = OrdersHandle(object_handle::kUnit, 3), kEnemy = OrdersHandle(object_handle::kUnit, 4);
constexpr ObjectHandle kAlly = OrdersHandle(object_handle::kUnit, 5), kForeign = OrdersHandle(object_handle::kUnit, 6);
constexpr ObjectHandle kBarracks = OrdersHandle(object_handle::kBuilding, 1);
constexpr ObjectHandle kEnemyTower = OrdersHandle(object_handle::kBuilding, 2);
constexpr ObjectHandle kOre = OrdersHandle(object_handle::kMapObject, 1);
constexpr ObjectHandle kGhost = OrdersHandle(object_handle::kGhostBuilding, 1);

// Players 0 (local) and 1 allied, 2 the enemy.
bool FakeAllied(int32_t a, int32_t b) { return a == b || (a <= 1 && b <= 1 && a >= 0 && b >= 0); }
// A negative owner is nobody's enemy: for (-1, 2) FakeAllied is false, yet the checks on a and b
// make this false too. Players 0 and 2 come out as enemies, 0 and 1 do not.
bool FakeEnemies(int32_t a, int32_t b) { return !FakeAllied(a, b) && a >= 0 && b >= 0; }

// The fake hooks capture nothing, so they reach this state through the global g_w. Tests change it
// between clicks and the next hook call sees the change at once. The maps say what exists; the
// handles and flags below say what the cursor meets.
struct OrdersFakes {
  std::map<ObjectHandle, GameMouse::UnitFacts> units;
  std::map<ObjectHandle, GameMouse::BuildingFacts> buildings;
  std::map<ObjectHandle, GameMouse::ObjectFacts> objects;
  std::map<ObjectHandle, GameMouse::GhostFacts> ghosts;
  // Pick results, one per kind of target. kNoneHandle means the ray meets nothing of that kind.
  ObjectHandle unit = kNoneHandle, building = kNoneHandle, object = kNoneHandle, ghost = kNoneHandle;
  // The defaults describe open, visible ground that the selection can reach, so a test names just
  // the condition it breaks.
  bool hasPoint = true, reachable = true, walkable = false, inSight = true, weaponsReach = true;
  // The ground under the cursor, seen as "40,50" in the expected calls. No unit, building or ghost
  // set up below stands there, so a logged position tells whether the ground or the target's own
  // place was used.
  Z_Vector point{40.0f, 50.0f, 0.0f, 1.0f};
  // One log for orders, flashes, speech and markers together, so comparing it with an expected
  // list also checks their order.
  std::vector<std::string> calls;
  bool alternate = false, queueByDefault = false;
  uint32_t now = 1000, held = 0;
};
OrdersFakes g_w;

// Truncates to whole numbers and leaves out z, so the expected strings need no float formatting;
// 40.9 would print as 40.
std::string PointOf(const Z_Vector& p) { return std::to_string(int(p.x)) + "," + std::to_string(int(p.y)); }
void Note(const std::string& s) { g_w.calls.push_back(s); }

class ClickOrders : public testing::Test {
 protected:
  // g_w is replaced first because later steps fill its maps. The hooks follow, then the world's
  // contents, and the mouse is reset last, when whatever it may ask for is in place.
  void SetUp() override {
    g_w = OrdersFakes{};
    Z_Viewport viewport;
    viewport.Set(0, 0, 800, 600);
    Z_Rasterizer::SetViewport(viewport);
    Z_Rasterizer::SetProjectionMatrix(Z_ProjectionParameters{});
    // The pick and ground hooks below ignore the ray they are given, so what a test puts into g_w
    // decides what is hit, not this camera.
    Z_Rasterizer::SetViewMatrix({30.0f, 0.0f, 40.0f, 1.0f}, {30.0f, 30.0f, 0.0f, 1.0f}, {0, 0, 1, 1});
    GameMouse::Services& s = GameMouse::services;
    // Drops hooks that a single test installs for itself, such as placeAllySignal, localPlayer or
    // minimapAt, so they cannot reach the next test.
    s = {};
    s.screenSize = [](int& w, int& h) { w = 800, h = 600; };
    s.tickCount = [] { return g_w.now; };
    s.alternateButtons = [] { return g_w.alternate; };
    s.overInterface = [](int32_t, int32_t) { return false; };
    s.pickUnit = [](const GameMouse::Ray&, bool skipDead) {
      // A dead or dying unit is hidden from callers that pass skipDead and still found by those
      // that do not.
      if (g_w.unit == kNoneHandle || (skipDead && g_w.units[g_w.unit].deadOrDying)) return kNoneHandle;
      return g_w.unit;
    };
    s.pickBuildingVisual = [](const GameMouse::Ray&) { return g_w.building; };
    s.pickGhost = [](const GameMouse::Ray&) { return g_w.ghost; };
    s.pickObject = [](const GameMouse::Ray&) { return g_w.object; };
    s.pickObjectVisual = [](const GameMouse::Ray&) { return g_w.object; };
    // The point is written even when the result is a miss. The missed-ray test relies on this: it
    // expects "move 0,0" while g_w.point still holds (40, 50), so the mouse must not use the
    // output of a failed call.
    s.groundPoint = [](const GameMouse::Ray&, Z_Vector& out) {
      out = g_w.point;
      return g_w.hasPoint;
    };
    s.overWalkableSurface = [](const GameMouse::Ray&) { return g_w.walkable; };
    // One flag answers for units and for buildings, so a test that clears reachable blocks both.
    s.reachableByUnit = [](ObjectHandle, const Z_Vector&) { return g_w.reachable; };
    s.reachableFromBuilding = [](ObjectHandle, const Z_Vector&) { return g_w.reachable; };
    // A selection click is logged like an order, but Click filters it out; a test that wants to
    // see it must drive the buttons itself.
    s.clickSelectUnits = [](const GameMouse::Ray&) { Note("select click"); };

    GameMouse::World& w = GameMouse::world;
    w = {};
    w.unit = [](ObjectHandle h, GameMouse::UnitFacts& f) {
      // The lookup comes before operator[], which would insert a default entry and make an unknown
      // handle exist from then on.
      if (!g_w.units.count(h)) return false;
      f = g_w.units[h];
      return true;
    };
    w.building = [](ObjectHandle h, GameMouse::BuildingFacts& f) {
      if (!g_w.buildings.count(h)) return false;
      f = g_w.buildings[h];
      return true;
    };
    w.object = [](ObjectHandle h, GameMouse::ObjectFacts& f) {
      if (!g_w.objects.count(h)) return false;
      f = g_w.objects[h];
      return true;
    };
    w.ghost = [](ObjectHandle h, GameMouse::GhostFacts& f) {
      if (!g_w.ghosts.count(h)) return false;
      f = g_w.ghosts[h];
      return true;
    };
    w.weaponCanTarget = [](ObjectHandle, ObjectHandle) { return g_w.weaponsReach; };
    w.canWorkAt = [](ObjectHandle object, ObjectHandle unit) {
      // Work needs both the ore and a worker, so a soldier over the ore gets no work target.
      return object == kOre && g_w.units[unit].worker;
    };
    w.allied = &FakeAllied;
    w.enemies = &FakeEnemies;
    w.pointInSight = [](const Z_Vector&) { return g_w.inSight; };
    // Neither pure red nor pure white, the two colours the flash hook names, so a flash in the
    // local colour is logged as "own".
    w.localColour = [] { return 0x00FF00u; };
    w.heldModifiers = [] { return g_w.held; };
    // The builders' queue bits: Shift XOR the profile's queue option.
    w.peekModifier = [](uint8_t keys) { return uint8_t(((keys & 0x0C) != 0) != g_w.queueByDefault ? 0x0C : 0); };
    // Splits the map at x = 10: the usual point with x = 40 is accepted, and the spell test moves
    // it to x = 5 to be refused.
    w.spellValidTarget = [](int32_t, const Z_Vector& p) { return p.x > 10.0f; };
    w.canCastSpell = [](int32_t) { return true; };

    GameMouse::Orders& o = GameMouse::orders;
    o = {};
    // Moves log their modifier byte in decimal, so a click with 0x03 reads "keys 3" and one with
    // 0x0C "keys 12". Most other builders here leave the byte out of the log.
    o.moveTo = [](uint8_t k, const Z_Vector& p) { Note("move " + PointOf(p) + " keys " + std::to_string(k)); };
    o.unitTarget = [](uint8_t, ObjectHandle u, const Z_Vector&) { Note("unit target " + std::to_string(u)); };
    o.attackUnit = [](uint8_t, ObjectHandle u) { Note("attack unit " + std::to_string(u)); };
    o.attackPosition = [](uint8_t, const Z_Vector& p) { Note("attack position " + PointOf(p)); };
    o.guardObject = [](uint8_t, ObjectHandle h) { Note("guard " + std::to_string(h)); };
    o.guardLocation = [](uint8_t, const Z_Vector& p) { Note("guard location " + PointOf(p)); };
    o.patrol = [](uint8_t, const Z_Vector& p) { Note("patrol " + PointOf(p)); };
    o.directMove = [](uint8_t, const Z_Vector& p) { Note("direct move " + PointOf(p)); };
    o.garrison = [](uint8_t, ObjectHandle b) { Note("garrison " + std::to_string(b)); };
    o.buildingTarget = [](uint8_t, ObjectHandle b, const Z_Vector&, int32_t mode) {
      Note("building target " + std::to_string(b) + " mode " + std::to_string(mode));
    };
    o.objectTarget = [](uint8_t, ObjectHandle h, const Z_Vector&) { Note("object target " + std::to_string(h)); };
    // The shift flag is logged as a suffix when set; the rotation is ignored.
    o.construct = [](uint8_t, bool shift, int32_t type, const Z_Vector& p, const Z_Quaternion&) {
      Note("construct " + std::to_string(type) + " at " + PointOf(p) + (shift ? " shift" : ""));
    };
    o.rallyOnBuilding = [](uint8_t, const Z_Vector& p, ObjectHandle) { Note("rally " + PointOf(p)); };
    o.setRally = [](uint8_t, ObjectHandle u, ObjectHandle) { Note("rally on unit " + std::to_string(u)); };
    o.catapultFire = [](const Z_Vector& p) { Note("catapult " + PointOf(p)); };
    o.buildingAttackUnit = [](ObjectHandle u) { Note("building attacks unit " + std::to_string(u)); };
    o.buildingAttackBuilding = [](ObjectHandle b) { Note("building attacks building " + std::to_string(b)); };
    o.selectionAnimation = [] { Note("refused"); };
    // A mark without a building prints "none" instead of a handle number.
    o.markOrder = [](uint8_t k, ObjectHandle b) {
      Note("mark " + std::string(b == kNoneHandle ? "none" : std::to_string(b)) + " keys " + std::to_string(k));
    };
    o.castSpell = [](int32_t spell, const Z_Vector& p, ObjectHandle) {
      Note("cast " + std::to_string(spell) + " at " + PointOf(p));
    };
    GameMouse::feedback = {};
    GameMouse::feedback.flash = [](ObjectHandle h, uint32_t rgb, uint32_t ms, int32_t, float) {
      // Any colour other than exact red or white counts as "own", so this does not check that the
      // local colour itself was passed.
      const char* colour = rgb == 0xFF0000u ? "red" : rgb == 0xFFFFFFu ? "white" : "own";
      Note(std::string("flash ") + colour + " " + std::to_string(h) + " " + std::to_string(ms));
    };
    GameMouse::feedback.speech = [](int32_t event, ObjectHandle) {
      // Logs the event number without the speaker, then reports success, so the mouse sees the
      // speech as said.
      Note("speech " + std::to_string(event));
      return true;
    };
    CursorSet::playEffect = [](int32_t effect, const Z_Vector& p) {
      Note("marker " + std::to_string(effect) + " " + PointOf(p));
    };

    // Init is also how the tests empty the selection later on, since it clears the local list and
    // the players' lockstep lists alike.
    SelectionManager::Init();
    SelectionManager::services = {};
    SelectionManager::Services& sel = SelectionManager::services;
    sel.unitInWorld = [](ObjectHandle h) { return g_w.units.count(h) > 0; };
    // An unknown unit has owner -1, which matches no player here and counts as nobody's enemy.
    sel.unitOwner = [](ObjectHandle h) { return g_w.units.count(h) ? g_w.units[h].owner : -1; };
    sel.unitType = [](ObjectHandle h) { return g_w.units.count(h) ? g_w.units[h].type : -1; };
    sel.unitIsWorker = [](ObjectHandle h) { return g_w.units.count(h) && g_w.units[h].worker; };
    sel.buildingOwner = [](ObjectHandle h) { return g_w.buildings.count(h) ? g_w.buildings[h].owner : -1; };
    sel.objectSelectableBy = [](ObjectHandle, int32_t) { return true; };

    AddUnit(kWorkerA, 0, 1, true);
    AddUnit(kWorkerB, 0, 1, true);
    AddUnit(kSoldier, 0, 2, false);
    AddUnit(kEnemy, 2, 2, false);
    AddUnit(kAlly, 1, 2, false);
    // Same owner and type as kAlly. It is used as the leading unit of a selection, where being
    // allied does not make it the local player's.
    AddUnit(kForeign, 1, 2, false);
    GameMouse::BuildingFacts b;
    b.owner = 0, b.type = 9, b.state = 1, b.garrison = true, b.rally = true;
    // The catapult tests measure their distances from this place.
    b.position = Z_Vector{20.0f, 20.0f, 0.0f, 1.0f};
    g_w.buildings[kBarracks] = b;
    GameMouse::BuildingFacts t;
    t.owner = 2, t.type = 10, t.state = 1, t.attackable = true;
    t.position = Z_Vector{70.0f, 70.0f, 0.0f, 1.0f};
    g_w.buildings[kEnemyTower] = t;
    GameMouse::ObjectFacts ore;
    ore.holdsResource = ore.holdsResourceKind0 = true;
    g_w.objects[kOre] = ore;
    GameMouse::GhostFacts g;
    // Kept apart from the ground point (40, 50), so "construct 9 at 33,44" proves that the
    // building goes where the ghost stands and not where the ray lands.
    g.owner = 0, g.type = 9, g.position = Z_Vector{33.0f, 44.0f, 0.0f, 1.0f};
    g_w.ghosts[kGhost] = g;

    GameMouse::ResetState();
    // The centre of the 800 by 600 screen, the same spot Click uses. Cursor tests run frames
    // without clicking, so the pointer needs a position beforehand.
    GameMouse::MouseMoved(400, 300);
    // The active bindings are global and outlive a test, so requests left over from an earlier one
    // are cleared here.
    KeyBindings::Active().controlRequest = KeyBindings::Active().altRequest = 0;
  }
  void TearDown() override {
    // Runs while the hooks are still installed, because the reset hands back held decals through
    // them. Clearing hooks first would leave nothing to call.
    GameMouse::ResetState();
    GameMouse::services = {};
    GameMouse::world = {};
    GameMouse::orders = {};
    GameMouse::feedback = {};
    CursorSet::playEffect = nullptr;
    SelectionManager::Shutdown();
    SelectionManager::services = {};
  }
  static void AddUnit(ObjectHandle h, int32_t owner, int32_t type, bool worker) {
    GameMouse::UnitFacts u;
    u.owner = owner, u.type = type, u.worker = worker, u.validType = true, u.inSight = true;
    // The low byte of the handle is the slot, which spreads the units along a line: kEnemy in slot
    // 4 stands at (40, 5).
    u.position = Z_Vector{float(h & 0xFF) * 10.0f, 5.0f, 0.0f, 1.0f};
    g_w.units[h] = u;
  }
  // A selection whose commands have gone through: the local list and the
  // local player's lockstep list hold the units.
  static void Select(std::initializer_list<ObjectHandle> units) {
    // Starts from nothing, so a call replaces the earlier selection instead of adding to it. Units
    // go into player 0's lockstep list whoever owns them, kForeign included.
    SelectionManager::Init();
    for (ObjectHandle h : units) {
      SelectionManager::SelectUnit(h, false);
      SelectionManager::AddToPlayerSelection(0, h);
    }
  }
  static void Under(ObjectHandle unit = kNoneHandle, ObjectHandle building = kNoneHandle,
                    ObjectHandle object = kNoneHandle, ObjectHandle ghost = kNoneHandle) {
    // Sets all four targets at once; an argument left out clears that kind, so Under() means open
    // ground.
    g_w.unit = unit, g_w.building = building, g_w.object = object, g_w.ghost = ghost;
  }
  // One click of a button, far enough in time from the last to be single.
  static std::vector<std::string> Click(int button, uint32_t modifiers = 0) {
    // Clears the log, then moves the clock on a second so the press cannot pair with an earlier
    // one as a double click. The frame after the release belongs to the result as well, so calls
    // made in Update are returned too.
    g_w.calls.clear();
    g_w.now += 1000;
    GameMouse::OnButton(button, true, 400, 300, modifiers, false);
    GameMouse::OnButton(button, false, 400, 300, modifiers, false);
    GameMouse::Update(g_w.now);
    std::vector<std::string> out;
    // Selection clicks are dropped so that the order tests compare commands and feedback alone.
    for (const std::string& c : g_w.calls)
      if (c != "select click") out.push_back(c);
    return out;
  }
  static std::vector<std::string> RightClick(uint32_t modifiers = 0) { return Click(2, modifiers); }
  static int32_t CursorAfterFrame() {
    // One frame of 16 ms. The shape is read after Update because the mouse works it out during the
    // frame.
    g_w.now += 16;
    GameMouse::Update(g_w.now);
    return GameMouse::Cursors().Shape();
  }
  using Calls = std::vector<std::string>;
};

TEST_F(ClickOrders, WorkersRightClicks) {
  const std::string enemy = std::to_string(kEnemy), tower = std::to_string(kEnemyTower);
  // One worker on an enemy: the target command and speech 0 without a flash;
  // two: the red flash and the acknowledgement.
  Select({kWorkerA});
  // What lies under the cursor stays through the next Select, so the second click differs only in
  // the number of workers.
  Under(kEnemy);
  EXPECT_EQ(RightClick(), (Calls{"unit target " + enemy, "speech 0"}));
  Select({kWorkerA, kWorkerB});
  EXPECT_EQ(RightClick(), (Calls{"unit target " + enemy, "flash red " + enemy + " 600", "speech 0"}));
  // An enemy building, the ore, a free ghost, open ground.
  Under(kNoneHandle, kEnemyTower);
  // For a building, the flash and the speech come before the command, while a unit target is
  // ordered first. The list comparison holds both orders fixed.
  EXPECT_EQ(RightClick(), (Calls{"flash red " + tower + " 500", "speech 5", "building target " + tower + " mode 0"}));
  Under(kNoneHandle, kNoneHandle, kOre);
  EXPECT_EQ(RightClick(), (Calls{"object target " + std::to_string(kOre), "flash red " + std::to_string(kOre) + " 600",
                                 "speech 5"}));
  Under(kNoneHandle, kNoneHandle, kNoneHandle, kGhost);
  // 0x0C is Shift, which reaches the construct order as its own flag and shows as the suffix.
  EXPECT_EQ(RightClick(0x0C), (Calls{"construct 9 at 33,44 shift", "flash own " + std::to_string(kGhost) + " 500",
                                     "speech 1"}));
  Under();
  EXPECT_EQ(RightClick(0x03), (Calls{"move 40,50 keys 3", "marker 110 40,50", "speech 1"}));
}

TEST_F(ClickOrders, UnitsRightClicksByTarget) {
  const std::string enemy = std::to_string(kEnemy), barracks = std::to_string(kBarracks);
  Select({kSoldier});
  Under(kEnemy);
  // A single soldier does get the red flash, unlike the single worker of the previous test.
  EXPECT_EQ(RightClick(), (Calls{"unit target " + enemy, "flash red " + enemy + " 600", "speech 0"}));
  // A unit that cannot be attacked (an ally) is walked to.
  Under(kAlly);
  EXPECT_EQ(RightClick(), (Calls{"move 40,50 keys 0", "marker 110 40,50", "speech 1"}));
  // Its own garrison when its type may garrison.
  g_w.units[kSoldier].mayGarrison = true;
  Under(kNoneHandle, kBarracks);
  EXPECT_EQ(RightClick(), (Calls{"garrison " + barracks, "flash own " + barracks + " 500", "speech 1"}));
  // A passive first unit: nothing at all.
  g_w.units[kSoldier].passive = true;
  Under(kEnemy);
  // The enemy would draw an order from an active soldier, so the empty log comes from the passive
  // flag alone.
  EXPECT_TRUE(RightClick().empty());
  // A selection led by another player's unit: nothing either.
  Select({kForeign});
  // The enemy is still under the cursor. The leading unit belongs to player 1, and alliance with
  // the local player does not let the click command it.
  EXPECT_TRUE(RightClick().empty());
}

TEST_F(ClickOrders, ModesAndTheMissedRay) {
  Select({kSoldier});
  // Mode 4 on an allied unit attacks the ground at the point.
  GameMouse::SetMode(4);
  Under(kAlly);
  EXPECT_EQ(RightClick(), (Calls{"speech 0", "marker 110 40,50", "attack position 40,50"}));
  // The attack uses the mode up; the next right click would be an ordinary one.
  EXPECT_EQ(GameMouse::Mode(), 0);
  // Mode 2: an own unit is guarded, else the place.
  GameMouse::SetMode(2);
  Under(kWorkerA);
  // Feedback comes before the guard order, and the order names the unit instead of a place.
  EXPECT_EQ(RightClick(), (Calls{"flash own " + std::to_string(kWorkerA) + " 500", "speech 1", "guard " +
                                                                                                 std::to_string(kWorkerA)}));
  // A ray that found no ground sends no ground command of any mode; the
  // move goes to its builder, which drops the zero point.
  g_w.hasPoint = false;
  Under();
  // Each mode is tried on open ground with a missed ray. Speech may still be heard, but an order,
  // a marker or a refusal in the log fails the prefix test.
  for (int32_t m : {2, 3, 4}) {
    GameMouse::SetMode(m);
    for (const std::string& c : RightClick())
      EXPECT_TRUE(c.rfind("speech", 0) == 0) << "mode " << m << ": " << c;
  }
  // Expects an ordinary move, so it also depends on mode 4 having ended in the loop above. No
  // marker is logged, since there is no ground to put it on.
  EXPECT_EQ(RightClick(), (Calls{"move 0,0 keys 0", "speech 1"}));
  // Mode 1 over nothing garrisonable refuses and stays.
  g_w.hasPoint = true;
  GameMouse::SetMode(1);
  EXPECT_EQ(RightClick(), (Calls{"speech 9", "refused"}));
  // A refused click leaves the mode on, so the player can point at another target without choosing
  // the command again.
  EXPECT_EQ(GameMouse::Mode(), 1);
}

// Modes 5 and 6 (the console's signal buttons): a click on the world places
// the HUD's signal of that mode and ends the mode; the alternative layout
// takes the left button for it.
TEST_F(ClickOrders, SignalModesPlaceTheHudsSignal) {
  GameMouse::services.placeAllySignal = [](int32_t mode) { Note("signal " + std::to_string(mode)); };
  Select({kSoldier});
  Under();
  // Two layouts times two modes. The soldier stays selected throughout, so a click that also
  // ordered him to move would add entries and fail the comparison.
  for (const bool alternate : {false, true}) {
    g_w.alternate = alternate;
    for (int32_t mode : {5, 6}) {
      GameMouse::SetMode(mode);
      EXPECT_EQ(Click(alternate ? 0 : 2), (Calls{"signal " + std::to_string(mode)})) << mode << " " << alternate;
      EXPECT_EQ(GameMouse::Mode(), 0);
    }
  }
}

TEST_F(ClickOrders, GuardModeEndsWithoutLockstepUnits) {
  // Makes player 1 the local one, so kAlly is an own unit here and list 1 is the one that counts.
  // The other tests leave this hook unset and use list 0.
  GameMouse::services.localPlayer = [] { return int32_t(1); };
  struct Case {
    const char* what;
    int32_t lockstepPlayer;  // whose lockstep list holds the soldier, -1 none
    bool middleDrag;
    int32_t mode;  // after one frame
  };
  // Mode 2 survives a frame while the local player's own lockstep list holds a unit. In the last
  // row that list is empty too, yet the mode stays, because the drag ends the frame before the
  // check is reached.
  const Case cases[] = {
      {"the local player's lockstep list holds a unit", 1, false, 2},
      {"only the local view holds it (its command not yet through)", -1, false, 0},
      {"another player's lockstep list holds it", 0, false, 0},
      {"a middle drag ends the frame before the modes", -1, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SelectionManager::Init();
    // Fills the local view alone; the lockstep list is filled separately below, which lets the two
    // disagree.
    SelectionManager::SelectUnit(kAlly, false);
    if (c.lockstepPlayer >= 0) SelectionManager::AddToPlayerSelection(c.lockstepPlayer, kAlly);
    GameMouse::SetMode(2);
    if (c.middleDrag) GameMouse::OnMiddleButtonDown(400, 300);
    CursorAfterFrame();
    EXPECT_EQ(GameMouse::Mode(), c.mode);
    // Releases the button so that the drag does not carry over into later frames.
    if (c.middleDrag) GameMouse::OnMiddleButtonUp(400, 300);
  }
  // The lockstep list emptied (the unit died) while in guard mode: the next
  // frame ends it, with the move cursor of the plain selection.
  SelectionManager::Init();
  SelectionManager::SelectUnit(kAlly, false);
  SelectionManager::AddToPlayerSelection(1, kAlly);
  GameMouse::SetMode(2);
  // Shape 24 is the guard cursor. The frame after the removal shows 17, the plain move cursor,
  // because the unit is still in the local view.
  EXPECT_EQ(CursorAfterFrame(), 24);
  SelectionManager::RemoveFromAllPlayerSelections(kAlly);
  EXPECT_EQ(CursorAfterFrame(), 17);
  EXPECT_EQ(GameMouse::Mode(), 0);
}

TEST_F(ClickOrders, BuildingsCatapultAndRally) {
  SelectionManager::SelectBuilding(kBarracks);
  // Unarmed: a rally point on the ground it can reach.
  Under();
  // A rally point on the ground comes with no speech, flash or marker.
  EXPECT_EQ(RightClick(), (Calls{"rally 40,50"}));
  g_w.reachable = false;
  EXPECT_TRUE(RightClick().empty());
  Under(kAlly);
  // reachable is still false from the step above, so the reach test applies to rally points on the
  // ground and not to a rally on a unit.
  EXPECT_EQ(RightClick(), (Calls{"flash white " + std::to_string(kAlly) + " 500", "rally on unit " +
                                                                                    std::to_string(kAlly)}));
  // Armed: the unit under the cursor is attacked.
  g_w.buildings[kBarracks].armed = true;
  Under(kEnemy);
  EXPECT_EQ(RightClick(), (Calls{"building attacks unit " + std::to_string(kEnemy),
                                 "flash red " + std::to_string(kEnemy) + " 600"}));
  // Mode 7 out of sight sends nothing and keeps the mode; in sight it fires.
  g_w.buildings[kBarracks].hasCatapult = true;
  GameMouse::SetMode(7);
  g_w.inSight = false;
  Under();
  EXPECT_TRUE(RightClick().empty());
  // The mode outlives a click that sends nothing, so the next one can still fire.
  EXPECT_EQ(GameMouse::Mode(), 7);
  g_w.inSight = true;
  // The point (40, 50) is about 36 units from the building at (20, 20). The order goes out all the
  // same, so the 45 units that the cursor and decal tests ask for are not what this click checks.
  EXPECT_EQ(RightClick(), (Calls{"catapult 40,50"}));
  EXPECT_EQ(GameMouse::Mode(), 0);
}

TEST_F(ClickOrders, DoubleRightClickMarksOrdersAndSpellsCast) {
  Select({kSoldier});
  Under();
  g_w.calls.clear();
  g_w.now += 1000;
  // Pressed by hand because Click moves the clock on and clears the log. Both clicks happen at the
  // same tick and place, which makes the second one a double click.
  for (int i = 0; i < 2; ++i) {
    GameMouse::OnButton(2, true, 400, 300, 0x0C, false);
    GameMouse::OnButton(2, false, 400, 300, 0x0C, false);
  }
  GameMouse::Update(g_w.now);
  // The first release moves; the second marks, with the target shown.
  EXPECT_EQ(g_w.calls, (Calls{"move 40,50 keys 12", "marker 110 40,50", "speech 1", "marker 110 40,50",
                              "mark none keys 12"}));

  // Empties the selection, so the clicks that follow are answered by the spell and not by the
  // soldier.
  SelectionManager::Init();
  SelectionManager::services.globalSpellArmed = [] { return true; };
  GameMouse::BeginSpellTargeting(3);
  g_w.point.x = 5.0f;  // refused there
  EXPECT_TRUE(RightClick().empty());
  // A refused point keeps spell mode 12 on, and the same spell can then be cast at a valid one.
  EXPECT_EQ(GameMouse::Mode(), 12);
  g_w.point.x = 40.0f;
  EXPECT_EQ(RightClick(), (Calls{"cast 3 at 40,50"}));
  EXPECT_EQ(GameMouse::Mode(), 0);
  SelectionManager::services.globalSpellArmed = nullptr;
}

// A large group with a hero answers type by type after local delays: the
// speech waits in the game mouse's own queue (never the simulation's
// deferred events) and is said in the frame at its game time.
TEST_F(ClickOrders, TheGroupAcknowledgementWaitsInTheMousesOwnQueue) {
  // Static so that the hook lambda can read it without a capture. The assignment below sets it
  // back, since a static is initialised once per process and a repeated run would start at the old
  // value.
  static uint32_t gameNow = 5000;
  gameNow = 5000;
  GameMouse::world.gameTime = [] { return gameNow; };
  GameMouse::world.ackParams = [](ObjectHandle) {
    GameMouse::AckParams p;
    // With a base delay of 100 and a range of 50, a line is due between 100 and 150 after the
    // click. Three units exceed the group threshold of 1.
    p.groupThreshold = 1, p.countThreshold = 2, p.baseDelay = 100, p.delayRange = 50;
    return p;
  };
  SelectionManager::services.unitIsHero = [](ObjectHandle h) { return h == kSoldier; };
  for (ObjectHandle h : {kSoldier, kWorkerA, kWorkerB}) g_w.units[h].idle = true;
  Select({kSoldier, kWorkerA, kWorkerB});
  Under(kEnemy);
  const Calls now = RightClick();
  // One line is spoken at once for the group; the lines for the separate types are still waiting.
  EXPECT_EQ(std::count(now.begin(), now.end(), "speech 15"), 1);
  EXPECT_EQ(GameMouse::DeferredSpeechCount(), 2u) << "one per type";
  gameNow += 99;
  // Removes what the click itself logged, so that whatever appears from here on came out of the
  // queue.
  g_w.calls.clear();
  GameMouse::RunDeferredSpeech(gameNow);
  EXPECT_TRUE(g_w.calls.empty()) << "not before the base delay";
  // 99 + 51 = 150, the base delay plus the full range, so both lines must be due whatever delay
  // each drew.
  gameNow += 51;
  GameMouse::RunDeferredSpeech(gameNow);
  // The soldier alone of its type (fewer than 2): 14; the two workers: 11.
  std::vector<std::string> said = g_w.calls;
  // The two delays may fall in either order, so the lines are sorted before they are compared.
  std::sort(said.begin(), said.end());
  EXPECT_EQ(said, (Calls{"speech 11", "speech 14"}));
  EXPECT_EQ(GameMouse::DeferredSpeechCount(), 0u);
}

TEST_F(ClickOrders, TheAlternativeLayoutsLeftClick) {
  g_w.alternate = true;
  Select({kSoldier});
  Under();
  // Control forces a direct move; a plain click selects.
  EXPECT_EQ(Click(0, 0x03), (Calls{"direct move 40,50", "speech 0"}));
  // Written out instead of calling Click, which would filter away the very entry expected here.
  g_w.calls.clear();
  g_w.now += 1000;
  GameMouse::OnButton(0, true, 400, 300, 0, false);
  GameMouse::OnButton(0, false, 400, 300, 0, false);
  GameMouse::Update(g_w.now);
  EXPECT_EQ(g_w.calls, (Calls{"select click"}));
  // The right click is the context command when no mode is set.
  EXPECT_EQ(RightClick(), (Calls{"move 40,50 keys 0", "marker 110 40,50", "speech 1"}));
  // An object whose type names no gear ignores every click.
  SelectionManager::Init();
  // The alternative layout is still on, so both its context button and its select button are tried
  // against the object.
  SelectionManager::SelectObject(kOre);
  EXPECT_TRUE(RightClick().empty());
  EXPECT_TRUE(Click(0).empty());
}

TEST_F(ClickOrders, CommandCursors) {
  struct Case {
    const char* what;
    // The brace lists in the table below stay alive as long as the array itself, as a bound
    // reference member would. A Case copied out to live longer than the array would hold a
    // dangling list.
    std::initializer_list<ObjectHandle> selection;
    ObjectHandle unit, building;
    int32_t mode;
    bool queueByDefault, alternate;
    uint32_t held;
    bool reachable;
    int32_t shape;
  };
  // Queueing is Shift XOR the default: Shift alone or the default alone gives 25, both or neither
  // give 17. The foreign row keeps shape 0 even over an enemy, because the leading unit cannot be
  // commanded.
  const Case cases[] = {
      {"move replaces", {kSoldier}, kNoneHandle, kNoneHandle, 0, false, false, 0, true, 17},
      {"Shift queues", {kSoldier}, kNoneHandle, kNoneHandle, 0, false, false, 0x0C, true, 25},
      {"queue by default", {kSoldier}, kNoneHandle, kNoneHandle, 0, true, false, 0, true, 25},
      {"Shift against the default replaces", {kSoldier}, kNoneHandle, kNoneHandle, 0, true, false, 0x0C, true, 17},
      {"Control changes nothing", {kSoldier}, kNoneHandle, kNoneHandle, 0, false, true, 0x03, true, 17},
      {"workers alike", {kWorkerA, kWorkerB}, kNoneHandle, kNoneHandle, 0, true, false, 0, true, 25},
      {"workers replace", {kWorkerA}, kNoneHandle, kNoneHandle, 0, false, false, 0, true, 17},
      {"unreachable", {kSoldier}, kNoneHandle, kNoneHandle, 0, false, false, 0, false, 32},
      {"foreign first unit", {kForeign}, kEnemy, kNoneHandle, 0, false, false, 0, true, 0},
      {"attack", {kSoldier}, kEnemy, kNoneHandle, 0, false, false, 0, true, 19},
      {"mode 4 ally", {kSoldier}, kAlly, kNoneHandle, 4, false, false, 0, true, 32},
      {"mode 4 ground", {kSoldier}, kNoneHandle, kNoneHandle, 4, false, false, 0, true, 23},
      {"mode 2", {kSoldier}, kNoneHandle, kNoneHandle, 2, false, false, 0, true, 24},
      {"mode 3", {kSoldier}, kNoneHandle, kNoneHandle, 3, false, false, 0, true, 26},
      {"attackable enemy building", {kWorkerA}, kNoneHandle, kEnemyTower, 0, false, false, 0, true, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Select(c.selection);
    Under(c.unit, c.building);
    // A row with mode 0 never calls SetMode, so the mode of the row before must be cleared here.
    GameMouse::ResetMode();
    if (c.mode) GameMouse::SetMode(c.mode);
    // All four conditions are written for each row, so the rows do not depend on their order.
    g_w.queueByDefault = c.queueByDefault, g_w.alternate = c.alternate, g_w.held = c.held, g_w.reachable = c.reachable;
    EXPECT_EQ(CursorAfterFrame(), c.shape);
  }
  // A missile weapon among the selected turns the attack cursor to 20.
  g_w.units[kSoldier].missileWeapon = true;
  Select({kSoldier});
  Under(kEnemy);
  GameMouse::ResetMode();
  g_w.held = 0;
  // The same soldier over the same enemy gave 19 in the table; the weapon flag is the difference.
  EXPECT_EQ(CursorAfterFrame(), 20);
  // An allied unit of a sub-unit type in mode 4: ground attack.
  g_w.units[kAlly].subUnitType = true;
  Under(kAlly);
  GameMouse::SetMode(4);
  // The ally without this flag gave 32 in mode 4; with it the cursor is 23, the same as over open
  // ground.
  EXPECT_EQ(CursorAfterFrame(), 23);
}

TEST_F(ClickOrders, BuildingCursors) {
  SelectionManager::SelectBuilding(kBarracks);
  Under();
  EXPECT_EQ(CursorAfterFrame(), 12);
  g_w.reachable = false;
  // The rally cursor 12 turns into 32 as soon as the building cannot reach the point, matching the
  // right click that sends nothing there.
  EXPECT_EQ(CursorAfterFrame(), 32);
  // The catapult needs 45 units between the building (20, 20) and the point.
  g_w.buildings[kBarracks].hasCatapult = true;
  g_w.buildings[kBarracks].catapultReady = true;
  GameMouse::SetMode(7);
  // Same y as the building, so the distance is plain: 64 - 20 = 44, one short of the limit. The
  // shape is 38 already and only its validity is missing.
  g_w.point = Z_Vector{64.0f, 20.0f, 0.0f, 1.0f};
  EXPECT_EQ(CursorAfterFrame(), 38);
  EXPECT_FALSE(GameMouse::Cursors().ShapeValid());
  // 65 - 20 = 45 counts as far enough, so the limit itself is allowed. reachable is still false,
  // which shows that mode 7 does not ask for it.
  g_w.point = Z_Vector{65.0f, 20.0f, 0.0f, 1.0f};
  EXPECT_EQ(CursorAfterFrame(), 38);
  EXPECT_TRUE(GameMouse::Cursors().ShapeValid());
  // At a distance that was just valid, losing sight alone makes the cursor invalid.
  g_w.inSight = false;
  CursorAfterFrame();
  EXPECT_FALSE(GameMouse::Cursors().ShapeValid());
}

// The mode decals: what the mouse takes, where it lays them and when they show.
struct DecalLog {
  int32_t guardType = 5, spellType = 7;
  // Radii, while the place hook receives a full width: the tests expect 16 for the guard's 8 and
  // 32 for the spell's 16.
  float guardRadius = 8.0f, spellRadius = 16.0f;
  bool catapultGame = false, over = false;
  // Held means taken and not yet released. It is kept apart from visible because a hidden decal
  // may still be held.
  bool held[GameMouse::kModeDecalCount] = {};
  // -1 marks a kind that was never taken. The three values are written out, so if the count grew,
  // the further entries would start at 0.
  int32_t type[GameMouse::kModeDecalCount] = {-1, -1, -1};
  float size[GameMouse::kModeDecalCount] = {};
  bool visible[GameMouse::kModeDecalCount] = {};
  Z_Vector at[GameMouse::kModeDecalCount];
};
DecalLog g_decalLog;

class ModeDecals : public ClickOrders {
 protected:
  void SetUp() override {
    // The base comes first because it clears the service hooks and installs an overInterface that
    // is always false, which is replaced just below.
    ClickOrders::SetUp();
    g_decalLog = DecalLog{};
    GameMouse::services.overInterface = [](int32_t, int32_t) { return g_decalLog.over; };
    GameMouse::DecalHooks& h = GameMouse::decalHooks;
    h = {};
    h.take = [](int32_t kind, int32_t type) {
      // A decal starts hidden; it shows once place says so. A test that sees it visible therefore
      // knows that a frame placed it.
      g_decalLog.held[kind] = true, g_decalLog.type[kind] = type, g_decalLog.visible[kind] = false;
      return true;
    };
    h.release = [](int32_t kind) { g_decalLog.held[kind] = g_decalLog.visible[kind] = false; };
    h.place = [](int32_t kind, const Z_Vector& at, float size, bool visible) {
      g_decalLog.at[kind] = at, g_decalLog.size[kind] = size, g_decalLog.visible[kind] = visible;
    };
    h.guardDecalType = [] { return g_decalLog.guardType; };
    h.guardRadius = [] { return g_decalLog.guardRadius; };
    h.spellDecal = [](int32_t spell, int32_t& type, float& radius) {
      type = g_decalLog.spellType, radius = g_decalLog.spellRadius;
      // Spell 6 alone asks for a decal. Type and radius are filled in for other spells too, so the
      // result decides, not the outputs.
      return spell == 6;
    };
    h.catapultGame = [] { return g_decalLog.catapultGame; };
  }
  void TearDown() override {
    // The decal hooks must outlive the base teardown, whose reset calls release. The check
    // follows, and the hooks are cleared last.
    ClickOrders::TearDown();  // releases the decals through the hooks
    for (bool held : g_decalLog.held) EXPECT_FALSE(held) << "a decal outlived the mouse's reset";
    GameMouse::decalHooks = {};
  }
  static bool Visible(int32_t kind) {
    // Checks on each use that the mouse's own answer agrees with what the hooks were told, so the
    // two cannot drift apart unnoticed.
    EXPECT_EQ(GameMouse::ModeDecalShown(kind), g_decalLog.held[kind] && g_decalLog.visible[kind]);
    return g_decalLog.held[kind] && g_decalLog.visible[kind];
  }
};

TEST_F(ModeDecals, TheGuardDecalSpansTheGuardRadiusAtTheCommandPoint) {
  Select({kSoldier});
  GameMouse::SetMode(2);
  CursorAfterFrame();
  EXPECT_EQ(g_decalLog.type[GameMouse::kGuardDecal], 5);
  EXPECT_TRUE(Visible(GameMouse::kGuardDecal));
  // Twice the guard radius of 8.
  EXPECT_FLOAT_EQ(g_decalLog.size[GameMouse::kGuardDecal], 16.0f);
  EXPECT_EQ(PointOf(g_decalLog.at[GameMouse::kGuardDecal]), "40,50");
  struct Case {
    const char* what;
    bool over, hasPoint;
    int32_t mode;
    // The third row follows two that hide the decal and shows that it comes back without a new
    // selection. The last one leaves guard mode, and the decal must go with it.
    bool visible;
  } const cases[] = {
      {"over the interface", true, true, 2, false},
      {"the ray meets no ground", false, false, 2, false},
      {"back in the world", false, true, 2, true},
      {"another mode", false, true, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_decalLog.over = c.over, g_w.hasPoint = c.hasPoint;
    GameMouse::SetMode(c.mode);
    CursorAfterFrame();
    EXPECT_EQ(Visible(GameMouse::kGuardDecal), c.visible);
  }
  // The lockstep list emptied: the mode ends and its decal hides.
  GameMouse::SetMode(2);
  CursorAfterFrame();
  // Without this the later check for a hidden decal could pass on one that was never shown.
  ASSERT_TRUE(Visible(GameMouse::kGuardDecal));
  SelectionManager::RemoveFromAllPlayerSelections(kSoldier);
  CursorAfterFrame();
  EXPECT_EQ(GameMouse::Mode(), 0);
  EXPECT_FALSE(Visible(GameMouse::kGuardDecal));
  // A side without a guard decal type: nothing is taken.
  GameMouse::ResetState();
  g_decalLog.guardType = -1;
  Select({kSoldier});
  GameMouse::SetMode(2);
  // Guard mode itself still runs its frame; with type -1 there is just nothing to take for it.
  CursorAfterFrame();
  EXPECT_FALSE(g_decalLog.held[GameMouse::kGuardDecal]);
}

TEST_F(ModeDecals, TheCatapultDecalShowsWhereAShotMayFallAndTheModeNeedsItsCatapult) {
  SelectionManager::SelectBuilding(kBarracks);  // at (20, 20)
  g_w.buildings[kBarracks].hasCatapult = true;
  GameMouse::SetMode(7);
  struct Case {
    const char* what;
    float x;
    bool inSight, over, visible;
  } const cases[] = {
      {"44 units from its building", 64.0f, true, false, false},
      {"45 units", 65.0f, true, false, true},
      {"out of sight", 65.0f, false, false, false},
      {"over the interface", 65.0f, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The building's y is 20 as well, so the distance is x - 20: 44 for the first row and 45 for
    // the others.
    g_w.point = Z_Vector{c.x, 20.0f, 0.0f, 1.0f};
    g_w.inSight = c.inSight, g_decalLog.over = c.over;
    CursorAfterFrame();
    EXPECT_EQ(Visible(GameMouse::kCatapultDecal), c.visible);
    // Failing to show is no reason to leave the mode: distance, sight and the interface affect the
    // decal alone.
    EXPECT_EQ(GameMouse::Mode(), 7);
  }
  EXPECT_EQ(g_decalLog.type[GameMouse::kCatapultDecal], GameMouse::kCatapultDecalType);
  EXPECT_FLOAT_EQ(g_decalLog.size[GameMouse::kCatapultDecal], 30.0f);
  // The catapult game's ring is smaller.
  GameMouse::ResetState();
  g_decalLog.catapultGame = true, g_decalLog.over = false;
  SelectionManager::SelectBuilding(kBarracks);
  GameMouse::SetMode(7);
  CursorAfterFrame();
  EXPECT_TRUE(Visible(GameMouse::kCatapultDecal));
  // The point still lies 45 units away and in sight from the last row, so the reset changes
  // nothing but the size, 20 instead of 30.
  EXPECT_FLOAT_EQ(g_decalLog.size[GameMouse::kCatapultDecal], 20.0f);
  // Without a live building with a catapult the mode ends.
  for (const char* what : {"the building lost its catapult", "the building is destroyed", "nothing selected"}) {
    SCOPED_TRACE(what);
    // As a std::string the label is compared by its text; comparing the raw pointers would not be
    // reliable.
    const std::string w = what;
    // Both flags are set again in each round, so a round breaks one condition and restores the one
    // broken before it.
    g_w.buildings[kBarracks].hasCatapult = w != "the building lost its catapult";
    g_w.buildings[kBarracks].destroyed = w == "the building is destroyed";
    if (w == "nothing selected") SelectionManager::Init();
    else SelectionManager::SelectBuilding(kBarracks);
    GameMouse::SetMode(7);
    CursorAfterFrame();
    EXPECT_EQ(GameMouse::Mode(), 0);
    EXPECT_FALSE(Visible(GameMouse::kCatapultDecal));
  }
}

TEST_F(ModeDecals, TheSpellDecalLivesWithItsSpellModeAndLeavesOverTheMinimap) {
  // A spell whose record asks for no decal gets none.
  GameMouse::BeginSpellTargeting(3);
  CursorAfterFrame();
  EXPECT_FALSE(g_decalLog.held[GameMouse::kSpellDecal]);
  GameMouse::BeginSpellTargeting(6);
  // Checked before any frame has run: starting the targeting takes the decal at once, and the
  // first frame then places it.
  EXPECT_EQ(g_decalLog.type[GameMouse::kSpellDecal], 7);
  CursorAfterFrame();
  EXPECT_TRUE(Visible(GameMouse::kSpellDecal));
  EXPECT_FLOAT_EQ(g_decalLog.size[GameMouse::kSpellDecal], 32.0f);
  // The command point: a walkable surface under the ray wins over the ground.
  GameMouse::services.surfacePoint = [](const GameMouse::Ray&, Z_Vector& out) {
    // Differs from the ground point (40, 50), so the logged place shows which of the two was used.
    out = Z_Vector{12.0f, 13.0f, 4.0f, 1.0f};
    return true;
  };
  CursorAfterFrame();
  EXPECT_EQ(PointOf(g_decalLog.at[GameMouse::kSpellDecal]), "12,13");
  GameMouse::services.surfacePoint = nullptr;
  g_decalLog.over = true;
  CursorAfterFrame();
  EXPECT_FALSE(Visible(GameMouse::kSpellDecal));
  // Over the interface the decal is hidden but kept, unlike over the minimap below, where it is
  // released.
  EXPECT_TRUE(g_decalLog.held[GameMouse::kSpellDecal]);
  // Over the minimap the decal goes for good.
  GameMouse::services.minimapAt = [](int32_t, int32_t, bool& mapped, Z_Vector& point) {
    // Reports the pointer as over a mapped spot, with a world point for it.
    mapped = true, point = Z_Vector{60.0f, 60.0f, 0.0f, 1.0f};
    return true;
  };
  CursorAfterFrame();
  EXPECT_EQ(GameMouse::Cursors().Shape(), 35);
  EXPECT_FALSE(g_decalLog.held[GameMouse::kSpellDecal]);
  GameMouse::services.minimapAt = nullptr;
  g_decalLog.over = false;
  CursorAfterFrame();
  // Back over the world the decal is not taken again; it needs a new start of spell targeting.
  EXPECT_FALSE(g_decalLog.held[GameMouse::kSpellDecal]);
  // Every end of the mode lets it go: a cancel, another mode, a cast.
  struct Case {
    const char* what;
    void (*end)();
  } const cases[] = {
      {"cancelled", [] { GameMouse::CancelSpellTargeting(); }},
      {"another mode", [] { GameMouse::SetMode(2); }},
      {"cast by a click", [] { RightClick(); }},
  };
  SelectionManager::Init();
  // Armed so that the click in the last case really casts.
  SelectionManager::services.globalSpellArmed = [] { return true; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round begins anew, since the end of the round before released the decal.
    GameMouse::BeginSpellTargeting(6);
    CursorAfterFrame();
    ASSERT_TRUE(Visible(GameMouse::kSpellDecal));
    c.end();
    CursorAfterFrame();
    // Not compared with 0, because a case may leave some other mode on; what matters is that spell
    // mode 12 is over.
    EXPECT_NE(GameMouse::Mode(), 12);
    EXPECT_FALSE(g_decalLog.held[GameMouse::kSpellDecal]);
  }
  SelectionManager::services.globalSpellArmed = nullptr;
}

}  // namespace
