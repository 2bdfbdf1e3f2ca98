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
  if (IsPlayer(player)) ++counters_[kUnitsLostToPlayer + uint32_t(player)];
}

void PlayerStatistics::AddBuildingLostTo(int32_t player) {
  if (IsPlayer(player)) ++counters_[kBuildingsLostToPlayer + uint32_t(player)];
}

void PlayerStatistics::CountUnitKilled(int32_t victimOwner, int32_t killerOwner, bool hero) {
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

void PlayerStatistics::Save(Z_ByteWriter& out) const {
  for (uint32_t c : counters_) out.WriteU32(c);
}

bool PlayerStatistics::Load(Z_ByteReader& in) {
  if (!in.CanRead(kCounterCount, 4)) return false;
  for (uint32_t& c : counters_) in.ReadU32(c);
  return true;
}
