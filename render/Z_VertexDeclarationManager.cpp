/*
 * Keeps vertex declarations in a pool addressed by handles, which joins the rasterizer when
 * Instance first runs. Creation builds the declaration in a pool slot while the device resource
 * guard is held; deletion and KillPool both free it through Kill.
 */
#include "render/Z_VertexDeclarationManager.h"

#include "render/Z_Rasterizer.h"
#include "render/Z_RasterizerServices.h"

Z_VertexDeclarationManager& Z_VertexDeclarationManager::Instance() {
  static Z_VertexDeclarationManager* manager = [] {
    auto* m = new Z_VertexDeclarationManager();
    Z_Rasterizer::RegisterPool(m);
    return m;
  }();
  return *manager;
}

void Z_VertexDeclarationManager::InitPool(bool) {
  // Whatever a pool kept from an earlier device died with that device.
  pool_.Init(Z_RasterizerServices::poolCapacities.vertexDeclarations, [](Z_VertexDeclaration& d) {
    // Zeroed first, so Kill returns at once and does not release a dead declaration on the new
    // device.
    d.declaration = 0;
    d.Kill();
  });
}

void Z_VertexDeclarationManager::KillPool() { pool_.Kill([](Z_VertexDeclaration& d) { d.Kill(); }); }

HZVERTEXDECLARATION Z_VertexDeclarationManager::CreateVertexDeclaration(const uint32_t* codes) {
  Z_Rasterizer::DeviceResourceGuard guard;
  return Instance().pool_.Create([&](Z_VertexDeclaration& d) { return d.Create(codes); });
}

void Z_VertexDeclarationManager::DeleteVertexDeclaration(HZVERTEXDECLARATION handle) {
  Instance().pool_.Delete(handle, [](Z_VertexDeclaration& d) { d.Kill(); });
}

// An inactive handle gives null, so callers have to check the result.
Z_VertexDeclaration* Z_VertexDeclarationManager::Get(HZVERTEXDECLARATION handle) {
  Z_VertexDeclarationManager& m = Instance();
  return m.pool_.IsActive(handle) ? m.pool_.Get(handle) : nullptr;
}
