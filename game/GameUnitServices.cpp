#include "game/GameUnitServices.h"

#include "buildings/PlayerManager.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "game/PlayerFactors.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "units/UnitManagerServices.h"
#include "units/UnitServices.h"

namespace {

uint32_t Now() { return GameClock::Instance().gameTime; }
void InvalidateSight(int32_t owner) {
  if (owner >= 0 && owner < 10) FogOfWar::Instance().InvalidatePlayerUnitLOS(owner);
}

// The population cap stops at the game's limit; without the parameters there is none.
void AddHousing(int32_t player, int32_t amount) {
  const GameParametersRecord* g = GetGameParametersRecord(0);
  PlayerManager::AddHousing(player, amount, g && g->present ? g->populationLimit : INT32_MAX);
}
int32_t PopulationUsed(int32_t player) {
  const PlayerRecord* p = PlayerManager::Get(player);
  return p ? p->populationUsed : 0;
}

}  // namespace

void InstallGameUnitServices() {
  UnitServices& s = UnitServices::Get();
  s.gameTime = Now;
  // The difficulty applies only where the accessor says (outside networked
  // games, against the human slot's enemies), so replays agree.
  s.difficultyHealthFactor = GetDifficultyFactorFor;
  s.slotHealthFactor = GetPlayerSlotLevelFactor;
  s.allied = PlayerManager::AreAllied;
  s.invalidateLineOfSight = InvalidateSight;

  UnitManagerServices& m = UnitManagerServices::Get();
  m.addPopulation = PlayerManager::AddPopulation;
  m.addHousing = AddHousing;
  m.populationUsed = PopulationUsed;
  m.countTrained = PlayerManager::CountTrained;
  m.localPlayer = PlayerManager::GetLocalPlayerIndex;
}
