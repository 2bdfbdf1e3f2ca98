/*
 * Resolves handles through a table of pools indexed by kind, filled by registration and emptied by
 * unregistration. A lookup first picks the pool and checks the slot's range, then live lookups
 * compare the handle stored in the object with the one asked for. Registration also fills the slot
 * arrays that the header's inline lookups read, so both tables must change together.
 */
#include "scene/HandleLookups.h"

#include "scene/SceneObject.h"

namespace {

using namespace object_handle;

HandlePool gPools[kKindCount];

const HandlePool* PoolFor(ObjectHandle h, uint32_t kind) {
  // FindObjectByHandle passes the handle's own kind, which makes the kind comparison pass, so the
  // range test is what keeps gPools from being indexed past its end.
  if (h == kNone || KindOf(h) != kind || kind >= kKindCount) return nullptr;
  const HandlePool& pool = gPools[kind];
  if (!pool.objectAt || !pool.sceneAt) return nullptr;
  const uint32_t slot = SlotOf(h);
  if (slot >= PoolLimit(kind) || slot >= pool.count) return nullptr;
  return &pool;
}

bool IsLive(const HandlePool& pool, ObjectHandle h) {
  const SceneObject* o = pool.sceneAt(pool.context, SlotOf(h));
  return o && !IsInactive(o->GetHandle()) && o->GetHandle() == h;
}

void* LiveObject(ObjectHandle h, uint32_t kind) {
  const HandlePool* pool = PoolFor(h, kind);
  // The liveness test goes through sceneAt, but the result comes from objectAt, whose void*
  // already points to the type the callers cast to.
  return pool && IsLive(*pool, h) ? pool->objectAt(pool->context, SlotOf(h)) : nullptr;
}

}  // namespace

namespace handle_lookups {

SlotArray gSlotArrays[kKindCount];

void* SlotObjectByCall(ObjectHandle h, uint32_t kind) {
  const HandlePool* pool = PoolFor(h, kind);
  return pool ? pool->objectAt(pool->context, SlotOf(h)) : nullptr;
}

}  // namespace handle_lookups

bool RegisterHandlePool(uint32_t kind, const HandlePool& pool) {
  if (PoolLimit(kind) == 0 || !pool.objectAt || !pool.sceneAt) return false;
  gPools[kind] = pool;
  handle_lookups::SlotArray& a = handle_lookups::gSlotArrays[kind];
  const uint32_t limit = PoolLimit(kind);
  // A count of 50 under a kind limit of 40 gives 40, the same bound PoolFor applies.
  a.limit = pool.count < limit ? pool.count : limit;
  a.stride = pool.stride;
  // Without a stride the base stays null, which sends SlotObject to SlotObjectByCall.
  a.base = pool.stride != 0 ? static_cast<char*>(pool.context) : nullptr;
  return true;
}

void UnregisterHandlePool(uint32_t kind) {
  if (kind >= kKindCount) return;
  gPools[kind] = HandlePool{};
  handle_lookups::gSlotArrays[kind] = handle_lookups::SlotArray{};
}

Unit* GetUnitByHandle(ObjectHandle h) { return static_cast<Unit*>(LiveObject(h, kUnit)); }
Building* GetBuildingByHandle(ObjectHandle h) { return static_cast<Building*>(LiveObject(h, kBuilding)); }
Object* GetObjectByHandle(ObjectHandle h) { return static_cast<Object*>(LiveObject(h, kMapObject)); }
EffectInstance* GetEffectInstanceByHandle(ObjectHandle h) {
  return static_cast<EffectInstance*>(LiveObject(h, kEffectInstance));
}
VisualBuilding* GetVisualBuildingByHandle(ObjectHandle h) {
  return static_cast<VisualBuilding*>(LiveObject(h, kVisualBuilding));
}
VisualObject* GetVisualObjectByHandle(ObjectHandle h) {
  return static_cast<VisualObject*>(LiveObject(h, kVisualObject));
}
GhostBuilding* GetGhostBuildingByHandle(ObjectHandle h) {
  return static_cast<GhostBuilding*>(LiveObject(h, kGhostBuilding));
}

bool MarkVisibleByHandle(ObjectHandle h) {
  const HandlePool* pool = PoolFor(h, KindOf(h));
  if (!pool || !pool->markVisible) return false;
  // Marks by slot alone: the stored handle is not compared here.
  pool->markVisible(pool->context, SlotOf(h));
  return true;
}

SceneObject* FindObjectByHandle(ObjectHandle h) {
  // Kinds 6, 8 and above never have a pool, so they answer null here.
  const uint32_t kind = KindOf(h);
  const HandlePool* pool = PoolFor(h, kind);
  return pool && IsLive(*pool, h) ? pool->sceneAt(pool->context, SlotOf(h)) : nullptr;
}
