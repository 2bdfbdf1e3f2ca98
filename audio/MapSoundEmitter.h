#pragma once
#include <cstdint>
#include <memory>

struct Z_Vector;

// One ambient sound of the loaded map, heard from the nearest point of its
// polyline. It plays at most once per build of the map's emitter list: once
// started, disabling it stops it for good until the list is built again.
struct MapSoundEmitter {
  uint32_t key = 0;
  int32_t effect = 0;  // sound effect id
  uint32_t handle = 0;  // the playing sound, 0 when none
  uint8_t started = 0;
  uint8_t disabled = 0;
  uint32_t pointCount = 0;
  // The sound's sources and voices read these while it plays: they are freed
  // only after the sound has been silenced.
  std::unique_ptr<Z_Vector[]> points;
  float volume = 0.0f;
  float innerDistance = 0.0f;
  float outerDistance = 0.0f;

  // Disabling stops the sound with the fade (handle and started are kept);
  // enabling starts it unless it has already been started.
  void Enable(bool enable, float fade);
  void Start(float fade);
};
