/*
 * Hands out colliders from fixed stocks, one pool per kind, so that none is created while cloths
 * run. Init makes every collider and puts it on its pool's free list; Allocate moves one to the
 * active list and copies a template into it, and Return moves it back. The storage vector owns the
 * objects, while the two lists only track which are in use. Before Init and after Shutdown,
 * allocating gives null.
 */
#include "render/Z_ClothColliderPools.h"

#include "foundation/Z_ByteReader.h"
#include "render/Z_ClothBoxCollider.h"
#include "render/Z_ClothCapsuleCollider.h"
#include "render/Z_ClothPlaneCollider.h"
#include "render/Z_ClothSphereCollider.h"

Z_ClothColliderPools::Pool Z_ClothColliderPools::pools_[5];
bool Z_ClothColliderPools::built_ = false;

namespace {

Z_ClothCollider* MakeCollider(uint32_t kind) {
  switch (kind) {
    case Z_ClothCollider::kSphere: return new Z_ClothSphereCollider;
    case Z_ClothCollider::kBox: return new Z_ClothBoxCollider;
    case Z_ClothCollider::kPlane: return new Z_ClothPlaneCollider;
    case Z_ClothCollider::kCylinder: return new Z_ClothCylinderCollider;
    default: return new Z_ClothCapsuleCollider;
  }
}

}  // namespace

void Z_ClothColliderPools::Init() {
  // Makes a repeated Init start afresh instead of adding a second stock; pointers handed out
  // earlier become invalid.
  Shutdown();
  // In the order of the Kind values, since the kind is the index.
  static const uint32_t kCapacity[5] = {kSpheres, kBoxes, kPlanes, kCylinders, kCapsules};
  for (uint32_t kind = 0; kind < 5; ++kind) {
    Pool& pool = pools_[kind];
    pool.active.Init(kCapacity[kind], 0);
    pool.free.Init(kCapacity[kind], 0);
    pool.storage.reserve(kCapacity[kind]);
    for (uint32_t i = 0; i < kCapacity[kind]; ++i) {
      pool.storage.push_back(MakeCollider(kind));
      pool.free.Add(pool.storage.back());
    }
  }
  built_ = true;
}

void Z_ClothColliderPools::Shutdown() {
  for (Pool& pool : pools_) {
    pool.active.FreeAll();
    pool.free.FreeAll();
    for (Z_ClothCollider* c : pool.storage) delete c;
    pool.storage.clear();
    pool.storage.shrink_to_fit();
  }
  built_ = false;
}

Z_ClothColliderPools::Pool* Z_ClothColliderPools::PoolOf(uint32_t kind) {
  return built_ && kind < 5 ? &pools_[kind] : nullptr;
}

// Null when the pool is used up, as the stock never grows; callers must expect it.
Z_ClothCollider* Z_ClothColliderPools::Allocate(const Z_ClothCollider& templ) {
  Pool* pool = PoolOf(templ.kind);
  if (!pool || pool->free.IsEmpty()) return nullptr;
  Z_ClothCollider* c = pool->free.RemoveHead();
  pool->active.Add(c);
  c->CopyFrom(templ);
  return c;
}

Z_ClothCollider* Z_ClothColliderPools::AllocateFromSaved(const uint8_t* data, uint64_t size) {
  // The base block's kind (after its version and bounce) picks the shape.
  Z_ByteReader probe(data, size);
  uint32_t version = 0, kind = 0;
  float bounce = 0.0f;
  if (!probe.ReadU32(version) || !probe.ReadF32(bounce) || !probe.ReadU32(kind) || kind >= 5) return nullptr;
  // One temporary of each kind is made, but only the one picked by the stored kind is loaded. The
  // kind was checked to be below 5 before it indexes the array.
  Z_ClothSphereCollider sphere;
  Z_ClothBoxCollider box;
  Z_ClothPlaneCollider plane;
  Z_ClothCylinderCollider cylinder;
  Z_ClothCapsuleCollider capsule;
  Z_ClothCollider* templates[5] = {&sphere, &box, &plane, &cylinder, &capsule};
  Z_ClothCollider& templ = *templates[kind];
  // A new reader is needed because the probe has already moved 12 bytes in, and Load expects the
  // start of the base block.
  Z_ByteReader in(data, size);
  if (!templ.Load(in) || !templ.AfterLoad()) return nullptr;
  return Allocate(templ);
}

bool Z_ClothColliderPools::Return(Z_ClothCollider* collider) {
  Pool* pool = collider ? PoolOf(collider->kind) : nullptr;
  if (!pool) return false;
  // Searching the active list means a collider returned twice, or one not from these pools, gives
  // false and cannot enter the free list again.
  auto* node = pool->active.FindNode(collider);
  if (!node) return false;
  pool->active.Remove(node);
  collider->ResetShape();
  pool->free.Add(collider);
  return true;
}

uint32_t Z_ClothColliderPools::ActiveCount() {
  uint32_t n = 0;
  for (const Pool& pool : pools_) n += pool.active.Count();
  return n;
}

// Gives 0 for an unknown kind or unbuilt pools too, not only for a used-up pool.
uint32_t Z_ClothColliderPools::FreeCount(uint32_t kind) {
  Pool* pool = PoolOf(kind);
  return pool ? pool->free.Count() : 0;
}
