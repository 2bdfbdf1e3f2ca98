#include "game/GameTickSteps.h"

#include "game/DeferredEventQueue.h"
#include "game/GameClock.h"
#include "game/ObjectManager.h"
#include "terrain/Weather.h"
#include "units/UnitManager.h"

void GameTickSteps::Install() { GameClock::SetStepHandler(&GameTickSteps::Run); }

// Managers that exist join here; the other steps do nothing yet.
void GameTickSteps::Run(TickStep step, uint32_t gameTime, uint32_t tick) {
  switch (step) {
    case TickStep::Weather: Weather::Instance().Tick(gameTime); break;
    case TickStep::Objects: ObjectManager::Instance().Update(gameTime); break;
    case TickStep::DeferredEvents: DeferredEventQueue::Instance().Update(gameTime); break;
    // The unit lists as they stand after the tick, under the key the commands
    // made before the next tick carry.
    case TickStep::UnitsEndOfTick: UnitManager::RecordUnitListSnapshots(int32_t(tick)); break;
    default: break;
  }
}
