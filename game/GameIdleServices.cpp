#include "game/GameIdleServices.h"

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Vector.h"
#include "game/Trace.h"
#include "units/CreatureRoaming.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitSuborderPool.h"
#include "units/UnitTickServices.h"

namespace {

// Suborders the automatic behaviours push belong to no order.
constexpr uint32_t kNoParent = 0xFFFFFFFEu;
// The radius a placed creature roams in.
constexpr float kPlacedAreaRadius = 24.0f;

void (*g_otherPushes)(Unit&, UnitTickServices::Push, uint32_t, const Z_Vector&) = nullptr;

float GuardDistance() {
  const GameParametersRecord* r = GetGameParametersRecord(0);
  return r && r->present ? r->guardDistance : 0.0f;
}

// The walk back to where the unit stood and the heal are pushed in front
// with the run flag; the engagements go to the pushes installed before.
void Push(Unit& unit, UnitTickServices::Push kind, uint32_t target, const Z_Vector& point) {
  switch (kind) {
    case UnitTickServices::Push::kMoveTo:
      UnitSuborderPool::PushMoveSuborderAt(&unit, point, 0, 1, 2, kNoParent, 0);
      return;
    case UnitTickServices::Push::kTendUnit:
      UnitSuborderPool::PushTendUnit(&unit, target, 0, 1, 2, kNoParent, 0);
      return;
    default:
      if (g_otherPushes) g_otherPushes(unit, kind, target, point);
      return;
  }
}

}  // namespace

void InstallGameIdleServices() {
  UnitTickServices& t = UnitTickServices::Get();
  t.guardRadius = GuardDistance;
  if (t.pushSuborder != Push) g_otherPushes = t.pushSuborder;
  t.pushSuborder = Push;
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
