// The game mouse over the battle with the shell's services: the pick ray
// through a pixel, and a frame's step with the mouse over a building (hover,
// click, box) and over an interface screen.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/PlayerManager.h"
#include "control/GameMouse.h"
#include "control/SelectionManager.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "database/GameParameters.h"
#include "game/GameMouseServices.h"
#include "net/GameCommands.h"
#include "units/UnitViewServices.h"
#include "net/TurnBuffer.h"
#include "render/Z_ProjectionParameters.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_Viewport.h"
#include "scene/SpatialIndexes.h"
#include "tests/buildings/BuildingFixture.h"
#include "tests/game/FireModelFixture.h"
#include "tools/kit/KitDatabase.h"

namespace {

Z_RenderContext* g_cursorContext = nullptr;

// One building type whose model has a pick box around local (0, 0, 1); the
// camera looks from (30, 0, 40) at (30, 30, 0) over 800 x 600 pixels.
class WorldCursorFrame : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(buildfix::LoadTypesForOnePlayer(1));
    Z_ModelData d = firefix::Model();
    Z_AttachmentPoint pick;
    pick.centre = Z_Vector{0.0f, 0.0f, 1.0f, 1.0f};
    pick.halfExtents = Z_Vector{1.0f, 1.0f, 1.0f, 0.0f};
    std::vector<std::vector<Z_AttachmentPoint>> sets(2);
    sets[1] = {pick};
    d.attachmentPoints.Sets() = sets;
    models.world.source.entries[0] = kit::WriteModel(d);
    g_cursorContext = &models.world.context;
    BuildingServices::Installed().renderContext = [] { return g_cursorContext; };
    ASSERT_TRUE(BuildingManager::Create());
    Z_Viewport viewport;
    viewport.Set(0, 0, 800, 600);
    Z_Rasterizer::SetViewport(viewport);
    Z_Rasterizer::SetProjectionMatrix(Z_ProjectionParameters{});
    Z_Rasterizer::SetViewMatrix({30.0f, 0.0f, 40.0f, 1.0f}, {30.0f, 30.0f, 0.0f, 1.0f}, {0, 0, 1, 1});
    GameMouseServices::Install();
    // 800 pixels wide: a drag starts 8 pixels from its press.
    GameMouse::services.screenSize = [](int& w, int& h) { w = 800, h = 600; };
    GameMouse::services.overInterface = [](int32_t, int32_t) { return false; };
    SelectionManager::CommandSink sink;
    sink.selectBuilding = &GameCommands::AddSelectBuildingCommand;
    sink.deselectBuilding = &GameCommands::AddDeselectBuildingCommand;
    SelectionManager::SetCommandSink(sink);
    // A plain click replaces the selection: the unit manager drops the building.
    UnitViewServices::Get().deselectBuilding = [] { SelectionManager::DeselectBuilding(false); };
    GameMouse::ResetState();
    SelectionManager::Reset();
  }
  void TearDown() override {
    GameMouse::ResetState();
    GameMouse::services = {};
    SelectionManager::services = {};
    SelectionManager::SetCommandSink({});
    SelectionManager::Reset();
    UnitViewServices::Reset();
    BuildingManager::Destroy();
    SpatialIndexes::FreeAll();
    BuildingServices::Clear();
    PlayerManager::DestroyPlayers();
    PlayerManager::parameters = nullptr;
    GameParameters::current = nullptr;
    Database::Instance().Clear();
  }
  static void Click(int x, int y) {
    GameMouse::LeftButton(true, x, y, 0, false);
    GameMouse::LeftButton(false, x, y, 0, false);
  }
  // A frame of the game mouse, a second later than the last (no double clicks).
  static void Frame() {
    static uint32_t now = 0;
    now += 1000;
    GameMouse::services.tickCount = [] { return now; };
    GameMouse::Update(now);
  }

  firefix::Models models{{}};
};

TEST_F(WorldCursorFrame, ThePickRayPassesThroughTheWorldPointItsPixelShows) {
  for (const Z_Vector& p : {Z_Vector{30, 30, 0, 1}, Z_Vector{22, 35, 3, 1}, Z_Vector{41, 18, -2, 1}}) {
    int x = 0, y = 0;
    Z_Rasterizer::WorldToScreen(p, x, y);
    GameMouse::Ray ray;
    ASSERT_TRUE(GameMouse::GetRayAt(x, y, ray));
    const Z_Vector origin = ray.origin, direction = ray.direction;
    EXPECT_NEAR(origin.x, 30.0f, 1e-4f);
    EXPECT_NEAR(origin.z, 40.0f, 1e-4f);
    EXPECT_NEAR(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z, 1.0f, 1e-4f);
    // The point's distance from the ray: within a pixel's width there.
    const float vx = p.x - origin.x, vy = p.y - origin.y, vz = p.z - origin.z;
    const float t = vx * direction.x + vy * direction.y + vz * direction.z;
    const float ex = vx - direction.x * t, ey = vy - direction.y * t, ez = vz - direction.z * t;
    EXPECT_LT(std::sqrt(ex * ex + ey * ey + ez * ez), 0.15f) << p.x << " " << p.y << " " << p.z;
  }
}

TEST_F(WorldCursorFrame, TheMouseHoversClicksAndBoxesBuildings) {
  Building* b = BuildingManager::CreateBuilding(0, 0, Z_Vector{30, 30, 0, 1}, Z_Quaternion(), true);
  ASSERT_TRUE(b && b->IsModelCreated());
  int x = 0, y = 0;
  Z_Rasterizer::WorldToScreen(Z_Vector{30, 30, 1, 1}, x, y);

  Frame();  // no mouse message yet: nothing found
  EXPECT_FALSE(b->IsHovered());
  GameMouse::MouseMoved(x, y);
  Frame();
  EXPECT_TRUE(b->IsHovered());
  EXPECT_EQ(GameMouse::LiveUnitUnderCursor(), object_handle::kNone);
  Z_Vector ground;
  EXPECT_FALSE(GameMouse::GroundPoint(ground));  // no terrain
  GameMouse::MouseMoved(x + 200, y);
  Frame();
  EXPECT_FALSE(b->IsHovered());

  TurnBuffer::Instance().Empty();
  Click(x, y);
  Frame();
  EXPECT_TRUE(b->IsSelected());
  // The game's selection follows through the select-building command.
  EXPECT_GT(TurnBuffer::Instance().used, 0u);
  TurnBuffer::Instance().Empty();
  Click(x + 200, y);  // a click on nothing drops it
  Frame();
  EXPECT_FALSE(b->IsSelected());

  // A box: hovered while held, selected when let go.
  GameMouse::LeftButton(true, x - 30, y - 30, 0, false);
  Frame();
  GameMouse::MouseMoved(x + 30, y + 30);
  Frame();
  EXPECT_TRUE(b->IsHovered());
  EXPECT_FALSE(b->IsSelected());
  GameMouse::LeftButton(false, x + 30, y + 30, 0, false);
  Frame();
  EXPECT_TRUE(b->IsSelected());

  // A press the interface took selects nothing in the world.
  Click(x + 200, y);
  Frame();
  GameMouse::LeftButton(true, x, y, 0, true);
  GameMouse::LeftButton(false, x, y, 0, true);
  Frame();
  EXPECT_FALSE(b->IsSelected());
}

}  // namespace

namespace {

TEST(GameMouseDeathTest, ABattleLoadWithoutCursorsEndsWithTheFatalText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // No database: no cursor record, no cursor for the first shape.
  EXPECT_DEATH(GameMouseServices::InitForBattle(), "Game Mouse could not be initialized.");
}

}  // namespace
