#include "buildings/VisualBuildingManager.h"

namespace {
HZMATERIAL g_material = 0;
HZTEXTURE g_texture = 0;
}  // namespace

void VisualBuildingManager::SetOverlay(HZMATERIAL material, HZTEXTURE texture) {
  g_material = material;
  g_texture = texture;
}

HZMATERIAL VisualBuildingManager::OverlayMaterial() { return g_material; }
HZTEXTURE VisualBuildingManager::OverlayTexture() { return g_texture; }
