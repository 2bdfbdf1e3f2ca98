#pragma once
#include <cstdint>

class SceneObject;
class Unit;
class UnitOrderController;
class UnitSuborder;
struct Z_Matrix;
struct Z_Vector;
template <class T>
class Z_List;

// The 10000 suborder records of the whole run (see UnitOrderPool). The push
// operations of the suborder types come with the types themselves.
class UnitSuborderPool {
 public:
  static constexpr uint32_t kRecords = 10000;

  static bool Create();
  static void Destroy();
  static bool IsCreated();
  // A reset record in the used list; null when every record is in use.
  static UnitSuborder* Take();
  // The free record with that index, not reset (saved-game loading).
  static UnitSuborder* TakeByIndex(uint32_t poolIndex);
  static void Release(UnitSuborder* record);
  // Level start and unload, before any unit exists.
  static void Reset();
  static uint32_t UsedCount();
  static uint32_t FreeCount();
  static UnitSuborder* Record(uint32_t poolIndex);
  static const Z_List<UnitSuborder>& FreeList();
  static const Z_List<UnitSuborder>& UsedList();
  // Both lists in the given slot orders, the free records' generations put
  // back; false (nothing changed) when the slots are not exactly the used and
  // the free ones.
  static bool OrderLists(const uint32_t* used, uint32_t usedCount, const uint32_t* free, const uint32_t* generations,
                         uint32_t freeCount);

  // ---- movement and walk-to-target suborders (UnitSuborderPoolMovement.cpp) ----
  // Each takes a record, binds it to the unit with the caller's flags and
  // parent order, sets its members and queues it by mode (0 append, 1
  // replace, 2 in front). The result is the unit's controller, null when no
  // record was made (an empty pool, a target that does not resolve).
  static UnitOrderController* PushMoveSuborder(Unit* unit, float x, float y, float z, uint8_t noAutoEngage,
                                               uint8_t run, uint32_t mode, uint32_t parentOrderIndex,
                                               uint8_t scriptOrder);
  static UnitOrderController* PushMoveSuborderAt(Unit* unit, const Z_Vector& point, uint8_t noAutoEngage,
                                                 uint8_t run, uint32_t mode, uint32_t parentOrderIndex,
                                                 uint8_t scriptOrder);
  static UnitOrderController* PushMoveExactlyTo(Unit* unit, float x, float y, float z, uint8_t noAutoEngage,
                                                uint8_t run, uint32_t mode, uint32_t parentOrderIndex,
                                                uint8_t scriptOrder);
  static UnitOrderController* PushRoamToPosition(Unit* unit, float x, float y, float z, uint8_t noAutoEngage,
                                                 uint8_t run, uint32_t mode, uint32_t parentOrderIndex,
                                                 uint8_t scriptOrder);
  static UnitOrderController* PushRoamToPositionAt(Unit* unit, const Z_Vector& point, uint8_t noAutoEngage,
                                                   uint8_t run, uint32_t mode, uint32_t parentOrderIndex,
                                                   uint8_t scriptOrder);
  static UnitOrderController* PushMoveInFormation(Unit* unit, float x, float y, float z, uint8_t noAutoEngage,
                                                  uint8_t run, uint32_t mode, uint32_t parentOrderIndex,
                                                  uint8_t scriptOrder);
  static UnitOrderController* PushMoveCloserToUnit(Unit* unit, uint32_t target, const Z_Vector& point,
                                                   uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                   uint32_t parentOrderIndex, uint8_t scriptOrder);
  static UnitOrderController* PushSearchForUnit(Unit* unit, uint32_t target, float x, float y, float z,
                                                uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                uint32_t parentOrderIndex, uint8_t scriptOrder);
  static UnitOrderController* PushSearchForUnitOnUnit(Unit* unit, const SceneObject* target, const Z_Vector& point,
                                                      uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                      uint32_t parentOrderIndex, uint8_t scriptOrder);
  static UnitOrderController* PushScoutBuildSite(Unit* unit, uint32_t buildingType, const Z_Matrix& placement,
                                                 uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                 uint32_t parentOrderIndex, uint8_t scriptOrder);
  static UnitOrderController* PushApproachTrappedUnit(Unit* unit, uint32_t target, const Z_Vector& point,
                                                      uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                      uint32_t parentOrderIndex, uint8_t scriptOrder);
  static UnitOrderController* PushApproachTrappedUnitOnUnit(Unit* unit, const SceneObject* target,
                                                            const Z_Vector& point, uint8_t noAutoEngage, uint8_t run,
                                                            uint32_t mode, uint32_t parentOrderIndex,
                                                            uint8_t scriptOrder);
  // The walk into a band about a unit (its handler comes with the attack
  // suborders).
  static UnitOrderController* PushMoveIntoUnitRange(Unit* unit, uint32_t target, float minRadius, float maxRadius,
                                                    float x, float y, uint8_t noAutoEngage, uint8_t run,
                                                    uint32_t mode, uint32_t parentOrderIndex, uint8_t scriptOrder);
  static UnitOrderController* PushMoveToLocation(Unit* unit, const Z_Vector& point, uint8_t noAutoEngage, uint8_t run,
                                                 uint32_t mode, uint32_t parentOrderIndex, uint8_t scriptOrder);
  // Perimeter point index: the work slot to take (0xFFFFFFFF none).
  static UnitOrderController* PushMoveToBuilding(Unit* unit, uint32_t building, const Z_Vector& point,
                                                 uint32_t perimeterPointIndex, uint32_t collisionFlags,
                                                 float collisionRadius, uint8_t noAutoEngage, uint8_t run,
                                                 uint32_t mode, uint32_t parentOrderIndex, uint8_t scriptOrder);
  static UnitOrderController* PushMoveToBuildingOnBuilding(Unit* unit, const SceneObject* building,
                                                           const Z_Vector& point, uint32_t perimeterPointIndex,
                                                           uint32_t collisionFlags, float collisionRadius,
                                                           uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                           uint32_t parentOrderIndex, uint8_t scriptOrder);
  static UnitOrderController* PushMoveToObject(Unit* unit, uint32_t object, const Z_Vector& point,
                                               uint32_t perimeterPointIndex, uint32_t collisionFlags,
                                               float collisionRadius, uint8_t noAutoEngage, uint8_t run,
                                               uint32_t mode, uint32_t parentOrderIndex, uint8_t scriptOrder);
  static UnitOrderController* PushMoveToObjectOnObject(Unit* unit, const SceneObject* object, const Z_Vector& point,
                                                       uint32_t perimeterPointIndex, uint32_t collisionFlags,
                                                       float collisionRadius, uint8_t noAutoEngage, uint8_t run,
                                                       uint32_t mode, uint32_t parentOrderIndex,
                                                       uint8_t scriptOrder);
  static UnitOrderController* PushMoveNearUnit(Unit* unit, const SceneObject* target, float radius,
                                               uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                               uint32_t parentOrderIndex, uint8_t scriptOrder);

  // ---- strikes and attack supervisors (UnitSuborderPoolCombat.cpp) ----
  // A fresh record of the type bound to the unit with the flags and parent
  // order (null for no unit or an empty pool), and its queueing by mode (0
  // append, 1 replace, 2 in front; another mode gives the record back and answers null).
  static UnitSuborder* Bind(Unit* unit, int32_t type, uint8_t noAutoEngage, uint8_t run, uint32_t parentOrderIndex,
                            uint8_t scriptOrder);
  static UnitOrderController* Queue(UnitSuborder* suborder, uint32_t mode);
  // With mode 2 a front EngageUnit is cancelled, a front MoveIntoUnitRange
  // together with the suborder behind it.
  static UnitOrderController* PushEngageUnit(Unit* unit, uint32_t target, uint8_t noAutoEngage, uint8_t run,
                                             uint32_t mode, uint32_t parentOrderIndex, uint8_t scriptOrder);
  static UnitOrderController* PushEngageUnitOnUnit(Unit* unit, const SceneObject* target, uint8_t noAutoEngage,
                                                   uint8_t run, uint32_t mode, uint32_t parentOrderIndex,
                                                   uint8_t scriptOrder);
  static UnitOrderController* PushEngageBuilding(Unit* unit, uint32_t building, uint8_t noAutoEngage, uint8_t run,
                                                 uint32_t mode, uint32_t parentOrderIndex, uint8_t scriptOrder);
  static UnitOrderController* PushEngageBuildingOnBuilding(Unit* unit, const SceneObject* building,
                                                           uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                           uint32_t parentOrderIndex, uint8_t scriptOrder);
  static UnitOrderController* PushEngageObject(Unit* unit, uint32_t object, uint8_t noAutoEngage, uint8_t run,
                                               uint32_t mode, uint32_t parentOrderIndex, uint8_t scriptOrder);
  static UnitOrderController* PushStrikeBuilding(Unit* unit, uint32_t building, const Z_Vector& aim,
                                                 uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                 uint32_t parentOrderIndex, uint8_t scriptOrder);
  static UnitOrderController* PushStrikeObject(Unit* unit, uint32_t object, const Z_Vector& aim,
                                               uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                               uint32_t parentOrderIndex, uint8_t scriptOrder);
  static UnitOrderController* PushStrikeObjectOnObject(Unit* unit, const SceneObject* object, const Z_Vector& aim,
                                                       uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                       uint32_t parentOrderIndex, uint8_t scriptOrder);

  // ---- idle, hold, guard and healing suborders (UnitSuborderPoolIdle.cpp) ----
  // StandIdle always replaces every queued suborder, with all flags clear.
  static UnitOrderController* PushStandIdle(Unit* unit, uint32_t parentOrderIndex);
  static UnitOrderController* PushHoldGround(Unit* unit, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                             uint32_t parentOrderIndex, uint8_t scriptOrder);
  // Object kind 0 a unit, otherwise a building.
  static UnitOrderController* PushStayNearObject(Unit* unit, uint32_t objectKind, uint32_t object,
                                                 uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                 uint32_t parentOrderIndex, uint8_t scriptOrder);
  // In front (mode 2), an older TendUnit, or a MoveIntoHealRange with what
  // follows it, is cancelled first; the healer's attack and work spots are
  // given up either way.
  static UnitOrderController* PushTendUnit(Unit* unit, uint32_t target, uint8_t noAutoEngage, uint8_t run,
                                           uint32_t mode, uint32_t parentOrderIndex, uint8_t scriptOrder);
  static UnitOrderController* PushTendUnitOnUnit(Unit* unit, const Unit* target, uint8_t noAutoEngage, uint8_t run,
                                                 uint32_t mode, uint32_t parentOrderIndex, uint8_t scriptOrder);
  static UnitOrderController* PushCastHeal(Unit* unit, uint32_t target, uint8_t noAutoEngage, uint8_t run,
                                           uint32_t mode, uint32_t parentOrderIndex, uint8_t scriptOrder);
  // z is accepted and not stored.
  static UnitOrderController* PushMoveIntoHealRange(Unit* unit, uint32_t target, float minRadius, float maxRadius,
                                                    float x, float y, float z, uint8_t noAutoEngage, uint8_t run,
                                                    uint32_t mode, uint32_t parentOrderIndex, uint8_t scriptOrder);
  static UnitOrderController* PushStrikeUnit(Unit* unit, uint32_t target, uint8_t noAutoEngage, uint8_t run,
                                             uint32_t mode, uint32_t parentOrderIndex, uint8_t scriptOrder);
  static UnitOrderController* PushStrikeUnitInPlace(Unit* unit, uint32_t target, float minRadius, float maxRadius,
                                                    uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                    uint32_t parentOrderIndex, uint8_t scriptOrder);
  static UnitOrderController* PushFireAtPosition(Unit* unit, const Z_Vector& point, uint8_t noAutoEngage,
                                                 uint8_t run, uint32_t mode, uint32_t parentOrderIndex,
                                                 uint8_t scriptOrder);

  // ---- bombarding, object use and gear range (UnitSuborderPoolSpecial.cpp) ----
  static UnitOrderController* PushBombardPosition(Unit* unit, float x, float y, float radius, uint8_t flag1,
                                                  uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                  uint32_t parentOrderIndex, uint8_t scriptOrder);
  // Gives up the unit's attack spot.
  static UnitOrderController* PushUseObject(Unit* unit, uint32_t object, const Z_Vector& point, uint8_t noAutoEngage,
                                            uint8_t run, uint32_t mode, uint32_t parentOrderIndex,
                                            uint8_t scriptOrder);
  // Gives up the unit's attack spot and its path.
  static UnitOrderController* PushMoveIntoGearRange(Unit* unit, uint32_t target, float minRadius, float maxRadius,
                                                    uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                    uint32_t parentOrderIndex, uint8_t scriptOrder);
  // ---- work, garrison and cargo drop (UnitSuborderPoolWork.cpp) ----
  static UnitOrderController* PushWorkOnBuilding(Unit* unit, uint32_t building, uint8_t noAutoEngage, uint8_t run,
                                                 uint32_t mode, uint32_t parentOrderIndex, uint8_t scriptOrder);
  static UnitOrderController* PushEnterBuilding(Unit* unit, uint32_t building, uint8_t noAutoEngage, uint8_t run,
                                                uint32_t mode, uint32_t parentOrderIndex, uint8_t scriptOrder);
  static UnitOrderController* PushEnterBuildingOnBuilding(Unit* unit, const SceneObject* building,
                                                          uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                          uint32_t parentOrderIndex, uint8_t scriptOrder);
  // Always in front, running and kept from automatic attacks.
  static UnitOrderController* PushDropCargo(Unit* unit, uint32_t parentOrderIndex);
};
