#pragma once
#include <cstdint>

#include "foundation/Z_ColorFloat.h"
#include "foundation/Z_List.h"
#include "foundation/Z_ValueList.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "pathing/PathRequest.h"
#include "scene/GearInstanceList.h"
#include "scene/SceneObject.h"
#include "scene/SightRecord.h"
#include "units/BallisticMotion.h"
#include "units/LinearMotion.h"
#include "units/SteerState.h"
#include "units/UnitBase.h"
#include "units/UnitMarker.h"
#include "units/UnitOrderController.h"

class Building;
struct CombatSiteView;
class DynamicModelAttachment;
class ObstacleGroup;
class Path;
struct Z_Matrix;
struct Z_OrientedBox;
class Z_ModelInstance;
struct Z_AttachmentHead;
struct WeaponTypeRecord;
struct TechniqueTypeRecord;

// One soldier, worker, hero or creature of a battle. The unit manager owns a
// fixed array of them and reuses each slot: Init fills a free slot, Reinit
// re-types it in place (keeping its health fraction), Release frees it. All of
// it is lockstep simulation: 32-bit floats, products left to right, no libm
// transcendentals, random draws only from the unit generator in a fixed order.
class alignas(64) Unit : public UnitBase {
 public:
  static constexpr int kMaxTechniques = 70;
  static constexpr int kMaxBattleGear = 16;
  static constexpr int kUnitTypeCount = 85;
  static constexpr int kNoRegion = 0xFFFF;

  Unit();
  ~Unit() override;

  // ---- life of a slot ----
  void ResetFields();
  // Fills a free slot; false (slot left free) for a type without a record.
  bool Init(const Z_Matrix& placement, int32_t typeNumber, int32_t ownerSlot, float creationScale);
  bool Reinit(int32_t typeNumber, int32_t ownerSlot, int32_t animationId, bool activateGear);
  void Release();
  bool IsFree() const { return typeId == -1; }

  // ---- placement and turning ----
  void SetScale(const Z_Vector& s) override;
  void SetScaleModifier(const Z_Vector& s) override { SetBaseExtent(s); }
  void SetBaseExtent(const Z_Vector& e);
  // The unit stands in the primary visibility culler while it is in the
  // world (from Init until Release, out of it in limbo).
  void UpdateCullerCell() override;
  void RemoveFromCuller() override;
  void AddToCuller();
  bool IsListedInCuller() const;
  bool IsDying() const override { return IsDeadOrDying(); }
  void SetPositionOnGround(const Z_Vector& p);
  void SetPositionOnGround(float x, float y, float z) { SetPositionOnGround(Z_Vector{x, y, z, 1.0f}); }
  void TeleportTo(const Z_Vector& p);
  void MoveBy(const Z_Vector& local, const Z_Vector& world);
  // Puts the model at `position` and `orientation` without advancing its
  // animation; its cloth settles for 5000 ms.
  void UpdateModelTransform();
  void MoveRenderBy(const Z_Vector& local, const Z_Vector& world);
  void GetForwardVector(Z_Vector& out, bool useRender) const;
  bool IsFacingWithin(const Z_Vector& direction, float angle, bool planarOnly) const;
  void TurnTowardsDirection(const Z_Vector& direction, bool limit);
  void FacePoint(float x, float y, bool limit);
  // Radians a limited turn may cover in one call.
  float GetTurnLimit() const;
  Z_Vector GetScaledExtent() const;

  // ---- attributes ----
  float GetSightRange() const;
  float GetArmor() const;
  int32_t GetMaxHealthBase() const;
  int32_t GetMeleeWeaponType() const;
  int32_t GetMissileWeaponType() const;
  // Without a unit (unit null) the record's values unscaled.
  static void GetWeaponRanges(const Unit* unit, int32_t weapon, float& outMin, float& outMax);
  float GetMeleeMinRange() const;
  float GetMeleeMaxRange() const;
  float GetMissileMinRange() const;
  float GetMissileMaxRange() const;
  static float GetWeaponDamage(const Unit* unit, int32_t weapon, bool preferMelee, bool forceMissile);
  static float GetWeaponSplashDamage(const Unit* unit, int32_t weapon, bool preferMelee, bool forceMissile);
  bool IsHealer() const;
  bool IsNoAutoAttack() const;
  bool IsBlinded() const;
  bool IsHidden() const { return !visible || !techniqueVisible; }
  bool IsCarryingHarvest() const { return carriedHarvest > 0.0f; }
  bool IsCarryingMinedSupplies() const { return carriedSupplies > 0.0f; }
  bool CanConstructBuildings() const;
  bool IsSameTypeGroup(const Unit& other) const;
  void SetUnitTypeRecord(const UnitTypeRecord* type) { unitType = type; }
  // 0 for a maximum of 0 (a unit without a type).
  float GetHealthFraction() const;
  bool IsOrdinaryUnit() const;
  bool IsWorker() const;
  bool IsNonCombatant() const;
  // The interface texts the type names for the unit's speech and portrait
  // (-1 when it names none or the text has no record).
  int32_t GetSpeechTextId() const;
  int32_t GetPortraitTextId() const;
  // The type's selection radius at the unit's scale.
  float GetSelectionRadius() const;
  bool IsHero() const;

  // ---- battle gear ----
  int32_t CountBattleGear(bool onlyEnabled) const;
  bool AddBattleGear(int32_t gear, bool activateNow);
  // Carries a gear whose slot already exists (a saved game's): nothing is
  // given, switched on or recharged.
  bool AttachBattleGear(int32_t gear, int32_t slot);
  void RemoveBattleGear(int32_t gear);
  bool HasBattleGear(int32_t gear) const;
  void RemoveAllBattleGear();
  // The battle gear manager's slot of a carried type; -1 when the unit does
  // not carry it or carries it without a slot.
  int32_t GetBattleGearSlot(int32_t gear) const;
  // The i-th carried gear type in the order given; -1 outside the count.
  int32_t BattleGearAt(int32_t i) const { return i >= 0 && i < battleGearCount_ ? battleGear_[i] : -1; }
  // The first carried gear type whose record is of that kind; -1 when none.
  int32_t FindBattleGearOfKind(int32_t kind) const;
  // Whether a model attachment's two flag words hold every bit of flags and
  // every bit of mask.
  static bool MatchesAttachmentFlags(const Z_AttachmentHead& attachment, uint32_t flags, uint32_t mask);
  // animationMotion = the root motion per millisecond of the animation the
  // model plays (its skeleton's root over one cycle, scaled, divided by the
  // cycle's length + 0.0001 ms), and its forward part; zero without a model
  // or a skeletal animation.
  void UpdateAnimationMotion();
  // The battle gear instances acting on the unit (its own and those others
  // put on it). ClearEffects releases every one of them.
  GearInstanceList gearInstances;
  void ClearEffects();
  // At death: every instance but those the unit's own gear slots run (its
  // gear lives on until the slot is freed, and the slot still owns them).
  void ClearEffectsKeepingGear();
  // The battle gear hears once per life that the unit leaves the battle.
  void AnnounceRemoval();

  // ---- techniques ----
  void InitTechniques();
  void InitAttributeOverrides();
  bool AddTechnique(int32_t technique, int32_t flag);
  void RemoveTechnique(int32_t technique);
  bool HasTechnique(int32_t technique) const;
  int32_t TechniqueCount() const { return techniqueCount_; }
  // The i-th held technique in the order received; -1 outside the count.
  int32_t TechniqueAt(int32_t i) const { return i >= 0 && i < techniqueCount_ ? techniques_[i].id : -1; }
  // The flag each held technique was received with (saved games keep it).
  int32_t TechniqueFlagAt(int32_t i) const { return i >= 0 && i < techniqueCount_ ? techniques_[i].flag : 0; }
  void SetTechniqueFlagAt(int32_t i, int32_t flag) {
    if (i >= 0 && i < techniqueCount_) techniques_[i].flag = flag;
  }
  // The per-type-per-technique bonus tables; entries outside the tables read 0.
  static void SetTechniqueBonus(int32_t unitType, int32_t technique, float damage, float armour);
  static float TechniqueDamageBonusFor(int32_t unitType, int32_t technique);
  static float TechniqueArmourBonusFor(int32_t unitType, int32_t technique);
  static void ClearTechniqueBonuses();

  // ---- multipliers ----
  void MultiplySight(float f);
  void DivideSight(float f);
  void MultiplyMissileRange(float f);
  void DivideMissileRange(float f);
  void MultiplyMaxHealth(float f);
  void DivideMaxHealth(float f);

  // ---- visibility ----
  void SetVisible(bool v);
  void SetTechniqueVisible(bool v);
  bool IsRevealedToPlayer(int32_t player) const;
  void RevealToPlayer(int32_t player);
  void BuildRevealMasks();
  void SetBlinded(bool b);
  void RefreshSight();
  // The fog of war's view of the unit: its position and its base radius (in
  // world units and in terrain vertices). Units move, so their disc is
  // redrawn at every computation rather than cached as stationary.
  void UpdateSightRecord();

  // ---- animation ----
  // The unit's own animation for a generic id; -1 when it has none.
  int32_t MapAnimationId(int32_t id) const;
  // False when nothing played (-1, an id of 100 or more after mapping).
  bool PlayAnimation(int32_t id, int32_t variant, uint32_t startTime, bool raw);
  void SetAnimationRate(float rate);
  float EffectiveAnimationRate() const;
  // Whether the model holds an animation id; units without a model hold none,
  // so the database's fallback chain decides. The shell installs the test.
  static void SetModelAnimationTest(bool (*test)(const Unit&, int32_t id));
  static void SetAnimationFallbackSource(int32_t (*fallback)(int32_t id));
  // Builds the unit's model for a resource id; false when it cannot be built.
  static void SetModelBuilder(bool (*build)(Unit&, int32_t resourceId));
  // Gives back the model the builder made, as the unit leaves it.
  static void SetModelReleaser(void (*release)(Unit&));

  // ---- ranking ----
  bool HasSameRank(const Unit& o) const;
  bool OutranksUnit(const Unit& o) const;
  bool IsOutrankedBy(const Unit& o) const { return o.OutranksUnit(*this); }

  // ---- orders, flights and death ----
  // The reserved spots the movement code places.
  static constexpr int32_t kDestination = 0;
  static constexpr int32_t kAttackSpot = 1;
  static constexpr int32_t kWorkSpot = 2;
  void ReleaseReservation(int32_t kind);
  // Health to 0 without a hit: the body of a unit already in its dying
  // sequence (the order controller's own steps).
  void ZeroHealth();
  // A flight: the arc's height from the ballistic record, the horizontal
  // travel from the linear one.
  void StartFlight(const Z_Vector& velocity, uint32_t time);
  void SnapToGround();
  void SetOnWalkableSurface(bool on, uint32_t object, uint32_t surface);
  void TakeElapsedTime();

  // ---- movement along paths (UnitMovement.cpp) ----
  static constexpr int32_t kMaxNeighbours = 16;
  void InitMovementState();
  void ResetMovementState();
  Path* CreatePath(const Z_Vector& from, const Z_Vector& to);
  Path* CreatePathThroughPoints(const Z_Vector* points, uint32_t count);
  void SetPath(Path* newPath);
  void ReleasePath();
  void FreePath();
  bool RequestPathIfNone(const Z_Vector& to);
  bool RequestPathThroughPointsIfNone(const Z_Vector* points, uint32_t count);
  bool AdvanceWaypoint();
  bool AdvanceWaypointNoCheck();
  void FollowPath(bool keepDestination, bool runRequested, bool keepSuborderOnArrival);
  void FollowPathSimple(bool keepDestination, bool runRequested, bool keepSuborderOnArrival);
  void SteerAlongPath();
  // Scales a steering force by how far it turns from the facing.
  void ApplyFacingScale(Z_Vector& force, bool detourCorner) const;
  void ChooseMoveSpeed(bool run, bool keepRunning, float distanceLeft);
  void UpdateGaitAnimation(Unit* rider);
  float GetTerrainSpeedFactor() const;
  void UpdateMoveAnimationSpeed();
  // The corrections every displacement passes through; renderOnly never
  // writes a simulation field.
  void KeepInsideMap(Z_Vector& point) const;
  void PushOutOfBuildings(Z_Vector& point, const Z_Vector& previousPoint) const;
  void KeepOnPassableGround(Z_Vector& point, const Z_Vector& previousPoint, bool renderOnly);
  void FollowWalkableSurface(Z_Vector& point, const Z_Vector& previousPoint, bool renderOnly);
  void ApplyPositionCorrections(Z_Vector& point, const Z_Vector& previousPoint, bool renderOnly);
  void PeriodicPathCheck(bool force);
  void CheckPathAhead();
  void CheckBuildingOnPath();
  // The number of corners put in front of the path (0, 1 or 2).
  int32_t RouteAroundBuilding(uint32_t buildingValue, bool startInside, bool endInside);
  static bool SegmentCrossesBuilding(uint32_t buildingValue, const Z_Vector& a, const Z_Vector& b, Z_Vector& hit);
  static bool IsPointInsideBuildingBox(const Z_Vector& point, const Unit* unit);
  void ReserveDestination(const Z_Vector& point);
  void ReleaseDestination();
  void ReserveAttackSpot(const Z_Vector& point);
  void ReleaseAttackSpot();
  void ReserveWorkSpot(const Z_Vector& point);
  void ReleaseWorkSpot();
  void SetAvoidanceDisc(float discRadius);
  void ClearAvoidanceDisc();
  void RegisterFootprint(float discRadius);
  void UnregisterFootprint();
  void StepAsideIfBlocked(uint32_t mode);
  // Standing on a walkable surface: the set, the piece id; off: cleared.
  void SetOnWalkableSurface(bool on);
  void CollectNeighbours();
  // The unit's place in the unit index follows its position.
  void UpdateSpatialIndex() override;

  // ---- what the world's stand-ins already used ----
  bool IsDeadOrDying() const {
    return deadOrDying_ || orderController.IsDead() || orderController.IsDyingOrDown();
  }
  void SetDeadOrDying(bool v) { deadOrDying_ = v; }
  int32_t GetHandle() const { return static_cast<int32_t>(handle); }
  void SetHandle(int32_t h) { handle = static_cast<ObjectHandle>(h); }
  Z_ModelInstance* GetModel() const { return model_; }
  void SetModel(Z_ModelInstance* m) { model_ = m; }
  // The look a fresh copy of the unit's model takes: specular colour back to
  // the material's, the owner's team colour on the parts that wear it, the
  // effects flagged to start with the model on. A second copy (the drawing's)
  // also wears the parts the unit's own model wears.
  void DressModel(Z_ModelInstance& m) const;
  void CopyWornParts(Z_ModelInstance& to) const;
  // The sub-models flagged as team-coloured take the colour; how many did.
  static uint32_t SetTeamColour(Z_ModelInstance& m, const Z_ColorFloat& colour);
  void SetTeamColour(const Z_ColorFloat& colour) {
    if (model_) SetTeamColour(*model_, colour);
  }
  // modelCentre from the model's centre point at the render placement,
  // clamped into the map; the position without a model.
  void RefreshModelCentre();
  Z_List<DynamicModelAttachment>& GetDynamicAttachments() { return attachments_; }
  // Every dynamic attachment the unit carries goes back to the manager.
  void RemoveAllModelAttachments();
  int32_t GetOwner() const { return owner; }
  void SetOwner(int32_t p) { owner = p; }
  int32_t GetTypeId() const { return typeId; }
  void SetTypeId(int32_t t) { typeId = t; }
  float GetHealth() const { return health; }
  // ---- whom to fight and where to stand (UnitQueries.cpp, UnitAttackers.cpp,
  // UnitAttackSpots.cpp, UnitLineOfFire.cpp, UnitTargeting.cpp) ----
  // Rules the orders ask before they engage.
  bool IsValidAttackTarget(const Unit& target) const;
  bool IsValidBuildingTarget(const CombatSiteView& building) const;
  bool IsValidObjectTarget(const CombatSiteView& object) const;
  bool IsMeleeSlotFree(const Unit& target) const;
  bool CanChargeIntoMelee() const;
  bool IsMeleeType() const;
  bool IsDetector() const { return techniqueDetector != 0 || detectorOverride != 0; }
  bool IsImmuneToBlinding() const;
  bool IsImmuneToGearEffect() const;
  bool IsGuarding() const;
  // False when not guarding; else the point the unit guards.
  bool GetGuardPoint(Z_Vector& out) const;
  // With -1: whether any rescuer is linked; else whether it is that one.
  bool IsRescuerLinked(int32_t rescuerHandle) const;
  bool IsDyingStart() const;
  // Caught in a web, or in the egg-sac stage that cannot be hurt.
  bool IsWebbed() const;
  bool IsInProtectedEggSac() const;
  bool CanWorkAtObject(int32_t objectOwner, int32_t objectType) const;
  // The weapon choice: sets one of meleeMode and missileMode, clears the other.
  void ChooseWeaponByDistance(float distanceToEdge);
  void ChooseWeaponForTarget(const Unit& target);
  void ForceMissileMode();
  // The radius of the automatic target searches.
  float GetAcquisitionRange() const;
  // Puts the unit on a free spot near the point (on a walkable surface when
  // the spot lies on one); false when there is none.
  static bool PlaceUnitNearPosition(Unit& unit, const Z_Vector& point, float radius);

  // Who attacks this unit, in melee and with missiles (unit handles).
  Z_ValueList<ObjectHandle> meleeAttackers;
  Z_ValueList<ObjectHandle> missileAttackers;
  ObjectHandle lastAttackTarget = object_handle::kNone;
  uint32_t lastCallForHelpTime = 0;
  uint8_t detectorOverride = 0;
  uint8_t gearEffectImmuneOverride = 0;
  // Cleared while the unit may not charge into melee.
  uint8_t meleeCharge = 1;
  using AttackerCursor = Z_ValueList<ObjectHandle>::Node*;
  void AddMeleeAttacker(ObjectHandle attacker);
  bool HasMeleeAttacker(ObjectHandle attacker) const;
  void RemoveMeleeAttacker(ObjectHandle attacker);
  int32_t FirstMeleeAttacker(AttackerCursor& cursor) const;
  int32_t NextMeleeAttacker(AttackerCursor& cursor) const;
  void AddMissileAttacker(ObjectHandle attacker);
  void RemoveMissileAttacker(ObjectHandle attacker);
  int32_t FirstMissileAttacker(AttackerCursor& cursor) const;
  int32_t NextMissileAttacker(AttackerCursor& cursor) const;
  void WithdrawAsMeleeAttacker();
  void WithdrawAsMissileAttacker();
  void WithdrawFromTargets();

  // Where to stand: each answers whether a spot was found (out untouched
  // otherwise). Building and object slots are in/out: the last slot tried.
  Z_Vector GetTargetPoint() const;
  bool FindAttackSpotVsUnit(const Unit& target, Z_Vector& out, uint32_t flags);
  bool FindAttackSpotVsUnitNear(const Unit& target, Z_Vector& out, const Z_Vector& point, float maxDistance,
                                uint32_t flags);
  bool FindAttackSpotVsBuilding(uint32_t building, int32_t& slot, Z_Vector& out, bool& melee, uint32_t flags);
  bool FindAttackSpotVsBuildingNear(uint32_t building, int32_t& slot, Z_Vector& out, bool& melee,
                                    const Z_Vector& point, float maxDistance);
  bool FindMeleeSpotVsBuilding(uint32_t building, int32_t& slot, Z_Vector& out, float radius, uint32_t flags);
  bool FindAttackSpotVsObject(uint32_t object, int32_t& slot, Z_Vector& out, bool& melee, uint32_t flags);
  bool FindHealSpot(const Unit& target, Z_Vector& out);
  // Line of fire.
  bool HasLineOfFireTo(const Unit& target) const;
  // The boxes of the ignored owners (the target and what belongs to it) stand in no shot.
  bool HasLineOfFireFromPoint(const Z_Vector& point, uint32_t ignored, uint32_t alsoIgnored = 0xFFFFFFFFu) const;
  static bool BuildingHasLineOfFireFrom(const CombatSiteView& building, const Unit& unit);
  static bool IsSegmentClear(const Z_Vector& from, const Z_Vector& to, uint32_t ignored,
                             uint32_t alsoIgnored = 0xFFFFFFFFu);
  bool IsTargetPointExposed() const;

  // Whom to fight: the automatic searches (handles; false writes nothing).
  bool FindAutoAttackTarget(uint32_t& out, bool& isBuilding);
  bool FindGuardObjectTarget(uint32_t& out, bool& isBuilding, const Z_Vector& centre, float radius);
  bool FindGuardLocationTarget(uint32_t& out, bool& isBuilding, const Z_Vector& centre, float radius);
  bool FindStandGroundTarget(uint32_t& out, bool& isBuilding);
  bool FindTargetInWeaponRange(uint32_t& out);
  bool FindHealTarget(uint32_t& out);
  bool FindInnateAbilityTarget(uint32_t& out);
  // Alerts idle allies against the attacker (depth 0 from outside).
  void CallForHelp(SceneObject* attacker, int32_t depth);
  // Steps away from the attacker unless the unit has someone to fight.
  void BackAwayFrom(const SceneObject& attacker);
  // ---- end of whom to fight and where to stand ----
  ObjectHandle AlarmRaisedAgainst() const { return alarmRaisedAgainst_; }

  // ---- damage and health (UnitDamage.cpp) ----
  // One entry of the damage-over-time list.
  struct DamageOverTimeEntry {
    float rate = 0.0f;   // hit points a second
    float decay = 0.0f;  // the rate's loss a second
    uint32_t start = 0;
    uint32_t duration = 0;  // ms; kEndless never runs out
    uint32_t lastTick = 0;
    uint8_t decaying = 0;
    int32_t type = -1;
    ObjectHandle attacker = object_handle::kNone;
    int32_t attackerPlayer = -1;
    Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
  };
  static constexpr uint32_t kEndless = 0xFFFFFFFFu;
  // One hit: damage is a rate a second, durationMs how much of it the hit
  // carries. Answers the damage dealt (at least 1.0), 0.0 when refused.
  float TakeDamage(SceneObject* attacker, float damage, uint32_t durationMs, int32_t weapon, bool notify, bool noGib,
                   bool feedback);
  void AddHealth(float amount);
  void SetHealth(float value, bool clamp = false);
  // Lethal damage without an attacker.
  void Kill(bool noGib);
  void KillForDefeat();
  // Kills a unit not yet dying; with removeBody the body goes at once.
  void KillAndClear(bool removeBody, bool noGib);
  int32_t GetMaxHealth() const { return GetMaxHealthBase(); }
  bool IsBadlyHurt() const;
  // Run by the dying sequence: what a dead unit gives back to the world.
  void OnDeath();
  void ReleaseOwnerPopulation();
  // Takes the unit out of everything that points at it while it lives:
  // selection, reserved spots, attacker sets, the building it strikes or
  // builds and its work slot. Run at death and release.
  void DetachFromWorld();
  // The base radius follows the sight range; the owner's sight is redrawn.
  void RefreshSightRadius();
  // A creature flees from the source point (null: a random direction).
  void Startle(const Z_Vector* source);
  void AddDamageOverTime(int32_t weapon, SceneObject* attacker);
  // A saved entry rebuilt as AddDamageOverTime builds it: rate, duration,
  // decay and mode from the type's record, the stored start, last step,
  // attacker and position, and the rate it had come down to when one is
  // given (a decaying rate falls a step at a time). False (nothing added)
  // for a type without a record.
  bool RestoreDamageOverTime(int32_t type, uint32_t start, uint32_t lastTick, ObjectHandle attacker,
                             int32_t attackerPlayer, const Z_Vector& at, const float* rate = nullptr);
  // One step of every entry of the list; the unit update and the pass over
  // garrisoned units run it each tick.
  void DamageOverTimeStep();
  bool HasDamageOverTime() const { return !damageOverTimeList.IsEmpty(); }
  // The game-wide switches: damage (off during cinematics), experience, and
  // whether this mission still earns experience (false once completed).
  static void SetDamageEnabled(bool on);
  static bool IsDamageEnabled();
  static void SetExperienceEnabled(bool on);
  static bool IsExperienceEnabled();
  static void SetMissionEarnsExperience(bool on);
  static bool MissionEarnsExperience();

  // ---- experience and levels (UnitExperience.cpp) ----
  static constexpr int32_t kMaxLevel = 10;
  void GainExperience(float amount);
  void SetLevel(int32_t newLevel);
  int32_t GetLevel() const;
  float GetLevelProgress() const;
  float GetLevelArmourBonus() const;
  // The type's maximum level, held to 2..10 so the level tables are never
  // read outside their nine entries.
  int32_t GetMaxLevel() const;

  // Damage state, cleared at every reset.
  uint8_t invincible = 0;
  float shield = 0.0f;
  uint8_t firstHit = 0;
  float damageDealtMultiplier = 1.0f;
  float keptShareMultiplier = 1.0f;
  ObjectHandle damageLink = object_handle::kNone;
  float damageLinkShare = 0.0f;
  int32_t extraHitEffect = -1;
  uint8_t knockBackAbility = 0;
  uint32_t knockBackForce = 0;
  uint32_t knockBackForceSpread = 0;
  float knockBackAngle = 0.0f;
  float knockBackAngleSpread = 0.0f;
  uint8_t weaponEffectImmune = 0;
  uint8_t stunImmune = 0;
  Z_ValueList<DamageOverTimeEntry> damageOverTimeList;
  void ResetDamageFields();

  // ---- the simulation tick (UnitUpdate.cpp) ----
  // Start of the tick: animation and root motion to the tick's time, the
  // slope factor, the local line of sight.
  void BeginTick(uint32_t time);
  // The unit's own step: rescuer, streak, ground effect, sounds, the order
  // controller, region, damage over time, regeneration, render copies.
  void Update();
  // A hit of the selection cheer; true when it counted.
  bool CountStreakHit();
  void AddSyncCheckRecords() const;
  // The unit's marker record, then the base object's own records.
  void AddSyncMarkerAndBase() const;
  void CollectQueuedMovePositions();
  // Hit points a second; 0 while regeneration is switched off.
  float GetRegenerationRate() const;
  void RegenerationStep();
  // A change refreshes the owner's unit vision.
  void SetStandingStill(bool still);
  void UpdateSlopeFactor();
  // Leaves the carried food or ore on the ground; nothing when carrying none.
  void DropCargo();
  bool IsDetectedBy(int32_t player) const { return player >= 0 && player < 16 && ((detectedBy >> player) & 1u); }

  // A chain of successive hits that boosts the unit for a while.
  struct Streak {
    uint8_t active = 1;
    uint8_t counting = 0;
    uint8_t boosted = 0;
    uint8_t fading = 0;
    uint8_t revealed = 0;
    int32_t count = 0;
    uint32_t start = 0;
    uint32_t effect = 0;
    uint32_t fadeStart = 0;
    float boost = 1.0f;
  };
  // The unit that has claimed this trapped unit as its rescuer.
  ObjectHandle rescuer = object_handle::kNone;
  Streak streak;
  // Revealed-to-player bits of the detection pass, this tick and the last,
  // and when the local player began and stopped seeing a hidden unit (game
  // time, -1 none).
  uint16_t detectedBy = 0;
  uint16_t previouslyDetectedBy = 0;
  int64_t revealedSince = -1;
  int64_t concealedSince = -1;
  // Target points of queued move orders, for drawing.
  Z_ValueList<Z_Vector> queuedMovePositions;
  uint8_t searchNowFlag = 0;
  uint8_t standingStill = 0;
  // Set while the unit moves on the ground.
  uint8_t splashSize = 0;
  uint8_t loopedSoundFlag = 1;
  uint8_t wasInLineOfSight = 0;
  int32_t oneShotSoundId = -1;
  int32_t oneShotSound = -1;
  int32_t loopedSound = -1;
  uint32_t groundEffect = 0;
  int32_t groundEffectId = -1;

  // A digest of the simulation state, for comparing two runs.
  uint64_t StateDigest() const;

  // ---- drawing, highlight and picking (UnitDrawing.cpp): the local player's
  // view only; nothing here is read by the simulation or the state digest ----
  // Whether the player may pick the unit: live, not dying, an ordinary unit
  // its fog of war shows and its hiding does not keep from it, not lying in wait.
  bool IsSelectableBy(int32_t player) const;
  // Hidden from the player: hiding, and neither allied nor revealed to it.
  bool IsHiddenFromPlayer(int32_t player) const;
  // A period of 0 is no flash.
  void Flash(const Z_ColorFloat& colour, uint32_t periodMs, int32_t pulses, float intensity);
  void UpdateFlashFactor(uint32_t time);
  bool IsFlashing() const { return flashPulses > 0; }
  void SetTilt(const Z_Vector& axis, float angle, uint32_t durationMs);
  void ClearTilt();
  void GetTiltRotation(uint32_t time, Z_Vector& axis, float& angle) const;
  // Turns the orientation's up axis toward the ground normal by ms / 1000
  // (at most all the way), keeping the forward axis; not for a dying unit.
  void TiltToGround(Z_Quaternion& orientation, const Z_Vector& normal, uint32_t ms) const;
  float ComputeDrawAlpha(uint32_t renderTime, bool inLimbo);
  void UpdateHighlightLevel(float step, bool selected);
  void UpdateVisual(uint32_t renderTime, float fadeStep, bool inLimbo);
  float GetDrawAlphaForDecal() const;
  // The fading streak effect's opacity at the render time (the effect only).
  void UpdateStreakFade(uint32_t renderTime) const;
  void ResetVisualFields();
  // Asks for the cache lines UpdateVisual reads, ahead of the visual pass.
  void PrefetchVisualState() const;
  // The same for the normal draw pass (its fields and the model pointer).
  void PrefetchDrawState() const;
  // The model's attachment box of set 0 (point 0) moved to the render
  // position, or to the simulation position; without a model or box, a box
  // about the feet as tall as the scaled extent. False only without a type.
  bool GetOverheadBox(Z_OrientedBox& box) const;
  bool GetSimulationBox(Z_OrientedBox& box) const;
  // `position` raised by `aimHeight`.
  void GetHeadPosition(Z_Vector& point) const;
  // Where shots and effects aim: the point of attachment set 4 flagged 1
  // (turned with the unit, scaled) in the ground plane about `position`,
  // `aimHeight` above it; `position` raised by `aimHeight` without one.
  void GetAimPoint(Z_Vector& point) const;
  // The ground decal's heading: 2 pi minus the render heading, in [0, 2 pi).
  float GetDecalRotation() const;
  // Bone queries on the simulation model or, with `render`, the view's
  // copy: world position and rotation of a bone, of the first bone whose
  // flags hold every bit of `flags`; false (or -1) when there is none.
  bool GetAttachPointPosition(uint32_t flags, Z_Vector& point, bool render) const;
  bool GetBonePositionByFlag(uint32_t flags, Z_Vector& point, bool render) const;
  bool GetBoneRotationByFlag(uint32_t flags, Z_Quaternion& rotation, bool render) const;
  int32_t GetBoneIndexByFlag(uint32_t flags, bool render) const;
  bool GetBonePosition(int32_t index, Z_Vector& point, bool render) const;
  bool GetBoneRotation(int32_t index, Z_Quaternion& rotation, bool render) const;

  // ---- fields ----
  int32_t firstOwner = -1;
  float health = 0.0f;
  SightRecord sight;
  // How the unit moves, in its own frame (the vegetation bends away from it),
  // and its radius.
  Z_Vector movement{0.0f, 0.0f, 0.0f, 0.0f};
  float radius = 0.5f;

  Z_Quaternion orientation;
  Z_Quaternion renderOrientation;
  Z_Quaternion tickStartOrientation;
  Z_Vector renderPosition{0, 0, 0, 1};
  Z_Vector previousPosition{0, 0, 0, 1};
  Z_Vector previousRenderPosition{0, 0, 0, 1};
  Z_Vector lastMovedPosition{0, 0, 0, 1};
  Z_Vector anchorPosition{0, 0, 0, 1};
  Z_Vector modelCentre{0, 0, 0, 1};
  Z_Vector baseExtent{0, 0, 0, 1};
  int32_t typeValue = 0;
  uint8_t sightContribution = 0;
  int32_t regionId = kNoRegion;
  float footprintRadius = 0.0f;
  uint8_t groundFollow = 1;
  uint8_t onWalkableSurface = 0;
  // Placement searches made with the marker flag look through this unit.
  uint8_t placementExempt = 0;

  // ---- what every frame reads of every unit ----
  // The visual pass and the draw walks read these of a thousand units a
  // frame, so they sit together; the draw walk's own come last, just ahead of
  // the order controller whose state it reads too, and with the class aligned
  // to a cache line they and that state share one line (the walk fetched six
  // lines of a unit before). Keep fields out of here unless each frame reads
  // them.
  Z_Vector tiltAxis{0.0f, 0.0f, 1.0f, 0.0f};
  Z_ColorFloat flashColour{1.0f, 1.0f, 1.0f, 1.0f};
  float tiltAngle = 0.0f;
  uint32_t tiltDuration = 0;
  uint32_t tiltStart = 0;
  uint32_t flashPeriod = 0;
  uint32_t flashStart = 0;
  float flashFloor = 1.0f;
  uint32_t limboChangeTime = 0;
  // The draw alpha and fade state of a unit that appears, fades or hides.
  int64_t fadeInStart = -1;    // render time, -1 none
  float fadeFactor = 1.0f;
  uint32_t fadeOutStart = 0;   // render time, 0 none
  uint32_t spawnTime = 0;      // render time of the appearance, 0 none
  // The interface icon shown over an own highlighted unit (-1 none).
  int32_t interfaceIcon = -1;
  float highlightLevel = 0.0f;
  uint8_t highlighted = 0;
  uint8_t hiddenFromDrawing = 0;
  uint8_t occluded = 0;
  uint8_t isInLineOfSight = 0;
  uint8_t visible = 1;
  uint8_t techniqueVisible = 1;
  int32_t currentAnimation = -1;
  int32_t owner = -1;
  int32_t typeId = -1;
  float drawAlpha = 0.0f;
  float flashFactor = 1.0f;
  int32_t flashPulses = 0;
  uint8_t drawn = 0;
  uint8_t wasDrawn = 0;

  // Orders, and the records that carry a thrown, falling or dying unit.
  UnitOrderController orderController;
  LinearMotion linearMotion;
  LinearMotion turnMotion;
  BallisticMotion ballisticMotion;
  // The two on-ground flags, in flight, and the animation rate of a flight.
  uint8_t grounded = 1;
  uint8_t onGround2 = 1;
  uint8_t inFlight = 0;
  float flightAnimationFactor = 1.0f;
  uint8_t movedThisTick = 0;
  uint8_t keepLastPose = 0;
  // The animation a stun ends with (-1: the idle one).
  int32_t resumeAnimation = -1;
  uint32_t summonTime = 0;
  uint32_t removalTime = 0;
  uint32_t orderTimeStamp = 0;
  uint32_t surfaceId = 0;
  float tintAlpha = 1.0f;

  UnitMarker avoidanceDisc;
  UnitMarker destinationReservation;
  UnitMarker attackSpotReservation;
  UnitMarker workSpotReservation;

  // Random state drawn at Init.
  int32_t repathCounter = 0;
  int32_t phase[3] = {0, 0, 0};
  uint32_t subModelDraws = 0;  // bit i: sub-model i shown by the draw

  // Experience.
  float experience = 0.0f;
  int32_t level = 1;
  float nextLevelExperience = 0.0f;
  float levelStartExperience = 0.0f;
  int32_t killCount = 0;
  uint32_t healthBonus = 0;
  float damageBonus = 0.0f;
  int32_t workerJob = -1;
  int16_t creatureArea = -1;
  int32_t limboReason = 0;

  // The unit manager's type or job list (null at the ends), the walkable
  // surface the unit stands on (none off surfaces), the last time it was hurt
  // (drawing) and when its effect timers started.
  Unit* chainNext = nullptr;
  Unit* chainPrev = nullptr;
  uint32_t walkableSurface = 0xFFFFFFFFu;
  uint32_t recentDamageTime = 0;
  uint32_t effectTimerStart = 0;

  // Overrides and multipliers.
  int32_t meleeWeaponOverride = -1;
  int32_t missileWeaponOverride = -1;
  // The missile override's forced flag: while set the override is the
  // unit's missile weapon whatever its type carries (none for -1). The gear
  // effect that swaps the weapon and the script's override both set it, and
  // the saved record keeps it beside the override.
  uint8_t noMissileWeapon = 0;
  uint8_t canMove = 1;
  uint8_t healerOverride = 0;
  uint32_t hiddenSince = 0xFFFFFFFFu;
  float damageMultiplier = 1.0f;
  float armourBonus = 0.0f;
  float buildingDamageMultiplier = 1.0f;
  float damageTakenScale = 1.0f;
  uint8_t noAutoAttackOverride = 0;
  uint8_t blinded = 0;
  uint8_t blindImmuneOverride = 0;
  uint8_t noRegeneration = 0;
  float maxHealthMultiplier = 1.0f;
  int32_t walkOverride = -1, runOverride = -1, standOverride = -1, idleOverride = -1, idleAltOverride = -1;
  // Set by battle gear: the rate the unit's gear instances recharge at, the
  // effect the animation events play instead of their own and the one the
  // unit's missile shots carry (-1 none), and a flag the controller reads.
  float gearRechargeRate = 1.0f;
  int32_t eventEffectOverride = -1;
  int32_t missileEffectOverride = -1;
  uint8_t controllerFlag = 0;
  uint8_t meleeMode = 0, missileMode = 0, missileHold = 0;
  float carriedHarvest = 0.0f;
  float carriedSupplies = 0.0f;

  // Technique state.
  uint8_t techniqueAbility[3] = {0, 0, 0};
  uint8_t techniqueDetector = 0;
  float sightMultiplier = 1.0f;
  float missileRangeMultiplier = 1.0f;
  int32_t techniqueMeleeWeapon = -1;
  int32_t techniqueMissileWeapon = -1;
  float techniqueDamageBonus = 0.0f;
  float techniqueArmourBonus = 0.0f;

  // Visibility.
  uint16_t revealedTo = 0;
  uint32_t revealMaskA = 0;
  uint32_t revealMaskB = 0;

  // Animation.
  uint8_t animationChanged = 0;
  uint8_t holdAnimationRate = 0;
  float animationRate = 1.0f;
  float animationRateFactors[3] = {1.0f, 1.0f, 1.0f};
  float animationRateFactor = 1.0f;  // from techniques
  float slopeFactor = 1.0f;

  // Heights of the model's centre and launch points, raw and scaled.
  float centreHeight = 0.0f, launchPointHeight = 0.0f;
  int32_t centreAttachment = 0;  // the model's attachment point at the unit's centre
  float launchHeight = 0.0f, aimHeight = 0.0f;

  // Movement along paths: the unit owns its path; the steering record, the
  // last steering terms, the units near it and the stamps of the looks ahead.
  Path* path = nullptr;
  PathRequest pathRequest;
  SteerState steer;
  float animationReferenceSpeed = 0.0f;
  Z_Vector animationMotion{0, 0, 0, 1};
  float animationMotionForward = 0.0f;
  Z_Vector seekForce{0, 0, 0, 1};
  Z_Vector avoidanceForce{0, 0, 0, 1};
  Z_Vector totalForce{0, 0, 0, 1};
  Z_List<Unit> neighbourUnits;
  uint32_t lastPathCheckTime = 0;
  Z_Vector lastPathCheckPosition{0, 0, 0, 1};
  uint32_t lastBuildingCheckTime = 0;
  // The unit's formation in a group move (null: none), its offset from the
  // formation's centroid when the formation was made (x, y, 0), and the
  // steering that holds it to its place along the route.
  void* groupEntry = nullptr;
  Z_Vector formationOffset{0, 0, 0, 1};
  void ApplyGroupSteering();
  uint8_t avoiding = 0;
  // The walkable surface set the unit stands on (null off surfaces).
  const void* currentSurface = nullptr;
  // Obstacle groups: the group holding the unit's footprint while it is
  // locked in melee (null otherwise).
  ObstacleGroup* obstacleGroup = nullptr;

  // ---- movement orders (UnitOrderMovement.cpp) ----
  // The patrol route: the points in walking order with the start last, and
  // the node of the next point to walk to (null without a route). Commands
  // may add points every turn, so the route holds at most 100.
  static constexpr uint32_t kMaxPatrolPoints = 100;
  Z_ValueList<Z_Vector> patrolRoute;
  Z_ValueList<Z_Vector>::Node* patrolCursor = nullptr;
  // Whether the unit heads its formation (its groupEntry) in a group move.
  uint8_t formationHead = 0;
  // Sends the formation to the goal; false when it cannot go.
  bool MoveWithGroup(void* formationEntry, const Z_Vector& goal, uint8_t noAutoEngage, uint8_t run, uint8_t flag);
  void ResetPatrolRoute();

  // Buildings and their occupants: the building the unit is garrisoned in
  // (kNone outside), the byte that lets it enter any garrison, and the
  // detection flags a garrisoned detector lends its building.
  ObjectHandle garrisonBuilding = object_handle::kNone;
  uint8_t enterAnyGarrison = 0;
  // The unit this one carries and the one carrying it (kNone without); the
  // two ends of a link name each other. ClearCarriedUnit drops this unit's
  // load and the load's link back.
  ObjectHandle carriedUnit = object_handle::kNone;
  ObjectHandle carrierUnit = object_handle::kNone;
  void ClearCarriedUnit();
  // The control-group key its player gave it (-1 none), and whether it
  // stands in its player's selection list (the selection commands keep it).
  int32_t controlGroup = -1;
  uint8_t selectedByPlayer = 0;
  // The key the local player's own control groups gave it at once, ahead of
  // the command that sets controlGroup (view state, -1 none).
  int32_t localControlGroup = -1;
  uint32_t detectionFlags = 0;

  // ---- idle, guard, heal and roam (UnitOrderIdle.cpp, CreatureAreaSet.cpp) ----
  // The animation a mission script asked the unit to keep as its idle one
  // (-1 none); the script's move commands clear it.
  int32_t scriptIdleAnimation = -1;
  // Cleared by battle-gear effects that forbid healing the unit.
  uint8_t canBeHealed = 1;
  // The game time from which a roaming creature may set out again.
  uint32_t nextRoamTime = 0;
  // The slow-turn and airborne flags of a creature's innate gear; false for
  // ordinary units and for a gear index without a record.
  bool HasSlowTurnGear() const;
  bool HasAirborneGear() const;
  // The innate record frees the creature from the passable-ground check
  // (flyers, and swimmers that live where no walker may stand).
  bool HasGroundExemptGear() const;
  // ---- creature areas (CreatureAreaSet.cpp) ----
  // A creature's z at the point's x and y by its kind's height rule; nothing
  // for ordinary units.
  void ApplyCreatureHeight(Z_Vector& point) const;
  // Banks a flying creature's model into its turn: the roll moves towards the
  // bank of the turn it wants over `elapsed` ms (all of it at 1000 ms), and
  // the orientation is rebuilt about its forward axis by the roll.
  void BankCreatureModel(const Z_Vector& position, Z_Quaternion& orientation, float& roll, uint32_t elapsed,
                         bool useRender) const;
  // A fleeing creature of a leashed kind stays in its area's circle (the
  // nearest point of it); then the destination takes the creature's height.
  void KeepStartledCreatureInArea(Z_Vector& destination) const;
  // Production: the group tag of the building that made the unit (-1 none),
  // by which the computer players count what a base produced.
  int32_t groupTag = -1;
  // The computer player's two combat handles: the base the unit belongs to
  // (-1 the home base, else a resource site's index) and its war party (-1
  // none). The computer player writes both; a fresh or departing unit has none.
  int32_t baseId = -1;
  int32_t warPartyId = -1;

 protected:
  void RemoveFromSpatialIndex() override;

 private:
  // The saved-game record reads and writes the private state too.
  friend struct UnitRecordAccess;
  struct HeldTechnique {
    int32_t id;
    int32_t flag;
  };
  void ApplyTechnique(const TechniqueTypeRecord& t, bool activateNow);
  void UndoTechnique(const TechniqueTypeRecord& t);
  void InitModel();
  void ReadModelPoints();
  void PrepareSubModels();
  void PlaceModel(const Z_Vector& at);
  void ReleaseModel();
  void RefreshCullBox();
  void ClampToMap(Z_Vector& p) const;
  void ResetTickFields();
  void ReleaseTickResources();
  void UpdateStreak();
  void UpdateGroundEffect();
  void UpdateSounds();
  void RefreshFootprint();

  bool deadOrDying_ = false;
  bool removalAnnounced_ = false;
  ObjectHandle alarmRaisedAgainst_ = object_handle::kNone;
  Z_ModelInstance* model_ = nullptr;
  // The model's culling box in model space (its cull box, else its meshes'
  // bounds): what the culler sees of the unit once scaled.
  Z_Vector modelCullCentre_{0, 0, 0, 1}, modelCullHalf_{0, 0, 0, 1};
  Z_List<DynamicModelAttachment> attachments_;
  HeldTechnique techniques_[kMaxTechniques];
  int32_t techniqueCount_ = 0;
  int32_t battleGear_[kMaxBattleGear];
  int32_t battleGearSlot_[kMaxBattleGear];
  int32_t battleGearCount_ = 0;
  int32_t activeBattleGear_ = -1;
};
