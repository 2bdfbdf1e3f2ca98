#pragma once
#include <cstdint>

#include "foundation/Z_List.h"
#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

class Building;
class SceneObject;
class Unit;
class Z_ModelInstance;
class Z_SkeletonInstance;
struct Table120Record;

// One gun of an armed building: it keeps or chooses a target among the
// enemies in range (units before buildings, nearer first, those attacking
// this building first), turns its turret toward it and fires projectiles at a
// rate that grows with the garrison. Weapons live in BuildingWeaponPool and
// are handed to buildings by their type's weapon ids.
//
// Lockstep: the tick owns the targets, the aim, the facing and every time
// stamp. The frame only turns a displayed facing of its own, which drives the
// turret bones of a drawn model, so frame rates never change when a tower
// fires. Targets are kept by handle and resolved at each use: a target that
// died and whose slot was taken again is never followed.
class BuildingWeapon {
 public:
  static constexpr float kDegreesToRadians = 0.017453292f;
  // The turret fires when the aim is at most 5 degrees off the target.
  static constexpr float kReadyAngle = 0.08726646f;
  // Angles below this need no turning.
  static constexpr float kTurnThreshold = 0.01f;
  // Where shots start when the model has no source bone: above the position.
  static constexpr float kSourceFallbackHeight = 5.0f;
  // The firing animations, by the building's damage level 1, 2 and 3.
  static constexpr int32_t kFiringAnimationLevel1 = 4;
  static constexpr int32_t kFiringAnimationLevel2 = 5;
  static constexpr int32_t kFiringAnimationLevel3 = 3;
  static constexpr uint32_t kShotDurationMs = 1000;

  BuildingWeapon() { Reset(); }
  BuildingWeapon(const BuildingWeapon&) = delete;
  BuildingWeapon& operator=(const BuildingWeapon&) = delete;

  // Back to the free state (no record, no building, no targets).
  void Reset();
  // Resets, then binds the record and the building; installs the turret
  // bone callback on the building's model for a turret record. False (left
  // free) without a building or a present record.
  bool Bind(int32_t recordId, Building* building);

  // ---- the tick ----
  void Update(uint32_t now);
  // Units first, then buildings; the best score wins, ties to the first in
  // slot order. Clears the target when nothing qualifies.
  void ChooseTarget();
  // A shot at the target (when there is one) from the source bone; the last
  // shot time becomes now and the firing animation starts.
  void Fire(SceneObject* target, uint32_t now);
  // The building-attack command: kept while it stays a valid target; a null
  // or invalid object clears the forced target.
  void SetForcedTarget(SceneObject* object);

  // ---- the frame ----
  // Turns the displayed facing toward the tick's aim; changes nothing the
  // tick reads.
  void FrameUpdate(uint32_t now);

  // ---- queries ----
  bool CanTarget(const SceneObject* object) const;
  float GetMinRange() const;
  float GetMaxRange() const;
  // Shots per second for the building's garrison: the record's rate for 0..3
  // units, its fifth for 4 or 5, 0 for any other count.
  float GetShotRate() const;
  // The milliseconds that must be exceeded between shots at a rate:
  // trunc(1000 / rate) in 64 bits; false when the rate can never fire (not
  // above 0 or not finite).
  static bool ShotInterval(float rate, uint64_t& outMs);
  bool IsReadyToFire() const;
  // The building's weapon override when set, else the record's weapon type.
  int32_t GetEffectiveWeaponType() const;
  // The signed angle (-pi..pi, counter-clockwise positive) from a to b in the
  // ground plane; 0 when either is zero.
  static float PlanarAngle(const Z_Vector& from, const Z_Vector& to);
  // v turned counter-clockwise by the angle about the up axis (sine table).
  static Z_Vector TurnedBy(const Z_Vector& v, float angle);
  // Turns every bone of the skeleton whose flags hold the bit about the
  // model's up axis by the angle (the pose computation calls it per bone).
  static void TurnBone(Z_SkeletonInstance* skeleton, uint32_t bone, uint32_t bit, float angle);
  // Lets a drawn model (a building's visual) show the displayed facing on
  // its turret bones.
  void InstallDisplayCallback(Z_ModelInstance& model);

  // ---- read-outs ----
  int32_t GetRecordId() const { return recordId_; }
  const Table120Record* GetRecord() const { return record_; }
  Building* GetBuilding() const { return building_; }
  bool IsFree() const { return recordId_ == -1; }
  const Z_Vector& GetAim() const { return aim_; }
  const Z_Vector& GetFacing() const { return facing_; }
  const Z_Vector& GetDisplayFacing() const { return displayFacing_; }
  ObjectHandle GetCurrentTarget() const { return currentTarget_; }
  ObjectHandle GetForcedTarget() const { return forcedTarget_; }
  uint32_t GetLastShotTime() const { return lastShotTime_; }
  uint32_t GetLastTurnTime() const { return lastTurnTime_; }
  uint32_t GetLastIdleTurnTime() const { return lastIdleTurnTime_; }
  bool IsFiringAnimationOn() const { return firingAnimation_ != 0; }
  // The text formatted when the model has no source bone (kept, not shown).
  static const char* LastSourceWarning();

  // The pool's fixed index (0..999) and its place in the active list.
  uint32_t poolIndex = 0;
  Z_List<BuildingWeapon>::Node* activeNode = nullptr;

  // Saved-game restore: the fields a loader writes back.
  void RestoreState(const Z_Vector& aim, const Z_Vector& facing, ObjectHandle forced, ObjectHandle current,
                    uint32_t lastShot, uint32_t lastTurn, uint32_t lastIdleTurn);

 private:
  friend struct SavedBuildingAccess;
  // Resolves a handle to a live unit or building; null when gone.
  static SceneObject* Resolve(ObjectHandle h);
  bool CanTargetUnit(const Unit& unit) const;
  bool InRange(const SceneObject& object) const;
  // The planar direction from the building to the object, normalised; false
  // when they stand on one spot.
  bool DirectionTo(const SceneObject& object, Z_Vector& out) const;
  void Turn(Z_Vector& aim, const SceneObject* target, uint32_t elapsedMs) const;
  void EndFiringAnimation(uint32_t now);
  void StartFiringAnimation(uint32_t now);
  static void TickBoneCallback(Z_SkeletonInstance* skeleton, uint32_t bone, void* user);
  static void DisplayBoneCallback(Z_SkeletonInstance* skeleton, uint32_t bone, void* user);
  // The angle a facing shows on the building's model: from the model's
  // reference direction (0, -1) to the facing in the building's own frame.
  float BoneAngle(const Z_Vector& facing) const;

  int32_t recordId_ = -1;
  const Table120Record* record_ = nullptr;
  Building* building_ = nullptr;
  Z_Vector facing_{0.0f, -1.0f, 0.0f, 0.0f};
  Z_Vector aim_{0.0f, -1.0f, 0.0f, 0.0f};
  Z_Vector displayFacing_{0.0f, -1.0f, 0.0f, 0.0f};
  ObjectHandle forcedTarget_ = object_handle::kNone;
  ObjectHandle currentTarget_ = object_handle::kNone;
  uint8_t firingAnimation_ = 0;
  uint32_t firingStart_ = 0;
  uint32_t firingLengthMs_ = 0;
  uint32_t lastShotTime_ = 0;
  uint32_t lastTurnTime_ = 0;
  uint32_t lastIdleTurnTime_ = 0;
  uint32_t lastDisplayTime_ = 0;
  uint8_t displayTimeSet_ = 0;
};
