#include "game/GamePlayerServices.h"

#include <cstdio>

#include "audio/GameAudio.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "game/GameClock.h"
#include "game/Trace.h"
#include "game/World.h"
#include "hud/InGameInterface.h"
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

// The key-building countdown's notices go to the interface and the trace.
void CountdownStarted(int32_t player) {
  InGameInterface::ShowCountdownStart(player);
  char text[48];
  std::snprintf(text, sizeof text, "started for player %d", player);
  trace::Line("countdown", text);
}

void CountdownReminder(int32_t seconds) {
  InGameInterface::ShowCountdownReminder(seconds);
  char text[48];
  std::snprintf(text, sizeof text, "%d seconds left", seconds);
  trace::Line("countdown", text);
}

}  // namespace

// The computer players' difficulty scaling answers its default until the
// computer players exist; corruption and the places of power install their
// own hooks.
void InstallGamePlayerServices() {
  PlayerServices& s = PlayerServices::Get();
  s.gameTime = Now;
  s.playSound = PlayInterfaceSound;
  s.setLocalOutcome = SetLocalOutcome;
  s.countdownStarted = CountdownStarted;
  s.countdownReminder = CountdownReminder;
  s.mapSize = MapSize;
  s.queuedPowerCosts = [](int32_t player) {
    uint32_t food = 0, ore = 0, power = 0;
    BuildingManager::SumFirstEntryCosts(player, food, ore, power);
    return power;
  };
}
