#pragma once
#include <cstdint>

#include "foundation/Z_BitArray.h"
#include "foundation/Z_ValueList.h"
#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

// A band around a centre whose inner and outer radius move linearly from
// their start to their end values over the duration. Each simulation tick it
// kills, damages or knocks back, on behalf of its player, the units,
// buildings and map objects that lie between the two radii. Scripts and
// catapult impacts create them through GrowingMagicRadiusManager and then set
// the flags and amounts they need.
//
// Lockstep simulation code: t, the radii and the squared distances are 32-bit
// floats computed in one fixed order; the things hit are found through the
// footprint indexes and acted on in the order the indexes report them; the
// knock-back's draws come from the synchronised general generator.
class GrowingMagicRadius {
 public:
  enum Kind : int32_t {
    kFree = -1,
    kKill = 0,         // killed, no gibbing
    kKillGib = 1,      // killed, gibbing allowed
    kKnockBack = 2,    // units only
    kDamage = 3,       // the damage amount
    kDamageFraction = 4,  // the damage fraction of the maximum health or hit points
  };
  static constexpr uint32_t kUnitTypeBits = 85;
  static constexpr uint32_t kBuildingTypeBits = 41;
  static constexpr uint32_t kObjectTypeBits = 566;
  static constexpr uint32_t kAffectedBlock = 15;

  GrowingMagicRadius();
  GrowingMagicRadius(const GrowingMagicRadius&) = delete;
  GrowingMagicRadius& operator=(const GrowingMagicRadius&) = delete;

  int32_t kind = kFree;
  int32_t index = 0;
  int32_t player = -1;
  float startInner = 0.0f;
  float startOuter = 0.0f;
  float endInner = 0.0f;
  float endOuter = 0.0f;
  uint32_t startTime = 0;
  uint32_t duration = 0;  // ms
  uint8_t distance3D = 0;
  uint8_t oncePerTarget = 1;
  uint8_t fade = 0;
  float currentInner = 0.0f;
  float currentOuter = 0.0f;
  Z_Vector centre{0.0f, 0.0f, 0.0f, 1.0f};
  uint8_t affectsUnits = 1;
  uint8_t affectsBuildings = 0;
  uint8_t affectsObjects = 0;
  // What this band has hit already, by handle (a slot reused since is a new
  // thing with a new handle).
  Z_ValueList<ObjectHandle> affectedUnits;
  Z_ValueList<ObjectHandle> affectedBuildings;
  Z_ValueList<ObjectHandle> affectedObjects;
  uint8_t noGibbing = 0;
  uint8_t affectsEnemies = 1;
  uint8_t affectsAllies = 0;
  uint8_t affectsNeutrals = 0;
  // A thing whose type number has its bit clear, or lies outside the set, is ignored.
  Z_BitArray unitTypes;
  Z_BitArray buildingTypes;
  Z_BitArray objectTypes;
  float knockBackAngle = 0.0f;  // degrees
  float knockBackAngleSpread = 0.0f;
  float knockBackForce = 0.0f;
  float knockBackForceSpread = 0.0f;
  float damageAmount = 0.0f;
  float damageFraction = 0.0f;

  // Back to the free state's defaults; the affected lists are emptied (their
  // blocks kept) and the type sets released. Index stays.
  void Reset();
  // Sizes the three type sets and sets every bit.
  void SetAllTypes();
  // One tick: the radii at the time now, then every thing between them acted on.
  void Update(uint32_t now);
  // How far through its duration the band is at now, 0..1 (1 at once for a
  // duration of 0).
  float Progress(uint32_t now) const;
  // The duration minus the elapsed time; 0 once the duration has passed.
  uint32_t RemainingTime(uint32_t now) const;

  // Whether the band hit this very thing (its current handle) already.
  bool HasAffected(ObjectHandle handle) const;
  // A saved game's reached thing: into its kind's list and marked as seen.
  void RestoreReached(ObjectHandle handle) { Remember(handle); }

 private:
  void UpdateUnits(float t, float inner2, float outer2);
  void UpdateBuildings(float t, float inner2, float outer2);
  void UpdateObjects(float t, float inner2, float outer2);
  bool InBand(const Z_Vector& at, float inner2, float outer2) const;
  bool RelationPasses(int32_t owner) const;
  // The once-per-target test and record: true when the thing was hit before.
  bool SeenBefore(ObjectHandle handle) const;
  void Remember(ObjectHandle handle);
  float Faded(float amount, float t) const;

  // Per pool slot of units, buildings and objects: the generation + 1 of the
  // handle hit in that slot, 0 for none. They answer the once-per-target test
  // without a walk of the affected lists.
  static constexpr uint32_t kUnitSlots = 1000, kBuildingSlots = 500, kObjectSlots = 2500;
  uint8_t unitMarks_[kUnitSlots];
  uint8_t buildingMarks_[kBuildingSlots];
  uint8_t objectMarks_[kObjectSlots];
};
