#include "audio/DialogueSpeech.h"

namespace {
float gVolume = 1.0f;
bool gMuted = false;
}  // namespace

void DialogueSpeech::Init() {
  gVolume = 1.0f;
  gMuted = false;
}
void DialogueSpeech::Shutdown() {}
void DialogueSpeech::SetVolume(float volume) { gVolume = volume > 0.0f ? (volume < 1.0f ? volume : 1.0f) : 0.0f; }
float DialogueSpeech::GetVolume() { return gVolume; }
void DialogueSpeech::Mute(bool on) { gMuted = on; }
bool DialogueSpeech::IsMuted() { return gMuted; }
