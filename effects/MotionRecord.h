#pragma once
#include <cstdint>

#include "foundation/Z_KeySet.h"
#include "foundation/Z_Vector.h"

class Z_ByteReader;

// One key of a motion track; the particle motion interprets the parameters.
struct MotionKey {
  static constexpr uint32_t kBodySize = 140;
  static constexpr uint32_t kBodySize101 = 148;

  Z_Vector vector{0.0f, 0.0f, 0.0f, 1.0f};
  uint8_t flag1 = 1;
  uint8_t flag2 = 1;
  float time = 0.0f;
  // parameters[n - 1] is motion parameter n (1..27).
  float parameters[27] = {0, 0, 0, 0,    0, 0, 0, 0,   0, 0, 0, 0,         0, 0,
                          0, 0.5f, 0, 1.0f, 0, 1.0f, 0, 1.0f, 0, 4.712389f, 0, 0, 0.1f};
  int32_t index = -1;
  int32_t orientationMode = 0;
  float parameter28 = 0.0f;
  uint32_t parameter29 = 250;

  // Version 1.0 reads 140 bytes, 1.01 148, any other version of 1.0 or more
  // nothing (the key keeps its defaults).
  bool Read(Z_ByteReader& in);
};

// How a particle, trail node or sub-emitter moves over its life.
class MotionRecord {
 public:
  static constexpr uint32_t kBlockSize = 56;
  static constexpr uint32_t kSmallestKey = 4;

  // The eleven words as stored; the fifth to eighth hold angles (radians) as
  // f32 bits, see Angle().
  uint32_t words[11] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5};
  uint8_t randomStartAngles = 0;
  uint8_t inheritVelocity = 1;
  Z_KeySet<MotionKey> keys;

  float Word(int n) const;  // word n (1..11) as f32
  bool Read(Z_ByteReader& in);
};
