#pragma once
#include <cstdint>

class Effect;
struct Z_Quaternion;
struct Z_Vector;

// What the renderer asks of the visual-effects manager: effects for model
// attachments, created from a definition and driven by handle (0 = none).
// The effects subsystem implements it and hands itself to the render
// contexts. Every call on a handle that names no effect does nothing.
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

  // ---- driving an attachment's effect ----
  // Starts at a time; nothing while it runs.
  virtual void StartEffect(uint32_t, uint32_t) {}
  // Stops at a time; only while it runs.
  virtual void StopEffect(uint32_t, uint32_t) {}
  // Stops every emitter at its own time.
  virtual void KillEffect(uint32_t) {}
  virtual bool IsEffectRunning(uint32_t) { return false; }
  // The size and spawn-interval factors, each set only when positive.
  virtual void SetEffectSizeFactors(uint32_t, float, float) {}
  // Colour 0 (the tint) or colour 1 (the fog colour), packed ARGB.
  virtual void SetEffectColour(uint32_t, uint32_t, uint32_t) {}
  // Clamped to 0..1.
  virtual void SetEffectOpacity(uint32_t, float) {}
  virtual void SetEffectPlacement(uint32_t, const Z_Vector&, const Z_Quaternion&) {}
};
