#pragma once
// The game's side of the weather: the world's overlay and switches, the
// effects, the cameras, the sounds, the screen flash and the fog of war, as
// the weather in the terrain layer asks for them. Installed at start-up.
#include <vector>

#include "terrain/WeatherHooks.h"

class GameWeatherHooks : public WeatherHooks {
 public:
  static GameWeatherHooks& Instance();
  // Frees the flash's vertex buffer (at shutdown, while the device exists).
  void Free();

  void SetWorldOverlay(HZTEXTURE texture) override;
  bool OverlayAllowed() override;
  int32_t TerrainSetIndex() override;
  bool TerrainExtent(float& width, float& depth) override;
  void PublishWind(const Z_Vector& wind) override;
  void* CreateEffect(int32_t type) override;
  bool IsEffectFinished(void* effect) override;
  void StopEffect(void* effect) override;
  void ReleaseEffect(void* effect) override;
  void SetEffectPosition(void* effect, const Z_Vector& position) override;
  bool SetFirstEmitter(void* effect, uint32_t limit, float interval, float value, float extentX,
                       float extentY) override;
  uint32_t EmitterCount(void* effect) override;
  bool GetEmitterArea(void* effect, uint32_t emitter, EmitterArea& area) override;
  void PutEmitterArea(void* effect, uint32_t emitter, const EmitterArea& area) override;
  bool GetRainView(Z_Vector& eye, Z_Vector& target, Z_Vector& direction, float& extentX) override;
  bool IsNearView(const Z_Vector& point) override;
  bool IsVisibleToLocalPlayer(const Z_Vector& point) override;
  uint32_t PlaySound(int32_t id, float volume) override;
  uint32_t PlaySoundLooped(int32_t id, float volume) override;
  void SetSoundVolume(uint32_t handle, float volume) override;
  void FadeOutSound(uint32_t handle, float seconds) override;
  bool IsSoundPlaying(uint32_t handle) override;
  void DrawScreenFlash(float level, float alpha) override;

 private:
  uint32_t flashQuad_ = 0;  // four pre-transformed vertices, refilled per draw
  std::vector<Z_Vector> particles_;  // the emitter being wrapped
  void* tracedRain_ = nullptr;       // the rain effect whose first settings were traced
};
