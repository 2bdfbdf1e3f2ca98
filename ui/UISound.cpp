/*
 * Forwards each call through a static function pointer after a null check; Install replaces both
 * pointers together, and null switches one off.
 */
#include "ui/UISound.h"

UISound::PlayFn UISound::play_ = nullptr;
UISound::StopAllFn UISound::stopAll_ = nullptr;

void UISound::Install(PlayFn play, StopAllFn stopAll) {
  play_ = play;
  stopAll_ = stopAll;
}

uint32_t UISound::PlaySound(int32_t id, float volume, uint32_t value) { return play_ ? play_(id, volume, value) : 0; }

void UISound::StopAllSounds(float fadeTime) {
  if (stopAll_) stopAll_(fadeTime);
}
