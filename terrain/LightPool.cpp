/*
 * Keeps a fixed array of game lights registered with the light manager and, on request, switches
 * on the enabled ones the visibility culler lists. Init builds the array and registers it,
 * ActivateVisibleLights works from the culler's list, and Free detaches the manager before the
 * array goes. Without an array, activation just turns the manager's lights off and reports
 * success.
 */
#include "terrain/LightPool.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "render/Z_LightManager.h"
#include "scene/ObjectHandle.h"
#include "scene/SObjectVisibilityCuller.h"
#include "terrain/GameLight.h"

namespace {

std::unique_ptr<GameLight[]> g_lights;
bool g_cullingStarted = false;

}  // namespace

void LightPool::Init() {
  Free();
  g_lights = std::make_unique<GameLight[]>(kCapacity);
  Z_LightManager::Init(false);
  for (uint32_t i = 0; i < kCapacity; ++i) {
    g_lights[i].sceneObject.InitHandle(0, object_handle::kGameLight);
    Z_LightManager::AddLight(&g_lights[i]);
  }
}

void LightPool::Free() {
  if (g_lights) {
    Z_LightManager::Kill();
    // The manager keeps running with lights of its own.
    Z_LightManager::Init(true);
  }
  // Released after Kill, because the manager was handed raw pointers into this array.
  g_lights.reset();
  g_cullingStarted = false;
}

bool LightPool::IsCullingStarted() { return g_cullingStarted; }
void LightPool::SetCullingStarted(bool on) { g_cullingStarted = on; }
GameLight* LightPool::Light(uint32_t i) { return g_lights && i < kCapacity ? &g_lights[i] : nullptr; }

bool LightPool::ActivateVisibleLights() {
  Z_LightManager::DeactivateAllLights();
  if (!g_lights) return true;
  Z_List<void>& list = SObjectVisibilityCuller::Primary().VisibleList(SObjectVisibilityCuller::kGameLights);
  std::vector<GameLight*> visible;
  for (void* v = list.First(); v; v = list.Next()) visible.push_back(static_cast<GameLight::Culled*>(v)->owner);
  // When the slots run out, the highest lights are already active; equals keep the culler's order.
  std::stable_sort(visible.begin(), visible.end(), [](const GameLight* a, const GameLight* b) { return *a > *b; });
  for (GameLight* l : visible) {
    if (!l->enabled) continue;
    // The handle is the light's place in the manager's list.
    const HZLIGHT h = HZLIGHT(l - g_lights.get()) + 1;
    // Array index 0 is handle 1; a handle that yields another light is skipped.
    if (Z_LightManager::GetLight(h) != l) continue;
    if (!Z_LightManager::ActivateLight(h)) return false;
  }
  return true;
}
