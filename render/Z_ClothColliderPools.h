#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_List.h"

class Z_ClothCollider;
class Z_ClothSphereCollider;
class Z_ClothBoxCollider;
class Z_ClothPlaneCollider;
class Z_ClothCylinderCollider;
class Z_ClothCapsuleCollider;

// Fixed pools of colliders, one per kind, each with an active and a free
// list. Built when the cloth system starts, freed when it stops.
class Z_ClothColliderPools {
 public:
  static constexpr uint32_t kPlanes = 6, kSpheres = 60, kCylinders = 60, kCapsules = 200, kBoxes = 200;

  static void Init();
  static void Shutdown();
  // A pooled copy of the template (base and shape fields); null when the
  // template's kind has no free collider left or the pools are not built.
  static Z_ClothCollider* Allocate(const Z_ClothCollider& templ);
  // A pooled collider read from a saved form (a model's collider record);
  // null when the form does not read or the pool of its kind is empty.
  static Z_ClothCollider* AllocateFromSaved(const uint8_t* data, uint64_t size);
  // Puts a pooled collider back, its shape fields reset; false when it is not
  // an active collider of its pool.
  static bool Return(Z_ClothCollider* collider);
  static uint32_t FreeCount(uint32_t kind);
  // Colliders of every kind handed out and not returned.
  static uint32_t ActiveCount();

 private:
  struct Pool {
    std::vector<Z_ClothCollider*> storage;
    Z_List<Z_ClothCollider> active;
    Z_List<Z_ClothCollider> free;
  };
  static Pool* PoolOf(uint32_t kind);
  static Pool pools_[5];
  static bool built_;
};
