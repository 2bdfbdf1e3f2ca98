#pragma once
#include <cstdint>

#include "effects/ParticleRecord.h"
#include "foundation/Z_KeySet.h"
#include "foundation/Z_Vector.h"
#include "render/UVAnimation.h"

class EffectModelSource;
class Z_ByteReader;
class Z_ModelInstance;

// One key of a sprite: size, picture or model, colour.
struct SpriteKey {
  static constexpr uint32_t kSize = 52;

  Z_Vector size{0.25f, 0.25f, 1.0f, 1.0f};
  Z_Vector sizeVariance{0.0f, 0.0f, 0.0f, 1.0f};
  UVAnimation uvAnimation;
  uint32_t visualKind = 0;  // 0: textured quad or triangle, 1: model
  uint32_t modelId = 0;
  Z_ModelInstance* model = nullptr;  // taken from the model source, given back on clear
  uint32_t colour = 0xFFFFFFFFu;
  uint8_t useEffectColour = 0;
  uint8_t additive = 0;
  uint8_t spriteFlag = 1;
  uint8_t interpolate = 1;
  float time = 0.0f;

  bool Read(Z_ByteReader& in, EffectModelSource* models);
  // Gives the model back and releases the picture's texture.
  void Release(EffectModelSource* models);
};

// Camera-facing quads (or models) over a keyed life.
class SpriteRecord : public ParticleRecord {
 public:
  static constexpr uint32_t kSmallestSize = 8 + ParticleRecord::kSmallestSize;

  uint8_t loopLife = 0;
  uint8_t rerandomisePerKey = 0;
  uint8_t uniformSizeVariance = 0;
  Z_KeySet<SpriteKey> keys;

  // Refuses a record with no sprite key or no motion key: the runtime reads
  // both first keys unconditionally.
  bool Read(Z_ByteReader& in, EffectModelSource* models);
  void Release(EffectModelSource* models);
};
