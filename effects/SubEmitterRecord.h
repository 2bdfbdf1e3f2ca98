#pragma once
#include <cstdint>

#include "effects/EmitterRecordBase.h"
#include "effects/MotionRecord.h"

// An emitter that is itself spawned and moves by its own motion record.
class SubEmitterRecord : public EmitterRecordBase {
 public:
  static constexpr uint32_t kSmallestSize = 4 + kBaseBlockSize + MotionRecord::kBlockSize;

  bool IsTopLevel() const override { return false; }
  void SetSpinMode(uint32_t) override {}
  uint32_t GetSpinMode() const override { return 0; }

  MotionRecord motion;

  bool Read(Z_ByteReader& in);
};
