#pragma once
#include <cstddef>
#include <cstdint>

#include "scene/ObjectHandle.h"

class SceneObject;
class Unit;
class Building;
class Object;
class EffectInstance;
class VisualBuilding;
class VisualObject;
class GhostBuilding;

// Turning handles back into objects. The pools live with their owners above
// this library, so each owner registers its pool here when it sets it up and
// unregisters it when it frees it; a kind with no pool registered answers null.
//
// Every lookup answers null for the none handle, a wrong kind and a slot at or
// above the pool's limit (the kind's limit, or the registered count when smaller).
// The slot lookups then answer whatever object sits in the slot; the live lookups
// only an object whose stored handle is active and equal to the one asked for, so
// a stale generation or a freed slot answers null.

// One owner's pool: the object in a slot as the owner's own type (as void*, for
// the typed lookups) and as a scene object (for the handle tests).
struct HandlePool {
  void* context = nullptr;
  void* (*objectAt)(void* context, uint32_t slot) = nullptr;
  SceneObject* (*sceneAt)(void* context, uint32_t slot) = nullptr;
  uint32_t count = 0;
  // Optional: records that the culler found the object in the slot visible this
  // frame (the owner's visible bit set, or the object's own flag).
  void (*markVisible)(void* context, uint32_t slot) = nullptr;
  // Optional, for a pool that is an array: the byte size of one object, so the
  // slot lookups reach the object in slot i at context + i * stride without
  // calling objectAt (which must answer the same).
  uint32_t stride = 0;
};

namespace handle_lookups {
// What the slot lookups read, kept by registration: the registered array
// (null for a pool without a stride) and the slots below min(kind limit, count).
struct SlotArray {
  char* base = nullptr;
  uint32_t stride = 0;
  uint32_t limit = 0;
};
extern SlotArray gSlotArrays[object_handle::kKindCount];
// The slot lookup through objectAt, for pools that are not plain arrays.
void* SlotObjectByCall(ObjectHandle h, uint32_t kind);

// The none handle and every kind without a lookup fail the kind test (the
// none handle's kind is 127).
inline void* SlotObject(ObjectHandle h, uint32_t kind) {
  const SlotArray& a = gSlotArrays[kind];
  const uint32_t slot = object_handle::SlotOf(h);
  if (object_handle::KindOf(h) != kind || slot >= a.limit) return nullptr;
  if (a.base) return a.base + size_t(slot) * a.stride;
  return SlotObjectByCall(h, kind);
}
}  // namespace handle_lookups

// False for the kinds without a lookup (6, 8 and above) and an incomplete pool.
bool RegisterHandlePool(uint32_t kind, const HandlePool& pool);
void UnregisterHandlePool(uint32_t kind);

// A pool that is an array of T. T must be the type the kind's lookups return
// (Unit for kind 0, Building for 1, Object for 2, EffectInstance for 3,
// VisualBuilding for 4, VisualObject for 5, GhostBuilding for 7).
template <class T>
bool RegisterHandlePoolArray(uint32_t kind, T* slots, uint32_t count,
                             void (*markVisible)(void* context, uint32_t slot) = nullptr) {
  HandlePool pool;
  pool.context = slots;
  pool.objectAt = [](void* c, uint32_t i) -> void* { return &static_cast<T*>(c)[i]; };
  pool.sceneAt = [](void* c, uint32_t i) -> SceneObject* { return &static_cast<T*>(c)[i]; };
  pool.count = count;
  pool.markVisible = markVisible;
  pool.stride = sizeof(T);
  return RegisterHandlePool(kind, pool);
}

inline Unit* GetUnitSlotByHandle(ObjectHandle h) {
  return static_cast<Unit*>(handle_lookups::SlotObject(h, object_handle::kUnit));
}
inline Building* GetBuildingSlotByHandle(ObjectHandle h) {
  return static_cast<Building*>(handle_lookups::SlotObject(h, object_handle::kBuilding));
}
inline Object* GetObjectSlotByHandle(ObjectHandle h) {
  return static_cast<Object*>(handle_lookups::SlotObject(h, object_handle::kMapObject));
}
inline EffectInstance* GetEffectInstanceSlotByHandle(ObjectHandle h) {
  return static_cast<EffectInstance*>(handle_lookups::SlotObject(h, object_handle::kEffectInstance));
}
inline VisualBuilding* GetVisualBuildingSlotByHandle(ObjectHandle h) {
  return static_cast<VisualBuilding*>(handle_lookups::SlotObject(h, object_handle::kVisualBuilding));
}
inline VisualObject* GetVisualObjectSlotByHandle(ObjectHandle h) {
  return static_cast<VisualObject*>(handle_lookups::SlotObject(h, object_handle::kVisualObject));
}
inline GhostBuilding* GetGhostBuildingSlotByHandle(ObjectHandle h) {
  return static_cast<GhostBuilding*>(handle_lookups::SlotObject(h, object_handle::kGhostBuilding));
}

Unit* GetUnitByHandle(ObjectHandle h);
Building* GetBuildingByHandle(ObjectHandle h);
Object* GetObjectByHandle(ObjectHandle h);
EffectInstance* GetEffectInstanceByHandle(ObjectHandle h);
VisualBuilding* GetVisualBuildingByHandle(ObjectHandle h);
VisualObject* GetVisualObjectByHandle(ObjectHandle h);
GhostBuilding* GetGhostBuildingByHandle(ObjectHandle h);

// Hands a visible object to its kind's owner (HandlePool::markVisible); false
// when the kind has no pool, the pool no marker, or the slot is past the pool.
bool MarkVisibleByHandle(ObjectHandle h);

// The live object of any kind with a lookup; null for kinds 6, 8 and above.
SceneObject* FindObjectByHandle(ObjectHandle h);
