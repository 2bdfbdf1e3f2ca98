#pragma once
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
};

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
  return RegisterHandlePool(kind, pool);
}

Unit* GetUnitSlotByHandle(ObjectHandle h);
Building* GetBuildingSlotByHandle(ObjectHandle h);
Object* GetObjectSlotByHandle(ObjectHandle h);
EffectInstance* GetEffectInstanceSlotByHandle(ObjectHandle h);
VisualBuilding* GetVisualBuildingSlotByHandle(ObjectHandle h);
VisualObject* GetVisualObjectSlotByHandle(ObjectHandle h);
GhostBuilding* GetGhostBuildingSlotByHandle(ObjectHandle h);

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
