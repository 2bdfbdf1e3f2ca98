/*
 * Carries the current player profile into the running game. Start-up loads the profiles and
 * installs the message and battle music hooks; the battle calls then copy the profile's settings
 * into key bindings, command preferences, the first-play mark and the audio. These calls fetch the
 * current profile anew instead of keeping a pointer, so a changed profile is seen at the next
 * call. Shutdown removes both hooks before it frees the profiles, so neither can run on freed
 * ones.
 */
#include "game/ProfileHooks.h"

#include <cstdio>

#include "audio/GameAudio.h"
#include "buildings/PlayerManager.h"
#include "control/KeyBindings.h"
#include "frontend/ApplyProfileSettings.h"
#include "frontend/FrontEndFlow.h"
#include "game/GameSettings.h"
#include "game/GameSetup.h"
#include "game/ProfileSettingsHooks.h"
#include "game/StartUp.h"
#include "game/Trace.h"
#include "game/VideoSettings.h"
#include "net/GameCommands.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"

namespace {

// In full screen the trace line is the only sign; the box opens only in a window.
void ShowProfileMessage(const char16_t* caption, const char16_t* text) {
  trace::Line("profiles", "damaged files set aside");
  if (VideoSettings::Instance().fullScreen) return;
  const Z_String c(caption), t(text);
  platform::ShowErrorBox(c.GetNarrow(), t.GetNarrow());
}

// Maps a stored byte to 0..1: 0 gives 0.0, 128 about 0.502, 255 exactly 1.0.
float Level(uint8_t value) { return float(value) / 255.0f; }

// Player slot 0's side picks the list: the second for side 1, else the first.
bool BattleMusicOfProfile(FrontEndFlow::BattleMusic& out) {
  const PlayerProfile* profile = ProfileManager::GetCurrentProfile();
  // Without a profile out stays untouched, so the caller must check the result.
  if (!profile) return false;
  const ProfileMusicPlaylists& lists = profile->playlists;
  const int list = GameSetup::Instance().slots[0].side == 1 ? 1 : 0;
  uint32_t count = lists.counts[list];
  // The count is profile data, so it is held to the arrays' capacity before it bounds the copy
  // below.
  if (count > ProfileMusicPlaylists::kCapacity) count = ProfileMusicPlaylists::kCapacity;
  for (uint32_t i = 0; i < count; ++i) out.themes[i] = lists.themes[list][i];
  out.count = count;
  out.shuffle = lists.shuffle != 0;
  out.volume = Level(profile->audio.values[ProfileAudioSettings::kMusicVolume]);
  return true;
}

}  // namespace

void ProfileHooks::LoadAtStartUp() {
  // A missing key reads as 1, so maturity is on unless the ini file holds 0.
  PlayerProfile::maturityDefault = platform::IniGetInt(IniFilePath(), "Localization", "AllowMaturity", 1) != 0;
  // Installed before the load, so that a message raised while profiles are read reaches
  // ShowProfileMessage.
  ProfileManager::SetMessageHook(&ShowProfileMessage);
  ProfileManager::LoadAllProfiles();
  Z_String name;
  ProfileManager::LoadCurrentProfileName(name);
  FrontEndFlow::battleMusicHook = &BattleMusicOfProfile;
  // The defaults hold until ApplyToBattle copies the profile's own bindings over them.
  KeyBindings::Active().SetDefaults();
  KeyBindings::Active().keyboardScroll = 0;
  if (trace::Enabled()) {
    uint32_t count = 0;
    // NextProfile takes no argument, so ProfileManager keeps the position: do not start another
    // walk inside this one.
    for (PlayerProfile* p = ProfileManager::FirstProfile(); p; p = ProfileManager::NextProfile()) ++count;
    char text[128];
    std::snprintf(text, sizeof text, "%u loaded, current \"%s\"", count,
                  ProfileManager::GetCurrentProfile()->info.name.GetNarrow());
    trace::Line("profiles", text);
  }
}

void ProfileHooks::Shutdown() {
  FrontEndFlow::battleMusicHook = nullptr;
  ProfileManager::SetMessageHook(nullptr);
  ProfileManager::FreeAllProfiles();
}

void ProfileHooks::ApplyToBattle() {
  const PlayerProfile* profile = ProfileManager::GetCurrentProfile();
  // Without a profile the bindings, command preferences and first-play mark stay as they were.
  if (!profile) return;
  KeyBindings::Active().CopyFrom(profile->keys);
  // The command builders read the order-queue option at each click.
  GameCommands::profile.queueOrders = profile->info.orderQueueOption != 0;
  // The command preferences: the switch and flag B are copied now (the
  // battle's first tick takes them); flag A is read at each command.
  GameCommands::profile.commandSwitch = profile->info.options[PlayerProfile::kCommandSwitchOption] != 0;
  GameCommands::profile.flagA = profile->info.extraOption != 0;
  GameCommands::profile.flagB = profile->info.options[PlayerProfile::kFlagBOption] != 0;
  // Asks for the current profile at each call, so a change made during the battle counts at once;
  // without a profile the flagA copied above answers.
  GameCommands::readFlagAPreference = [] {
    const PlayerProfile* p = ProfileManager::GetCurrentProfile();
    return p ? p->info.extraOption != 0 : GameCommands::profile.flagA;
  };
  // Writes a new flag B back into the profile and marks it changed; without a profile the value is
  // dropped.
  GameCommands::storeFlagBPreference = [](bool value) {
    PlayerProfile* p = ProfileManager::GetCurrentProfile();
    if (!p) return;
    p->info.options[PlayerProfile::kFlagBOption] = value ? 1 : 0;
    p->changed = 1;
  };
  // First play of this kind of mission until the profile has finished it.
  GameSettings& settings = GameSettings::Instance();
  settings.firstPlay = profile->IsProgressBitSet(settings.missionType) ? 0 : 1;
  char text[96];
  std::snprintf(text, sizeof text, "bindings of \"%s\"", profile->info.name.GetNarrow());
  trace::Line("profile", text);
}

void ProfileHooks::ApplySoundEffectMute() {
  const PlayerProfile* profile = ProfileManager::GetCurrentProfile();
  // No profile counts as not muted, so the effects are switched on here, whereas
  // ApplySystemVolumes then changes nothing.
  GameAudio::MuteSoundEffects(profile && profile->audio.values[ProfileAudioSettings::kEffectsMute] != 0, 0.5f);
  trace::Line("profile sound effects", GameAudio::IsSoundEffectsMuted() ? "muted" : "on");
}

void ProfileHooks::ApplySystemVolumes() {
  const PlayerProfile* profile = ProfileManager::GetCurrentProfile();
  if (!profile) return;
  const ProfileAudioSettings& audio = profile->audio;
  // These four levels serve only the trace line at the end; Apply works from the profile itself.
  const float master = Level(audio.values[ProfileAudioSettings::kMasterVolume]);
  const float effects = Level(audio.values[ProfileAudioSettings::kEffectsVolume]);
  const float music = Level(audio.values[ProfileAudioSettings::kMusicVolume]);
  const float dialogue = Level(audio.values[ProfileAudioSettings::kDialogueVolume]);
  // Every setting of the profile, each as if changed; the display mode stays.
  ProfileSettingsHooks::sendCommands = false;
  ApplyProfileSettings::Apply(*profile, false, true);
  // Set again before the early return below: left false, it would keep BattleSlot refusing, and
  // later option changes in a battle would send no command.
  ProfileSettingsHooks::sendCommands = true;
  if (!trace::Enabled()) return;
  char text[128];
  std::snprintf(text, sizeof text, "master %.2f effects %.2f music %.2f dialogue %.2f", double(master),
                double(effects), double(music), double(dialogue));
  trace::Line("profile volumes", text);
}

void ProfileHooks::TraceStatistics() {
  if (!trace::Enabled()) return;
  for (int i = 0; i < PlayerManager::kPlayerCount; ++i) {
    const Player& p = PlayerManager::players[i];
    if (p.index == -1) continue;
    char text[512];
    int at = std::snprintf(text, sizeof text, "%d:", i);
    // snprintf returns the length it wanted, not what fitted, so at can pass the buffer's end. The
    // size check then stops the loop before the remaining size could wrap: at 510, " 1234" adds 5,
    // at becomes 515 and the text ends cut at 511 characters.
    for (uint32_t c = 0; c < PlayerStatistics::kCounterCount && at > 0 && size_t(at) < sizeof text; ++c)
      at += std::snprintf(text + at, sizeof text - size_t(at), " %u", p.statistics.Get(c));
    trace::Line("player statistics", text);
  }
}
