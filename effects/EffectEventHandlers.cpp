/*
 * Connects animation events to the effect system. Register ties each event id to a handler; a
 * handler reads its parameters from the event's bytes in a fixed order, checks the effect type and
 * the owner, and plays the effect either attached to a unit or at a place taken from the owner's
 * transform. Bad input plays nothing, and each handler returns 0 either way.
 */
#include "effects/EffectEventHandlers.h"

#include "effects/AnimationEventHooks.h"
#include "effects/AnimationEventTarget.h"
#include "effects/EffectManager.h"
#include "effects/EffectWorldHooks.h"
#include "effects/ToolScriptExecutor.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

namespace {

using X = ToolScriptExecutor;
using namespace object_handle;

// The handlers start type at 0xFFFFFFFF, which fails this test.
bool PlayableType(uint32_t type) { return type < EffectManager::kTypeCount; }

// The walkable height under a point, for the owner's path mask when it is a unit.
float GroundHeightAt(uint32_t owner, const Z_Vector& at) {
  // Stays 0 for owners that are not units, or when no unit hook is set.
  int32_t pathMask = 0;
  AnimationEventUnitView unit;
  const AnimationEventHooks& hooks = AnimationEventHooks::Current();
  if (AnimationEventTarget::KindOf(owner) == kUnit && hooks.unitOf && hooks.unitOf(owner, unit))
    pathMask = unit.pathMask;
  const EffectWorldHooks& world = EffectWorldHooks::Current();
  // Falls back from the walkable height to the terrain height, and with neither hook to the
  // point's own z.
  if (world.walkableHeight) return world.walkableHeight(at, pathMask);
  return world.terrainHeight ? world.terrainHeight(at.x, at.y) : at.z;
}

// A unit's battle gear may put its own effect in place of the event's.
uint32_t EffectFor(uint32_t type, uint32_t owner) {
  AnimationEventUnitView unit;
  const AnimationEventHooks& hooks = AnimationEventHooks::Current();
  if (AnimationEventTarget::KindOf(owner) != kUnit || !hooks.unitOf || !hooks.unitOf(owner, unit)) return type;
  // A negative override means none. The result is not range checked here, so callers test
  // PlayableType afterwards.
  return unit.effectOverride >= 0 ? uint32_t(unit.effectOverride) : type;
}

// Plays at a transform's place, turned with it when oriented.
void PlayAtTransform(uint32_t type, uint32_t owner, const Z_Matrix& m, bool oriented, bool onGround) {
  // The place is the matrix's fourth row, its translation.
  Z_Vector at{m.m[3][0], m.m[3][1], m.m[3][2], 1.0f};
  if (onGround) at.z = GroundHeightAt(owner, at);
  if (oriented) {
    Z_Quaternion q;
    Z_Matrix::GetRotation(m, q);
    EffectManager::PlayEffectAtPositionOriented(type, at, q);
  } else {
    EffectManager::PlayEffectAtPosition(type, at);
  }
}

}  // namespace

// Three ids share the handler that does nothing.
void EffectEventHandlers::Register() {
  X::RegisterHandler(kNothing, Nothing);
  X::RegisterHandler(kNothing2, Nothing);
  X::RegisterHandler(kNothing3, Nothing);
  X::RegisterHandler(kEffectAtBone, EffectAtBone);
  X::RegisterHandler(kEffectAtObject, EffectAtObject);
  X::RegisterHandler(kEffectAtProjectile, EffectAtProjectile);
}

int32_t EffectEventHandlers::Nothing(const uint8_t*, uint32_t, uint32_t) { return 0; }

int32_t EffectEventHandlers::EffectAtBone(const uint8_t* bytes, uint32_t count, uint32_t owner) {
  // Sets up the reader that the Read calls below advance, so their order is the layout of the
  // event's bytes.
  X::BeginParameters(count, bytes);
  uint32_t type = 0xFFFFFFFFu, bone = 0;
  uint8_t attached = 0, oriented = 0, onGround = 0;
  // Type and bone are required. The results of the flag reads are not checked, so an event without
  // them is still played.
  const bool read = X::ReadU32(type) && X::ReadU32(bone);
  X::ReadByte(attached);
  X::ReadByte(oriented);
  X::ReadByte(onGround);
  // The override comes before the range check, so a replaced type is checked too.
  if (read) type = EffectFor(type, owner);
  if (!read || !PlayableType(type) || !AnimationEventTarget::IsKind(owner, {kUnit, kBuilding, kMapObject})) return 0;
  const Z_ModelInstance* model = AnimationEventTarget::Model(owner);
  Z_Matrix object, m;
  // Checked before the attached case as well, so a bone that gives no transform plays nothing
  // there either.
  if (!AnimationEventTarget::Transform(owner, object) ||
      !AnimationEventTarget::BoneTransform(model, bone, object, m))
    return 0;
  // Only units can carry an attached effect. For a building or map object the flag is ignored and
  // the effect plays at the bone's place.
  if (attached && AnimationEventTarget::KindOf(owner) == kUnit) {
    // The flag says "not oriented"; handle bits 29-31, which would ride above
    // it, are always clear in an object handle.
    Z_Quaternion identity;
    EffectManager::PlayEffectAttachedToBone(type, owner, Z_Vector{0.0f, 0.0f, 0.0f, 1.0f}, identity, bone,
                                            oriented ? 0 : 1, onGround);
    return 0;
  }
  PlayAtTransform(type, owner, m, oriented != 0, onGround != 0);
  return 0;
}

// Works like EffectAtBone with the owner's own transform in place of a bone's. The oriented flag
// counts only when the effect is not attached.
int32_t EffectEventHandlers::EffectAtObject(const uint8_t* bytes, uint32_t count, uint32_t owner) {
  X::BeginParameters(count, bytes);
  uint32_t type = 0xFFFFFFFFu;
  uint8_t attached = 0, oriented = 0, onGround = 0;
  const bool read = X::ReadU32(type);
  X::ReadByte(attached);
  X::ReadByte(oriented);
  X::ReadByte(onGround);
  if (read) type = EffectFor(type, owner);
  // Only units, buildings and objects have a place to play at; anything else
  // would play at the map's origin.
  if (!read || !PlayableType(type) || !AnimationEventTarget::IsKind(owner, {kUnit, kBuilding, kMapObject})) return 0;
  if (attached && AnimationEventTarget::KindOf(owner) == kUnit) {
    Z_Quaternion identity;
    EffectManager::PlayEffectAttached(type, owner, Z_Vector{0.0f, 0.0f, 0.0f, 1.0f}, identity, onGround);
    return 0;
  }
  Z_Matrix m;
  if (AnimationEventTarget::Transform(owner, m)) PlayAtTransform(type, owner, m, oriented != 0, onGround != 0);
  return 0;
}

// No battle gear override applies here: the type is played as read, turned with the projectile and
// left at its height.
int32_t EffectEventHandlers::EffectAtProjectile(const uint8_t* bytes, uint32_t count, uint32_t owner) {
  X::BeginParameters(count, bytes);
  uint32_t type = 0xFFFFFFFFu;
  if (!X::ReadU32(type) || !PlayableType(type) || !X::IsProjectileOwner(owner)) return 0;
  Z_Matrix m;
  if (AnimationEventTarget::Transform(owner, m)) PlayAtTransform(type, owner, m, true, false);
  return 0;
}
