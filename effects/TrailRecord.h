#pragma once
#include <cstdint>

#include "effects/ParticleRecord.h"
#include "foundation/Z_KeySet.h"
#include "render/UVAnimation.h"

class Z_ByteReader;

// One key of a trail: how often and how fast it leaves nodes, and which.
struct TrailKey {
  static constexpr uint32_t kSize = 64;
  static constexpr uint32_t kMaxNodeChoices = 8;

  uint8_t interpolateInterval = 1;
  uint8_t randomChoice = 1;
  float time = 0.0f;
  uint32_t nodeInterval = 100;
  float nodeSpeed = 0.0f;
  float nodeSpeedVariance = 0.0f;
  UVAnimation uvAnimation;
  uint32_t nodeChoiceCount = 0;
  int32_t nodeRecords[kMaxNodeChoices] = {-1, -1, -1, -1, -1, -1, -1, -1};

  // The key's leading version word is not looked at; more than eight node
  // choices is refused.
  bool Read(Z_ByteReader& in);
};

// A ribbon or tube drawn through the nodes its head leaves.
class TrailRecord : public ParticleRecord {
 public:
  static constexpr uint32_t kSmallestSize = 28 + ParticleRecord::kSmallestSize;
  // The side counts whose pair of cross-sections fits the effect buffers
  // (2N + 2 vertices below 1024, 6N indices below 2048).
  static constexpr uint32_t kMinSides = 2;
  static constexpr uint32_t kMaxSides = 341;

  uint32_t travelMode = 0;  // 2: the head travels to the effect's target point
  uint32_t nodeMode = 1;
  uint32_t sideCount = 2;   // 2: flat ribbon, more: tube
  uint8_t continuous = 0;
  uint8_t textureByPosition = 0;
  uint8_t fixedSection = 0;       // records of version 0.02 and 0.03
  uint8_t tailInterpolation = 1;  // records of version 0.03
  Z_KeySet<TrailKey> keys;

  // Refuses a record with no trail key or a side count outside the buffers.
  bool Read(Z_ByteReader& in);
  void Release();
};
