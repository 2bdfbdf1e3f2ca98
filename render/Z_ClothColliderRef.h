#pragma once
#include <cstdint>

class Z_ClothCollider;
class Z_ClothColliderDef;

// A model instance's live copy of one collider definition, taken from the
// cloth system's pool of the definition's kind.
class Z_ClothColliderRef {
 public:
  Z_ClothColliderRef() = default;
  ~Z_ClothColliderRef() { Release(); }
  Z_ClothColliderRef(const Z_ClothColliderRef&) = delete;
  Z_ClothColliderRef& operator=(const Z_ClothColliderRef&) = delete;

  // Gives back what it held, then takes a collider of the definition's kind
  // and copies the definition's into it. A definition of kind -1, one whose
  // collider does not read, or an empty pool leaves it holding none: the
  // cloths then simply have fewer colliders. Always true.
  bool Init(const Z_ClothColliderDef& definition);
  // Returns the collider to the pool of its own kind.
  void Release();

  Z_ClothCollider* collider = nullptr;
  uint8_t placed = 0;  // placed this frame (cleared at each update)
  uint8_t flag = 0;
};
