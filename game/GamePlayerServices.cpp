#include "game/GamePlayerServices.h"

#include "audio/GameAudio.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "game/GameClock.h"
#include "game/World.h"
#include "terrain/Z_Terrain.h"

namespace {

uint32_t Now() { return GameClock::Instance().gameTime; }

void PlayInterfaceSound(int32_t id) { GameAudio::PlaySound(id, 1.0f, 0.0f); }

void SetLocalOutcome(int32_t outcome) { GameClock::Instance().localResult = outcome; }

void MapSize(float& width, float& height) {
  const Z_Terrain* terrain = World::Battle().GetTerrain();
  width = terrain ? terrain->Width() : 0.0f;
  height = terrain ? terrain->Depth() : 0.0f;
}

}  // namespace

// The interface's countdown notices, the corruption sources, the places of
// power and the computer players' difficulty answer their defaults until
// those parts of the game exist.
void InstallGamePlayerServices() {
  PlayerServices& s = PlayerServices::Get();
  s.gameTime = Now;
  s.playSound = PlayInterfaceSound;
  s.setLocalOutcome = SetLocalOutcome;
  s.mapSize = MapSize;
  s.queuedPowerCosts = [](int32_t player) {
    uint32_t food = 0, ore = 0, power = 0;
    BuildingManager::SumFirstEntryCosts(player, food, ore, power);
    return power;
  };
}
