// Units crossing the demo bridge on the demo valley's real heights: the deck
// stands at the terrain's height where the battle places it, the path finder
// and the units read the same ground, and a unit steps from the bank onto the
// deck and off it again on the far bank, alone and in a group.
#include <gtest/gtest.h>

#include <vector>

#include "buildings/PlayerManager.h"
#include "foundation/Z_ByteReader.h"
#include "pathing/ConnectionSetManager.h"
#include "pathing/DynamicNeighborManager.h"
#include "pathing/PathingWorld.h"
#include "pathing/UnitGroup.h"
#include "pathing/WalkableSurfaceManager.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_Rasterizer.h"
#include "terrain/TerrainPool.h"
#include "terrain/Z_Terrain.h"
#include "tests/pathing/SurfaceTestSupport.h"
#include "tests/pathing/UnitMovementFixture.h"
#include "tools/kit/KitModelDemo.h"
#include "tools/kit/KitTerrain.h"

namespace {

using movement_test::P;

constexpr int32_t kPlayer = 1;
constexpr int kMaxTicks = 600;

class BridgeCrossing : public movement_test::MovementTest {
 protected:
  void SetUp() override {
    MovementTest::SetUp();
    // The terrain makes its layers' materials: the rasterizer's pools must exist.
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    static int window;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &window));
    ASSERT_TRUE(TerrainPool::Init(nullptr));
    const kit::TerrainDesc ground = kit::DemoTerrain();
    SetUpMap(surface_test::WalkRows(surface_test::DemoValleyWalkCells(ground), ground.CellsX(), ground.CellsY()),
             ground.cellSize);
    block_ = kit::BuildTerrainBlock(ground);
    Z_ByteReader in(block_.data(), block_.size());
    ASSERT_TRUE(terrain_.Load(in));
    PathingWorld::AttachTerrain(&terrain_);
    // As the game installs it: the units stand on the ground the paths are laid on.
    UnitServices::Get().terrainHeight = [](float x, float y) { return PathingWorld::TerrainHeight(x, y); };
    WalkableSurfaceManager::Reset();
    ConnectionSetManager::Init();
    DynamicNeighborManager::Init();
    WalkableSurfaceManager::InstallPathingHooks();
    const float h = kit::DemoTerrainHeight(kit::kDemoBridgeX, kit::kDemoBridgeY);
    ASSERT_NE(surface_test::PlaceDemoBridge(&h), nullptr);
    WalkableSurfaceManager::CreateConnectionSets();
    ASSERT_TRUE(UnitGroup::Init());
    PlayerManager::players[kPlayer].index = kPlayer;
    PlayerManager::players[kPlayer].groupMovementOption = 1;
  }
  void TearDown() override {
    PlayerManager::players[kPlayer].index = -1;
    UnitGroup::Shutdown();
    ConnectionSetManager::Reset();
    DynamicNeighborManager::Reset();
    WalkableSurfaceManager::Reset();
    PathingWorld::SetSurfaceFinder(nullptr);
    UnitServices::Get().terrainHeight = nullptr;
    MovementTest::TearDown();
    TerrainPool::Clear();
    Z_Rasterizer::Kill();
  }

  struct Walk {
    int onDeck = 0;        // units seen on the deck over the river
    int offDeckOver = 0;   // unit-ticks over the river off the deck
    int farBank = 0;       // units ending on the east bank
  };
  // Ticks the units' orders (and the groups) until all are idle.
  static Walk Run(const std::vector<Unit*>& units) {
    Walk w;
    std::vector<bool> seen(units.size(), false);
    for (int tick = 0; tick < kMaxTicks; ++tick) {
      movement_test::g_now += 100;
      bool busy = false;
      for (size_t i = 0; i < units.size(); ++i) {
        Unit& u = *units[i];
        if (u.orderController.GetFrontOrderType() == 0 && !u.orderController.GetFrontSuborder()) continue;
        busy = true;
        u.movedThisTick = 0;
        u.orderController.Update();
        if (u.movedThisTick) u.MoveBy(P(0, 0), u.steer.velocity);
        const Z_Vector& p = u.position;
        if (p.x > 30.0f && p.x < 35.0f) {
          // The deck stands 2.1 high there, the river bed far below.
          if (u.onWalkableSurface && p.z > 1.9f) seen[i] = true;
          else ++w.offDeckOver;
        }
      }
      UnitGroup::Update();
      if (!busy) break;
    }
    for (size_t i = 0; i < units.size(); ++i) {
      w.onDeck += seen[i] ? 1 : 0;
      if (units[i]->position.x > 40.0f) ++w.farBank;
    }
    return w;
  }

  std::vector<uint8_t> block_;
  Z_Terrain terrain_;
};

TEST_F(BridgeCrossing, AUnitOnAMoveOrderCrossesFromBankToBank) {
  Unit* u = Walker(24.0f, 26.0f);
  ASSERT_NE(u, nullptr);
  u->SetOwner(kPlayer);
  UnitOrderPool::IssueMoveAt(u, P(42.0f, 26.0f), 0, 0, 1, 0);
  const Walk w = Run({u});
  EXPECT_EQ(w.onDeck, 1);
  EXPECT_EQ(w.offDeckOver, 0);
  EXPECT_EQ(w.farBank, 1) << u->position.x << ", " << u->position.y;
  EXPECT_FALSE(u->onWalkableSurface);
}

TEST_F(BridgeCrossing, AGroupCrossesFromBankToBank) {
  std::vector<Unit*> units;
  for (float y : {25.0f, 27.0f})
    for (float x : {20.0f, 22.0f, 24.0f}) {
      Unit* u = Walker(x, y);
      ASSERT_NE(u, nullptr);
      u->SetOwner(kPlayer);
      units.push_back(u);
    }
  UnitGroup::Units().RemoveAll();
  for (Unit* u : units) UnitGroup::Units().Add(u);
  UnitGroup::MoveTo(P(45.0f, 26.0f), 1, 0, 1, 0);
  const Walk w = Run(units);
  EXPECT_EQ(w.onDeck, int(units.size()));
  EXPECT_EQ(w.offDeckOver, 0);
  // The member that falls behind on the narrow deck leaves the formation
  // and re-plans just past the deck's end: from the ground, not stranded.
  EXPECT_EQ(w.farBank, int(units.size()));
  for (Unit* u : units) EXPECT_FALSE(u->onWalkableSurface);
}

}  // namespace
