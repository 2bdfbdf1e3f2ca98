#pragma once
#include <cstdint>

#include "foundation/Z_String.h"
#include "ui/UIScreen.h"

class UIEditBox;
class UITextList;
struct OnlineMessageRecord;
struct OnlinePlayerRecord;

// The online staging room (kind 43): the players of a hosted or joined
// Internet game meet in the online service's staging room, chat and wait for
// the host's launch, while each guest's game session connects to the host
// in the background. At the launch everybody goes on to the game's own
// staging room (kind 41), and the battle that follows returns to the hub.
class OnlineStagingScreen : public UIScreen {
 public:
  static constexpr int32_t kKind = 43;
  static constexpr int32_t kChat = 787, kEntry = 766, kSend = 1041, kPlayers = 788, kLeave = 1042, kLaunch = 1043,
                           kDetails = 837, kIndicator = 819;
  static constexpr uint32_t kLaunchText = 2808, kGuestText = 2805, kDetailsTitle = 1113, kMapLabel = 1417,
                            kPlayersLabel = 1419, kTypeLabel = 1412, kNoDetails = 4007, kGameTypeBase = 4400,
                            kLeftNotice = 5470;
  static constexpr int32_t kGameFullText = 4548, kTitleMessage = 9033, kConnectionLost = 5401;
  static constexpr int32_t kStagingRoom = 2, kLookupRoom = 3;
  static constexpr int32_t kInternetGuest = 4, kInternetGame = 5;
  static constexpr int32_t kPlayingFlag = 4;

  static OnlineStagingScreen* Instance();

  bool CreateFromDefinition(uint32_t handle) override;
  void Release() override;
  void OnShow() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnKeyEnter(uint32_t modifiers) override;
  void Update(uint32_t now) override;

  static void OnSessionEvent(int32_t type, int32_t a, int32_t b, void* user);
  static void OnStatus(int32_t code, const void* data, void* user);
  static void OnPlayerEvent(const OnlinePlayerRecord& event, const Z_String& nick, void* user);
  static void OnChatMessage(const OnlineMessageRecord& message, void* user);
  // Back to the online hub with its lobby, out of the staging room.
  static void LeaveToLobby();

  void Launch();
  void SendChat();
  // text with its first "%s" replaced by value; the rest stays as it is.
  static Z_String FillFirstMark(const Z_String& text, const Z_String& value);

  // What the tests read.
  bool Launched() const { return launched_; }
  bool PlayersListed() const { return playersListed_; }
  bool Hosting() const { return hosting_; }
  bool Leaving() const { return leaving_; }
  const Z_String& GameTypeText() const { return gameType_; }
  UITextList* ChatList() const { return chat_; }
  UITextList* PlayerList() const { return players_; }
  UITextList* DetailsList() const { return details_; }
  UIEditBox* Entry() const { return entry_; }
  UIWidget* LaunchButton() const { return launch_; }
  float IndicatorValue() const { return indicatorValue_; }

  // The online client's answers the screen asks for; tests replace them.
  struct Services {
    bool (*inStagingRoom)() = nullptr;
    bool (*hosting)() = nullptr;
    bool (*playerHosts)(const char* nick) = nullptr;
    bool (*allReady)() = nullptr;
    // The local player's flags in the staging room (-1 unknown).
    int32_t (*ownFlags)() = nullptr;
    void (*kick)(const char* nick, const char* reason) = nullptr;
    // Asks for the staging room's players.
    void (*enumPlayers)() = nullptr;
  };
  static Services services;

 private:
  void PrepareHost();
  void PrepareGuest();
  void WriteDetails();
  void EnterGameStaging();
  void RebuildPlayers();

  UITextList* chat_ = nullptr;
  UITextList* players_ = nullptr;
  UITextList* details_ = nullptr;
  UIEditBox* entry_ = nullptr;
  UIWidget* launch_ = nullptr;
  UIWidget* leave_ = nullptr;
  Z_String gameType_;
  uint32_t tick_ = 0;
  float indicatorValue_ = 0.0f;
  bool launched_ = false;
  bool playersListed_ = false;
  bool hosting_ = false;
  bool leaving_ = false;
};
