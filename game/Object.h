#pragma once
#include <cstdint>
#include <memory>

#include "foundation/Z_BitArray.h"
#include "foundation/Z_Color.h"
#include "foundation/Z_ValueList.h"
#include "buildings/FlammableObject.h"
#include "render/Z_ModelInstance.h"
#include "scene/GearInstanceList.h"

class BattleGearSlot;
class MeshTriangleGrid;
class Unit;
class VisualObject;
struct Z_LineSegment;
struct ObjectTypeRecord;
struct Z_Matrix;
struct Z_OrientedBox;
struct Z_Rect;

// A placed thing of the map that is neither a unit nor a building: scenery,
// trees and the resource deposits workers gather around. Typed by an object
// type record, owned by a player slot (9 for nature), it can hold a resource
// with up to 16 work slots, take damage, burn, be destroyed, fade out and
// collapse. Objects live in the ObjectManager's pool, which creates, updates
// and deletes them.
//
// Simulation state changes only in the tick (Init, Update, damage, resources);
// highlight, knowledge shade and fades are view state nothing simulated reads.
class Object : public FlammableObject {
 public:
  static constexpr uint32_t kMaxWorkSlots = 16;
  static constexpr uint32_t kNoWorkSlot = 16;
  static constexpr int32_t kPlayerCount = 10;
  static constexpr int32_t kNaturePlayer = 9;
  static constexpr uint32_t kCrossFadeMs = 5000;
  static constexpr float kSeeThroughRate = 0.00083333f;  // alpha per ms, before the range factor
  static constexpr int32_t kMaxGear = 8;

  struct WorkSlot {
    float x = 0.0f, y = 0.0f, z = 0.0f;  // local offset
    Unit* occupant = nullptr;
  };

  Object();
  ~Object() override;

  // ---- scene object ----
  void SetScale(const Z_Vector& s) override;
  void SetScaleModifier(const Z_Vector& s) override;
  void UpdateCullerCell() override;
  void UpdateSpatialIndex() override;
  bool IsDying() const override { return destroyed_ != 0; }
  bool IsHiddenFrom(int32_t player) const override;

  // ---- burnable ----
  int32_t GetOwner() const override { return owner_; }
  float GetFireThreshold1() const override;
  float GetFireThreshold2() const override;
  float GetFireThreshold3() const override;
  float GetFireResistance() const override;
  float GetFireDecay() const override;
  float GetMaxFireValue() const override;
  bool CanBurn() const override;
  bool IsDead() const override { return destroyed_ != 0; }
  Z_ModelInstance* GetModelInstance() override { return &model_; }
  void AddHealth(float amount, bool fromFire) override;
  void PlayDamageSound(int32_t soundId, float fadeTime) override;
  void StopDamageSound(float fadeTime) override;

  // ---- life cycle (the manager calls these) ----
  // The type must have a present record (the manager checks).
  void Init(const Z_Matrix& placement, int32_t typeId, int32_t owner, int32_t variant);
  // A model that cannot be built stops the program, or with fatal off (a
  // saved game's object) answers false; no model id or no render context
  // answers false too.
  bool InitModel(bool fatal = true);
  // Whether the object's own model keeps its meshes: only where the
  // simulation reads them (common-index types, mesh picking, a walkable
  // deck). The model is the simulation's copy; its visual draws its own.
  static bool ModelKeepsMeshes(const ObjectTypeRecord& type);
  void ReleaseToPool();
  void ResetFields();
  void ResetForPool();
  void Update(uint32_t now);
  void UpdateFrame(uint32_t frameTime);

  // The model id a variant chooses: 1..10 the pair of that number, -1 a
  // weighted draw from the synchronised map-object generator, else none (-1).
  static int32_t ChooseModelVariant(const ObjectTypeRecord& type, int32_t variant);

  // ---- damage and state ----
  void TakeDamage(SceneObject* attacker, float damage, uint32_t ms, int32_t weapon);
  bool CanBeDamagedBy(const Unit& unit) const;
  void AddDestroyableUnitType(int32_t unitType);
  void SetHealth(float value);
  float GetHealth() const { return health_; }
  int32_t GetHealthLevel() const { return healthLevel_; }
  float GetHealthFraction() const;
  void Kill();
  void StartCollapse();
  float GetDestroyProgress() const;
  void PlayAnimation(int32_t set);
  void SetCorrupted(bool corrupted);
  bool IsCorrupted() const { return corrupted_ != 0; }
  void StartCrossFade(uint32_t durationMs, float target);
  void InitMeshes(float level, bool includeVisual);
  void Select();
  void Deselect();
  void ClearHover();
  void SetHovered(bool v) { hovered_ = v ? 1 : 0; }
  void SetInvincible(bool v) { invincible_ = v ? 1 : 0; }
  void SetDestroyable(bool v) { destroyable_ = v ? 1 : 0; }
  void SetLifetimeSuspended(bool v) { lifetimeSuspended_ = v ? 1 : 0; }

  // ---- resources and work ----
  bool HoldsResource() const;
  bool IsResourceKind0() const;
  bool IsResourceKind1() const;
  bool IsWorkSiteTypeA() const { return typeId_ == 33 || typeId_ == 34; }
  bool IsWorkSiteTypeB() const { return typeId_ == 286 || typeId_ == 287; }
  void SetContainedResource(float amount);
  void RemoveResource(float amount);
  float GetContainedResource() const { return containedOre_; }
  float GetGatherRate() const;
  float GetGatherCapacity() const;
  float GetRegrowthRate() const;
  void LayOutWorkSlots(bool clearOccupants);
  uint32_t GetWorkSlotCount() const { return workSlotCount_; }
  // False (out untouched) for a slot at or past the count.
  bool GetWorkSlotPosition(uint32_t slot, Z_Vector& out) const;
  bool FindNearestWorkSlot(const Z_Vector& point, uint32_t& slot, float& distanceSquared, bool freeOnly) const;
  void SetWorkSlotOccupant(uint32_t slot, Unit* unit);
  Unit* GetWorkSlotOccupant(uint32_t slot) const;
  bool IsWorkSlotOccupied(uint32_t slot) const;
  void ReleaseWorkSlotsOf(const Unit* unit);
  int32_t FindWorkSlotOf(const Unit* unit) const;
  bool AreAllWorkSlotsOccupied() const;
  const WorkSlot& WorkSlotAt(uint32_t slot) const { return workSlots_[slot < kMaxWorkSlots ? slot : 0]; }

  // ---- knowledge ----
  bool IsKnownToPlayer(int32_t player) const;
  bool IsSightedBy(int32_t player) const;
  void SetKnownToPlayerAndAllies(int32_t player);
  void SetSightedBy(int32_t player, bool v);
  bool IsSelectableBy(int32_t player) const;

  // ---- geometry and picking ----
  void PlaceAt(float x, float y, float heightAboveGround);
  void PlaceOnGround(const Z_Vector& point);
  void SetTransform(const Z_Matrix& matrix);
  void GetWorldMatrix(Z_Matrix& out) const;
  uint32_t GetAttachmentPointCount(uint32_t set) const;
  bool GetAttachmentPoint(uint32_t set, uint32_t index, Z_OrientedBox& out) const;
  bool GetAttachmentPointWorld(uint32_t index, Z_OrientedBox& out) const;
  // The spheres of attachment set 1 (inner: set 4) against a ray; a sphere
  // buried under the terrain does not count.
  bool IsHitByRay(const Z_Vector& origin, const Z_Vector& direction, bool inner) const;
  // One of the set-1 spheres' centres falls in the screen rectangle (pixels
  // of the current view).
  bool IsInScreenRect(const Z_Rect& screen) const;
  // The exact triangles of the shown meshes of a mesh-picking type: the hit
  // nearest the start, its normal and the surface effect kind of the hit
  // triangle. The ray is {origin, unit direction} with a length.
  bool IntersectRay(const Z_Vector& origin, const Z_Vector& direction, float length, Z_Vector& point,
                    Z_Vector& normal, int32_t& surfaceKind);
  bool IntersectSegment(const Z_LineSegment& segment, Z_Vector& point, Z_Vector& normal, int32_t& surfaceKind);
  uint32_t PickingVolumeCount() const;
  // A box of attachment set 4, in the world, overlaps the volume.
  bool OverlapsVolume(const Z_OrientedBox& volume) const;

  // ---- gear and techniques ----
  // Given gear takes a slot of the battle gear manager while it runs (a
  // refused slot gives nothing); before it runs only the ids are kept.
  bool GiveBattleGear(int32_t gearId);
  // Carries a gear whose slot already exists (a saved game's): nothing given.
  bool AttachBattleGear(int32_t gearId, int32_t slot);
  bool RemoveBattleGear(int32_t gearId);
  bool HasBattleGear(int32_t gearId) const;
  void ClearBattleGear();
  void ClearInnateGear();
  uint32_t InnateGearCount() const { return innateGearCount_; }
  int32_t InnateGearAt(uint32_t i) const { return i < innateGearCount_ ? innateGear_[i] : -1; }
  // The given gear in the order it was given (-1 past the end).
  uint32_t GivenGearCount() const { return givenGearCount_; }
  int32_t GivenGearAt(uint32_t i) const { return i < givenGearCount_ ? givenGear_[i] : -1; }
  void TriggerUseGear();
  // The battle gear instances attached to the object (its innate, triggered
  // and end-of-life gear run as instances); released when the object goes.
  GearInstanceList gearInstances;
  // Stores the target and hands it to the first innate gear instance as its
  // unit, building or object target by the handle's kind (the instance's own
  // target tests decide).
  void SetGearTarget(ObjectHandle target);
  ObjectHandle GetGearTarget() const { return gearTarget_; }
  // The gear manager's slot of a given gear; null when the object was not
  // given it or it runs without a slot.
  BattleGearSlot* FindBattleGear(int32_t gearId) const;
  // The given gear in use: the id when the object carries it, else none (-1).
  void SetActiveGear(int32_t gearId);
  int32_t GetActiveGear() const { return activeGear_; }
  int32_t GetNameTextId() const;
  int32_t GetDescriptionTextId() const;

  // ---- read-outs ----
  int32_t GetTypeId() const { return typeId_; }
  const ObjectTypeRecord* GetType() const { return type_; }
  int32_t GetModelResourceId() const { return modelResourceId_; }
  bool IsModelCreated() const { return modelCreated_ != 0; }
  bool IsCollapsePending() const { return collapsePending_ != 0; }
  bool IsInvincible() const { return invincible_ != 0; }
  bool IsDestroyable() const { return destroyable_ != 0; }
  bool IsUsed() const { return used_ != 0; }
  bool IsSelected() const { return selected_ != 0; }
  bool IsHovered() const { return hovered_ != 0; }
  uint32_t GetCreationTime() const { return creationTime_; }
  uint32_t GetDestroyTime() const { return destroyTime_; }
  float GetTintLevel() const { return tintLevel_; }
  float GetHighlight() const { return highlight_; }
  float GetSeeThroughAlpha() const { return seeThroughAlpha_; }
  bool IsFading() const { return fading_ != 0; }
  // Asks for the lines its visual's frame reads: state, place, fading and
  // the model's current animation.
  void PrefetchForView() const;
  Z_Color GetTintColour() const { return tintColour_; }
  uint32_t GetClassMask() const { return classMask_; }
  VisualObject* GetVisual() const { return visual_; }
  // The visual was released on the view side: the object forgets it.
  void ForgetVisual() { visual_ = nullptr; }
  // The walkable surface made from the model's walkable mesh (its id in the
  // surface manager, 0 none): the battle load ties it, release drops it.
  void SetWalkableSurface(uint32_t id) { walkableSurfaceId_ = id; }
  uint32_t GetWalkableSurfaceId() const { return walkableSurfaceId_; }
  // The walkable mesh's triangle grid (the surface set's), or null.
  const MeshTriangleGrid* GetWalkableCollision() const;
  const Z_Vector& GetPreviousPosition() const { return previousPosition_; }

  // The unit code's claim on the object.
  uint8_t claimed = 0;
  int32_t claimer = -1;
  // The building the object was made for; selects the alternate resource rates.
  void* owningBuilding = nullptr;

 protected:
  void RemoveFromCuller() override;
  void RemoveFromSpatialIndex() override;

 private:
  // The saved-game record's field walk (Object_IO.cpp).
  friend struct ObjectRecordAccess;
  // Stores a changed scale or modifier and passes the product on.
  void ChangeScale(Z_Vector& stored, const Z_Vector& s);
  void SetHealthLevel();
  void RefreshDepletionLook();
  void StartAnimationSet(int32_t set, uint32_t now);
  void Collapse(uint32_t now);
  void StepCrossFade(uint32_t now);
  void StepCameraFade(uint32_t now);
  void StepRestore(uint32_t now);
  void StepKnowledgeShade(uint32_t frameTime);
  void RunLifetime(uint32_t now);
  // The definition runs as an instance the object owns, switched on at once
  // at the target (none for none).
  void AddInnateGear(int32_t gearId, ObjectHandle target);
  bool InCommonIndex() const;
  float MinimumSeeThroughAlpha() const;
  void BuildPickingVolumes();
  void FreePickingVolumes();
  // The world centre and radius of attachment point i of a sphere set.
  bool SphereInWorld(uint32_t set, uint32_t i, Z_Vector& centre, float& radius) const;

  int32_t typeId_ = -1;
  int32_t owner_ = -1;
  uint32_t creationTime_ = 0;
  uint32_t lastUpdateTime_ = 0;
  const ObjectTypeRecord* type_ = nullptr;
  float health_ = 0.0f;
  int32_t healthLevel_ = -1;
  int32_t modelResourceId_ = -1;
  Z_ModelInstance model_;
  uint8_t modelCreated_ = 0;
  uint8_t destroyed_ = 1;
  uint8_t destroyable_ = 0;
  uint8_t invincible_ = 0;
  uint8_t used_ = 0;
  uint8_t corrupted_ = 0;
  uint8_t collapsePending_ = 0;
  uint8_t nearFadeTriggered_ = 0;
  uint8_t beingReset_ = 0;
  Z_Color tintColour_;
  VisualObject* visual_ = nullptr;
  uint32_t walkableSurfaceId_ = 0;
  ObjectHandle gearTarget_ = object_handle::kNone;
  Z_ValueList<int32_t> destroyableBy_;
  int32_t damageSoundId_ = -1;
  uint32_t damageSoundHandle_ = 0;
  uint32_t lastTickTime_ = 0xFFFFFFFFu;
  Z_Vector previousPosition_{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Quaternion previousRotation_;
  uint32_t crossFadeStart_ = 0;
  uint32_t crossFadeDuration_ = 0;
  float crossFadeFrom_ = 0.0f;
  float crossFadeTo_ = 0.0f;
  float tintLevel_ = 0.0f;
  uint8_t restorePending_ = 0;
  uint8_t fading_ = 0;
  uint8_t nearFadeActive_ = 0;
  uint32_t destroyTime_ = 0;
  uint32_t restoreStart_ = 0;
  uint32_t fadeStepTime_ = 0;
  float seeThroughAlpha_ = 1.0f;
  float highlight_ = 0.0f;
  uint8_t hovered_ = 0;
  uint8_t selected_ = 0;
  uint8_t lifetimeSuspended_ = 0;
  float containedOre_ = 0.0f;
  uint32_t workSlotCount_ = 0;
  WorkSlot workSlots_[kMaxWorkSlots];
  int32_t innateGear_[kMaxGear] = {};
  uint32_t innateGearCount_ = 0;
  int32_t givenGear_[kMaxGear] = {};
  int32_t givenGearSlot_[kMaxGear] = {};  // the gear manager's slot (-1 without one)
  uint32_t givenGearCount_ = 0;
  int32_t activeGear_ = -1;
  // The first innate instance: its pool index and the use it was taken for.
  int32_t firstInnate_ = -1;
  uint32_t firstInnateUse_ = 0;
  Z_BitArray knownBy_;
  Z_BitArray sightedBy_;
  uint32_t classMask_ = 0;
  uint32_t classMaskCopy_ = 0;
  std::unique_ptr<MeshTriangleGrid> pickingVolumes_[Z_ModelInstance::kMaxMeshes];
  uint32_t knownSince_ = 0xFFFFFFFFu;
  uint32_t lostSince_ = 0xFFFFFFFFu;
  uint32_t flashSince_ = 0xFFFFFFFFu;
};
