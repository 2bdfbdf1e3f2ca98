/*
 * Declares a pool of index buffers used by handle: static calls create, look up and delete single
 * buffers, while the overridden pool methods let the rasterizer start, release, rebuild and end
 * the pool as a whole.
 */
#pragma once
// The pool of 16-bit index buffers.
#include <cstdint>

#include "render/Z_IndexBuffer.h"
#include "render/Z_RasterizerPool.h"
#include "render/Z_ResourcePool.h"

using HZINDEXBUFFER = uint32_t;

class Z_IndexBufferManager : public Z_RasterizerPool {
 public:
  static Z_IndexBufferManager& Instance();

  // A dynamic buffer.
  static HZINDEXBUFFER CreateIndexBuffer(uint32_t count, bool writeOnly);
  static HZINDEXBUFFER CreateStaticIndexBuffer(uint32_t count, bool writeOnly);
  static void DeleteIndexBuffer(HZINDEXBUFFER handle);
  // Returns nullptr for an inactive handle, so test the result before use.
  static Z_IndexBuffer* Get(HZINDEXBUFFER handle);
  uint32_t ActiveCount() const { return pool_.ActiveCount(); }

  int PoolRank() const override { return kIndexBuffers; }
  void InitPool(bool windowed) override;
  void KillPool() override;
  void ReleaseDeviceResources() override;
  void RecreateDeviceResources() override;

 private:
  Z_IndexBufferManager() = default;
  HZINDEXBUFFER Create(uint32_t count, bool dynamic, bool writeOnly);
  Z_ResourcePool<Z_IndexBuffer> pool_;
};
