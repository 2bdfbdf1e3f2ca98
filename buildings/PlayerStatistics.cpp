/*
 * Raises counters in the player records of PlayerManager when units die or buildings rise and
 * fall, and moves one record's counters to and from a byte stream. The static Count functions turn
 * one event into changes on up to two records, looking up each side on its own through
 * StatisticsOf. Save and Load walk the same two index lists, so changing a list changes the stored
 * form for both.
 */
#include "buildings/PlayerStatistics.h"

#include "buildings/PlayerManager.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"

namespace {

PlayerStatistics* StatisticsOf(int32_t player) {
  if (player < 0 || player >= PlayerManager::kPlayerCount) return nullptr;
  return &PlayerManager::players[player].statistics;
}

}  // namespace

void PlayerStatistics::Reset() {
  for (uint32_t& c : counters_) c = 0;
}

uint32_t PlayerStatistics::GetUnitsLostTo(int32_t player) const {
  return IsPlayer(player) ? counters_[kUnitsLostToPlayer + uint32_t(player)] : 0;
}

uint32_t PlayerStatistics::GetBuildingsLostTo(int32_t player) const {
  return IsPlayer(player) ? counters_[kBuildingsLostToPlayer + uint32_t(player)] : 0;
}

void PlayerStatistics::AddLossToPlayer(int32_t player) {
  // Without the check, index 10 would reach counter 18, which lies outside this table.
  if (IsPlayer(player)) ++counters_[kUnitsLostToPlayer + uint32_t(player)];
}

void PlayerStatistics::AddBuildingLostTo(int32_t player) {
  if (IsPlayer(player)) ++counters_[kBuildingsLostToPlayer + uint32_t(player)];
}

void PlayerStatistics::CountUnitKilled(int32_t victimOwner, int32_t killerOwner, bool hero) {
  // A killer outside 0..9 still costs the victim its total, so the per-player table can add up to
  // less than kUnitsLost.
  if (PlayerStatistics* victim = StatisticsOf(victimOwner)) {
    victim->AddLossToPlayer(killerOwner);
    victim->Add(kUnitsLost);
    if (hero) victim->Add(kHeroesLost);
  }
  if (PlayerStatistics* killer = StatisticsOf(killerOwner)) {
    killer->Add(kEnemyUnitsKilled);
    if (hero) killer->Add(kHeroesKilled);
  }
}

void PlayerStatistics::CountBuildingDestroyed(int32_t owner, int32_t destroyer) {
  if (PlayerStatistics* lost = StatisticsOf(owner)) {
    lost->Add(kBuildingsLost);
    lost->AddBuildingLostTo(destroyer);
  }
  if (PlayerStatistics* by = StatisticsOf(destroyer)) by->Add(kBuildingsDestroyed);
}

void PlayerStatistics::CountBuildingBuilt(int32_t owner) {
  if (PlayerStatistics* s = StatisticsOf(owner)) s->Add(kBuildingsBuilt);
}

namespace {

// The counters before the per-player tables, in stored order.
constexpr uint32_t kStoredHead[] = {
    0, 1, 2, 3, 4, 5, PlayerStatistics::kEnemyUnitsKilled, PlayerStatistics::kUnitsLost,
    PlayerStatistics::kBuildingsBuilt, PlayerStatistics::kBuildingsLost, PlayerStatistics::kBuildingsDestroyed,
    PlayerStatistics::kSpellsCast, 18, PlayerStatistics::kHeroesLost, PlayerStatistics::kHeroesKilled,
    PlayerStatistics::kArmedBuildingsBuilt};
constexpr uint32_t kStoredHeadCount = sizeof kStoredHead / sizeof kStoredHead[0];
constexpr uint32_t kTables[] = {PlayerStatistics::kUnitsLostToPlayer, PlayerStatistics::kBuildingsLostToPlayer};

}  // namespace

void PlayerStatistics::Save(Z_ByteWriter& out) const {
  for (uint32_t i : kStoredHead) out.WriteU32(counters_[i]);
  for (uint32_t table : kTables)
    for (int32_t p = 0; p < kPlayerCount; ++p) out.WriteU32(counters_[table + uint32_t(p)]);
}

bool PlayerStatistics::Load(Z_ByteReader& in, uint32_t slots) {
  // The head is 16 words, so 10 slots need 36 in all. The 2ull keeps the product 64 bits wide, so
  // a large slots cannot wrap it. Testing before the first read leaves the counters untouched on
  // failure.
  if (!in.CanRead(kStoredHeadCount + 2ull * slots, 4)) return false;
  for (uint32_t i : kStoredHead) in.ReadU32(counters_[i]);
  for (uint32_t table : kTables) {
    for (uint32_t p = 0; p < uint32_t(kPlayerCount); ++p) counters_[table + p] = 0;
    for (uint32_t p = 0; p < slots; ++p) {
      uint32_t v = 0;
      in.ReadU32(v);
      // With 12 slots, words 10 and 11 are read but dropped, so the next table still starts at its
      // own first word.
      if (p < uint32_t(kPlayerCount)) counters_[table + p] = v;
    }
  }
  return in.Ok();
}
