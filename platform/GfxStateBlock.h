#pragma once
// Every state a device keeps, with the defaults a freshly created or reset
// device starts from. Both device backends keep one.
#include <cstdint>

#include "platform/GfxTypes.h"

namespace platform {

class GfxStateBlock {
 public:
  GfxStateBlock() { SetDefaults(0, 0); }

  // Defaults of a device whose back buffer is width x height.
  void SetDefaults(uint32_t width, uint32_t height);

  uint32_t renderStates[GfxRS::Count];
  uint32_t stageStates[kGfxMaxTextureStages][kGfxTextureStageStates];
  uint32_t samplerStates[kGfxMaxSamplers][kGfxSamplerStates];
  GfxMatrix world, view, projection;
  GfxMatrix texture[kGfxMaxTextureStages];
  GfxViewport viewport;

  // The matrix of a transform state, or null for a state the device lacks.
  GfxMatrix* Transform(uint32_t state);
};

// The bit pattern of a float sent through a 32-bit state.
inline uint32_t GfxFloatBits(float f) {
  uint32_t u;
  __builtin_memcpy(&u, &f, sizeof u);
  return u;
}
inline float GfxBitsFloat(uint32_t u) {
  float f;
  __builtin_memcpy(&f, &u, sizeof f);
  return f;
}

}  // namespace platform
