#pragma once
#include <cstdint>

#include "effects/EmitterRecordBase.h"
#include "foundation/Z_TransformKey.h"

// A top-level emitter: placed and turned relative to the effect over its life.
class EmitterRecord : public EmitterRecordBase {
 public:
  static constexpr uint32_t kTransformKeySize = 40;
  static constexpr uint32_t kSmallestSize = 8 + kBaseBlockSize + 8;

  bool IsTopLevel() const override { return true; }
  void SetSpinMode(uint32_t mode) override { spinMode = mode; }
  uint32_t GetSpinMode() const override { return spinMode; }

  uint32_t spinMode = 0;  // 0 no spin, 1 spin speed negated, other values spin
  Z_KeySet<Z_TransformKey> transformKeys;

  bool Read(Z_ByteReader& in);
};
