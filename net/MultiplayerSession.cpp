#include "net/MultiplayerSession.h"

#include <cstring>
#include <string>
#include <vector>

#include "buildings/PlayerManager.h"
#include "hud/InGameInterface.h"
#include "net/GameCommandExecutor.h"
#include "net/TurnBuffer.h"
#include "net/Z_PacketBufferPool.h"
#include "net/Z_SendList.h"
#include "net/Z_Session.h"
#include "save/ReplayFile.h"
#include "scene/SyncCheckBuffer.h"

uint32_t MultiplayerSession::gameMode = 0;
uint32_t MultiplayerSession::executedTurns = 0;
uint32_t MultiplayerSession::lastTurnSyncWords[MultiplayerSession::kMaxPlayers] = {};
uint32_t MultiplayerSession::lastTurnSlots = 0;

namespace {
bool gOpen = false;
bool gRunning = false;
bool gSyncCheck = true;
bool gBadPacket = false;
bool gTurnClock = false;
int32_t gMode = 0;
int32_t gLocalSlot = 0;
uint32_t gPort = 7175;
Z_PacketBufferPool gPool;

// Every exit of a turn's execution leaves no player executing.
struct ExecutingSlot {
  ~ExecutingSlot() {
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
}  // namespace

Z_PacketBufferPool& MultiplayerSession::Pool() { return gPool; }

Z_SessionParams MultiplayerSession::CoreParams(uint32_t socketType, uint32_t port) {
  Z_SessionParams p;
  p.pool = &gPool;
  p.gameId = 2;
  p.protocol = 1010011;
  p.maxPlayers = 8;
  p.pumper = Z_PumperParams::Game(p.maxPlayers, socketType, port);
  return p;
}

bool MultiplayerSession::Open() {
  // Received packets of every kind come from this pool; the turn exchange
  // holds a few turns of every player's packets in it.
  if (gPool.TotalBuffers() == 0 && !gPool.Start(256, 1024, 64)) return false;
  gOpen = true;
  gRunning = true;
  TurnBuffer::Instance().Empty();
  return true;
}

void MultiplayerSession::Stop() {
  Z_Session::Instance().Stop();
  gTurnClock = false;
  gRunning = false;
}

void MultiplayerSession::Disconnect() { Z_Session::Instance().Stop(); }

bool MultiplayerSession::BeginGame() {
  if (!gOpen) return false;
  // Until the networked session is built, a local game (and the hosted game of
  // the lockstep tests) is a session core without a socket, hosted by this
  // machine: its turns travel over the loopback connection, and other slots
  // join it as outside peers.
  if (gMode != 0 && gMode != 1) return true;
  Z_Session& core = Z_Session::Instance();
  core.Stop();
  if (!core.Start(CoreParams(0, 0))) return false;
  Z_SessionHostParams host;
  host.localId = gLocalSlot;
  if (!core.Host(host)) {
    core.Stop();
    return false;
  }
  return true;
}

void MultiplayerSession::Shutdown() {
  Stop();
  gOpen = false;
}

void MultiplayerSession::SetMode(int32_t mode, bool forced) {
  if (mode == gMode && !forced) return;
  gMode = mode;
  Disconnect();
  Stop();
  gSyncCheck = mode == 1 || mode == 2;
  if (Open() && (mode == 0 || mode == 1)) BeginGame();
}

int32_t MultiplayerSession::Mode() { return gMode; }
void MultiplayerSession::SetPort(uint32_t port) { gPort = port; }
uint32_t MultiplayerSession::Port() { return gPort; }
bool MultiplayerSession::IsOpen() { return gOpen; }
void MultiplayerSession::Update() {
  Z_Session& core = Z_Session::Instance();
  if (core.GetState() != Z_Session::kIdle) core.Pump(true);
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
  Z_Session& core = Z_Session::Instance();
  if (slot < 0 || slot >= kMaxPlayers || slot == core.GetLocalPlayerId()) return;
  if (core.InSession()) core.KickPlayer(slot, reason, true);
  Player* p = PlayerManager::GetPlayer(slot);
  if (!p || !p->active) return;
  p->active = 0;
  PlayerManager::DefeatPlayer(slot);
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
  if (marked && InGameInterface::IsMessageBoxAvailable())
    InGameInterface::ShowMessageWithName(marked > 1 ? kTextBadPacketsSeveral : kTextBadPackets,
                                         std::u16string(markedName->GetWide(), size_t(markedName->GetLength())));
  return true;
}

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
    const Player* p = PlayerManager::GetPlayer(s);
    if (!p || !p->active || p->computer) continue;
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
