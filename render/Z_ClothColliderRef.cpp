/*
 * Swaps a model's hold on one pooled collider: Init releases the old one before it allocates, so
 * loading again never keeps two colliders out at once.
 */
#include "render/Z_ClothColliderRef.h"

#include "render/Z_ClothColliderDef.h"
#include "render/Z_ClothColliderPools.h"

bool Z_ClothColliderRef::Init(const Z_ClothColliderDef& def) {
  Release();
  if (def.kind != Z_ClothColliderDef::kNone)
    collider = Z_ClothColliderPools::AllocateFromSaved(def.colliderData.data(), def.colliderData.size());
  return true;
}

void Z_ClothColliderRef::Release() {
  if (collider) Z_ClothColliderPools::Return(collider);
  collider = nullptr;
  placed = flag = 0;
}
