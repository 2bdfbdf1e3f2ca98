/*
 * Passes the game clock's object and deferred-event steps, with the game time, to their singleton
 * managers; Run is reached through the clock once Install has registered it.
 */
#include "game/SimulationSteps.h"

#include "game/DeferredEventQueue.h"
#include "game/GameClock.h"
#include "game/ObjectManager.h"

void SimulationSteps::Run(TickStep step, uint32_t gameTime, uint32_t) {
  switch (step) {
    case TickStep::Objects: ObjectManager::Instance().Update(gameTime); break;
    case TickStep::DeferredEvents: DeferredEventQueue::Instance().Update(gameTime); break;
    default: break;
  }
}

void SimulationSteps::Install() { GameClock::SetStepHandler(&SimulationSteps::Run); }
