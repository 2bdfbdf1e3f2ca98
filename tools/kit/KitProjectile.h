#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// Projectile type files ("PROJ") from descriptions, in each of the six layout
// versions. Field names follow the engine's records; what a version cannot
// hold is simply not written (version 1 has no event bytes, no collision
// joint, no hit flags, no linger or fade).

struct ProjectileImpactDesc {
  int32_t surface = -1;
  int32_t eventSwitch = -1;
  std::vector<uint8_t> eventBytes;
  uint32_t reserved[2] = {0, 0};
  int32_t soundId = -1, effectType = -1, impactEventId = -1;
  float linger[2] = {0, 0}, fade[2] = {0, 0};
  uint8_t stoppedHook = 0;
  uint8_t reservedBytes[5] = {0, 1, 0, 0, 0};
  uint32_t mode = 0;
  float damping[2] = {0.4f, 0.2f};
  uint32_t bounceLimit[2] = {4, 0};
  uint32_t angle[2] = {0, 0};
  float drop[2] = {0, 0};
  int32_t handOff = -1;
};

struct ProjectileEventDesc {
  int32_t eventSwitch = -1;
  std::vector<uint8_t> eventBytes;
  uint32_t trigger = 0;
  uint32_t seconds[2] = {0, 0};
  float distance[2] = {0, 0};
};

struct ProjectileMotionDesc {
  float time = 0.0f;
  uint32_t mode = 1;
  float speed[2] = {10.0f, 0.0f};
  uint8_t fixedAngle = 0;
  float spread = 0.0f;
  uint32_t unused[2] = {0, 0};
  uint32_t turnRate = 0;
};

struct ProjectileSlotDesc {
  int32_t effectType = -1, joint = -1;
  uint8_t alwaysVisible = 0;
};

struct ProjectileVisualDesc {
  float time = 0.0f;
  uint32_t keyVersion = 2;
  int32_t kind = -1;
  int32_t resource = -1;
  uint8_t alwaysVisible = 0;
  float scale[2] = {1.0f, 0.0f};
  std::vector<ProjectileSlotDesc> slots;  // any number; the engine keeps four
};

struct ProjectileTransformDesc {
  float time = 0.0f;
  uint8_t align = 0;
  float spinAAxis[4] = {0, 0, 1, 0}, spinAAxisScatter[4] = {0, 0, 1, 0};
  float spinASpeed[2] = {0, 0};
  float orientation[4] = {1, 0, 0, 0}, orientationScatter[4] = {1, 0, 0, 0};  // w, x, y, z
  float spinBAxis[4] = {0, 0, 1, 0}, spinBAxisScatter[4] = {0, 0, 1, 0};
  float spinBSpeed[2] = {0, 0};
  float offset[4] = {0, 0, 0, 0}, offsetScatter[4] = {0, 0, 0, 0};
  float wobbleAmplitude[2] = {0, 0};
  int32_t wobbleRate[2] = {0, 0}, wobbleDirection[2] = {0, 0};
  float swayAmplitude[2] = {0, 0}, swayWavelength[2] = {0, 0};
};

struct ProjectileDesc {
  float version = 6.0f;
  uint32_t lifetime = 4000;
  std::vector<ProjectileMotionDesc> motion;
  std::vector<ProjectileVisualDesc> visual;
  std::vector<ProjectileTransformDesc> transform;
  uint32_t shape = 0;
  float radius = 0.25f;
  float box[3] = {0, 0, 0};
  uint32_t joint = 0;
  uint8_t useJoint = 0, reservedByte = 0;
  uint32_t hitLimit[2] = {1, 0};
  uint32_t reserved[4] = {0, 0, 0, 0};
  uint8_t hits[5] = {1, 1, 1, 1, 0};
  ProjectileImpactDesc defaultImpact;
  std::vector<ProjectileImpactDesc> impacts;
  std::vector<ProjectileEventDesc> events;
};

std::vector<uint8_t> BuildProjectile(const ProjectileDesc& desc);

// The demo projectiles by archive entry: 0 arrow, 1 fire bolt, 2 bouncing
// stone, 3 homing shot, 4 half-circle, 5 ground-following; the catapult's
// 6 heavy, 7 medium and 8 light shots and 9 its visible shot.
std::vector<ProjectileDesc> DemoProjectiles();

}  // namespace kit
