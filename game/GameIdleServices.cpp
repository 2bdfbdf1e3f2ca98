#include "game/GameIdleServices.h"

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "game/Trace.h"
#include "units/CreatureRoaming.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitTickServices.h"

namespace {

// The radius a placed creature roams in.
constexpr float kPlacedAreaRadius = 24.0f;

float GuardDistance() {
  const GameParametersRecord* r = GetGameParametersRecord(0);
  return r && r->present ? r->guardDistance : 0.0f;
}

}  // namespace

void InstallGameIdleServices() {
  UnitTickServices& t = UnitTickServices::Get();
  t.guardRadius = GuardDistance;
}

int32_t RegisterPlacedCreatureAreas() {
  CreatureRoaming::Clear();
  int32_t made = 0;
  for (auto* n = UnitManager::CreatureUnits().Head(); n; n = n->next) {
    Unit& u = *n->value;
    if (u.IsDeadOrDying() || !CreatureRoaming::AddArea(made, u.position, kPlacedAreaRadius)) continue;
    u.creatureArea = static_cast<int16_t>(made++);
  }
  trace::Line("creature areas", made ? "placed creatures roam where they stand" : "none");
  return made;
}
