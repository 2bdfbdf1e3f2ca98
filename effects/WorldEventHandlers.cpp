/*
 * Carries out animation events that act on the world around their owner. Register binds the
 * handlers to event numbers in the script executor, which hands each one its parameter bytes and
 * owner. A handler reads its parameters, finds a position through the event target, and then acts
 * through hooks or the effect manager. Each hook is tested before it is called, so an unset one
 * leaves out its step or takes a fallback. Every handler returns 0, whether or not it did
 * anything.
 */
#include "effects/WorldEventHandlers.h"

#include "database/DatabaseCatalogue.h"
#include "effects/AnimationEventHooks.h"
#include "effects/AnimationEventTarget.h"
#include "effects/EffectManager.h"
#include "effects/EffectWorldHooks.h"
#include "effects/SoundEventHandlers.h"
#include "effects/ToolScriptExecutor.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Random.h"
#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

namespace {

using X = ToolScriptExecutor;
using namespace object_handle;

const AnimationEventHooks& EventHooks() { return AnimationEventHooks::Current(); }

uint32_t GameTime() {
  // Without a game clock hook, decals are stamped with the effect manager's last update time.
  const EffectWorldHooks& world = EffectWorldHooks::Current();
  return world.gameTime ? world.gameTime() : EffectManager::GetLastUpdateTime();
}

void PlayEffect(int32_t type, const Z_Vector& at) {
  // The sign is tested before the cast, since a negative type means no effect and would turn into
  // a huge unsigned number.
  if (type >= 0 && uint32_t(type) < EffectManager::kTypeCount) EffectManager::PlayEffectAtPosition(uint32_t(type), at);
}

void PlaySound(int32_t sound, const Z_Vector& at) {
  if (sound >= 0 && EventHooks().playSoundAt)
    EventHooks().playSoundAt(sound, at, SoundEventHandlers::kMinimumDistance, SoundEventHandlers::kMaximumDistance);
}

bool ReadBone(const uint8_t* bytes, uint32_t count, uint32_t& bone) {
  // BeginParameters has to come before any read, because the reads that follow take their values
  // from the bytes it sets.
  X::BeginParameters(count, bytes);
  return X::ReadU32(bone);
}

// A unit owner's view; false for any other owner or a gone unit.
bool UnitOwner(uint32_t owner, AnimationEventUnitView& unit) {
  // Set before the hook runs, so the transform is defined even if the hook leaves it alone.
  unit.renderTransform.Identity();
  return AnimationEventTarget::KindOf(owner) == kUnit && EventHooks().unitOf && EventHooks().unitOf(owner, unit);
}

int32_t RaiseTrigger(uint32_t owner, uint32_t trigger) {
  if (owner != X::kNoOwner && EventHooks().raiseGearTrigger) EventHooks().raiseGearTrigger(owner, int32_t(trigger));
  return 0;
}

// Fields of a ground-type effect row after its two keys (unit type, ground type).
int32_t FootstepEffect(const ElevenValueRecord& r) { return r.field4.Int(); }
int32_t FootstepSound(const ElevenValueRecord& r) { return r.field5.Int(); }
int32_t FootprintDecal(const ElevenValueRecord& r) { return r.field6.Int(); }

}  // namespace

Z_Random& WorldEventHandlers::LocalRandom() {
  // Built on the first call and shared by all later ones, so each draw moves the same sequence on.
  static Z_Random random;
  return random;
}

void WorldEventHandlers::Register() {
  X::RegisterHandler(kFootstep, Footstep);
  X::RegisterHandler(kBloodDecal, BloodDecal);
  X::RegisterHandler(kWeatherStrike, WeatherStrike);
  X::RegisterHandler(kCameraShake, CameraShake);
  X::RegisterHandler(kGearTrigger28, GearTrigger28);
  X::RegisterHandler(kGearTrigger29, GearTrigger29);
  X::RegisterHandler(kGearTrigger30, GearTrigger30);
  X::RegisterHandler(kGearTrigger43, GearTrigger43);
}

int32_t WorldEventHandlers::Footstep(const uint8_t* bytes, uint32_t count, uint32_t owner) {
  uint32_t bone = 0;
  AnimationEventUnitView unit;
  Z_Vector feet{}, at{};
  if (!ReadBone(bytes, count, bone) || !UnitOwner(owner, unit) || !AnimationEventTarget::Position(owner, feet) ||
      !AnimationEventTarget::BonePosition(owner, bone, at))
    return 0;
  int32_t ground = 0;
  // Water is asked first and wins over the terrain's own type. With neither hook set the ground
  // stays type 0. The ground is looked up under the owner's position, while effects, sounds and
  // the decal go to the bone's.
  if (EventHooks().isWaterAt && EventHooks().isWaterAt(feet.x, feet.y)) ground = kWaterGround;
  else if (EventHooks().groundTypeAt) ground = EventHooks().groundTypeAt(feet.x, feet.y);
  if (ground < 0 || ground >= kGroundTypes || !EventHooks().groundEffectRow) return 0;
  const ElevenValueRecord* row = GetGroundTypeEffectRecord(EventHooks().groundEffectRow(unit.type, ground));
  // Leaving here also skips the gear's step impact below, which plays only on top of a ground row
  // that is present.
  if (!row || !row->present) return 0;
  PlayEffect(FootstepEffect(*row), at);
  PlaySound(FootstepSound(*row), at);
  const int32_t decal = FootprintDecal(*row);
  if (decal >= 0 && EventHooks().placeGroundDecal) EventHooks().placeGroundDecal(decal, GameTime(), at, 0.0f, true);
  // Gear that makes its wearer's steps ring plays the impact of its surface.
  if (unit.gearStepImpact >= 0) {
    if (const ImpactRecord* impact = GetImpactRecord(unit.gearStepImpact); impact && impact->present) {
      // An impact row keeps its effect in field4 and its sound in field3, unlike the ground row,
      // which has them in field4 and field5.
      PlayEffect(impact->field4.Int(), at);
      PlaySound(impact->field3.Int(), at);
    }
    // Depends only on the gear having a step impact, not on the impact row being found.
    if (EventHooks().playSpeechAt) EventHooks().playSpeechAt(2, unit.type, at);
  }
  return 0;
}

int32_t WorldEventHandlers::BloodDecal(const uint8_t* bytes, uint32_t count, uint32_t owner) {
  uint32_t bone = 0;
  AnimationEventUnitView unit;
  if (!ReadBone(bytes, count, bone) || !UnitOwner(owner, unit)) return 0;
  // With no sight hook the unit counts as seen.
  if (EventHooks().unitInLocalSight && !EventHooks().unitInLocalSight(owner)) return 0;
  Z_Matrix m;
  if (!AnimationEventTarget::BoneTransform(AnimationEventTarget::Model(owner), bone, unit.renderTransform, m)) return 0;
  const int32_t type = unit.bloodDecals[LocalRandom().Below(3)];
  // Both draws are made before the type is tested, so an empty choice uses up as many random
  // numbers as a placed decal.
  const float rotation = LocalRandom().RangeFloat(0.0f, 6.2831855f);
  if (type < 0 || !EventHooks().placeGroundDecal) return 0;
  // The fourth matrix row is the translation, which gives the bone's place in the world.
  EventHooks().placeGroundDecal(type, GameTime(), Z_Vector{m.m[3][0], m.m[3][1], m.m[3][2], 1.0f}, rotation, false);
  return 0;
}

int32_t WorldEventHandlers::WeatherStrike(const uint8_t* bytes, uint32_t count, uint32_t owner) {
  X::BeginParameters(count, bytes);
  uint32_t bone = 0, a = 0, b = 0, c = 0;
  // All four values must be present, or nothing is queued. Unlike footsteps and blood decals, the
  // owner need not be a unit.
  if (!X::ReadU32(bone) || !X::ReadU32(a) || !X::ReadU32(b) || !X::ReadU32(c)) return 0;
  Z_Vector at{};
  if (AnimationEventTarget::BonePosition(owner, bone, at) && EventHooks().queueWeatherStrike)
    EventHooks().queueWeatherStrike(at, a, b, c);
  return 0;
}

int32_t WorldEventHandlers::CameraShake(const uint8_t* bytes, uint32_t count, uint32_t owner) {
  X::BeginParameters(count, bytes);
  float duration = 0.0f, intensity = 0.0f;
  X::ReadF32(duration);
  X::ReadF32(intensity);
  Z_Vector at{};
  if (!AnimationEventTarget::Position(owner, at)) return 0;
  if (EventHooks().inLocalSight && !EventHooks().inLocalSight(at)) return 0;
  // An owner on screen, or a missing screen hook, skips the distance test and keeps the full
  // intensity.
  if (EventHooks().onScreen && !EventHooks().onScreen(at)) {
    Z_Vector target{};
    if (!EventHooks().cameraTarget || !EventHooks().cameraTarget(target)) return 0;
    // Distance is taken in the x and y plane only and stays squared, matching the squared limits.
    const float dx = at.x - target.x, dy = at.y - target.y;
    const float d2 = dx * dx + dy * dy;
    if (d2 >= kShakeNoneSquared) return 0;
    // The fade is linear in the squared distance: at 25 units, 625 - 400 = 225, times 0.002 is
    // 0.45, so 0.55 of the intensity remains. At 900 the factor reaches 0, where the test above
    // has already returned.
    if (d2 >= kShakeFullSquared) intensity *= 1.0f - (d2 - kShakeFullSquared) * 0.002f;
  }
  if (EventHooks().shakeCamera) EventHooks().shakeCamera(duration, kShakeMode, intensity);
  return 0;
}

// A handler is not told which event called it, so each trigger number has its own small function
// that passes the number on.
int32_t WorldEventHandlers::GearTrigger28(const uint8_t*, uint32_t, uint32_t o) { return RaiseTrigger(o, 28); }
int32_t WorldEventHandlers::GearTrigger29(const uint8_t*, uint32_t, uint32_t o) { return RaiseTrigger(o, 29); }
int32_t WorldEventHandlers::GearTrigger30(const uint8_t*, uint32_t, uint32_t o) { return RaiseTrigger(o, 30); }
int32_t WorldEventHandlers::GearTrigger43(const uint8_t*, uint32_t, uint32_t o) { return RaiseTrigger(o, 43); }
