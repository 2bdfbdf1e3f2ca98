/*
 * Answers the multiplayer session from the global GameSetup, the application state and the
 * session's turn count, and passes lobby, HTTP and presence calls on to their own modules.
 * FillListing packs the setup into a game listing and ApplyListing unpacks one into the setup, so
 * the two must agree field by field. PlayerJoined and ClearLeftSlot keep a slot's kind, the
 * lobby's player count and the awaiting marks in step. StartCommandLineGame skips the menus: it
 * resets the lobby, prepares the setup and only then starts the session.
 */
#include "game/GameSessionSide.h"

#include "frontend/FrontEndFlow.h"

#include <cstdio>

#include "buildings/PlayerManager.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_String.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/LevelList.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/GameFrame.h"
#include "game/GameLobby.h"
#include "game/GameSettings.h"
#include "game/GameSetup.h"
#include "game/StartUp.h"
#include "game/Trace.h"
#include "game/World.h"
#include "hud/InGameInterface.h"
#include "net/GameListing.h"
#include "net/GamePause.h"
#include "net/LobbyMessages.h"
#include "net/MultiplayerSession.h"
#include "net/Z_Session.h"
#include "online/OnlineClient.h"
#include "online/OnlineSettings.h"
#include "online/PresenceClient.h"
#include "online/VersionCheck.h"
#include "platform/HttpClient.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"

namespace {

std::u16string Wide(const Z_String& s) { return std::u16string(s.GetWide(), size_t(s.GetLength())); }

// The methods below that index the setup with a given slot number check it here first, so -1 or a
// number past the end is ignored or answered with a neutral value.
bool ValidSlot(int32_t slot) { return slot >= 0 && slot < GameSetup::kSlotCount; }

}  // namespace

GameSessionSide& GameSessionSide::Instance() {
  static GameSessionSide side;
  return side;
}

bool GameSessionSide::FillListing(GameListing& out) {
  const GameSetup& setup = GameSetup::Instance();
  uint32_t occupied = 0, open = 0;
  // The slot count can be set freely through SetSlotCount, so it is limited here before it bounds
  // the loop.
  const uint32_t count = setup.slotCount < uint32_t(GameSetup::kSlotCount) ? setup.slotCount : GameSetup::kSlotCount;
  for (uint32_t s = 0; s < count; ++s) {
    const GameSetup::Slot& slot = setup.slots[s];
    // Kinds 1 and 3 are taken and kind 0 is open; other kinds count as neither. Kinds 3, 1, 0, 0,
    // 2 give two occupied and four offered slots.
    if (slot.kind == 1 || slot.kind == 3) ++occupied;
    else if (slot.kind == 0) ++open;
  }
  // With nobody in a slot there is no game to list, and out has not been touched yet.
  if (occupied == 0) return false;
  out.gameName = Wide(setup.secondName).substr(0, GameListing::kMaxGameName);
  // The map travels by its file name alone.
  Z_String map;
  setup.mapPath.GetFileName(map, true);
  out.mapName = Wide(map).substr(0, GameListing::kMaxMapName);
  out.gameType = setup.gameType;
  out.startingResources = setup.startingResources;
  out.fateAcquisition = setup.fateAcquisition;
  out.alliesNearby = setup.options[GameSetup::kAlliesNearby] ? 1 : 0;
  out.handicapAllowed = setup.options[GameSetup::kAllowHandicap] ? 1 : 0;
  out.tournament = setup.options[GameSetup::kRecordOptionCount] ? 1 : 0;
  // A limit of -1 travels as 65535, the value ApplyListing reads as no limit.
  out.timeLimit = uint16_t(setup.timeLimitMinutes);
  out.gameSpeed = setup.clockSetting;
  out.passwordRequired = setup.passwordRequired ? 1 : 0;
  out.occupiedSlots = occupied;
  out.offeredSlots = occupied + open;
  return true;
}

void GameSessionSide::ApplyListing(const GameListing& in) {
  GameSetup& setup = GameSetup::Instance();
  // A listing is taken only while the start turn is 0; otherwise the setup in place stands.
  if (setup.startTurn != 0) return;
  setup.secondName.Clear();
  setup.secondName.AppendWide(in.gameName.c_str());
  setup.mapPath.Clear();
  // FillListing sends only the file name, so mapPath holds no folder after this.
  setup.mapPath.AppendWide(in.mapName.c_str());
  setup.gameType = in.gameType;
  setup.startingResources = in.startingResources;
  setup.fateAcquisition = in.fateAcquisition;
  setup.options[GameSetup::kAlliesNearby] = uint8_t(in.alliesNearby);
  setup.options[GameSetup::kAllowHandicap] = uint8_t(in.handicapAllowed);
  setup.options[GameSetup::kRecordOptionCount] = uint8_t(in.tournament);
  // The way back from the unsigned field: 30 gives a limit of 30 switched on, 65535 gives -1
  // switched off.
  setup.timeLimitMinutes = int16_t(uint16_t(in.timeLimit));
  setup.timeLimitOn = in.timeLimit != 65535 ? 1 : 0;
  setup.SetClockSetting(in.gameSpeed);
}

// The password is copied in either case; the result tells whether the game requires it.
bool GameSessionSide::GetPassword(std::u16string& out) {
  const GameSetup& setup = GameSetup::Instance();
  out = Wide(setup.password);
  return setup.passwordRequired != 0;
}

// Overwrites out even when the answer is false, which means that no host address is set.
bool GameSessionSide::GetHostAddress(Z_NetAddress& out) {
  out = GameSetup::Instance().hostAddress;
  return out.type != Z_NetAddress::kTypeNone;
}

std::u16string GameSessionSide::GameName() {
  const auto& name = GameSetup::Instance().gameName;
  return std::u16string(name.GetWide(), size_t(name.GetLength()));
}

uint32_t GameSessionSide::StartTurn() { return GameSetup::Instance().startTurn; }
void GameSessionSide::ResetStartTurn() { GameSetup::Instance().startTurn = 0; }
bool GameSessionSide::Paused() { return GamePause::IsPaused(); }

bool GameSessionSide::InBattle() {
  // Read once, so the three comparisons judge the same state even if it changes meanwhile. The
  // end-game state still counts as battle.
  const int32_t state = Application::Instance().state.load();
  return state == kStateBattle || state == kStateNetworkBattle || state == kStateEndGame;
}

bool GameSessionSide::FrontEndShowing() { return Application::Instance().state.load() == kStateFrontEnd; }

uint32_t GameSessionSide::BattleTurn() { return Z_Session::Instance().ExecutedTurn(); }

// The comparison is strict: with a start turn of 5, notices begin once turn 6 has been executed.
// Scene and interface modes hold them back, as does a hidden console.
bool GameSessionSide::NoticesAllowed() {
  return InGameInterface::consoleShown &&
         Z_Session::Instance().ExecutedTurn() > GameSetup::Instance().startTurn && !GameFrame::sceneMode &&
         !GameFrame::interfaceMode;
}

uint32_t GameSessionSide::SlotCount() { return GameSetup::Instance().slotCount; }
void GameSessionSide::SetSlotCount(uint32_t n) { GameSetup::Instance().slotCount = n; }

// An invalid slot gives -1, which is none of the kinds used here.
int32_t GameSessionSide::SlotType(int32_t slot) {
  return ValidSlot(slot) ? int32_t(GameSetup::Instance().slots[slot].kind) : -1;
}

void GameSessionSide::SetSlotType(int32_t slot, int32_t type) {
  if (ValidSlot(slot)) GameSetup::Instance().slots[slot].kind = uint32_t(type);
}

bool GameSessionSide::SlotOccupied(int32_t slot) {
  return ValidSlot(slot) && GameSetup::Instance().slots[slot].occupied != 0;
}

bool GameSessionSide::SlotReady(int32_t slot) {
  return ValidSlot(slot) && GameSetup::Instance().slots[slot].ready != 0;
}

void GameSessionSide::PlayerJoined(int32_t slot, bool localNetwork) {
  if (!ValidSlot(slot)) return;
  GameSetup::Slot& s = GameSetup::Instance().slots[slot];
  // Written for both answers, so a mark left by the slot's earlier player does not linger.
  localNetworkSlot[slot] = localNetwork ? 1 : 0;
  // The slot is a human's from now on; it is occupied once the lobby has
  // its description.
  if (!s.occupied) awaitingSetup[slot] = 1;
  s.kind = 3;
  // Counted per call, with ClearLeftSlot taking one back, so a join must be reported once.
  ++lobbyPlayers;
  char line[48];
  std::snprintf(line, sizeof line, "player %d joined", slot);
  trace::Line("session", line);
}

void GameSessionSide::ClearLeftSlot(int32_t slot) {
  if (!ValidSlot(slot)) return;
  GameSetup& setup = GameSetup::Instance();
  // ResetSlot wipes the whole slot, so the kind is saved first and put back after: a slot of
  // another kind keeps it, while a human's slot is opened again below.
  const uint32_t kind = setup.slots[slot].kind;
  setup.ResetSlot(slot);
  setup.slots[slot].kind = kind;
  awaitingSetup[slot] = 0;
  if (kind == 3) {
    // The count is unsigned; without the test, a departure at 0 would wrap it round to a huge
    // number.
    if (lobbyPlayers) --lobbyPlayers;
    setup.slots[slot].kind = 0;
  }
}

// Describes the local player for the lobby. An occupied slot comes first, so choices already made
// there win over the profile's preferences; with neither, the defaults of JoinInfo are written.
void GameSessionSide::LocalJoinInfo(std::vector<uint8_t>& out) {
  const GameSetup& setup = GameSetup::Instance();
  const int32_t local = Z_Session::Instance().GetLocalPlayerId();
  lobby::JoinInfo info;
  if (ValidSlot(local) && setup.slots[local].occupied) {
    const GameSetup::Slot& s = setup.slots[local];
    info.ready = s.ready;
    info.colour = s.colour;
    info.team = uint16_t(s.team);
    info.handicap = uint16_t(s.handicap);
    info.side = uint16_t(s.side);
    info.name = Wide(s.name);
  } else if (const PlayerProfile* p = ProfileManager::GetCurrentProfile()) {
    // Preferences: side (0 random), colour, handicap.
    info.colour = p->info.gamePrefs[1];
    info.handicap = uint16_t(p->info.gamePrefs[2]);
    // Only a preference of 2 gives side 2; 0 and 1 both give side 1.
    info.side = p->info.gamePrefs[0] == 2 ? 2 : 1;
    info.name = Wide(p->info.name);
  }
  out = lobby::WriteJoinInfo(info);
}

void GameSessionSide::LobbyMessage(int32_t sender, const uint8_t* data, uint32_t length) {
  GameLobby::Receive(sender, data, length);
}
bool GameSessionSide::LobbySenderSilenced(int32_t sender) { return GameLobby::SenderSilenced(sender); }
void GameSessionSide::SetupStep(int32_t slot, int32_t step) { GameLobby::SetupStep(slot, step); }
void GameSessionSide::SetupSent(int32_t slot) { GameLobby::SetupSent(slot); }
void GameSessionSide::FileEvent(uint32_t event, uint32_t transfer) { GameLobby::FileEvent(event, transfer); }

bool GameSessionSide::ReadLevelHeader(const uint8_t* data, uint64_t size, LevelHeader& out) {
  // A world of its own: the battle's is never touched by the level list.
  static World probe;
  // The probe is shared by all calls, so two reads must not overlap. On failure out stays as it
  // was.
  if (!probe.LoadHeaderFromMemory(data, size)) return false;
  out.name = probe.displayName;
  out.nameTextId = int32_t(probe.nameTextId);
  out.maxPlayers = probe.playerCount;
  out.gameTypeBits = probe.gameTypeFlags;
  // Handed over, not copied: the probe's next read fills a picture of its own.
  out.preview.swap(probe.minimapImage);
  return true;
}

// Starts the online client on first need and returns the running one after that. The object is a
// singleton, so the caller must not delete it; null means that it could not be started.
Z_SessionOnlineClient* GameSessionSide::CreateOnlineClient() {
  OnlineClient& client = OnlineClient::Instance();
  if (!client.IsStarted() &&
      !client.Init(StartUpState::onlineValues[3], StartUpState::onlineValues[2], MultiplayerSession::kOnlineProtocol))
    return nullptr;
  return &client;
}

bool GameSessionSide::CreatePresenceClient() {
  PresenceClient& client = PresenceClient::Instance();
  // An already running client counts as success, so calling this again does no harm.
  return client.IsStarted() || client.Init(StartUpState::onlineValues[3]);
}

namespace {

// The session's callback for the running check. There is room for one, so a later check replaces
// it.
SessionGameSide::VersionDone gVersionDone = nullptr;

// Turns the checker's answer into the three arguments the session's callback takes.
void VersionAnswered(const VersionAnswer& a, void*) {
  if (gVersionDone) gVersionDone(a.newVersion != 0, a.downloadUrl, a.fileId);
}

}  // namespace

bool GameSessionSide::StartVersionCheck(VersionDone done) {
  const std::string server = OnlineSettings::WebUrl();
  if (server.empty()) return false;
  // Stored before the check starts, so that an answer finds it however early it comes. Without a
  // server address the earlier callback is left in place.
  gVersionDone = done;
  // The settings file's product id, version (decimal text) and distribution id.
  const std::string version = std::to_string(StartUpState::onlineValues[1]);
  return VersionCheck::Start(server, &VersionAnswered, StartUpState::onlineValues[0], version.c_str(),
                             StartUpState::onlineValues[2], false, nullptr);
}

void GameSessionSide::HttpProcess() { platform::HttpClient::Instance().Process(); }
void GameSessionSide::HttpShutdown() { platform::HttpClient::Instance().Shutdown(); }

bool GameSessionSide::PresenceConnected() { return PresenceClient::Instance().IsConnected(); }
void GameSessionSide::PresenceProcess() { PresenceClient::Instance().Process(); }

namespace {

// Event handler for both command-line starts. Notices are logged, and a join moves on only from
// the network game page, so the same notice on another page changes nothing there.
void TraceSessionNotice(int32_t kind, int32_t player, int32_t text, void*) {
  char line[96];
  std::snprintf(line, sizeof line, "notice kind %d player %d text %d", kind, player, text);
  trace::Line("session", line);
  // A join from the command line: once the host took the player in, the
  // staging room, where the player says when they are ready.
  if (kind == MultiplayerSession::kJoined && FrontEndFlow::CurrentKind() == FrontEndFlow::kNetworkGame)
    FrontEndFlow::FadeTo(FrontEndFlow::kStagingRoom);
}

}  // namespace

bool GameSessionSide::StartCommandLineGame(bool join) {
  GameSetup& setup = GameSetup::Instance();
  // Lobby state and awaiting marks from an earlier game must go first, or slots could seem to wait
  // for players who are no longer there.
  GameLobby::Reset();
  for (uint8_t& a : GameSessionSide::Instance().awaitingSetup) a = 0;
  // Both machines play a networked game: players from the setup's slots, the
  // networked rules and a latency of two turns. (Left at a mission's type, the
  // battle took the level's own players, which no replay of it reproduces.)
  GameSettings::Instance().gameType = 3;
  // The setup's network mode: a networked battle takes the power rate of its
  // setup, as its playback does.
  setup.gameKind = join ? 2 : 1;
  if (join) {
    // A game joined by its address.
    MultiplayerSession::gameMode = 4;
    if (!MultiplayerSession::SetMode(2, true)) return false;
    // Set once the mode is accepted and before BeginGame, so the notices of the join itself reach
    // it.
    MultiplayerSession::SetEventHandler(&TraceSessionNotice, nullptr);
    MultiplayerSession::RequestInGame(false);
    const bool begun = MultiplayerSession::BeginGame();
    trace::Line("session", begun ? "joining" : "join not begun");
    // True means only that the join has begun; the host's acceptance arrives later as a kJoined
    // notice.
    return begun;
  }
  // The host plays slot 0 and offers the command line's player count.
  uint32_t players = setup.maxPlayers == 0 || setup.maxPlayers > 8 ? 8 : setup.maxPlayers;
  // By now players is between 1 and 8, since a count of 0 or, say, 12 has become 8.
  if (setup.mapPath.IsEmpty()) {
    // No level named: a random one of the list for the player count and the
    // game type, whose own player count the session then offers.
    const int32_t level = LevelList::RandomLevelIndex(int32_t(players), int32_t(setup.gameType));
    const LevelInfo* info = LevelList::At(level);
    // Without a fitting level the map stays empty and the count stays as asked; hosting is still
    // attempted.
    if (info) {
      setup.mapPath = LevelList::PathForName(info->displayName);
      players = info->maxPlayers;
    }
    trace::Line("session", info ? "random level for the host" : "no level for the host");
  }
  // ResetSlots comes between the copies and their return, so the map and room name survive
  // whatever it clears. The slot count and the host's slot are likewise filled in only after it.
  Z_FixedString<260> map(setup.mapPath);
  Z_FixedString<31> room(setup.secondName);
  setup.ResetSlots();
  setup.mapPath = map;
  setup.secondName = room;
  setup.slotCount = players;
  GameSetup::Slot& host = setup.slots[0];
  // The setup's gameName serves as the player's name here, while secondName is the name of the
  // room.
  host.name = setup.gameName.IsEmpty() ? Z_String("Player") : Z_String(setup.gameName);
  // The host's slot is filled directly and not through PlayerJoined, so it neither awaits a
  // description nor raises lobbyPlayers.
  host.occupied = 1;
  host.kind = 3;
  MultiplayerSession::SetLocalSlot(0);
  MultiplayerSession::gameMode = 3;
  // The setup is complete before the session opens; FillListing, for one, refuses to list a game
  // without an occupied slot.
  const bool hosted = MultiplayerSession::SetMode(1, true);
  if (hosted) {
    MultiplayerSession::SetEventHandler(&TraceSessionNotice, nullptr);
    MultiplayerSession::RequestInGame(false);
  }
  trace::Line("session", hosted ? "hosting" : "not hosted");
  return hosted;
}
