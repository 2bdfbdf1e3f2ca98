#pragma once
#include <cstdint>

#include "effects/SpawnKey.h"
#include "foundation/Z_FixedString.h"
#include "foundation/Z_KeySet.h"

class Z_ByteReader;

// What emitters and sub-emitters share: which particle kind they spawn, how
// many and when.
class EmitterRecordBase {
 public:
  static constexpr uint32_t kBaseBlockSize = 96;
  enum ParticleKind : int32_t { kSubEmitters = 1, kSprites = 2, kTrails = 4, kLights = 5 };

  virtual ~EmitterRecordBase() = default;
  virtual bool IsTopLevel() const = 0;
  virtual void SetSpinMode(uint32_t mode) = 0;
  virtual uint32_t GetSpinMode() const = 0;

  Z_FixedString<31> name;
  int32_t particleKind = -1;
  uint32_t emissionMode = 1;
  uint32_t life = 1000;
  uint32_t lifeVariance = 0;
  uint32_t maxLiveParticles = 20;
  uint8_t orientationFlag = 0;
  Z_KeySet<SpawnKey> spawnKeys;

  // The 96-byte base block and its spawn keys.
  bool ReadBase(Z_ByteReader& in);
};
