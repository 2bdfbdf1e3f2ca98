// The game mouse on an 800 x 600 screen with recording services: edge rows,
// double clicks, the drag threshold and the HUD band, the middle-button drag,
// the script camera, both button layouts, the cursor set's shapes and the
// battle load's fatal end without cursors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/CursorSet.h"
#include "control/GameCamera.h"
#include "control/GameMouse.h"
#include "control/ScriptCamera.h"
#include "control/SelectionManager.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "render/Z_ProjectionParameters.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_Viewport.h"

namespace {

// Feeds the mouse with moves, buttons and a hand-set clock, and reads back the calls it makes as
// text in g_mouseCalls. The fixture's services append to that list and its helpers pair each input
// with a frame, after which a test checks the list, the cursor shape, the mode or the selection.
// The clock stands still unless a test moves it, so the gaps that decide double clicks are exact.
// Later tests replace single services with fakes of their own, and the last ones exercise the
// cursor set without the fixture.
std::vector<std::string> g_mouseCalls;
uint32_t g_mouseNow = 1000;
bool g_mouseAlternate = false;

// Edges are cut to whole pixels, in the order left, top, right, bottom.
std::string MouseRectText(const GameMouse::Rect& r) {
  return std::to_string(int(r.left)) + " " + std::to_string(int(r.top)) + " " + std::to_string(int(r.right)) + " " +
         std::to_string(int(r.bottom));
}

// The mouse, both cameras and the selection are global, so each test starts and ends by resetting
// them. GameMouse::world and SelectionManager::services are not reset here; a test that sets them
// must put them back itself.
class GameMouseTest : public testing::Test {
 protected:
  void SetUp() override {
    g_mouseCalls.clear();
    g_mouseNow = 1000;
    g_mouseAlternate = false;
    Z_Viewport viewport;
    viewport.Set(0, 0, 800, 600);
    Z_Rasterizer::SetViewport(viewport);
    Z_Rasterizer::SetProjectionMatrix(Z_ProjectionParameters{});
    Z_Rasterizer::SetViewMatrix({30.0f, 0.0f, 40.0f, 1.0f}, {30.0f, 30.0f, 0.0f, 1.0f}, {0, 0, 1, 1});
    GameMouse::Services& s = GameMouse::services;
    s = {};
    s.screenSize = [](int& w, int& h) { w = 800, h = 600; };
    s.tickCount = [] { return g_mouseNow; };
    s.overInterface = [](int32_t, int32_t y) { return y >= 580; };  // a strip of interface at the bottom
    s.alternateButtons = [] { return g_mouseAlternate; };
    s.clickSelectUnits = [](const GameMouse::Ray&) { g_mouseCalls.push_back("click"); };
    s.selectSameKind = [](const GameMouse::Ray&) { g_mouseCalls.push_back("same kind"); };
    s.boxSelectUnits = [](const GameMouse::Rect& r) { g_mouseCalls.push_back("box " + MouseRectText(r)); };
    s.hoverUnitsAtRay = [](const GameMouse::Ray&) { g_mouseCalls.push_back("hover"); };
    s.hoverUnitsInRect = [](const GameMouse::Rect& r) { g_mouseCalls.push_back("hover box " + MouseRectText(r)); };
    GameMouse::ResetState();
    // Edge scrolling and the middle drag leave flags in the camera's input, which would otherwise
    // be carried into the next test.
    GameCamera::Instance().ClearInputState();
    ScriptCamera::Instance().enabled = 0;
  }
  void TearDown() override {
    GameMouse::services = {};
    GameMouse::placementHooks = {};
    GameMouse::ResetState();
    GameCamera::Instance().ClearInputState();
    ScriptCamera::Instance().enabled = 0;
    SelectionManager::Reset();
  }
  // Does not advance the clock. A test that needs time to pass adds to g_mouseNow first.
  static void Frame() { GameMouse::Update(g_mouseNow); }
  static void Move(int x, int y) {
    GameMouse::MouseMoved(x, y);
    Frame();
  }
  // The frame after the button event matters: a test can check the pressed state, or move and
  // begin a drag, as in a running game.
  static void Press(int x, int y) {
    GameMouse::MouseMoved(x, y);
    GameMouse::OnLeftButtonDown(x, y);
    Frame();
  }
  static void Release(int x, int y, uint32_t modifiers = 0) {
    GameMouse::MouseMoved(x, y);
    GameMouse::OnLeftButtonUp(x, y, modifiers);
    Frame();
  }
  static void Click(int x, int y, uint32_t modifiers = 0) {
    Press(x, y);
    Release(x, y, modifiers);
  }
  // Returns the selection calls since the last time and empties the list. Hover calls are left out
  // because ordinary frames make them; the prefix test catches both "hover" and "hover box".
  static std::vector<std::string> Taken() {
    std::vector<std::string> out;
    for (const std::string& c : g_mouseCalls)
      if (c.rfind("hover", 0) != 0) out.push_back(c);
    g_mouseCalls.clear();
    return out;
  }
};

TEST_F(GameMouseTest, TheTwelveEdgeRows) {
  struct Row {
    int x, y, shape;
    bool forward, back, left, right;
  };
  // A corner can be reached along either of its sides: (0, 10) on the left column and (40, 0) on
  // the top row both give shape 1 and scroll forward and left. 799 and 599 are the last pixels of
  // the screen.
  const Row rows[] = {
      {0, 10, 1, true, false, true, false},     {0, 590, 7, false, true, true, false},
      {0, 300, 8, false, false, true, false},   {799, 10, 3, true, false, false, true},
      {799, 590, 5, false, true, false, true},  {799, 300, 4, false, false, false, true},
      {40, 0, 1, true, false, true, false},     {760, 0, 3, true, false, false, true},
      {400, 0, 2, true, false, false, false},   {40, 599, 7, false, true, true, false},
      {760, 599, 5, false, true, false, true},  {400, 599, 6, false, true, false, false},
  };
  for (const Row& r : rows) {
    const GameMouse::EdgeScroll e = GameMouse::EdgeAt(r.x, r.y, 800, 600);
    EXPECT_EQ(e.shape, r.shape) << r.x << "," << r.y;
    // The four flags are compared as one list, so a failure prints them together.
    EXPECT_EQ(std::vector<bool>({e.forward, e.back, e.left, e.right}),
              std::vector<bool>({r.forward, r.back, r.left, r.right}))
        << r.x << "," << r.y;
  }
  // Inside the screen, and a screen of no size (minimised): no row.
  EXPECT_EQ(GameMouse::EdgeAt(400, 300, 800, 600).shape, 0);
  // With no size, pixel (0, 0) would lie on all the edges at once, so the size has to be checked
  // before the rows.
  EXPECT_EQ(GameMouse::EdgeAt(0, 0, 0, 0).shape, 0);

  // The frame at the top-left pixel: scroll cursor 1, forward and left set,
  // and nothing hovered.
  Move(0, 0);
  EXPECT_EQ(GameMouse::Cursors().Shape(), 1);
  const GameCameraInput& in = GameCamera::Instance().Input();
  EXPECT_TRUE(in.edgeForward && in.edgeLeft && !in.edgeBack && !in.edgeRight);
  EXPECT_TRUE(g_mouseCalls.empty());
}

TEST_F(GameMouseTest, DoubleClicksByTimeAndDistance) {
  // The time limit includes 350 ms. The distance limit lies between the 0.0141 and 0.016 tried
  // below, in coordinates normalised to the viewport.
  EXPECT_TRUE(GameMouse::IsDoubleClick(1000, 0.5f, 0.5f, 1350, 0.5f, 0.5f));
  EXPECT_FALSE(GameMouse::IsDoubleClick(1000, 0.5f, 0.5f, 1351, 0.5f, 0.5f));
  EXPECT_TRUE(GameMouse::IsDoubleClick(1000, 0.5f, 0.5f, 1350, 0.51f, 0.51f));    // 0.0141 apart
  EXPECT_FALSE(GameMouse::IsDoubleClick(1000, 0.5f, 0.5f, 1350, 0.5f, 0.516f));   // 0.016 apart
  // From 0xFFFFFF00 to 0x40 the unsigned difference is 0x140, or 320 ms, so the pair counts.
  // Comparing the two times without the wrap would put the second click before the first.
  EXPECT_TRUE(GameMouse::IsDoubleClick(0xFFFFFF00u, 0.5f, 0.5f, 0x40u, 0.5f, 0.5f));  // the tick count wraps

  // Through the buttons: 351 ms apart two single clicks, 350 ms a double
  // click that picks the same kind.
  Click(400, 300);
  g_mouseNow += 351;
  Click(400, 300);
  EXPECT_EQ(Taken(), (std::vector<std::string>{"click", "click"}));
  g_mouseNow += 350;
  // 5 / 800 and 5 / 600 make a distance of about 0.0104, inside the limit. The time runs from the
  // second click, which was itself a single one and so can open a new pair.
  Click(405, 305);  // 0.00625 and 0.0083 normalised apart
  EXPECT_EQ(Taken(), (std::vector<std::string>{"same kind"}));
  // Control held: the same kind without a second click.
  g_mouseNow += 1000;
  Click(400, 300, 0x01);
  EXPECT_EQ(Taken(), (std::vector<std::string>{"same kind"}));
}

TEST_F(GameMouseTest, ThresholdClickVersusDragAndTheHudBand) {
  Press(400, 300);
  EXPECT_EQ(GameMouse::DragThreshold(), 8);  // 1% of the viewport's width
  // Both axes move by exactly 8 pixels, about 11.3 in a straight line, and still no drag starts.
  // The threshold therefore applies to each axis by itself and has to be exceeded.
  Move(408, 292);
  EXPECT_FALSE(GameMouse::IsDragging());
  Release(408, 292);
  EXPECT_EQ(Taken(), (std::vector<std::string>{"click"}));

  g_mouseNow += 1000;
  Press(400, 300);
  Move(409, 300);  // a pixel more: a drag, cursor 10
  ASSERT_TRUE(GameMouse::IsDragging());
  EXPECT_EQ(GameMouse::Cursors().Shape(), CursorSet::kShapeDragBox);
  // Into the HUD band: the bottom stays at 72% of the height (432).
  Move(300, 590);
  const GameMouse::Rect r = GameMouse::DragRect();
  // The pointer is left of the press, yet left is 300 and right is 400: the corners are put in
  // order before the rectangle is used. Its bottom is 0.72 x 600 = 432 although the pointer is at
  // 590.
  EXPECT_EQ(MouseRectText(r), "300 300 400 432");
  EXPECT_EQ(g_mouseCalls.back(), "hover box 300 300 400 432");
  Release(300, 590);
  // The release selects with the same limited rectangle that the last hover showed, although the
  // pointer is over the interface strip by then.
  EXPECT_EQ(Taken(), (std::vector<std::string>{"box 300 300 400 432"}));
  EXPECT_FALSE(GameMouse::IsDragging());

  // A press below the band's top never starts a drag.
  g_mouseNow += 1000;
  // One pixel below the band's top at 432. What counts is where the press began, so moving up into
  // the world later makes no drag and the release is a plain click.
  Press(400, 433);
  Move(100, 100);
  EXPECT_FALSE(GameMouse::IsDragging());
  Release(100, 100);
  EXPECT_EQ(Taken(), (std::vector<std::string>{"click"}));
}

TEST_F(GameMouseTest, MiddleDragScrollsAndBlocksHoverCursorAndSelection) {
  Move(400, 300);
  ASSERT_FALSE(g_mouseCalls.empty());  // hover runs in an ordinary frame
  // Emptied so that the check after the click below sees just what happens during the middle drag.
  g_mouseCalls.clear();
  int32_t ax = -1, ay = -1;
  EXPECT_FALSE(GameMouse::MiddleDragAnchor(ax, ay));
  GameMouse::OnMiddleButtonDown(400, 300);
  EXPECT_TRUE(GameMouse::IsMiddleDragging());
  EXPECT_TRUE(GameCamera::Instance().Input().middleDrag);
  // An ordinary frame chooses the cursor anew. Shape 9 surviving the move shows that the cursor
  // rules are skipped while the middle button is held.
  GameMouse::Cursors().SetShape(9);  // the HUD's anchor cursor, each frame
  Move(420, 330);
  EXPECT_EQ(GameMouse::Cursors().Shape(), 9);
  // The console marks the press point for the whole drag.
  EXPECT_TRUE(GameMouse::MiddleDragAnchor(ax, ay));
  // The pointer is at (420, 330) by now, so the anchor must be the remembered press and not the
  // current position.
  EXPECT_EQ(ax, 400);
  EXPECT_EQ(ay, 300);
  Click(420, 330);
  // Hover calls count here too, since the list is read directly. The message is built only when
  // the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(g_mouseCalls.empty()) << g_mouseCalls.front();
  GameMouse::OnMiddleButtonUp(420, 330);
  EXPECT_FALSE(GameCamera::Instance().Input().middleDrag);
  EXPECT_FALSE(GameMouse::MiddleDragAnchor(ax, ay));
  g_mouseNow += 1000;
  Click(420, 330);
  EXPECT_EQ(Taken(), (std::vector<std::string>{"click"}));
}

TEST_F(GameMouseTest, TheScriptCameraStopsADragAndTheDisabledMouseIgnoresButtons) {
  Press(400, 300);
  Move(500, 400);
  ASSERT_TRUE(GameMouse::IsDragging());
  ScriptCamera::Instance().enabled = 1;
  // This frame notices the script camera and drops the drag.
  Move(510, 410);
  EXPECT_FALSE(GameMouse::IsDragging());
  ScriptCamera::Instance().enabled = 0;
  Release(510, 410);
  // The dropped drag does not come back when the script camera ends, although the button is still
  // down far from the press. The release is a click and no box is selected.
  EXPECT_EQ(Taken(), (std::vector<std::string>{"click"}));

  GameMouse::Disable();
  EXPECT_TRUE(GameMouse::Cursors().IsHidden());
  g_mouseNow += 1000;
  // The whole click is ignored: a disabled mouse must not act on the press or on the release.
  Click(400, 300);
  EXPECT_TRUE(Taken().empty());
  GameMouse::Enable();
  EXPECT_FALSE(GameMouse::Cursors().IsHidden());
}

TEST_F(GameMouseTest, BothLayoutsSelectWithTheLeftButtonAndCancelPlacement) {
  // Selecting stays on the left button in both layouts. What changes is the button that cancels a
  // placement: left by default, right in the alternative one.
  for (bool alternate : {false, true}) {
    SCOPED_TRACE(alternate ? "alternative layout" : "default layout");
    g_mouseAlternate = alternate;
    // One second between the clicks at the same pixel keeps them from becoming a double click,
    // which would record "same kind" instead.
    g_mouseNow += 1000;
    Click(400, 300);
    EXPECT_EQ(Taken(), (std::vector<std::string>{"click"}));
    // The right button selects nothing in either layout.
    g_mouseNow += 1000;
    GameMouse::OnRightButtonDown(400, 300);
    GameMouse::OnRightButtonUp(400, 300, 0);
    Frame();
    EXPECT_TRUE(Taken().empty());
    // The cancelling button ends a placement and selects nothing.
    GameMouse::placementHooks.loadGhost = [](int32_t, float& x, float& y) {
      x = y = 1.0f;
      return true;
    };
    GameMouse::BeginBuildingPlacement(3);
    ASSERT_TRUE(GameMouse::IsPlacing());
    g_mouseNow += 1000;
    if (alternate) {
      GameMouse::OnRightButtonDown(400, 300);
      GameMouse::OnRightButtonUp(400, 300, 0);
      Frame();
    } else {
      Click(400, 300);
    }
    EXPECT_FALSE(GameMouse::IsPlacing());
    // The same left click that selected a moment ago is used up by the cancellation in the default
    // layout.
    EXPECT_TRUE(Taken().empty());
  }
  // Over the interface a press never reaches the world.
  g_mouseAlternate = false;
  g_mouseNow += 1000;
  GameMouse::OnButton(0, true, 400, 590, 0, true);
  GameMouse::OnButton(0, false, 400, 590, 0, true);
  Frame();
  EXPECT_TRUE(Taken().empty());
}

TEST_F(GameMouseTest, TargetingModesEndAtTheDefaultLeftPressAndOnDisable) {
  static int gearCleared = 0;
  // The counter is static so that the lambda can reach it without a capture. It is set to zero
  // again because a static keeps its value if the test is repeated in one process.
  gearCleared = 0;
  GameMouse::clearGearPendingTarget = [] { ++gearCleared; };
  // Just an address to aim with: the mouse is expected to hold the pointer and give it up when the
  // targeting ends.
  int checker = 0;
  GameMouse::BeginAbilityTargeting(&checker);
  EXPECT_EQ(GameMouse::Mode(), 9);
  EXPECT_EQ(GameMouse::Cursors().Shape(), CursorSet::kShapeGearTarget);
  GameMouse::CancelSpellTargeting();  // not in mode 12: nothing
  EXPECT_EQ(GameMouse::Mode(), 9);
  Press(400, 300);  // the default layout's left press ends it at once
  EXPECT_EQ(GameMouse::Mode(), 0);
  EXPECT_EQ(GameMouse::TargetChecker(), nullptr);
  // Exactly one: ending the mode must also clear the gear's pending target, and must not do so
  // twice.
  EXPECT_EQ(gearCleared, 1);
  // Lets go of the button so that the spell targeting below does not start with a press still
  // held.
  Release(400, 300);
  GameMouse::BeginSpellTargeting(4);
  EXPECT_EQ(GameMouse::SpellType(), 4);
  GameMouse::Disable();
  EXPECT_EQ(GameMouse::Mode(), 0);
  // Disabling ends the targeting and forgets the spell as well; -1 stands for no spell.
  EXPECT_EQ(GameMouse::SpellType(), -1);
  GameMouse::Enable();
  // The fixture does not clear this callback, so the test does it itself.
  GameMouse::clearGearPendingTarget = nullptr;
}

TEST_F(GameMouseTest, AMissedGroundPickReportsTheMissBesideTheZeroPoint) {
  // Filled with fives so that the zeros checked below must have been written by the failed pick.
  Z_Vector at{5, 5, 5, 1};
  EXPECT_FALSE(GameMouse::GetGroundPointAt(400, 300, at));  // no terrain
  EXPECT_EQ(at.x, 0.0f);
  EXPECT_EQ(at.y, 0.0f);
  GameMouse::services.groundPoint = [](const GameMouse::Ray&, Z_Vector& out) {
    out = Z_Vector{12, 34, 0, 1};
    return true;
  };
  EXPECT_TRUE(GameMouse::GetGroundPointAt(400, 300, at));
  EXPECT_EQ(at.x, 12.0f);
}

// What the command point's services saw and answer.
struct CommandPointFakes {
  bool surface = false, ground = false;
  std::vector<std::string> asked;
};
CommandPointFakes g_points;

std::string PointText(const Z_Vector& p) {
  return std::to_string(int(p.x)) + " " + std::to_string(int(p.y)) + " " + std::to_string(int(p.z));
}

TEST_F(GameMouseTest, TheCommandPointAndWhatThePathFinderSaysOfIt) {
  GameMouse::Services& s = GameMouse::services;
  // The surface hit comes with w = 0. CommandPoint must still give back w = 1, as it must for a
  // miss.
  s.surfacePoint = [](const GameMouse::Ray&, Z_Vector& out) {
    if (g_points.surface) out = Z_Vector{10, 20, 5, 0};
    return g_points.surface;
  };
  // The ray's height of 3 differs from the terrain's 7, so the result shows which of the two was
  // used.
  s.groundPoint = [](const GameMouse::Ray&, Z_Vector& out) {
    if (g_points.ground) out = Z_Vector{11, 21, 3, 1};
    return g_points.ground;
  };
  s.terrainHeight = [](float, float) { return 7.0f; };
  s.reachableByUnit = [](ObjectHandle h, const Z_Vector& p) {
    g_points.asked.push_back("unit " + std::to_string(h) + " " + PointText(p));
    return true;
  };
  s.reachableFromBuilding = [](ObjectHandle h, const Z_Vector& p) {
    g_points.asked.push_back("building " + std::to_string(h) + " " + PointText(p));
    return true;
  };
  s.pointPassable = [](const Z_Vector& p) {
    g_points.asked.push_back("passable " + PointText(p));
    return true;
  };
  struct Case {
    bool surface, ground;
    const char* point;  // nullptr: a miss
  };
  // The surface wins over the terrain under it; the terrain point takes the
  // terrain's height, not the ray hit's; a ray meeting neither is a miss.
  const Case cases[] = {
      {true, true, "10 20 5"},
      {true, false, "10 20 5"},
      {false, true, "11 21 7"},
      {false, false, nullptr},
  };
  GameMouse::MouseMoved(400, 300);
  for (const Case& c : cases) {
    // Replacing the whole record also empties asked, so each case is compared with its own
    // questions alone.
    g_points = CommandPointFakes{c.surface, c.ground, {}};
    Z_Vector at{9, 9, 9, 0};
    const bool hit = GameMouse::CommandPoint(at);
    const std::string expect = c.point ? c.point : "0 0 0";
    EXPECT_EQ(hit, c.point != nullptr) << expect;
    EXPECT_EQ(PointText(at), expect);
    EXPECT_EQ(at.w, 1.0f) << expect;
    // The three questions are put in this order because asked is compared as an ordered list. Each
    // must work out the command point again from the current pointer.
    EXPECT_EQ(GameMouse::IsReachableByUnit(ObjectHandle(3)), hit);
    EXPECT_EQ(GameMouse::IsReachableFromBuilding(ObjectHandle(4)), hit);
    EXPECT_EQ(GameMouse::IsCursorPointPassable(), hit);
    // A miss asks the path finder nothing: the zero point is no place to go.
    const std::vector<std::string> asked =
        c.point ? std::vector<std::string>{"unit 3 " + expect, "building 4 " + expect, "passable " + expect}
                : std::vector<std::string>{};
    EXPECT_EQ(g_points.asked, asked);
  }
  // The path finder's refusal is the answer.
  g_points = CommandPointFakes{false, true, {}};
  // The point is a hit here, so the false answer comes from the path finder and not from a miss.
  s.reachableByUnit = [](ObjectHandle, const Z_Vector&) { return false; };
  EXPECT_FALSE(GameMouse::IsReachableByUnit(ObjectHandle(3)));
}

TEST_F(GameMouseTest, EachPickAsksItsOwnManagerAlongTheCursorRay) {
  GameMouse::Services& s = GameMouse::services;
  static GameMouse::Ray seen;
  // The comma stores the ray and then returns the handle. The four handles differ so that a pick
  // sent to the wrong manager shows up in the result.
  s.pickGhost = [](const GameMouse::Ray& r) { return seen = r, ObjectHandle(71); };
  s.pickBuildingVisual = [](const GameMouse::Ray& r) { return seen = r, ObjectHandle(72); };
  s.pickObject = [](const GameMouse::Ray& r) { return seen = r, ObjectHandle(73); };
  s.pickObjectVisual = [](const GameMouse::Ray& r) { return seen = r, ObjectHandle(74); };
  struct Case {
    ObjectHandle (*pick)();
    ObjectHandle expected;
  };
  const Case cases[] = {{&GameMouse::PickGhost, 71},
                        {&GameMouse::PickBuildingVisual, 72},
                        {&GameMouse::PickObject, 73},
                        {&GameMouse::PickObjectVisual, 74}};
  GameMouse::MouseMoved(250, 150);
  GameMouse::Ray cursor;
  ASSERT_TRUE(GameMouse::GetRayAt(250, 150, cursor));
  for (const Case& c : cases) {
    // Cleared before each pick, so the ray of the previous one cannot satisfy the direction
    // checks.
    seen = GameMouse::Ray{};
    EXPECT_EQ(c.pick(), c.expected);
    EXPECT_FLOAT_EQ(seen.direction.x, cursor.direction.x) << c.expected;
    EXPECT_FLOAT_EQ(seen.direction.y, cursor.direction.y) << c.expected;
    EXPECT_FLOAT_EQ(seen.direction.z, cursor.direction.z) << c.expected;
  }
  // Without its manager a pick finds nothing.
  s.pickGhost = nullptr;
  // An empty service must be noticed before it is called.
  EXPECT_EQ(GameMouse::PickGhost(), object_handle::kNone);
}

TEST_F(GameMouseTest, ADragHoversAndSelectsTheLastObjectInsideWhenNoUnitOrBuildingIs) {
  // Kept and put back at the end, because the fixture's TearDown does not restore these services.
  const SelectionManager::Services saved = SelectionManager::services;
  SelectionManager::services.objectSelectableBy = [](ObjectHandle, int32_t) { return true; };
  // Static so that the lambda below can read it without a capture; the test changes it halfway to
  // put a building inside the box.
  static ObjectHandle building = object_handle::kNone;
  building = object_handle::kNone;
  // Answers for a rectangle with some width only, so an empty box finds no object.
  GameMouse::services.lastObjectInRect = [](const GameMouse::Rect& r) {
    return r.right > r.left ? ObjectHandle(0x500) : object_handle::kNone;
  };
  GameMouse::services.lastBuildingInRect = [](const GameMouse::Rect&) { return building; };

  Press(100, 100);
  Move(200, 200);
  ASSERT_TRUE(GameMouse::IsDragging());
  // The object is already hovered while the button is held, before the release selects it.
  EXPECT_EQ(SelectionManager::HoveredObject(), ObjectHandle(0x500));
  Release(200, 200);
  EXPECT_EQ(SelectionManager::SelectedObject(), ObjectHandle(0x500));
  EXPECT_EQ(SelectionManager::SelectedBuilding(), object_handle::kNone);

  // A building inside wins over the object.
  building = ObjectHandle(0x400);
  g_mouseNow += 1000;
  Press(100, 100);
  Move(200, 200);
  Release(200, 200);
  EXPECT_EQ(SelectionManager::SelectedBuilding(), ObjectHandle(0x400));
  // The object is still inside the box, and was selected by the first drag. Choosing the building
  // must leave it unselected.
  EXPECT_EQ(SelectionManager::SelectedObject(), object_handle::kNone);
  SelectionManager::services = saved;
}

// The cursor over the interface strip at the bottom: the selection grid
// (x < 100), a hero portrait (100..199) and the minimap (200..299), each by
// the mode; elsewhere on the strip shape 0. "keep" is a case where the rule
// leaves the cursor as it was (shown by the shape 33 set beforehand).
struct OverFakes {
  ObjectHandle gridUnit = object_handle::kNone, heroUnit = object_handle::kNone, accepted = object_handle::kNone;
  bool mapped = true, pointOk = false, gear = true, onHero = false, queued = false;
};
OverFakes g_over;
int g_checker = 0;

TEST_F(GameMouseTest, TheCursorOverTheGridThePortraitsAndTheMinimap) {
  constexpr ObjectHandle kUnit = 21, kHero = 22;
  constexpr ObjectHandle kCatapultBuilding = 23 | (object_handle::kBuilding << object_handle::kKindShift);
  // Marks a case where the shape must not change. -1 is not used as a shape in the table, so it
  // cannot be mistaken for an expected one.
  constexpr int32_t kKeep = -1;
  GameMouse::Services& s = GameMouse::services;
  s.gridSlotAt = [](int32_t x, int32_t, ObjectHandle& unit) {
    unit = g_over.gridUnit;
    return x < 100;
  };
  s.heroPortraitAt = [](int32_t x, int32_t, int32_t& type, ObjectHandle& unit) {
    type = 12, unit = g_over.heroUnit;
    return x >= 100 && x < 200;
  };
  s.minimapAt = [](int32_t x, int32_t, bool& mapped, Z_Vector& point) {
    mapped = g_over.mapped;
    point = Z_Vector{float(x), 0.0f, 0.0f, 1.0f};
    return x >= 200 && x < 300;
  };
  GameMouse::World& w = GameMouse::world;
  w = {};
  // Answers -1 for anything but the test's own checker, or when the case has no gear. The minimap
  // case without gear expects that to end the aim and return to mode 0.
  w.gearType = [](const void* c) { return c == &g_checker && g_over.gear ? 5 : -1; };
  // An empty slot would match too, since accepted is also kNone by default. The empty cases keep
  // the old cursor all the same, so the slot must be found empty before this answer is used.
  w.gearAccepts = [](const void*, ObjectHandle h) { return h == g_over.accepted; };
  w.gearAcceptsPoint = [](const void*, const Z_Vector&) { return g_over.pointOk; };
  w.spellValidTarget = [](int32_t, const Z_Vector&) { return g_over.pointOk; };
  // Needs spell 4, portrait type 12 and the case's flag together, so a wrong spell or type passed
  // by the mouse gives shape 32 instead of 35.
  w.spellOnHero = [](int32_t spell, int32_t type) { return spell == 4 && type == 12 && g_over.onHero; };
  w.peekModifier = [](uint8_t) { return uint8_t(g_over.queued ? 0x0C : 0); };
  // The catapult mode lasts while its catapult building stays selected.
  w.building = [](ObjectHandle h, GameMouse::BuildingFacts& f) {
    f = GameMouse::BuildingFacts{};
    f.hasCatapult = true;
    return h == kCatapultBuilding;
  };
  SelectionManager::Init();
  SelectionManager::services = {};
  SelectionManager::services.unitInWorld = [](ObjectHandle) { return true; };

  struct Case {
    const char* name;
    int32_t mode;  // 9 and 12 through their targeting
    int x;
    OverFakes facts;
    bool selected;  // a unit in the local and lockstep selections
    int32_t shape;  // kKeep: as it was
    int32_t modeAfter;
  };
  OverFakes accepted;
  accepted.gridUnit = accepted.heroUnit = accepted.accepted = kUnit;
  OverFakes refused;
  refused.gridUnit = refused.heroUnit = kUnit;
  OverFakes empty;
  OverFakes ok;
  ok.pointOk = true;
  // A copy of ok, so the gear would accept the point. Only mapped = false can cause the refusal.
  OverFakes offMap = ok;
  offMap.mapped = false;
  OverFakes noGear;
  noGear.gear = false;
  OverFakes hero;
  hero.onHero = true;
  OverFakes queued;
  queued.queued = true;
  // Neighbouring rows mostly differ in one fact. Shape 25 on the minimap, for example, needs both
  // a selected unit and the queue modifier, and the rows around it take away one of the two.
  const Case cases[] = {
      {"grid, gear on an accepted unit", 9, 50, accepted, false, 34, 9},
      {"grid, gear on an empty slot", 9, 50, empty, false, kKeep, 9},
      {"grid, gear on a refused unit goes on", 9, 50, refused, false, 0, 9},
      {"grid, guard on a unit", 2, 50, refused, true, 24, 2},
      {"grid, guard on an empty slot", 2, 50, empty, true, kKeep, 2},
      {"grid, another mode", 4, 50, accepted, false, 0, 4},
      {"portrait, gear on the hero", 9, 150, accepted, false, 34, 9},
      {"portrait, gear when the hero is gone", 9, 150, empty, false, kKeep, 9},
      {"portrait, a spell on a hero", 12, 150, hero, false, 35, 12},
      {"portrait, a spell that cannot", 12, 150, empty, false, 32, 12},
      {"minimap, guard", 2, 250, empty, true, 24, 2},
      {"minimap, patrol", 3, 250, empty, false, 26, 3},
      {"minimap, signal 5", 5, 250, empty, false, 31, 5},
      {"minimap, signal 6", 6, 250, empty, false, 30, 6},
      {"minimap, catapult", 7, 250, empty, false, 38, 7},
      {"minimap, gear on the point", 9, 250, ok, false, 34, 9},
      {"minimap, gear refused", 9, 250, empty, false, 32, 9},
      {"minimap, gear off the map", 9, 250, offMap, false, 32, 9},
      {"minimap, a checker without gear ends the aim", 9, 250, noGear, false, 0, 0},
      {"minimap, a spell on the point", 12, 250, ok, false, 35, 12},
      {"minimap, a spell refused", 12, 250, empty, false, 32, 12},
      {"minimap, nothing selected", 0, 250, queued, false, 0, 0},
      {"minimap, units that would queue", 0, 250, queued, true, 25, 0},
      {"minimap, units that would replace", 0, 250, empty, true, 0, 0},
      {"elsewhere on the strip", 9, 500, accepted, false, 0, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_over = c.facts;
    SelectionManager::DeselectAllUnits();
    SelectionManager::Reset();
    if (c.selected) {
      SelectionManager::SelectUnit(kHero, false);
      // The rules look at the local selection and the lockstep one, so the unit is put in both.
      SelectionManager::AddToPlayerSelection(0, kHero);
    }
    // Selected before the mode is set, since the mode would end in the first frame without it.
    if (c.mode == 7) SelectionManager::SelectBuilding(kCatapultBuilding);
    GameMouse::ResetMode();
    // Modes 9 and 12 carry a checker or a spell, which SetMode does not receive, so they have to
    // begin through their own calls.
    if (c.mode == 9) GameMouse::BeginAbilityTargeting(&g_checker);
    else if (c.mode == 12) GameMouse::BeginSpellTargeting(4);
    else if (c.mode != 0) GameMouse::SetMode(c.mode);
    GameMouse::MouseMoved(c.x, 590);
    // Set after the mode, because beginning a targeting sets a cursor of its own. Shape 33 is not
    // the expected shape of any row, so finding it after the frame means the rule left the cursor
    // alone.
    GameMouse::Cursors().SetShape(33, true);
    Frame();
    EXPECT_EQ(GameMouse::Cursors().Shape(), c.shape == kKeep ? 33 : c.shape);
    EXPECT_EQ(GameMouse::Mode(), c.modeAfter);
  }
  GameMouse::ResetMode();
  w = {};
  SelectionManager::Shutdown();
  SelectionManager::services = {};
}

TEST(CursorSetShapes, TablesSidesAndTheSpecialShapes) {
  CursorSet::ShapeContext none;
  struct Case {
    int32_t shape, side, index;
  };
  // The same shape has a different index on each side. On side 1 shape 10 gives 54 and on side 2
  // shape 12 gives 22, the indices of shape 0 there.
  const Case cases[] = {
      {1, 2, 28},  {1, 1, 61},  {8, 2, 31},   {8, 1, 64},  {33, 2, 22}, {33, 1, 7},  {25, 2, 78}, {25, 1, 4},
      {19, 2, 70}, {39, 1, 73}, {37, 2, 16},  {40, 1, 55}, {0, 2, 22},  {0, 1, 54},  {10, 1, 54}, {12, 2, 22},
      {34, 1, 2},  {35, 2, 0},  {35, 1, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CursorSet::IndexForShape(c.shape, c.side, none), c.index) << c.shape << " side " << c.side;

  // The gear's and the spell's own cursors; an index outside 0..98 counts as none.
  CursorSet::ShapeContext records;
  records.gearCursor = 40;
  records.spellCursor = 41;
  EXPECT_EQ(CursorSet::IndexForShape(34, 1, records), 40);
  EXPECT_EQ(CursorSet::IndexForShape(35, 2, records), 41);
  // Both are past 98, so they are ignored and the fallback is used: 2 for the gear, as with no
  // record. The spell's fallback depends on pointPassable; with it set the result is shape 0's
  // index, 22 or 54, in place of 0 or 1.
  records.gearCursor = 99;
  records.spellCursor = 120;
  records.pointPassable = true;
  EXPECT_EQ(CursorSet::IndexForShape(34, 1, records), 2);
  EXPECT_EQ(CursorSet::IndexForShape(35, 2, records), 22);
  EXPECT_EQ(CursorSet::IndexForShape(35, 1, records), 54);
}

TEST(CursorSetShapes, TheMiddleDragCursorPointsAtTheSectorOfTheDrag) {
  // dragX, dragY: press minus pointer in screen pixels (y grows down).
  struct Case {
    float dx, dy;
    int32_t shape;
  };
  // The shapes run clockwise from 1 at the upper left, as in the edge rows. For (10, 10) the press
  // is right of and below the pointer, so the pointer went up and left and shape 1 is expected.
  const Case cases[] = {
      {0, 10, 2},   // pointer straight above the press
      {0, -10, 6},  // straight below
      {0, 0, 2},    // on the press point: no angle, "up"
      {10, 10, 1},  {10, 0, 8}, {10, -10, 7}, {-10, -10, 5}, {-10, 0, 4}, {-10, 10, 3},
      // The sector borders: 22.5 degrees opens shape 1; just below stays 2.
      {0.4143f, 1.0f, 1}, {0.4141f, 1.0f, 2},
  };
  for (const Case& c : cases) {
    CursorSet::ShapeContext drag;
    drag.dragX = c.dx;
    drag.dragY = c.dy;
    // Compared with the index of the matching scroll shape, so the test holds even if the cursor
    // tables change.
    EXPECT_EQ(CursorSet::IndexForShape(9, 1, drag), CursorSet::IndexForShape(c.shape, 1, CursorSet::ShapeContext{}))
        << c.dx << "," << c.dy;
  }
}

TEST(CursorSetShapes, AnEmptyIndexDrawsNothing) {
  CursorSet set;
  // The call reports failure because there is no cursor for the index, yet the shape is
  // remembered, so Shape and Current can disagree and a caller must allow for a null cursor.
  EXPECT_FALSE(set.SetShape(33));
  EXPECT_EQ(set.Current(), nullptr);
  EXPECT_EQ(set.Shape(), 33);
  set.Draw();  // nothing to draw, nothing drawn
}

TEST(GameMouseInit, FailsWithoutACurrentCursor) {
  // No database: no cursor record, so no cursor for shape 0.
  EXPECT_FALSE(GameMouse::Init());
  EXPECT_FALSE(GameMouse::Cursors().IsLoaded() && GameMouse::Cursors().Current());
  // Shutting down has to work after an Init that failed.
  GameMouse::Shutdown();
}

}  // namespace
