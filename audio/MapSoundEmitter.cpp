/*
 * Starts and stops one map sound through GameAudio, with started keeping Enable from playing it
 * again.
 */
#include "audio/MapSoundEmitter.h"

#include "audio/GameAudio.h"
#include "foundation/Z_Vector.h"

void MapSoundEmitter::Enable(bool enable, float fade) {
  if (!enable) {
    if (handle != 0) GameAudio::StopSound(handle, fade);
    disabled = 1;
    return;
  }
  disabled = 0;
  if (!started) Start(fade);
}

void MapSoundEmitter::Start(float fade) {
  if (!disabled) {
    handle = GameAudio::PlaySoundAlongPath(effect, pointCount, points.get(), fade, volume, innerDistance,
                                           outerDistance);
  }
  // Set even when disabled skipped the play, so Enable(true) afterwards stays silent.
  started = 1;
}
