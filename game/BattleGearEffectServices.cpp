/*
 * These are free functions with no state of their own, handed to the gear effect code as one table
 * of function pointers. Effects keep map objects by handle and attachments by number, and the
 * functions here turn those back into live pointers on each call. A handle or number that finds
 * nothing makes the call do nothing. The bone and attach point lookups report failure by returning
 * false, and their outputs count only when they return true.
 */
#include "game/BattleGearEffectServices.h"

#include <cmath>

#include "audio/GameAudio.h"
#include "buildings/Building.h"
#include "buildings/PlayerManager.h"
#include "control/SelectionManager.h"
#include "foundation/Z_Matrix.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "game/GroundDecal.h"
#include "game/GroundDecalPool.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "powers/BattleGearEffectHooks.h"
#include "render/DynamicModelAttachment.h"
#include "render/DynamicModelAttachmentManager.h"
#include "render/Z_ModelInstance.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"
#include "units/UnitOrderServices.h"

namespace {

void ShareUnitVision(int32_t player, Unit& unit, bool on) {
  FogOfWar& fog = FogOfWar::Instance();
  // The list keeps a unit once, however often it is added.
  if (on) fog.AddPlayerUnit(player, &unit);
  else fog.RemovePlayerUnit(player, &unit);
  // Needed after adding and removing alike, since either one changes what the player's units see.
  fog.InvalidatePlayerUnitLOS(player);
}

// No handle to the area is kept, so switching it off has only these values to name it by: pass the
// same player, point and radius as when it was switched on.
void ShareVisionPoint(int32_t player, const Z_Vector& point, int32_t radius, bool on) {
  FogOfWar& fog = FogOfWar::Instance();
  if (on) fog.AddRevealArea(player, point.x, point.y, float(radius));
  else fog.RemoveRevealArea(player, point.x, point.y, float(radius));
}

// The object starts unturned, as its matrix is the identity plus a position. An effect that wants
// a facing passes the returned handle to SetObjectRotation. The result is kNone when the manager
// makes no object.
ObjectHandle CreateObject(int32_t type, int32_t player, const Z_Vector& point) {
  Z_Matrix m;
  m.Identity();
  m.m[3][0] = point.x;
  m.m[3][1] = point.y;
  // The caller's z is ignored: the object stands at the walkable height under x and y.
  m.m[3][2] = UnitOrderServices::WalkableHeight(0, point.x, point.y);
  Object* o = ObjectManager::Instance().CreateObject(type, player, m);
  return o ? o->handle : object_handle::kNone;
}

void SetObjectRotation(ObjectHandle object, const Z_Quaternion& rotation) {
  if (Object* o = GetObjectByHandle(object)) o->rotation = rotation;
}

void DeleteObject(ObjectHandle object) {
  if (Object* o = GetObjectByHandle(object)) ObjectManager::Instance().DeleteObject(o);
}

void DamageObject(ObjectHandle object, SceneObject* attacker, float amount, uint32_t ms, int32_t weapon) {
  if (Object* o = GetObjectByHandle(object)) o->TakeDamage(attacker, amount, ms, weapon);
}

void PlaySound(int32_t sound, const Z_Vector& position) {
  GameAudio::PlaySoundAtPosition(sound, position, 0.0f, -1.0f, 20.0f, 40.0f);
}

void PlaceDecal(int32_t type, const Z_Vector& position) {
  GroundDecalPool& pool = GroundDecalPool::Global();
  // Stamped with the render time, not the game time. The handle is not returned, so the caller
  // cannot move or remove the decal later.
  const Z_DecalPool::Handle h = pool.CreateByType(GameClock::Instance().renderTime.current, type);
  if (GroundDecal* d = h ? pool.GetGroundDecal(h) : nullptr) d->SetPosition(position);
}

// ---- model points: the simulation's copies of the models ----

// The bone's offset from the unit, turned with the unit, and its turn in the
// model; false without a model or such a bone.
bool UnitBone(const Unit& unit, int32_t bone, Z_Vector& offset, Z_Quaternion& rotation) {
  const Z_ModelInstance* model = unit.GetModel();
  if (!model || bone < 0 || uint32_t(bone) >= model->GetBoneCount()) return false;
  Z_Vector at = model->GetBonePosition(uint32_t(bone), true);
  at.w = 0.0f;
  // The offset is turned but not moved, so a caller that wants a world point adds the unit's
  // position.
  Z_Quaternion::RotateVector(unit.orientation, at);
  offset = Z_Vector{at.x, at.y, at.z, 0.0f};
  // Unlike in BuildingJoint, the unit's orientation is not multiplied in here; the caller combines
  // the two for a world turn.
  rotation = model->GetBoneRotation(uint32_t(bone));
  return true;
}

// A building's numbered attach point: its first bone flagged with that bit.
bool BuildingAttachPoint(const Building& building, int32_t point, Z_Vector& out) {
  // The point becomes a bit of a 32-bit mask (point 3 gives 8), and shifting by a negative count
  // or by 32 and more is undefined.
  if (point < 0 || point > 31) return false;
  return building.FindAttachmentByFlag(1u << uint32_t(point), out);
}

// Gives the joint's place and turn in the world, so the caller adds nothing of the building's own.
bool BuildingJoint(const Building& building, int32_t joint, Z_Vector& position, Z_Quaternion& rotation) {
  const Z_ModelInstance& model = building.GetModel();
  if (!building.IsModelCreated() || joint < 0 || uint32_t(joint) >= model.GetBoneCount()) return false;
  Z_Matrix world;
  world.Identity();
  world.SetPositionRotation(building.position, building.rotation);
  Z_Vector at = model.GetBonePosition(uint32_t(joint), true);
  // With w at 1 this is a point, which takes the building's position as well as its turn; the w of
  // 0 in UnitBone marks a mere offset.
  at.w = 1.0f;
  Z_Matrix::TransformPoint(world, at);
  position = at;
  rotation = building.rotation;
  // The product is left in rotation, which therefore has to hold the building's turn first.
  Z_Quaternion::MultiplyInto(model.GetBoneRotation(uint32_t(joint)), rotation);
  return true;
}

// ---- the unit's model (view) ----

void ShowEffectAttachments(Unit& unit, uint32_t mask, bool show) {
  if (Z_ModelInstance* model = unit.GetModel()) model->SetEffectAttachmentsEnabledByFlags(false, mask, mask, show);
}

// Attachments are named by their record's id + 1 (0 is none).
uint32_t CreateAttachment(Unit& unit, int32_t model, int32_t bone, float time) {
  DynamicModelAttachmentManager& manager = DynamicModelAttachmentManager::Instance();
  Z_ModelInstance* own = unit.GetModel();
  // Without a model or the point the unit carries nothing, and a model is
  // never built for it (there is no render context without a unit model).
  if (!manager.IsInitialised() || !own || bone < 0 || bone > 31 || model < 0 ||
      own->FindAttachmentPointByFlags(1u << uint32_t(bone)) < 0)
    return 0;
  // Filled afresh from the unit for this call. The attachments pointer leads to the unit's own
  // list, which ReleaseAttachment searches later to tell whose a record is.
  DynamicAttachmentOwner owner;
  owner.handle = int32_t(unit.GetHandle());
  owner.deadOrDying = unit.IsDeadOrDying();
  owner.model = own;
  owner.attachments = &unit.GetDynamicAttachments();
  DynamicModelAttachment* a =
      manager.CreateDynamicModelAttachment(uint32_t(bone), model, Z_Vector{1.0f, 1.0f, 1.0f, 1.0f}, owner);
  if (!a) return 0;
  // The record's time value; one a clock cannot hold leaves the creation time.
  if (std::isfinite(time) && time >= 0.0f && time < 4294967040.0f) a->creationTime = uint32_t(time);
  return a->id + 1;
}

void ReleaseAttachment(Unit& unit, uint32_t attachment) {
  DynamicModelAttachmentManager& manager = DynamicModelAttachmentManager::Instance();
  if (attachment == 0 || !manager.IsInitialised()) return;
  // The number is matched against the active records only, so one that has already been released
  // is usually not found and nothing happens.
  for (auto* n = manager.Active().Head(); n; n = n->next) {
    DynamicModelAttachment* a = n->value;
    if (a->id + 1 != attachment) continue;
    // Only the unit's own: a record handed on since is another's.
    if (!unit.GetDynamicAttachments().FindNode(a)) return;
    // The unit drops its pointer before the manager gets the record back; otherwise its list could
    // still name a record that now serves another unit. The return right after matters too, as the
    // walk must not go on from a node whose record was released.
    unit.GetDynamicAttachments().RemoveValue(a);
    a->Reset();
    manager.ReleaseAttachment(a);
    return;
  }
}

void HideFromLocalSelection(Unit& unit) {
  // Only the first selected unit is compared, and the count is tested before entry 0 is read. A
  // unit further down the selection stays selected.
  if (SelectionManager::SelectionCount() == 0 || SelectionManager::SelectedUnit(0) != ObjectHandle(unit.GetHandle()))
    return;
  // Allies of the local player may keep the unit selected.
  if (PlayerManager::AreAllied(PlayerManager::GetLocalPlayerIndex(), unit.GetOwner())) return;
  SelectionManager::DeselectUnit(unit.GetHandle(), false);
}

}  // namespace

// The whole table is built locally and handed over in one call. A function added above is not
// reachable by the effects until it is assigned here.
void BattleGearEffectServices::Install() {
  BattleGearEffectHooks h;
  h.shareUnitVision = ShareUnitVision;
  h.shareVisionPoint = ShareVisionPoint;
  h.createObject = CreateObject;
  h.setObjectRotation = SetObjectRotation;
  h.deleteObject = DeleteObject;
  h.damageObject = DamageObject;
  h.playSound = PlaySound;
  h.placeDecal = PlaceDecal;
  h.unitBone = UnitBone;
  h.buildingAttachPoint = BuildingAttachPoint;
  h.buildingJoint = BuildingJoint;
  h.showEffectAttachments = ShowEffectAttachments;
  h.createAttachment = CreateAttachment;
  h.releaseAttachment = ReleaseAttachment;
  h.hideFromLocalSelection = HideFromLocalSelection;
  BattleGearEffectHooks::Install(h);
}

void BattleGearEffectServices::Uninstall() { BattleGearEffectHooks::Uninstall(); }
