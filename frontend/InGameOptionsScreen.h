#pragma once
#include <cstdint>

#include "ui/UIScreen.h"

class PlayerProfile;
class UIWidget;

// The in-game options (screen kind 54): the current profile's sound,
// display and game options during a battle. Sliders and mutes act at once;
// apply puts every control into force without storing it; OK applies,
// stores and saves; cancel stores nothing. Always returns to the in-game
// menu.
class InGameOptionsScreen : public UIScreen {
 public:
  static constexpr int32_t kDifficulty = 1481, kDifficultyLabel = 1731, kDetail = 1482, kDisplayMode = 1483,
                           kChatTarget = 1484, kMaturity = 753, kNarrator = 754, kScrollSpeed = 1085,
                           kBrightness = 1087, kMasterVolume = 1088, kMusicVolume = 1089, kDialogueVolume = 1090,
                           kEffectsVolume = 1851, kMasterMute = 756, kMusicMute = 755, kDialogueMute = 757,
                           kEffectsMute = 1170, kRipples = 1182, kReflections = 1172, kShadows = 1173,
                           kFogAveraging = 2081, kGrass = 1183, kCloth = 1184, kCommandSwitch = 1431,
                           kGroupNow = 1185, kGroupNew = 1432, kFlagA = 2079, kCommandMode = 2044,
                           kSidePicture = 1605, kOk = 1408, kCancel = 1409, kApply = 1410, kDefaults = 2080;

  bool CreateFromDefinition(uint32_t handle) override;
  void OnShow() override;
  // The narrator box follows the game kind; the timeline stands still.
  void Update(uint32_t now) override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnKeyEscape(uint32_t modifiers) override;

  void LoadFromProfile(const PlayerProfile& profile);
  // sendGroupOption: the group option for new games goes to every machine
  // (the stored profile only, not apply's copy).
  void SaveToProfile(PlayerProfile& profile, bool sendGroupOption = false);
  void Apply();
  void LoadDefaults();

  // The scroll-speed slider's position for a value and back: a slider of
  // fewer than two steps stands at 0 and stores 0.
  static uint32_t ScrollPosition(float value, uint32_t steps);
  static float ScrollValue(uint32_t position, uint32_t steps);

 private:
  bool loading_ = false;
};
