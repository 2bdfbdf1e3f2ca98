#pragma once
#include <cstdint>

class Effect;

// What the renderer asks of the visual-effects manager: effects for model
// attachments, created from a definition and destroyed by handle
// (0 = none). The effects subsystem implements it and hands itself to the
// render contexts.
class Z_EffectSystemBase {
 public:
  virtual ~Z_EffectSystemBase() = default;
  virtual uint32_t CreateEffect(int32_t definition, bool startNow) = 0;
  virtual void DestroyEffect(uint32_t handle) = 0;
  // The effect behind a handle; null for 0 or a stale handle.
  virtual Effect* GetEffect(uint32_t handle) = 0;
  // True when the instance has finished (or the handle names none).
  virtual bool IsEffectFinished(uint32_t handle) = 0;
  virtual void ReleaseAllEffects() = 0;
};
