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

// Each pair is a slot's kind and team, filled in from slot 0. The list must not be longer than the
// setup's slot array, as nothing here checks it.
GameSetup SlotsOf(const std::vector<std::pair<uint32_t, uint32_t>>& kindsAndTeams) {
  GameSetup setup;
  setup.ResetSlots();
  for (size_t i = 0; i < kindsAndTeams.size(); ++i) {
    setup.slots[i].kind = kindsAndTeams[i].first;
    setup.slots[i].team = kindsAndTeams[i].second;
    // Only kind 3 starts out occupied. A kind 1 slot is left at 0, so a test can see ResolveSlots
    // occupy it.
    setup.slots[i].occupied = kindsAndTeams[i].first == 3 ? 1 : 0;
    setup.slots[i].randomSide = 0;
  }
  return setup;
}

// Exactly as many players as the limit still fits. In the third case four slots are filled, but
// teams 9 and 10 don't count, which leaves two for a limit of 2. Team 8 does count, so the fourth
// case has three and fails.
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
  Z_Random random;
  SkirmishStart::ResolveSlots(setup, random);
  PlayerCreation creation;
  SkirmishStart::FillPlayerCreation(setup, World(), 3, false, creation);
  PlayerManager::CreatePlayers(creation);
  // A networked battle's players start neutral toward everybody.
  EXPECT_EQ(PlayerManager::players[0].neutralMask, 0x3FFu);
  // Has to follow CreatePlayers, because the relations are written into the masks of players that
  // already exist.
  SkirmishStart::SetPlayerRelations(setup);
  EXPECT_TRUE(PlayerManager::AreEnemies(0, 1));
  // 0x1E is bits 1 to 4, the four opponents. Player 0's own bit and bits 5 to 9, which have no
  // slot in this setup, stay neutral.
  EXPECT_EQ(PlayerManager::players[0].neutralMask, 0x3FFu & ~0x1Eu);
  EXPECT_TRUE(PlayerManager::AreAllied(2, 3));
  // Among the five players only the own bit and the ally's stay neutral; bits 0, 1 and 4 are
  // cleared as enemies.
  EXPECT_EQ(PlayerManager::players[2].neutralMask & 0x1Fu, 1u << 2 | 1u << 3);
  EXPECT_EQ(PlayerManager::players[3].allianceMask, 1u << 2 | 1u << 3);
  EXPECT_TRUE(PlayerManager::AreEnemies(3, 4));
  EXPECT_TRUE(PlayerManager::AreEnemies(0, 2));
  PlayerManager::DestroyPlayers();
}

TEST(SkirmishStart, RandomSidesComeFromTheSynchronisedGeneratorAlone) {
  // Setup and generator are built anew on each call, so the seed is the only input that can change
  // the result.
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
    // Two seeds may happen to draw the same sides, so one differing pair among the 39 is enough.
    differs = differs || s != sides(seed + 1000);
  }
  EXPECT_TRUE(one && two);
  EXPECT_TRUE(differs);
}

TEST(SkirmishStart, ResourcesByVictoryConditionAndLevel) {
  const SkirmishStart::Table& t = SkirmishStart::table;
  // The expected amounts are read from the table itself, so this checks which column and level are
  // picked and not the amounts.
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
  // Set far from the other factor so that a mix-up shows: the deposit would come out at 707
  // instead of 152.
  r.factors[1] = 7.0f;
  SkirmishStart::ScaleResourceObjects(manager(), r);
  EXPECT_EQ(deposit->GetContainedResource(), 152.0f);
  EXPECT_EQ(rock->GetContainedResource(), 0.0f);
  // Scaling works in place, so this starts from the 152 left by the first call. From the original
  // 101 the result would be 34.
  r.factors[0] = 0.333f;  // 50.616 + 0.5 truncates to 51
  SkirmishStart::ScaleResourceObjects(manager(), r);
  EXPECT_EQ(deposit->GetContainedResource(), 51.0f);
}

}  // namespace

