#pragma once
#include <cstdint>

class SceneObject;
class Unit;
class UnitOrder;
struct Z_Matrix;
struct Z_Vector;
template <class T>
class Z_List;

// The 10000 order records of the whole run, handed out from a free list, and
// the issue operations through which every order reaches a unit. An issue
// operation checks its target (where it has one), takes a record, fills it,
// and hands it to the unit's controller in a queue mode: 0 queue before the
// idle-like order, 1 replace the queue, 2 push to the front. A refused order
// goes straight back to the pool; an empty pool gives no order. Handles are
// 32-bit object handles, 0xFFFFFFFF for none; flags are noAutoEngage and run
// before the mode, scriptOrder after it.
class UnitOrderPool {
 public:
  static constexpr uint32_t kRecords = 10000;
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  // The same order given twice within this long (mode 1) takes the repeat path.
  static constexpr uint32_t kRepeatMs = 2000;

  static bool Create();
  static void Destroy();
  static bool IsCreated();
  static UnitOrder* Take();
  static UnitOrder* TakeByIndex(uint32_t poolIndex);
  static void Release(UnitOrder* record);
  static void Reset();
  static uint32_t UsedCount();
  static uint32_t FreeCount();
  static UnitOrder* Record(uint32_t poolIndex);
  static const Z_List<UnitOrder>& FreeList();
  static const Z_List<UnitOrder>& UsedList();
  // Both lists in the given slot orders, the free records' generations put
  // back; false (nothing changed) when the slots are not exactly the used and
  // the free ones.
  static bool OrderLists(const uint32_t* used, uint32_t usedCount, const uint32_t* free, const uint32_t* generations,
                         uint32_t freeCount);

  // The repeat test the order issuers share: at most 2000 ms apart and at
  // most 1.0 apart in squared planar distance.
  static bool RepeatTargetMatches(uint32_t elapsedMs, const Z_Vector& a, const Z_Vector& b);

  // ---- issue operations ----
  static void IssueIdle(Unit* unit);
  static void IssueRoam(Unit* unit);
  static void IssueGuardObject(Unit* unit, uint32_t baseObjectType, uint32_t baseObjectHandle, uint8_t noAutoEngage,
                               uint8_t run, uint32_t mode, uint8_t scriptOrder);
  static void IssueGuardLocation(Unit* unit, const Z_Vector& point, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                 uint8_t scriptOrder);
  static void IssueAttackBuilding(Unit* unit, uint32_t building, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                  uint8_t scriptOrder);
  static void IssueAttackBuildingOnObject(Unit* unit, const SceneObject* building, uint8_t noAutoEngage, uint8_t run,
                                          uint32_t mode, uint8_t scriptOrder);
  static void IssueAttackObject(Unit* unit, uint32_t object, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                uint8_t scriptOrder);
  static void IssueAttackObjectOnObject(Unit* unit, const SceneObject* object, uint8_t noAutoEngage, uint8_t run,
                                        uint32_t mode, uint8_t scriptOrder);
  static void IssueAttackUnit(Unit* unit, uint32_t target, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                              uint8_t scriptOrder);
  static void IssueAttackUnitOnObject(Unit* unit, const SceneObject* target, uint8_t noAutoEngage, uint8_t run,
                                      uint32_t mode, uint8_t scriptOrder);
  static void IssueAttackPosition(Unit* unit, const Z_Vector& point, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                  uint8_t scriptOrder);
  static void IssueGarrisonBuilding(Unit* unit, uint32_t building, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                    uint8_t scriptOrder);
  static void IssueGarrisonBuildingOnObject(Unit* unit, const SceneObject* building, uint8_t noAutoEngage,
                                            uint8_t run, uint32_t mode, uint8_t scriptOrder);
  static void IssueConstructNewBuilding(Unit* unit, uint32_t buildingType, const Z_Matrix& placement,
                                        uint8_t noAutoEngage, uint8_t run, uint32_t mode, uint8_t scriptOrder);
  static void IssueConstructBuilding(Unit* unit, uint32_t building, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                     uint8_t scriptOrder);
  static void IssueConstructBuildingOnObject(Unit* unit, const SceneObject* building, uint8_t noAutoEngage,
                                             uint8_t run, uint32_t mode, uint8_t scriptOrder);
  static void IssueHarvest(Unit* unit, uint32_t building, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                           uint8_t scriptOrder);
  static void IssueHarvestOnObject(Unit* unit, const SceneObject* building, uint8_t noAutoEngage, uint8_t run,
                                   uint32_t mode, uint8_t scriptOrder);
  static void IssueMineSupplies(Unit* unit, uint32_t object, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                uint8_t scriptOrder);
  static void IssueMineSuppliesOnObject(Unit* unit, const SceneObject* object, uint8_t noAutoEngage, uint8_t run,
                                        uint32_t mode, uint8_t scriptOrder);
  static void IssueMineSuppliesFromBuildingID(Unit* unit, uint32_t building, uint8_t noAutoEngage, uint8_t run,
                                              uint32_t mode, uint8_t scriptOrder);
  static void IssueMineSuppliesFromBuilding(Unit* unit, const SceneObject* building, uint8_t noAutoEngage,
                                            uint8_t run, uint32_t mode, uint8_t scriptOrder);
  static void IssueFreeFromEggSac(Unit* unit, uint32_t target, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                  uint8_t scriptOrder);
  static void IssueFreeFromEggSacOnObject(Unit* unit, const SceneObject* target, uint8_t noAutoEngage, uint8_t run,
                                          uint32_t mode, uint8_t scriptOrder);
  static void IssueFreeFromWeb(Unit* unit, uint32_t target, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                               uint8_t scriptOrder);
  static void IssueFreeFromWebOnObject(Unit* unit, const SceneObject* target, uint8_t noAutoEngage, uint8_t run,
                                       uint32_t mode, uint8_t scriptOrder);
  static void IssueBattleGearActivate(Unit* unit, uint32_t gear, uint32_t mode, uint8_t scriptOrder);
  static void IssueBattleGearDeactivate(Unit* unit, uint32_t gear, uint32_t mode, uint8_t scriptOrder);
  static void IssueBattleGearTargetUnit(Unit* unit, uint32_t target, uint32_t gear, uint8_t noAutoEngage, uint8_t run,
                                        uint32_t mode, uint8_t scriptOrder);
  static void IssueBattleGearTargetUnitOnObject(Unit* unit, const SceneObject* target, uint32_t gear,
                                                uint8_t noAutoEngage, uint8_t run, uint32_t mode, uint8_t scriptOrder);
  static void IssueBattleGearTargetBuilding(Unit* unit, uint32_t building, uint32_t gear, uint8_t noAutoEngage,
                                            uint8_t run, uint32_t mode, uint8_t scriptOrder);
  static void IssueBattleGearTargetBuildingOnObject(Unit* unit, const SceneObject* building, uint32_t gear,
                                                    uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                    uint8_t scriptOrder);
  static void IssueBattleGearTargetObject(Unit* unit, uint32_t object, uint32_t gear, uint8_t noAutoEngage,
                                          uint8_t run, uint32_t mode, uint8_t scriptOrder);
  static void IssueBattleGearTargetObjectOnObject(Unit* unit, const SceneObject* object, uint32_t gear,
                                                  uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                  uint8_t scriptOrder);
  static void IssueBattleGearTargetLocation(Unit* unit, float x, float y, float z, uint32_t gear,
                                            uint8_t noAutoEngage, uint8_t run, uint32_t mode, uint8_t scriptOrder);
  static void IssueBattleGearTargetLocationAt(Unit* unit, const Z_Vector& point, uint32_t gear, uint8_t noAutoEngage,
                                              uint8_t run, uint32_t mode, uint8_t scriptOrder);
  static void IssueHealUnit(Unit* unit, uint32_t target, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                            uint8_t scriptOrder);
  static void IssueHealUnitOnObject(Unit* unit, const SceneObject* target, uint8_t noAutoEngage, uint8_t run,
                                    uint32_t mode, uint8_t scriptOrder);
  static void IssueBatteringRamAttack(Unit* unit, uint32_t object, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                      uint8_t scriptOrder);
  // ---- cargo pick-up and warpost orders (UnitOrderCargo.cpp) ----
  // A worker sent to a food sack or ore pile: delivers, drops or picks up by
  // what it carries and what lies there.
  static void IssueReturnCargo(Unit* unit, uint32_t object, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                               uint8_t scriptOrder);
  // Only the warpost builder (unit type 50) takes it.
  static void IssuePlaceWarpost(Unit* unit, const Z_Matrix& placement, uint8_t noAutoEngage, uint8_t run,
                                uint32_t mode, uint8_t scriptOrder);
  // ---- movement orders (UnitOrderPoolMovement.cpp) ----
  // A Move, MoveExact or GroupMove in mode 1 to within 1.0 (planar) of the
  // running one of its type, within 2000 ms, replaces it without touching the
  // reservations or the animation lock.
  static void IssueMove(Unit* unit, float x, float y, float z, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                        uint8_t scriptOrder);
  static void IssueMoveAt(Unit* unit, const Z_Vector& point, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                          uint8_t scriptOrder);
  // The point form under the plain name, as callers already use it.
  static void IssueMove(Unit* unit, const Z_Vector& point, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                        uint8_t scriptOrder) {
    IssueMoveAt(unit, point, noAutoEngage, run, mode, scriptOrder);
  }
  static void IssueMoveExact(Unit* unit, float x, float y, float z, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                             uint8_t scriptOrder);
  static void IssueMoveExactAt(Unit* unit, const Z_Vector& point, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                               uint8_t scriptOrder);
  static void IssueGroupMove(Unit* unit, float x, float y, float z, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                             uint8_t scriptOrder);
  static void IssueGroupMoveAt(Unit* unit, const Z_Vector& point, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                               uint8_t scriptOrder);
  // Mode 1 starts a route (the point, then the unit's position); modes 0 and
  // 2 add the point before the start of a running one (a unit without a
  // route takes them as mode 1).
  static void IssuePatrol(Unit* unit, float x, float y, float z, uint8_t run, uint32_t mode, uint8_t scriptOrder);
  static void IssuePatrolAt(Unit* unit, const Z_Vector& point, uint8_t run, uint32_t mode, uint8_t scriptOrder);
  // The issue pattern's hand-over: the repeat test on the planar target
  // (when asked), the movement reset (when asked), then queueing by mode; a
  // refused record goes back to the pool; modes 1 and 2 clear the lock.
  static void HandOver(UnitOrder* order, uint32_t mode, bool pointRepeat, bool movementReset);
  static void IssueLeaveProductionBuilding(Unit* unit, float x, float y, float z, uint8_t noAutoEngage, uint8_t run,
                                           uint32_t mode, uint8_t scriptOrder);
  static void IssueLeaveProductionBuildingAt(Unit* unit, const Z_Vector& point, uint8_t noAutoEngage, uint8_t run,
                                             uint32_t mode, uint8_t scriptOrder);
  // ---- stand ground, face, scripted animation, bombard and object use (UnitOrderPoolSpecial.cpp) ----
  // In mode 0 nothing happens while the last queued order already stands its ground.
  static void IssueStandGround(Unit* unit, uint8_t noAutoEngage, uint8_t run, uint32_t mode, uint8_t scriptOrder);
  static void IssueFace(Unit* unit, float x, float y, uint32_t mode, uint8_t scriptOrder);
  static void IssueFaceAt(Unit* unit, const Z_Vector& point, uint32_t mode, uint8_t scriptOrder);
  // Always replaces every order, as a script's order.
  static void IssuePlayAnimation(Unit* unit);
  static void IssueBombard(Unit* unit, float x, float y, float radius, uint8_t flag1, uint8_t noAutoEngage,
                           uint8_t run, uint32_t mode, uint8_t scriptOrder);
  // Nothing for a handle that names no live object.
  static void IssueObjectTarget(Unit* unit, uint32_t object, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                uint8_t scriptOrder);
};
