/*
 * Keeps index buffers in a pool and hands out handles to them. The static calls go through one
 * instance, which registers itself with the rasterizer on first use. ReleaseDeviceResources drops
 * the device buffers of the active entries and RecreateDeviceResources builds them again from the
 * stored settings, under the same handles.
 */
#include "render/Z_IndexBufferManager.h"

#include "render/Z_Rasterizer.h"
#include "render/Z_RasterizerServices.h"

Z_IndexBufferManager& Z_IndexBufferManager::Instance() {
  // The lambda runs once, so the pool registers a single time; the object is not deleted here.
  static Z_IndexBufferManager* manager = [] {
    auto* m = new Z_IndexBufferManager();
    Z_Rasterizer::RegisterPool(m);
    return m;
  }();
  return *manager;
}

void Z_IndexBufferManager::InitPool(bool) {
  // Whatever a pool kept from an earlier device died with that device.
  pool_.Init(Z_RasterizerServices::poolCapacities.indexBuffers, [](Z_IndexBuffer& b) {
    // Cleared first so that Reset finds no buffer and makes no release call for the dead one.
    b.buffer = 0;
    b.Reset();
  });
}

void Z_IndexBufferManager::KillPool() { pool_.Kill([](Z_IndexBuffer& b) { b.Reset(); }); }

void Z_IndexBufferManager::ReleaseDeviceResources() {
  pool_.ForEachActive([](uint32_t, Z_IndexBuffer& b) { b.ReleaseBuffer(); });
}

void Z_IndexBufferManager::RecreateDeviceResources() {
  pool_.ForEachActive([](uint32_t, Z_IndexBuffer& b) { b.Recreate(); });
}

HZINDEXBUFFER Z_IndexBufferManager::Create(uint32_t count, bool dynamic, bool writeOnly) {
  Z_Rasterizer::DeviceResourceGuard guard;
  return pool_.Create([&](Z_IndexBuffer& b) { return b.Create(count, dynamic, writeOnly); });
}

HZINDEXBUFFER Z_IndexBufferManager::CreateIndexBuffer(uint32_t count, bool writeOnly) {
  return Instance().Create(count, true, writeOnly);
}

HZINDEXBUFFER Z_IndexBufferManager::CreateStaticIndexBuffer(uint32_t count, bool writeOnly) {
  return Instance().Create(count, false, writeOnly);
}

void Z_IndexBufferManager::DeleteIndexBuffer(HZINDEXBUFFER handle) {
  Instance().pool_.Delete(handle, [](Z_IndexBuffer& b) { b.Reset(); });
}

Z_IndexBuffer* Z_IndexBufferManager::Get(HZINDEXBUFFER handle) {
  Z_IndexBufferManager& m = Instance();
  // An inactive handle gives nullptr instead of a pool entry.
  return m.pool_.IsActive(handle) ? m.pool_.Get(handle) : nullptr;
}
