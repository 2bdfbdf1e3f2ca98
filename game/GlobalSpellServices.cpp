/*
 * Gives the global spells a table of functions through which they create, move and watch map
 * objects, and reach the fog, cursor, sounds, effects and portraits. Spells hold handles, not
 * pointers, so an object may vanish between two calls. Each call that takes an object handle looks
 * it up afresh through LiveObject, and a lost object makes the call do nothing or return false or
 * zero. Install fills the table and hands it over together with the cost switch; Uninstall takes
 * both back.
 */
#include "game/GlobalSpellServices.h"

#include <cstdio>

#include "audio/GameAudio.h"
#include "buildings/ConstructionRules.h"
#include "control/GameMouse.h"
#include "database/DatabaseRecords.h"
#include "effects/EffectInstance.h"
#include "effects/EffectManager.h"
#include "foundation/Z_AxisBox.h"
#include "foundation/Z_Matrix.h"
#include "game/HudHintHooks.h"
#include "game/FogOfWar.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/Trace.h"
#include "game/VisualObject.h"
#include "game/World.h"
#include "hud/InGameInterface.h"
#include "powers/GlobalSpellManager.h"
#include "powers/GlobalSpellWorld.h"
#include "scene/HandleLookups.h"
#include "terrain/Z_Terrain.h"

namespace {

// Null unless the handle names a map object that is found and still active. The kind is tested
// before the lookup, so a unit's handle is refused here. The pointer is meant for the current call
// only; keep the handle, not the object.
Object* LiveObject(ObjectHandle h) {
  if (h == object_handle::kNone || object_handle::KindOf(h) != object_handle::kMapObject) return nullptr;
  Object* o = GetObjectByHandle(h);
  return o && !object_handle::IsInactive(o->handle) ? o : nullptr;
}

ObjectHandle SpellCreateObject(int32_t type, int32_t player, const Z_Vector& at, const Z_Quaternion& q) {
  Object* o = ObjectManager::Instance().CreateObject(type, player, Z_Matrix(at, q));
  // A failed creation gives the none handle, which LiveObject refuses, so later calls with it are
  // harmless no-ops.
  return o ? o->GetHandle() : object_handle::kNone;
}

void SpellDeleteObject(ObjectHandle h) {
  if (Object* o = LiveObject(h)) ObjectManager::Instance().DeleteObject(o);
}

bool SpellObjectExists(ObjectHandle h) { return LiveObject(h) != nullptr; }

// The output is written only on success; a caller that ignores false keeps its old value.
bool SpellObjectPosition(ObjectHandle h, Z_Vector& out) {
  const Object* o = LiveObject(h);
  if (!o) return false;
  out = o->position;
  return true;
}

// Half the height of the object's bounds: a box 6 units high gives 3. A lost object gives 0.
float SpellObjectHalfHeight(ObjectHandle h) {
  const Object* o = LiveObject(h);
  if (!o) return 0.0f;
  Z_AxisBox box;
  o->GetBounds(box);
  return box.halfExtents.z;
}

void SpellScaleObject(ObjectHandle h, float s) {
  if (Object* o = LiveObject(h)) o->SetScale(Z_Vector{s, s, s, 1.0f});
}

// Moves the object itself, whereas SpellPlaceVisual moves only what is drawn.
void SpellPlaceObject(ObjectHandle h, const Z_Vector& at, const Z_Quaternion& q) {
  if (Object* o = LiveObject(h)) o->SetTransform(Z_Matrix(at, q));
}

bool SpellPlayAnimation(ObjectHandle h, int32_t set) {
  Object* o = LiveObject(h);
  // The model must be known to exist before its sets can be asked about. False tells the spell
  // that no animation was started, so it should not wait for one to end.
  if (!o || !o->IsModelCreated() || !o->GetModelInstance()->HasAnimationSet(set)) return false;
  o->PlayAnimation(set);
  return true;
}

bool SpellObjectAnimation(ObjectHandle h, int32_t& set, bool& ended) {
  Object* o = LiveObject(h);
  if (!o || !o->IsModelCreated()) return false;
  const Z_ModelInstance& model = *o->GetModelInstance();
  set = model.GetAnimationSet();
  // A stopped animation counts as ended too, even halfway through, so a spell waiting for the end
  // is not left hanging.
  ended = model.IsAnimationAtEnd() || !model.IsAnimationPlaying();
  // A negative set means no animation, reported as false although both outputs have been written.
  return set >= 0;
}

bool SpellObjectHealth(ObjectHandle h, float& health, float& maximum) {
  const Object* o = LiveObject(h);
  // The maximum comes from the type's record, so an object without a type has no health to report.
  if (!o || !o->GetType()) return false;
  health = o->GetHealth();
  maximum = float(o->GetType()->maxHealth);
  return true;
}

// The decay sets the hit points itself; the spell, not the object's own
// death, plays the dying set and deletes it.
void SpellSetObjectHealth(ObjectHandle h, float health) {
  // Held at zero or above: a decay step that reaches -3 stores 0.
  if (Object* o = LiveObject(h)) o->SetHealth(health > 0.0f ? health : 0.0f);
}

void SpellDeselectObject(ObjectHandle h) {
  if (Object* o = LiveObject(h); o && o->IsSelected()) o->Deselect();
}

void SpellAddVision(int32_t player, ObjectHandle h) {
  if (Object* o = LiveObject(h)) FogOfWar::Instance().AddPlayerObject(player, o);
}

void SpellRemoveVision(int32_t player, ObjectHandle h) {
  // The object must still be live here, so take its vision away before deleting it; afterwards the
  // lookup fails and nothing is removed.
  if (Object* o = LiveObject(h)) FogOfWar::Instance().RemovePlayerObject(player, o);
}

Z_Vector SpellGroundNormal(float x, float y) {
  // Straight up, as on flat ground, is the answer while no terrain is loaded.
  Z_Vector n{0.0f, 0.0f, 1.0f, 0.0f};
  if (const Z_Terrain* t = World::Battle().GetTerrain()) t->GetNormal(x, y, n);
  return n;
}

bool SpellPlayerSees(int32_t player, const Z_Vector& at) {
  return FogOfWar::Instance().IsPositionInLOS(player, at.x, at.y);
}

bool SpellCursorOnGround() {
  Z_Vector at;
  // Only whether the cursor meets the ground matters; the point itself is dropped.
  return GameMouse::GroundPoint(at);
}

uint32_t SpellPlaySound(int32_t id, const Z_Vector& at, bool /*loop: the sound's own record loops it*/) {
  return GameAudio::PlaySoundAtPosition(id, at, 0.0f, -1.0f, 20.0f, 40.0f);
}

void SpellPlayEffect(int32_t type, const Z_Vector& at) {
  // Negative types mean no effect and must be caught before the cast, which would turn -1 into
  // 4294967295.
  if (type >= 0) EffectManager::PlayPooledEffectOriented(uint32_t(type), at, Z_Quaternion());
}

// Returns a handle that the spell keeps and later passes to SpellReleaseEffect, or 0 when there is
// no effect to place.
uint32_t SpellCreateEffect(int32_t type, const Z_Vector& at) {
  EffectInstance* e = type >= 0 ? EffectManager::CreateEffect(uint32_t(type)) : nullptr;
  if (!e) return 0;
  e->SetPosition(at);
  return e->GetHandle();
}

void SpellReleaseEffect(uint32_t handle) { EffectManager::KillEffect(handle); }

// The interface's portrait list, and a trace line for each change.
void SpellAddPortrait(int32_t unitType) {
  InGameInterface::AddHeroPortrait(unitType);
  char text[48];
  // The longest number, -2147483648, makes 39 characters here and 41 in the removal text, so 48
  // holds either with its end mark.
  std::snprintf(text, sizeof text, "portrait of unit type %d added", unitType);
  trace::Line("global spell", text);
}

void SpellRemovePortrait(int32_t unitType) {
  InGameInterface::RemoveHeroPortrait(unitType);
  char text[48];
  std::snprintf(text, sizeof text, "portrait of unit type %d removed", unitType);
  trace::Line("global spell", text);
}

// Out of the local player's sight the visual is hidden, not left in its last
// seen look: the rocks go on moving there.
void SpellPlaceVisual(ObjectHandle h, const Z_Vector& at, const Z_Quaternion& q, bool hidden) {
  Object* o = LiveObject(h);
  VisualObject* v = o ? o->GetVisual() : nullptr;
  if (!v) return;
  // Only the visual's fields change; the object's own position is left as it is. The culler cell
  // is updated last because it has to follow the new position.
  v->hiddenLocally = hidden ? 1 : 0;
  v->position = at;
  v->rotation = q;
  v->UpdateCullerCell();
}

}  // namespace

void GlobalSpellServices::Install() {
  // Filled completely before it is installed, so the spells never meet a half-set table. Entries
  // without a wrapper point straight at functions whose signature already fits.
  GlobalSpellWorld w;
  w.createObject = SpellCreateObject;
  w.deleteObject = SpellDeleteObject;
  w.objectExists = SpellObjectExists;
  w.objectPosition = SpellObjectPosition;
  w.objectHalfHeight = SpellObjectHalfHeight;
  w.scaleObject = SpellScaleObject;
  w.placeObject = SpellPlaceObject;
  w.playObjectAnimation = SpellPlayAnimation;
  w.objectAnimation = SpellObjectAnimation;
  w.objectHealth = SpellObjectHealth;
  w.setObjectHealth = SpellSetObjectHealth;
  w.deselectObject = SpellDeselectObject;
  w.addVisionSource = SpellAddVision;
  w.removeVisionSource = SpellRemoveVision;
  w.groundNormal = SpellGroundNormal;
  w.playerSees = SpellPlayerSees;
  w.cursorOnGround = SpellCursorOnGround;
  // The aim takes the first living unit under the cursor.
  w.unitUnderCursor = [] { return GameMouse::LiveUnitUnderCursor(); };
  w.playSound = SpellPlaySound;
  w.stopSound = GameAudio::StopSound;
  w.playEffect = SpellPlayEffect;
  w.createEffect = SpellCreateEffect;
  w.releaseEffect = SpellReleaseEffect;
  w.addHeroPortrait = SpellAddPortrait;
  w.removeHeroPortrait = SpellRemovePortrait;
  w.announceCast = &HudHintHooks::SpellCast;
  w.placeObjectVisual = SpellPlaceVisual;
  w.trace = trace::Line;
  GlobalSpellWorld::Install(w);
  // The same switch of all costs as buildings and gear.
  GlobalSpellManager::SetCostSwitch([] { return ConstructionRules::CostsEnabled(); });
}

void GlobalSpellServices::Uninstall() {
  GlobalSpellWorld::Uninstall();
  // The switch is cleared along with the table, so the spell manager no longer calls into the
  // construction rules.
  GlobalSpellManager::SetCostSwitch(nullptr);
}
