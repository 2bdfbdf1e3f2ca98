#pragma once
#include <cstdint>

#include "buildings/FlammableObject.h"
#include "buildings/ProductionQueue.h"
#include "foundation/Z_List.h"
#include "foundation/Z_ValueList.h"
#include "render/Z_ModelInstance.h"
#include "scene/GearInstanceList.h"

struct BuildingTypeRecord;
class BuildingWeapon;
class ObstacleGroup;
struct Z_Matrix;
struct Z_OrientedBox;
struct Z_Rect;
class Unit;

// A structure on the battlefield: owned by a player, raised by workers from a
// foundation, damaged into its worn looks, destroyed when its hit points run
// out, upgraded or handed over by a morph into another type or owner. Buildings
// live in the BuildingManager's pool, which creates, updates and removes them.
//
// Everything the simulation reads changes only in the tick (Init, Update, hit
// points, morphs and upgrades). The model draws from the synchronised generator
// and only the tick advances it; the frame step moves highlights and fades
// alone. Effects, sounds, narrations and alerts are view side.
class Building : public FlammableObject {
 public:
  static constexpr int32_t kTypeCount = 41;
  static constexpr int32_t kPlayerCount = 10;
  static constexpr uint32_t kRemoveAfterMs = 4000;
  static constexpr uint32_t kFadeStartMs = 2000;
  static constexpr uint32_t kMaxWorkers = 16;
  static constexpr uint32_t kExitBoneFlag = 0x400;
  enum State : int32_t { kFree = -1, kUnderConstruction = 0, kComplete = 1, kDestroyed = 2, kDestroyedUnbuilt = 3 };
  enum Activity : int32_t {
    kIdle = 0, kResearching = 1, kResearchStarting = 2, kResearchEnding = 3,
    kTraining = 4, kTrainingStarting = 5, kTrainingEnding = 6
  };

  Building();
  ~Building() override;

  // ---- scene object ----
  void SetScale(const Z_Vector& s) override;
  void SetScaleModifier(const Z_Vector& s) override;
  void UpdateCullerCell() override;
  void UpdateSpatialIndex() override;
  bool IsDying() const override { return IsDestroyed(); }

  // ---- burnable ----
  int32_t GetOwner() const override { return owner_; }
  float GetFireThreshold1() const override;
  float GetFireThreshold2() const override;
  float GetFireThreshold3() const override;
  float GetFireResistance() const override;
  float GetFireDecay() const override;
  float GetMaxFireValue() const override;
  bool CanBurn() const override { return true; }
  bool IsDead() const override { return IsDeadOrRemoved(); }
  Z_ModelInstance* GetModelInstance() override { return &model_; }
  void AddHealth(float amount, bool fromFire) override;
  void PlayDamageSound(int32_t soundId, float fadeTime) override { PlayLoopedSound(soundId, fadeTime); }
  void StopDamageSound(float fadeTime) override { StopLoopedSound(fadeTime); }

  // ---- life cycle (the manager calls these) ----
  // False (the slot left free) for a type outside 0..40 or without a record.
  bool Init(int32_t type, int32_t owner, const Z_Vector& position, const Z_Quaternion& orientation,
            bool startComplete);
  void Remove();
  void Clear();
  // The battle gear instances attached to the building; Clear releases them.
  GearInstanceList gearInstances;
  void SetState(int32_t state);
  void Update(uint32_t now);
  void FrameUpdate(uint32_t now, uint32_t elapsedMs);
  // Re-initialises as another type and/or owner (upgrades, changes of owner).
  bool Morph(int32_t type, int32_t owner, bool keepHitPoints);

  // ---- hit points, construction and damage ----
  void ChangeHitPoints(float amount, bool credit);
  // damage per second, for durationMs; attacker and weapon may be absent.
  void TakeDamage(SceneObject* attacker, float damage, float durationMs, const Z_Vector& impactPosition,
                  const Z_Quaternion& impactOrientation, int32_t weapon);
  void SetHitPoints(float value);
  void SetHitPointPercent(float percent);
  void Kill() { ChangeHitPoints(-hitPoints_, false); }
  uint32_t GetMaxHitPoints() const;
  float GetHitPoints() const { return hitPoints_; }
  float GetHitPointFraction() const;
  bool NeedsRepair() const { return state_ == kComplete && hitPoints_ < float(GetMaxHitPoints()); }
  bool IsInvulnerable() const;
  void SetInvulnerable(bool v) { invulnerable_ = v ? 1 : 0; }
  void ConstructionStep(uint32_t now);
  void UpdateDamageLevel(bool withEffects);
  // The damage level of a hit-point fraction: 3 above 0.666, 2 above 0.333,
  // 1 above 0, else 0.
  static int32_t DamageLevelFor(float fraction);

  // ---- workers (by handle: a worker may die between ticks) ----
  bool AddWorker(ObjectHandle unit);
  void RemoveWorker(ObjectHandle unit);
  // The workers whose units still live; the others are forgotten.
  uint32_t CountWorkers();

  // ---- work slots: where workers stand around the footprint ----
  static constexpr int32_t kMaxWorkSlots = 16;
  // count = min(the type's work slot count, 16) slots spread evenly from the
  // local (0, -1) direction, each where its ray leaves the footprint box.
  void LayoutWorkSlots(bool clearOccupants);
  int32_t GetWorkSlotCount() const { return workSlotCount_; }
  // The slot's local offset in the building's frame; false outside the count.
  bool GetWorkSlotOffset(int32_t i, Z_Vector& out) const;
  // The slot in the world, z from the terrain; false outside the count.
  bool GetWorkSlotPosition(int32_t i, Z_Vector& out) const;
  // Occupants are kept by handle: one whose unit has gone reads as empty.
  bool IsWorkSlotOccupied(int32_t i) const { return GetWorkSlotOccupant(i) != nullptr; }
  // False outside the count; a null unit empties the slot.
  bool SetWorkSlotOccupant(int32_t i, Unit* unit);
  Unit* GetWorkSlotOccupant(int32_t i) const;
  // The slot nearest position in the ground plane (the first of equals),
  // skipping occupied ones when onlyFree; false with index 16 when none.
  bool FindNearestWorkSlot(const Z_Vector& position, bool onlyFree, int32_t& outIndex, float& outDistance) const;
  // True for a building without slots.
  bool AreAllWorkSlotsOccupied() const;
  // -1 for a null unit or one holding no slot.
  int32_t FindWorkSlotOfUnit(const Unit* unit) const;
  void ReleaseWorkSlotOfUnit(const Unit* unit);
  bool HasWorker(const Unit* unit) const;

  // ---- garrison: units inside, out of the world (limbo reason 1) ----
  static constexpr uint32_t kFadeMs = 1000;
  bool CanGarrisonUnit(const Unit* unit) const;
  bool GarrisonUnit(Unit* unit);
  // The n-th unit comes out: a free spot near it gets a move order there,
  // else it idles where it stands. False outside the count.
  bool UngarrisonAt(int32_t n);
  bool UngarrisonUnit(Unit* unit);
  void UngarrisonAll();
  // Forgets every unit inside without letting it out (the battle is being
  // torn down and the units with it).
  void DropOccupants();
  // Forgets one unit, garrisoned or inside, without letting it out (it is
  // being destroyed).
  void ForgetOccupant(const Unit* unit);
  Unit* GetGarrisonedUnitAt(int32_t n);
  int32_t FindGarrisonIndex(const Unit* unit);
  bool IsGarrisoned(const Unit* unit) { return FindGarrisonIndex(unit) != -1; }
  uint32_t GarrisonCount();
  // The largest sight range and the combined detection flags of the
  // detectors inside.
  float GetGarrisonRange();
  uint32_t GetGarrisonFlags();
  // The frame's fade of the units going in (view only).
  void FadeGarrison(uint32_t now);
  // The tick's end of that fade: a unit faded out is hidden on the game
  // tick, so every machine hides it at the same time whatever it draws.
  void HideFadedOccupants(uint32_t now);

  // ---- gatherers inside (limbo reason 2) ----
  static constexpr int32_t kMineOrder = 14;
  static constexpr int32_t kHarvestOrder = 13;
  bool AddInsideUnit(Unit* unit);
  void RemoveInsideUnit(Unit* unit);
  bool HasInsideUnit(const Unit* unit) const;
  uint32_t InsideCount() const { return insideUnits_.Count(); }
  void UpdateInsideUnits(uint32_t now);
  void FadeInsideUnits(uint32_t now);

  // ---- rally points: where and how the units this building makes go ----
  static constexpr int32_t kMaxRallyPoints = 4;
  struct RallyPoint {
    Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
    uint8_t flagA = 0, flagB = 0;
    ObjectHandle target = object_handle::kNone;
  };
  // Only for a type with the rally flag. With append, after dropping points
  // whose unit has gone, the point joins the end (not a fifth); without,
  // it replaces them all.
  void AddRallyPoint(const Z_Vector& position, ObjectHandle target, uint8_t flagA, uint8_t flagB, bool append);
  int32_t GetRallyPointCount() const { return rallyPointCount_; }
  // Forgets every rally point (a rally click on the building itself).
  void ClearRallyPoints() { rallyPointCount_ = 0; }
  bool SetRallyPointPosition(int32_t i, const Z_Vector& position);
  bool SetRallyFlagB(int32_t i, uint8_t value);
  const RallyPoint* GetRallyPoint(int32_t i) const;
  // False outside the count or when the point's unit is gone.
  bool GetRallyPointPosition(int32_t i, Z_Vector& out) const;
  void CleanRallyPoints();
  bool IsFirstRallyPointSuitable(Unit* unit);
  // False outside the count or when no order could be given.
  bool IssueRallyOrder(int32_t i, Unit* unit);

  // ---- exit ----
  bool GetExitPosition(Z_Vector& out) const;
  // Where a unit of the size steps out: beyond the footprint, away from the
  // centre through the exit attachment; the zero vector without one.
  Z_Vector GetExitPointFor(float unitSize) const;

  // ---- state queries ----
  bool IsDeadOrRemoved() const;
  bool IsDestroyed() const { return state_ == kDestroyed || state_ == kDestroyedUnbuilt; }
  bool IsRemovable(uint32_t now) const;
  bool IsUpgrading() const;
  bool IsArmed() const { return weapons_.Count() > 0; }
  bool HasRallyPoint() const { return rallyPointCount_ > 0; }
  bool IsBurning() const { return GetFireValue() > 0.0f; }
  bool IsResourceSite() const;
  // The type itself or one it was upgraded from; the walk stops after 41 types,
  // so a cyclic chain in the database cannot hold it.
  bool IsUpgradeOf(int32_t type) const;
  bool IsInactive() const { return object_handle::IsInactive(handle); }

  // ---- production (BuildingProduction.cpp) ----
  // What a finished entry brings: a unit walks out to the rally points, a
  // technique is granted, an upgrade is announced (the queue applied it).
  void CompleteProductionEntry(const ProductionQueue::Entry& entry);
  // Gives back what entry index paid (and the population of a running unit);
  // nothing at or past the count.
  void RefundEntry(int32_t index);
  // Back to the type this one was upgraded from, hit points and housing kept;
  // nothing for a type that was not upgraded from another.
  void CancelUpgrade();
  // The type the owner holds this building as: while its upgrade runs the
  // building already wears the target's type, but its housing and its price
  // are still the old type's until the upgrade finishes.
  const BuildingTypeRecord* HeldTypeRecord() const;
  // The look of a running upgrade: animation 0 when done, 17 from halfway,
  // else 19 (only for a model that has 17 and 19).
  void ShowUpgradeProgress(float progress);
  void RefreshUpgradeLook();
  bool HasDeferredActivity() const;

  // ---- production bookkeeping ----
  uint32_t CountQueuedUnits() const { return CountQueued(1, -1); }
  uint32_t CountQueuedTechniques() const { return CountQueued(2, -1); }
  uint32_t CountQueuedUpgrades() const { return CountQueued(3, -1); }
  uint32_t CountQueuedUnitsOfType(int32_t t) const { return CountQueued(1, t); }
  uint32_t CountQueuedTechnique(int32_t t) const { return CountQueued(2, t); }
  uint32_t CountQueuedUpgrade(int32_t t) const { return CountQueued(3, t); }
  int32_t GetQueuedUnitType(uint32_t n) const;
  uint32_t GetQueuedBuildTimeSum() const;
  ProductionQueue& Queue() { return queue_; }

  // ---- placement ----
  void SetPosition(const Z_Vector& p);
  void SetOrientation(const Z_Quaternion& q);

  // ---- visual and sound ----
  void SetActivity(int32_t activity, bool immediate);
  // Which activity a request shows next: a start look before training or
  // research, an end look after it, unless immediate; a start or end look the
  // model lacks falls back to the request.
  using HasAnimationFn = bool (*)(const void* context, int32_t animation);
  static int32_t NextShownActivity(int32_t requested, int32_t shown, bool immediate, int32_t level,
                                   HasAnimationFn has, const void* context);
  // The animation of a complete building for an activity and damage level.
  static int32_t CompleteAnimation(int32_t activity, int32_t level);
  // The animation of a state, activity and level; the construction look comes
  // from the hit-point fraction. holdPosition is set (0..1) when the one
  // construction animation 9 is held at a step instead, else -1.
  static int32_t AnimationFor(int32_t state, int32_t activity, int32_t level, float fraction, HasAnimationFn has,
                              const void* context, float& holdPosition);
  void PlayAnimation(int32_t index, int32_t variant);
  void SetAnimationPosition(float fraction);
  // The model's cloths start moving (at creation and after a morph).
  void StartCloth();
  void PlayLoopedSound(int32_t sound, float volume);
  void StopLoopedSound(float volume);
  void Select();
  void Deselect();
  void Unhover();
  void SetHovered(bool v) { hovered_ = v ? 1 : 0; }
  bool GetAttachmentPosition(uint32_t set, uint32_t index, Z_Vector& out) const;
  // The world position of the first bone whose flags contain the bit.
  bool FindAttachmentByFlag(uint32_t bit, Z_Vector& out) const;
  // Alpha for drawing: 1 until 2000 ms after destruction, then down by 0.0005
  // per ms to 0 at 4000 ms.
  float GetFadeAlpha(uint32_t now) const;
  // Grey shading (x, x, x, 1), x = 1 - shade x 0.0065.
  static void GetShadeColour(float shade, float out[4]);
  // The model's set-6 point placed in the world by the building's position
  // and turning: the box units keep out of and walk round, and that placement
  // searches keep clear. False when the model has no such point.
  bool GetCollisionBox(Z_OrientedBox& out) const;
  // The footprint box in the world, turned with the building: the collision
  // box, or the model's bounding box when it has none, or (no model) a square
  // of the type's bounding radius. False only for that last guess.
  bool GetFootprintBox(Z_OrientedBox& out) const;

  // ---- upgrades applied to this building ----
  // Forgets every applied upgrade: no weapon override, sight and hit-point
  // multipliers 1.0 (a new building before it receives its owner's).
  void ClearUpgrades();
  void ApplyUpgrade(int32_t technique);
  void RemoveUpgrade(int32_t technique);
  bool HasUpgrade(int32_t technique) const;
  // -1 at the end.
  int32_t FirstUpgrade(uint32_t& cursor) const;
  int32_t NextUpgrade(uint32_t& cursor) const;
  uint32_t UpgradeCount() const { return appliedUpgrades_.Count(); }
  float GetHitPointMultiplier() const { return hitPointMultiplier_; }
  // A script's override on top of the upgrades' factors; the caller moves the
  // hit points with the new maximum.
  void ScaleHitPointMultiplier(float factor) { hitPointMultiplier_ *= factor; }
  float GetSightMultiplier() const { return sightMultiplier_; }
  int32_t GetWeaponOverride() const { return weaponOverride_; }

  // ---- weapons: one per weapon id of the type, from the weapon pool ----
  // Gives every weapon back to the pool (removal, and before a morph
  // rebuilds them).
  void DestroyWeapons();
  const Z_List<BuildingWeapon>& Weapons() const { return weapons_; }

  // ---- picking ----
  bool HitByRay(const Z_Vector& origin, const Z_Vector& direction, bool deep) const;
  // Whether the centre of one of the pick boxes falls inside the screen
  // rectangle (pixels) under the current camera.
  bool IsInScreenRect(const Z_Rect& screen) const;

  // Hit points under id 336 into the turn's sync-check buffer.
  void AddSyncValue() const;

  // ---- read-outs ----
  int32_t GetType() const { return type_; }
  int32_t GetState() const { return state_; }
  int32_t GetFirstOwner() const { return firstOwner_; }
  int32_t GetDamageLevel() const { return damageLevel_; }
  int32_t GetRequestedActivity() const { return requestedActivity_; }
  int32_t GetShownActivity() const { return shownActivity_; }
  int32_t GetAnimation() const { return animation_; }
  // Back to the animation the building's state and damage select (a catapult
  // after its firing animation).
  void ReturnToStateAnimation() { SelectAnimation(); }
  uint32_t GetStateTime() const { return stateTime_; }
  uint32_t GetCreatedTime() const { return createdTime_; }
  float GetConstructionStartHitPoints() const { return constructionStartHitPoints_; }
  const BuildingTypeRecord* GetTypeRecord() const { return typeRecord_; }
  int32_t GetExitAttachment() const { return exitAttachment_; }
  bool IsModelCreated() const { return modelCreated_ != 0; }
  const Z_ModelInstance& GetModel() const { return model_; }
  bool IsSelected() const { return selected_ != 0; }
  bool IsHovered() const { return hovered_ != 0; }
  float GetHighlight() const { return highlight_; }
  ObjectHandle GetLinkedObject() const { return linkedObject_; }
  void SetLinkedObject(ObjectHandle h) { linkedObject_ = h; }

  // The footprint box in the world, which the vegetation gives way to as the
  // building rises.
  Z_Vector growthBoxCentre{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector growthBoxHalfExtents{0.0f, 0.0f, 0.0f, 0.0f};
  // The BuildingManager's bucket of finished buildings of one owner and type.
  Building* bucketNext = nullptr;
  Building* bucketPrev = nullptr;
  uint8_t inBucket = 0;
  uint32_t GetLastProductionTime() const { return lastProductionTime_; }
  // Also kept by the manager beside its pool, for its per-tick sort.
  void SetLastProductionTime(uint32_t t);
  // Set by a worker who founded the building; copied into what it produces.
  int32_t groupTag = -1;
  // The control-group key its owner gave it (-1 none), and the key the local
  // player's control groups gave it at once, ahead of the command (view state).
  int32_t controlGroup = -1;
  int32_t localControlGroup = -1;
  // The units attacking the building, by handle (the attack suborder keeps them).
  Z_ValueList<ObjectHandle> attackersA;
  Z_ValueList<ObjectHandle> attackersB;
  // ---- units fighting it: A the close-combat attackers, B the missile ones ----
  void AddMeleeAttacker(ObjectHandle unit) { AddAttacker(attackersA, unit); }
  void RemoveMeleeAttacker(ObjectHandle unit) { RemoveAttacker(attackersA, unit); }
  void AddMissileAttacker(ObjectHandle unit) { AddAttacker(attackersB, unit); }
  void RemoveMissileAttacker(ObjectHandle unit) { RemoveAttacker(attackersB, unit); }
  static void AddAttacker(Z_ValueList<ObjectHandle>& list, ObjectHandle unit) {
    if (unit != 0 && !list.Find(unit)) list.AddTail(unit);
  }
  static void RemoveAttacker(Z_ValueList<ObjectHandle>& list, ObjectHandle unit) {
    while (auto* n = list.Find(unit)) list.Remove(n);
  }
  ObjectHandle targets[2] = {object_handle::kNone, object_handle::kNone};
  // The obstacle group the building stands in from placement to removal
  // (null without a collision box or while the pools are used up).
  ObstacleGroup* obstacleGroup = nullptr;
  // The building as the local player sees it (kind 4; none without one).
  ObjectHandle visual = object_handle::kNone;

  // How much longer construction takes, for every building (scripts set it).
  static void SetConstructionTimeMultiplier(float m) { constructionTimeMultiplier_ = m; }
  static float ConstructionTimeMultiplier() { return constructionTimeMultiplier_; }

 protected:
  // A weapon turns the model's turret bones, plays its firing animations and
  // reads the clock the building reads.
  friend class BuildingWeapon;
  // Saved games read and write every field of the record.
  friend struct SavedBuildingAccess;
  void RemoveFromCuller() override;
  void RemoveFromSpatialIndex() override;

 private:
  Z_Matrix WorldMatrix() const;
  bool InitModel();
  void ReleaseModel();
  void PlaceModel();
  void FindExitAttachment();
  void EnterWorld();
  void LeaveWorld();
  void SelectAnimation();
  void UpdateSight();
  void CompleteConstruction();
  void UpdateConstructionLook();
  // What losing the building costs its owner: housing, area, queue, garrison,
  // and with statistics the counts of the one who set it on fire.
  void RunDestructionBookkeeping(bool wasComplete, bool statistics);
  uint32_t CountQueued(int32_t kind, int32_t id) const;
  // Upgrades 39 and 10 put their command into slot 3 of the type's panel.
  void OfferUpgradeCommand(int32_t technique) const;
  uint32_t Now() const;
  bool HasAnimation(int32_t animation) const;
  static bool ModelHasAnimation(const void* context, int32_t animation);

  int32_t type_ = -1;
  int32_t state_ = kFree;
  uint32_t stateTime_ = 0;
  uint32_t createdTime_ = 0;
  uint32_t updateTime_ = 0;
  uint8_t updateTimeSet_ = 0;
  int32_t owner_ = -1;
  int32_t firstOwner_ = -1;
  float constructionStartHitPoints_ = 0.0f;
  float hitPoints_ = 0.0f;
  Z_ModelInstance model_;
  uint8_t modelCreated_ = 0;
  const BuildingTypeRecord* typeRecord_ = nullptr;
  Z_ValueList<ObjectHandle> workers_;
  uint32_t lastProductionTime_ = 0;
  ObjectHandle linkedObject_ = object_handle::kNone;
  int32_t exitAttachment_ = -1;
  int32_t loopedSound_ = -1;
  uint32_t loopedSoundHandle_ = 0;
  float highlight_ = 0.0f;
  uint8_t hovered_ = 0;
  uint8_t selected_ = 0;
  uint8_t invulnerable_ = 0;
  uint8_t inPlayerList_ = 0;
  int32_t requestedActivity_ = kIdle;
  int32_t shownActivity_ = kIdle;
  int32_t animation_ = -1;
  int32_t constructionLook_ = -1;
  int32_t damageLevel_ = -1;
  ProductionQueue queue_;
  float modelHalfHeight_ = 0.0f;
  float modelScaledHeight_ = 0.0f;
  Z_ValueList<int32_t> appliedUpgrades_;
  int32_t weaponOverride_ = -1;
  Z_List<BuildingWeapon> weapons_;
  void CreateWeapons();
  float sightMultiplier_ = 1.0f;
  float hitPointMultiplier_ = 1.0f;

  struct WorkSlot {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    ObjectHandle occupant = object_handle::kNone;
  };
  Z_ValueList<ObjectHandle> garrison_;
  Z_ValueList<ObjectHandle> insideUnits_;
  RallyPoint rallyPoints_[kMaxRallyPoints];
  int32_t rallyPointCount_ = 0;
  // Drops the handles whose units have gone.
  static void DropGone(Z_ValueList<ObjectHandle>& list);
  void ReleaseInsideAt(Z_ValueList<ObjectHandle>::Node* node, Unit* unit);
  WorkSlot workSlots_[kMaxWorkSlots];
  int32_t workSlotCount_ = 0;
  // The footprint box in the building's own frame (for the work slots).
  void GetLocalFootprintBox(Z_OrientedBox& out) const;

  static float constructionTimeMultiplier_;
};
