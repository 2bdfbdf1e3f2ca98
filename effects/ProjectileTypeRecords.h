#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"

// The records a projectile type is made of, as its file describes them.
// Randomised quantities are {base, variation} pairs.

// What happens when a projectile strikes a surface of one kind.
struct ProjectileImpactRecord {
  enum Mode : uint32_t { kBounce = 0, kRicochet = 1, kHandOff = 2, kDeflect = 3 };
  int32_t surface = -1;
  int32_t eventSwitch = -1;        // -1: no animation event at the impact
  std::vector<uint8_t> eventBytes;  // a whole animation event, at most 1024 bytes
  uint32_t reserved[2] = {0, 0};
  int32_t soundId = -1;
  int32_t effectType = -1;
  int32_t impactEventId = -1;
  float linger[2] = {0.0f, 0.0f};  // seconds
  float fade[2] = {0.0f, 0.0f};    // seconds
  uint8_t stoppedHook = 0;
  uint8_t reservedBytes[5] = {0, 1, 0, 0, 0};
  uint32_t mode = kBounce;
  // Parameters by mode: bounce damping and bounce limit; ricochet damping,
  // largest deflection angle (degrees) and drop speed; the hand-off value;
  // the deflection angle (degrees).
  float damping[2] = {0.4f, 0.2f};
  uint32_t bounceLimit[2] = {4, 0};
  uint32_t angle[2] = {0, 0};
  float drop[2] = {0.0f, 0.0f};
  int32_t handOff = -1;

  // The fresh record: no event, no sound, effect or event id, the given mode.
  void Reset(uint32_t newMode = kBounce) { *this = ProjectileImpactRecord(); mode = newMode; }
};

// An animation event the projectile fires while it flies.
struct ProjectileEventRecord {
  enum Trigger : uint32_t { kOnce = 0, kInterval = 1, kNearTarget = 2 };
  int32_t eventSwitch = -1;
  std::vector<uint8_t> eventBytes;
  uint32_t trigger = kOnce;
  uint32_t seconds[2] = {0, 0};         // kinds 0 and 1
  float distance[2] = {0.0f, 0.0f};     // kind 2
};

struct ProjectileMotionKey {
  enum Mode : uint32_t { kBallistic = 0, kStraight = 1, kGround = 2, kHalfCircle = 3, kHoming = 4 };
  uint32_t mode = kStraight;
  float speed[2] = {0.0f, 0.0f};
  uint8_t fixedAngle = 0;   // ballistic
  float spread = 0.0f;      // ballistic
  uint32_t unused[2] = {0, 0};  // half-circle
  uint32_t turnRate = 0;    // homing, degrees per second
};

struct ProjectileVisualKey {
  static constexpr uint32_t kSlots = 4;
  enum Kind : int32_t { kNone = -1, kModel = 0, kEffect = 1 };
  struct Slot {
    int32_t effectType = -1;
    int32_t joint = -1;  // -1: the projectile's position
    uint8_t alwaysVisible = 0;
  };
  int32_t kind = kNone;
  int32_t resource = -1;
  uint8_t alwaysVisible = 0;
  float scale[2] = {1.0f, 0.0f};
  Slot slots[kSlots];
};

struct ProjectileTransformKey {
  uint8_t align = 0;
  Z_Vector spinAAxis{0.0f, 0.0f, 1.0f, 0.0f};
  float spinASpeed[2] = {0.0f, 0.0f};
  Z_Vector spinAAxisScatter{0.0f, 0.0f, 1.0f, 0.0f};
  Z_Quaternion orientation;
  Z_Quaternion orientationScatter;
  Z_Vector spinBAxis{0.0f, 0.0f, 1.0f, 0.0f};
  float spinBSpeed[2] = {0.0f, 0.0f};
  Z_Vector spinBAxisScatter{0.0f, 0.0f, 1.0f, 0.0f};
  Z_Vector offset{0.0f, 0.0f, 0.0f, 0.0f};
  Z_Vector offsetScatter{0.0f, 0.0f, 0.0f, 0.0f};
  float wobbleAmplitude[2] = {0.0f, 0.0f};
  int32_t wobbleRate[2] = {0, 0};
  int32_t wobbleDirection[2] = {0, 0};
  float swayAmplitude[2] = {0.0f, 0.0f};
  float swayWavelength[2] = {0.0f, 0.0f};
};

// The collision block: shape, what may be struck and the default impact.
struct ProjectileCollision {
  enum Shape : uint32_t { kSphere = 0, kBox = 1, kPoint = 2 };
  uint32_t shape = kSphere;
  float radius = 0.0f;
  float box[3] = {0.0f, 0.0f, 0.0f};
  uint32_t joint = 0;
  uint8_t useJoint = 0;
  uint8_t reservedByte = 0;
  uint32_t hitLimit[2] = {1, 0};
  uint32_t reserved[4] = {0, 0, 0, 0};
  // hits ground, buildings, objects, units; target only
  uint8_t hits[5] = {1, 1, 1, 1, 0};
  ProjectileImpactRecord defaultImpact;
};
