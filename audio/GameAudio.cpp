#include "audio/GameAudio.h"

#include "audio/SoundBuffer.h"
#include "audio/SoundDevice.h"
#include "audio/SoundStreamMixer.h"
#include "platform/AppWindow.h"

uint8_t GameAudio::enabled = 1;
uint8_t GameAudio::up = 0;
uint8_t GameAudio::effectsMuted = 0;

SoundDeviceConfig GameAudio::StreamConfig() {
  static const uint32_t kKinds[2] = {kSoundKind16Bit | kSoundKind44100 | kSoundKindMono,
                                     kSoundKind16Bit | kSoundKind44100 | kSoundKindStereo};
  static const uint32_t kCounts[2] = {16, 8};
  SoundDeviceConfig config;
  config.timerPeriod = 40;
  config.timerResolution = 5;
  config.kindCount = 2;
  config.kinds = kKinds;
  config.counts = kCounts;
  config.globalFocus = 0;
  return config;
}

bool GameAudio::Init() {
  if (up) return true;
  // The device opens with sound disabled too; the facade then stays silent.
  SoundDeviceConfig config = StreamConfig();
  config.window = platform::AppWindow::Handle();
  if (!SoundDevice::Init(config)) return false;
  // The streams and their timer, with the same record; from here on the timer
  // services them, whether anything plays or not.
  if (!SoundStreamMixer::Init(config)) {
    SoundDevice::Shutdown();
    return false;
  }
  up = 1;
  return true;
}

void GameAudio::Shutdown() {
  if (!up) return;
  // The timer and the streams go before the buffers they write into.
  SoundStreamMixer::Shutdown();
  SoundDevice::Shutdown();
  up = 0;
}

void GameAudio::MuteSoundEffects(bool mute, float) { effectsMuted = mute ? 1 : 0; }
