#pragma once
#include <cstdint>

#include "effects/ParticleRecord.h"
#include "foundation/Z_KeySet.h"

class Z_ByteReader;

// One key of a trail node: its cross-section's width and colour.
struct TrailNodeKey {
  static constexpr uint32_t kSize = 28;

  uint8_t interpolate = 1;
  uint8_t useEffectColour = 0;
  uint8_t additive = 0;
  float time = 0.0f;
  float width = 0.5f;
  float widthVariance = 0.0f;
  uint32_t colour = 0xFFFFFFFFu;

  // The key's leading version word is not looked at.
  bool Read(Z_ByteReader& in);
};

// The nodes a trail leaves behind.
class TrailNodeRecord : public ParticleRecord {
 public:
  static constexpr uint32_t kSmallestSize = 8 + ParticleRecord::kSmallestSize;

  Z_KeySet<TrailNodeKey> keys;

  bool Read(Z_ByteReader& in);
};
