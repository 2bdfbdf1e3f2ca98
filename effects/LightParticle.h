#pragma once
#include <cstdint>

#include "effects/EffectParticle.h"

class LightRecord;

// A particle that drives one dynamic light of the renderer over its life:
// colours, intensity, reach and cone from its keys, position and direction
// from its motion. It has no geometry of its own.
class LightParticle : public EffectParticle {
 public:
  // Without a free light it lives and moves all the same.
  void Init(const LightRecord* record, uint32_t now, Effect* owner, EffectEmitterBase* emitter, bool resetMotion);

  uint32_t GetType() const override { return kLight; }
  void Update(uint32_t now) override;
  void Kill(uint32_t now, uint32_t end, uint32_t linkIndex, bool follow) override;
  bool LoopsLife() const override;
  void ResetParticle() override;

  uint32_t GetLight() const { return light_; }
  const LightRecord* GetRecord() const { return record_; }

 private:
  void ReleaseLight();

  const LightRecord* record_ = nullptr;
  uint32_t light_ = 0;  // the light manager's handle, 0 none
};
