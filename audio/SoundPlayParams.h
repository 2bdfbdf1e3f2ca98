#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

// What a voice or a stream is played with. The format probe fills in the kind
// word's format bits and the decoder when the sound starts; the caller may set
// the flag bits 0xF000 beforehand (0x1000: a three-dimensional buffer).
struct SoundPlayParams {
  uint16_t kind = 0;
  int32_t decoder = -1;  // -1 unknown, 0 WAV, 1 Ogg Vorbis
  int32_t priority = 0;
  uint8_t loop = 0;
  float volume = 0.0f;
  float baseVolume = 0.0f;
  float pan = 0.0f;  // -1 left .. 1 right
  uint32_t pointCount = 0;
  const Z_Vector* points = nullptr;  // a path the sound is heard along, owned by the caller
  Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector velocity{0.0f, 0.0f, 0.0f, 1.0f};         // three-dimensional buffers only
  Z_Vector coneOrientation{0.0f, 0.0f, 0.0f, 1.0f};  // three-dimensional buffers only
  float innerDistance = 0.0f;
  float outerDistance = 0.0f;
  uint32_t coneInside = 0;  // degrees; three-dimensional buffers only
  uint32_t coneOutside = 0;
  float coneOutsideVolume = 0.0f;

  // Position, velocity and cone orientation (0, 0, 0, 1); no point list.
  void Reset();
};
