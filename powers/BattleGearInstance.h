#pragma once
#include <bitset>
#include <cstdint>
#include <vector>

#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

struct BattleGearDefinitionRecord;
struct BattleGearEffectListRecord;
struct BattleGearEffectRecord;
struct BattleGearRuntimeDefinition;
struct BattleGearTargetFilterRecord;
class Building;
class GearInstanceList;
class Unit;

// The trigger categories an instance's effect-list entries are sorted into.
namespace gear_category {
enum : int32_t {
  kActivated = 0,
  kDeactivated = 1,
  kOwnerAttacks = 2,
  kPerTickArea = 5,
  kProjectileHit = 6,
  kAnimationEvent = 7,
  kAnimation = 8,
  kTimer = 9,
  kStanding = 10,
  kMoving = 11,
  kFighting = 12,
  kAura = 13,
  kAuraLeft = 14,
  kEveryTick = 15,
  kUnitRemoved = 16,
  kAuraEmpty = 17,
  kOwnerDamages = 18,
  kCarriesDefinition = 19,
  kGarrisoned = 20,
  kOrderFinished = 21,
  kMissileShotStart = 22,
  kMissileShotEnd = 23,
  kToLimbo = 24,
  kShieldSpent = 25,
};
}  // namespace gear_category

// The running form of one battle gear definition: it belongs to an owner (a
// unit, a building, a map object or a bare location), may have a target,
// recharges, switches on and off, and while on runs its entries' effect
// chains when their trigger categories fire. Lockstep simulation: everything
// here is computed the same on every machine.
//
// Owners, targets, givers and aura members are handles; the parent and the
// children are pool indices. Each Init raises the use number, so a walk that
// holds an index can tell the instance was released (or taken again) under it.
class BattleGearInstance {
 public:
  static constexpr int32_t kTimerCount = 3;
  static constexpr int32_t kEffectSlots = 3;
  static constexpr int32_t kAttachmentSlots = 3;
  using RechargeCallback = void (*)(uint32_t time, uint32_t total, void* data);

  struct Timer {
    uint32_t start = 0;
    uint32_t duration = 0;
    uint8_t running = 0;
  };

  // ---- life ----
  bool Init(int32_t definition);
  void End();
  void Reset();
  bool InUse() const { return definitionIndex != -1; }

  // ---- owner ----
  void AttachToUnit(ObjectHandle unit);
  void AttachToBuilding(ObjectHandle building);
  void AttachToObject(ObjectHandle object);
  void AttachToLocation(const Z_Vector& position, int32_t player);
  void Detach();
  Z_Vector GetOwnerPosition() const;
  Z_Vector GetOwnerFacing() const;
  int32_t GetOwnerPlayer() const;
  ObjectHandle GetOwnerHandle() const;
  Unit* GetOwnerUnit() const;

  // ---- ranges and target tests ----
  float GetMaxRange() const;
  float GetEntryRange(int32_t entry) const;
  bool IsValidUnitTarget(ObjectHandle unit, bool withRange) const;
  bool IsValidBuildingTarget(ObjectHandle building, bool withRange) const;
  bool IsValidObjectTarget(ObjectHandle object, bool withRange) const;
  bool IsValidLocationTarget(const Z_Vector& location, bool withRange) const;
  // The same tests against any filter (null answers false).
  bool TestUnit(ObjectHandle unit, const BattleGearTargetFilterRecord* filter, bool withRange) const;
  bool TestBuilding(ObjectHandle building, const BattleGearTargetFilterRecord* filter, bool withRange) const;
  bool TestObject(ObjectHandle object, const BattleGearTargetFilterRecord* filter, bool withRange) const;
  bool TestLocation(const Z_Vector& location, const BattleGearTargetFilterRecord* filter, bool withRange) const;

  // ---- target ----
  bool SetTargetUnit(ObjectHandle unit);
  bool SetTargetBuilding(ObjectHandle building);
  bool SetTargetObject(ObjectHandle object);
  bool SetTargetLocation(const Z_Vector& location);
  void ClearTarget();
  Z_Vector GetTargetPosition() const;
  // The target thing: unit, else building, else object; none when there is none.
  ObjectHandle GetTargetHandle() const;

  // ---- switching ----
  bool Activate();
  bool ActivateOnUnit(ObjectHandle unit);
  bool ActivateOnBuilding(ObjectHandle building);
  bool ActivateOnObject(ObjectHandle object);
  bool ActivateAtLocation(const Z_Vector& location);
  bool Deactivate();
  void StartRecharge();
  void SetReady(bool startRecharge);
  void Tick(uint32_t now);
  // A saved game's recharge: the rate-weighted time done follows from the
  // stored progress, so the recharge goes on where it stood.
  void ResumeRecharge() { rechargeDone_ = rechargeProgress * float(rechargeTime); }
  // The rate-weighted time of the current recharge, exactly as it stood (a
  // saved game's continuity).
  float RechargeDone() const { return rechargeDone_; }
  void SetRechargeDone(float done) { rechargeDone_ = done; }

  // ---- effects, auras, timers ----
  // Runs the entry's effect records in chain order; stops as soon as a
  // record released the instance (its use number changed).
  void RunEffectChain(int32_t entry);
  // One record: its kind's handler on the owner, the target and the area,
  // as the record's flags ask (the instance's own kinds ignore the flags).
  void RunEffect(const BattleGearEffectRecord& effect);
  // The record's kind on every unit (and, for damage, building) in the
  // record's radius and arc around the owner that passes its area filter.
  void ApplyInArea(const BattleGearEffectRecord& effect);
  // Whether the instance is still the use that the number was taken from.
  bool IsUse(uint32_t use) const { return Same(use); }
  void RemoveFromAura(ObjectHandle unit);
  bool AuraContains(ObjectHandle unit) const;
  void StartTimer(int32_t timer, uint32_t duration);
  void StopTimer(int32_t timer);
  void RestartTimer(int32_t timer);
  // A persistent effect a chain started, kept in one of the three slots; it
  // is stopped when the instance deactivates or is reset.
  void HoldEffect(int32_t slot, ObjectHandle effect);

  // ---- event notices (the pool passes them to every instance in use) ----
  void OnAnimationEvent(ObjectHandle unit, int32_t code);
  void OnProjectileHit(ObjectHandle shooter, int32_t projectileType, bool untargeted, ObjectHandle hit, bool landed);
  void OnUnitAttacks(ObjectHandle attacker, ObjectHandle victim);
  void OnUnitDamaged(ObjectHandle attacker, ObjectHandle victim);
  void OnUnitRemoved(ObjectHandle unit);
  void OnGarrisoned(ObjectHandle unit, ObjectHandle building);
  void OnOwnerEvent(int32_t category, ObjectHandle unit);
  void OnUnitToLimbo(ObjectHandle unit);
  void OnAnimationFinished(int32_t animation);

  // ---- state (read by the pool, the effect kinds, the digest and tests) ----
  int32_t definitionIndex = -1;
  int32_t index = 0;
  uint32_t useNumber = 0;
  const BattleGearRuntimeDefinition* runtime = nullptr;
  const BattleGearDefinitionRecord* record = nullptr;
  uint8_t active = 0;
  uint8_t ready = 1;
  uint8_t ownedByLocation = 0;
  ObjectHandle ownerUnit = object_handle::kNone;
  ObjectHandle ownerBuilding = object_handle::kNone;
  ObjectHandle ownerObject = object_handle::kNone;
  Z_Vector ownerLocation{0.0f, 0.0f, 0.0f, 1.0f};
  int32_t ownerLocationPlayer = -1;
  ObjectHandle targetUnit = object_handle::kNone;
  ObjectHandle targetBuilding = object_handle::kNone;
  ObjectHandle targetObject = object_handle::kNone;
  Z_Vector targetLocation{0.0f, 0.0f, 0.0f, 1.0f};
  uint8_t hasTargetLocation = 0;
  uint8_t recharging = 0;
  uint32_t rechargeTime = 0;  // ms
  float rechargeProgress = 0.0f;
  float rechargeRate = 1.0f;
  RechargeCallback rechargeCallback = nullptr;
  void* rechargeData = nullptr;
  uint32_t lastTick = 0;
  std::bitset<332> enabledEntries;
  Timer timers[kTimerCount];
  ObjectHandle effects[kEffectSlots] = {object_handle::kNone, object_handle::kNone, object_handle::kNone};
  uint32_t attachments[kAttachmentSlots] = {0, 0, 0};
  int32_t parent = -1;
  std::vector<int32_t> children;
  std::vector<ObjectHandle> aura;
  ObjectHandle giverUnit = object_handle::kNone;
  ObjectHandle giverBuilding = object_handle::kNone;
  ObjectHandle giverObject = object_handle::kNone;
  int32_t ownerPlayer = -1;
  uint32_t activationTime = 0;
  uint8_t releaseOnDeactivation = 0;

 private:
  bool Same(uint32_t use) const { return InUse() && useNumber == use; }
  bool ActivateCommon();
  void FireCategory(int32_t category);
  // Runs the category's enabled entries that pass the test, in chain order;
  // false when the instance was released on the way.
  template <class Test>
  bool FireWhere(int32_t category, Test test);
  void RunPerTickCategories(uint32_t now);
  void RunArea(int32_t entry, int32_t category);
  void RunAuraLeft(int32_t entry);
  void RunTimers(uint32_t now);
  bool AnimationTest(const BattleGearEffectListRecord& entry) const;
  bool FightingTest() const;
  bool CarriesActive(int32_t definition) const;
  bool RangeTest(const Z_Vector& point, const BattleGearTargetFilterRecord& filter) const;
  bool RelationTest(int32_t player, const BattleGearTargetFilterRecord& filter) const;
  float RangeOf(const BattleGearTargetFilterRecord* filter) const;
  bool RemoveAuraMember(ObjectHandle unit);
  void ReleaseChildren();
  void StopEffects();
  GearInstanceList* OwnerList() const;
  const BattleGearInstance* TopParent() const;

  uint8_t deactivating_ = 0;
  float rechargeDone_ = 0.0f;  // rate-weighted ms of the current recharge
};
