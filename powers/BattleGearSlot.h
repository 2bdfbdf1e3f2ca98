#pragma once
#include <cstdint>

#include "scene/ObjectHandle.h"

struct BattleGearTypeRecord;
struct Z_Vector;
class BattleGearInstance;
class ClockWipe;
class Unit;

// Who carries which battle gear: one of the manager's 500 slots, bound to a
// unit or a map object and owning the instance that runs the gear. Every
// query answers a neutral value (false, -1, 0) for a slot without instance,
// carrier or record. Giving, use and readiness are lockstep simulation; the
// recharge indicator and the local player's purchase test are view-side.
class BattleGearSlot {
 public:
  // ---- life ----
  bool InitForUnit(Unit* unit, int32_t type);
  bool InitForObject(int32_t type, ObjectHandle object);
  // Switches a passive gear off, unhooks the instance and forgets it (the
  // manager's ReleaseSlot gives the instance back to its pool).
  void Reset();
  // A saved game's slot: its type (false when the type has no record), its
  // carrier (a unit or a map object by the handle's kind) and the instance it
  // drives (null for none), hooked for recharge notices as a given slot is.
  bool RestoreBinding(int32_t type, ObjectHandle carrier, BattleGearInstance* driven);

  // ---- queries ----
  bool IsActive() const;
  bool IsPurchasedByLocalPlayer() const;
  Unit* GetUnit() const;
  // The carrying object's handle; none when stale or none.
  ObjectHandle GetObject() const;
  // The player whose purchases and stocks the gear uses: the carrying unit's
  // owner, else the instance's owner player; -1 without either.
  int32_t GetOwnerPlayer() const;
  int32_t GetTargetingKind() const;
  int32_t GetIconIndex() const;
  bool CanUse() const;
  bool IsToggle() const;
  bool ShowsRangeIndicator() const;
  float GetIndicatorRadius() const;
  float GetRechargeTime() const;
  float GetRechargeProgress() const;
  float GetMaxRange() const;
  float GetMinRange() const;

  // ---- targets and use (each forwards to the instance) ----
  bool IsUnitValidTarget(const Unit* target, bool withRange) const;
  bool IsBuildingValidTarget(ObjectHandle building, bool withRange) const;
  bool IsObjectValidTarget(ObjectHandle object, bool withRange) const;
  bool IsLocationValidTarget(const Z_Vector* position, bool withRange) const;
  bool ActivateOnUnit(const Unit* target);
  bool ActivateOnBuilding(ObjectHandle building);
  bool ActivateOnObject(ObjectHandle object);
  bool ActivateAtLocation(const Z_Vector& position);
  bool Activate();
  bool Deactivate();
  void MakeReady(bool startRecharge);
  void MakeUnready();
  void SetRechargeIndicator(ClockWipe* widget);

  bool IsFree() const { return gearType == -1; }

  int32_t gearType = -1;
  int32_t index = 0;
  ObjectHandle unit = object_handle::kNone;
  ObjectHandle object = object_handle::kNone;
  const BattleGearTypeRecord* typeRecord = nullptr;
  uint8_t spare = 0;
  uint8_t ready = 1;
  BattleGearInstance* instance = nullptr;
  ClockWipe* rechargeIndicator = nullptr;
  uint32_t instanceUse = 0;  // the instance's use number when the slot took it

  // The slot's instance while it is still the one the slot took; else null.
  BattleGearInstance* Live() const;

 private:
  bool Bind(int32_t type);
  bool Passive() const { return GetTargetingKind() == 0; }
  static void RechargeNotice(uint32_t time, uint32_t total, void* data);
};
