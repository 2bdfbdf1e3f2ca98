#pragma once
#include <cstdint>

#include "scene/ObjectHandle.h"

struct Z_Vector;

// A player's selected units cheer: those standing close enough together play
// the cheer animation one after another with a shout, each cheer counts as a
// streak hit, and the group gets a side shout and per-unit-type shouts whose
// volume grows with the streaks and falls with the camera's distance.
//
// Lockstep: the cheering units, the streak hits and the draws from the
// units' synchronised generator (one per cheering unit, then two per unit
// type) are the same on every machine; only the volumes depend on the local
// camera. Main thread only.
class SelectionCheer {
 public:
  static constexpr int32_t kCheerAnimation = 99;
  static constexpr int32_t kCheerSound = 366;
  static constexpr int32_t kStreakAtMaximumSound = 371;
  static constexpr int32_t kGroupShoutSmall = 16;
  static constexpr int32_t kGroupShoutLarge = 17;

  // The game parameters and the player's side values the cheer reads.
  struct Values {
    int32_t minimumGroupSize = 0;
    float radius = 0.0f;
    int32_t streakMaximum = 0;
    float minimumGroupVolume = 0.0f;  // the group shout's (volume 1)
    float minimumTypeVolume = 0.0f;   // the side and type shouts' (volume 2)
    int32_t groupShoutThreshold = 0;
    int32_t typeShoutThresholds[3] = {0, 0, 0};
    int32_t delayBase = 0;    // ms
    int32_t delaySpread = 0;  // ms
    int32_t sideShout = -1;
  };

  // What the cheer asks of the layers above the units. Without an entry:
  // empty selections, no values (no cheer), no camera, nothing scheduled
  // and nothing played.
  struct Services {
    // The i-th selected unit of the player, kNone past the end.
    ObjectHandle (*selectedUnit)(int32_t player, uint32_t i) = nullptr;
    // Only the player's own units take part (the battle's own-units switch).
    bool (*ownUnitsOnly)() = nullptr;
    // Player -1: the game parameters alone (the side's values left as they are).
    bool (*values)(int32_t player, Values& out) = nullptr;
    // The unit type's four shout sounds by group size (-1 none).
    bool (*typeShouts)(int32_t unitType, int32_t out[4]) = nullptr;
    // The game camera's eye; false when there is no game camera.
    bool (*cameraEye)(Z_Vector& out) = nullptr;
    // The deferred world events.
    void (*scheduleUnitAnimation)(uint32_t due, ObjectHandle unit, int32_t animation, bool once) = nullptr;
    void (*schedulePositionedSound)(uint32_t due, const Z_Vector& at, int32_t sound) = nullptr;
    void (*scheduleSpeech)(uint32_t due, int32_t speechEvent, int32_t unitType, float volume) = nullptr;
    void (*scheduleSound)(uint32_t due, int32_t sound, float volume) = nullptr;
    // At once.
    void (*playSound)(int32_t sound, float volume) = nullptr;
    void (*playSpeech)(int32_t speechEvent, int32_t unitType, float volume) = nullptr;
  };
  static Services& Get();
  static void Reset();

  // Whether the player's selection holds enough units for a cheer.
  static bool HasEnoughSelected(int32_t player);
  static void Run(int32_t player);
  // time 0: at once, when the unit's front suborder stands idle.
  static void ScheduleUnitCheer(ObjectHandle unit, uint32_t time);
  static void PlayGroupShout(int32_t unitType, int32_t count, float volume, uint32_t delay);
  static void PlayTypeShout(int32_t unitType, int32_t count, float volume, uint32_t delay);
  static void ComputeVolumes(int32_t player, float& volume1, float& volume2);
  // The volumes' factor for a camera eye at planar distance d from the centre.
  static float CameraFactor(float d);
};
