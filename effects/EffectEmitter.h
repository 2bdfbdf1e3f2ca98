#pragma once
#include <cstdint>

#include "effects/EffectEmitterBase.h"

class EmitterRecord;

// The emitter an effect starts for each of its definition's emitter records.
class EffectEmitter : public EffectEmitterBase {
 public:
  // life = the record's life plus a random share of its variance.
  void Init(const EmitterRecord* record, uint32_t time, Effect* effect);
  void Reset();

  const EmitterRecordBase* GetRecord() const override;
  bool IsTopLevel() const override { return true; }
  void UpdateTransform(uint32_t) override {}

 private:
  const EmitterRecord* record_ = nullptr;
};
