/*
 * Checks the per-player counters in two ways: which of them an event raises, and how they are
 * saved and loaded. The first test keeps an expected copy of all players' counters, raises the
 * same entries by hand after each event and compares the whole state, so a stray increment
 * anywhere shows up. The second gives every counter a different value, which makes a swapped
 * position in the stored form visible.
 */
#include <gtest/gtest.h>

#include <vector>

#include "buildings/PlayerManager.h"
#include "buildings/PlayerStatistics.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"

namespace {

// Every counter of every player, for comparing whole states.
std::vector<uint32_t> AllCounters() {
  std::vector<uint32_t> all;
  for (const Player& p : PlayerManager::players)
    for (uint32_t i = 0; i < PlayerStatistics::kCounterCount; ++i) all.push_back(p.statistics.Get(i));
  return all;
}

// Players follow one another in the flat list, kCounterCount entries each. It returns a reference
// so that the caller can raise the expected value in place.
uint32_t& At(std::vector<uint32_t>& all, int player, uint32_t counter) {
  return all[size_t(player) * PlayerStatistics::kCounterCount + counter];
}

}  // namespace

TEST(PlayerStatistics, KillsAndDestructionsRaiseOnlyTheirCounters) {
  // Clears counts left by earlier tests, since the players are global.
  PlayerManager::DestroyPlayers();
  std::vector<uint32_t> want = AllCounters();
  PlayerStatistics::CountUnitKilled(1, 3, false);
  // The first argument is the loser and the second the killer. The loser's table is indexed by the
  // killer, hence the + 3.
  At(want, 1, PlayerStatistics::kUnitsLostToPlayer + 3)++;
  At(want, 1, PlayerStatistics::kUnitsLost)++;
  At(want, 3, PlayerStatistics::kEnemyUnitsKilled)++;
  EXPECT_EQ(AllCounters(), want);

  PlayerStatistics::CountUnitKilled(2, 0, true);
  At(want, 2, PlayerStatistics::kUnitsLostToPlayer + 0)++;
  At(want, 2, PlayerStatistics::kUnitsLost)++;
  At(want, 2, PlayerStatistics::kHeroesLost)++;
  At(want, 0, PlayerStatistics::kEnemyUnitsKilled)++;
  At(want, 0, PlayerStatistics::kHeroesKilled)++;
  EXPECT_EQ(AllCounters(), want);

  PlayerStatistics::CountBuildingDestroyed(4, 9);
  PlayerStatistics::CountBuildingBuilt(4);
  At(want, 4, PlayerStatistics::kBuildingsLost)++;
  At(want, 4, PlayerStatistics::kBuildingsLostToPlayer + 9)++;
  At(want, 4, PlayerStatistics::kBuildingsBuilt)++;
  At(want, 9, PlayerStatistics::kBuildingsDestroyed)++;
  EXPECT_EQ(AllCounters(), want);

  // Indices outside 0..9 count on the side that has a player, never elsewhere.
  PlayerStatistics::CountUnitKilled(5, 10, false);
  PlayerStatistics::CountUnitKilled(-1, 6, false);
  // Neither index names a player, so nothing is added to the expected state.
  PlayerStatistics::CountBuildingDestroyed(10, -1);
  At(want, 5, PlayerStatistics::kUnitsLost)++;
  At(want, 6, PlayerStatistics::kEnemyUnitsKilled)++;
  EXPECT_EQ(AllCounters(), want);
  const PlayerStatistics& five = PlayerManager::players[5].statistics;
  EXPECT_EQ(five.GetUnitsLostTo(10), 0u);
  EXPECT_EQ(PlayerManager::players[1].statistics.GetUnitsLostTo(3), 1u);
  EXPECT_EQ(PlayerManager::players[4].statistics.GetBuildingsLostTo(9), 1u);

  PlayerManager::DestroyPlayers();
  EXPECT_EQ(AllCounters(), std::vector<uint32_t>(10 * PlayerStatistics::kCounterCount, 0));
}

TEST(PlayerStatistics, ResetAndStoredForm) {
  PlayerStatistics s;
  // Counter i is raised i + 1 times, so no two are equal and none is zero.
  for (uint32_t i = 0; i < PlayerStatistics::kCounterCount; ++i)
    for (uint32_t n = 0; n <= i; ++n) s.Add(i);
  s.Add(36);  // no such counter
  Z_ByteWriter w;
  s.Save(w);
  // 36 counters of 4 bytes each.
  ASSERT_EQ(w.Size(), 144u);
  // The saved game's order: counters 0..7, buildings built and lost,
  // buildings destroyed, the last, 18..21, then the two per-player tables.
  const std::vector<uint32_t> order = {0,  1,  2,  3,  4,  5,  6,  7,  23, 22, 34, 35, 18, 19, 20, 21, 8,  9,
                                       10, 11, 12, 13, 14, 15, 16, 17, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33};
  Z_ByteReader r(w.Data(), w.Size());
  for (uint32_t counter : order) {
    uint32_t v = 0;
    ASSERT_TRUE(r.ReadU32(v));
    EXPECT_EQ(v, counter + 1) << counter;
  }
  PlayerStatistics back;
  Z_ByteReader in(w.Data(), w.Size());
  ASSERT_TRUE(back.Load(in, 10));
  EXPECT_TRUE(in.AtEnd());
  for (uint32_t i = 0; i < PlayerStatistics::kCounterCount; ++i) EXPECT_EQ(back.Get(i), i + 1);
  // Counter 7 holds 8 and counter 34 holds 35, which ties these getters to their counters.
  EXPECT_EQ(back.UnitsLost(), 8u);
  EXPECT_EQ(back.BuildingsDestroyed(), 35u);
  // One byte short cuts into the last counter, and the load must report failure.
  Z_ByteReader shortInput(w.Data(), w.Size() - 1);
  EXPECT_FALSE(back.Load(shortInput, 10));

  s.Reset();
  for (uint32_t i = 0; i < PlayerStatistics::kCounterCount; ++i) EXPECT_EQ(s.Get(i), 0u);
}
