#include "game/GameUnitServices.h"

#include "buildings/PlayerManager.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "game/PlayerFactors.h"
#include "units/UnitServices.h"

namespace {

uint32_t Now() { return GameClock::Instance().gameTime; }
void InvalidateSight(int32_t owner) {
  if (owner >= 0 && owner < 10) FogOfWar::Instance().InvalidatePlayerUnitLOS(owner);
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
}
