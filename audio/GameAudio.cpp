#include "audio/GameAudio.h"

uint8_t GameAudio::enabled = 1;
uint8_t GameAudio::up = 0;
uint8_t GameAudio::effectsMuted = 0;

bool GameAudio::Init() {
  up = enabled;
  return true;
}

void GameAudio::Shutdown() { up = 0; }

void GameAudio::MuteSoundEffects(bool mute, float) { effectsMuted = mute ? 1 : 0; }
