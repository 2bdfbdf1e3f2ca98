/*
 * Carries out the sound and speech events that the tool script executor passes on. Each handler
 * reads its parameters through the executor, checks that the owner suits the event, and then calls
 * a hook. Hooks can be unset, so each is tested before its call, and an event that cannot be
 * carried out is dropped quietly: the handlers return 0 in every case.
 */
#include "effects/SoundEventHandlers.h"

#include "effects/AnimationEventHooks.h"
#include "effects/AnimationEventTarget.h"
#include "effects/ToolScriptExecutor.h"
#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

namespace {

using X = ToolScriptExecutor;

const AnimationEventHooks& Hooks() { return AnimationEventHooks::Current(); }

// The sound id of a sound event (the u32 after it is not used); false when it
// cannot be read or the sound is still playing.
bool SoundToStart(const uint8_t* bytes, uint32_t count, int32_t& sound) {
  // The read position is kept by the executor, so this has to come before the first ReadU32.
  X::BeginParameters(count, bytes);
  uint32_t id = 0, ignored = 0;
  if (!X::ReadU32(id)) return false;
  // The result is not checked, so an event that holds only the sound id still plays.
  X::ReadU32(ignored);
  sound = int32_t(id);
  // Without the hook the sound counts as not playing and may start.
  return !Hooks().isSoundIdPlaying || !Hooks().isSoundIdPlaying(sound);
}

void PlayAt(int32_t sound, const Z_Vector& at) {
  if (Hooks().playSoundAt)
    Hooks().playSoundAt(sound, at, SoundEventHandlers::kMinimumDistance, SoundEventHandlers::kMaximumDistance);
}

int32_t LoopSound(uint32_t owner, bool on, int32_t trigger) {
  // Only a unit has its loop sound switched, but the gear trigger below goes to any owner except
  // kNoOwner. The trigger number is the event's own id, 22 for on and 23 for off.
  if (AnimationEventTarget::KindOf(owner) == object_handle::kUnit && Hooks().setLoopSound)
    Hooks().setLoopSound(owner, on);
  if (Hooks().raiseGearTrigger && owner != X::kNoOwner) Hooks().raiseGearTrigger(owner, trigger);
  return 0;
}

}  // namespace

void SoundEventHandlers::Register() {
  X::RegisterHandler(kSoundAtObject, SoundAtObject);
  X::RegisterHandler(kLoopSoundOn, LoopSoundOn);
  X::RegisterHandler(kLoopSoundOff, LoopSoundOff);
  X::RegisterHandler(kSound, Sound);
  X::RegisterHandler(kSpeech, Speech);
  X::RegisterHandler(kSoundAtProjectile, SoundAtProjectile);
}

int32_t SoundEventHandlers::SoundAtObject(const uint8_t* bytes, uint32_t count, uint32_t owner) {
  int32_t sound = -1;
  Z_Vector at{};
  // The position is looked up last, once the owner has a known kind and the sound may start.
  if (AnimationEventTarget::KindOf(owner) != AnimationEventTarget::kNoKind && SoundToStart(bytes, count, sound) &&
      AnimationEventTarget::Position(owner, at))
    PlayAt(sound, at);
  return 0;
}

// Played without a position, so the owner does not matter.
int32_t SoundEventHandlers::Sound(const uint8_t* bytes, uint32_t count, uint32_t) {
  int32_t sound = -1;
  if (SoundToStart(bytes, count, sound) && Hooks().playSound) Hooks().playSound(sound);
  return 0;
}

int32_t SoundEventHandlers::SoundAtProjectile(const uint8_t* bytes, uint32_t count, uint32_t owner) {
  int32_t sound = -1;
  Z_Vector at{};
  // Takes projectile owners only, where SoundAtObject takes any owner with a known kind.
  if (X::IsProjectileOwner(owner) && SoundToStart(bytes, count, sound) && AnimationEventTarget::Position(owner, at))
    PlayAt(sound, at);
  return 0;
}

int32_t SoundEventHandlers::Speech(const uint8_t* bytes, uint32_t count, uint32_t owner) {
  X::BeginParameters(count, bytes);
  uint32_t event = 0;
  if (!X::ReadU32(event) || AnimationEventTarget::KindOf(owner) != object_handle::kUnit) return 0;
  AnimationEventUnitView unit;
  Z_Vector at{};
  // Speech needs both the unit's type, which is passed to the hook along with the event, and a
  // position to play at; without either nothing is said. There is no test here for speech already
  // playing.
  if (!Hooks().unitOf || !Hooks().unitOf(owner, unit) || !AnimationEventTarget::Position(owner, at)) return 0;
  if (Hooks().playSpeechAt) Hooks().playSpeechAt(int32_t(event), unit.type, at);
  return 0;
}

int32_t SoundEventHandlers::LoopSoundOn(const uint8_t*, uint32_t, uint32_t owner) {
  return LoopSound(owner, true, int32_t(kLoopSoundOn));
}

int32_t SoundEventHandlers::LoopSoundOff(const uint8_t*, uint32_t, uint32_t owner) {
  return LoopSound(owner, false, int32_t(kLoopSoundOff));
}
