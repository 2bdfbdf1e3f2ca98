#pragma once
#include <cstdint>

using HZMATERIAL = uint32_t;
using HZTEXTURE = uint32_t;

// The building visuals' shared overlay material and texture, which the
// terrain-overlay ground decals borrow. Until the visual buildings exist the
// battle loader sets them (0: none, and such decals draw with the default
// material); the manager does not own what it is given.
class VisualBuildingManager {
 public:
  static void SetOverlay(HZMATERIAL material, HZTEXTURE texture);
  static HZMATERIAL OverlayMaterial();
  static HZTEXTURE OverlayTexture();
};
