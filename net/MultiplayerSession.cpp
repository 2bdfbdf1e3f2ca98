#include "net/MultiplayerSession.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "buildings/PlayerManager.h"
#include "control/GameCamera.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_String.h"
#include "foundation/Z_TextTable.h"
#include "hud/InGameInterface.h"
#include "net/GameCommandExecutor.h"
#include "net/LobbyMessages.h"
#include "net/NetClock.h"
#include "net/SessionGameSide.h"
#include "net/TurnBuffer.h"
#include "net/Z_PacketBufferPool.h"
#include "net/Z_Pumper.h"
#include "net/Z_SendList.h"
#include "net/Z_Session.h"
#include "net/Z_SessionOnlineClient.h"
#include "net/ListedGameAddress.h"
#include "platform/BaseFolder.h"
#include "platform/FileSystem.h"
#include "save/ReplayFile.h"
#include "scene/SyncCheckBuffer.h"

uint32_t MultiplayerSession::gameMode = 0;
uint32_t MultiplayerSession::executedTurns = 0;
uint32_t MultiplayerSession::lastTurnSyncWords[MultiplayerSession::kMaxPlayers] = {};
uint32_t MultiplayerSession::lastTurnSlots = 0;

namespace {
using MS = MultiplayerSession;

bool gOpen = false;
bool gRunning = false;
bool gSyncCheck = true;
bool gBadPacket = false;
bool gTurnClock = false;
bool gSockets = false;
bool gLogsCleaned = false;
bool gDisconnectPending = false;
bool gLeaving = false;
bool gDisconnected = false;
bool gLagFlag = false;
uint32_t gLagStart = 0;
bool gStatisticsOn = false;
uint32_t gStatisticsNext = 0;
MS::PlayerStatistics gStatistics[MS::kMaxPlayers];
int32_t gMode = 0;
int32_t gLocalSlot = 0;
int32_t gPendingJoins = -1;
uint32_t gPort = MS::kDefaultPort;
Z_PacketBufferPool gPool;

struct JoinWait {
  bool waiting = false;
  uint32_t deadline = 0;
  int32_t state = MS::kJoinFind;
  int32_t secondsLeft = 0;
  bool joined = false;
};
JoinWait gJoin;

bool gInGameRequest = false;
bool gLeaveRequested = false;
bool gInGameValue = false;
MS::EventHandler gHandler = nullptr;
void* gHandlerUser = nullptr;
MS::TransferHandler gTransfer = nullptr;
void* gTransferUser = nullptr;

Z_SessionOnlineClient* gOnline = nullptr;
bool gPresence = false;
bool gHttpActive = false;
bool gVersionAnswerDue = false;

std::u16string gListing;
std::vector<MS::FoundGame> gFound;
bool gSearchStarted = false;
std::vector<int32_t> gSetupQueue;
int32_t gSetupStep = 10;
uint8_t gNeedsSetup[MS::kMaxPlayers] = {};
// Slots whose leaving was handled (once per stay in the session).
uint8_t gLeft[MS::kMaxPlayers] = {};

SessionGameSide gNoGame;
SessionGameSide* gSide = &gNoGame;

bool gInTurn = false;

// Every exit of a turn's execution leaves no player executing.
struct ExecutingSlot {
  ExecutingSlot() { gInTurn = true; }
  ~ExecutingSlot() {
    gInTurn = false;
    TurnBuffer::Instance().currentPlayer = -1;
    TurnBuffer::Instance().executing = false;
  }
};

// A slot's packet in the work buffer and run; false when the walk failed.
void NoteSyncWord(int32_t slot, uint32_t word) {
  if (slot < 0 || slot >= MultiplayerSession::kMaxPlayers) return;
  MultiplayerSession::lastTurnSyncWords[slot] = word;
  MultiplayerSession::lastTurnSlots |= 1u << slot;
}

void RunPacket(int32_t slot, const uint8_t* packet, uint32_t length) {
  ReplayFile& replay = ReplayFile::Instance();
  if (replay.IsRecording() && length <= GameCommandExecutor::kMaxPacket) replay.WriteRecord(packet, length);
  uint32_t word = 0;
  GameCommandExecutor::ExecuteGameCommands(packet, length, word);
  NoteSyncWord(slot, word);
}

void Notify(int32_t kind, int32_t player, int32_t text) {
  if (gHandler) gHandler(kind, player, text, gHandlerUser);
}

bool IsGamePort(uint32_t port) { return port >= MS::kFirstGamePort && port <= MS::kLastGamePort; }

bool InNetworkMode() { return gMode == 1 || gMode == 2; }

// A player the core counts in the session (admitted up to leaving).
bool InSessionPlayer(const Z_Session& core, int32_t id) {
  const int32_t s = core.GetPlayer(id).state;
  return s >= Z_SessionPlayer::kAdmitted && s <= Z_SessionPlayer::kLeaving;
}

void OnCloseDone(void*) { gDisconnectPending = false; }

void CoreEventThunk(const Z_SessionEvent* event, void*) {
  if (event) MS::OnCoreEvent(*event);
}

// The "protlog" files older builds of the transport left beside the game.
void CleanProtocolLogs() {
  std::vector<platform::FolderEntry> entries;
  std::string folder = platform::BaseFolder();
  if (!platform::ListFolder(folder, "protlog*.txt", entries)) return;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  for (const platform::FolderEntry& e : entries)
    if (!e.isFolder) platform::RemoveFile(folder + e.name);
}

void PublishListing() {
  if (gMode != 1) return;
  Z_Session& core = Z_Session::Instance();
  if (!core.InSession() || !core.IsHost()) return;
  const std::u16string listing = MS::MakeGameListing();
  if (listing.empty() || listing == gListing) return;
  const std::string bytes = GameListing::ToBytes(listing);
  if (core.SetSessionInfo(bytes.data(), uint32_t(bytes.size()))) gListing = listing;
}

void CollectFound(const Z_FoundSession& found, void*) {
  GameListing listing;
  const std::u16string text = GameListing::FromBytes(found.sessionInfo.data(), found.sessionInfo.size());
  if (!GameListing::Parse(text.data(), text.size(), listing) || !listing.IsCurrentProtocol()) return;
  MS::FoundGame g;
  g.listing = listing;
  g.address = found.address;
  g.serial = found.serial;
  gFound.push_back(g);
}

void RefreshFound() {
  gFound.clear();
  Z_Session::Instance().EnumSessions(&CollectFound, nullptr);
}

void StopJoinWait() { gJoin.waiting = false; }

// The found game the client joins. A search aimed at one host (the join
// address, or where the translation found it) takes only that host's answer:
// another game's answer to an earlier search of the network may be found
// first, and two games on one machine differ only by their port. A search of
// the whole network (no join address) takes the first game found. -1 while
// the game is not found.
int32_t JoinTarget() {
  if (gFound.empty()) return -1;
  Z_NetAddress target;
  if (!Z_Session::Instance().DirectedSearchTarget(target)) return 0;
  uint32_t targetIp = 0;
  uint16_t targetPort = 0;
  if (!Z_NetAddress::GetIPv4(target, targetIp, targetPort)) return 0;
  for (size_t i = 0; i < gFound.size(); ++i) {
    uint32_t ip = 0;
    uint16_t port = 0;
    if (Z_NetAddress::GetIPv4(gFound[i].address, ip, port) && ip == targetIp && port == targetPort)
      return int32_t(i);
  }
  return -1;
}

void RunJoinWait() {
  if (!gJoin.waiting) return;
  Z_Session& core = Z_Session::Instance();
  const uint32_t now = NetClock::Now();
  // Whole seconds, truncated toward zero: the wait ends once a full second is over.
  const int32_t remaining = int32_t(gJoin.deadline - now) / 1000;
  if (remaining < 0) {
    MS::Disconnect();
    StopJoinWait();
    Notify(MS::kJoinFailed, -1, MS::kTextJoinTimedOut);
    return;
  }
  gJoin.secondsLeft = remaining;
  switch (gJoin.state) {
    case MS::kJoinFind: {
      RefreshFound();
      const int32_t target = JoinTarget();
      if (target < 0) break;
      if (gFound[size_t(target)].listing.IsFull()) {
        Notify(MS::kJoinFailed, -1, MS::kTextGameFull);
        gJoin.state = MS::kJoinRetry;
        gJoin.deadline = now;
        break;
      }
      gJoin.deadline += 15000;
      gJoin.state = MS::kJoinSend;
      [[fallthrough]];
    }
    case MS::kJoinSend: {
      const int32_t target = JoinTarget();
      if (target < 0) {
        gJoin.state = MS::kJoinFind;
        break;
      }
      const MS::FoundGame game = gFound[size_t(target)];
      // The game about to be joined is the one this machine's setup shows.
      if (gSide->StartTurn() == 0) gSide->ApplyListing(game.listing);
      std::vector<uint8_t> info;
      gSide->LocalJoinInfo(info);
      std::u16string password;
      gSide->GetPassword(password);
      const std::vector<uint8_t> joinData = MS::BuildJoinPassword(password);
      Z_SessionJoinParams j;
      j.host = game.address;
      j.serial = game.serial;
      j.playerData = info.data();
      j.playerDataLength = uint32_t(info.size());
      j.joinData = joinData.data();
      j.joinDataLength = uint32_t(joinData.size());
      if (!core.Join(j)) {
        Notify(MS::kJoinFailed, -1, MS::kTextJoinNotSent);
        gJoin.state = MS::kJoinRetry;
        gJoin.deadline = now;
        break;
      }
      gJoin.deadline += 45000;
      gPendingJoins = 0;
      gJoin.joined = false;
      gJoin.state = MS::kJoinWaitHost;
      break;
    }
    case MS::kJoinWaitHost: break;
    case MS::kJoinRetry:
      if (remaining > 0) {
        gJoin.state = MS::kJoinFind;
      } else {
        Notify(MS::kJoinFailed, -1, MS::kTextGaveUp);
        StopJoinWait();
      }
      break;
    default: break;
  }
  gJoin.secondsLeft = int32_t(gJoin.deadline - now) / 1000;
}

void CheckLag() {
  if (!gLagFlag || gSide->Paused()) return;
  Z_Session& core = Z_Session::Instance();
  if (!core.InSession()) return;
  const bool local = MS::gameMode == 3;
  uint32_t t = local ? 10000 : 45000;
  if (gSide->InBattle() && gSide->BattleTurn() < 15) t = local ? 120000 : 300000;
  const int32_t me = core.GetLocalPlayerId();
  const bool dropInstead = gMode == 1 && !gSide->InBattle() && core.GetPlayerCount() == 2;
  for (int32_t id = 0; id < MS::kMaxPlayers; ++id) {
    if (id == me || !InSessionPlayer(core, id)) continue;
    const int32_t sample = core.GetPlayerDelaySample(id, 0);
    const uint32_t lag = std::max(core.GetPlayerIdleTime(id), sample == -1 ? 0u : uint32_t(sample));
    if (lag <= t) continue;
    if (dropInstead) MS::DropPlayer(id, MS::kDropReasonSilent);
    else core.FlagPlayer(id);
  }
  if (NetClock::Now() - gLagStart <= 2 * t) return;
  const int32_t executed = core.GetExecutedTurn();
  for (int32_t id = 0; id < MS::kMaxPlayers; ++id) {
    if (id == me || !InSessionPlayer(core, id)) continue;
    if (core.GetLastPacketNumber(id) < executed) MS::DropPlayer(id, MS::kDropReasonSilent);
  }
}

// The version check's answer. The download text and file id are kept for the
// updater's offer only: no program the network names is ever started.
std::string gDownload;
int32_t gDownloadFileId = 0;
void VersionAnswered(bool newer, const std::string& download, int32_t fileId) {
  if (!gHttpActive) return;  // the client was shut down with the game left
  gDownload = newer ? download : std::string();
  gDownloadFileId = newer ? fileId : 0;
  Notify(newer ? MS::kNewerVersion : MS::kNoNewerVersion, -1, 0);
}

std::u16string gStatisticsText;
std::u16string gSessionName;

void RefreshStatistics() {
  if (!gStatisticsOn) return;
  const uint32_t now = NetClock::Now();
  if (int32_t(now - gStatisticsNext) < 0) return;
  gStatisticsNext = now + MS::kStatisticsIntervalMs;
  Z_Session& core = Z_Session::Instance();
  for (int32_t id = 0; id < MS::kMaxPlayers; ++id) {
    MS::PlayerStatistics& s = gStatistics[id];
    const bool present = core.InSession() && InSessionPlayer(core, id);
    s.ping = present ? core.GetPlayerPing(id) : -1;
    s.idleMs = present ? core.GetPlayerIdleTime(id) : 0;
    s.lastPacket = present ? core.GetLastPacketNumber(id) : -1;
  }
  const Z_Session::Counters& c = core.GetCounters();
  if (!c.Any()) return;
  char text[160];
  std::snprintf(text, sizeof text, "sent %u messages, %u turn packets; received %u messages, %u datagrams",
                c.userMessagesSent, c.turnPacketsSent, c.messagesReceived, c.datagramsReceived);
  gStatisticsText.assign(text, text + std::strlen(text));
}

}  // namespace

Z_PacketBufferPool& MultiplayerSession::Pool() { return gPool; }

Z_SessionParams MultiplayerSession::CoreParams(uint32_t socketType, uint32_t port) {
  Z_SessionParams p;
  p.pool = &gPool;
  p.gameId = kGameId;
  p.protocol = kProtocol;
  p.maxPlayers = 8;
  p.pumper = Z_PumperParams::Game(p.maxPlayers, socketType, port);
  return p;
}

void MultiplayerSession::SetGameSide(SessionGameSide* side) { gSide = side ? side : &gNoGame; }
void MultiplayerSession::UseGameSockets(bool on) { gSockets = on; }

bool MultiplayerSession::Open() {
  if (!gLogsCleaned) {
    gLogsCleaned = true;
    CleanProtocolLogs();
  }
  gJoin = JoinWait();
  gDisconnectPending = gDisconnected = false;
  gLagFlag = false;
  gStatisticsOn = true;
  gStatisticsText.clear();
  gStatisticsNext = NetClock::Now() + kStatisticsIntervalMs;
  gHandler = nullptr;
  gHandlerUser = nullptr;
  gTransfer = nullptr;
  gTransferUser = nullptr;
  gSearchStarted = false;
  gSide->ResetStartTurn();
  for (PlayerStatistics& s : gStatistics) s = PlayerStatistics{2, -1, 0, -1};
  // Received packets of every kind come from this pool; the turn exchange
  // holds a few turns of every player's packets in it.
  if (gPool.TotalBuffers() == 0 && !gPool.Start(512, 1024, 64)) return false;
  Z_Session& core = Z_Session::Instance();
  core.Stop();
  const uint32_t socketType = InNetworkMode() && gSockets ? 2 : 0;
  bool started = false;
  if (socketType == 0) {
    started = core.Start(CoreParams(0, 0));
  } else if (gPort == 0) {
    for (uint32_t port = kFirstGamePort; port <= kLastGamePort && !started; ++port)
      started = core.Start(CoreParams(socketType, port));
  } else {
    started = core.Start(CoreParams(socketType, gPort));
  }
  if (!started) {
    gOpen = gRunning = false;
    return false;
  }
  for (uint32_t e = 0; e < Z_Session::kEventCount; ++e) core.SetEventHandler(e, &CoreEventThunk, nullptr);
  gOpen = true;
  gRunning = true;
  TurnBuffer::Instance().Empty();
  gInGameRequest = false;
  gLeaveRequested = false;
  std::memset(gNeedsSetup, 0, sizeof gNeedsSetup);
  std::memset(gLeft, 0, sizeof gLeft);
  gSetupQueue.clear();
  gSetupStep = 10;
  return true;
}

void MultiplayerSession::Stop() {
  Z_Session::Instance().Stop();
  gPool.Stop();
  gTurnClock = false;
  gRunning = false;
  gDisconnectPending = false;
  gStatisticsOn = false;
}

void MultiplayerSession::Disconnect() {
  if (gDisconnected) return;
  gDisconnectPending = true;
  gLeaving = true;
  StopJoinWait();
  Z_Session& core = Z_Session::Instance();
  core.Disconnect(&OnCloseDone, nullptr);
  // The wait is on the wall clock: a test's stopped network clock must not hold it.
  const auto start = std::chrono::steady_clock::now();
  while (gDisconnectPending && core.GetState() != Z_Session::kIdle &&
         std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kDisconnectWaitMs)) {
    core.Pump(true);
    if (gDisconnectPending && core.GetState() != Z_Session::kIdle)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  gDisconnectPending = false;
  gLeaving = false;
  if (gHttpActive) {
    gHttpActive = false;
    gSide->HttpShutdown();
  }
  core.SetLagThreshold(0);
  gDisconnected = true;
}

void MultiplayerSession::Shutdown() {
  Stop();
  gOpen = false;
  // The game ports are the program's from start-up to shutdown.
  gSockets = false;
}

bool MultiplayerSession::SetMode(int32_t mode, bool forced, bool begin) {
  if (mode == gMode && !forced) return true;
  // The old session's last events are delivered under its own mode.
  Disconnect();
  Stop();
  gMode = mode;
  if (!Open()) return false;
  if (mode == 1 || mode == 2) gSyncCheck = true;
  if (mode == 0) gSyncCheck = false;
  // A join's game begins once the host answers.
  if (mode == 2 || !begin) return true;
  return BeginGame();
}

bool MultiplayerSession::BeginGame() {
  if (!gOpen) return false;
  Z_Session& core = Z_Session::Instance();
  core.SetOpenSlots(8);
  if (gMode != 2 && !CreateSession()) return false;
  if (gMode == 2 && !gJoin.waiting) {
    core.SetListed(false);
    core.SetLagThreshold(0);
    Z_NetAddress host;
    if (gSide->GetHostAddress(host)) {
      const bool viaTranslation = !IsGamePort(Z_NetAddress::GetPort(host));
      core.QueryAddress(host, viaTranslation);
    }
    gFound.clear();
    gJoin.state = kJoinFind;
    const uint32_t wait = gameMode == 3 ? 7000 : gameMode == 5 ? 120000 : 10000;
    gJoin.deadline = NetClock::Now() + wait;
    gJoin.secondsLeft = int32_t(wait / 1000);
    gJoin.waiting = true;
  }
  if (gMode == 1) {
    core.SetListed(true);
  } else if (gMode == 0) {
    core.SetListed(false);
    core.SetAcceptingPlayers(false);
  }
  if (gMode == 1 || gMode == 2) gPendingJoins = 0;
  return true;
}

bool MultiplayerSession::CreateSession() {
  Z_Session& core = Z_Session::Instance();
  gSessionName = gSide->GameName();
  if (gSessionName.empty()) gSessionName = u"NewGame";
  gListing.clear();
  Z_SessionHostParams host;
  host.localId = gLocalSlot;
  if (!core.Host(host)) return false;
  if (gSide->SlotCount() == 0) gSide->SetSlotCount(core.GetMaxPlayers());
  std::vector<uint8_t> info;
  gSide->LocalJoinInfo(info);
  core.SetPlayerData(info.data(), uint32_t(info.size()));
  if (gMode == 1) core.SetListed(true);
  if (InNetworkMode()) core.SetAcceptingPlayers(true);
  SetMaxPlayers(gSide->SlotCount(), true);
  if (gMode == 1) {
    core.SetLagThreshold(5000);
    gameMode = gSide->OnlineSessionActive() ? 5 : 3;
    return true;
  }
  core.SetLagThreshold(0);
  return true;
}

void MultiplayerSession::SetMaxPlayers(uint32_t n, bool force) {
  const uint32_t old = gSide->SlotCount();
  if (n == old && !force) return;
  Z_Session& core = Z_Session::Instance();
  const uint32_t max = core.GetMaxPlayers() ? core.GetMaxPlayers() : 8;
  if (n > max) n = max;
  for (uint32_t s = old; s < n; ++s) gSide->SetSlotType(int32_t(s), 0);
  const int32_t me = core.GetLocalPlayerId();
  for (uint32_t s = n; s < max; ++s) {
    if (InSessionPlayer(core, int32_t(s)) && int32_t(s) != me) DropPlayer(int32_t(s), kDropReasonSilent);
    gSide->SetSlotType(int32_t(s), 2);
  }
  // The core keeps the local player's slot whatever the count.
  core.SetOpenSlots(n);
  gSide->SetSlotCount(n);
  PublishListing();
}

int32_t MultiplayerSession::FindFreeSlot(bool closed) {
  const int32_t wanted = closed ? 2 : 0;
  for (int32_t s = int32_t(gSide->SlotCount()) - 1; s >= 0; --s)
    if (gSide->SlotType(s) == wanted) return s;
  return -1;
}

bool MultiplayerSession::AllReady() {
  Z_Session& core = Z_Session::Instance();
  if (!core.InSession() || !core.AllPlayersReady()) return false;
  // The host counts as ready whatever its flag; every other seated human
  // counts once it has said so.
  const int32_t host = core.GetHostPlayerId();
  uint32_t ready = host >= 0 ? 1 : 0;
  for (int32_t s = 0; s < kMaxPlayers; ++s)
    if (s != host && gSide->SlotType(s) == 3 && gSide->SlotOccupied(s) && gSide->SlotReady(s)) ++ready;
  return ready >= core.GetPlayerCount();
}

void MultiplayerSession::FindSessions(FoundGameCallback callback, void* user) {
  Z_Session& core = Z_Session::Instance();
  // A client waiting for its host keeps the search aimed at that host: the
  // browser shown over a join from the command line would otherwise turn it
  // into a search of the whole network, which finds the host at another
  // address than the one asked for.
  if (!gSearchStarted && !gJoin.waiting && core.GetState() == Z_Session::kStarted) {
    core.StartLocalSearch(kDefaultPort);
    gSearchStarted = true;
  }
  RefreshFound();
  if (callback)
    for (const FoundGame& g : gFound) callback(g, user);
}

bool MultiplayerSession::ParseGameListing(const std::u16string& text, GameListing& out) {
  return GameListing::Parse(text.data(), text.size(), out);
}

std::u16string MultiplayerSession::MakeGameListing() {
  GameListing g;
  if (!gSide->FillListing(g)) return std::u16string();
  g.localNetwork = gameMode == 4 || gameMode == 5 ? 0 : 1;
  g.reserved = 0;
  g.protocol = GameListing::kProtocol;
  return g.Build();
}

const std::u16string& MultiplayerSession::PublishedListing() { return gListing; }
const std::vector<MultiplayerSession::FoundGame>& MultiplayerSession::DiscoveredGames() { return gFound; }

bool MultiplayerSession::GetJoinAddress(const ListedGameAddress& r, uint16_t defaultPort, Z_NetAddress& out) {
  uint32_t ip = r.publicIp;
  uint32_t port = defaultPort;
  if ((r.wireFlags & ListedGameAddress::kFlagPrivateSent) && !(r.wireFlags & ListedGameAddress::kFlagPublicOnly)) {
    // Both machines behind one router reach each other by the private address.
    if (r.publicIp == r.myAddress) ip = r.privateIp;
    else port = r.publicPort;
  }
  Z_NetAddress::FromIPv4(out, Z_NetAddress::kTypeUdp, ip, port);
  return true;
}

void MultiplayerSession::SetEventHandler(EventHandler handler, void* user) {
  gHandler = handler;
  gHandlerUser = user;
}
void MultiplayerSession::NotifyFrontEnd(int32_t kind, int32_t player, int32_t textId) { Notify(kind, player, textId); }
void MultiplayerSession::ClearEventHandler() { SetEventHandler(nullptr, nullptr); }
void MultiplayerSession::SetTransferHandler(TransferHandler handler, void* user) {
  gTransfer = handler;
  gTransferUser = user;
}
void MultiplayerSession::ClearHandlers() {
  ClearEventHandler();
  SetTransferHandler(nullptr, nullptr);
}

bool MultiplayerSession::EnsureOnlineClient() {
  if (!gOnline) gOnline = gSide->CreateOnlineClient();
  return gOnline != nullptr;
}

bool MultiplayerSession::EnsurePresenceClient() {
  if (!gPresence) gPresence = gSide->CreatePresenceClient();
  return gPresence;
}

bool MultiplayerSession::CheckVersion() {
  gHttpActive = true;
  // Without a version service the answer is that nothing newer exists,
  // delivered at the next update as the service's would be.
  if (!gSide->StartVersionCheck(&VersionAnswered)) gVersionAnswerDue = true;
  return true;
}

bool MultiplayerSession::RunUpdater() {
  // A program named by a download address from the network is never run:
  // the player is told the update could not start.
  InGameInterface::ShowMessageByTextId(kMessageUpdaterFailed, nullptr, false, false, false);
  return false;
}

bool MultiplayerSession::ReadJoinPassword(const uint8_t* data, uint32_t length, std::u16string& out) {
  if (!data || length < Z_String::kStoredHeaderSize) return false;
  uint8_t narrow = data[0];
  const uint32_t count = uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 | uint32_t(data[4]) << 24;
  if (narrow != 0) return false;
  const uint64_t need = Z_String::kStoredHeaderSize + uint64_t(count) * 2;
  if (need > length) return false;
  if (count == 0) {
    out.clear();
    return true;
  }
  const uint8_t* units = data + Z_String::kStoredHeaderSize;
  if (units[2 * (count - 1)] != 0 || units[2 * (count - 1) + 1] != 0) return false;  // no terminator
  out.clear();
  out.reserve(count - 1);
  for (uint32_t i = 0; i + 1 < count; ++i) out.push_back(char16_t(units[2 * i] | units[2 * i + 1] << 8));
  return true;
}

std::vector<uint8_t> MultiplayerSession::BuildJoinPassword(const std::u16string& password) {
  const uint32_t count = password.empty() ? 0 : uint32_t(password.size() + 1);
  std::vector<uint8_t> out{0, uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)};
  for (char16_t c : password) {
    out.push_back(uint8_t(c & 0xFF));
    out.push_back(uint8_t(c >> 8));
  }
  if (count) out.insert(out.end(), {0, 0});
  return out;
}

int32_t MultiplayerSession::Mode() { return gMode; }

void MultiplayerSession::RequestInGame(bool inGame) {
  gInGameRequest = true;
  gInGameValue = inGame;
}

bool MultiplayerSession::SetPort(uint32_t port) {
  if (port != 0 && !IsGamePort(port)) return false;
  gPort = port;
  return true;
}

uint32_t MultiplayerSession::Port() { return gPort; }
bool MultiplayerSession::IsOpen() { return gOpen; }
bool MultiplayerSession::IsJoinWaiting() { return gJoin.waiting; }
int32_t MultiplayerSession::JoinState() { return gJoin.state; }
int32_t MultiplayerSession::JoinSecondsLeft() { return gJoin.secondsLeft; }
bool MultiplayerSession::IsJoined() { return gJoin.joined; }
bool MultiplayerSession::IsLagFlagSet() { return gLagFlag; }
int32_t MultiplayerSession::PendingJoins() { return gPendingJoins; }
const std::u16string& MultiplayerSession::StatisticsText() { return gStatisticsText; }
const std::u16string& MultiplayerSession::SessionName() { return gSessionName; }

const MultiplayerSession::PlayerStatistics& MultiplayerSession::Statistics(int32_t slot) {
  static const PlayerStatistics none;
  return slot >= 0 && slot < kMaxPlayers ? gStatistics[slot] : none;
}

void MultiplayerSession::Update() {
  Z_Session& core = Z_Session::Instance();
  if (gMode == 1 && core.InSession() && core.IsHost()) {
    if (gameMode == 2) {
      core.SetListed(false);
      core.SetAcceptingPlayers(false);
    } else {
      PublishListing();
    }
  }
  if (gInGameRequest) {
    core.SetInGame(gInGameValue);
    gInGameRequest = false;
  }
  if (core.GetState() != Z_Session::kIdle) core.Pump(true);
  if (gLeaveRequested) {
    gLeaveRequested = false;
    Disconnect();
  }
  RunJoinWait();
  CheckLag();
  RefreshStatistics();
  if (gVersionAnswerDue) {
    gVersionAnswerDue = false;
    Notify(kNoNewerVersion, -1, 0);
  }
  if (gHttpActive) gSide->HttpProcess();
  if (gOnline) gOnline->Think();
  if (gPresence && gSide->PresenceConnected()) gSide->PresenceProcess();
}

void MultiplayerSession::OnCoreEvent(const Z_SessionEvent& e) {
  Z_Session& core = Z_Session::Instance();
  // While this machine leaves, the removals the core reports are its own leaving.
  if (gLeaving && (e.event == 3 || e.event == 27 || e.event == 28)) return;
  switch (e.event) {
    case 1:
      Notify(kJoined, core.GetLocalPlayerId(), kTextJoined);
      gJoin.joined = true;
      StopJoinWait();
      core.SetLagThreshold(5000);
      break;
    case 2: {
      StopJoinWait();
      int32_t text = kTextGameFull;
      if (e.extra != 0) text = kTextReasonBase + int32_t(e.extra);
      // A close reason without a detail has no text of its own: the generic failure.
      else if (e.value != 0) text = kTextReasonBase;
      Notify(kJoinFailed, core.GetLocalPlayerId(), text);
      break;
    }
    case 3: {
      if (e.player < 0 || e.player >= kMaxPlayers) break;
      gLeft[e.player] = 0;
      if (!InNetworkMode()) break;
      gSide->PlayerJoined(e.player, gOnline == nullptr);
      gNeedsSetup[e.player] = 1;
      if (gMode == 1 && e.player != core.GetLocalPlayerId()) QueueSetupSending(e.player);
      break;
    }
    case 9:
      DispatchLobbyMessages(e.player);
      break;
    case 4:
      --gPendingJoins;
      break;
    case 14:
      gLagFlag = true;
      if (gSide->NoticesAllowed()) {
        const Player* p = PlayerManager::GetPlayer(e.player);
        InGameInterface::ShowNotice(kNoticeLagStart, p ? std::u16string(p->name.GetWide(), size_t(p->name.GetLength()))
                                                       : std::u16string());
      }
      gLagStart = NetClock::Now();
      break;
    case 15:
      gLagFlag = false;
      if (gSide->NoticesAllowed()) {
        const Player* p = PlayerManager::GetPlayer(e.player);
        InGameInterface::ShowNotice(kNoticeLagEnd, p ? std::u16string(p->name.GetWide(), size_t(p->name.GetLength()))
                                                     : std::u16string());
      }
      break;
    case 16: {
      std::u16string wanted;
      if (!gSide->GetPassword(wanted)) {
        core.AcceptJoin(e.player);
        break;
      }
      uint32_t length = 0;
      const uint8_t* data = core.GetJoinRequest(e.player, length);
      std::u16string given;
      // Exactly the same text: same length, same letters, same case.
      if (ReadJoinPassword(data, length, given) && given == wanted) core.AcceptJoin(e.player);
      else core.RejectJoin(e.player);
      break;
    }
    case 22:
      // The event names a transfer, not a player: nobody is dropped for it.
      if (gTransfer) gTransfer(uint32_t(e.player), gTransferUser);
      gSide->FileEvent(e.event, uint32_t(e.player));
      break;
    case 17:
    case 21:
      if (gTransfer) gTransfer(uint32_t(e.player), gTransferUser);
      gSide->FileEvent(e.event, uint32_t(e.player));
      break;
    case 25:
      Notify(kTranslation, core.GetLocalPlayerId(), kTextTranslationBase + int32_t(e.value));
      break;
    case 27:
      PlayerLeft(e.player, e.extra);
      break;
    case 28:
      // Leaving pumps the core, which is delivering this event: the next update leaves.
      if (gMode == 2 && gSide->StartTurn() == 0) gLeaveRequested = true;
      break;
    default: break;
  }
}

void MultiplayerSession::IdleStep() {}

bool MultiplayerSession::IsSyncCheckOn() { return gSyncCheck; }
void MultiplayerSession::SetSyncCheck(bool on) { gSyncCheck = on; }
bool MultiplayerSession::IsRunning() { return gRunning; }
void MultiplayerSession::SetBadPacket() { gBadPacket = true; }
bool MultiplayerSession::BadPacket() { return gBadPacket; }
void MultiplayerSession::ClearBadPacket() { gBadPacket = false; }
void MultiplayerSession::SetLocalSlot(int32_t slot) { gLocalSlot = slot; }

void MultiplayerSession::DropPlayer(int32_t slot, uint32_t reason) {
  if (slot < 0 || slot >= kMaxPlayers) return;
  Z_Session& core = Z_Session::Instance();
  if (slot == core.GetLocalPlayerId()) return;
  if (core.InSession() && InSessionPlayer(core, slot)) {
    // The core's removal event runs the player-left handling, except for a
    // drop the turn executor decides: that one takes effect in this very turn,
    // as it does on every machine of the game.
    core.KickPlayer(slot, reason, true);
    if (gInTurn || TurnBuffer::IsExecuting()) PlayerLeft(slot, reason);
    return;
  }
  if (gSide->SlotType(slot) == 1) PlayerLeft(slot, reason);
}

void MultiplayerSession::PlayerLeft(int32_t slot, uint32_t reason) {
  if (slot < 0 || slot >= kMaxPlayers || gLeft[slot]) return;
  gLeft[slot] = 1;
  if (!InNetworkMode() || !gSide->SlotOccupied(slot)) {
    // No setup slot to tidy, but a player taken out of a game is still
    // defeated once and noted in the replay being recorded.
    Player* p = PlayerManager::GetPlayer(slot);
    if (!p || !p->active) return;
    p->active = 0;
    PlayerManager::DefeatPlayer(slot);
    ReplayFile& replay = ReplayFile::Instance();
    if (replay.IsRecording()) replay.WritePlayerDroppedRecord(slot);
    return;
  }
  Notify(kPlayerLeft, slot, kTextReasonBase + int32_t(reason));
  if (gSide->FrontEndShowing()) gSide->ClearLeftSlot(slot);
  if (gSide->InBattle()) {
    Player* p = PlayerManager::GetPlayer(slot);
    if (!p || !p->active) return;
    p->active = 0;
    PlayerManager::DefeatPlayer(slot);
    InGameInterface::ShowNotice(kNoticePlayerLeft, std::u16string(p->name.GetWide(), size_t(p->name.GetLength())));
  }
  if (gMode == 1) {
    PublishListing();
    gSide->SendSlotSetup(slot);
  }
  ReplayFile& replay = ReplayFile::Instance();
  if (replay.IsRecording()) replay.WritePlayerDroppedRecord(slot);
}

bool MultiplayerSession::EndTurn() {
  Z_Session& core = Z_Session::Instance();
  if (!core.InSession()) return false;
  TurnBuffer& buffer = TurnBuffer::Instance();
  const int32_t turn = int32_t(core.SentTurn());
  uint32_t word = 0;
  // Whatever this machine shows, every machine must hash the same turns.
  if (gSyncCheck) word = SyncCheckBuffer::GetTurnCrc(turn);
  uint8_t sync[4];
  for (int i = 0; i < 4; ++i) sync[i] = uint8_t(word >> (8 * i));
  Z_SendSegment records{buffer.used, buffer.data, nullptr}, check{4, sync, nullptr};
  Z_SendList packet;
  packet.Append(records);
  packet.Append(check);
  if (!core.SendTurn(packet, -1)) return false;
  if (gSyncCheck) {
    SyncCheckBuffer::Open(turn + 1);
    SyncCheckBuffer::AddTurnMarker(turn);
  }
  buffer.Empty();
  return true;
}

bool MultiplayerSession::ExecuteTurn() {
  if (!gRunning) return false;
  Z_Session& core = Z_Session::Instance();
  ReplayFile& replay = ReplayFile::Instance();
  const bool playing = replay.IsPlaying();
  const int32_t e = int32_t(core.ExecutedTurn());
  Z_PacketBuffer* packets[kMaxPlayers] = {};
  // This machine's own packet comes back over the loopback connection at the
  // next pump: pump once before calling the turn incomplete.
  if (!core.GatherTurn(kMaxPlayers, packets)) {
    Update();
    if (!core.GatherTurn(kMaxPlayers, packets) && !playing) return false;
  }

  gBadPacket = false;
  lastTurnSlots = 0;
  uint32_t marked = 0;
  const Z_String* markedName = nullptr;
  {
    ExecutingSlot guard;
    TurnBuffer& turn = TurnBuffer::Instance();
    static uint8_t work[GameCommandExecutor::kMaxPacket];
    for (int32_t s = 0; s < kMaxPlayers; ++s) {
      if (playing ? !PlayerManager::IsPlayerActive(s) : !packets[s]) continue;
      turn.currentPlayer = s;
      uint32_t length = 0;
      if (playing) {
        replay.ReadRecord(work, sizeof(work), length);
      } else {
        length = gPool.GetLength(packets[s]);
        if (length > sizeof(work) || gPool.ReadAll(packets[s], work, sizeof(work)) != length) length = 0;
      }
      gBadPacket = false;
      if (e == 0 || PlayerManager::IsPlayerActive(s)) RunPacket(s, work, length);
      Player* p = PlayerManager::GetPlayer(s);
      if (gBadPacket && p && ++p->stallCount == kBadPacketLimit) {
        markedName = &p->name;
        p->turnDeadline = e + kDropDelayTurns;
        ++marked;
      }
      if (p && p->turnDeadline != -1 && p->turnDeadline <= e) {
        DropPlayer(s, kDropReasonBadPackets);
        p->turnDeadline = -1;
      }
      if (!gRunning) return false;
    }
  }
  if (gSyncCheck) SyncCheckBuffer::Release(e);
  ++executedTurns;
  if (marked) {
    // The message takes the keys: a held scroll or zoom key must not keep going.
    GameCamera::Instance().ClearInputState();
    // The name is joined to the text, never read as a format. The words are
    // the interface table's (23), with the lobby's lines: the message box's
    // own table holds the menus' messages.
    constexpr uint32_t kInterfaceTextTable = 23;
    Z_String words;
    if (Z_TextTable* table = Z_TextTable::Acquire(kInterfaceTextTable)) {
      Z_TextTable::GetText(table, uint32_t(marked > 1 ? kTextBadPacketsSeveral : kTextBadPackets), words);
      Z_TextTable::Release(table);
    }
    const std::u16string text(words.GetWide(), size_t(words.GetLength()));
    InGameInterface::ShowMessage(std::u16string(markedName->GetWide(), size_t(markedName->GetLength())) + u" " + text,
                                 nullptr, false, false, false);
    InGameInterface::messageTextId = marked > 1 ? kTextBadPacketsSeveral : kTextBadPackets;
  }
  return true;
}

namespace {

constexpr int32_t kHumanSlotKind = 3;

// A slot that recorded a packet every turn: a human player of the session.
// Players made from the setup's slots tell it by their computer flag; a
// level's own players (a local game not built from the slots) carry the
// level's flags, so there the setup's slot kinds tell who was in the session.
bool RecordedSlot(int32_t slot) {
  const Player* p = PlayerManager::GetPlayer(slot);
  if (!p || !p->active) return false;
  const bool levelPlayers = PlayerManager::networkMode == 0 && PlayerManager::gameMode != 2;
  if (levelPlayers && gSide != &gNoGame) return gSide->SlotType(slot) == kHumanSlotKind;
  return !p->computer;
}

}  // namespace

bool MultiplayerSession::ExecuteReplayTurn() {
  ReplayFile& replay = ReplayFile::Instance();
  static uint8_t work[GameCommandExecutor::kMaxPacket];
  uint32_t length = 0;
  if (!replay.ReadRecord(work, sizeof(work), length)) return !replay.AtEnd();
  if (length < 4) return true;
  for (;;) {
    uint32_t kind = ReplayFile::GetRecordKind(work, length);
    if (kind == ReplayFile::kKindTurn) break;
    if (kind == ReplayFile::kKindEnd) return false;
    if (kind == ReplayFile::kKindDropped) {
      int32_t slot = ReplayFile::GetDroppedPlayer(work, length);
      if (Player* p = PlayerManager::GetPlayer(slot)) {
        p->active = 0;
        PlayerManager::DefeatPlayer(slot);
      }
    }
    if (!replay.ReadRecord(work, sizeof(work), length)) return !replay.AtEnd();
    if (length < 4) return true;
  }
  Z_Session& core = Z_Session::Instance();
  const int32_t e = int32_t(core.ExecutedTurn());
  // Every record of the turn (one per human slot, in slot order) is read
  // before any runs: a file that ends inside a turn ends playback after its
  // last whole turn.
  static uint8_t records[kMaxPlayers][GameCommandExecutor::kMaxPacket];
  uint32_t lengths[kMaxPlayers] = {};
  int32_t slots[kMaxPlayers] = {};
  int32_t count = 0;
  bool shortRecord = false;
  for (int32_t s = 0; s < 8; ++s) {
    if (!RecordedSlot(s)) continue;
    if (count == 0) {
      std::memcpy(records[0], work, length);
    } else if (!replay.ReadRecord(records[count], sizeof(records[count]), length)) {
      if (replay.AtEnd()) return false;
      length = 0;
    }
    if (length < 4) {
      shortRecord = true;
      break;
    }
    lengths[count] = length;
    slots[count++] = s;
  }
  lastTurnSlots = 0;
  {
    ExecutingSlot guard;
    for (int32_t i = 0; i < count; ++i) {
      TurnBuffer::Instance().currentPlayer = slots[i];
      uint32_t word = 0;
      GameCommandExecutor::ExecuteGameCommands(records[i], lengths[i], word);
      NoteSyncWord(slots[i], word);
    }
  }
  // A record shorter than its sync word ends the turn's data.
  if (shortRecord) return true;
  Z_PacketBuffer* packets[kMaxPlayers] = {};
  core.GatherTurn(kMaxPlayers, packets);
  SyncCheckBuffer::Release(e);
  ++executedTurns;
  return true;
}

int32_t MultiplayerSession::GetTurnDifference() {
  // The loopback session has no other peer to be ahead of.
  return Z_Session::Instance().InSession() ? 0 : 1;
}

bool MultiplayerSession::IsGameInProgress() { return gTurnClock && Z_Session::Instance().InSession(); }
void MultiplayerSession::StartTurnClock(uint32_t) {
  gTurnClock = true;
  // The battle's turns flow from here on (a single-player start clears the flag).
  Z_Session& core = Z_Session::Instance();
  if (core.InSession()) core.SetInGame(true);
}
void MultiplayerSession::StopTurnClock() { gTurnClock = false; }

void MultiplayerSession::DispatchLobbyMessages(int32_t sender) {
  // Slots 0..9 only: a sender of 10 or more names no setup slot.
  if (sender < 0 || sender >= kMaxPlayers) return;
  Z_Session& core = Z_Session::Instance();
  static uint8_t buffer[lobby::kMaxMessage];
  int32_t from = -1;
  while (Z_PacketBuffer* packet = core.ReceiveMessage(from)) {
    const uint32_t length = gPool.GetLength(packet);
    // A message the buffer cannot hold whole is dropped, as is one whose
    // sender names no slot (the core names the connection's player).
    const bool fits = length <= sizeof buffer && from >= 0 && from < kMaxPlayers;
    std::memset(buffer, 0, sizeof buffer);
    const uint32_t copied = fits ? gPool.ReadAll(packet, buffer, sizeof buffer) : 0;
    gPool.Release(packet);
    if (!fits || copied != length || gSide->LobbySenderSilenced(from)) continue;
    TurnBuffer& turn = TurnBuffer::Instance();
    const int32_t previous = turn.currentPlayer;
    turn.currentPlayer = from;
    gSide->LobbyMessage(from, buffer, length);
    turn.currentPlayer = previous;
  }
}

bool (*MultiplayerSession::lobbySendHook)(const std::vector<uint8_t>&, int32_t, int32_t) = nullptr;

bool MultiplayerSession::SendLobbyMessage(const std::vector<uint8_t>& message, int32_t target, int32_t slot) {
  Z_Session& core = Z_Session::Instance();
  if (message.size() < 2 || message.size() > lobby::kMaxMessage) return false;
  if (lobbySendHook) return lobbySendHook(message, target, slot);
  // Reliable: 0 every player this one included, 2 the host, 3 one player.
  uint32_t to = 0;
  if (target == kToHost) to = 2;
  else if (target == kToOne) to = 3;
  return core.SendMessage(uint32_t(message.size()), message.data(), to, slot);
}

void MultiplayerSession::QueueSetupSending(int32_t slot) {
  if (slot < 0 || slot >= kMaxPlayers) return;
  if (gSetupQueue.empty()) gSetupStep = 0;
  gSetupQueue.push_back(slot);
}

bool MultiplayerSession::SetupSendingIdle() { return gSetupQueue.empty(); }

void MultiplayerSession::SendSetupStep() {
  if (gSetupQueue.empty() || gMode != 1) return;
  const int32_t q = gSetupQueue.front();
  if (gSetupStep < 10) {
    gSide->SetupStep(q, gSetupStep);
    ++gSetupStep;
    return;
  }
  gSetupQueue.erase(gSetupQueue.begin());
  gSide->SetupSent(q);
  if (!gSetupQueue.empty()) gSetupStep = 0;
}
