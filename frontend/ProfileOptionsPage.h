#pragma once
#include <cstdint>

#include "foundation/Z_String.h"
#include "frontend/OptionPage.h"

// The options frame's profile page (screen kind 18): the current profile's
// names, side, colour, handicap, chat target, scroll speed, skirmish
// defaults, difficulty and game options.
class ProfileOptionsPage : public OptionPage {
 public:
  static constexpr int32_t kPlayerName = 645, kSecondName = 866, kThirdName = 867, kSide = 652, kColour = 653,
                           kHandicap = 654, kChatTarget = 655, kScrollSpeed = 1083, kGameType = 659, kLevels = 647,
                           kFate = 661, kResources = 662, kDifficulty = 1091, kAlliesNearby = 663,
                           kAllowHandicap = 664, kTournament = 1479, kNarrator = 656, kMaturity = 747,
                           kGroupNewGames = 1179, kGroupNow = 1180, kCommandSwitch = 1181, kCommandMode = 2045,
                           kFlagA = 2082, kChooser = 850, kPreview = 646, kLevelName = 648, kPlayerCount = 649,
                           kGameTypes = 1234, kReset = 2075;
  // The colour swatches: this many "|" in each of the eight colours.
  static constexpr int32_t kSwatchLength = 71;
  static constexpr uint32_t kSwatchColours[8] = {0xFFE03030u, 0xFF3060E0u, 0xFF30B040u, 0xFFE0D030u,
                                                 0xFFE08020u, 0xFFA040D0u, 0xFF30D0D0u, 0xFFF0F0F0u};

  ProfileOptionsPage() : OptionPage(kChooser) {}
  bool CreateFromDefinition(uint32_t handle) override;
  void OnShow() override;
  void OnScreenResize() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void LoadFromProfile(const PlayerProfile& profile) override;
  void SaveToProfile(PlayerProfile& profile) override;

 private:
  void ApplyTournament();
  void ApplyColour();
  void EnableCommandSwitch();
  // Refills the level list for the chosen game type, keeping the level at
  // that position or falling back; an empty list clears the level display.
  void RefillLevels(int32_t previous);
  void ShowLevel();
  int32_t ChosenLevel();

  Z_String countText_;
  Z_String typesText_;
  Z_String lastLevel_;
};
