// Building placement by mouse over recording hooks: the square footprint,
// key and drag turns, valid and invalid placing clicks in both layouts, the
// construct command's pose, the builder and observer rules, each way of
// ending, what is drawn while invalid, and the footprint cells against the
// validator's blocked bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "control/GameMouse.h"
#include "control/ScriptCamera.h"
#include "control/SelectionManager.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "render/Z_ProjectionParameters.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_Viewport.h"

namespace {

// Drives building placement through the mouse with scripted hooks and compares what those hooks
// recorded. The answers a test wants (valid spot, builder, ground point, clock) go into the global
// g_place, because the hook lambdas capture nothing, and the calls placement makes come back as
// text in calls. The fixture installs the hooks and selects a builder. A test then begins a
// placement, changes an answer or the pointer, and runs a frame so that GameMouse takes the change
// in before the checks.
struct PlaceFakes {
  std::vector<std::string> calls;
  bool modelLoads = true;
  bool spotValid = true;
  bool builder = true;      // a selected own unit that builds
  bool reachable = true;
  Z_Vector ground{40.0f, 50.0f, 0.0f, 1.0f};
  Z_Vector snapTo{0.0f, 0.0f, 0.0f, 0.0f};  // w 1: the validator snaps here
  uint32_t now = 1000;
  bool alternate = false;
  Z_Vector constructAt{};
  Z_Quaternion constructRotation;
  int32_t constructType = -1;
  uint8_t constructKeys = 0;
  bool constructShift = false;
  uint32_t blocked[4] = {};
};
PlaceFakes g_place;

constexpr ObjectHandle kBuilderUnit = 7;

// Holds no data of its own: GameMouse, SelectionManager and ScriptCamera keep global state, so
// SetUp and TearDown must put each of them back for the next test.
class Placement : public testing::Test {
 protected:
  void SetUp() override {
    g_place = PlaceFakes{};
    Z_Viewport viewport;
    viewport.Set(0, 0, 800, 600);
    Z_Rasterizer::SetViewport(viewport);
    Z_Rasterizer::SetProjectionMatrix(Z_ProjectionParameters{});
    Z_Rasterizer::SetViewMatrix({30.0f, 0.0f, 40.0f, 1.0f}, {30.0f, 30.0f, 0.0f, 1.0f}, {0, 0, 1, 1});
    GameMouse::Services& s = GameMouse::services;
    s = {};
    s.screenSize = [](int& w, int& h) { w = 800, h = 600; };
    s.tickCount = [] { return g_place.now; };
    s.alternateButtons = [] { return g_place.alternate; };
    s.overInterface = [](int32_t, int32_t) { return false; };
    s.groundPoint = [](const GameMouse::Ray&, Z_Vector& out) {
      out = g_place.ground;
      return true;
    };
    s.reachableByUnit = [](ObjectHandle, const Z_Vector&) { return g_place.reachable; };
    GameMouse::world = {};
    // Knows one unit, the selected builder of player 0. Clearing g_place.builder leaves that unit
    // selected and takes away its ability to build.
    GameMouse::world.unit = [](ObjectHandle h, GameMouse::UnitFacts& f) {
      if (h != kBuilderUnit) return false;
      f.owner = 0;
      f.canConstruct = g_place.builder;
      return true;
    };
    GameMouse::feedback = {};
    GameMouse::feedback.speech = [](int32_t event, ObjectHandle) {
      g_place.calls.push_back("speech " + std::to_string(event));
      return true;
    };
    GameMouse::orders = {};
    GameMouse::orders.construct = [](uint8_t keys, bool shift, int32_t type, const Z_Vector& at, const Z_Quaternion& q) {
      g_place.calls.push_back("construct");
      g_place.constructKeys = keys, g_place.constructShift = shift, g_place.constructType = type;
      g_place.constructAt = at, g_place.constructRotation = q;
    };
    GameMouse::PlacementHooks& h = GameMouse::placementHooks;
    h = {};
    // The extents are filled in even when the load is to fail, so a refused placement must come
    // from the return value and not from a zero size.
    h.loadGhost = [](int32_t, float& x, float& y) {
      x = 3.0f, y = 4.5f;
      return g_place.modelLoads;
    };
    h.releaseGhost = [] { g_place.calls.push_back("release"); };
    h.showAids = [](int32_t type, bool show) { g_place.calls.push_back((show ? "aids on " : "aids off ") + std::to_string(type)); };
    // A snap is answered before spotValid is read, so a test that sets snapTo gets a valid spot
    // whatever spotValid says. The point is passed by reference, which is how the snapped x and y
    // travel back.
    h.validate = [](int32_t, Z_Vector& at, float, const Z_Vector&) {
      if (g_place.snapTo.w == 1.0f) {
        at.x = g_place.snapTo.x, at.y = g_place.snapTo.y;
        return true;
      }
      return g_place.spotValid;
    };
    // The grid covers columns 20 to 29 and rows 30 to 39. Its 100 bits fit in the four 32-bit
    // words of blocked, and a test marks a cell by setting a bit there.
    h.blockedCells = [](GameMouse::PlacementGrid& out) {
      out.bits = g_place.blocked;
      out.bitCount = 100;
      out.width = out.height = 10;
      out.originX = 20, out.originY = 30;
      return true;
    };
    h.clearSiteGhosts = [] { g_place.calls.push_back("site ghosts off"); };
    h.constructionOrdered = [](int32_t type, const Z_Vector& at, const Z_Quaternion&) {
      g_place.calls.push_back("ghost " + std::to_string(type) + " at " + std::to_string(int(at.x)));
    };
    h.terrainHeight = [](float, float) { return 2.0f; };
    // Opacity is recorded in whole tenths, so 0.5 reads as "draw ghost 5".
    h.drawGhost = [](const Z_Vector&, float, float opacity) {
      g_place.calls.push_back("draw ghost " + std::to_string(int(opacity * 10)));
    };
    h.drawFootprint = [](const Z_Vector&, float, float w, float) {
      g_place.calls.push_back("draw footprint " + std::to_string(int(w)));
    };
    SelectionManager::Init();
    SelectionManager::services = {};
    SelectionManager::services.unitInWorld = [](ObjectHandle) { return true; };
    // The builder has to be selected after unitInWorld is in place. It is this selection whose
    // cursor rule moves and validates the ghost in each frame.
    SelectionManager::SelectUnit(kBuilderUnit, false);
    GameMouse::ResetState();
    // The pointer starts in the middle of the screen, clear of the edge band, so a test sees edge
    // scrolling only if it moves the pointer there itself.
    GameMouse::MouseMoved(400, 300);
    // A test may leave the script camera on and TearDown does not touch it, so it is switched off
    // here.
    ScriptCamera::Instance().enabled = 0;
  }
  void TearDown() override {
    // The reset runs while the recording hooks are still installed; clearing them first would
    // change what it finds when it ends a placement that a test left open.
    GameMouse::ResetState();
    GameMouse::placementHooks = {};
    GameMouse::services = {};
    GameMouse::world = {};
    GameMouse::orders = {};
    GameMouse::feedback = {};
    SelectionManager::Shutdown();
    SelectionManager::services = {};
  }
  // The clock moves before the update, so the update sees ms of elapsed time. Key turning depends
  // on that step; the default of 16 is about one frame at 60 per second.
  static void Frame(uint32_t ms = 16) {
    g_place.now += ms;
    // The cursor rule of the selected unit moves and validates the ghost.
    GameMouse::Update(g_place.now);
  }
  // The button that places and turns: right in the default layout, left in the alternative one. No
  // update runs here, so the caller must follow with Frame, and a press and release without a
  // frame between them make a plain click.
  static void CommandButton(bool down, int x, int y, uint32_t modifiers = 0) {
    GameMouse::MouseMoved(x, y);
    if (g_place.alternate) down ? GameMouse::OnLeftButtonDown(x, y) : GameMouse::OnLeftButtonUp(x, y, modifiers);
    else down ? GameMouse::OnRightButtonDown(x, y) : GameMouse::OnRightButtonUp(x, y, modifiers);
  }
  // The opposite button to CommandButton: left by default, right in the alternative layout. It
  // sends the whole click and then updates once.
  static void CancelButton(int x, int y) {
    if (g_place.alternate) {
      GameMouse::OnRightButtonDown(x, y);
      GameMouse::OnRightButtonUp(x, y, 0);
    } else {
      GameMouse::OnLeftButtonDown(x, y);
      GameMouse::OnLeftButtonUp(x, y, 0);
    }
    g_place.now += 1000;  // never a double click
    GameMouse::Update(g_place.now);
  }
  static float Degrees(float radians) { return radians * 57.29578f; }
};

TEST_F(Placement, BeginningMakesTheFootprintSquareAndFailuresLeaveNone) {
  GameMouse::BeginBuildingPlacement(26);
  EXPECT_TRUE(GameMouse::IsPlacing());
  EXPECT_EQ(GameMouse::PlacementType(), 26);
  EXPECT_FLOAT_EQ(GameMouse::FootprintWidth(), 11.0f);  // 2 x (max(3, 4.5) + 1)
  GameMouse::CancelBuildingPlacement();
  // The first entry comes from beginning and the other three from cancelling, in this order: the
  // ghost model is released before the aids and the site ghosts go.
  EXPECT_EQ(g_place.calls, (std::vector<std::string>{"aids on 26", "release", "aids off 26", "site ghosts off"}));

  // A model that cannot be had (or an observer without a validator): no
  // placement, and a second cancel does nothing.
  g_place.calls.clear();
  g_place.modelLoads = false;
  GameMouse::BeginBuildingPlacement(26);
  EXPECT_FALSE(GameMouse::IsPlacing());
  EXPECT_EQ(GameMouse::PlacementType(), -1);
  GameMouse::CancelBuildingPlacement();
  // An empty list also shows that the aids are not switched on for a model that failed to load, so
  // there is nothing to undo.
  EXPECT_TRUE(g_place.calls.empty());
}

TEST_F(Placement, HoldingARotateKeyTurnsFasterAndStartsOverWhenPressedAgain) {
  GameMouse::BeginBuildingPlacement(26);
  Frame();
  GameMouse::SetRotateKey(true, true);
  // Fifty steps of 10 ms. About 22 degrees in half a second is an average near 44 degrees per
  // second, far above the starting speed, so the turn must have sped up while the key was held.
  for (int i = 0; i < 50; ++i) Frame(10);  // half a second
  const float half = Degrees(GameMouse::PlacementAngle());
  EXPECT_NEAR(half, 22.0f, 1.5f);
  GameMouse::SetRotateKey(false, true);
  Frame(10);
  // Exact equality: after the release a further frame may not add even a small turn.
  EXPECT_FLOAT_EQ(Degrees(GameMouse::PlacementAngle()), half);
  // Pressed again: 1 degree per second at first, the other way.
  GameMouse::SetRotateKey(true, false);
  Frame(10);
  // The expected step is 0.017 + 0.01 = 0.027 degrees, give or take 0.02. Had the speed carried
  // over from the first hold, 10 ms at even its average of 44 degrees per second would give 0.44
  // and fail.
  EXPECT_NEAR(Degrees(GameMouse::PlacementAngle()), half - 0.0017f * 10.0f - 0.01f, 0.02f);
}

TEST_F(Placement, DragTurnsAndPlacingClicksInBothLayouts) {
  for (bool alternate : {false, true}) {
    SCOPED_TRACE(alternate ? "alternative layout" : "default layout");
    g_place.alternate = alternate;
    // The first layout's pass leaves its calls and its last ground point behind, so the second
    // pass has to start from the same answers again.
    g_place.calls.clear();
    g_place.spotValid = true;
    g_place.ground = Z_Vector{40.0f, 50.0f, 0.0f, 1.0f};
    GameMouse::BeginBuildingPlacement(26);
    Frame();
    // The command button dragged across half the viewport: 1.5 turns, the
    // ghost standing where it was.
    CommandButton(true, 200, 300);
    Frame();
    EXPECT_TRUE(GameMouse::IsTurningGhostByDrag());
    EXPECT_FALSE(GameMouse::IsFreeForEdgeScroll());
    // The ground under the pointer changes during the drag on purpose. The ghost must stay at x
    // 40, because the pointer's movement now means turning and not moving.
    g_place.ground = Z_Vector{90.0f, 90.0f, 0.0f, 1.0f};
    GameMouse::MouseMoved(600, 300);
    Frame();
    // 400 of 800 pixels give 1.5 turns, so a full width is three. The angle is expected as about
    // 9.42 radians, not wrapped into a single turn.
    EXPECT_NEAR(GameMouse::PlacementAngle(), 1.5f * 6.2831853f, 1e-3f);
    EXPECT_FLOAT_EQ(GameMouse::PlacementPoint().x, 40.0f);
    // Released over an invalid spot: the turn is kept, placement goes on.
    g_place.spotValid = false;
    // This frame lets the validator refuse the spot before the button goes up, so the release
    // meets an invalid ghost.
    Frame();
    CommandButton(false, 600, 300);
    Frame();
    EXPECT_TRUE(GameMouse::IsPlacing());
    EXPECT_NEAR(GameMouse::PlacementAngle(), 1.5f * 6.2831853f, 1e-3f);
    EXPECT_EQ(std::count(g_place.calls.begin(), g_place.calls.end(), "construct"), 0);
    // Over a valid spot the release places it: the construct command with
    // the pose, the builder's speech, the planned ghost, the end.
    g_place.spotValid = true;
    g_place.ground = Z_Vector{60.0f, 70.0f, 0.0f, 1.0f};
    Frame();
    // A second passes so that this press at the same pixel cannot pair with the earlier one as a
    // double click.
    g_place.now += 1000;
    CommandButton(true, 600, 300);
    // Released at the pressed pixel with no frame between, so it counts as a placing click and
    // adds no turn. The modifier value 0x0C must arrive at the construct command as its shift
    // flag.
    CommandButton(false, 600, 300, 0x0C);
    Frame();
    EXPECT_FALSE(GameMouse::IsPlacing());
    // The calls have not been cleared since this layout began, so a count of one also covers the
    // refused release above.
    ASSERT_EQ(std::count(g_place.calls.begin(), g_place.calls.end(), "construct"), 1);
    EXPECT_EQ(g_place.constructType, 26);
    EXPECT_FLOAT_EQ(g_place.constructAt.x, 60.0f);
    EXPECT_FLOAT_EQ(g_place.constructAt.z, 2.0f);  // the terrain's height
    EXPECT_TRUE(g_place.constructShift);
    Z_Quaternion expected;
    // By the usual half-angle formula 1.5 turns give z = sin 270 = -1 and w = 0. Half a turn would
    // give z = +1, so the sign shows that the full angle reached the command.
    Z_Quaternion::FromAxisAngle(Z_Vector{0.0f, 0.0f, 1.0f, 0.0f}, expected, 1.5f * 6.2831853f);
    EXPECT_NEAR(g_place.constructRotation.z, expected.z, 1e-4f);
    EXPECT_NEAR(g_place.constructRotation.w, expected.w, 1e-4f);
    const auto speech = std::find(g_place.calls.begin(), g_place.calls.end(), "speech 1");
    EXPECT_NE(speech, g_place.calls.end());
    EXPECT_NE(std::find(g_place.calls.begin(), g_place.calls.end(), "ghost 26 at 60"), g_place.calls.end());
    g_place.now += 1000;
  }
}

TEST_F(Placement, EachWayOfEnding) {
  struct Way {
    const char* name;
    void (*end)();
  };
  // Each entry must lead to the same end state from a valid, running placement. The lambdas
  // capture nothing, so they convert to plain function pointers.
  const Way ways[] = {
      {"cancel", [] { GameMouse::CancelBuildingPlacement(); }},
      {"mode change", [] { GameMouse::SetMode(3); }},
      {"disable", [] {
         // The mouse is enabled again so that the next way can start a placement.
         GameMouse::Disable();
         GameMouse::Enable();
       }},
      {"default left click", [] { CancelButton(400, 300); }},
      {"alternative right click", [] {
         // The layout changes after the placement has begun; the loop sets it back before the next
         // way.
         g_place.alternate = true;
         CancelButton(400, 300);
       }},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    g_place.alternate = false;
    // The mode change leaves mode 3 behind, so each round returns to the ordinary mode first.
    GameMouse::ResetMode();
    GameMouse::BeginBuildingPlacement(5);
    Frame();
    ASSERT_TRUE(GameMouse::IsPlacing());
    w.end();
    EXPECT_FALSE(GameMouse::IsPlacing());
    EXPECT_EQ(GameMouse::PlacementType(), -1);
    EXPECT_FLOAT_EQ(GameMouse::PlacementAngle(), 0.0f);
  }
  EXPECT_EQ(std::count(g_place.calls.begin(), g_place.calls.end(), "construct"), 0);
}

TEST_F(Placement, WithoutABuilderTheSpotIsRefusedButTheBlockedCellsStillShow) {
  struct Case {
    bool builder, reachable, valid, expectValid;
  };
  // One case has all three conditions, and each of the others lacks exactly one, so a refusal can
  // be traced to that condition.
  for (const Case c : {Case{true, true, true, true}, Case{false, true, true, false}, Case{true, false, true, false},
                       Case{true, true, false, false}}) {
    g_place.builder = c.builder, g_place.reachable = c.reachable, g_place.spotValid = c.valid;
    g_place.blocked[0] = 0;
    GameMouse::BeginBuildingPlacement(5);
    // Set after the placement began, so the cell can be found blocked only if the frame below
    // fetched the grid. Bit 3 is column 20 + 3 = 23 in the first row, 30.
    g_place.blocked[0] = 1u << 3;
    Frame();
    EXPECT_EQ(GameMouse::PlacementValid(), c.expectValid);
    EXPECT_TRUE(GameMouse::DecalCellBlocked(23, 30)) << "the validator ran and its cells were taken";
    // The footprint is drawn either way; the ghost only while valid.
    g_place.calls.clear();
    GameMouse::DrawFootprintDecal();
    GameMouse::DrawGhost();
    // The 11 is the square's width, 2 x (4.5 + 1), and the 5 is an opacity of 0.5. The order
    // matters, because the whole list is compared.
    std::vector<std::string> drawn = {"draw footprint 11"};
    if (c.expectValid) drawn.push_back("draw ghost 5");
    EXPECT_EQ(g_place.calls, drawn);
    GameMouse::CancelBuildingPlacement();
  }
  // The script camera hides both.
  g_place.builder = g_place.reachable = g_place.spotValid = true;
  GameMouse::BeginBuildingPlacement(5);
  Frame();
  ScriptCamera::Instance().enabled = 1;
  g_place.calls.clear();
  GameMouse::DrawFootprintDecal();
  GameMouse::DrawGhost();
  EXPECT_TRUE(g_place.calls.empty());
}

TEST_F(Placement, TheValidatorMaySnapTheSpot) {
  GameMouse::BeginBuildingPlacement(5);
  g_place.snapTo = Z_Vector{44.0f, 55.0f, 0.0f, 1.0f};
  // The ground hook still answers (40, 50), so a point of (44, 55) can have come only from the
  // validator.
  Frame();
  EXPECT_TRUE(GameMouse::PlacementValid());
  EXPECT_FLOAT_EQ(GameMouse::PlacementPoint().x, 44.0f);
  EXPECT_FLOAT_EQ(GameMouse::PlacementPoint().y, 55.0f);
}

// Placing begun with the pointer in the edge band (a building key pressed
// while the view scrolls): the ghost follows the ground under the pointer as
// the view moves, the scroll cursor stays, and a placing click builds there.
// Over the interface at the edge the ghost is left where it was.
TEST_F(Placement, TheGhostFollowsThePointerWhileTheViewScrollsAtTheEdge) {
  // x = 0 at mid height is the left edge row, whose scroll cursor is shape 8.
  GameMouse::MouseMoved(0, 300);
  GameMouse::BeginBuildingPlacement(26);
  Frame();
  EXPECT_EQ(GameMouse::Cursors().Shape(), 8);
  EXPECT_FLOAT_EQ(GameMouse::PlacementPoint().x, 40.0f);
  EXPECT_FLOAT_EQ(GameMouse::PlacementPoint().y, 50.0f);
  EXPECT_TRUE(GameMouse::PlacementValid());
  g_place.ground = Z_Vector{35.0f, 52.0f, 0.0f, 1.0f};  // the view has moved
  Frame();
  EXPECT_FLOAT_EQ(GameMouse::PlacementPoint().x, 35.0f);
  g_place.spotValid = false;
  Frame();
  EXPECT_FALSE(GameMouse::PlacementValid());
  g_place.spotValid = true;
  Frame();
  g_place.now += 1000;
  CommandButton(true, 0, 300);
  CommandButton(false, 0, 300);
  Frame();
  EXPECT_EQ(std::count(g_place.calls.begin(), g_place.calls.end(), "construct"), 1);
  EXPECT_FLOAT_EQ(g_place.constructAt.x, 35.0f);

  GameMouse::services.overInterface = [](int32_t, int32_t) { return true; };
  GameMouse::BeginBuildingPlacement(26);
  g_place.ground = Z_Vector{70.0f, 80.0f, 0.0f, 1.0f};
  Frame();
  EXPECT_EQ(GameMouse::Cursors().Shape(), 8);
  // Neither the new ground's 70 nor the last placement's 35 may show up here: over the interface
  // the new ghost takes no ground point.
  EXPECT_FLOAT_EQ(GameMouse::PlacementPoint().x, 0.0f);
}

// The footprint's cells take the validator's bits; cells outside its grid on
// any side are free (never a negative or past-the-end bit).
TEST(PlacementGrid, DecalCellsFollowTheBlockedBits) {
  uint32_t bits[4] = {};
  GameMouse::PlacementGrid grid;
  grid.bits = bits;
  grid.bitCount = 100;
  grid.width = grid.height = 10;
  grid.originX = 20, grid.originY = 30;
  bits[0] = 1u << 5;           // (25, 30)
  bits[1] = 1u << (37 - 32);   // (27, 33)
  EXPECT_TRUE(GameMouse::DecalCellBlocked(grid, 25, 30));
  EXPECT_TRUE(GameMouse::DecalCellBlocked(grid, 27, 33));
  EXPECT_FALSE(GameMouse::DecalCellBlocked(grid, 26, 30));
  // Each side needs its own check. (19, 30) would give bit -1 and (25, 40) bit 105, while (30, 30)
  // would give bit 10, which is inside the range but belongs to cell (20, 31).
  for (const auto& [c, r] : {std::pair{19, 30}, std::pair{25, 29}, std::pair{30, 30}, std::pair{25, 40},
                             std::pair{-100000, -100000}, std::pair{2147483647, 30}})
    EXPECT_FALSE(GameMouse::DecalCellBlocked(grid, c, r)) << c << "," << r;
  // The flag comes before the bounds check: with it set, even (-5, -5) outside the grid is
  // blocked.
  grid.allBlocked = true;
  EXPECT_TRUE(GameMouse::DecalCellBlocked(grid, 26, 30));
  EXPECT_TRUE(GameMouse::DecalCellBlocked(grid, -5, -5));
}

}  // namespace
