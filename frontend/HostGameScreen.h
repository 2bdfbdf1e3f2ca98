#pragma once
#include <cstdint>

#include "foundation/Z_String.h"
#include "ui/UIScreen.h"

class UICheckBox;
class UIDropDownList;
class UIEditBox;
class UIImage;
class UILabel;
class UITextList;
struct NetworkGameSetup;

// The host game dialog (kind 37): the game's name and optional password, and
// a level of the chosen game type from the list or a random level for a
// number of players. Create hosts on the local network (the session becomes
// the host with the level's player slots, and the staging room follows) or
// creates a staging room of the online service.
class HostGameScreen : public UIScreen {
 public:
  static constexpr int32_t kKind = 37;
  static constexpr int32_t kName = 762, kPasswordOn = 507, kPassword = 763, kRandomMap = 752, kPlayers = 1480,
                           kLevels = 790, kGameType = 2015, kLevelCaption = 1248, kPreview = 1579, kCancel = 1039,
                           kCreate = 1040;
  // Shown with the random map (1245, 1249) or with the level list (the rest).
  static constexpr int32_t kRandomFrames[2] = {1245, 1249}, kListFrames[3] = {1246, 1247, 1248};
  static constexpr uint32_t kDefaultNameText = 5472;
  static constexpr uint32_t kTimedGameType = 3;
  static constexpr int16_t kShownTimeLimit = 10, kCreatedTimeLimit = 30;
  static constexpr int32_t kStagingKind = 41;

  static HostGameScreen* Instance();

  bool CreateFromDefinition(uint32_t handle) override;
  void Release() override;
  void OnShow() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnKeyEscape(uint32_t modifiers) override;
  void OnScreenResize() override;

  void ApplyRandomMapSwitch(bool on);
  void GameTypeChanged();
  void ShowLevel(int32_t line);
  void CreateGame();

  // The default game name: the table's text 5472 with its first "%s"
  // replaced by the name; every other character stays as it is.
  static Z_String FillNameMark(const Z_String& format, const Z_String& name);
  // The name the player plays under: the online nick, else the profile's.
  static Z_String PlayerName();
  // The profile's last map and multiplayer options into the setup.
  static void TakeProfileDefaults(NetworkGameSetup& setup);
  // The online service's staging room (the client's, by default).
  static void (*createStagingRoom)(const char* name, int32_t maxPlayers, const char* password);

  UITextList* Levels() const { return levels_; }
  UIDropDownList* PlayerCount() const { return players_; }
  UIDropDownList* GameType() const { return gameType_; }

 private:
  int32_t SelectedLevel() const;
  void SetPlayersFromLevel(int32_t level);

  UIEditBox* name_ = nullptr;
  UIEditBox* password_ = nullptr;
  UICheckBox* passwordOn_ = nullptr;
  UICheckBox* randomMap_ = nullptr;
  UIDropDownList* players_ = nullptr;
  UIDropDownList* gameType_ = nullptr;
  UITextList* levels_ = nullptr;
  UILabel* levelCaption_ = nullptr;
  UIImage* preview_ = nullptr;
  Z_String caption_;
  bool captionTaken_ = false;
};
