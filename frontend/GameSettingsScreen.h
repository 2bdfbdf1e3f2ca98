#pragma once
#include <cstdint>

#include "foundation/Z_String.h"
#include "frontend/SetupScreenParts.h"
#include "ui/UIScreen.h"

class UICheckBox;
class UIDropDownList;
class UIImage;
class UILabel;
class UITextList;
class UIWidget;

// The host's game settings dialog (kind 40), opened from the staging room:
// it shows the game options of the setup and, on OK, sends a lobby message
// for each option that differs, in a fixed order; the setup itself changes
// only when the messages arrive, on every machine alike. Cancel and Escape
// close it without a word.
class GameSettingsScreen : public UIScreen {
 public:
  static constexpr int32_t kKind = 40;
  static constexpr int32_t kGameType = 840, kFate = 842, kResources = 843, kTimeLimit = 844, kTournament = 751,
                           kAllies = 745, kAllowHandicap = 746, kLevels = 789, kPlayers = 821, kGameTypes = 1236,
                           kPreview = 496, kOk = 1047, kCancel = 1048;
  static constexpr int32_t kTimedGameType = 3;
  static constexpr int16_t kNoTimeLimit = -1;  // 0xFFFF on the wire

  bool CreateFromDefinition(uint32_t handle) override;
  void Release() override;
  void OnShow() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnKeyEscape(uint32_t modifiers) override;
  void OnScreenResize() override;

  // Sends what the dialog changed and closes it.
  void Apply();
  static GameSettingsScreen* Instance();

 private:
  void ApplyTournament();
  void GameTypeChanged();
  void TimeLimitFor(int32_t type, int16_t minutes);

  UIDropDownList* gameType_ = nullptr;
  UIDropDownList* fate_ = nullptr;
  UIDropDownList* resources_ = nullptr;
  UIDropDownList* timeLimit_ = nullptr;
  UICheckBox* tournament_ = nullptr;
  UICheckBox* allies_ = nullptr;
  UICheckBox* allowHandicap_ = nullptr;
  // The player count as its option text; the captions alone without a level.
  SetupScreenParts::LevelDisplay level_{true, true};
};
