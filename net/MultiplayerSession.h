#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "net/GameListing.h"
#include "net/Z_NetAddress.h"

class Z_PacketBufferPool;
class SessionGameSide;
struct Z_SessionParams;
struct Z_SessionEvent;
struct ListedGameAddress;

// The game's side of networking, one for the program's life. It owns the
// packet pool and drives the session core: opens the endpoint on the game
// port, switches between the network modes (0 local game, 1 host, 2 client),
// hosts with the game listing as the session's information, joins through the
// client join wait, answers every event of the core, watches lagging players,
// drops players and carries the lockstep turns. A local game runs the same
// road in mode 0: a hosted session core without a socket, whose turn packets
// come back over the loopback connection.
class MultiplayerSession {
 public:
  static constexpr int32_t kMaxPlayers = 10;
  static constexpr uint32_t kBadPacketLimit = 5;
  static constexpr int32_t kDropDelayTurns = 10;
  static constexpr uint32_t kDropReasonBadPackets = 16;
  static constexpr uint32_t kDropReasonSilent = 16;
  static constexpr int32_t kTextBadPackets = 29;
  static constexpr int32_t kTextBadPacketsSeveral = 30;
  static constexpr uint32_t kGameId = 2;
  static constexpr uint32_t kProtocol = 1010011;
  static constexpr uint32_t kOnlineProtocol = 1010010;
  static constexpr uint32_t kFirstGamePort = 7174;
  static constexpr uint32_t kLastGamePort = 7177;
  static constexpr uint32_t kDefaultPort = 7175;
  static constexpr uint32_t kDisconnectWaitMs = 10000;
  static constexpr uint32_t kStatisticsIntervalMs = 2000;

  // Front-end notification kinds and the texts they carry.
  enum NoticeKind : int32_t { kJoined = 0, kJoinFailed = 1, kTranslation = 2, kPlayerLeft = 4, kNoNewerVersion = 5,
                              kNewerVersion = 7 };
  static constexpr int32_t kTextJoined = 4570;
  static constexpr int32_t kTextReasonBase = 4511;
  static constexpr int32_t kTextNoGame = 4542;
  static constexpr int32_t kTextJoinNotSent = 4543;
  static constexpr int32_t kTextJoinTimedOut = 4544;
  static constexpr int32_t kTextGaveUp = 4545;
  static constexpr int32_t kTextGameFull = 4548;
  static constexpr int32_t kTextTranslationBase = 4560;
  static constexpr int32_t kTextGameTypeBase = 4400;
  // In-game notices and the message the updater shows.
  static constexpr int32_t kNoticeLagStart = 13;
  static constexpr int32_t kNoticeLagEnd = 14;
  static constexpr int32_t kNoticePlayerLeft = 18;
  static constexpr int32_t kMessageUpdaterFailed = 9;

  // Join wait states.
  enum JoinState : int32_t { kJoinFind = 0, kJoinSend = 1, kJoinWaitHost = 2, kJoinRetry = 5 };

  // The front end's notification: (kind, player slot or -1, text id, user value).
  using EventHandler = void (*)(int32_t kind, int32_t player, int32_t textId, void* user);
  using TransferHandler = void (*)(uint32_t transfer, void* user);

  // A game found by the client's search.
  struct FoundGame {
    GameListing listing;
    Z_NetAddress address;
    uint32_t serial = 0;
  };
  // One player's figures, refreshed every statistics interval.
  struct PlayerStatistics {
    uint32_t kind = 0;  // 2 once the session is open
    int32_t ping = -1;
    uint32_t idleMs = 0;
    int32_t lastPacket = -1;
  };

  static bool Open();
  // The packet pool of the session core, and the core's start parameters.
  static Z_PacketBufferPool& Pool();
  static Z_SessionParams CoreParams(uint32_t socketType, uint32_t port);
  static void Stop();
  // Leaves the current game: pumps the core until it has closed or 10 s passed.
  static void Disconnect();
  static bool BeginGame();
  static bool CreateSession();
  // The names of the hosted session: the game setup's game name ("NewGame"
  // without one), its data and its host player (the core carries none of them).
  static const std::u16string& SessionName();
  static constexpr const char16_t* kSessionDataName = u"SESSION DATA";
  static constexpr const char16_t* kHostPlayerName = u"Host Player";
  static void Shutdown();
  static bool SetMode(int32_t mode, bool forced, bool begin = true);
  static int32_t Mode();
  // Only the game ports 7174..7177 are taken, or 0: try them in turn at Open.
  // Any other value is refused and the port stays.
  static bool SetPort(uint32_t port);
  static uint32_t Port();
  static void Update();
  // Hands the in-game flag to the session core at the next update (off in the
  // lobby: arrivals and departures are not held back for a turn there).
  static void RequestInGame(bool inGame);
  // The player-slot count of the game: slots up to it open, the rest closed.
  static void SetMaxPlayers(uint32_t count, bool force);
  // The highest setup slot below the slot count that is open (or closed, with
  // the flag); -1 when none.
  static int32_t FindFreeSlot(bool closed);
  // The core allows the start and the host together with the ready human
  // slots reach the session's player count.
  static bool AllReady();
  // Starts listening for hosted games on the local network at the first call;
  // every call reports the games found so far.
  using FoundGameCallback = void (*)(const FoundGame& game, void* user);
  static void FindSessions(FoundGameCallback callback, void* user);
  static bool ParseGameListing(const std::u16string& text, GameListing& out);
  // The listing this host would publish now; empty while no slot is occupied.
  static std::u16string MakeGameListing();
  static const std::u16string& PublishedListing();
  static const std::vector<FoundGame>& DiscoveredGames();
  // The address to join a game listed by the online services by.
  static bool GetJoinAddress(const ListedGameAddress& record, uint16_t defaultPort, Z_NetAddress& out);
  static bool GetServerAddress(const ListedGameAddress& record, uint16_t defaultPort, Z_NetAddress& out) {
    return GetJoinAddress(record, defaultPort, out);
  }
  static void SetEventHandler(EventHandler handler, void* user);
  // Hands a notice to the front end's handler (nothing without one).
  static void NotifyFrontEnd(int32_t kind, int32_t player, int32_t textId);
  static void ClearEventHandler();
  static void SetTransferHandler(TransferHandler handler, void* user);
  static void ClearHandlers();
  static bool EnsureOnlineClient();
  static bool EnsurePresenceClient();
  // Asks whether a newer version exists; the answer comes as notice 5 or 7.
  static bool CheckVersion();
  // Never starts a program named by the network: shows in-game message 9.
  static bool RunUpdater();

  // The join password of a join request: a stored text (flag 0, count, UTF-16
  // units) whose count is checked against the bytes there. False for any
  // other form.
  static bool ReadJoinPassword(const uint8_t* data, uint32_t length, std::u16string& out);
  static std::vector<uint8_t> BuildJoinPassword(const std::u16string& password);

  // What the session asks of the game (the shell installs its own; null
  // restores the answers of a game without setup).
  static void SetGameSide(SessionGameSide* side);
  // Whether the network modes open the game socket. Start-up turns it on for
  // the program and Shutdown off again; without it (tests that play the other slots themselves, and
  // any program that must leave the game ports alone) every mode runs the
  // session core without a socket.
  static void UseGameSockets(bool on);
  // Runs the handler of a session-core event as the core would deliver it.
  static void OnCoreEvent(const Z_SessionEvent& event);

  // Join wait and lag figures (the front end's display and the tests).
  static bool IsJoinWaiting();
  static int32_t JoinState();
  static int32_t JoinSecondsLeft();
  static bool IsJoined();
  static bool IsLagFlagSet();
  static int32_t PendingJoins();
  static const PlayerStatistics& Statistics(int32_t slot);
  // The session core's counters as text, refreshed every statistics interval
  // while any is non-zero (empty until then).
  static const std::u16string& StatisticsText();

  // Closes the local turn: the turn buffer's records and the sync word go to
  // every player, this machine included. True when sent.
  static bool EndTurn();
  // Executes the next turn when every slot's packet is there, slot by slot.
  // False when it must be tried again (or the session stopped).
  static bool ExecuteTurn();
  // Executes the next turn of the replay being played; false at its end record.
  static bool ExecuteReplayTurn();
  static int32_t GetTurnDifference();
  static bool IsOpen();

  // Sync checking: on in modes 1 and 2.
  static bool IsSyncCheckOn();
  static void SetSyncCheck(bool on);
  // Turns execute only while the session runs (Open to Stop).
  static bool IsRunning();
  // Set by the executor when a packet's sync word differs from this machine's.
  static void SetBadPacket();
  static bool BadPacket();
  static void ClearBadPacket();
  // Takes another player out of the game: a connected player through the
  // session core (whose removal event runs the player-left handling), a
  // computer player's slot directly. The local player is never dropped here.
  static void DropPlayer(int32_t slot, uint32_t reason);
  // The player-left handling: front end, battle (defeat, notice 18), listing, replay.
  static void PlayerLeft(int32_t slot, uint32_t reason);
  // Lobby messages: the handler of the session core's user-message event. Takes
  // every waiting message and hands each to the game side with its sender.
  static void DispatchLobbyMessages(int32_t sender);
  // Sends a lobby message: to all (every introduced player, this one
  // included), to one player or to the host.
  enum LobbyTarget : int32_t { kToAll = 0, kToOne = 1, kToHost = 2 };
  static bool SendLobbyMessage(const std::vector<uint8_t>& message, int32_t target, int32_t slot = -1);
  // When set, lobby messages go to this hook instead of the session core (tests
  // that play the other machines themselves).
  static bool (*lobbySendHook)(const std::vector<uint8_t>& message, int32_t target, int32_t slot);
  // The host's sending of the setup to players who joined: one step per call,
  // called once per frame while the session runs.
  static void SendSetupStep();
  // Queues a slot for the setup sending (a player joined it).
  static void QueueSetupSending(int32_t slot);
  static bool SetupSendingIdle();
  // The slot this machine hosts in (0 unless set).
  static void SetLocalSlot(int32_t slot);

  // The game-in-progress test: the turn clock was started for a loaded level.
  static bool IsGameInProgress();
  static void StartTurnClock(uint32_t now);
  static void StopTurnClock();
  static void IdleStep();

  // The game mode word: 0 when no multiplayer or replay game runs, 2 a local
  // game from setup slots, 3 a local-network game, 4 joined by address, 5 Internet.
  static uint32_t gameMode;
  // Turns executed since the program started (for tests and the trace).
  static uint32_t executedTurns;
  // The sync word each slot's packet carried in the last executed turn, and
  // the slots (bit per slot) that had a packet run in it (for the trace).
  static uint32_t lastTurnSyncWords[kMaxPlayers];
  static uint32_t lastTurnSlots;
};
