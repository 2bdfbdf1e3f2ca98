// The exports that create, destroy and change map objects and put places of
// power on objects and buildings. Lockstep simulation apart from the flash,
// the effect attachments and the animations' looks.
#include <cmath>
#include <cstdint>
#include <string>

#include "buildings/Building.h"
#include "buildings/CorruptionManager.h"
#include "buildings/PlaceOfPower.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/VisualBuilding.h"
#include "control/SelectionManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Color.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/VisualObject.h"
#include "render/Z_ModelInstance.h"
#include "scene/HandleLookups.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptWorldServices.h"
#include "script/exports/ScriptArgs.h"
#include "script/exports/ScriptExportMethods.h"
#include "script/exports/ScriptWorldExports.h"
#include "units/UnitServices.h"

namespace {

// Handed back when creation is refused or the manager makes no object. Its top four bits are set,
// so AnyObject faults it as a bad handle if a script passes it on unchecked.
constexpr uint32_t kNoObjectId = 0xFFFFFFFFu;
// Limits for script-given indices: the first is checked before an object type reaches its record
// table, the second goes along with the animation call.
constexpr int32_t kObjectTypes = 566, kObjectAnimationSets = 8;
constexpr uint32_t kScriptedEffectFlag = 0x20000000u;

// The object of the handle inside its script's call, destroyed or not.
Object* AnyObject(ScriptArgs& args, uint32_t handle, uint32_t object) {
  // The caller is settled first, so a call from outside its script never gets as far as reading
  // the object handle.
  if (!args.Caller(handle)) return nullptr;
  // A handle must be of the map object kind, have its slot below the pool's limit and have its top
  // four bits clear before it is looked up. 0xFFFFFFFF, for one, fails the last test, since
  // shifting it right by 28 leaves 15. A value that fails is a fault, while a well-formed one that
  // finds nothing is reported through Gone.
  if (object_handle::KindOf(object) != object_handle::kMapObject ||
      object_handle::SlotOf(object) >= object_handle::PoolLimit(object_handle::kMapObject) || (object >> 28) != 0) {
    args.Fault("bad handle " + std::to_string(object));
    return nullptr;
  }
  Object* o = GetObjectByHandle(object);
  if (!o) args.Gone(object);
  return o;
}

// The object of the handle when it is not destroyed.
Object* CalledObject(ScriptArgs& args, uint32_t handle, uint32_t object) {
  return args.Caller(handle) ? args.LiveObject(object) : nullptr;
}

// The range is tested before the record is fetched, and a record whose present flag is off is
// refused like a missing one, so a number inside the range can still be a bad type.
bool ObjectType(ScriptArgs& args, int32_t type) {
  if (!args.InRange(type, kObjectTypes, "object type")) return false;
  const ObjectTypeRecord* r = GetObjectTypeRecord(type);
  if (r && r->present) return true;
  args.Fault("bad object type " + std::to_string(type));
  return false;
}

// A negative type never reaches the lookup. No upper limit is tested here: a type too high is
// refused only through the null record or the cleared present flag.
bool PlaceOfPowerType(ScriptArgs& args, int32_t type) {
  const PlaceOfPowerTypeRecord* r = type >= 0 ? GetPlaceOfPowerTypeRecord(type) : nullptr;
  if (r && r->present) return true;
  args.Fault("bad place of power type " + std::to_string(type));
  return false;
}

// Both create exports end here. The checks run left to right and stop at the first that fails, and
// nothing is created until type, owner and placement have all passed.
uint32_t CreateObjectAt(ScriptArgs& args, int32_t type, int32_t player, float x, float y, float angle) {
  if (!ObjectType(args, type) || !args.Player(player) || !args.Finite(x, y, angle, "placement")) return kNoObjectId;
  Z_Quaternion rotation;
  // The angle is in degrees about the downward axis, so 90 here is the same turn as -90 about +z.
  Z_Quaternion::FromAxisAngleDegrees(0.0f, 0.0f, -1.0f, rotation, angle);
  Z_Matrix m;
  Z_Quaternion::ToMatrix4(rotation, m);
  // Row 3 is the translation. It is filled after the rotation has been converted, so the
  // conversion cannot overwrite it, and the height comes from the terrain because scripts give
  // only x and y.
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = UnitServices::TerrainHeight(x, y);
  m.m[3][3] = 1.0f;
  Object* o = ObjectManager::Instance().CreateObject(type, player, m);
  return o ? o->GetHandle() : kNoObjectId;
}

// A dead object keeps the health it has, without a fault, so setting health cannot bring it back.
void SetHealthOf(Object& o, float value) {
  if (!o.IsDead()) o.SetHealth(value);
}

// An object without a type record counts as having a maximum of 0, so a percentage of it also
// comes to 0.
float MaxHealthOf(const Object& o) { return o.GetType() ? float(o.GetType()->maxHealth) : 0.0f; }

// The ore and food exports all come through here and share the object's one contained amount:
// setting food replaces what was set as ore. With add the amount goes on top of the present one,
// and a negative amount takes away. Nothing is clamped here.
void SetContained(ScriptArgs& args, uint32_t handle, uint32_t object, float amount, bool add) {
  Object* o = AnyObject(args, handle, object);
  if (!o || !args.Finite(amount, "resource amount")) return;
  o->SetContainedResource(add ? o->GetContainedResource() + amount : amount);
}

void GetContained(ScriptArgs& args, uint32_t handle, uint32_t object, uint32_t* amount) {
  Object* o = CalledObject(args, handle, object);
  if (!o) return;
  // The limits in the conversion keep the cast defined: a float outside the range of uint32_t must
  // not be cast. 5.9 gives 5, -3 gives 0, and 4294967295.0f, which as a float is really
  // 4294967296, is already caught by the upper test.
  if (!amount) return args.Fault("no output");
  // Truncated into the word; NaN reads as none.
  const float v = o->GetContainedResource();
  *amount = !(v > 0.0f) ? 0u : v >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

// Every place of power on the carrier changes owner.
void SetPlacesOwner(bool onBuilding, ObjectHandle carrier, int32_t player) {
  // The flag picks which of the two carrier handles is compared. The walk goes through the whole
  // list, so a carrier without places changes nothing and raises no fault. Next is asked after
  // SetOwner, so SetOwner must leave the place in the list.
  for (PlaceOfPower* p = PlaceOfPowerManager::First(); p; p = PlaceOfPowerManager::Next(p))
    if ((onBuilding ? p->building : p->object) == carrier) p->SetOwner(player);
}

}  // namespace

namespace script_exports {

uint32_t ObjectCreateObject(uint32_t handle, int32_t type, int32_t player, float x, float y, float angle) {
  ScriptArgs args("ObjectCreateObject");
  return args.Caller(handle) ? CreateObjectAt(args, type, player, x, y, angle) : kNoObjectId;
}

// Differs from ObjectCreateObject in taking the spot from a waypoint and returning the handle
// through a pointer.
void ObjectCreate(uint32_t handle, int32_t type, int32_t player, uint32_t* id, uint32_t waypoint, float angle) {
  ScriptArgs args("ObjectCreate");
  BattleScriptInterface* iface = args.Caller(handle);
  if (!iface) return;
  // Tested before anything is created, or an object could come into the world whose handle the
  // script never gets.
  if (!id) return args.Fault("no output");
  // Only x and y of the waypoint are used. A refused creation still writes kNoObjectId to the
  // output.
  const Z_Vector at = UnitWaypoint(args, *iface, waypoint);
  *id = CreateObjectAt(args, type, player, at.x, at.y, angle);
}

void ObjectKillObject(uint32_t handle, uint32_t object) {
  ScriptArgs args("ObjectKillObject");
  if (Object* o = CalledObject(args, handle, object)) o->Kill();
}

// Takes a destroyed object too, unlike ObjectKillObject, so a script can also remove what it has
// already killed.
void ObjectDeleteObject(uint32_t handle, uint32_t object) {
  ScriptArgs args("ObjectDeleteObject");
  if (Object* o = AnyObject(args, handle, object)) ObjectManager::Instance().DeleteObject(o);
}

void ObjectDeselectAll(uint32_t handle) {
  if (!ScriptArgs("ObjectDeselectAll").Caller(handle)) return;
  // Selection and hover are tested apart, and each is dropped only when its handle resolves to a
  // map object. Anything else selected stays selected.
  if (GetObjectByHandle(SelectionManager::SelectedObject())) SelectionManager::DeselectObject(false);
  if (GetObjectByHandle(SelectionManager::HoveredObject())) SelectionManager::ClearHoveredObject();
}

void ObjectPlayAnimation(uint32_t handle, uint32_t object, int32_t set, int32_t variant) {
  ScriptArgs args("ObjectPlayAnimation");
  if (Object* o = AnyObject(args, handle, object))
    PlayAnimationOf(*o->GetModelInstance(), set, variant, kObjectAnimationSets);
}

void ObjectFlash(uint32_t handle, uint32_t object, float seconds, uint32_t colour, uint32_t count, float intensity) {
  ScriptArgs args("ObjectFlash");
  Object* o = AnyObject(args, handle, object);
  if (!o || !args.Finite(seconds, "time") || !args.Finite(intensity, "intensity")) return;
  // The upper limit keeps the milliseconds inside 32 bits: 4.0e6 seconds make 4.0e9, below
  // 4294967295. A flash of 1.5 seconds is passed on as 1500.
  if (!(seconds >= 0.0f) || seconds > 4.0e6f) return args.Fault("bad flash time");
  // An object without a visual is skipped silently. The flash starts on the render clock, as it is
  // only a look and must not feed the simulation.
  if (VisualObject* v = o->GetVisual())
    v->StartFlash(Z_Color(colour), uint32_t(seconds * 1000.0f), count, intensity,
                  GameClock::Instance().renderTime.current);
}

void ObjectSetDestroyable(uint32_t handle, uint32_t object, bool on) {
  ScriptArgs args("ObjectSetDestroyable");
  if (Object* o = AnyObject(args, handle, object)) o->SetDestroyable(on);
}

void ObjectSetDestroyableByUnitType(uint32_t handle, uint32_t object, int32_t unitType) {
  ScriptArgs args("ObjectSetDestroyableByUnitType");
  Object* o = AnyObject(args, handle, object);
  if (o && args.InRange(unitType, ScriptArgs::kUnitTypes, "unit type")) o->AddDestroyableUnitType(unitType);
}

void ObjectSetInvincible(uint32_t handle, uint32_t object, bool on) {
  ScriptArgs args("ObjectSetInvincible");
  if (Object* o = AnyObject(args, handle, object)) o->SetInvincible(on);
}

void ObjectSetHealth(uint32_t handle, uint32_t object, float health) {
  ScriptArgs args("ObjectSetHealth");
  Object* o = CalledObject(args, handle, object);
  if (o && args.Finite(health, "health")) SetHealthOf(*o, health);
}

void ObjectSetHealthPercent(uint32_t handle, uint32_t object, float percent) {
  ScriptArgs args("ObjectSetHealthPercent");
  Object* o = CalledObject(args, handle, object);
  // Percent counts from 0 to 100: 50 on a maximum of 400 sets 200. ObjectGetHealthPercent gives a
  // fraction instead, so a value read there must be multiplied by 100 before it is set here.
  if (o && args.Finite(percent, "health percent")) SetHealthOf(*o, MaxHealthOf(*o) * percent * 0.01f);
}

void ObjectAddHealth(uint32_t handle, uint32_t object, float amount) {
  ScriptArgs args("ObjectAddHealth");
  Object* o = CalledObject(args, handle, object);
  if (o && args.Finite(amount, "health")) o->AddHealth(amount, false);
}

void ObjectGetHealth(uint32_t handle, uint32_t object, float* health) {
  ScriptArgs args("ObjectGetHealth");
  Object* o = CalledObject(args, handle, object);
  if (!o) return;
  // As in the other getters, the output pointer is tested only once the object is found, and a
  // call that fails leaves the script's variable as it was.
  if (!health) return args.Fault("no output");
  *health = o->GetHealth();
}

void ObjectGetHealthPercent(uint32_t handle, uint32_t object, float* fraction) {
  ScriptArgs args("ObjectGetHealthPercent");
  Object* o = CalledObject(args, handle, object);
  if (!o) return;
  if (!fraction) return args.Fault("no output");
  // A type without a maximum has no fraction to give: 0, never a division by 0.
  *fraction = o->GetHealthFraction();
}

void ObjectGetMaxHealth(uint32_t handle, uint32_t object, float* health) {
  ScriptArgs args("ObjectGetMaxHealth");
  Object* o = CalledObject(args, handle, object);
  if (!o) return;
  if (!health) return args.Fault("no output");
  *health = MaxHealthOf(*o);
}

void ObjectSetContainedOre(uint32_t handle, uint32_t object, float amount) {
  ScriptArgs args("ObjectSetContainedOre");
  SetContained(args, handle, object, amount, false);
}

void ObjectSetContainedFood(uint32_t handle, uint32_t object, float amount) {
  ScriptArgs args("ObjectSetContainedFood");
  SetContained(args, handle, object, amount, false);
}

void ObjectAddOre(uint32_t handle, uint32_t object, float amount) {
  ScriptArgs args("ObjectAddOre");
  SetContained(args, handle, object, amount, true);
}

void ObjectAddFood(uint32_t handle, uint32_t object, float amount) {
  ScriptArgs args("ObjectAddFood");
  SetContained(args, handle, object, amount, true);
}

void ObjectGetOre(uint32_t handle, uint32_t object, uint32_t* amount) {
  ScriptArgs args("ObjectGetOre");
  GetContained(args, handle, object, amount);
}

void ObjectGetFood(uint32_t handle, uint32_t object, uint32_t* amount) {
  ScriptArgs args("ObjectGetFood");
  GetContained(args, handle, object, amount);
}

void ObjectSetObjectCorruption(uint32_t handle, uint32_t object, bool on) {
  ScriptArgs args("ObjectSetObjectCorruption");
  Object* o = AnyObject(args, handle, object);
  if (!o) return;
  // Corruption is part of the simulation, so it is stamped with game time and not with the render
  // clock the flash uses.
  const uint32_t now = ScriptWorldServices::GameTime();
  // Switching on starts from the object's present position. Switching off goes by its handle
  // alone, so it does not matter where the object is by then.
  if (on) CorruptionManager::SetObjectCorruption(o->GetHandle(), o->position.x, o->position.y, false, now);
  else CorruptionManager::ShrinkEpicentresOfObject(o->GetHandle(), now);
}

void ObjectEnableScriptedEffectAttachments(uint32_t handle, uint32_t object, bool on) {
  ScriptArgs args("ObjectEnableScriptedEffectAttachments");
  Object* o = AnyObject(args, handle, object);
  if (VisualObject* v = o ? o->GetVisual() : nullptr)
    v->Model().SetEffectAttachmentsEnabledByFlags(false, 0u, kScriptedEffectFlag, on);
}

void ObjectEnableLOS(uint32_t handle, uint32_t object) {
  ScriptArgs args("ObjectEnableLOS");
  if (Object* o = AnyObject(args, handle, object)) FogOfWar::Instance().ObjectEnableLOS(o);
}

void ObjectDisableLOS(uint32_t handle, uint32_t object) {
  ScriptArgs args("ObjectDisableLOS");
  if (Object* o = AnyObject(args, handle, object)) FogOfWar::Instance().ObjectDisableLOS(o);
}

void ObjectStartCrossFade(uint32_t handle, uint32_t object, uint32_t target, float time) {
  ScriptArgs args("ObjectStartCrossFade");
  Object* o = CalledObject(args, handle, object);
  if (!o || !args.Finite(time, "cross-fade time")) return;
  // The time is passed on unscaled with its fraction dropped, 250.7 becoming 250, and the limit of
  // 4.0e9 keeps that cast within 32 bits.
  if (!(time >= 0.0f) || time > 4.0e9f) return args.Fault("bad cross-fade time");
  o->StartCrossFade(static_cast<uint32_t>(time), float(target));
}

void ObjectInitMeshes(uint32_t handle, uint32_t object, float value, bool alsoVisual) {
  ScriptArgs args("ObjectInitMeshes");
  Object* o = CalledObject(args, handle, object);
  if (!o || !args.Finite(value, "mesh value")) return;
  o->InitMeshes(value, alsoVisual);
  // The model's tint alpha follows the mesh value only when the script asks for the visual too and
  // the object has one.
  if (VisualObject* v = alsoVisual ? o->GetVisual() : nullptr) v->Model().SetTintAlpha(value, true);
}

void PlaceOfPowerCreateAtObject(uint32_t handle, int32_t type, uint32_t object) {
  ScriptArgs args("PlaceOfPowerCreateAtObject");
  Object* o = AnyObject(args, handle, object);
  if (!o || !PlaceOfPowerType(args, type)) return;
  PlaceOfPowerManager::CreateAtObject(type, o->GetHandle());
}

void PlaceOfPowerCreateAtBuilding(uint32_t handle, int32_t type, uint32_t building) {
  ScriptArgs args("PlaceOfPowerCreateAtBuilding");
  if (!args.Caller(handle)) return;
  Building* b = args.LiveBuilding(building);
  if (!b || !PlaceOfPowerType(args, type)) return;
  // The circle is resized only after a place was really created, and a building without a visual
  // simply goes without. The render clock serves here because the circle is only shown.
  if (PlaceOfPowerManager::CreateAtBuilding(type, b->GetHandle()))
    if (VisualBuilding* v = GetVisualBuildingByHandle(b->visual))
      v->ResizePlaceOfPowerCircle(GameClock::Instance().renderTime.current);
}

void PlaceOfPowerSetPlayerIDAtObject(uint32_t handle, uint32_t object, int32_t player) {
  ScriptArgs args("PlaceOfPowerSetPlayerIDAtObject");
  Object* o = AnyObject(args, handle, object);
  // The flag false matches the places by their object handle. The building export below passes
  // true and matches by building handle.
  if (o && args.Player(player)) SetPlacesOwner(false, o->GetHandle(), player);
}

void PlaceOfPowerSetPlayerIDAtBuilding(uint32_t handle, uint32_t building, int32_t player) {
  ScriptArgs args("PlaceOfPowerSetPlayerIDAtBuilding");
  if (!args.Caller(handle)) return;
  Building* b = args.LiveBuilding(building);
  if (b && args.Player(player)) SetPlacesOwner(true, b->GetHandle(), player);
}

}  // namespace script_exports
