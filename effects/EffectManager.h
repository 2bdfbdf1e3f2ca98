#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_Quaternion.h"
#include "foundation/Z_String.h"
#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

class EffectInstance;
class EffectSystem;
class Z_StringArray;

// The game side of the effect runtime: turns an effect type into a playing
// effect in the world and keeps it placed, attached and faded while it plays.
//
// Four effect systems: 1 for ordinary effects, 2 for pooled ones, 3 and 4 for
// the types that ask for them; the battle frame draws them at different
// points. 1032 instances exist from Init on: slots 0..999 serve persistent
// (CreateEffect) and fire-and-forget plays, slots 1000..1031 the pooled plays.
// Nothing is allocated while effects play.
class EffectManager {
 public:
  static constexpr uint32_t kInstanceCount = 1000;
  static constexpr uint32_t kPooledCount = 32;
  static constexpr uint32_t kSlotCount = kInstanceCount + kPooledCount;
  static constexpr uint32_t kTypeCount = 405;
  static constexpr uint32_t kSystemCount = 4;

  // One effect placed in the map, shown in its day or its night type.
  struct Placement {
    Z_String name;
    uint32_t dayType = 0, nightType = 0;
    ObjectHandle instance = object_handle::kNone;
    Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
    Z_Quaternion orientation;
    float parameter = 0.0f;
    uint8_t day = 0;
  };
  // A map's placement record as the map reader hands it over.
  struct PlacementRecord {
    uint32_t nameIndex = 0;
    Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
    float parameter = 0.0f;
    float angles[3] = {0.0f, 0.0f, 0.0f};  // degrees about X, Y and Z
    uint32_t dayType = 0, nightType = 0;
  };

  // Fetches the effect-type table, acquires every type's definition and
  // builds the instances; false when the instances cannot be allocated.
  static bool Init();
  static void Shutdown();
  // Between battles: placements stopped and forgotten, every instance freed,
  // the systems' effects stopped.
  static void Reset();
  static bool IsInitialized();

  // A persistent effect, started, not positioned; null when a gate refuses,
  // no instance is free or no effect can be made.
  static EffectInstance* CreateEffect(uint32_t type);
  // Fire-and-forget plays: released by the update once played out. They
  // return the instance (null when nothing was made) so that scripts can take
  // its handle.
  static EffectInstance* PlayEffectAtPositionOriented(uint32_t type, const Z_Vector& position, const Z_Quaternion& q);
  static EffectInstance* PlayEffectAtPosition(uint32_t type, const Z_Vector& position);
  static EffectInstance* PlayEffectAttached(uint32_t type, ObjectHandle unit, const Z_Vector& offset,
                                            const Z_Quaternion& q, uint8_t snapToGround);
  // The flag is accepted and ignored.
  static EffectInstance* PlayEffectAttachedToBone(uint32_t type, ObjectHandle unit, const Z_Vector& offset,
                                                  const Z_Quaternion& q, uint32_t bone, uint8_t flag,
                                                  uint8_t snapToGround);
  static EffectInstance* PlayPooledEffectOriented(uint32_t type, const Z_Vector& position, const Z_Quaternion& q);
  static EffectInstance* PlayPooledEffect(uint32_t type, const Z_Vector& position);

  // Only an active instance of the matching range is released: a stale or
  // repeated release does nothing.
  static void ReleaseEffect(EffectInstance* instance);
  static void ReleasePooledEffect(EffectInstance* instance);
  // A script's kill: the live instance of the handle stops and is freed once
  // its particles have played out; false for a stale or foreign handle.
  static bool KillEffect(ObjectHandle handle);

  static void UpdateEffects(uint32_t time);
  static void UpdatePooledEffects(uint32_t time);
  // Draws system 1; the frame draws the other three itself.
  static void Draw(uint32_t time);
  // System n, 1..4.
  static EffectSystem& GetSystem(uint32_t n);

  // The instance of a slot (null past the array or before Init).
  static EffectInstance* GetInstance(uint32_t slot);
  static bool IsInstanceVisible(const EffectInstance& instance);
  // The battle frame clears the table before the culler marks what it sees.
  static void ClearVisibility();
  static void MarkVisible(uint32_t slot);

  // Placed effects: LoadPlacements at battle load, after the map; the time of
  // day switches them (day true: the day types).
  static void LoadPlacements(const std::vector<PlacementRecord>& records, const Z_StringArray& names);
  static void SwitchPlacements(bool day);
  static void StopPlacedEffects();
  static uint32_t PlacementCount();
  static const Placement* GetPlacement(uint32_t i);

  // The effect-detail setting 0, 1 or 2 (anything else counts as 1): types
  // whose minimum detail exceeds 33, 66 or 100 are not played.
  static void SetEffectDetail(int32_t setting);
  static uint32_t GetEffectDetail();

  // The game time of the last UpdateEffects (what effects start at when the
  // world installs no clock).
  static uint32_t GetLastUpdateTime();
  static uint32_t ActiveCount();
  static uint32_t PooledActiveCount();

  // The wind the particles drift with, published by the weather every tick.
  static void SetWind(const Z_Vector& wind);
  static const Z_Vector& Wind();

 private:
  // Every creation: the gates, a free instance, an effect in the type's
  // system (system 2 when pooled), started at the game time.
  static EffectInstance* Create(uint32_t type, bool positioned, bool pooled, bool autoRelease);
  static void Release(EffectInstance* instance, bool pooled);
  static void ReleaseAll(bool pooled);
};
