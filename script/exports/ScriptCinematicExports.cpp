// The cinematic exports: a cinematic's begin and end in one call each, built
// of the exports that own each switch (so every switch keeps one writer), its
// text and title lines, and the sound mix it plays under. The fading forms
// wait through WaitGameTime, so every machine resumes the script on one tick.
#include <string>

#include "foundation/Z_Color.h"
#include "hud/TextLineArea.h"
#include "script/exports/ScriptArgs.h"
#include "script/exports/ScriptExportMethods.h"
#include "script/exports/ScriptPresentationExports.h"

namespace {

// Opaque white as a packed colour. Each byte is 0xFF, so the value reads the same in whatever
// order the channels are packed.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// Cinematic text is sent to both areas. The helpers below loop over this array, so the two always
// get the same lines, colour, fade and clearing.
constexpr int32_t kTextAreas[] = {TextLineArea::kCinematicLower, TextLineArea::kCinematicUpper};
// An array of one, so the title can go through the same templates as the text, which take their
// areas by reference to an array and deduce its size.
constexpr int32_t kTitleArea[] = {TextLineArea::kTitle};

// Both damage switches, through their exports.
void EnableDamage(uint32_t handle, bool on) {
  script_exports::UnitEnableGlobalUnitDamage(handle, on);
  script_exports::BuildingEnableGlobalBuildingDamage(handle, on);
}

// Fate and experience are switched as a pair, so a begin that stops both is matched by an end that
// resumes both.
void EnableAccumulation(uint32_t handle, bool on) {
  script_exports::EnableFateAccumulation(handle, on);
  script_exports::EnableExperienceAccumulation(handle, on);
}

// Both portraits shown (white, no background) or hidden.
void ShowPortraits(uint32_t handle) {
  using namespace script_exports;
  DialogueEnableRightPortrait(handle, true);
  DialogueEnableLeftPortrait(handle, true);
  DialogueSetRightPortraitColor(handle, kWhite);
  DialogueSetLeftPortraitColor(handle, kWhite);
  DialogueSetRightPortraitBackgroundAlpha(handle, 0.0f);
  DialogueSetLeftPortraitBackgroundAlpha(handle, 0.0f);
}

// Only the visibility changes. The colour and background alpha stay as they were, which is why
// ShowPortraits sets them each time it shows the pair.
void HidePortraits(uint32_t handle) {
  script_exports::DialogueEnableRightPortrait(handle, false);
  script_exports::DialogueEnableLeftPortrait(handle, false);
}

// The script camera lets the view go back to the player's camera, the fog
// and the silhouettes return and cinematic mode ends.
void GiveViewBack(uint32_t handle) {
  using namespace script_exports;
  CameraDisable(handle);
  CameraRestore(handle, 0.0f);
  // Fog is enabled whether or not the begin disabled it, because the end is not told which form of
  // begin was used.
  EnableFogOfWar(handle);
  EnableSilhouettes(handle);
  CameraExitCinematicMode(handle, 0.0f, false);
}

// False, with nothing added, when the call or its text is refused.
template <size_t N>
bool AddLine(const char* name, uint32_t handle, const int32_t (&areas)[N], const char16_t* text, uint32_t length,
             uint32_t ms) {
  ScriptArgs args(name);
  std::u16string line;
  // The tests run left to right and stop at the first refusal, so the text is not read for a
  // refused caller. Text fills the line that the loop below adds.
  if (!args.Caller(handle) || !args.Text(text, length, "text", line)) return false;
  // The areas take a signed time. A plain cast could turn a huge hold negative: 3000000000 would
  // become -1294967296, but here it becomes 2147483647, the longest hold a signed value can carry.
  const int32_t hold = ms > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(ms);
  for (const int32_t area : areas) TextLineArea::Area(area).AddTimedText(line, hold);
  return true;
}

// Sets the colour the areas use by default. All four channels are checked before the first area is
// touched, so a refused colour leaves every area in the list as it was.
template <size_t N>
void SetColour(const char* name, uint32_t handle, const int32_t (&areas)[N], float r, float g, float b, float a) {
  ScriptArgs args(name);
  if (!args.Caller(handle) || !args.Finite(r, g, b, "colour") || !args.Finite(a, "alpha")) return;
  const Z_Color colour(r, g, b, a);
  for (const int32_t area : areas) TextLineArea::Area(area).SetDefaultColour(colour);
}

template <size_t N>
void SetFade(const char* name, uint32_t handle, const int32_t (&areas)[N], uint32_t fadeIn, uint32_t fadeOut) {
  if (!ScriptArgs(name).Caller(handle)) return;
  // Each time is capped on its own, for the same reason as the hold in AddLine: a value above
  // 0x7FFFFFFF must not reach the signed parameter as a negative one.
  auto ms = [](uint32_t v) { return v > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(v); };
  for (const int32_t area : areas) TextLineArea::Area(area).SetFade(ms(fadeIn), ms(fadeOut));
}

// The name is that of the calling export, passed down so that the argument check runs under the
// export the script called and not under this helper.
template <size_t N>
void Clear(const char* name, uint32_t handle, const int32_t (&areas)[N]) {
  if (!ScriptArgs(name).Caller(handle)) return;
  for (const int32_t area : areas) TextLineArea::Area(area).Clear();
}

template <size_t N>
void SetAutoClear(const char* name, uint32_t handle, const int32_t (&areas)[N], bool on) {
  if (!ScriptArgs(name).Caller(handle)) return;
  for (const int32_t area : areas) TextLineArea::Area(area).SetAutoClear(on);
}

// Keeps a volume between zero and its limit: with a limit of 0.8, 1.2 gives 0.8, 0.5 stays 0.5 and
// -0.1 gives 0. The test is written as a negated comparison so that a NaN also ends as 0.
float Target(float value, float limit) {
  if (!(value > 0.0f)) return 0.0f;
  return value > limit ? limit : value;
}

}  // namespace

namespace script_exports {

// Works out the volumes for a cinematic from the player's own. For example, master 0.5 with
// effects 0.6, dialogue 0.8 and music 0.6 gives a level of 0.5 * 2.0 = 1.0. A dialogue factor of
// 1.0 with a limit of 0.9 then gives 0.9, and a music factor of 0.5 with the same limit gives 0.5.
CinematicMix CinematicMixTargets(float master, float effects, float dialogue, float music, float effectsFactor,
                                 float dialogueFactor, float musicFactor, float effectsLimit, float dialogueLimit,
                                 float musicLimit) {
  // The master volume is folded in here because CinematicPrepareSound then sets the master itself
  // to 1. Leaving it out would lose the player's overall loudness.
  const float level = master * (music + effects + dialogue);
  // The result is filled by position: effects, dialogue, music. All three are floats, so a changed
  // order would still compile.
  return {Target(level * effectsFactor, effectsLimit), Target(level * dialogueFactor, dialogueLimit),
          Target(level * musicFactor, musicLimit)};
}

// The first half of the fading sequence. Damage, control and the cursor go before the fade starts,
// so the player cannot act while the screen darkens; CinematicBegin relies on this, as it touches
// neither control nor cursor.
void CinematicFadeOutBeforeCinematic(uint32_t handle, float seconds) {
  if (!ScriptArgs("CinematicFadeOutBeforeCinematic").Caller(handle)) return;
  EnableDamage(handle, false);
  DisableUserControl(handle);
  HideCursor(handle);
  FadeScreen(handle, 0.0f, 0.0f, 0.0f, 1.0f, seconds);
  WaitGameTime(handle, seconds);
  FadeGameConsoleOut(handle);
}

// The counterpart of CinematicFadeOutBeforeCinematic, to be called after CinematicEnd. The console
// and cursor return as the fade starts, but control and damage come after the wait, when the
// picture is back.
void CinematicFadeInAfterCinematic(uint32_t handle, float seconds) {
  if (!ScriptArgs("CinematicFadeInAfterCinematic").Caller(handle)) return;
  HideFOWBuildings(handle);
  FadeGameConsoleIn(handle);
  ShowCursor(handle);
  FadeScreen(handle, 0.0f, 0.0f, 0.0f, 0.0f, seconds);
  WaitGameTime(handle, seconds);
  EnableUserControl(handle);
  EnableDamage(handle, true);
}

// Sets up the whole scene first and fades in last, so that behind a screen already faded to black
// none of the switching shows.
void CinematicBegin(uint32_t handle, float seconds, bool disableFog) {
  if (!ScriptArgs("CinematicBegin").Caller(handle)) return;
  EnableDamage(handle, false);
  SoundEnableNarratorEvents(handle, false);
  EnableSaveLoad(handle, false);
  EnableAccumulation(handle, false);
  CameraEnterCinematicMode(handle, 0.0f, false);
  if (disableFog) DisableFogOfWar(handle, false);
  DisableSilhouettes(handle);
  ShowPortraits(handle);
  ShowCinematicBars(handle);
  // Lines left from before are removed ahead of the fade-in, or they would come into view with the
  // new scene.
  CinematicTextClear(handle);
  // Alpha 0 lifts the black that CinematicFadeOutBeforeCinematic laid down with alpha 1.
  FadeScreen(handle, 0.0f, 0.0f, 0.0f, 0.0f, seconds);
  WaitGameTime(handle, seconds);
}

// Damage stays off: the fade-in after the cinematic turns it on.
void CinematicEnd(uint32_t handle, float seconds) {
  if (!ScriptArgs("CinematicEnd").Caller(handle)) return;
  SoundEnableNarratorEvents(handle, true);
  EnableSaveLoad(handle, true);
  EnableAccumulation(handle, true);
  // The screen goes black before the bars, portraits and camera change, which hides the jump back
  // to the player's view. It is left black for CinematicFadeInAfterCinematic to lift.
  FadeScreen(handle, 0.0f, 0.0f, 0.0f, 1.0f, seconds);
  WaitGameTime(handle, seconds);
  HideCinematicBars(handle);
  HidePortraits(handle);
  GiveViewBack(handle);
  CinematicTextClear(handle);
}

// Does the work of CinematicFadeOutBeforeCinematic and CinematicBegin together, without a fade or
// a wait. That is why control, the cursor and the console are handled here and not in
// CinematicBegin.
void CinematicBeginWithoutFade(uint32_t handle, bool disableFog) {
  if (!ScriptArgs("CinematicBeginWithoutFade").Caller(handle)) return;
  EnableDamage(handle, false);
  SoundEnableNarratorEvents(handle, false);
  DisableUserControl(handle);
  EnableSaveLoad(handle, false);
  EnableAccumulation(handle, false);
  CameraEnterCinematicMode(handle, 0.0f, false);
  if (disableFog) DisableFogOfWar(handle, false);
  DisableSilhouettes(handle);
  // Speech and subtitles are forced on, so a scene is heard and read even if the script had
  // disabled them. CinematicEndWithoutFade leaves them on.
  DialogueEnableSpeech(handle);
  DialogueEnableSubtitles(handle);
  ShowPortraits(handle);
  ShowCinematicBars(handle);
  HideCursor(handle);
  FadeGameConsoleOut(handle);
}

// Complete by itself: it also returns the console, cursor, control and damage, which the fading
// form leaves to CinematicFadeInAfterCinematic.
void CinematicEndWithoutFade(uint32_t handle) {
  if (!ScriptArgs("CinematicEndWithoutFade").Caller(handle)) return;
  SoundEnableNarratorEvents(handle, true);
  EnableSaveLoad(handle, true);
  HideCinematicBars(handle);
  HidePortraits(handle);
  EnableAccumulation(handle, true);
  GiveViewBack(handle);
  HideFOWBuildings(handle);
  FadeGameConsoleIn(handle);
  ShowCursor(handle);
  EnableUserControl(handle);
  EnableDamage(handle, true);
}

// Hands the current volumes to the script through the four pointers, then moves to the cinematic
// mix. The script must keep those values and give them to CinematicRestoreSound, since nothing
// here stores them.
void CinematicPrepareSound(uint32_t handle, float* master, float* effects, float* dialogue, float* music,
                           float seconds, float dialogueFactor, float musicFactor, float effectsFactor,
                           float dialogueLimit, float musicLimit, float effectsLimit) {
  ScriptArgs args("CinematicPrepareSound");
  if (!args.Caller(handle) || !args.Finite(dialogueFactor, musicFactor, effectsFactor, "sound factor") ||
      !args.Finite(dialogueLimit, musicLimit, effectsLimit, "sound limit") || !args.Finite(seconds, "time"))
    return;
  // All four pointers are tested before the first write, so a missing one leaves both the outputs
  // and the volumes unchanged.
  if (!master || !effects || !dialogue || !music) return args.Fault("no output");
  *master = SoundGetMasterSystemVolume(handle);
  *effects = SoundGetSoundEffectSystemVolume(handle);
  *dialogue = SoundGetDialogueSystemVolume(handle);
  *music = SoundGetMusicSystemVolume(handle);
  // This export takes its factors and limits as dialogue, music, effects, while
  // CinematicMixTargets takes effects, dialogue, music. Every one is a float, so the compiler
  // would not notice a swap.
  const CinematicMix mix = CinematicMixTargets(*master, *effects, *dialogue, *music, effectsFactor, dialogueFactor,
                                               musicFactor, effectsLimit, dialogueLimit, musicLimit);
  // The master goes to full because the mix already contains its old value; keeping it would apply
  // it twice.
  SoundSetMasterSystemVolume(handle, 1.0f, seconds);
  SoundSetSoundEffectSystemVolume(handle, mix.effects, seconds);
  SoundSetDialogueSystemVolume(handle, mix.dialogue);
  SoundSetMusicSystemVolume(handle, mix.music, seconds);
}

// Puts back the volumes CinematicPrepareSound handed out. The master and music move over the given
// seconds, while effects are given a time of zero and dialogue takes no time at all.
void CinematicRestoreSound(uint32_t handle, float master, float effects, float dialogue, float music, float seconds) {
  if (!ScriptArgs("CinematicRestoreSound").Caller(handle)) return;
  SoundSetMasterSystemVolume(handle, master, seconds);
  SoundSetSoundEffectSystemVolume(handle, effects, 0.0f);
  SoundSetDialogueSystemVolume(handle, dialogue);
  SoundSetMusicSystemVolume(handle, music, seconds);
}

void CinematicTextClear(uint32_t handle) { Clear("CinematicTextClear", handle, kTextAreas); }

// The line joins the mission log's dialogue history too.
void CinematicTextAddLine(uint32_t handle, const char16_t* text, uint32_t length, uint32_t ms) {
  // The history is written only once AddLine has accepted the text, so a refused line appears in
  // neither place and is not checked a second time.
  if (AddLine("CinematicTextAddLine", handle, kTextAreas, text, length, ms)) AddDialogueString(handle, text, length);
}

void CinematicTextSetAutoClear(uint32_t handle, bool on) {
  SetAutoClear("CinematicTextSetAutoClear", handle, kTextAreas, on);
}

void CinematicTextSetColor(uint32_t handle, float r, float g, float b, float a) {
  SetColour("CinematicTextSetColor", handle, kTextAreas, r, g, b, a);
}

void CinematicTextSetFade(uint32_t handle, uint32_t fadeInMs, uint32_t fadeOutMs) {
  SetFade("CinematicTextSetFade", handle, kTextAreas, fadeInMs, fadeOutMs);
}

void CinematicTitleClear(uint32_t handle) { Clear("CinematicTitleClear", handle, kTitleArea); }

// Unlike cinematic text, a title is not written to the dialogue history, so the result of AddLine
// is not needed.
void CinematicTitleAddLine(uint32_t handle, const char16_t* text, uint32_t length, uint32_t ms) {
  AddLine("CinematicTitleAddLine", handle, kTitleArea, text, length, ms);
}

void CinematicTitleSetAutoClear(uint32_t handle, bool on) {
  SetAutoClear("CinematicTitleSetAutoClear", handle, kTitleArea, on);
}

void CinematicTitleSetColor(uint32_t handle, float r, float g, float b, float a) {
  SetColour("CinematicTitleSetColor", handle, kTitleArea, r, g, b, a);
}

void CinematicTitleSetFade(uint32_t handle, uint32_t fadeInMs, uint32_t fadeOutMs) {
  SetFade("CinematicTitleSetFade", handle, kTitleArea, fadeInMs, fadeOutMs);
}

}  // namespace script_exports
