#pragma once
#include <cstdint>

#include "effects/MotionRecord.h"
#include "foundation/Z_FixedString.h"

class Z_ByteReader;

// The first part of the four particle records: name, life, motion and what
// the particle turns into or spawns.
class ParticleRecord {
 public:
  static constexpr uint32_t kBaseBlockSize = 148;
  // Base block and motion block without keys: what every particle record takes at least.
  static constexpr uint32_t kSmallestSize = kBaseBlockSize + MotionRecord::kBlockSize;

  Z_FixedString<31> name;
  uint32_t life = 1000;
  uint32_t lifeVariance = 0;
  MotionRecord motion;
  uint32_t linkedMode = 0;
  uint8_t linkedFlag1 = 0;  // 0: stop
  uint8_t linkedFlag2 = 0;  // 0: orientation
  int32_t linked[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

  // The base block followed by the motion block.
  bool ReadBase(Z_ByteReader& in);
};
