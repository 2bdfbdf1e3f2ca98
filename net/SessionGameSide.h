#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct GameListing;
struct Z_NetAddress;
class Z_SessionOnlineClient;

// What the multiplayer session asks of the game above it: the game setup, the
// application's state and the online services. The shell installs its own at
// start-up (MultiplayerSession::SetGameSide); until then these answers stand:
// no setup, front end showing, nothing online.
class SessionGameSide {
 public:
  virtual ~SessionGameSide() = default;

  // Fields 2..14 of the listing from the game setup; false while no player
  // slot is occupied (no listing then).
  virtual bool FillListing(GameListing&) { return false; }
  // A listing read from the host: fields 2..11 go into the game setup.
  virtual void ApplyListing(const GameListing&) {}
  // The join password; true when the game setup requires one.
  virtual bool GetPassword(std::u16string& out) {
    out.clear();
    return false;
  }
  // The address of the game to join (client mode).
  virtual bool GetHostAddress(Z_NetAddress&) { return false; }
  // The game setup's game name (the hosted session's name).
  virtual std::u16string GameName() { return {}; }
  // The game's start turn: 0 until a game has started.
  virtual uint32_t StartTurn() { return 0; }
  // Opening the session forgets the start turn of the game before.
  virtual void ResetStartTurn() {}
  // Application states 1, 2 and 14 are in battle.
  virtual bool InBattle() { return false; }
  virtual bool FrontEndShowing() { return true; }
  // The game's pause: lag and time-outs are not watched while it holds.
  virtual bool Paused() { return false; }
  // The battle's turn counter (the first turns allow longer silences).
  virtual uint32_t BattleTurn() { return 0; }
  // Whether in-game notices may show: the text table is loaded, the command
  // turns are past the start turn and no frame-mode byte is set.
  virtual bool NoticesAllowed() { return false; }
  // The game setup's player-slot count (0: not set yet) and slot types
  // (0 open, 1 computer, 2 closed, 3 human).
  virtual uint32_t SlotCount() { return slotCount_; }
  virtual void SetSlotCount(uint32_t n) { slotCount_ = n; }
  virtual int32_t SlotType(int32_t) { return 0; }
  virtual void SetSlotType(int32_t, int32_t) {}
  virtual bool SlotOccupied(int32_t) { return false; }
  // The slot's ready flag in the staging room.
  virtual bool SlotReady(int32_t) { return false; }
  // A player came into the session in this slot.
  virtual void PlayerJoined(int32_t, bool /*localNetwork*/) {}
  // A player left while the front end shows: the slot's setup is cleared (a
  // human's slot opens again and the lobby count drops).
  virtual void ClearLeftSlot(int32_t) {}
  // The slot's new setup goes to the other players (host).
  virtual void SendSlotSetup(int32_t) {}
  // The local player's join information, the player data of this machine.
  virtual void LocalJoinInfo(std::vector<uint8_t>& out) { out.clear(); }
  // The online services: created on first use.
  virtual Z_SessionOnlineClient* CreateOnlineClient() { return nullptr; }
  virtual bool CreatePresenceClient() { return false; }
  virtual bool PresenceConnected() { return false; }
  virtual void PresenceProcess() {}
  // The version check: true when it started; its answer comes through done
  // (a newer version, the download text and file id the service gave). False
  // when no check can be made (the session then answers that nothing is newer).
  using VersionDone = void (*)(bool newer, const std::string& download, int32_t fileId);
  virtual bool StartVersionCheck(VersionDone) { return false; }
  // The HTTP client: runs its requests; shut down ends them.
  virtual void HttpProcess() {}
  virtual void HttpShutdown() {}
  // Whether an online-service session is active (Internet game).
  virtual bool OnlineSessionActive() { return false; }
  // A lobby message from a player slot (0..9), already in its receive buffer
  // and at most the buffer's size.
  virtual void LobbyMessage(int32_t /*sender*/, const uint8_t* /*data*/, uint32_t /*length*/) {}
  // Whether lobby messages of this sender are dropped unread (a defeated
  // sender's while the local player still plays).
  virtual bool LobbySenderSilenced(int32_t /*sender*/) { return false; }
  // One step of sending the setup to a player who joined (host): steps 0..9,
  // then the end of the sending.
  virtual void SetupStep(int32_t /*slot*/, int32_t /*step*/) {}
  virtual void SetupSent(int32_t /*slot*/) {}
  // File-transfer events of the session core (17 offered, 21 sent, 22 aborted).
  virtual void FileEvent(uint32_t /*event*/, uint32_t /*transfer*/) {}

 private:
  uint32_t slotCount_ = 0;
};
