// The music, sound-effect, unit-speech and system-volume exports. They only
// forward to the audio facade, which stays silent while audio is off; none
// suspends the script, and no script may branch on what they answer (a silent
// machine answers 0 where another plays).
#include <string>
#include <vector>

#include "audio/DialogueSpeech.h"
#include "audio/GameAudio.h"
#include "audio/MusicPlayer.h"
#include "script/ScriptManager.h"
#include "script/exports/ScriptArgs.h"
#include "script/exports/ScriptExportMethods.h"
#include "script/exports/ScriptPresentationExports.h"
#include "units/Unit.h"

namespace {

// The check goes through the export's own ScriptArgs, so the same test serves both the
// single-piece exports and the playlist loop.
bool PieceArg(ScriptArgs& args, int32_t piece) { return args.InRange(piece, MusicPlayer::kPieces, "music piece"); }
bool ThemeArg(ScriptArgs& args, int32_t theme) { return args.InRange(theme, MusicPlayer::kThemes, "music theme"); }

// A call from the script with a finite fade time, made non-negative.
bool Fade(ScriptArgs& args, float& fade) {
  // A NaN would pass through FadeTime unchanged, because NaN < 0 is false, so the finite test has
  // to come first.
  if (!args.Finite(fade, "fade time")) return false;
  fade = script_exports::FadeTime(fade);
  return true;
}

// A finite volume, clamped, and a fade time.
bool VolumeAndFade(ScriptArgs& args, float& volume, float& fade) {
  // Both values are tested before the volume is clamped. A bad volume short-circuits the test, and
  // the fade is then not looked at.
  if (!args.Finite(volume, "volume") || !Fade(args, fade)) return false;
  volume = script_exports::ClampedVolume(volume);
  return true;
}

// Runs fn at once, inside the export's call, and only when the handle has a caller. It returns
// nothing, so exports that answer a value make the Caller test themselves.
template <typename Fn>
void Called(const char* name, uint32_t handle, Fn fn) {
  if (ScriptArgs(name).Caller(handle)) fn();
}

// The fade is a by-value copy that Fade corrects, and fn must use the value it is handed rather
// than capture the raw one: a script's -2 arrives as 0.
template <typename Fn>
void WithFade(const char* name, uint32_t handle, float fade, Fn fn) {
  ScriptArgs args(name);
  if (args.Caller(handle) && Fade(args, fade)) fn(fade);
}

// Like WithFade, but fn gets both corrected values: volume 1.5 with fade -2 arrives as 1 and 0. If
// either is not finite, fn does not run.
template <typename Fn>
void WithVolume(const char* name, uint32_t handle, float volume, float fade, Fn fn) {
  ScriptArgs args(name);
  if (args.Caller(handle) && VolumeAndFade(args, volume, fade)) fn(volume, fade);
}

// Audio is up and not switched off: only then do the theme locks change.
bool AudioAvailable() { return GameAudio::IsInitialised() && GameAudio::enabled; }

bool SpeechEventArg(ScriptArgs& args, int32_t event) {
  return args.InRange(event, GameAudio::kSpeechEvents, "speech event");
}

}  // namespace

namespace script_exports {

// For example -0.25 gives 0, 1.5 gives 1 and 0.4 stays 0.4. NaN fails both comparisons and would
// come back as NaN, which is why the exports test Finite before they call this.
float ClampedVolume(float volume) { return volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume); }

// There is no upper limit: 90 stays 90, and only values below 0 are changed.
float FadeTime(float seconds) { return seconds < 0.0f ? 0.0f : seconds; }

// The reference to an array of ten fixes the size at compile time. For example {4, -1, 7, 7, -1,
// ...} with the rest -1 gives {4, 7, 7}: gaps close up, the order holds and duplicates stay.
std::vector<int32_t> PlaylistPieces(const int32_t (&pieces)[10]) {
  std::vector<int32_t> out{pieces[0]};
  // Starts at 1 because slot 0 is already in the list, even when it is -1. The result is therefore
  // never empty, and the first slot is left for the caller's piece check to judge.
  for (int32_t i = 1; i < 10; ++i)
    if (pieces[i] != -1) out.push_back(pieces[i]);
  return out;
}

// ---- music ----

void MusicSetMusicPlayList(uint32_t handle, bool playlist, int32_t p0, int32_t p1, int32_t p2, int32_t p3, int32_t p4,
                           int32_t p5, int32_t p6, int32_t p7, int32_t p8, int32_t p9) {
  ScriptArgs args("MusicSetMusicPlayList");
  if (!args.Caller(handle)) return;
  const int32_t given[10] = {p0, p1, p2, p3, p4, p5, p6, p7, p8, p9};
  const std::vector<int32_t> pieces = PlaylistPieces(given);
  // A bad piece refuses the whole list: the playlist stays as it was.
  for (int32_t piece : pieces)
    if (!PieceArg(args, piece)) return;
  // Reached only when the whole list has passed, so the old playlist is not cleared for a list
  // that is then refused. The flag named playlist is what switches shuffle.
  GameAudio::ClearMusicPlaylist();
  for (int32_t piece : pieces) GameAudio::AddToMusicPlaylist(piece);
  GameAudio::SetMusicShuffle(playlist);
}

void MusicClearPlaylist(uint32_t handle) { Called("MusicClearPlaylist", handle, [] { GameAudio::ClearMusicPlaylist(); }); }

void MusicAddToPlaylist(uint32_t handle, int32_t piece) {
  ScriptArgs args("MusicAddToPlaylist");
  if (args.Caller(handle) && PieceArg(args, piece)) GameAudio::AddToMusicPlaylist(piece);
}

void MusicSetPlaylistNext(uint32_t handle) {
  // The step to the next piece is made with shuffle off, and the setting found before is put back
  // afterwards. Without the save and restore, this call would leave shuffle off for good.
  Called("MusicSetPlaylistNext", handle, [] {
    const bool playlist = GameAudio::IsMusicShuffled();
    GameAudio::SetMusicShuffle(false);
    GameAudio::NextMusicInPlaylist();
    GameAudio::SetMusicShuffle(playlist);
  });
}

// Starts with the fixed volume 1 and fade 1, in the same argument order as MusicPlayMusic uses.
void MusicStartMusic(uint32_t handle) { Called("MusicStartMusic", handle, [] { GameAudio::StartMusic(1.0f, 1.0f); }); }

void MusicStopMusic(uint32_t handle) { Called("MusicStopMusic", handle, [] { GameAudio::StopMusic(1.0f); }); }

void MusicPauseMusic(uint32_t handle, float fade) {
  WithFade("MusicPauseMusic", handle, fade, [](float f) { GameAudio::PauseMusic(f); });
}

void MusicUnpauseMusic(uint32_t handle, float fade) {
  WithFade("MusicUnpauseMusic", handle, fade, [](float f) { GameAudio::UnpauseMusic(f); });
}

void MusicLockToTheme(uint32_t handle, int32_t theme, bool immediate) {
  ScriptArgs args("MusicLockToTheme");
  // The theme is checked before the audio state, so a bad theme is caught on a silent machine too.
  if (!args.Caller(handle) || !ThemeArg(args, theme) || !AudioAvailable()) return;
  // The automatic choice is switched off before the theme changes; MusicUnlockFromTheme sets the
  // flag back to 1 and leaves the current theme alone.
  GameAudio::automaticMusicTheme = 0;
  GameAudio::ChangeMusicTheme(theme, immediate);
}

void MusicUnlockFromTheme(uint32_t handle) {
  Called("MusicUnlockFromTheme", handle, [] {
    if (AudioAvailable()) GameAudio::automaticMusicTheme = 1;
  });
}

void MusicPlayMusic(uint32_t handle, int32_t piece, int32_t theme, float volume, float fade, bool /*unused*/) {
  ScriptArgs args("MusicPlayMusic");
  // Every argument is checked before the first change, so a refused call leaves the current music
  // and playlist untouched.
  if (!args.Caller(handle) || !PieceArg(args, piece) || !ThemeArg(args, theme) || !VolumeAndFade(args, volume, fade))
    return;
  // Clearing first makes the given piece the only playlist entry when StartMusic runs. The one
  // fade value serves both the stop of the old music and the start of the new.
  GameAudio::ClearMusicPlaylist();
  GameAudio::StopMusic(fade);
  GameAudio::AddToMusicPlaylist(piece);
  GameAudio::ChangeMusicTheme(theme, true);
  GameAudio::StartMusic(volume, fade);
}

void MusicSetVolume(uint32_t handle, float volume, float fade) {
  WithVolume("MusicSetVolume", handle, volume, fade, [](float v, float f) { GameAudio::SetMusicVolume(v, f); });
}

void MusicSetThemeVolume(uint32_t handle, int32_t theme, float volume) {
  ScriptArgs args("MusicSetThemeVolume");
  // There is no fade here, so the volume is tested directly and clamped in the call below.
  if (!args.Caller(handle) || !ThemeArg(args, theme) || !args.Finite(volume, "volume")) return;
  GameAudio::SetMusicThemeVolume(theme, ClampedVolume(volume));
}

// ---- sound effects and speech ----

uint32_t SoundPlaySound(uint32_t handle, int32_t sound, float volume, float fadeIn) {
  ScriptArgs args("SoundPlaySound");
  // The volume is tested for being finite but passed on as given, without ClampedVolume; the fade
  // is made non-negative.
  if (!args.Caller(handle) || !args.InRange(sound, ScriptArgs::kSoundTypes, "sound") ||
      !args.Finite(volume, "volume") || !Fade(args, fadeIn))
    return 0;
  // CallSkipFlag is asked only while the script manager is skipping. The arguments are checked
  // before this, so a bad call is caught during a skip as well.
  if (ScriptManager::IsSkipping() && ScriptManager::CallSkipFlag()) return 0;
  return GameAudio::PlaySound(sound, volume, fadeIn);
}

void SoundStopSound(uint32_t handle, uint32_t sound, float fade) {
  ScriptArgs args("SoundStopSound");
  // 0 is what SoundPlaySound answers when it starts nothing, so a script may hand that answer back
  // here without testing it.
  if (args.Caller(handle) && Fade(args, fade) && sound != 0) GameAudio::StopSound(sound, fade);
}

void SoundStopAllSounds(uint32_t handle, float fade) {
  WithFade("SoundStopAllSounds", handle, fade, [](float f) { GameAudio::StopAllSounds(f); });
}

void SoundPlaySpeechFXEvent(uint32_t handle, int32_t event, int32_t unitType, bool force, float volume) {
  ScriptArgs args("SoundPlaySpeechFXEvent");
  if (!args.Caller(handle) || !SpeechEventArg(args, event) ||
      !args.InRange(unitType, ScriptArgs::kUnitTypes, "unit type") || !args.Finite(volume, "volume"))
    return;
  GameAudio::PlaySpeechEvent(event, unitType, force, volume);
}

void SoundPlaySpeechFXEventPos(uint32_t handle, int32_t event, uint32_t unit, bool force, float volume) {
  ScriptArgs args("SoundPlaySpeechFXEventPos");
  if (!args.Caller(handle) || !SpeechEventArg(args, event) || !args.Finite(volume, "volume")) return;
  // AnyUnit is used here, not the LiveUnit lookup of most unit exports. The unit supplies both
  // type and position, and its type still has to pass the range check before it is used.
  const Unit* u = args.AnyUnit(unit);
  if (!u || !args.InRange(u->typeId, ScriptArgs::kUnitTypes, "unit type")) return;
  GameAudio::PlaySpeechEventAtPosition(event, u->typeId, u->position, force, volume);
}

void SoundEnableSpeechFX(uint32_t handle, bool on) {
  Called("SoundEnableSpeechFX", handle, [on] { GameAudio::speechEffectsEnabled = on ? 1 : 0; });
}

void SoundEnableNarratorEvents(uint32_t handle, bool on) {
  Called("SoundEnableNarratorEvents", handle, [on] { GameAudio::EnableNarratorEvents(on); });
}

// ---- system volumes ----

void SoundSetMasterSystemVolume(uint32_t handle, float volume, float fade) {
  WithVolume("SoundSetMasterSystemVolume", handle, volume, fade,
             [](float v, float f) { GameAudio::SetMasterSystemVolume(v, f); });
}

void SoundSetSoundEffectSystemVolume(uint32_t handle, float volume, float fade) {
  WithVolume("SoundSetSoundEffectSystemVolume", handle, volume, fade,
             [](float v, float f) { GameAudio::SetSoundEffectSystemVolume(v, f); });
}

// This export has no fade: the 0 only satisfies WithVolume, and the lambda drops it.
void SoundSetDialogueSystemVolume(uint32_t handle, float volume) {
  // Kept by the dialogue system even before the sound system is up.
  WithVolume("SoundSetDialogueSystemVolume", handle, volume, 0.0f,
             [](float v, float) { DialogueSpeech::SetVolume(v); });
}

void SoundSetMusicSystemVolume(uint32_t handle, float volume, float fade) {
  WithVolume("SoundSetMusicSystemVolume", handle, volume, fade,
             [](float v, float f) { GameAudio::SetMusicSystemVolume(v, f); });
}

// This and the three getters below answer 0 when the handle has no caller, which a script cannot
// tell from a volume that is really 0.
float SoundGetMasterSystemVolume(uint32_t handle) {
  return ScriptArgs("SoundGetMasterSystemVolume").Caller(handle) ? GameAudio::GetMasterSystemVolume() : 0.0f;
}

float SoundGetSoundEffectSystemVolume(uint32_t handle) {
  return ScriptArgs("SoundGetSoundEffectSystemVolume").Caller(handle) ? GameAudio::GetSoundEffectSystemVolume()
                                                                      : 0.0f;
}

float SoundGetDialogueSystemVolume(uint32_t handle) {
  return ScriptArgs("SoundGetDialogueSystemVolume").Caller(handle) ? DialogueSpeech::GetVolume() : 0.0f;
}

float SoundGetMusicSystemVolume(uint32_t handle) {
  return ScriptArgs("SoundGetMusicSystemVolume").Caller(handle) ? GameAudio::GetMusicSystemVolume() : 0.0f;
}

}  // namespace script_exports
