#pragma once
#include <cstdint>

#include "units/UnitTickServices.h"

class Unit;
class UnitOrderController;
class Z_ByteReader;
class Z_ByteWriter;
struct Z_Matrix;
struct Z_Vector;

// One order of one unit: what the unit is to do (move to a point, attack a
// building, harvest ...). Records live in UnitOrderPool for the whole run and
// refer to other objects only by handle. The per-type data members sit in a
// 40-byte area; the accessors know where each type keeps each member and
// reject every member the type does not hold as a programming error.
class UnitOrder {
 public:
  static constexpr int32_t kTypeCount = 35;
  static constexpr int32_t kIdle = 0;
  static constexpr int32_t kRoam = 30;
  static constexpr int kDataWords = 10;

  // Where a programming error goes: the process's fatal path unless a test
  // installs a handler, after which the accessor returns its neutral value.
  using FatalHandler = void (*)(const char* text, const char* method, const char* source, int line);
  static void SetFatalHandler(FatalHandler handler);
  static void ReportFatal(const char* text, const char* method, const char* source, int line);

  static bool IsIdleLike(int32_t type) { return type == kIdle || type == kRoam; }
  // False for the orders whose own work the automatic engagement must not
  // interrupt (stand ground, construction, the economy, leaving a building).
  // Pushes a suborder of the automatic behaviours (engagements, the walk back,
  // the heal): in front, with the run flag, belonging to no order. An
  // installed tick hook takes them instead (tests watch the pushes there).
  static void PushAutomatic(Unit& unit, UnitTickServices::Push kind, uint32_t target, const Z_Vector& point);
  static bool AllowsAutoEngage(int32_t type);
  // A worker sent elsewhere drops its food or ore: X is the order or suborder
  // being run (its type and run flag); the front order (for an order, the
  // order itself) decides first.
  static void ApplyCargoRule(Unit& unit, int32_t type, bool run, bool isOrder);
  // A placement as stored in a record: the position's three floats, then the
  // rotation as a quaternion (w, x, y, z): seven words.
  static void PackMatrix(const Z_Matrix& m, uint32_t* words);
  static void UnpackMatrix(const uint32_t* words, Z_Matrix& out);

  // ---- saved form (save/UnitOrder_IO.cpp) ----
  static constexpr uint32_t kSavedVersion = 3;
  // The record in the stored form of a version 1..3.
  void Save(Z_ByteWriter& out, uint32_t version) const;
  // A stored record into this one, which no pool or unit holds: every field
  // as stored, checking all the bytes can tell (the type, finite coordinates
  // and placements, the kinds and types the members name). On failure
  // `failed` names the check (null for a short read).
  bool Load(Z_ByteReader& in, uint32_t version, const char*& failed);

  // Zeroes everything but poolIndex; type -1.
  void Reset();
  // Binds the record to the unit and stamps issueTime with the game time.
  void Init(Unit* owner, uint8_t noAutoEngageFlag, uint8_t runFlag, uint8_t scriptOrderFlag);

  float GetDataX() const;
  float GetDataY() const;
  float GetDataZ() const;
  void GetDataMatrix(Z_Matrix& out) const;
  uint32_t GetDataUnitID() const;
  uint32_t GetDataBuildingID() const;
  uint32_t GetDataBuildingID1() const;
  uint32_t GetDataBuildingID2() const;
  uint32_t GetDataBuildingType() const;
  uint32_t GetDataObjectID() const;
  uint32_t GetDataObjectID1() const;
  uint32_t GetDataObjectID2() const;
  float GetDataRadius() const;
  uint32_t GetDataBattleGear() const;
  uint32_t GetDataBaseObjectType() const;
  uint32_t GetDataBaseObjectID() const;
  uint8_t GetDataFlag1() const;

  void SetDataX(float v);
  void SetDataY(float v);
  void SetDataZ(float v);
  void SetDataMatrix(const Z_Matrix& m);
  void SetDataUnitID(uint32_t v);
  void SetDataBuildingID(uint32_t v);
  void SetDataBuildingID1(uint32_t v);
  void SetDataBuildingID2(uint32_t v);
  void SetDataBuildingType(uint32_t v);
  void SetDataObjectID(uint32_t v);
  void SetDataObjectID1(uint32_t v);
  void SetDataObjectID2(uint32_t v);
  void SetDataRadius(float v);
  void SetDataTime(uint32_t v);
  void SetDataBattleGear(uint32_t v);
  void SetDataBaseObjectType(uint32_t v);
  void SetDataBaseObjectID(uint32_t v);
  void SetDataFlag1(uint8_t v);

  // Dispatch: the process step, the cancel action (with the order that
  // replaces this one, or null) and the finish action.
  void Process();
  void OnCancel(UnitOrder* replacement);
  void OnFinish();

  // ---- movement orders (UnitOrderMovement.cpp) ----
  void ProcessMove();
  void ProcessMoveExact();
  void ProcessGroupMove();
  void ProcessPatrol();
  void ProcessApproachUnit();
  // Empties the unit's patrol route.
  void FinishPatrol();

  // ---- attack orders (UnitOrderCombat.cpp) ----
  void ProcessAttackBuilding();
  void ProcessAttackObject();
  void ProcessAttackUnit();
  void ProcessAttackPosition();
  void ProcessBatteringRamAttack();
  void FinishBatteringRamAttack();

  // ---- idle, guard, heal and roam orders (UnitOrderIdle.cpp) ----
  void ProcessIdle();
  void ProcessGuardObject();
  void ProcessGuardLocation();
  void ProcessHealUnit();
  void ProcessRoam();
  // The healer's heal interval in whole milliseconds, and whether it has not
  // yet passed since the healer's last heal.
  static int32_t HealIntervalMs(const Unit& healer);
  static bool HealIntervalRunning(const Unit& healer);

  // ---- economy, cargo pick-up and warpost orders (UnitOrderEconomy.cpp, UnitOrderCargo.cpp) ----
  void ProcessHarvest();
  void HarvestFindWork();
  void HarvestGather();
  void HarvestCarry();
  void HarvestDeliver();
  void FinishHarvest();
  void ProcessMineSupplies();
  void MineFindWork();
  void MineGather();
  void MineCarry();
  void MineDeliver();
  void FinishMineSupplies();
  void ProcessReturnCargo();
  void FinishReturnCargo();
  void ProcessPlaceWarpost();
  void FinishPlaceWarpost();
  // The warpost order keeps what it paid beside its placement (words 7..9:
  // food, ore, power) and its step word as the paid mark.
  static constexpr int kWarpostPaidWord = 7;
  // ---- stand ground, face, scripted animation, bombard and object use
  // (UnitOrderSpecial.cpp), battle gear (UnitOrderGear.cpp), rescues (UnitOrderRescue.cpp) ----
  void ProcessStandGround();
  void ProcessFace();
  void ProcessPlayAnimation();
  void ProcessBombard();
  void ProcessObjectTarget();
  void ProcessBattleGearActivate();
  void ProcessBattleGearDeactivate();
  void ProcessBattleGearTargetUnit();
  void ProcessBattleGearTargetBuilding();
  void ProcessBattleGearTargetObject();
  void ProcessBattleGearTargetLocation();
  void ProcessFreeFromEggSac();
  void ProcessFreeFromWeb();
  // The trapped unit the order names is free to be claimed again.
  void FinishRescue();
  // ---- construction, production exit and garrison (UnitOrderConstruction.cpp) ----
  void ProcessConstructBuilding();
  void ProcessLeaveProductionBuilding();
  void FinishLeaveProductionBuilding();
  void ProcessGarrisonBuilding();

  Unit* unit = nullptr;
  uint32_t unitHandle = 0;
  UnitOrderController* controller = nullptr;
  uint32_t poolIndex = 0xFFFFFFFFu;
  int32_t type = -1;
  uint32_t issueTime = 0;
  uint8_t noAutoEngage = 0;
  uint8_t run = 0;
  uint8_t started = 0;
  uint8_t scriptOrder = 0;
  uint32_t step = 0;
  uint32_t data[kDataWords] = {};
  // Counts the record's hand-outs, so a step can tell its record from a
  // reuse of it within the same tick.
  uint32_t generation = 0;

 private:
  void RunAutomaticBehaviours();
  void UseInnateGear();
  void AutoEngage();
  void AutoHeal();
  void ProcessStep();
};
