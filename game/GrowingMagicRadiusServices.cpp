/*
 * Lets the magic radius bands look up, destroy and damage map objects through a table of function
 * pointers. Install fills the table and hands it over; the callbacks resolve their slot or handle
 * afresh on each call.
 */
#include "game/GrowingMagicRadiusServices.h"

#include "database/DatabaseRecords.h"
#include "game/Object.h"
#include "game/Trace.h"
#include "powers/GrowingMagicRadiusWorld.h"
#include "scene/HandleLookups.h"

namespace {

// The object in a slot of the object indexes, by its current handle.
bool MagicBandObjectAt(uint32_t slot, MagicRadiusObjectView& out) {
  // Built from slot and kind alone, so it serves only the lookup by slot; the view gets the
  // object's own handle.
  const ObjectHandle h = (slot & object_handle::kSlotMask) | (object_handle::kMapObject << object_handle::kKindShift);
  const Object* o = GetObjectSlotByHandle(h);
  // An empty slot, an inactive object or one without a type gives false and leaves the view
  // unwritten.
  if (!o || object_handle::IsInactive(o->handle) || !o->GetType()) return false;
  const ObjectTypeRecord& type = *o->GetType();
  out.handle = o->handle;
  out.type = o->GetTypeId();
  out.position = o->position;
  out.destructible = type.destroyableByAnyone != 0;
  out.destroyed = o->IsDead();
  out.typeHitPoints = float(type.maxHealth);
  return true;
}

void MagicBandDestroyObject(ObjectHandle handle) {
  // An object already dead is not killed a second time.
  if (Object* o = GetObjectByHandle(handle); o && !o->IsDead()) o->Kill();
}

void MagicBandDamageObject(ObjectHandle handle, float amount, uint32_t ms, int32_t weapon) {
  if (Object* o = GetObjectByHandle(handle)) o->TakeDamage(nullptr, amount, ms, weapon);
}

}  // namespace

void GrowingMagicRadiusServices::Install() {
  GrowingMagicRadiusWorld w;
  w.objectAt = MagicBandObjectAt;
  w.destroyObject = MagicBandDestroyObject;
  w.damageObject = MagicBandDamageObject;
  // Without the trace no line is even formatted (a band traces each victim).
  w.trace = trace::Enabled() ? trace::Line : nullptr;
  GrowingMagicRadiusWorld::Install(w);
}

void GrowingMagicRadiusServices::Uninstall() { GrowingMagicRadiusWorld::Uninstall(); }
