#pragma once
#include <cstdint>

#include "frontend/OptionPage.h"

// The options frame's sound and graphics page (screen kind 14): display
// mode, detail, brightness, the graphics switches, the four volumes and
// mutes, and the low-quality movie switch (kept in the game's INI file, not
// in the profile). Volumes and mutes act at once.
class SoundGraphicsPage : public OptionPage {
 public:
  static constexpr int32_t kDisplayMode = 517, kDetail = 855, kGraphicsStep = 859, kBrightness = 519, kGrass = 1491,
                           kCloth = 1490, kRipples = 862, kReflections = 863, kSwayingTrees = 864, kShadows = 865,
                           kFogAveraging = 2078, kMasterVolume = 520, kEffectsVolume = 521, kMusicVolume = 522,
                           kDialogueVolume = 523, kMasterMute = 525, kEffectsMute = 526, kMusicMute = 527,
                           kDialogueMute = 528, kLowQualityMovies = 2077, kChooser = 853, kApply = 1407,
                           kDefaults = 2076;

  SoundGraphicsPage() : OptionPage(kChooser) {}
  bool CreateFromDefinition(uint32_t handle) override;
  void OnShow() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void LoadFromProfile(const PlayerProfile& profile) override;
  void SaveToProfile(PlayerProfile& profile) override;

  // The INI switch: read (default off) and written as "1" or "0".
  static bool ReadLowQualityMovies();
  static bool WriteLowQualityMovies(bool on);

 private:
  // Every control but the display mode from the profile.
  void LoadControls(const PlayerProfile& profile);
  void LoadDefaults();
};
