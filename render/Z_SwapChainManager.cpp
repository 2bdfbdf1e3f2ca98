/*
 * Keeps the pool of extra swap chains in step with the rasterizer, which is handed the singleton
 * on first use.
 */
#include "render/Z_SwapChainManager.h"

#include "render/Z_Rasterizer.h"
#include "render/Z_RasterizerServices.h"

Z_SwapChainManager& Z_SwapChainManager::Instance() {
  static Z_SwapChainManager* manager = [] {
    auto* m = new Z_SwapChainManager();
    Z_Rasterizer::RegisterPool(m);
    return m;
  }();
  return *manager;
}

void Z_SwapChainManager::Init() {
  pool_.Init(Z_RasterizerServices::poolCapacities.swapChains, [](Z_SwapChain& c) { c.Reset(); });
}

void Z_SwapChainManager::InitPool(bool windowed) {
  if (windowed) Init();
}

void Z_SwapChainManager::Kill() {
  if (!Z_Rasterizer::IsInitialized() && !pool_.IsBuilt()) return;
  pool_.Kill([](Z_SwapChain& c) { c.Reset(); });
}

void Z_SwapChainManager::ReleaseAll() {
  // Kill keeps each chain's window and size, which Create reads again in RecreateAll; Reset here
  // would lose them.
  pool_.ForEachActive([](uint32_t, Z_SwapChain& c) { c.Kill(); });
}

void Z_SwapChainManager::RecreateAll() {
  pool_.ForEachActive([](uint32_t, Z_SwapChain& c) { c.Create(); });
}
