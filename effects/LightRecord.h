#pragma once
#include <cstdint>

#include "effects/ParticleRecord.h"
#include "foundation/Z_KeySet.h"

class Z_ByteReader;

// One key of a light: its colours, reach and cone.
struct LightKey {
  static constexpr uint32_t kSize = 80;

  uint8_t enabled = 0;
  uint8_t interpolate = 0;
  float time = 0.0f;
  float intensity = 0.0f;
  // r, g, b and a fourth word kept at 0.0.
  float diffuse[4] = {};
  float specular[4] = {};
  float ambient[4] = {};
  float range = 0.0f;
  float attenuation[3] = {};
  float innerCone = 0.0f;
  float outerCone = 0.0f;
  float falloff = 0.0f;

  bool Read(Z_ByteReader& in);
};

// A light that lives as a particle.
class LightRecord : public ParticleRecord {
 public:
  static constexpr uint32_t kSmallestSize = 16 + ParticleRecord::kSmallestSize;

  uint32_t lightType = 1;  // 1 point, 2 spot, 3 directional
  uint8_t loopLife = 1;
  Z_KeySet<LightKey> keys;

  bool Read(Z_ByteReader& in);
};
