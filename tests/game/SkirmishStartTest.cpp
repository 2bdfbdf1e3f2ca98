// The skirmish start from the game setup: who fits the map, sides, relations,
// resources and the start units' spots.
#include "game/SkirmishStart.h"

#include <gtest/gtest.h>

#include "ObjectWorldFixture.h"
#include "buildings/PlayerManager.h"
#include "foundation/Z_Random.h"
#include "foundation/Z_BitGrid.h"
#include "foundation/Z_ByteReader.h"
#include "game/GameSetup.h"
#include "game/PathCategory.h"
#include "game/World.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_Rasterizer.h"
#include "terrain/Z_Terrain.h"
#include "tools/kit/KitTerrain.h"

namespace {

GameSetup SlotsOf(const std::vector<std::pair<uint32_t, uint32_t>>& kindsAndTeams) {
  GameSetup setup;
  setup.ResetSlots();
  for (size_t i = 0; i < kindsAndTeams.size(); ++i) {
    setup.slots[i].kind = kindsAndTeams[i].first;
    setup.slots[i].team = kindsAndTeams[i].second;
    setup.slots[i].occupied = kindsAndTeams[i].first == 3 ? 1 : 0;
    setup.slots[i].randomSide = 0;
  }
  return setup;
}

}  // namespace

TEST(SkirmishStart, PlayersFitTheMapsLimitWithoutCountingObservers) {
  const struct {
    std::vector<std::pair<uint32_t, uint32_t>> slots;
    uint32_t limit;
    bool fits;
  } cases[] = {
      {{{3, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}}, 8, false},  // nine on a map for eight
      {{{3, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}}, 8, true},
      {{{3, 0}, {1, 0}, {3, 9}, {3, 10}}, 2, true},  // observers on teams 9 and 10
      {{{3, 0}, {1, 0}, {3, 8}}, 2, false},
      {{{3, 0}, {0, 0}, {2, 0}}, 1, true},  // only kinds 1 and 3 play
  };
  for (const auto& c : cases) EXPECT_EQ(SkirmishStart::PlayersFit(SlotsOf(c.slots), c.limit), c.fits) << c.limit;
}

TEST(SkirmishStart, TeamZeroIsEnemiesAndASharedTeamIsAllied) {
  GameSetup setup = SlotsOf({{3, 0}, {1, 0}, {1, 3}, {1, 3}, {1, 5}});
  PlayerManager::Reset();
  Z_Random random;
  SkirmishStart::ResolveSlots(setup, random);
  SkirmishStart::CreatePlayers(setup);
  // Relations left from an earlier battle are cleared.
  PlayerManager::SetAlliedWith(0, 1);
  PlayerManager::SetNeutralWith(0, 1);
  SkirmishStart::SetPlayerRelations(setup);
  EXPECT_TRUE(PlayerManager::AreEnemies(0, 1));
  EXPECT_EQ(PlayerManager::players[0].neutralMask, 0u);
  EXPECT_TRUE(PlayerManager::AreAllied(2, 3));
  EXPECT_EQ(PlayerManager::players[2].neutralMask, 1u << 3);
  EXPECT_EQ(PlayerManager::players[3].allianceMask, 1u << 2);
  EXPECT_TRUE(PlayerManager::AreEnemies(3, 4));
  EXPECT_TRUE(PlayerManager::AreEnemies(0, 2));
  PlayerManager::Reset();
}

TEST(SkirmishStart, RandomSidesComeFromTheSynchronisedGeneratorAlone) {
  auto sides = [](uint32_t seed) {
    GameSetup setup = SlotsOf({{3, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}});
    for (int i = 0; i < 8; ++i) setup.slots[i].randomSide = i != 2;
    setup.slots[2].side = 2;
    Z_Random random;
    random.Seed(seed);
    SkirmishStart::ResolveSlots(setup, random);
    std::vector<uint32_t> out;
    for (int i = 0; i < 8; ++i) out.push_back(setup.slots[i].side);
    EXPECT_EQ(setup.slots[1].occupied, 1) << "a computer slot plays";
    return out;
  };
  EXPECT_EQ(sides(77), sides(77));
  bool one = false, two = false, differs = false;
  for (uint32_t seed = 1; seed < 40; ++seed) {
    const std::vector<uint32_t> s = sides(seed);
    EXPECT_EQ(s[2], 2u) << "a chosen side stays";
    for (uint32_t side : s) {
      one = one || side == 1;
      two = two || side == 2;
    }
    differs = differs || s != sides(seed + 1000);
  }
  EXPECT_TRUE(one && two);
  EXPECT_TRUE(differs);
}

TEST(SkirmishStart, ResourcesByVictoryConditionAndLevel) {
  const SkirmishStart::Table& t = SkirmishStart::table;
  for (uint32_t level : {0u, 1u, 2u}) {
    const SkirmishStart::Resources two = SkirmishStart::ChooseResources(2, level);
    EXPECT_EQ(two.food, t.conditionTwoFood[level]);
    EXPECT_EQ(two.ore, t.conditionTwoOre[level]);
    EXPECT_FALSE(two.scaleObjects);
    const SkirmishStart::Resources other = SkirmishStart::ChooseResources(1, level);
    EXPECT_EQ(other.food, t.food[level]);
    EXPECT_EQ(other.ore, t.ore[level]);
    EXPECT_TRUE(other.scaleObjects);
    EXPECT_EQ(other.factors[0], t.factorKind0[level]);
    EXPECT_EQ(other.factors[1], t.factorKind1[level]);
  }
}

class SkirmishResources : public objfix::ObjectWorld {};

TEST_F(SkirmishResources, ResourceObjectsAreScaledAndRounded) {
  Object* deposit = Make(objfix::kDeposit);
  Object* rock = Make(objfix::kRock);
  ASSERT_TRUE(deposit && rock);
  deposit->SetContainedResource(101.0f);
  SkirmishStart::Resources r;
  r.scaleObjects = true;
  r.factors[0] = 1.5f;  // 151.5 + 0.5 truncates to 152
  r.factors[1] = 7.0f;
  SkirmishStart::ScaleResourceObjects(manager(), r);
  EXPECT_EQ(deposit->GetContainedResource(), 152.0f);
  EXPECT_EQ(rock->GetContainedResource(), 0.0f);
  r.factors[0] = 0.333f;  // 50.616 + 0.5 truncates to 51
  SkirmishStart::ScaleResourceObjects(manager(), r);
  EXPECT_EQ(deposit->GetContainedResource(), 51.0f);
}

namespace {

int g_startWindow;

// The demo terrain (64 x 64) under a world of its own, on the recording device
// (the terrain's layers make materials).
class StartUnits : public testing::Test {
 protected:
  void SetUp() override {
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &g_startWindow));
    const std::vector<uint8_t> bytes = kit::BuildTerrainBlock(kit::DemoTerrain());
    Z_ByteReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(terrain.Load(in));
    world.AttachTerrain(&terrain);
    SkirmishStart::Clear();
    PlayerManager::Reset();
  }
  void TearDown() override {
    world.AttachTerrain(nullptr);
    world.pathCategories.clear();
    SkirmishStart::Clear();
    PlayerManager::Reset();
    terrain.Free();
    Z_Rasterizer::Kill();
  }
  Z_Terrain terrain;
  World world;
};

}  // namespace

TEST_F(StartUnits, EachSideGetsItsUnitsOnFreeSpotsAndObserversAreDefeated) {
  GameSetup setup = SlotsOf({{3, 0}, {1, 0}, {3, 10}});
  setup.slots[0].side = 1;
  setup.slots[1].side = 2;
  for (const Z_Vector& at : {Z_Vector{16, 32, 0, 1}, Z_Vector{48, 32, 0, 1}, Z_Vector{32, 10, 0, 1}}) {
    World::MapPlayer p;
    p.vector = at;
    world.players.push_back(p);
  }
  SkirmishStart::AssignStartLocations(setup, world);
  EXPECT_TRUE(world.players.empty()) << "the start-location table is freed";
  Z_Random random;
  SkirmishStart::ResolveSlots(setup, random);
  SkirmishStart::CreatePlayers(setup);
  SkirmishStart::Resources r;
  r.food = 700;
  r.ore = 300;
  SkirmishStart::GiveStartUnits(setup, r, world);

  EXPECT_EQ(PlayerManager::players[2].defeated, 1);
  EXPECT_EQ(PlayerManager::players[2].food, 0.0f);
  EXPECT_EQ(PlayerManager::players[1].food, 700.0f);
  EXPECT_EQ(PlayerManager::players[1].ore, 300.0f);
  std::vector<int32_t> types[3];
  for (const SkirmishStart::StartUnit& u : SkirmishStart::startUnits) {
    types[u.player].push_back(u.type);
    const PlayerRecord& p = PlayerManager::players[u.player];
    const float dx = u.x - p.startX, dy = u.y - p.startY;
    EXPECT_LE(dx * dx + dy * dy, 35.0f * 35.0f);
    EXPECT_EQ(u.z, terrain.GetHeight(u.x, u.y));
    for (const SkirmishStart::StartUnit& other : SkirmishStart::startUnits) {
      if (&other == &u) continue;
      EXPECT_GE((other.x - u.x) * (other.x - u.x) + (other.y - u.y) * (other.y - u.y), 4.0f - 1e-3f);
    }
  }
  EXPECT_EQ(types[0], (std::vector<int32_t>{39, 39, 39, 39}));
  EXPECT_EQ(types[1], (std::vector<int32_t>{40, 40, 40, 40, 50}));
  EXPECT_TRUE(types[2].empty());
  EXPECT_EQ(SkirmishStart::startUnits[0].x, 16.0f) << "the first spot is the start itself";
}

TEST_F(StartUnits, NoSpotOffTheMapOrWhereWalkersCannotPass) {
  float x = 0, y = 0;
  EXPECT_FALSE(SkirmishStart::FindFreePositionNear(world, -100.0f, -100.0f, 2.0f, 35.0f, 0x27, x, y));
  ASSERT_TRUE(SkirmishStart::FindFreePositionNear(world, 63.5f, 63.5f, 2.0f, 35.0f, 0x27, x, y));
  EXPECT_TRUE(x < 64.0f && y < 64.0f);
  // A walker grid without a passable cell.
  world.pathCategories.resize(1);
  world.pathCategories[0].enabled = 1;
  world.pathCategories[0].passabilityGrid = std::make_unique<Z_BitGrid>();
  world.pathCategories[0].passabilityGrid->Allocate(terrain.CellsX(), terrain.CellsY());
  EXPECT_FALSE(SkirmishStart::FindFreePositionNear(world, 32.0f, 32.0f, 2.0f, 35.0f, 0x27, x, y));
}
