#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_String.h"
#include "frontend/PlayerTypeEntry.h"
#include "frontend/SetupScreenParts.h"
#include "ui/UIScreen.h"

class UICheckBox;
class UIDropDownList;
class UIImage;
class UILabel;
class UITextList;
class UIWidget;
class Z_Random;
struct LocalGameSetup;

// The skirmish setup (kind 44): eight player rows (the local player, then
// computer players or closed rows), the level list of the chosen game type
// with the level's preview and facts, and the game options. Start hands the
// whole setup to the game. Every show takes its defaults from the current
// profile again.
class SkirmishSetupScreen : public UIScreen {
 public:
  static constexpr int kRows = 8;
  static constexpr int32_t kLevelFrame = 772, kLevelList = 791, kPreview = 773, kGameType = 1093, kFate = 1095,
                           kResources = 1096, kAlliesNearby = 748, kAllowHandicap = 749, kTournament = 750,
                           kStart = 1056, kBack = 1057, kPlayerCount = 1233, kGameTypes = 1235,
                           kTimeLimitLabel = 1726, kTimeLimit = 1489;
  static constexpr int32_t kSeparators[2] = {1577, 1578};
  static constexpr int32_t kFirstRowLine = 1568;  // nine lines
  static constexpr int32_t kTypeIds[kRows] = {1140, 1141, 1142, 1143, 1144, 1145, 1146, 1147};
  static constexpr int32_t kSideIds[kRows] = {1148, 1149, 1150, 1151, 1152, 1153, 1154, 1155};
  static constexpr int32_t kColourIds[kRows] = {1156, 1157, 1158, 1159, 1160, 1460, 1461, 1462};
  static constexpr int32_t kTeamIds[kRows] = {1463, 1464, 1465, 1466, 1467, 1468, 1469, 1470};
  static constexpr int32_t kHandicapIds[kRows] = {1471, 1472, 1473, 1474, 1475, 1476, 1477, 1478};
  static constexpr int32_t kBackgroundIds[kRows] = {1560, 1561, 1562, 1563, 1564, 1565, 1566, 1567};
  static constexpr uint32_t kComputerText = 3422, kFirstDifficultyText = 3411, kClosedText = 9034;
  static constexpr int32_t kTimedGameType = 3;
  static constexpr int32_t kEnabledLook[2] = {952, 953}, kDisabledLook = 831;
  static constexpr int32_t kSinglePlayerKind = 8;

  bool CreateFromDefinition(uint32_t handle) override;
  void Release() override;
  void OnShow() override;
  // The Start button follows the rows and the level.
  void Update(uint32_t now) override;
  void OnScreenResize() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnKeyEscape(uint32_t modifiers) override;

  void BuildPlayerTypeEntries();
  void FillTypeList(int row);
  bool IsRowActive(int row) const;
  void SetRowCount(int32_t n);
  void InitRowDefaults(int row);
  void RefreshRows(bool forced);
  void ApplyHandicapSwitch();
  void ApplyTournamentSwitch();
  void LoadProfileDefaults();
  void ShowLevelInfo(int32_t line);
  // The setup Start writes; false without a level.
  bool BuildSetup(LocalGameSetup& out);
  void StartGame();
  bool CanStart() const;

  int32_t RowCount() const { return rowCount_; }
  const std::vector<PlayerTypeEntry>& TypeEntries() const { return types_; }
  int32_t AcceptedColour(int row) const { return acceptedColour_[row]; }
  UIDropDownList* TypeList(int row) const { return type_[row]; }
  UIDropDownList* SideList(int row) const { return side_[row]; }
  UIDropDownList* ColourList(int row) const { return colour_[row]; }
  UIDropDownList* TeamList(int row) const { return team_[row]; }
  UIDropDownList* HandicapList(int row) const { return handicap_[row]; }
  UIWidget* RowBackground(int row) const { return background_[row]; }
  UITextList* Levels() const { return level_.levels; }
  UIDropDownList* GameType() const { return gameType_; }
  UIDropDownList* TimeLimit() const { return timeLimit_; }
  // The computer players' draw for an any-of-difficulty entry: the screen's
  // own generator, never the synchronised ones (the choice travels in the
  // setup, so every peer and replay gets it).
  static Z_Random& LocalRandom();
  static SkirmishSetupScreen* Instance();

 private:
  int32_t TypeSelection(int row) const;
  void ApplyColour(int row, int32_t colour);
  void SetEnabled(UIWidget* w, bool on);
  void SetRowTint(int row, bool active);
  void GameTypeChanged();
  void SelectLevelAfterFill(int32_t previousLevel);
  // Any-of-difficulty: a named entry of that difficulty drawn on LocalRandom;
  // false when none exists (nothing is drawn then).
  bool PickRandomProfile(int32_t difficulty, int32_t& profileIndex, Z_String& label);

  std::vector<PlayerTypeEntry> types_;
  int32_t rowCount_ = 2;
  int32_t rememberedType_[kRows] = {};
  int32_t acceptedColour_[kRows] = {};
  UIDropDownList* type_[kRows] = {};
  UIDropDownList* side_[kRows] = {};
  UIDropDownList* colour_[kRows] = {};
  UIDropDownList* team_[kRows] = {};
  UIDropDownList* handicap_[kRows] = {};
  UIWidget* background_[kRows] = {};
  UIWidget* rowLines_[9] = {};
  UIWidget* separators_[2] = {};
  // The player count as a number; without a level the labels stand empty.
  SetupScreenParts::LevelDisplay level_;
  UIDropDownList* gameType_ = nullptr;
  UIDropDownList* fate_ = nullptr;
  UIDropDownList* resources_ = nullptr;
  UIDropDownList* timeLimit_ = nullptr;
  UIWidget* timeLimitLabel_ = nullptr;
  UICheckBox* allies_ = nullptr;
  UICheckBox* allowHandicap_ = nullptr;
  UICheckBox* tournament_ = nullptr;
  UIWidget* start_ = nullptr;
};
