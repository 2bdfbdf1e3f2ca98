/*
 * Puts one static interface over the sound layers: effects, voices, streams, music and spoken
 * lines, together with a narration queue, a battle theme switch and the map's sound emitters. Init
 * brings the layers up in dependency order, Shutdown takes them down again, and the play, stop and
 * volume calls between them return early or do nothing unless Active() holds. Update drives the
 * voice, source and music layers, then the battle theme and the narration queue. State lives in
 * file-level tables and handles, where a handle of 0 means no voice. What the game itself knows,
 * such as line of sight, unit orders and map sound records, comes in through the installed hooks.
 */
#include "audio/GameAudio.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "audio/DialogueSpeech.h"
#include "audio/GameAudioHooks.h"
#include "audio/MapSoundEmitter.h"
#include "audio/MusicPlayer.h"
#include "audio/SoundBuffer.h"
#include "audio/SoundDevice.h"
#include "audio/SoundPlayParams.h"
#include "audio/SoundSourcePool.h"
#include "audio/SoundStreamMixer.h"
#include "audio/SoundVoice.h"
#include "audio/VoicePool.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_File.h"
#include "foundation/Z_Geometry.h"
#include "foundation/Z_LineSegment.h"
#include "foundation/Z_Registry.h"
#include "foundation/Z_String.h"
#include "foundation/Z_Vector.h"
#include "platform/AppWindow.h"

uint8_t GameAudio::enabled = 1;
uint8_t GameAudio::initialised = 0;
uint8_t GameAudio::automaticMusicTheme = 1;
uint8_t GameAudio::speechEffectsEnabled = 1;
void (*GameAudio::stepHook)(const char* step) = nullptr;

namespace {

// Length of the sample lists in this file: the speech sets, the ten sample fields copied in
// DescribeSoundEffect, and the two arrays a caller passes to SpeechCandidates.
constexpr uint32_t kCandidates = 10;

// A weighted choice of lines for one unit type and speech event type.
struct SpeechVoiceSet {
  // PlaySpeech draws a volume from this range when its caller passes a negative one. The two may
  // arrive in either order, as PlaySpeech swaps them on first need.
  float lowestVolume = 0.0f;
  float highestVolume = 0.0f;
  float chance = 0.0f;
  int32_t samples[kCandidates] = {};
  // Running share of the total weight, rising to exactly 1 at index count - 1; entries from count
  // on stay 0 and are not looked at by PlaySpeech.
  float cumulative[kCandidates] = {};
  uint32_t count = 0;
};

// A negative exclusiveSlot means that lines of this event may overlap; events that share a slot
// from 0 up silence each other while one of them is speaking.
struct SpeechEventType {
  int32_t exclusiveSlot = 0;
  int32_t priority = 0;
};

GameAudio::Archives gArchives;
SpeechVoiceSet gVoiceSets[GameAudio::kSpeechRows];
SpeechEventType gEventTypes[GameAudio::kSpeechEvents];
// The voice last started in each exclusive slot, or 0. A finished voice's handle stays here until
// PlaySpeech next looks at the slot.
uint32_t gExclusive[GameAudio::kExclusiveSlots];
// Index into gVoiceSets for a unit type and event, or -1 when that pair has nothing to say.
int32_t gSpeechTable[GameAudio::kUnitTypes][GameAudio::kSpeechEvents];

uint8_t gNarratorEnabled = 1;
uint32_t gNarrationQueue[GameAudio::kNarrationQueue];
uint32_t gNarrationCount = 0;
// Handle of the narration last started. It keeps its value after the voice ends, and that is how
// UpdateNarrator recognises that a queued line may follow.
uint32_t gNarration = 0;
int32_t gLastNarration = -1;
// Remembers the last mute request so that IsSoundEffectsMuted can answer without asking the voice
// pool.
uint8_t gEffectsMuted = 0;

// Stands in when no hooks are installed, so gHooks is never null and its callers need no check.
GameAudioHooks gNoBattle;
GameAudioHooks* gHooks = &gNoBattle;
// The theme the fighting last asked for (traced when it changes).
int32_t gThemeAsked = -1;
// Each emitter owns a copy of its path points, and a sounding voice reads those points. Silence
// the emitters with SilenceMapSounds, which also detaches the paths, before clearing this list.
std::vector<MapSoundEmitter> gEmitters;

// Order types of a unit's front suborder that count as fighting.
constexpr int32_t kFirstFightingOrder = 10;
constexpr int32_t kLastFightingOrder = 13;
constexpr uint32_t kFightingUnitsForBattleTheme = 4;
// How long a voice takes to fade in or out as it is heard again or lost.
constexpr float kHearingFade = 0.75f;
// A view whose ground part is below this share of its length (squared) counts
// as looking straight down.
constexpr float kVerticalView = 1e-8f;

// Called before a stage begins, so the last name the hook received is the stage still in progress
// if startup or shutdown stalls or fails.
void Step(const char* what) {
  if (GameAudio::stepHook) GameAudio::stepHook(what);
}

// Volumes from options, keys and scripts: NaN is silence, the layers clamp.
float Sane(float v) { return std::isnan(v) ? 0.0f : v; }

// The negated comparison also catches NaN, which fails every ordering test and so becomes 0.
float Clamp01(float v) {
  if (!(v > 0.0f)) return 0.0f;
  return v < 1.0f ? v : 1.0f;
}

// Sets volume and baseVolume to the same value, so a new voice starts out at its own base level.
// NaN in either volume or pan becomes 0 here, before it can reach the mixing.
SoundPlayParams VoiceParams(int32_t priority, uint8_t loop, float volume, float pan) {
  SoundPlayParams p;
  p.priority = priority;
  p.loop = loop ? 1 : 0;
  p.volume = p.baseVolume = Sane(volume);
  p.pan = Sane(pan);
  return p;
}

// A stored value: the mute is applied before the volume of its pair, so that a
// muted pair keeps its volume remembered.
void ApplyStoredPair(const char16_t* muteName, const char16_t* volumeName, void (*mute)(bool),
                     void (*setVolume)(float, float)) {
  uint32_t value = 0;
  if (Z_Registry::ReadValue(Z_String(muteName), value)) mute(value != 0);
  if (Z_Registry::ReadValue(Z_String(volumeName), value)) {
    // The registry holds the float's bit pattern in a 32-bit integer, not a number to be
    // converted: 0x3F000000 reads back as 0.5.
    const float volume = std::bit_cast<float>(value);
    // A value that is no number at all is as good as missing.
    if (std::isfinite(volume)) setVolume(volume, 0.0f);
  }
}

}  // namespace

SoundDeviceConfig GameAudio::StreamConfig() {
  // Static because the config refers to these two arrays instead of holding copies, and it is
  // returned by value. Both are read with the one kindCount, so they must keep the same length.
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

bool GameAudio::Init() { return Init(Archives{}); }

// A second call while initialised returns true and ignores the archives it was given. If a layer
// fails to open, those already open are closed in reverse order and initialised stays 0, so the
// call may be tried again.
bool GameAudio::Init(const Archives& archives) {
  if (initialised) return true;
  gArchives = archives;
  // The device opens with sound disabled too; the facade then stays silent.
  SoundDeviceConfig config = StreamConfig();
  config.window = platform::AppWindow::Handle();
  Step("SoundDevice");
  if (!SoundDevice::Init(config)) return false;
  // From here on the timer services the streams, whether anything plays or not.
  Step("SoundStreamMixer");
  if (!SoundStreamMixer::Init(config)) {
    SoundDevice::Shutdown();
    return false;
  }
  Step("VoicePool");
  // ComputeHearing is handed over as the callback with which the pool works out the volume, pan
  // and fade of a voice.
  if (!VoicePool::Init(256, kSoundEffects, 0x400000, &GameAudio::ComputeHearing)) {
    SoundStreamMixer::Shutdown();
    SoundDevice::Shutdown();
    return false;
  }
  Step("SoundSourcePool");
  SoundSourcePool::Init(256, gArchives.soundEffects, &GameAudio::DescribeSoundEffect);
  Step("MusicTable");
  // Static, so the table outlives this call, as its address goes to MusicPlayer. It is laid out as
  // one row per piece and one column per theme.
  static int32_t table[MusicPlayer::kPieces][MusicPlayer::kThemes];
  MusicPlayer::BuildTable(table);
  Step("MusicPlayer");
  MusicPlayer::Init(MusicPlayer::kThemes, &table[0][0], MusicPlayer::kPieces, gArchives.music);
  Step("DialogueSpeech");
  DialogueSpeech::Init(gArchives.dialogue);
  Step("SpeechTables");
  BuildSpeechEventTable();
  // Raised before the stored volumes and the theme are applied, since those setters all pass
  // through the Active() check.
  initialised = 1;
  Step("StoredVolumes");
  LoadStoredVolumes();
  SetMusicThemeVolume(1, 0.8f);
  SetMusicThemeVolume(2, 1.0f);
  ChangeMusicTheme(1, true);
  return true;
}

// Emitters go first, while the source pool can still take their stop and detach calls. The
// narration state and mute flag return to their starting values, so a later Init does not act on
// handles from the old voice pool.
void GameAudio::Shutdown() {
  if (!initialised) return;
  Step("MapSounds");
  SilenceMapSounds();
  gEmitters.clear();
  Step("DialogueSpeech");
  DialogueSpeech::Shutdown();
  Step("MusicPlayer");
  MusicPlayer::Shutdown();
  Step("SoundSourcePool");
  SoundSourcePool::Shutdown();
  Step("VoicePool");
  VoicePool::Shutdown();
  // The timer and the streams go before the buffers they write into.
  Step("SoundStreamMixer");
  SoundStreamMixer::Shutdown();
  Step("SoundDevice");
  SoundDevice::Shutdown();
  gNarration = 0;
  gNarrationCount = 0;
  gLastNarration = -1;
  gNarratorEnabled = 1;
  gEffectsMuted = 0;
  initialised = 0;
}

// The voice pool is updated before UpdateNarrator asks whether the current narration has ended.
// The narrator comes last because it may start a new voice.
void GameAudio::Update() {
  if (!Active()) return;
  VoicePool::Update();
  SoundSourcePool::Update();
  MusicPlayer::Update();
  UpdateBattleTheme();
  UpdateNarrator();
}

void GameAudio::FadeOutAll() {
  if (!Active()) return;
  StopMusic(1.0f);
  StopAllSounds(1.0f);
}

void GameAudio::Drain() {
  if (!Active()) return;
  // The timer ends the streams on its own thread; a voice whose stream never ends
  // must not hang the quit.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainLimitMs);
  // Update must keep running in here, since the fades started by FadeOutAll advance through the
  // layers it drives. The steady clock keeps the limit unaffected by changes to the system time.
  while ((IsMusicPlaying() || AnyVoiceActive()) && std::chrono::steady_clock::now() < end) {
    Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Translates a database record into the source pool's description. It returns false for an id out
// of range or without a record, and then leaves out untouched.
bool GameAudio::DescribeSoundEffect(int32_t id, SoundEffectDescription& out) {
  if (id < 0 || id >= kSoundEffects) return false;
  const NameTwentyValueRecord* r = GetSoundEffectRecord(id);
  if (!r) return false;
  const int32_t samples[kCandidates] = {r->field12.Int(), r->field13.Int(), r->field14.Int(), r->field15.Int(),
                                        r->field16,       r->field17,       r->field18.Int(), r->field19.Int(),
                                        r->field20.Int(), r->field21.Int()};
  for (uint32_t i = 0; i < kCandidates; ++i) out.samples[i] = samples[i];
  out.probability = Clamp01(r->field11);
  // The record has a single volume, so both ends of the range get it and the effect has no random
  // variation in level.
  out.lowestVolume = out.highestVolume = r->field2.Float();
  out.loop = r->field4 != 0 ? 1 : 0;
  out.repeat = r->field6 != 0 ? 1 : 0;
  out.priority = r->field5.Int();
  out.shortestDelay = r->field7.Float();
  out.longestDelay = r->field8.Float();
  out.instanceLimit = r->field9;
  return true;
}

// Works out how one voice is heard. volume comes in as the voice's level and is scaled down, pan
// is overwritten only when the nearest point is in line of sight, and fade is set on each call. A
// path voice is heard from whichever point of its path lies closest to the listener, so it seems
// to move along as the listener does.
void GameAudio::ComputeHearing(const SoundVoice& voice, const Z_Vector& listener, const Z_Vector& direction,
                               const Z_Vector& up, float& volume, float& pan, float& fade) {
  const SoundPlayParams& params = voice.params;
  // The nearest point: of the path's segments when the voice has a path (the
  // first one found wins a tie), else its one point or its position.
  Z_Vector nearest = params.position;
  // Two points or more make segments. A single point cannot, so it is handled below, and a voice
  // without points falls back on its position.
  if (params.points && params.pointCount >= 2) {
    float best = 0.0f;
    for (uint32_t i = 0; i + 1 < params.pointCount; ++i) {
      Z_Vector candidate;
      ClosestPointOnSegment(Z_LineSegment(params.points[i], params.points[i + 1]), listener, candidate);
      const float distance = std::sqrt(Z_Vector::DistanceSquared(listener, candidate));
      if (i == 0 || distance < best) {
        best = distance;
        nearest = candidate;
      }
    }
  } else if (params.points && params.pointCount == 1) {
    nearest = params.points[0];
  }
  const float distance = std::sqrt(Z_Vector::DistanceSquared(listener, nearest));
  const float inner = params.innerDistance;
  const float outer = params.outerDistance;
  if (!gHooks->IsPositionInLOS(gHooks->LocalPlayerSlot(), nearest.x, nearest.y)) {
    // Unseen: silent, and the pan stays where it was.
    volume = 0.0f;
  } else {
    if (distance > outer) {
      volume = 0.0f;
    } else if (distance > inner) {
      // Linear falloff between the two distances: with inner 20 and outer 40, a sound at 30 keeps
      // half its volume. The divisor cannot be zero, because this branch needs inner < distance <=
      // outer.
      volume *= 1.0f - (distance - inner) / (outer - inner);
    }
    // The pan follows the side the sound lies on, on the ground plane of the
    // listener's view; its size is the perpendicular offset (with the height
    // difference) against the inner distance.
    Z_Vector ahead{direction.x, direction.y, 0.0f, 0.0f};
    // A view straight down has no ground direction of its own: the top of the
    // screen, where the camera's up vector points, is ahead then.
    const float viewSquared = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
    // The limit is on squares, so the fallback applies once the ground part is less than about one
    // ten-thousandth of the view's length. Comparing against viewSquared lets direction have any
    // length.
    if (!(ahead.x * ahead.x + ahead.y * ahead.y > kVerticalView * viewSquared)) ahead = {up.x, up.y, 0.0f, 0.0f};
    // Covers an up vector with no ground part either, so that NormalizeInPlace never gets a zero
    // vector.
    if (!(ahead.x * ahead.x + ahead.y * ahead.y > 0.0f)) ahead = {0.0f, 1.0f, 0.0f, 0.0f};
    ahead.NormalizeInPlace();
    Z_Vector toSound;
    Z_Vector::SetDifference(listener, nearest, toSound);
    const float along = Z_Vector::Dot(ahead, toSound);
    // Removes from toSound its part along the view, which leaves the perpendicular offset. ahead
    // has no height, so the whole height difference stays in the result. The sign of toSound does
    // not matter, as only the length is used.
    const Z_Vector offset{along * ahead.x - toSound.x, along * ahead.y - toSound.y, along * ahead.z - toSound.z, 0.0f};
    const float sideways = offset.Length();
    // With inner 20, an offset of 5 gives 0.25 and one of 20 or more gives full pan. An inner
    // distance of 0 takes the second branch, so nothing is divided by zero.
    pan = sideways < inner ? sideways / inner : 1.0f;
    // Compares listener and sound along the axis to the right of ahead. Looking along +y from the
    // origin, a sound at x = 5 gives 0 < 5 on that axis and keeps a positive pan, while one at x =
    // -5 turns negative.
    if (-ahead.y * listener.x + ahead.x * listener.y < -ahead.y * nearest.x + ahead.x * nearest.y) pan = -pan;
  }
  fade = 0.0f;
  // A fade is asked for only on a change: a virtual voice that became audible fades in, and a
  // playing or stopping one that became silent fades out. In the other cases fade stays 0.
  if (volume > 0.0f) {
    if (voice.state == SoundVoice::kVirtual) fade = kHearingFade;
  } else if (voice.state == SoundVoice::kPlaying || voice.state == SoundVoice::kStopping) {
    fade = kHearingFade;
  }
}

void GameAudio::LoadStoredVolumes() {
  ApplyStoredPair(u"MasterMute", u"MasterVolume", &GameAudio::MuteMaster, &GameAudio::SetMasterSystemVolume);
  // The lambda supplies the fade of 0, because ApplyStoredPair takes a mute function with just the
  // bool.
  ApplyStoredPair(u"SFXMute", u"SFXVolume", [](bool on) { GameAudio::MuteSoundEffects(on, 0.0f); },
                  &GameAudio::SetSoundEffectSystemVolume);
  ApplyStoredPair(u"MusicMute", u"MusicVolume", &GameAudio::MuteMusic, &GameAudio::SetMusicSystemVolume);
}

// Sound effects by id.

uint32_t GameAudio::PlaySound(int32_t id, float volume, float fadeIn) {
  // The id is checked here, before the source pool sees it, and 0 is returned for one out of
  // range. The two positioned variants below do the same.
  if (!Active() || id < 0 || id >= kSoundEffects) return 0;
  return SoundSourcePool::Play(id, std::isnan(volume) ? 0.0f : volume, fadeIn);
}

uint32_t GameAudio::PlaySoundAtPosition(int32_t id, const Z_Vector& position, float fadeIn, float volume, float inner,
                                        float outer) {
  if (!Active() || id < 0 || id >= kSoundEffects) return 0;
  return SoundSourcePool::PlayAtPosition(id, std::isnan(volume) ? 0.0f : volume, fadeIn, position, inner, outer);
}

uint32_t GameAudio::PlaySoundAlongPath(int32_t id, uint32_t pointCount, const Z_Vector* points, float fadeIn,
                                       float volume, float inner, float outer) {
  if (!Active() || id < 0 || id >= kSoundEffects) return 0;
  return SoundSourcePool::PlayAlongPath(id, std::isnan(volume) ? 0.0f : volume, fadeIn, pointCount, points, inner,
                                        outer);
}

void GameAudio::StopSound(uint32_t handle, float fade) {
  if (Active()) SoundSourcePool::Stop(handle, fade);
}
void GameAudio::PauseSound(uint32_t handle, float fade) {
  if (Active()) SoundSourcePool::Pause(handle, fade);
}
void GameAudio::ResumeSound(uint32_t handle, float fade) {
  if (Active()) SoundSourcePool::Resume(handle, fade);
}
void GameAudio::SetSoundPosition(uint32_t handle, const Z_Vector& position) {
  if (Active()) SoundSourcePool::SetPosition(handle, position);
}
void GameAudio::SetSoundVolume(uint32_t handle, float volume) {
  if (Active()) SoundSourcePool::SetVolume(handle, volume);
}

bool GameAudio::IsSoundPlaying(uint32_t handle) { return Active() && SoundSourcePool::IsPlaying(handle); }
bool GameAudio::IsSoundLooping(uint32_t handle) { return Active() && SoundSourcePool::IsLooping(handle); }

// Samples as voices.

uint32_t GameAudio::PlaySample(int32_t entry, int32_t priority, uint8_t loop, float volume, float pan, float fadeIn) {
  if (!Active()) return 0;
  return VoicePool::Play(VoiceParams(priority, loop, volume, pan), entry, gArchives.soundEffects, -1, -1, fadeIn,
                         false);
}

uint32_t GameAudio::PlaySpeechSample(int32_t entry, int32_t priority, uint8_t loop, float volume, float pan,
                                     float fadeIn) {
  if (!Active() || !speechEffectsEnabled) return 0;
  return VoicePool::Play(VoiceParams(priority, loop, volume, pan), entry, gArchives.speech, -1, -1, fadeIn, false);
}

uint32_t GameAudio::PlaySpeechSampleAtPosition(int32_t entry, int32_t priority, uint8_t loop, float volume,
                                               const Z_Vector& position, float inner, float outer, float fadeIn) {
  // Speech has its own switch besides Active(), so turning speech effects off leaves ordinary
  // samples and narration playing. It is tested at the start of a line and does not stop one
  // already speaking.
  if (!Active() || !speechEffectsEnabled) return 0;
  SoundPlayParams p = VoiceParams(priority, loop, volume, 0.0f);
  p.position = position;
  p.innerDistance = inner;
  p.outerDistance = outer;
  return VoicePool::Play(p, entry, gArchives.speech, -1, -1, fadeIn, true);
}

void GameAudio::StopVoice(uint32_t handle, float fade) {
  if (Active()) VoicePool::StopVoice(handle, fade);
}
void GameAudio::SetVoiceVolume(uint32_t handle, float volume) {
  if (Active()) VoicePool::SetVoiceVolume(handle, Sane(volume), 0.0f, true);
}
bool GameAudio::IsVoicePlaying(uint32_t handle) { return Active() && VoicePool::IsVoicePlaying(handle); }
bool GameAudio::AnyVoiceActive() { return Active() && VoicePool::AnyVoiceActive(); }
void GameAudio::StopAllSounds(float fade) {
  if (Active()) VoicePool::StopAll(fade);
}
void GameAudio::PauseAllSounds(float fade) {
  if (Active()) VoicePool::PauseAll(fade);
}
void GameAudio::ResumeAllSounds(float fade) {
  if (Active()) VoicePool::ResumeAll(fade);
}

// Streams.

uint32_t GameAudio::PlayStream(int32_t entry, Z_Archive* archive, int32_t priority, uint8_t loop, float volume,
                               void (*callback)(uint32_t, void*), void* data) {
  if (!Active()) return 0;
  SoundPlayParams p = VoiceParams(priority, loop, volume, 0.0f);
  return SoundStreamMixer::PlayEntry(p, entry, archive, callback, data, 0.0f, 0.0f);
}
void GameAudio::StopStream(uint32_t handle, float fade) {
  if (Active()) SoundStreamMixer::Stop(handle, fade);
}
float GameAudio::GetStreamLength(int32_t entry, Z_Archive* archive) {
  // Tests initialised instead of Active(), as a length can be asked for without playing anything.
  if (!initialised) return 0.0f;
  return SoundStreamMixer::GetEntryLength(entry, archive);
}

void GameAudio::SetListenerPosition(const Z_Vector& position) {
  if (Active()) VoicePool::SetListenerPosition(position);
}
void GameAudio::SetListenerOrientation(const Z_Vector& direction, const Z_Vector& second) {
  if (Active()) VoicePool::SetListenerOrientation(direction, second);
}

// System volumes.

void GameAudio::SetMasterSystemVolume(float volume, float fade) {
  if (Active()) SoundStreamMixer::SetMasterVolume(Sane(volume), fade);
}
float GameAudio::GetMasterSystemVolume() { return Active() ? SoundStreamMixer::GetMasterVolume() : 0.0f; }
void GameAudio::MuteMaster(bool on) {
  if (Active()) SoundStreamMixer::MuteMaster(on);
}
void GameAudio::SetSoundEffectSystemVolume(float volume, float fade) {
  if (Active()) VoicePool::SetSoundEffectVolume(Sane(volume), fade);
}
float GameAudio::GetSoundEffectSystemVolume() { return Active() ? VoicePool::GetSoundEffectVolume() : 0.0f; }
void GameAudio::MuteSoundEffects(bool on, float fade) {
  if (!Active()) return;
  gEffectsMuted = on ? 1 : 0;
  VoicePool::MuteSoundEffects(on, fade);
}
bool GameAudio::IsSoundEffectsMuted() { return Active() && gEffectsMuted; }
void GameAudio::SetMusicSystemVolume(float volume, float fade) {
  if (Active()) MusicPlayer::SetSystemVolume(Sane(volume), fade);
}
float GameAudio::GetMusicSystemVolume() { return Active() ? MusicPlayer::GetSystemVolume() : 0.0f; }
void GameAudio::MuteMusic(bool on) {
  if (Active()) MusicPlayer::Mute(on, 0.0f);
}

// Music.

void GameAudio::StartMusic(float volume, float fade) {
  if (Active()) MusicPlayer::Start(Sane(volume), fade);
}
void GameAudio::StopMusic(float fade) {
  if (Active()) MusicPlayer::Stop(fade);
}
void GameAudio::PauseMusic(float fade) {
  if (Active()) MusicPlayer::Pause(fade);
}
void GameAudio::UnpauseMusic(float fade) {
  if (Active()) MusicPlayer::Unpause(fade);
}
void GameAudio::ChangeMusicTheme(int32_t theme, bool immediately) {
  if (Active()) MusicPlayer::ChangeTheme(theme, immediately ? 0.0f : 10.0f);
}
void GameAudio::SetMusicVolume(float volume, float fade) {
  if (Active()) MusicPlayer::SetVolume(Sane(volume), fade);
}
void GameAudio::SetMusicThemeVolume(int32_t theme, float volume) {
  if (Active()) MusicPlayer::SetThemeVolume(theme, Sane(volume));
}
void GameAudio::ClearMusicPlaylist() {
  if (Active()) MusicPlayer::ClearPlaylist();
}
void GameAudio::AddToMusicPlaylist(int32_t piece) {
  if (Active()) MusicPlayer::AddToPlaylist(piece);
}
void GameAudio::NextMusicInPlaylist() {
  if (Active()) MusicPlayer::Next();
}
bool GameAudio::IsMusicShuffled() { return Active() && MusicPlayer::IsShuffled(); }
void GameAudio::SetMusicShuffle(bool on) {
  if (Active()) MusicPlayer::SetShuffle(on);
}
bool GameAudio::IsMusicPlaying() { return Active() && MusicPlayer::IsPlaying(); }

// Speech effects and narration.

void GameAudio::BuildSpeechEventTable() {
  // Clears all the tables first, so the build can be repeated and no row from an earlier one
  // survives.
  for (auto& unit : gSpeechTable) {
    for (int32_t& row : unit) row = -1;
  }
  for (SpeechVoiceSet& set : gVoiceSets) set = SpeechVoiceSet{};
  for (SpeechEventType& type : gEventTypes) type = SpeechEventType{};
  for (int32_t r = 0; r < kSpeechRows; ++r) {
    const TwentyFiveValueRecord* rec = GetSpeechEffectRecord(r);
    // The first missing record ends the table, whereas a record marked not present is merely
    // passed over.
    if (!rec) break;
    if (!rec->present) continue;
    const int32_t unit = rec->field1.Int();
    const int32_t event = rec->field2.Int();
    // The tables have no room for a row outside them: it is not spoken.
    if (unit < 0 || unit >= kUnitTypes || event < 0 || event >= kSpeechEvents) continue;
    // When two rows name the same unit type and event, the later one wins.
    gSpeechTable[unit][event] = r;
    SpeechVoiceSet& set = gVoiceSets[r];
    set.lowestVolume = rec->field3.Float();
    set.highestVolume = rec->field4.Float();
    set.chance = rec->field5.Float();
    // Candidates up to the first without a sample or weight; summed in 64 bits,
    // so that large weights cannot wrap.
    int64_t running[kCandidates] = {};
    int64_t total = 0;
    uint32_t n = 0;
    for (; n < kCandidates; ++n) {
      const int32_t sample = rec->entryWeightPairs[2 * n].Int();
      const int32_t weight = rec->entryWeightPairs[2 * n + 1].Int();
      // This check also keeps total above zero whenever n is, so the division below is never by
      // zero.
      if (sample == -1 || weight < 1) break;
      total += weight;
      running[n] = total;
      set.samples[n] = sample;
    }
    for (uint32_t k = 0; k < n; ++k) {
      // Weights 1 and 3 give running sums 1 and 4 and shares 0.25 and 1.0. The last share is total
      // divided by itself, exactly 1, so a draw up to 1 always finds a candidate.
      set.cumulative[k] = static_cast<float>(static_cast<double>(running[k]) / static_cast<double>(total));
    }
    set.count = n;
  }
  for (int32_t e = 0; e < kSpeechEvents; ++e) {
    const TwoValueRecord* rec = GetSpeechEventTypeRecord(e);
    if (!rec || !rec->present) continue;
    const int32_t slot = rec->value1.Int();
    // A slot past the 32 there are is no slot.
    gEventTypes[e].exclusiveSlot = slot < kExclusiveSlots ? slot : -1;
    gEventTypes[e].priority = rec->value2.Int();
  }
  for (uint32_t& h : gExclusive) h = 0;
}

// Picks and plays one line for an event and unit type, returning 0 when nothing is spoken. force
// skips the chance draw, but not the exclusive slot or the need for a row with candidates. A null
// position plays the line without a place in the world.
uint32_t GameAudio::PlaySpeech(int32_t event, int32_t unitType, const Z_Vector* position, bool force, float volume) {
  if (!Active() || event < 0 || event >= kSpeechEvents || unitType < 0 || unitType >= kUnitTypes) return 0;
  const int32_t slot = gEventTypes[event].exclusiveSlot;
  // While the slot's last voice still plays, the new line is dropped, not queued. Once that voice
  // has ended, the stale handle is cleared and the slot is free.
  if (slot >= 0) {
    if (gExclusive[slot] != 0) {
      if (IsVoicePlaying(gExclusive[slot])) return 0;
      gExclusive[slot] = 0;
    }
  }
  const int32_t row = gSpeechTable[unitType][event];
  if (row == -1) return 0;
  SpeechVoiceSet& set = gVoiceSets[row];
  // Speech follows the local player's selections and keys, which differ between
  // machines: its draws come from the sound generator, never the synchronised one.
  if (!force && SoundRandomRange(0.0f, 1.0f) > set.chance) return 0;
  // Takes the first candidate whose share reaches the draw: with shares 0.25 and 1.0, a draw of
  // 0.2 picks the first and 0.6 the second.
  const float y = SoundRandomRange(0.0f, 1.0f);
  int32_t sample = -1;
  uint32_t k = 0;
  for (; k < set.count; ++k) {
    if (set.cumulative[k] >= y) break;
  }
  // Reached with an empty set, whose row exists but has no usable candidate.
  if (k == set.count) return 0;
  sample = set.samples[k];
  if (sample == -1) return 0;
  if (std::isnan(volume)) volume = 0.0f;
  // A negative volume asks for the set's own level; zero or more is used as given.
  if (volume < 0.0f) {
    if (set.lowestVolume == set.highestVolume) {
      volume = set.lowestVolume;
    } else {
      // The swap changes the stored set, so it is done at most once per build, and the range then
      // goes to the generator in ascending order.
      if (set.lowestVolume > set.highestVolume) std::swap(set.lowestVolume, set.highestVolume);
      volume = SoundRandomRange(set.lowestVolume, set.highestVolume);
    }
  }
  const int32_t priority = gEventTypes[event].priority;
  const uint32_t handle = position ? PlaySpeechSampleAtPosition(sample, priority, 0, volume, *position, 20.0f, 40.0f, 0.0f)
                                   : PlaySpeechSample(sample, priority, 0, volume, 0.0f, 0.0f);
  // A line that failed to start stores 0, which leaves the slot free.
  if (slot >= 0) gExclusive[slot] = handle;
  return handle;
}

uint32_t GameAudio::PlaySpeechEvent(int32_t event, int32_t unitType, bool force, float volume) {
  return PlaySpeech(event, unitType, nullptr, force, volume);
}

uint32_t GameAudio::PlaySpeechEventAtPosition(int32_t event, int32_t unitType, const Z_Vector& position, bool force,
                                              float volume) {
  return PlaySpeech(event, unitType, &position, force, volume);
}

// Starts a narration, or queues it while another is speaking. The return value is the new voice's
// handle, so a queued line returns 0 just like a refused one.
uint32_t GameAudio::PlayNarration(int32_t sample, bool queue, bool noDuplicates) {
  if (!Active() || !gNarratorEnabled) return 0;
  if (gNarration != 0 && IsVoicePlaying(gNarration)) {
    if (!queue || gNarrationCount == kNarrationQueue) return 0;
    if (noDuplicates) {
      // Duplicates are looked for both in the line now playing and in those waiting. A line that
      // finished earlier may be queued again.
      if (sample == gLastNarration) return 0;
      for (uint32_t i = 0; i < gNarrationCount; ++i) {
        if (gNarrationQueue[i] == static_cast<uint32_t>(sample)) return 0;
      }
    }
    // The sample number is stored as unsigned and cast back in UpdateNarrator, so a negative value
    // would survive the round trip.
    gNarrationQueue[gNarrationCount++] = static_cast<uint32_t>(sample);
    return 0;
  }
  SoundPlayParams p = VoiceParams(75, 0, 1.0f, 0.0f);
  gLastNarration = sample;
  gNarration = VoicePool::Play(p, sample, gArchives.speech, -1, -1, 0.0f, false);
  return gNarration;
}

void GameAudio::EnableNarratorEvents(bool on) {
  if (!Active() || (gNarratorEnabled != 0) == on) return;
  gNarratorEnabled = on ? 1 : 0;
  // Fades out the line being spoken and forgets its handle, and with that handle at 0
  // UpdateNarrator starts nothing more until PlayNarration is called again.
  if (!on && gNarration != 0) {
    StopVoice(gNarration, 0.5f);
    gNarration = 0;
  }
}

void GameAudio::UpdateNarrator() {
  if (!Active() || !gNarratorEnabled || gNarrationCount == 0 || gNarration == 0 || IsVoicePlaying(gNarration)) return;
  // The first line leaves the queue before it is played, which keeps the queue in order of
  // arrival. As nothing is speaking at this point, PlayNarration goes straight to starting the
  // voice.
  const int32_t sample = static_cast<int32_t>(gNarrationQueue[0]);
  for (uint32_t i = 1; i < gNarrationCount; ++i) gNarrationQueue[i - 1] = gNarrationQueue[i];
  --gNarrationCount;
  PlayNarration(sample, false, false);
}

// Lets a caller inspect one speech row. Both arrays need room for kCandidates entries, as unused
// ones are filled with -1 and 0. The weights are cumulative shares, not the record's own weights.
// A row out of range returns 0 and writes nothing.
uint32_t GameAudio::SpeechCandidates(int32_t row, int32_t* samples, float* weights, float* lowest, float* highest) {
  if (row < 0 || row >= kSpeechRows) return 0;
  const SpeechVoiceSet& set = gVoiceSets[row];
  for (uint32_t k = 0; k < kCandidates; ++k) {
    samples[k] = k < set.count ? set.samples[k] : -1;
    weights[k] = k < set.count ? set.cumulative[k] : 0.0f;
  }
  *lowest = set.lowestVolume;
  *highest = set.highestVolume;
  return set.count;
}

uint32_t GameAudio::NarrationQueueLength() { return gNarrationCount; }

// The battle theme and the map's sound emitters.

void GameAudio::InstallHooks(GameAudioHooks* hooks) {
  // The pointer is kept, not owned, so the hooks must stay alive until others or null are
  // installed. Forgetting the last theme asked for makes the first request under the new hooks
  // show in the trace.
  gHooks = hooks ? hooks : &gNoBattle;
  gThemeAsked = -1;
}

// Four fighting units bring the battle theme and none brings back the calm one. With one to three
// the theme is left as it is, so the music does not flip back and forth as single units join or
// leave a fight.
void GameAudio::UpdateBattleTheme() {
  if (!enabled || !automaticMusicTheme) return;
  const int32_t slot = gHooks->LocalPlayerSlot();
  if (slot == -1) return;
  GameAudioHooks::UnitWalk walk;
  int32_t order = -1;
  uint32_t fighting = 0;
  while (gHooks->NextPlayerUnit(slot, walk, order)) {
    if (order < kFirstFightingOrder || order > kLastFightingOrder) continue;
    // The walk ends at the fourth fighting unit, since further ones cannot change the answer.
    if (++fighting == kFightingUnitsForBattleTheme) {
      AskForTheme(2);
      return;
    }
  }
  if (fighting == 0) AskForTheme(1);
}

// The request is passed on at each call, also when the theme is unchanged; only the trace line is
// limited to changes.
void GameAudio::AskForTheme(int32_t theme) {
  ChangeMusicTheme(theme, false);
  if (theme == gThemeAsked) return;
  gThemeAsked = theme;
  gHooks->Trace("battle music", theme == 2 ? "the battle theme" : "the calm theme");
}

// Builds the emitter list from the map's records but starts no sound; that is left to
// StartEnabledMapSounds and the enable calls. Any earlier list is silenced and dropped first, so
// calling it again does not double the emitters.
void GameAudio::StartMapSounds() {
  if (!Active()) return;
  StopMapSounds();
  GameAudioHooks& hooks = *gHooks;
  if (!hooks.MapSoundsEnabled()) {
    hooks.Trace("map sounds", "off: 0 emitters");
    return;
  }
  uint32_t available = 0;
  const Z_Vector* mapPoints = hooks.MapSoundPoints(available);
  if (!mapPoints) available = 0;
  const uint32_t count = hooks.MapSoundCount();
  uint32_t skipped = 0;
  // Each record takes the next run of the shared list, also one that is skipped,
  // so that one bad record does not move the others' points.
  uint64_t next = 0;
  for (uint32_t i = 0; i < count; ++i) {
    GameAudioHooks::MapSoundRecord r;
    if (!hooks.GetMapSound(i, r)) {
      ++skipped;
      continue;
    }
    // Kept in 64 bits so that large counts cannot wrap past the check. With 10 points and runs of
    // 4, 8 and 1, the first takes points 0 to 3, the second would end at 12 and is skipped, and so
    // is the third, which would end at 13.
    const uint64_t first = next;
    next += r.pointCount;
    // The counts come from the map: a run past the list has no points to be
    // heard from, and neither has an empty one. A volume or distance that is no
    // number would carry into every voice's volume.
    if (r.pointCount == 0 || next > available || !std::isfinite(r.volume) || !std::isfinite(r.innerDistance) ||
        !std::isfinite(r.outerDistance)) {
      ++skipped;
      continue;
    }
    MapSoundEmitter e;
    // The nothrow form turns a failed allocation, possible with a large count from the map, into
    // one skipped emitter.
    e.points.reset(new (std::nothrow) Z_Vector[r.pointCount]);
    if (!e.points) {
      ++skipped;
      continue;
    }
    for (uint32_t k = 0; k < r.pointCount; ++k) {
      // The points are copied because the height offset belongs to this record alone and must not
      // alter the shared list.
      e.points[k] = mapPoints[first + k];
      e.points[k].z += r.heightOffset;
    }
    e.key = r.key;
    e.effect = r.effect;
    e.pointCount = r.pointCount;
    e.volume = r.volume;
    e.innerDistance = r.innerDistance;
    e.outerDistance = r.outerDistance;
    gEmitters.push_back(std::move(e));
  }
  char text[64];
  std::snprintf(text, sizeof text, "%u emitters, %u skipped", static_cast<unsigned>(gEmitters.size()),
                static_cast<unsigned>(skipped));
  hooks.Trace("map sounds", text);
}

void GameAudio::StopMapSounds() {
  if (!Active()) return;
  SilenceMapSounds();
  gEmitters.clear();
}

void GameAudio::SilenceMapSounds() {
  if (!Active()) return;
  for (MapSoundEmitter& e : gEmitters) {
    // An emitter with handle 0 has no voice, so there is nothing to stop or detach. Clearing the
    // handle afterwards makes a second call harmless.
    if (e.handle == 0) continue;
    SoundSourcePool::Stop(e.handle, 0.0f);
    // The stopped voice still fades out over the next updates: it must not read
    // the points once the list is freed.
    SoundSourcePool::DetachPath(e.handle);
    e.handle = 0;
  }
}

// Acts on the first emitter with the key and stops there; an unknown key does nothing.
void GameAudio::EnableMapSound(uint32_t key, bool enable, float fade) {
  if (!Active()) return;
  for (MapSoundEmitter& e : gEmitters) {
    if (e.key != key) continue;
    e.Enable(enable, fade);
    return;
  }
}

void GameAudio::EnableAllMapSounds(bool enable, float fade) {
  if (!Active()) return;
  for (MapSoundEmitter& e : gEmitters) e.Enable(enable, fade);
}

// Starts the emitters not switched off, whereas EnableAllMapSounds(true) goes through all of them,
// switched off or not.
void GameAudio::StartEnabledMapSounds(float fade) {
  if (!Active()) return;
  for (MapSoundEmitter& e : gEmitters)
    if (!e.disabled) e.Enable(true, fade);
}

namespace {

// Holds a saved state between ParseState and RestoreState, so a save can be read to its end before
// anything audible changes.
struct ParsedAudio {
  std::vector<std::pair<uint32_t, uint8_t>> entries;  // key, switched off
  bool hasSpeech = false;
  uint8_t speech = 0;
};
ParsedAudio& Parsed() {
  static ParsedAudio parsed;
  return parsed;
}

// One entry: the key and the switched-off byte.
constexpr uint64_t kEntryBytes = 5;

}  // namespace

// Written and read also with sound disabled (the list is empty then), so that a
// saved game made without sound loads with it and the other way round.
void GameAudio::SaveState(Z_ByteWriter& out) {
  // The layout is a 32-bit count, five bytes per emitter and one byte for the speech switch: three
  // emitters take 4 + 15 + 1 = 20 bytes. ParseState must read the same order.
  out.WriteU32(static_cast<uint32_t>(gEmitters.size()));
  for (const MapSoundEmitter& e : gEmitters) {
    out.WriteU32(e.key);
    out.WriteU8(e.disabled ? 1 : 0);
  }
  out.WriteU8(speechEffectsEnabled ? 1 : 0);
}

// Reads into the parsed record and leaves the running audio alone. hasSpeechFlag is false for data
// that ends after the entries. After a false return the record may hold part of the entries, so
// RestoreState should follow a true one only.
bool GameAudio::ParseState(Z_ByteReader& in, bool hasSpeechFlag) {
  ParsedAudio& p = Parsed();
  p = ParsedAudio{};
  uint32_t count = 0;
  // The count comes from the save, so it is checked against the bytes left before reserve
  // allocates memory for it.
  if (!in.ReadU32(count) || !in.CanRead(count, kEntryBytes)) return false;
  p.entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t key = 0;
    uint8_t off = 0;
    if (!in.ReadU32(key) || !in.ReadU8(off)) return false;
    p.entries.emplace_back(key, off);
  }
  p.hasSpeech = hasSpeechFlag;
  return !hasSpeechFlag || in.ReadU8(p.speech);
}

// Entries are matched to emitters by key, so StartMapSounds must have built the list beforehand;
// keys the map no longer has are ignored. The parsed state remains until DiscardParsedState or the
// next ParseState.
void GameAudio::RestoreState() {
  const ParsedAudio& p = Parsed();
  for (const auto& [key, off] : p.entries) EnableMapSound(key, off == 0, 0.0f);
  if (p.hasSpeech) speechEffectsEnabled = p.speech != 0 ? 1 : 0;
}

void GameAudio::DiscardParsedState() { Parsed() = ParsedAudio{}; }

uint32_t GameAudio::MapSoundCount() { return static_cast<uint32_t>(gEmitters.size()); }

// The pointer leads into the emitter list and is valid until StartMapSounds, StopMapSounds or
// Shutdown changes it. An index past the end gives null.
const MapSoundEmitter* GameAudio::MapSoundAt(uint32_t index) {
  return index < gEmitters.size() ? &gEmitters[index] : nullptr;
}
