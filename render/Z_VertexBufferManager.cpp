/*
 * Keeps vertex buffers in a pool addressed by handles and carries them across a device
 * re-creation. The static functions reach the pool through Instance. ReleaseDeviceResources drops
 * the device buffers but leaves the pool entries active, so handles stay valid until
 * RecreateDeviceResources makes empty buffers from the stored parameters.
 */
#include "render/Z_VertexBufferManager.h"

#include "render/Z_Rasterizer.h"
#include "render/Z_RasterizerServices.h"

// Allocated with new, so no destructor runs at exit and the registered pointer does not dangle.
Z_VertexBufferManager& Z_VertexBufferManager::Instance() {
  static Z_VertexBufferManager* manager = [] {
    auto* m = new Z_VertexBufferManager();
    Z_Rasterizer::RegisterPool(m);
    return m;
  }();
  return *manager;
}

void Z_VertexBufferManager::InitPool(bool) {
  // Whatever a pool kept from an earlier device died with that device.
  pool_.Init(Z_RasterizerServices::poolCapacities.vertexBuffers, [](Z_VertexBuffer& b) {
    // Zeroed before Reset, so that ReleaseBuffer stops early and does not pass a dead buffer to
    // the new device.
    b.buffer = 0;
    b.Reset();
  });
}

void Z_VertexBufferManager::KillPool() { pool_.Kill([](Z_VertexBuffer& b) { b.Reset(); }); }

void Z_VertexBufferManager::ReleaseDeviceResources() {
  pool_.ForEachActive([](uint32_t, Z_VertexBuffer& b) { b.ReleaseBuffer(); });
}

void Z_VertexBufferManager::RecreateDeviceResources() {
  pool_.ForEachActive([](uint32_t, Z_VertexBuffer& b) { b.Recreate(); });
}

HZVERTEXBUFFER Z_VertexBufferManager::Create(uint32_t count, uint32_t formatCode, uint32_t stride, bool dynamic,
                                             bool writeOnly) {
  Z_Rasterizer::DeviceResourceGuard guard;
  return pool_.Create([&](Z_VertexBuffer& b) { return b.Create(count, formatCode, stride, dynamic, writeOnly); });
}

// The count comes last here but first in CreateStatic; all three are uint32_t, so the compiler
// does not notice a swap.
HZVERTEXBUFFER Z_VertexBufferManager::CreateDynamic(uint32_t formatCode, uint32_t stride, uint32_t count,
                                                    bool writeOnly) {
  return Instance().Create(count, formatCode, stride, true, writeOnly);
}

HZVERTEXBUFFER Z_VertexBufferManager::CreateStatic(uint32_t count, uint32_t formatCode, uint32_t stride,
                                                   bool writeOnly) {
  return Instance().Create(count, formatCode, stride, false, writeOnly);
}

void Z_VertexBufferManager::DeleteVertexBuffer(HZVERTEXBUFFER handle) {
  Instance().pool_.Delete(handle, [](Z_VertexBuffer& b) { b.Reset(); });
}

Z_VertexBuffer* Z_VertexBufferManager::Get(HZVERTEXBUFFER handle) {
  Z_VertexBufferManager& m = Instance();
  return m.pool_.IsActive(handle) ? m.pool_.Get(handle) : nullptr;
}
