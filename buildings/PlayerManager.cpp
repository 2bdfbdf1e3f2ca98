#include "buildings/PlayerManager.h"

#include <cstdint>

PlayerRecord PlayerManager::players[PlayerManager::kPlayerCount];
int32_t PlayerManager::localPlayer = 0;

void PlayerManager::Reset() {
  for (PlayerRecord& p : players) p = PlayerRecord{};
}

PlayerRecord* PlayerManager::Get(int32_t index) {
  if (index < 0 || index >= kPlayerCount || !players[index].exists) return nullptr;
  return &players[index];
}

bool PlayerManager::AreAllied(int32_t a, int32_t b) {
  if (a == b) return true;
  const PlayerRecord* pa = Get(a);
  const PlayerRecord* pb = Get(b);
  if (!pa || !pb) return false;
  if (pa->team != -1 && pa->team == pb->team) return true;
  return (pa->allianceMask >> b & 1u) && (pb->allianceMask >> a & 1u);
}

bool PlayerManager::IsPlayerActive(int32_t index) {
  const PlayerRecord* p = Get(index);
  return p && p->active;
}

void PlayerManager::SetAlliedWith(int32_t index, int32_t other) {
  PlayerRecord* p = Get(index);
  if (p && other >= 0 && other < kPlayerCount) p->allianceMask |= 1u << other;
}

void PlayerManager::SetNotAlliedWith(int32_t index, int32_t other) {
  PlayerRecord* p = Get(index);
  if (p && other >= 0 && other < kPlayerCount) p->allianceMask &= ~(1u << other);
}

bool PlayerManager::AreEnemies(int32_t a, int32_t b) {
  if (a == b || a == 9 || b == 9) return false;
  return !AreAllied(a, b);
}

int32_t PlayerManager::GetPlayerTeam(int32_t index) {
  const PlayerRecord* p = Get(index);
  return p ? p->team : -1;
}

void PlayerManager::DefeatPlayer(int32_t index) {
  if (PlayerRecord* p = Get(index)) p->defeated = 1;
}

void PlayerManager::SetNeutralWith(int32_t index, int32_t other) {
  PlayerRecord* p = Get(index);
  if (p && other >= 0 && other < kPlayerCount) p->neutralMask |= 1u << other;
}

void PlayerManager::SetNotNeutralWith(int32_t index, int32_t other) {
  PlayerRecord* p = Get(index);
  if (p && other >= 0 && other < kPlayerCount) p->neutralMask &= ~(1u << other);
}

namespace {
int32_t AddClamped(int32_t value, int32_t amount) {
  const int64_t v = int64_t{value} + amount;
  return v < 0 ? 0 : (v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v));
}
}  // namespace

void PlayerManager::AddPopulation(int32_t index, int32_t amount) {
  if (PlayerRecord* p = Get(index)) p->populationUsed = AddClamped(p->populationUsed, amount);
}

void PlayerManager::AddHousing(int32_t index, int32_t amount, int32_t populationLimit) {
  PlayerRecord* p = Get(index);
  if (!p) return;
  p->housingRaw = AddClamped(p->housingRaw, amount);
  p->populationCap = p->housingRaw > populationLimit ? populationLimit : p->housingRaw;
}

void PlayerManager::CountTrained(int32_t index, int32_t kind) {
  PlayerRecord* p = Get(index);
  if (!p) return;
  if (kind == 0) ++p->trainedWorkers;
  else if (kind == 1) ++p->trainedUnits;
  else if (kind == 2) ++p->trainedHeroes;
}
