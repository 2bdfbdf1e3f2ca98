#include "game/GameTickSteps.h"

#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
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
    case TickStep::Buildings: BuildingManager::UpdateAll(gameTime, tick); break;
    case TickStep::Objects: ObjectManager::Instance().Update(gameTime); break;
    // After the unit manager; the sync words read the tick being run.
    case TickStep::Players: PlayerManager::UpdateAll(gameTime, tick); break;
    case TickStep::DeferredEvents: DeferredEventQueue::Instance().Update(gameTime); break;
    // Select commands name units by these lists, keyed by the next tick.
    case TickStep::UnitsEndOfTick: UnitManager::RecordUnitListSnapshots(static_cast<int32_t>(tick)); break;
    default: break;
  }
}
