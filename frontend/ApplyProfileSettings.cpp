/*
 * Pushes a player profile's audio, display, chat and command settings into the running game. Apply
 * sends nearly everything through a replaceable Target, whose audio and renderer calls are defined
 * here. Costlier or fading settings go out only when they differ from the profile remembered from
 * the previous Apply, or when force is set; the others go out every time. The new profile is
 * remembered as the last step, so all comparisons see the old one.
 */
#include "frontend/ApplyProfileSettings.h"

#include <cmath>

#include "audio/DialogueSpeech.h"
#include "audio/GameAudio.h"
#include "frontend/ChatState.h"
#include "frontend/FrontEndLists.h"
#include "platform/GfxTypes.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_Rasterizer.h"
#include "save/PlayerProfile.h"

namespace {

using ApplyTarget = ApplyProfileSettings::Target;

constexpr float kApplyFade = 0.5f;

// Maps a stored byte to 0..1: 0 is silent, 51 gives 0.2 and 255 gives 1.
float AppliedLevel(uint8_t byte) { return float(byte) / 255.0f; }

// Built with its defaults on first use. Until a profile has been remembered, an Apply without
// force therefore skips the compared settings that equal those defaults.
PlayerProfile& Applied() {
  static PlayerProfile applied;
  return applied;
}

}  // namespace

// ---- the front end's own target: the audio system and the renderer ----

void ApplyTarget::MuteDialogue(bool on) { DialogueSpeech::Mute(on); }
void ApplyTarget::SetDialogueVolume(float level) { DialogueSpeech::SetVolume(level); }
void ApplyTarget::MuteMaster(bool on) { GameAudio::MuteMaster(on); }
void ApplyTarget::SetMasterVolume(float level) { GameAudio::SetMasterSystemVolume(level, 0.0f); }
// The music's mute has no fade of its own.
void ApplyTarget::MuteMusic(bool on, float) { GameAudio::MuteMusic(on); }
void ApplyTarget::SetMusicVolume(float level, float fade) { GameAudio::SetMusicSystemVolume(level, fade); }
void ApplyTarget::MuteEffects(bool on, float fade) { GameAudio::MuteSoundEffects(on, fade); }
void ApplyTarget::SetEffectsVolume(float level, float fade) { GameAudio::SetSoundEffectSystemVolume(level, fade); }

bool ApplyTarget::Windowed() {
  Z_DisplaySettings settings;
  Z_Rasterizer::GetDisplaySettings(settings);
  return settings.windowed != 0;
}

// Takes the first mode in the renderer's list that matches size and colour depth. The answer is
// the entry's own modeIndex, not its position i in the list. Both outputs are left untouched when
// nothing matches, so the caller must test the result.
bool ApplyTarget::FindMode(int32_t width, int32_t height, int32_t depth, int32_t& modeIndex, uint32_t& format) {
  const int32_t count = Z_Rasterizer::GetDisplayModeCount();
  for (int32_t i = 0; i < count && i < FrontEndLists::kMaxDisplayModes; ++i) {
    Z_DisplayMode mode;
    Z_Rasterizer::GetDisplayMode(i, mode);
    // Filtered before DisplayModeSize is asked, so only indexes 2 to 9 reach that lookup.
    if (mode.modeIndex < 2 || mode.modeIndex > 9) continue;
    if (mode.backBufferFormat != 22 && mode.backBufferFormat != 23) continue;
    int32_t w = 0, h = 0;
    FrontEndLists::DisplayModeSize(mode.modeIndex, w, h);
    if (w != width || h != height || FrontEndLists::ColorDepthOfFormat(mode.backBufferFormat) != depth) continue;
    modeIndex = mode.modeIndex;
    format = mode.backBufferFormat;
    return true;
  }
  return false;
}

void ApplyTarget::CurrentMode(int32_t& modeIndex, uint32_t& format) {
  Z_DisplaySettings settings;
  Z_Rasterizer::GetDisplaySettings(settings);
  modeIndex = settings.modeIndex;
  format = settings.backBufferFormat;
}

void ApplyTarget::ChangeMode(int32_t modeIndex, uint32_t format) { Z_Rasterizer::RecreateDevice(modeIndex, format); }

void ApplyTarget::SetGammaRamp(const uint16_t (&ramp)[256]) {
  platform::GfxGammaRamp gamma;
  // One curve serves all three channels, so brightness changes without tinting the picture.
  for (int i = 0; i < 256; ++i) gamma.red[i] = gamma.green[i] = gamma.blue[i] = ramp[i];
  Z_Rasterizer::SetGammaRamp(gamma, false);
}

// ---- applying ----

ApplyProfileSettings::Target* ApplyProfileSettings::target = nullptr;

// A set target replaces the built-in one and is not owned here: it has to outlive every Apply that
// uses it. Setting it back to null returns to the built-in target.
ApplyProfileSettings::Target& ApplyProfileSettings::CurrentTarget() {
  static Target own;
  return target ? *target : own;
}

const PlayerProfile& ApplyProfileSettings::AppliedProfile() { return Applied(); }

void ApplyProfileSettings::RememberAppliedProfile(const PlayerProfile& profile) {
  // AppliedProfile hands out this same object, so a caller may pass it straight back; the test
  // avoids assigning it to itself.
  if (&profile != &Applied()) Applied().Assign(profile);
}

float ApplyProfileSettings::GammaExponent(uint8_t brightness) {
  return 5.0f / (float(brightness) * 0.01f * 9.0f + 1.0f);
}

void ApplyProfileSettings::BuildGammaRamp(uint8_t brightness, uint16_t (&ramp)[256]) {
  const double e = GammaExponent(brightness);
  // The ends stay at 0 and 65535 for any brightness; only the values between move. At brightness
  // 0, entry 51 is 0.2 to the power 5 times 65535, about 20.97, which the cast cuts to 20.
  for (int i = 0; i < 256; ++i) ramp[i] = uint16_t(std::pow(double(i) / 255.0, e) * 65535.0);
}

int32_t ApplyProfileSettings::DetailPercent(uint8_t level) {
  static constexpr int32_t kPercent[3] = {33, 66, 100};
  // Levels past the table count as full detail, so a stored 7 gives 100.
  return level < 3 ? kPercent[level] : 100;
}

void ApplyProfileSettings::Apply(const PlayerProfile& p, bool applyDisplayMode, bool force) {
  Target& t = CurrentTarget();
  // A reference, not a copy: remembering p any earlier than the end would make the later
  // comparisons find no change.
  const PlayerProfile& old = Applied();
  const auto changed = [&](auto a, auto b) { return force || a != b; };
  const auto& audio = p.audio.values;
  const auto& was = old.audio.values;
  using A = ProfileAudioSettings;

  // 1-4: the mutes every time, the volumes when they changed.
  t.MuteDialogue(audio[A::kDialogueMute] != 0);
  if (changed(audio[A::kDialogueVolume], was[A::kDialogueVolume])) t.SetDialogueVolume(AppliedLevel(audio[A::kDialogueVolume]));
  t.MuteMaster(audio[A::kMasterMute] != 0);
  if (changed(audio[A::kMasterVolume], was[A::kMasterVolume])) t.SetMasterVolume(AppliedLevel(audio[A::kMasterVolume]));
  // A non-zero value mutes the music, whatever the field's name suggests.
  t.MuteMusic(audio[A::kMusicOn] != 0, kApplyFade);
  if (changed(audio[A::kMusicVolume], was[A::kMusicVolume])) t.SetMusicVolume(AppliedLevel(audio[A::kMusicVolume]), kApplyFade);
  t.MuteEffects(audio[A::kEffectsMute] != 0, kApplyFade);
  if (changed(audio[A::kEffectsVolume], was[A::kEffectsVolume]))
    t.SetEffectsVolume(AppliedLevel(audio[A::kEffectsVolume]), kApplyFade);

  // 5: a full-screen game takes the profile's mode; a window keeps its own,
  // and a mode the renderer lacks changes nothing.
  if (applyDisplayMode && !t.Windowed()) {
    int32_t modeIndex = 0, current = 0;
    uint32_t format = 0, currentFormat = 0;
    if (t.FindMode(p.display.width, p.display.height, p.display.colourDepth, modeIndex, format)) {
      t.CurrentMode(current, currentFormat);
      // Compared with the renderer's present mode rather than the remembered profile, and force
      // has no say, so the device is not recreated for a mode it already has.
      if (modeIndex != current || format != currentFormat) t.ChangeMode(modeIndex, format);
    }
  }

  // 6: brightness through the gamma ramp.
  if (changed(p.display.level, old.display.level)) {
    uint16_t ramp[256];
    BuildGammaRamp(p.display.level, ramp);
    t.SetGammaRamp(ramp);
  }

  // 7: water, weather, shadows, cloth and grass.
  using D = ProfileDisplaySettings;
  const auto& s = p.display.switches;
  const auto& was7 = old.display.switches;
  t.SetRipples(s[D::kRipples] != 0);
  // Reflections and stencil shadows are sent only on a change, while ripples, cloth and grass go
  // out on each Apply.
  if (changed(s[D::kReflections], was7[D::kReflections])) t.SetWaterReflections(s[D::kReflections] != 0);
  t.RebuildWeatherFade();
  if (changed(s[D::kStencilShadows], was7[D::kStencilShadows])) t.SetStencilShadows(s[D::kStencilShadows] != 0);
  t.SetCloth(s[D::kCloth] != 0);
  t.SetGrass(s[D::kGrass] != 0);

  // 8: the difficulty of a local game with players.
  if (t.DifficultyApplies()) t.SetDifficulty(p.setup.values[ProfileSetupPrefs::kDifficulty]);

  // 9: the settings object.
  Target::Options o;
  o.chatTarget = p.info.gamePrefs[ProfileInfo::kChatTarget];
  o.maturity = p.info.options[ProfileInfo::kMaturityOption];
  o.narrator = p.info.options[ProfileInfo::kNarratorOption];
  o.scrollSpeed = p.setup.sliders[0];
  o.cloth = s[D::kCloth];
  o.grass = s[D::kGrass];
  o.swayingTrees = s[D::kSwayingTrees];
  o.stencilShadows = s[D::kStencilShadows];
  o.ripples = s[D::kRipples];
  // display.mode holds the detail level here, not a screen mode: 0, 1 and 2 become 33, 66 and 100.
  o.detailPercent = DetailPercent(p.display.mode);
  o.graphicsStep = p.display.quality;
  o.terrainFogAveraging = s[D::kTerrainFogAveraging];
  o.objectFogAveraging = s[D::kObjectFogAveraging];
  t.SetOptions(o);
  // The chat's mode (the default chat target) and its sounds (the narrator
  // reminder).
  ChatState::SetChatTarget(p.info.gamePrefs[ProfileInfo::kChatTarget]);
  // These two calls go straight to ChatState, so a replaced target does not intercept them.
  ChatState::SetChatSound(p.info.options[ProfileInfo::kNarratorOption] != 0);

  // 10: the command options, and the in-progress option to every machine
  // while a battle runs (the front end has no turn to carry it).
  const bool flagB = p.info.options[PlayerProfile::kFlagBOption] != 0;
  // The last argument is inverted: a stored 0 is passed as true.
  t.SetCommandOptions(p.info.options[PlayerProfile::kCommandSwitchOption] != 0, flagB,
                      p.info.options[ProfileInfo::kNewGameGroupOption] == 0);
  int32_t slot = -1;
  // BattleSlot runs first because it fills slot; the starting -1 and the 0 to 9 check keep an
  // unset or out-of-range slot from being sent.
  if (t.BattleSlot(slot) && slot >= 0 && slot <= 9) t.SendFlagBPreference(slot, flagB);

  // 11.
  RememberAppliedProfile(p);
}
