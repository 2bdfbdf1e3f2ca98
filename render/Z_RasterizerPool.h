#pragma once
// A pool of renderer resources that takes part in the rasterizer's start-up,
// shutdown and device re-creation. Each pool registers once with
// Z_Rasterizer::RegisterPool; the rasterizer calls the pools in rank order.
class Z_RasterizerPool {
 public:
  // Ranks give the fixed order of start-up, shutdown, release and re-creation.
  enum Rank {
    kSwapChains = 0,
    kVertexBuffers = 1,
    kIndexBuffers = 2,
    kVertexDeclarations = 3,
    kIndexedMaterials = 4,
    kMaterials = 5,
    kTextures = 6,
    kLights = 7,
    kPixelShaders = 8,
    kVertexShaders = 9,
  };

  virtual ~Z_RasterizerPool() = default;
  virtual int PoolRank() const = 0;
  // Builds the pool at rasterizer start-up (windowed tells whether the device is windowed).
  virtual void InitPool(bool windowed) = 0;
  virtual void KillPool() = 0;
  // Release and re-create the device resources of every active object around a
  // device re-creation; handles stay valid. Pools without device resources do nothing.
  virtual void ReleaseDeviceResources() {}
  virtual void RecreateDeviceResources() {}
};
