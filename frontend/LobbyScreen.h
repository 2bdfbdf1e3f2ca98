#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Z_String.h"
#include "online/QueryReport.h"
#include "ui/UIScreen.h"

class ServerRecord;
class UIEditBox;
class UIListBox;
class UITextList;
struct OnlineGameListRecord;
struct OnlineMessageRecord;
struct OnlinePlayerRecord;

// The online lobby (kind 42): the room's chat and players and the games the
// online service lists, with the details of the one selected. The player
// hosts (kind 37), joins (through the password dialog when the game asks for
// one) or leaves; once the online client stands in a staging room, hosted or
// joined, the lobby hands over to the online staging room (kind 43).
//
// Listed games are kept in the order they arrived. Rows show only games that
// are not full, so each row carries the identity of its game's server (its
// address and port) and every use of a game looks it up by that identity:
// a game the list has let go is never joined.
class LobbyScreen : public UIScreen {
 public:
  static constexpr int32_t kKind = 42;
  static constexpr int32_t kGames = 832, kDetails = 836, kChat = 785, kEntry = 761, kPlayers = 786;
  static constexpr int32_t kHost = 1031, kJoin = 1032, kSend = 1034, kPrivate = 1035, kLeave = 1036, kRefresh = 1811;
  static constexpr float kColumnWidths[3] = {0.4127f, 0.13703f, 0.099f};
  static constexpr uint32_t kDetailsTitle = 1113, kMapLabel = 1417, kPlayersLabel = 1419, kTypeLabel = 1412,
                            kNoDetails = 4007, kGameTypeBase = 4400;
  static constexpr uint32_t kStatusAway = 5490, kStatusPlaying = 5491, kStatusStaging = 5492;
  static constexpr int32_t kTitleRouter = 9038, kTitleMessage = 9033;
  static constexpr int32_t kRouterFirstShow = 4210, kRouterHosting = 4211, kRouterJoining = 4212;
  static constexpr int32_t kConnectionLost = 5401, kJoinFailedBase = 5430;
  static constexpr int32_t kHostKind = 37, kQuickHostKind = 38, kPasswordKind = 47, kJoiningKind = 48,
                           kGroupRoomKind = 39, kStagingKind = 43;
  static constexpr int32_t kHostPort = 7175;
  static constexpr int32_t kMostPlayers = 8;
  static constexpr int32_t kTimedGameType = 3;

  // A listed game as the lobby reads it from the server's keys.
  struct GameRecord {
    Z_String name;
    int32_t players = 0;
    int32_t maximum = 0;
    int32_t ping = -1;
    std::shared_ptr<const ServerRecord> server;
    uint64_t identity = 0;
    uint8_t password = 0;
    Z_String mapName;
    Z_String gameType;
    uint8_t alliesNearby = 0;
    uint8_t timeLimitSet = 0;
    uint8_t tournament = 0;
    int32_t fateAcquisition = 0;
    int32_t startingResources = 0;
  };

  static LobbyScreen* Instance();

  bool CreateFromDefinition(uint32_t handle) override;
  void Release() override;
  void OnShow() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnKeyEnter(uint32_t modifiers) override;
  void OnKeyEscape(uint32_t modifiers) override;
  void Update(uint32_t now) override;

  // The online client's listeners (user: unused; the lobby is found by kind).
  static void OnChatMessage(const OnlineMessageRecord& message, void* user);
  static void OnPlayerEvent(const OnlinePlayerRecord& event, const Z_String& nick, void* user);
  static void OnGameListEvent(const OnlineGameListRecord& entry, void* user);
  static void OnStatus(int32_t code, const void* data, void* user);
  // The value of a report key of the game being hosted, written into the
  // service's buffer within its room (cut, and always ended).
  static void AnswerReportKey(int32_t key, QueryReport::Buffer* buffer, void* user);

  // A signed decimal number at the start of text; 0 when there is none or it
  // does not fit 32 bits.
  static int32_t ReadNumber(const Z_String& text);
  // The record of a listed entry; its identity from its server (0 without).
  static GameRecord ReadRecord(const OnlineGameListRecord& entry);
  static uint64_t IdentityOf(const ServerRecord* server);
  // Listed and joinable: a maximum of 1..8 and fewer players than that.
  static bool Listable(const GameRecord& game);

  void SelectRow(int32_t row);
  void Join();
  // The password dialog's step: the selected game's staging room with the
  // password; false when no game is selected or the selected one has gone.
  bool JoinSelected(const char* password);
  void Host();
  void Refresh();
  void Leave();
  void SendChat();
  void OpenPrivateConversation();

  // What the tests read.
  const std::vector<GameRecord>& Games() const { return games_; }
  const std::vector<uint64_t>& RowIdentities() const { return rows_; }
  const GameRecord* Selected() const;
  uint64_t SelectedIdentity() const { return selected_; }
  bool HostRequested() const { return hostRequested_; }
  bool JoinAborted() const { return joinAborted_; }
  bool RelistPending() const { return relistPlayers_; }
  bool ListingRunning() const { return listingRunning_; }
  bool StagingEntered() const { return stagingEntered_; }
  void ResetFirstShow() { firstShow_ = true; }
  UIListBox* GameList() const { return games_list_; }
  UITextList* DetailsList() const { return details_; }
  UITextList* ChatList() const { return chat_; }
  UITextList* PlayerList() const { return players_; }
  UIEditBox* Entry() const { return entry_; }
  // The game type text the online staging room shows for a joined game.
  static Z_String& JoinedGameType();

  // What joining and listing call on the online client; tests replace them.
  static void (*joinStagingRoom)(const ServerRecord* server, const char* password);
  static void (*startListing)(bool addListener);

 private:
  int32_t RoomType() const;
  GameRecord* FindGame(uint64_t identity);
  void RebuildRows();
  void ShowDetails();
  void ClearDetails();
  void ClearGames();
  void RunJoin(uint64_t identity);
  void ChangeToStaging();
  static void JoinAfterWarning(void* context);

  UIListBox* games_list_ = nullptr;
  UITextList* details_ = nullptr;
  UITextList* chat_ = nullptr;
  UITextList* players_ = nullptr;
  UIEditBox* entry_ = nullptr;
  UIWidget* join_ = nullptr;
  std::vector<GameRecord> games_;
  std::vector<uint64_t> rows_;
  uint64_t selected_ = 0;
  uint64_t pendingJoin_ = 0;
  bool hostRequested_ = false;
  bool listingRunning_ = false;
  bool joinAborted_ = false;
  bool stagingEntered_ = false;
  // The room's new list of players replaced the one shown: ask for it anew.
  bool relistPlayers_ = false;
  bool firstShow_ = true;
};
