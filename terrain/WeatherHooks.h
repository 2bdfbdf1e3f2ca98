#pragma once
// What the weather asks of the subsystems above the terrain layer (the world,
// the effects, the cameras, the sounds, the screen and the fog of war). The
// game shell installs its implementation at start-up; until then, and in
// tests, these defaults answer "nothing there": no camera, no sounds, no
// effects, every strike visible.
#include <cstdint>

#include "foundation/Z_Vector.h"

using HZTEXTURE = uint32_t;

class WeatherHooks {
 public:
  // One emitter of a running effect as the rain wraps it: the centre and the
  // extents of its area and its live particle positions (written back in place).
  struct EmitterArea {
    Z_Vector centre{};
    float extentX = 0.0f, extentY = 0.0f;
    Z_Vector* particles = nullptr;
    uint32_t count = 0;
  };

  virtual ~WeatherHooks() = default;

  // The world: the overlay laid over the ground (0 none), whether both of its
  // weather switches allow the overlay, the terrain's texture-set record and
  // the terrain's extent (false without a terrain).
  virtual void SetWorldOverlay(HZTEXTURE) {}
  virtual bool OverlayAllowed() { return false; }
  virtual int32_t TerrainSetIndex() { return -1; }
  virtual bool TerrainExtent(float&, float&) { return false; }

  // The wind vector the particle effects read, published every tick.
  virtual void PublishWind(const Z_Vector&) {}

  // Effects: the rain's persistent effect (null when none could be made).
  virtual void* CreateEffect(int32_t) { return nullptr; }
  virtual bool IsEffectFinished(void*) { return true; }
  virtual void StopEffect(void*) {}
  virtual void ReleaseEffect(void*) {}
  virtual void SetEffectPosition(void*, const Z_Vector&) {}
  // The first emitter's particle limit, interval (0 keeps its own), value and
  // area extents; false when the effect has no emitter.
  virtual bool SetFirstEmitter(void*, uint32_t, float, float, float, float) { return false; }
  virtual uint32_t EmitterCount(void*) { return 0; }
  virtual bool GetEmitterArea(void*, uint32_t, EmitterArea&) { return false; }
  // The wrapped positions back into the emitter's particles.
  virtual void PutEmitterArea(void*, uint32_t, const EmitterArea&) {}

  // The view: eye, target and the direction the rain is laid along, and the
  // x extent of its area (the game camera's distance; a fixed width for the
  // script camera). False without a camera.
  virtual bool GetRainView(Z_Vector&, Z_Vector&, Z_Vector&, float&) { return false; }
  // Whether a strike point shows: on the screen or near the game camera's target.
  virtual bool IsNearView(const Z_Vector&) { return false; }
  // The fog of war's answer for the local player.
  virtual bool IsVisibleToLocalPlayer(const Z_Vector&) { return true; }

  // Sounds: handles are 0 when nothing plays. PlaySound starts a one-shot;
  // the other calls take the handles of the looped sounds.
  virtual uint32_t PlaySound(int32_t, float) { return 0; }
  virtual uint32_t PlaySoundLooped(int32_t, float) { return 0; }
  virtual void SetSoundVolume(uint32_t, float) {}
  virtual void FadeOutSound(uint32_t, float) {}
  virtual bool IsSoundPlaying(uint32_t) { return false; }

  // A grey rectangle over the whole screen at a level 0..1 and an alpha.
  virtual void DrawScreenFlash(float, float) {}
};
