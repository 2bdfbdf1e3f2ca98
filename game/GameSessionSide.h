#pragma once
#include <cstdint>

#include "net/SessionGameSide.h"

struct LevelHeader;

// The multiplayer session's view of this game: the global game setup, the
// application state and the online-service stand-ins. Installed at start-up.
class GameSessionSide : public SessionGameSide {
 public:
  static GameSessionSide& Instance();

  bool FillListing(GameListing& out) override;
  void ApplyListing(const GameListing& in) override;
  bool GetPassword(std::u16string& out) override;
  bool GetHostAddress(Z_NetAddress& out) override;
  std::u16string GameName() override;
  uint32_t StartTurn() override;
  void ResetStartTurn() override;
  bool Paused() override;
  bool InBattle() override;
  bool FrontEndShowing() override;
  uint32_t BattleTurn() override;
  bool NoticesAllowed() override;
  uint32_t SlotCount() override;
  void SetSlotCount(uint32_t n) override;
  int32_t SlotType(int32_t slot) override;
  void SetSlotType(int32_t slot, int32_t type) override;
  bool SlotOccupied(int32_t slot) override;
  bool SlotReady(int32_t slot) override;
  void PlayerJoined(int32_t slot, bool localNetwork) override;
  void ClearLeftSlot(int32_t slot) override;
  void LocalJoinInfo(std::vector<uint8_t>& out) override;
  Z_SessionOnlineClient* CreateOnlineClient() override;
  bool CreatePresenceClient() override;
  bool PresenceConnected() override;
  bool StartVersionCheck(VersionDone done) override;
  void HttpProcess() override;
  void HttpShutdown() override;
  void PresenceProcess() override;
  void LobbyMessage(int32_t sender, const uint8_t* data, uint32_t length) override;
  bool LobbySenderSilenced(int32_t sender) override;
  void SetupStep(int32_t slot, int32_t step) override;
  void SetupSent(int32_t slot) override;
  void FileEvent(uint32_t event, uint32_t transfer) override;

  // A map header's name, name text, player count, game types and preview
  // picture (the level list's reader); false when the header cannot be read.
  static bool ReadLevelHeader(const uint8_t* data, uint64_t size, LevelHeader& out);

  // The players the lobby counts, and the slots that joined and still await
  // their description (a local-network player's slot is marked as such).
  uint32_t lobbyPlayers = 0;
  uint8_t awaitingSetup[10] = {};
  uint8_t localNetworkSlot[10] = {};

  // The command-line start: "RoomName" hosts, "ConnectIP" joins.
  static bool StartCommandLineGame(bool join);
};
