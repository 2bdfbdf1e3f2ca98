#include "game/GameTickSteps.h"

#include "game/GameClock.h"
#include "terrain/Weather.h"

void GameTickSteps::Install() { GameClock::SetStepHandler(&GameTickSteps::Run); }

void GameTickSteps::Run(TickStep step, uint32_t gameTime, uint32_t) {
  switch (step) {
    case TickStep::Weather: Weather::Instance().Tick(gameTime); break;
    default: break;
  }
}
