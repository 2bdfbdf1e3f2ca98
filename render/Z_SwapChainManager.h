#pragma once
// The pool of additional swap chains. Built only when the device is windowed;
// its capacity comes from the application (0 in this game, so no chain is
// ever created, but the pool still takes part in start-up, shutdown and
// device re-creation).
#include <cstdint>

#include "render/Z_RasterizerPool.h"
#include "render/Z_ResourcePool.h"
#include "render/Z_SwapChain.h"

using HZSWAPCHAIN = uint32_t;

class Z_SwapChainManager : public Z_RasterizerPool {
 public:
  // The singleton; registers itself with the rasterizer on first use.
  static Z_SwapChainManager& Instance();

  void Init();
  void Kill();
  Z_SwapChain* GetSwapChain(HZSWAPCHAIN handle) const { return pool_.Get(handle); }
  void ReleaseAll();
  void RecreateAll();

  int PoolRank() const override { return kSwapChains; }
  void InitPool(bool windowed) override;
  void KillPool() override { Kill(); }
  void ReleaseDeviceResources() override { ReleaseAll(); }
  void RecreateDeviceResources() override { RecreateAll(); }

 private:
  Z_SwapChainManager() = default;
  Z_ResourcePool<Z_SwapChain> pool_;
};
