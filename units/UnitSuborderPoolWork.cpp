// The push operations of the suborders that work at a building, enter one
// as its garrison or drop the unit's load.
#include "scene/SceneObject.h"
#include "units/Unit.h"
#include "units/UnitOrderController.h"
#include "units/UnitSuborder.h"
#include "units/UnitSuborderPool.h"

namespace {
// Queues suborders for working on a building, entering it and dropping a load. The two building
// pushes store just the building's handle, and the Run methods look the building up again from it,
// so one destroyed in the meantime is noticed there. Dropping cargo takes no mode and goes
// straight to the front of the unit's own controller.
constexpr int32_t kDropCargo = 15, kWorkOnBuilding = 16, kEnterBuilding = 20;
constexpr uint32_t kSuborderPoolWorkNone = 0xFFFFFFFFu;
}  // namespace

UnitOrderController* UnitSuborderPool::PushWorkOnBuilding(Unit* unit, uint32_t building, uint8_t noAutoEngage,
                                                          uint8_t run, uint32_t mode, uint32_t parentOrderIndex,
                                                          uint8_t scriptOrder) {
  UnitSuborder* s = Bind(unit, kWorkOnBuilding, noAutoEngage, run, parentOrderIndex, scriptOrder);
  if (!s) return nullptr;
  s->SetDataBuildingID(building);
  return Queue(s, mode);
}

UnitOrderController* UnitSuborderPool::PushEnterBuilding(Unit* unit, uint32_t building, uint8_t noAutoEngage,
                                                         uint8_t run, uint32_t mode, uint32_t parentOrderIndex,
                                                         uint8_t scriptOrder) {
  UnitSuborder* s = Bind(unit, kEnterBuilding, noAutoEngage, run, parentOrderIndex, scriptOrder);
  if (!s) return nullptr;
  s->SetDataBuildingID(building);
  return Queue(s, mode);
}

UnitOrderController* UnitSuborderPool::PushEnterBuildingOnBuilding(Unit* unit, const SceneObject* building,
                                                                   uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                                   uint32_t parentOrderIndex, uint8_t scriptOrder) {
  // A null building still queues a suborder, with the none handle as its target; it is then up to
  // RunEnterBuilding's state lookup to end it.
  return PushEnterBuilding(unit, building ? building->GetHandle() : kSuborderPoolWorkNone, noAutoEngage, run, mode, parentOrderIndex,
                           scriptOrder);
}

UnitOrderController* UnitSuborderPool::PushDropCargo(Unit* unit, uint32_t parentOrderIndex) {
  UnitSuborder* s = Bind(unit, kDropCargo, 1, 1, parentOrderIndex, 0);
  if (!s) return nullptr;
  // Bypasses Queue, so the drop comes ahead of the suborders already waiting. RunDropCargo puts
  // down one kind of load per suborder: a unit carrying both food and ore needs two pushes.
  unit->orderController.PushSuborderFront(s);
  return &unit->orderController;
}
