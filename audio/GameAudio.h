#pragma once
#include <cstdint>

#include "audio/SoundEffectDescription.h"

class GameAudioHooks;
class Z_Archive;
class Z_ByteReader;
class Z_ByteWriter;
class Z_File;
struct MapSoundEmitter;
struct SoundDeviceConfig;
struct SoundVoice;
struct Z_Vector;

// The one object through which the game makes sound. It starts the audio layers
// in order and stops them in reverse, runs them once per battle frame and turns
// game requests (sound effect ids, samples, speech events of unit types,
// narration, music, volume sliders) into calls on the layers. With sound disabled
// every layer still starts, but every other operation does nothing and returns
// 0, false or 0.0.
//
// Main thread, except the battle loader's worker thread, which sets volumes,
// stops the music, polls IsMusicPlaying and builds and starts the map's sound
// emitters while no battle frame runs. The facade takes no lock: the layers lock
// themselves.
class GameAudio {
 public:
  static constexpr int32_t kSoundEffects = 417;
  static constexpr int32_t kSpeechRows = 764;
  static constexpr int32_t kUnitTypes = 85;
  static constexpr int32_t kSpeechEvents = 20;
  static constexpr int32_t kExclusiveSlots = 32;
  static constexpr uint32_t kNarrationQueue = 4;
  // The longest Drain waits for the last voices.
  static constexpr uint32_t kDrainLimitMs = 5000;

  // The archives the sounds are entries of; they must outlive the facade.
  struct Archives {
    Z_Archive* soundEffects = nullptr;
    Z_Archive* speech = nullptr;
    Z_Archive* dialogue = nullptr;
    Z_Archive* music = nullptr;
  };

  // Starts every layer; false when the device or the stream timer cannot be had
  // (start-up fails). Reads the stored volumes.
  static bool Init(const Archives& archives);
  // Without archives: nothing can be played from them.
  static bool Init();
  // The record the device and the streams start with: a 40 ms stream timer at
  // 5 ms resolution, 16 mono and 8 stereo streams of 16-bit 44100 Hz (no window).
  static SoundDeviceConfig StreamConfig();
  static void Shutdown();
  static bool IsInitialised() { return initialised != 0; }
  // Once per battle frame.
  static void Update();
  // On quit: the music and every voice fade out over a second; Drain then runs the
  // layers until they have (at most kDrainLimitMs).
  static void FadeOutAll();
  static void Drain();

  // How a sound effect id plays, from its record; false for an id outside 0..416.
  static bool DescribeSoundEffect(int32_t id, SoundEffectDescription& out);
  // How loud and where a positional voice is heard from the listener.
  static void ComputeHearing(const SoundVoice& voice, const Z_Vector& listener, const Z_Vector& direction,
                             const Z_Vector& up, float& volume, float& pan, float& fade);
  // The system volumes and mutes the user stored, applied at once.
  static void LoadStoredVolumes();

  // Sound effects by id; a volume below 0 asks for the effect's own.
  static uint32_t PlaySound(int32_t id, float volume, float fadeIn);
  static uint32_t PlaySoundAtPosition(int32_t id, const Z_Vector& position, float fadeIn, float volume, float inner,
                                      float outer);
  static uint32_t PlaySoundAlongPath(int32_t id, uint32_t pointCount, const Z_Vector* points, float fadeIn,
                                     float volume, float inner, float outer);
  static void StopSound(uint32_t handle, float fade);
  static void PauseSound(uint32_t handle, float fade);
  static void ResumeSound(uint32_t handle, float fade);
  static void SetSoundPosition(uint32_t handle, const Z_Vector& position);
  static void SetSoundVolume(uint32_t handle, float volume);
  static bool IsSoundPlaying(uint32_t handle);
  static bool IsSoundLooping(uint32_t handle);

  // Samples as voices, without instance limit.
  static uint32_t PlaySample(int32_t entry, int32_t priority, uint8_t loop, float volume, float pan, float fadeIn);
  static uint32_t PlaySpeechSample(int32_t entry, int32_t priority, uint8_t loop, float volume, float pan,
                                   float fadeIn);
  static uint32_t PlaySpeechSampleAtPosition(int32_t entry, int32_t priority, uint8_t loop, float volume,
                                             const Z_Vector& position, float inner, float outer, float fadeIn);
  static void StopVoice(uint32_t handle, float fade);
  static void SetVoiceVolume(uint32_t handle, float volume);
  static bool IsVoicePlaying(uint32_t handle);
  static bool AnyVoiceActive();
  static void StopAllSounds(float fade);
  static void PauseAllSounds(float fade);
  static void ResumeAllSounds(float fade);

  // Streams, for the dialogue lines.
  static uint32_t PlayStream(int32_t entry, Z_Archive* archive, int32_t priority, uint8_t loop, float volume,
                             void (*callback)(uint32_t, void*), void* data);
  static void StopStream(uint32_t handle, float fade);
  static float GetStreamLength(int32_t entry, Z_Archive* archive);

  static void SetListenerPosition(const Z_Vector& position);
  static void SetListenerOrientation(const Z_Vector& direction, const Z_Vector& second);

  // System volumes: clamped to 0..1 (NaN is 0); a mute remembers the volume it
  // silenced; the getters return the volume the user set, also while muted.
  static void SetMasterSystemVolume(float volume, float fade);
  static float GetMasterSystemVolume();
  static void MuteMaster(bool on);
  static void SetSoundEffectSystemVolume(float volume, float fade);
  static float GetSoundEffectSystemVolume();
  static void MuteSoundEffects(bool on, float fade);
  static bool IsSoundEffectsMuted();
  static void SetMusicSystemVolume(float volume, float fade);
  static float GetMusicSystemVolume();
  static void MuteMusic(bool on);

  // Music, forwarded to the music player.
  static void StartMusic(float volume, float fade);
  static void StopMusic(float fade);
  static void PauseMusic(float fade);
  static void UnpauseMusic(float fade);
  // At once, or after 10 seconds.
  static void ChangeMusicTheme(int32_t theme, bool immediately);
  static void SetMusicVolume(float volume, float fade);
  static void SetMusicThemeVolume(int32_t theme, float volume);
  static void ClearMusicPlaylist();
  static void AddToMusicPlaylist(int32_t piece);
  static void NextMusicInPlaylist();
  static bool IsMusicShuffled();
  static void SetMusicShuffle(bool on);
  static bool IsMusicPlaying();

  // Speech effects of unit types and the narrator.
  static uint32_t PlaySpeechEvent(int32_t event, int32_t unitType, bool force, float volume);
  static uint32_t PlaySpeechEventAtPosition(int32_t event, int32_t unitType, const Z_Vector& position, bool force,
                                            float volume);
  static uint32_t PlayNarration(int32_t sample, bool queue, bool noDuplicates);
  static void EnableNarratorEvents(bool on);
  static void UpdateNarrator();
  static void BuildSpeechEventTable();

  // What the audio asks of the game (fog, units, the map); null puts back the
  // defaults that answer "no battle".
  static void InstallHooks(GameAudioHooks* hooks);

  // Once per battle frame: four or more of the local player's units fighting
  // ask for the battle theme, none for the calm one.
  static void UpdateBattleTheme();
  // The loaded map's emitters, built from its records (nothing starts here).
  static void StartMapSounds();
  // Silences the emitters, then frees them.
  static void StopMapSounds();
  static void SilenceMapSounds();
  // The first emitter with the key; an unknown key is ignored.
  static void EnableMapSound(uint32_t key, bool enable, float fade);
  static void EnableAllMapSounds(bool enable, float fade);
  // A loaded battle's start: every emitter the saved game left on starts with
  // the fade; a switched-off one stays silent.
  static void StartEnabledMapSounds(float fade);
  // Which emitters are switched off, and whether speech effects are enabled:
  // the audio's part of a saved game. ParseState reads the record into
  // scratch (the speech byte only when the file carries it), false on a short
  // record; RestoreState switches each entry's emitter (an unknown key is
  // ignored) without a fade and takes the speech byte.
  static void SaveState(Z_ByteWriter& out);
  static bool ParseState(Z_ByteReader& in, bool hasSpeechFlag);
  static void RestoreState();
  static void DiscardParsedState();
  // Tests: the emitters as built.
  static uint32_t MapSoundCount();
  static const MapSoundEmitter* MapSoundAt(uint32_t index);

  // Tests: a voice set's candidates (samples and cumulative weights, 10 each) and
  // its volume range; the count, 0 for a row without a set.
  static uint32_t SpeechCandidates(int32_t row, int32_t* samples, float* weights, float* lowest, float* highest);
  static uint32_t NarrationQueueLength();

  // Tests: each start-up and shutdown step by name, when set.
  static void (*stepHook)(const char* step);

  static uint8_t enabled;  // "sound enabled", cleared by the "NoSound" option
  static uint8_t initialised;
  static uint8_t automaticMusicTheme;
  static uint8_t speechEffectsEnabled;

 private:
  static bool Active() { return initialised && enabled; }
  static uint32_t PlaySpeech(int32_t event, int32_t unitType, const Z_Vector* position, bool force, float volume);
  // The theme change the fighting asks for; traced when it differs from the last.
  static void AskForTheme(int32_t theme);
};
