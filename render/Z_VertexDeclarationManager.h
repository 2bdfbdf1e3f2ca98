#pragma once
// The pool of vertex declarations. Declarations are kept across a device
// re-creation.
#include <cstdint>

#include "render/Z_RasterizerPool.h"
#include "render/Z_ResourcePool.h"
#include "render/Z_VertexDeclaration.h"

using HZVERTEXDECLARATION = uint32_t;

class Z_VertexDeclarationManager : public Z_RasterizerPool {
 public:
  static Z_VertexDeclarationManager& Instance();

  // codes: up to 16 stream format codes ended by 0.
  static HZVERTEXDECLARATION CreateVertexDeclaration(const uint32_t* codes);
  static void DeleteVertexDeclaration(HZVERTEXDECLARATION handle);
  static Z_VertexDeclaration* Get(HZVERTEXDECLARATION handle);

  int PoolRank() const override { return kVertexDeclarations; }
  void InitPool(bool windowed) override;
  void KillPool() override;

 private:
  Z_VertexDeclarationManager() = default;
  Z_ResourcePool<Z_VertexDeclaration> pool_;
};
