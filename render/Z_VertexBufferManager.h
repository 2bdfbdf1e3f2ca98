#pragma once
// The pool of vertex buffers.
#include <cstdint>

#include "render/Z_RasterizerPool.h"
#include "render/Z_ResourcePool.h"
#include "render/Z_VertexBuffer.h"

using HZVERTEXBUFFER = uint32_t;

class Z_VertexBufferManager : public Z_RasterizerPool {
 public:
  // The singleton; registers itself with the rasterizer on first use.
  static Z_VertexBufferManager& Instance();

  static HZVERTEXBUFFER CreateDynamic(uint32_t formatCode, uint32_t stride, uint32_t count, bool writeOnly);
  static HZVERTEXBUFFER CreateStatic(uint32_t count, uint32_t formatCode, uint32_t stride, bool writeOnly);
  static void DeleteVertexBuffer(HZVERTEXBUFFER handle);
  // The buffer of a live handle, or null.
  static Z_VertexBuffer* Get(HZVERTEXBUFFER handle);
  uint32_t ActiveCount() const { return pool_.ActiveCount(); }

  int PoolRank() const override { return kVertexBuffers; }
  void InitPool(bool windowed) override;
  void KillPool() override;
  void ReleaseDeviceResources() override;
  void RecreateDeviceResources() override;

 private:
  Z_VertexBufferManager() = default;
  HZVERTEXBUFFER Create(uint32_t count, uint32_t formatCode, uint32_t stride, bool dynamic, bool writeOnly);
  Z_ResourcePool<Z_VertexBuffer> pool_;
};
