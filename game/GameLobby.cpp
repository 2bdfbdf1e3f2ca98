/*
 * Keeps the game setup of a multiplayer lobby alike on all machines by messages. Receive checks a
 * message's sender, length and kind, then writes its values into the shared GameSetup; the Send
 * functions build messages from that setup or from their arguments and do not write the setup
 * themselves. The host has the last word: several kinds are taken from it alone, and it settles
 * free teams and colours. StartReadyRound sends out the setup's checksum, the answers are gathered
 * in a bit mask, and a full mask makes the host send the start. A nonzero start turn then marks
 * the game as started and blocks most later changes.
 */
#include "game/GameLobby.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "ai/AIProfileList.h"
#include "audio/GameAudio.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "foundation/Z_String.h"
#include "foundation/Z_TextTable.h"
#include "frontend/ChatState.h"
#include "frontend/LevelList.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/CommandLine.h"
#include "game/GameClock.h"
#include "game/GameSessionSide.h"
#include "game/GameSetup.h"
#include "game/Trace.h"
#include "hud/HintPanel.h"
#include "hud/InGameInterface.h"
#include "net/LobbyMessages.h"
#include "net/MultiplayerSession.h"
#include "net/Z_Session.h"
#include "online/OnlineClient.h"
#include "online/PeerClient.h"
#include "online/PresenceClient.h"
#include "online/PresenceConnection.h"
#include "platform/BaseFolder.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "ui/UIManager.h"

// One bit for each of slots 0..7, set when the host has nothing left to wait for from that slot.
// 0xFF lets the game start.
uint8_t GameLobby::answers = 0;
// How often the host has sent the setup again to each slot in this ready round; kMostResends
// bounds it.
uint8_t GameLobby::failures[8] = {};
// Both map flags false means that the map was not found or not yet checked. mapDiffers means a
// level of that name is listed, but with another checksum or size.
bool GameLobby::mapPresent = false;
bool GameLobby::mapDiffers = false;
bool GameLobby::roundStarted = false;
// Keeps the host from sending a second start in the time before startTurn is set by the first one.
bool GameLobby::startSent = false;
// Both hooks may stay null: a resume message then leaves just a trace line, and staging chat is
// not shown.
void (*GameLobby::resumeHook)(int32_t, uint32_t) = nullptr;
void (*GameLobby::stagingChatHook)(const std::u16string&, const std::u16string&, int32_t) = nullptr;

namespace {

using MS = MultiplayerSession;
using namespace lobby;

// These counts are exclusive upper bounds for numbers that arrive in messages. They are tested
// before a value is stored, so the setup never takes such an index from a message out of range.
constexpr uint32_t kGameTypes = 5;
constexpr uint32_t kStartingResourceSets = 3;
constexpr uint32_t kSpeedIndexes = 11;
constexpr uint32_t kHandicaps = 5;
constexpr uint32_t kFateChoices = 3;
// Teams run from 0 to 10: 0 asks the host to pick one, 1 to 8 are the ones it picks from, and 10
// is for spectators.
constexpr uint32_t kTeams = 11;
constexpr uint32_t kSpectatorTeam = 10;
// Signed, because a colour of -1 stands for none; in messages that is 0xFFFF.
constexpr int32_t kColours = 10;
constexpr uint32_t kDropReason = 16;

GameSetup& Setup() { return GameSetup::Instance(); }
Z_Session& Core() { return Z_Session::Instance(); }
int32_t LocalSlot() { return Core().GetLocalPlayerId(); }
int32_t HostSlot() { return Core().GetHostPlayerId(); }
bool LocalIsHost() { return Core().InSession() && Core().IsHost(); }
// The start turn doubles as the flag. ReceiveStart refuses a turn of 0, so an accepted start
// always makes this true.
bool Started() { return Setup().startTurn != 0; }
bool ValidSlot(int32_t s) { return s >= 0 && s < GameSetup::kSlotCount; }

std::u16string Wide(const Z_String& s) { return std::u16string(s.GetWide(), size_t(s.GetLength())); }

template <int N>
void Assign(Z_FixedString<N>& field, const std::u16string& text) {
  // The field is emptied first because the text is appended to whatever it holds.
  field.Clear();
  field.AppendWide(text.c_str());
}

bool Send(const std::vector<uint8_t>& m) { return MS::SendLobbyMessage(m, MS::kToAll); }
bool SendTo(const std::vector<uint8_t>& m, int32_t slot) { return MS::SendLobbyMessage(m, MS::kToOne, slot); }
bool SendToHost(const std::vector<uint8_t>& m) { return MS::SendLobbyMessage(m, MS::kToHost); }

// A network player takes part in the session in the slot.
bool NetworkPlayerIn(int32_t slot) {
  const int32_t s = Core().GetPlayer(slot).state;
  // The range test rests on the order of the state constants: a state inserted between kAdmitted
  // and kLeaving would count as taking part.
  return s >= Z_SessionPlayer::kAdmitted && s <= Z_SessionPlayer::kLeaving;
}

// Receive drops these kinds unless the host sent them. A new kind that only the host may send must
// be added here, since the default lets any player send it.
bool HostOnly(uint16_t kind) {
  switch (kind) {
    case kPasswordQuery: case kStart: case kSetupSent: case kKick: case kSlotType: case kMap: case kGameType:
    case kGameName: case kSlotCount: case kTimeLimit: case kGameSpeed: case kStartingResources:
    case kFateAcquisition: case kHandicapAllowed: case kOptionA: case kOptionB: case kAlliesNearby:
    case kComputerPlayer: case kTournament: case kWholeSetup:
      return true;
    default: return false;
  }
}

// A slot a message names: any from the host, only its own from another player.
bool MayName(int32_t sender, int32_t slot) { return sender == HostSlot() || slot == sender; }

// The message's "%s" marks in turn take the arguments.
std::u16string Format(const std::u16string& pattern, std::initializer_list<std::u16string> args) {
  std::u16string out;
  auto arg = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u's') {
      // A mark with no argument left is dropped. Inserted text is not scanned again, so a "%s"
      // typed by a player stays as it is: "%s: %s" with "Ann" and "100%s" gives "Ann: 100%s".
      if (arg != args.end()) out += *arg++;
      ++i;
      continue;
    }
    out.push_back(pattern[i]);
  }
  return out;
}

// The level list's record of a name with its checksum; null when the map is
// not listed or its file cannot be read.
const LevelInfo* FindLevel(const std::u16string& name) {
  return LevelList::GetChecksum(LevelList::IndexOfPath(Z_String(name.c_str())));
}

// Stores a team, and on the host first replaces a request of 0 by the lowest team of 1 to 8 that
// no other occupied slot has. With teams 1 and 3 in use, 0 becomes 2. When all eight are in use
// the team stays 0.
void StoreTeam(int32_t slot, uint32_t requested) {
  GameSetup& setup = Setup();
  uint32_t team = requested;
  if (LocalIsHost()) {
    if (team == 0) {
      // Nine entries, so that a team number can index the array directly. Spectators in team 10
      // fall outside the test and block nothing.
      bool used[9] = {};
      for (int32_t i = 0; i < GameSetup::kSlotCount; ++i)
        if (i != slot && setup.slots[i].occupied && setup.slots[i].team < 9) used[setup.slots[i].team] = true;
      for (uint32_t t = 1; t <= 8 && team == 0; ++t)
        if (!used[t]) team = t;
    }
    // The others may have stored the 0 already, so the choice is sent to them. A request other
    // than 0 is never altered, so a correction cannot call forth another one.
    if (team != requested) GameLobby::SendTeam(slot, team);
  }
  setup.slots[slot].team = team;
}

// Stores a colour, and on the host settles conflicts when the slot has no colour yet or gives its
// colour up. With 0 and 2 taken by others, a colourless slot that asks for 2 gets 1. If no colour
// is free the slot ends with -1.
void StoreColour(int32_t slot, int32_t requested) {
  GameSetup& setup = Setup();
  GameSetup::Slot& s = setup.slots[slot];
  int32_t colour = requested;
  if (LocalIsHost() && colour != s.colour && (colour == -1 || s.colour == -1)) {
    bool taken[kColours] = {};
    // Clamped to the array's size, because slotCount is a setting and the loop below indexes the
    // slots with it.
    const uint32_t count = setup.slotCount < uint32_t(GameSetup::kSlotCount) ? setup.slotCount : GameSetup::kSlotCount;
    for (uint32_t i = 0; i < count; ++i)
      if (int32_t(i) != slot && setup.slots[i].occupied && setup.slots[i].colour >= 0 &&
          setup.slots[i].colour < kColours)
        taken[setup.slots[i].colour] = true;
    // The range test comes before the lookup, so that -1 or a number past the last colour never
    // indexes the array.
    if (colour < 0 || colour >= kColours || taken[colour]) {
      colour = -1;
      for (int32_t c = 0; c < kColours && colour == -1; ++c)
        if (!taken[c]) colour = c;
    }
    // Sent only when the host's choice differs from the request; otherwise the message that
    // brought the request already said it.
    if (colour != requested) GameLobby::SendColour(slot, colour);
  }
  s.colour = colour;
}

// Changes what a slot is for: 1 is a computer player, 3 a human, and 0 and 2 leave it without a
// player. Nothing happens once the game has started or when the type is the same, and each early
// return keeps the old kind.
void ChangeSlotType(int32_t slot, uint32_t type) {
  GameSetup& setup = Setup();
  GameSetup::Slot& s = setup.slots[slot];
  const uint32_t old = s.kind;
  if (type == old || Started()) return;
  // Leaves the local player out, so that this machine does not drop itself.
  const bool remote = NetworkPlayerIn(slot) && slot != LocalSlot();
  switch (type) {
    case 0:
      // A player in the session keeps its slot.
      if (NetworkPlayerIn(slot)) return;
      setup.ResetSlot(slot);
      GameSessionSide::Instance().awaitingSetup[slot] = 0;
      break;
    case 1:
      if (remote) MS::DropPlayer(slot, kDropReason);
      // Computer players come with their own message; an empty slot keeps its type.
      if (!NetworkPlayerIn(slot)) return;
      break;
    case 2:
      // Unlike type 0, type 2 does not spare a player in the session: a remote one is dropped and
      // the slot is reset.
      if (remote) MS::DropPlayer(slot, kDropReason);
      setup.ResetSlot(slot);
      GameSessionSide::Instance().awaitingSetup[slot] = 0;
      break;
    case 3:
      if (!NetworkPlayerIn(slot)) return;
      // The player is there but its description is not. The mark makes the kSetupSent handler ask
      // for it, and ReceiveDescription clears it.
      if (!s.occupied) GameSessionSide::Instance().awaitingSetup[slot] = 1;
      break;
    default: return;
  }
  // Written after the switch, so that ResetSlot cannot overwrite the new kind.
  s.kind = type;
}

// Shows a chat line in the game's interface. It needs both the sender's and the local Player, so
// nothing is shown while either is absent, or when the sender is muted.
void ShowChat(int32_t sender, uint16_t kind, const std::u16string& text) {
  const Player* from = PlayerManager::GetPlayer(sender);
  const Player* me = PlayerManager::GetLocalPlayer();
  if (!from || !me || InGameInterface::IsMuted(sender)) return;
  // A defeated player's words reach only those who are defeated too, so that they cannot help
  // players still fighting.
  if (from->defeated && !me->defeated) return;
  Z_TextTable* table = Z_TextTable::Acquire(GameLobby::kInterfaceTextTable);
  if (!table) return;
  const int32_t id = kind == kChatPrivate ? GameLobby::kTextPrivateChat
                     : kind == kChatAllies ? GameLobby::kTextTeamChat
                                           : GameLobby::kTextChat;
  Z_String pattern;
  Z_TextTable::GetText(table, uint32_t(id), pattern);
  Z_TextTable::Release(table);
  if (InGameInterface::chatSound) GameAudio::PlaySound(GameLobby::kChatSound, 1.0f, 0.0f);
  // The private pattern takes three arguments, sender, receiver and text; the others take two. The
  // order must fit the "%s" marks of the text table's patterns.
  const std::u16string line = kind == kChatPrivate
                                  ? Format(Wide(pattern), {Wide(from->name), Wide(me->name), text})
                                  : Format(Wide(pattern), {Wide(from->name), text});
  InGameInterface::AddChatLine(line);
}

void ReceiveSetupCheck(int32_t sender, const uint8_t* data, uint32_t length);
void OfferLevel(int32_t sender, const std::u16string& text);

// The slot's description: occupied when a computer or a human (a human does
// not take over an occupied slot), its fields stored, team and colour through
// the host's checks. A slot newly described for a player this machine has not
// met yet gets this machine's own description back.
void ReceiveDescription(int32_t sender, const SlotDescription& d) {
  // All fields are tested before the first one is stored, so a bad description changes nothing. A
  // colour of 0xFFFF passes as "none".
  if (!ValidSlot(d.slot) || !MayName(sender, d.slot) || d.type > 3 || (d.side != 1 && d.side != 2) ||
      d.team >= kTeams || (d.colour >= kColours && d.colour != 0xFFFF) || d.handicap >= kHandicaps)
    return;
  GameSetup& setup = Setup();
  GameSetup::Slot& s = setup.slots[d.slot];
  // Read before the flag is overwritten: the reply at the end depends on whether the slot was free
  // until now.
  const bool wasOccupied = s.occupied != 0;
  if (d.type == 1 || d.type == 3) s.occupied = 1;
  else s.occupied = 0;
  // The wish is kept apart from the handicap in force. A request of 3 while handicaps are off
  // stores 3 and 0, so the wish is not lost.
  s.requestedHandicap = d.handicap;
  s.handicap = setup.options[GameSetup::kAllowHandicap] ? d.handicap : 0;
  s.ready = d.ready ? 1 : 0;
  s.defaultByte = d.groupMovement ? 1 : 0;
  s.kind = d.type;
  s.side = d.side;
  s.randomSide = d.randomSide ? 1 : 0;
  Assign(s.name, d.name);
  // On the host these two may pick another team or colour and send it to all. They come after the
  // occupied flag and compare against the other slots only.
  StoreTeam(d.slot, d.team);
  StoreColour(d.slot, d.colour == 0xFFFF ? -1 : int32_t(d.colour));
  GameSessionSide::Instance().awaitingSetup[d.slot] = 0;
  const int32_t local = LocalSlot();
  // Answering every description with one's own would bounce between two
  // machines for ever: only a slot newly taken is answered.
  if (d.slot != local && !wasOccupied && s.occupied && ValidSlot(local) && NetworkPlayerIn(d.slot))
    GameLobby::SendSlotDescription(local, d.slot);
}

// Takes over the host's general settings in one go, or none of them when one of the four indexes
// is out of range. The slots are not part of it; they follow in messages of their own.
void ReceiveWholeSetup(const WholeSetup& w) {
  if (w.gameType >= kGameTypes || w.gameSpeed >= kSpeedIndexes || w.fateAcquisition >= kFateChoices ||
      w.startingResources >= kStartingResourceSets)
    return;
  GameSetup& setup = Setup();
  setup.SetClockSetting(w.gameSpeed);
  setup.gameType = w.gameType;
  setup.fateAcquisition = w.fateAcquisition;
  setup.startingResources = w.startingResources;
  setup.timeLimitMinutes = w.timeLimit;
  // A limit of -1 minutes means no limit, and the separate switch has to agree with it.
  setup.timeLimitOn = w.timeLimit != -1 ? 1 : 0;
  setup.options[GameSetup::kRecordOptionCount] = w.tournament ? 1 : 0;
  setup.options[GameSetup::kLobbyFlagA] = w.optionA;
  setup.options[GameSetup::kAlliesNearby] = w.alliesNearby;
  setup.options[GameSetup::kLobbyFlagB] = w.optionB;
  // This has to be in place before the slot descriptions come, because ReceiveDescription works
  // out the handicap in force from it. The senders keep that order: whole setup first, then the
  // slots.
  setup.options[GameSetup::kAllowHandicap] = w.handicapAllowed;
  // CheckMap can also set the slot count, from the level's own player limit, and withdraws the
  // local ready mark when the map does not match.
  GameLobby::CheckMap(w.mapName, w.mapCrc, w.mapSize);
}

// Run by the host when all answers are in. The session is closed to newcomers before the start
// goes out, so the group of players no longer grows.
void StartGame() {
  Z_Session& core = Core();
  core.SetListed(false);
  core.CancelPendingConnections();
  core.SetAcceptingPlayers(false);
  // The seed: the game timer times the millisecond timer (never 0, which
  // would give every game the same draws).
  uint32_t seed = GameClock::Instance().gameTime * GameClock::TickCount();
  // The product wraps at 32 bits, so it can be 0 although neither factor is: 65536 times 65536
  // does that. The low bit keeps the substitute from being 0.
  if (seed == 0) seed = GameClock::TickCount() | 1u;
  // The start turn lies kStartTurnLead turns ahead of the session's sent turn, which gives the
  // message time to arrive before the turn is due.
  Send(WriteStart(core.SentTurn() + GameLobby::kStartTurnLead, seed));
}

// Leaves the lobby for the battle start. The first valid start wins: once startTurn is set, a
// repeated message returns at once.
void ReceiveStart(const uint8_t* data, uint32_t length) {
  if (Started()) return;
  Reader r(data, length);
  uint16_t kind = 0;
  uint32_t turn = 0, reserved = 0, seed = 0;
  r.U16(kind);
  r.U32(turn);
  // The reserved word is not used, but it must be read to bring the reader to the seed.
  r.U32(reserved);
  r.U32(seed);
  // A turn of 0 could not be told from a game that has not started.
  if (turn == 0) return;
  // The lobby screens that listened to the online client are gone now.
  if (OnlineClient::Instance().IsStarted()) OnlineClient::Instance().ClearListeners();
  UIManager::PopScreen();
  Z_Session& core = Core();
  core.CancelPendingConnections();
  core.SetAcceptingPlayers(false);
  if (MS::Mode() == 1 || MS::Mode() == 2) core.SetLagThreshold(GameLobby::kLagThresholdMs);
  GameSetup& setup = Setup();
  setup.commandLineRead = 0;
  // From here Started() is true and the setup is closed to most messages. Turn and seed are stored
  // before the application state changes, so the next state finds them.
  setup.startTurn = turn;
  setup.seed = seed;
  char line[96];
  // The checksum in the trace lets the logs of several machines be compared: equal numbers mean
  // equal setups at the start.
  std::snprintf(line, sizeof line, "start turn %u seed %u setup %08x", turn, seed, setup.ComputeChecksum());
  trace::Line("lobby", line);
  Application::Instance().SetState(kStateNetworkBattleStart);
}

// Both halves of the ready round. Another machine compares the host's checksum with its own and
// answers 1 or 0; the host gathers these answers, starts the game when the mask is full, and sends
// the setup again to a slot that answered 0.
void ReceiveSetupCheck(int32_t sender, const uint8_t* data, uint32_t length) {
  Reader r(data, length);
  uint16_t kind = 0, slot = 0;
  uint8_t flag = 0;
  uint32_t crc = 0;
  r.U16(kind);
  r.U8(flag);
  r.U16(slot);
  r.U32(crc);
  GameSetup& setup = Setup();
  if (!LocalIsHost()) {
    // Only the host's checksum counts as the reference; a check from any other player is ignored
    // here.
    if (sender != HostSlot()) return;
    const int32_t local = LocalSlot();
    if (!ValidSlot(local)) return;
    // Answered with the comparison's result alone. The checksum field goes back as 0, since the
    // host does not read it.
    const bool match = crc == setup.ComputeChecksum();
    SendToHost(WriteSetupCheck(match ? 1 : 0, uint16_t(local), 0));
    return;
  }
  // The host counts the answers of slots 0..7.
  if (slot >= 8 || !MayName(sender, slot)) return;
  if (flag) {
    GameLobby::answers |= uint8_t(1u << slot);
    // With slots 0 and 2 human the round begins at 0xFA; slot 0's answer makes it 0xFB and slot
    // 2's makes it 0xFF. A repeated answer sets a bit that is already set and does no harm to the
    // count.
    if (GameLobby::answers == 0xFF && !GameLobby::startSent && !Started()) {
      GameLobby::startSent = true;
      StartGame();
    }
    return;
  }
  // Without this bound a machine whose setup never comes to match would make the host send it
  // again for ever.
  if (GameLobby::failures[slot] >= GameLobby::kMostResends) return;
  ++GameLobby::failures[slot];
  // The whole setup goes first, since the slot descriptions that follow are read in the light of
  // its handicap option.
  GameLobby::SendWholeSetup(slot);
  for (int32_t i = 0; i < 8; ++i) {
    const GameSetup::Slot& s = setup.slots[i];
    if (s.occupied && s.kind == 1) {
      GameLobby::SendComputerPlayer(i, slot);
      GameLobby::SendSlotDescription(i, slot);
    } else if (s.kind == 3) {
      GameLobby::SendSlotDescription(i, slot);
    }
  }
  // A new check goes to all after the repair. Those who had matched simply answer again, and the
  // repaired slot gets its next chance.
  Send(WriteSetupCheck(1, uint16_t(LocalSlot()), setup.ComputeChecksum()));
}

// Answers a request for a level by offering the file from the local "Levels" folder. The path is
// built from the bare name and one of two fixed extensions, so whatever follows the extension in
// the request is ignored.
void OfferLevel(int32_t sender, const std::u16string& text) {
  std::u16string name = GameLobby::RequestedLevelName(text);
  if (name.empty()) return;
  std::u16string probe = name;
  // Tested before the name is joined to the folder: a request with a forbidden character gets no
  // answer.
  if (CountForbiddenNameCharacters(probe) != 0) return;
  const bool second = text.find(u".tq1") != std::u16string::npos;
  Z_String path((platform::BaseFolder() + "Levels\\").c_str());
  path.AppendWide(name.c_str());
  path.AppendWide(second ? u".tq1" : u".ksv");
  // An offer that cannot be made is dropped without a word.
  Core().SendFile(sender, path, 0);
}

}  // namespace

void GameLobby::Notify(int32_t kind, int32_t player, int32_t text) { MS::NotifyFrontEnd(kind, player, text); }

// True when a defeated player speaks to one who is still in the game. Spectators are exempt, and
// so is the time before any players exist, when the active list is empty.
bool GameLobby::SenderSilenced(int32_t sender) {
  if (PlayerManager::activeList.Head() == nullptr) return false;
  const Player* from = PlayerManager::GetPlayer(sender);
  const Player* me = PlayerManager::GetLocalPlayer();
  if (!from || !me || !from->active || !me->active) return false;
  return from->defeated && !me->defeated && ValidSlot(sender) && Setup().slots[sender].team != kSpectatorTeam;
}

// The entry for lobby messages. The tests run from cheap to specific: sender's slot, overall
// length, the kind's minimum length, then the sender's right to send that kind. The handlers below
// can therefore rely on the fixed fields being there, but still have to check their values.
void GameLobby::Receive(int32_t sender, const uint8_t* data, uint32_t length) {
  if (!ValidSlot(sender) || !data || length < 2 || length > kMaxMessage) return;
  // The kind is the first two bytes, low byte first: 0x34 0x12 reads as 0x1234.
  const uint16_t kind = uint16_t(data[0] | data[1] << 8);
  const int32_t minimum = MinimumLength(kind);
  // A negative minimum marks a kind with no known length, and such a message is dropped.
  if (minimum < 0 || length < uint32_t(minimum)) return;
  const bool fromHost = sender == HostSlot();
  if (HostOnly(kind) && !fromHost) return;
  GameSetup& setup = Setup();
  Reader r(data, length);
  uint16_t k = 0, slot = 0, value = 0;
  // Moves the reader past the kind, which is already known. Each case then reads its fields in the
  // order they were written.
  r.U16(k);
  // The kinds in this first switch are handled whether or not the game has started, except where a
  // case or its handler tests for it. The second switch lies behind a common test.
  switch (kind) {
    case kPing:
      r.U16(value);
      // The same word goes back, so the sender can match the reply to its ping.
      SendTo(WriteWord(kPingReply, value), sender);
      return;
    case kPingReply: return;
    case kChatAll:
    case kChatAllies:
    case kChatPrivate:
    case kChatSpectators: ShowChat(sender, kind, r.Text(kChatUnits)); return;
    case kPasswordQuery: SendToHost(WriteText(kPasswordReply, Wide(setup.password), kPasswordUnits)); return;
    case kPasswordReply: return;  // compared by the host's screens; nothing lasting
    case kLevelRequest: OfferLevel(sender, r.Text(kMaxMessage / 2)); return;
    case kResume: {
      uint8_t v = 0;
      r.U16(slot);
      r.U8(v);
      if (!ValidSlot(slot) || !MayName(sender, slot)) return;
      if (resumeHook) resumeHook(slot, v);
      else trace::Line("lobby", "resume");
      return;
    }
    case kStagingChat: {
      if (Started()) return;
      r.U16(slot);
      if (slot != 0xFFFF && (!ValidSlot(slot) || !MayName(sender, slot))) return;
      // 0xFFFF means a line without a slot, and only the host may send one.
      if (slot == 0xFFFF && !fromHost) return;
      const std::u16string text = r.Text(kChatUnits);
      const bool named = slot != 0xFFFF && setup.slots[slot].occupied;
      // The last argument tells the hook whether a name comes with the line: 0 with one, 2
      // without.
      if (stagingChatHook) stagingChatHook(text, named ? Wide(setup.slots[slot].name) : std::u16string(), named ? 0 : 2);
      return;
    }
    case kStart: ReceiveStart(data, length); return;
    case kSetupSent: {
      r.U16(slot);
      // Only the machine that was being sent the setup acts. It asks the host for the description
      // of each slot still marked as awaited, which closes the gaps left by the transfer.
      if (slot != LocalSlot()) return;
      for (int32_t i = 0; i < 8; ++i)
        if (GameSessionSide::Instance().awaitingSetup[i])
          SendToHost(WritePair(kDescriptionRequest, uint16_t(slot), uint16_t(i)));
      return;
    }
    case kKick:
      r.U16(slot);
      if (!ValidSlot(slot)) return;
      // The kicked machine leaves by itself, while the others drop the player from the session.
      if (slot == LocalSlot()) MS::Disconnect();
      else MS::DropPlayer(slot, kDropReason);
      return;
    case kSetupCheck: ReceiveSetupCheck(sender, data, length); return;
    case kDescriptionRequest: {
      uint16_t asking = 0;
      r.U16(asking);
      r.U16(slot);
      // The answer goes to the asking slot, so a player may give only its own number there; the
      // host may name any.
      if (!ValidSlot(asking) || !ValidSlot(slot) || !MayName(sender, asking)) return;
      if (setup.slots[slot].occupied) SendSlotDescription(slot, asking);
      return;
    }
    case kSlotDescription: {
      SlotDescription d;
      if (ReadSlotDescription(data, length, d)) ReceiveDescription(sender, d);
      return;
    }
    case kTeam:
      r.U16(slot);
      r.U16(value);
      if (!ValidSlot(slot) || !MayName(sender, slot) || value >= kTeams) return;
      StoreTeam(slot, value);
      return;
    case kColour:
      r.U16(slot);
      r.U16(value);
      if (!ValidSlot(slot) || !MayName(sender, slot) || (value >= kColours && value != 0xFFFF)) return;
      StoreColour(slot, value == 0xFFFF ? -1 : int32_t(value));
      return;
    case kGroupMovement: {
      uint32_t on = 0;
      r.U16(slot);
      r.U32(on);
      // The same rule as for the other slot fields: the host may change any slot, a player only
      // its own.
      if (!ValidSlot(slot) || !MayName(sender, slot)) return;
      setup.slots[slot].defaultByte = on ? 1 : 0;
      return;
    }
    case kMap: {
      uint32_t crc = 0, size = 0;
      r.U32(crc);
      r.U32(size);
      // The checksum and the size come before the name in the message, so they are read first.
      CheckMap(r.Text(kMapNameUnits), crc, size);
      return;
    }
    case kWholeSetup: {
      WholeSetup w;
      if (ReadWholeSetup(data, length, w)) ReceiveWholeSetup(w);
      return;
    }
    default: break;
  }

  // The rest change the setup before the game starts only.
  if (Started()) return;
  switch (kind) {
    case kReady: {
      uint8_t ready = 0;
      r.U16(slot);
      r.U8(ready);
      if (!ValidSlot(slot) || !MayName(sender, slot)) return;
      setup.slots[slot].ready = ready ? 1 : 0;
      return;
    }
    case kSlotName:
      r.U16(slot);
      if (!ValidSlot(slot) || !MayName(sender, slot)) return;
      Assign(setup.slots[slot].name, r.Text(32));
      return;
    case kHandicap:
      r.U16(slot);
      r.U16(value);
      if (!ValidSlot(slot) || !MayName(sender, slot) || value >= kHandicaps) return;
      // Stored in the same two parts as in a slot description: the wish, and the value in force,
      // which is 0 while handicaps are not allowed.
      setup.slots[slot].requestedHandicap = value;
      setup.slots[slot].handicap = setup.options[GameSetup::kAllowHandicap] ? value : 0;
      return;
    case kSide: {
      uint8_t random = 0;
      r.U16(slot);
      r.U16(value);
      r.U8(random);
      if (!ValidSlot(slot) || !MayName(sender, slot) || (value != 1 && value != 2)) return;
      setup.slots[slot].side = value;
      setup.slots[slot].randomSide = random ? 1 : 0;
      return;
    }
    case kSlotType:
      r.U16(slot);
      r.U16(value);
      if (!ValidSlot(slot) || value > 3) return;
      ChangeSlotType(slot, value);
      return;
    case kGameType:
      r.U16(value);
      if (value >= kGameTypes) return;
      setup.gameType = value;
      // Game type 3 puts each occupied slot in a team of its own, one above its index: slot 0 gets
      // team 1 and slot 7 gets team 8.
      if (value == 3)
        for (int32_t i = 0; i < GameSetup::kSlotCount; ++i)
          if (setup.slots[i].occupied) setup.slots[i].team = uint32_t(i + 1);
      return;
    case kGameName: Assign(setup.secondName, r.Text(kGameNameUnits)); return;
    case kSlotCount:
      r.U16(value);
      // Ignored outside 1..8, the range of slots that the ready round counts.
      if (value < 1 || value > 8) return;
      MS::SetMaxPlayers(value, false);
      return;
    case kTimeLimit: {
      int16_t minutes = 0;
      // Read as signed, so that 0xFFFF comes out as -1, which means no limit.
      r.I16(minutes);
      setup.timeLimitMinutes = minutes;
      setup.timeLimitOn = minutes != -1 ? 1 : 0;
      return;
    }
    case kGameSpeed:
      r.U16(value);
      if (value >= kSpeedIndexes) return;
      setup.SetClockSetting(value);
      return;
    case kStartingResources:
      r.U16(value);
      if (value >= kStartingResourceSets) return;
      setup.startingResources = value;
      return;
    case kFateAcquisition:
      r.U16(value);
      if (value >= kFateChoices) return;
      setup.fateAcquisition = value;
      return;
    case kHandicapAllowed:
    case kOptionA:
    case kOptionB:
    case kAlliesNearby: {
      uint8_t b = 0;
      r.U8(b);
      const int option = kind == kHandicapAllowed ? GameSetup::kAllowHandicap
                         : kind == kOptionA       ? GameSetup::kLobbyFlagA
                         : kind == kOptionB       ? GameSetup::kLobbyFlagB
                                                  : GameSetup::kAlliesNearby;
      setup.options[option] = b;
      return;
    }
    case kTournament:
      r.U16(value);
      setup.options[GameSetup::kRecordOptionCount] = value != 0 ? 1 : 0;
      return;
    case kComputerPlayer: {
      ComputerPlayer c;
      // Computer players sit in slots 0..7 only, the ones the host sends along with the setup.
      if (!ReadComputerPlayer(data, length, c) || c.slot >= 8) return;
      GameSetup::Slot& s = setup.slots[c.slot];
      // The slot is taken at once, because a computer player has no machine that could describe
      // itself.
      s.occupied = 1;
      s.kind = 1;
      Assign(s.name, c.name);
      // The host's profile values: the same profile on every machine, found
      // among the list's or added, its index kept with the slot.
      float alphas[4];
      // The values travel as the bit patterns of floats. Copying the bits gives each machine
      // exactly the host's numbers, without rounding.
      for (int i = 0; i < 4; ++i) std::memcpy(&alphas[i], &c.values[i], 4);
      s.profileIndex = AIProfileList::Instance().FindOrAddProfile(Z_String(c.name.c_str()), c.profile, alphas,
                                                                  c.byteA != 0, c.byteB != 0);
      s.computerOption = c.flag;
      GameSessionSide::Instance().awaitingSetup[c.slot] = 0;
      return;
    }
    default: return;
  }
}

// ---------------------------------------------------------------- senders

bool GameLobby::SendChatToAll(const std::u16string& text) {
  // Sends to the chosen recipients one by one, not to the whole session, because the choice can
  // differ from slot to slot. True when at least one send succeeded.
  if (text.empty()) return false;
  GameSetup& setup = Setup();
  const int32_t local = LocalSlot();
  const bool observer = ValidSlot(local) && setup.slots[local].team == kSpectatorTeam;
  const std::vector<uint8_t> m = WriteText(kChatAll, text, kChatUnits);
  bool sent = false;
  // Every player the local player sends to; an observer reaches observers only.
  for (int32_t i = 0; i < GameSetup::kSlotCount; ++i) {
    const GameSetup::Slot& s = setup.slots[i];
    // Leaves out the local slot, empty slots, computer players, players not chosen in the chat
    // state and those not in the session.
    if (i == local || !s.occupied || s.kind == 1 || !ChatState::Recipient(i) || !NetworkPlayerIn(i)) continue;
    if (observer && s.team != kSpectatorTeam) continue;
    // The send stands before the "or", so an earlier success cannot skip it.
    sent = SendTo(m, i) || sent;
  }
  return sent;
}

// Reaches the players of the local player's team. Someone without a team mate would talk to
// nobody, so the text goes out as chat to all; spectators are excepted and stay among themselves.
bool GameLobby::SendTeamChat(const std::u16string& text) {
  if (text.empty()) return false;
  GameSetup& setup = Setup();
  const int32_t local = LocalSlot();
  if (!ValidSlot(local)) return false;
  const uint32_t team = setup.slots[local].team;
  if (!setup.SlotHasTeamMate(local) && team != kSpectatorTeam) return SendChatToAll(text);
  const std::vector<uint8_t> m = WriteText(kChatAllies, text, kChatUnits);
  bool sent = false;
  for (int32_t i = 0; i < GameSetup::kSlotCount; ++i) {
    const GameSetup::Slot& s = setup.slots[i];
    // The local slot is not left out here, unlike in SendChatToAll.
    if (s.occupied && s.kind != 1 && s.team == team && ChatState::Recipient(i) && NetworkPlayerIn(i))
      sent = SendTo(m, i) || sent;
  }
  return sent;
}

bool GameLobby::SendPrivateChat(const std::u16string& name, const std::u16string& text) {
  if (text.empty() || name.empty()) return false;
  for (int32_t i = 0; i < GameSetup::kSlotCount; ++i) {
    const std::u16string slotName = Wide(Setup().slots[i].name);
    // The name needs to match only the beginning of a slot's name, and the lowest slot wins: "Jo"
    // reaches "John" in slot 1 before "Jo" in slot 4. Case has to match.
    if (slotName.compare(0, name.size(), name) == 0 && slotName.size() >= name.size())
      return SendTo(WriteText(kChatPrivate, text, kChatUnits), i);
  }
  return false;
}

// A spectator's text goes to spectators, anybody else's to all human players in the session. The
// recipients chosen in the chat state play no part here.
bool GameLobby::SendSpectatorChat(const std::u16string& text) {
  if (text.empty()) return false;
  GameSetup& setup = Setup();
  const int32_t local = LocalSlot();
  const bool spectator = ValidSlot(local) && setup.slots[local].team == kSpectatorTeam;
  const std::vector<uint8_t> m = WriteText(kChatSpectators, text, kChatUnits);
  bool sent = false;
  for (int32_t i = 0; i < GameSetup::kSlotCount; ++i) {
    const GameSetup::Slot& s = setup.slots[i];
    if (!s.occupied || s.kind == 1 || !NetworkPlayerIn(i)) continue;
    if (spectator && s.team != kSpectatorTeam) continue;
    sent = SendTo(m, i) || sent;
  }
  return sent;
}

bool GameLobby::SendStagingChat(const std::u16string& text) {
  if (text.empty()) return false;
  const int32_t local = LocalSlot();
  // Without a valid slot the line goes out under 0xFFFF, which Receive takes from the host only.
  return Send(Writer(kStagingChat).U16(ValidSlot(local) ? uint16_t(local) : 0xFFFF).Text(text, kChatUnits).Bytes());
}

bool GameLobby::SendReady(int32_t slot, bool ready) {
  return Send(Writer(kReady).U16(uint16_t(slot)).U8(ready ? 1 : 0).Bytes());
}
bool GameLobby::SendHandicap(int32_t slot, uint32_t handicap) {
  return Send(WritePair(kHandicap, uint16_t(slot), uint16_t(handicap)));
}
bool GameLobby::SendSide(int32_t slot, uint32_t side, bool randomSide) {
  return Send(Writer(kSide).U16(uint16_t(slot)).U16(uint16_t(side)).U8(randomSide ? 1 : 0).Bytes());
}
bool GameLobby::SendTeam(int32_t slot, uint32_t team) { return Send(WritePair(kTeam, uint16_t(slot), uint16_t(team))); }
bool GameLobby::SendColour(int32_t slot, int32_t colour) {
  // A colour of -1 becomes 0xFFFF in 16 bits, and Receive turns it back.
  return Send(WritePair(kColour, uint16_t(slot), uint16_t(colour)));
}
bool GameLobby::SendSlotType(int32_t slot, uint32_t type) {
  return Send(WritePair(kSlotType, uint16_t(slot), uint16_t(type)));
}
bool GameLobby::SendMap() { return SendMap(Wide(Setup().mapPath)); }

bool GameLobby::SendMap(const std::u16string& name) {
  if (name.empty()) return false;
  // A map that is not in the level list is still announced by name, with 0 for checksum and size.
  const LevelInfo* level = FindLevel(name);
  return Send(WriteMap(level ? level->checksum : 0, level ? level->fileSize : 0, name));
}
bool GameLobby::SendGameType(uint32_t type) { return Send(WriteWord(kGameType, uint16_t(type))); }
bool GameLobby::SendGameName() { return Send(WriteText(kGameName, Wide(Setup().secondName), kGameNameUnits)); }
bool GameLobby::SendSlotCount(uint32_t count) { return Send(WriteWord(kSlotCount, uint16_t(count))); }
// -1, no limit, travels as 0xFFFF and is read back as signed.
bool GameLobby::SendTimeLimit(int16_t minutes) { return Send(WriteWord(kTimeLimit, uint16_t(minutes))); }
bool GameLobby::SendStartingResources(uint32_t v) { return Send(WriteWord(kStartingResources, uint16_t(v))); }
bool GameLobby::SendFateAcquisition(uint32_t v) { return Send(WriteWord(kFateAcquisition, uint16_t(v))); }
bool GameLobby::SendHandicapAllowed(bool allowed) { return Send(WriteByte(kHandicapAllowed, allowed ? 1 : 0)); }
bool GameLobby::SendAlliesNearby(bool on) { return Send(WriteByte(kAlliesNearby, on ? 1 : 0)); }
bool GameLobby::SendTournament(bool on) { return Send(WriteWord(kTournament, on ? 1 : 0)); }
bool GameLobby::SendGroupMovement(int32_t slot, bool on) {
  return Send(Writer(kGroupMovement).U16(uint16_t(slot)).U32(on ? 1 : 0).Bytes());
}
bool GameLobby::SendKick(int32_t slot) { return Send(WriteWord(kKick, uint16_t(slot))); }

// The presence login comes first, then the nick of a connected lobby. An empty result means
// neither is available, and the caller keeps the profile's name.
std::u16string GameLobby::OnlineName() {
  const PresenceClient& presence = PresenceClient::Instance();
  if (presence.IsLoggedIn() && !presence.Connection()->nick.empty())
    return Wide(Z_String(presence.Connection()->nick.c_str()));
  const OnlineClient& online = OnlineClient::Instance();
  if (online.IsStarted() && online.Peer() && online.Peer()->IsConnected()) return Wide(online.GetNickName());
  return {};
}

// Sends one slot's description to one player, or to all when the receiver given is the local slot
// itself.
bool GameLobby::SendSlotDescription(int32_t slot, int32_t to) {
  if (!ValidSlot(slot)) return false;
  const GameSetup::Slot& s = Setup().slots[slot];
  const int32_t local = LocalSlot();
  SlotDescription d;
  d.slot = uint16_t(slot);
  bool toAll = to == local;
  // Right after joining, the local slot is still empty in the setup, so copying it would describe
  // nobody. The introduction goes to all, whatever receiver was given.
  if (slot == local && !s.occupied) {
    // The local player not yet seated: the current profile's preferences.
    toAll = true;
    // Team 0 leaves the choice to the host, whose StoreTeam picks a free one and sends it round.
    d.team = 0;
    d.ready = LocalIsHost() ? 1 : 0;
    d.type = 3;
    d.groupMovement = GameSetup::defaultSlotByte;
    d.colour = 0;
    d.handicap = 0;
    d.side = 1;
    d.randomSide = 0;
    d.name = u"None";
    if (const PlayerProfile* p = ProfileManager::GetCurrentProfile()) {
      // Preferences: side (0 random), colour 0..9, handicap 0..4.
      const int32_t side = p->info.gamePrefs[0], colour = p->info.gamePrefs[1], handicap = p->info.gamePrefs[2];
      // A preference of 0 sends side 1 with the random mark set; 2 sends side 2, and any other
      // value side 1, both without the mark. Receivers refuse a side other than 1 or 2, so 0
      // itself must not go out.
      d.side = side == 2 ? 2 : 1;
      d.randomSide = side == 0 ? 1 : 0;
      d.colour = colour >= 0 && colour < kColours ? uint16_t(colour) : 0;
      d.handicap = handicap >= 0 && handicap < int32_t(kHandicaps) ? uint16_t(handicap) : 0;
      d.name = Wide(p->info.name);
      // Online the others know the player by the login name, else by the lobby nick.
      const std::u16string online = GameLobby::OnlineName();
      if (!online.empty()) d.name = online;
    }
  } else {
    d.team = uint16_t(s.team);
    d.colour = uint16_t(s.colour);
    // The wish is sent, not the handicap in force: each receiver works out the latter from its own
    // copy of the option.
    d.handicap = uint16_t(s.requestedHandicap);
    d.ready = s.ready;
    d.type = uint16_t(s.kind);
    d.side = uint16_t(s.side);
    d.randomSide = s.randomSide;
    d.groupMovement = s.defaultByte;
    d.name = Wide(s.name);
  }
  const std::vector<uint8_t> m = WriteSlotDescription(d);
  return toAll ? Send(m) : SendTo(m, to);
}

// Sends a computer player already seated in the setup. A negative receiver means all.
bool GameLobby::SendComputerPlayer(int32_t slot, int32_t to) {
  if (!ValidSlot(slot)) return false;
  const GameSetup::Slot& s = Setup().slots[slot];
  ComputerPlayer c;
  c.slot = uint16_t(slot);
  // The profile travels by its values: the receivers' lists may differ.
  if (const AIProfile* p = AIProfileList::Instance().GetProfile(s.profileIndex)) {
    c.profile = uint16_t(p->difficulty);
    const float alphas[4] = {p->aggressiveness, p->tactics, p->scouting, p->harassment};
    for (int i = 0; i < 4; ++i) std::memcpy(&c.values[i], &alphas[i], 4);
    c.byteA = p->usesBattleGear;
    c.byteB = p->usesHeroes;
  }
  c.flag = s.computerOption;
  c.name = Wide(s.name);
  const std::vector<uint8_t> m = WriteComputerPlayer(c);
  return to < 0 ? Send(m) : SendTo(m, to);
}

// Announces the choice of a computer profile for a slot. The values come from the profile list,
// not from the slot, which is filled when the message is received.
bool GameLobby::SendComputerChoice(int32_t slot, int32_t profile, bool anyProfile) {
  if (!ValidSlot(slot)) return false;
  const AIProfile* p = profile >= 0 ? AIProfileList::Instance().GetProfile(uint32_t(profile)) : nullptr;
  if (!p) return false;
  ComputerPlayer c;
  c.slot = uint16_t(slot);
  // The profile travels by its values: the receivers' lists may differ.
  c.profile = uint16_t(p->difficulty);
  const float alphas[4] = {p->aggressiveness, p->tactics, p->scouting, p->harassment};
  for (int i = 0; i < 4; ++i) std::memcpy(&c.values[i], &alphas[i], 4);
  c.byteA = p->usesBattleGear;
  c.byteB = p->usesHeroes;
  // Arrives as the slot's computerOption.
  c.flag = anyProfile ? 1 : 0;
  c.name = Wide(p->name);
  return Send(WriteComputerPlayer(c));
}

// The counterpart of ReceiveWholeSetup, always for one receiver. A field added to one must be
// added to the other, or the checksums of the ready round may no longer agree.
bool GameLobby::SendWholeSetup(int32_t to) {
  const GameSetup& setup = Setup();
  WholeSetup w;
  w.gameSpeed = uint16_t(setup.clockSetting);
  w.gameType = uint16_t(setup.gameType);
  w.slotCount = uint16_t(setup.slotCount);
  w.fateAcquisition = uint16_t(setup.fateAcquisition);
  w.startingResources = uint16_t(setup.startingResources);
  w.timeLimit = setup.timeLimitMinutes;
  w.tournament = setup.options[GameSetup::kRecordOptionCount];
  w.optionA = setup.options[GameSetup::kLobbyFlagA];
  w.alliesNearby = setup.options[GameSetup::kAlliesNearby];
  w.optionB = setup.options[GameSetup::kLobbyFlagB];
  w.handicapAllowed = setup.options[GameSetup::kAllowHandicap];
  w.mapName = Wide(setup.mapPath);
  // For a map that is not listed, checksum and size keep the message's initial values, while the
  // name is still sent.
  if (const LevelInfo* level = FindLevel(w.mapName)) {
    w.mapCrc = level->checksum;
    w.mapSize = level->fileSize;
  }
  return SendTo(WriteWholeSetup(w), to);
}

// Opens a new ready round; only the host can. It may be called again, which discards the answers
// gathered so far.
bool GameLobby::StartReadyRound() {
  if (!LocalIsHost()) return false;
  const GameSetup& setup = Setup();
  // All bits begin set, and the slots of human players are cleared to be waited for. With humans
  // in slots 0 and 2 the mask goes 0xFF, 0xFE, 0xFA.
  answers = 0xFF;
  for (int32_t i = 0; i < 8; ++i)
    if (setup.slots[i].kind == 3) {
      answers = uint8_t(answers & ~(1u << i));
      failures[i] = 0;
    }
  roundStarted = true;
  // The flag of 1 with the host's own slot makes this message count as the host's own answer where
  // the host itself receives it; to the others it is the checksum to compare.
  return Send(WriteSetupCheck(1, uint16_t(LocalSlot()), setup.ComputeChecksum()));
}

// ---------------------------------------------------------------- setup sending

void GameLobby::SetupStep(int32_t q, int32_t step) {
  // The setup for a new player q goes out in numbered steps: 0 the whole setup, 1 the game name, 2
  // to 9 the slots 0 to 7. Step 5, for example, sends slot 3. Any other step sends nothing.
  if (step == 0) {
    SendWholeSetup(q);
    return;
  }
  if (step == 1) {
    SendGameName();
    return;
  }
  const int32_t i = step - 2;
  if (i < 0 || i >= 8) return;
  const GameSetup::Slot& s = Setup().slots[i];
  if (s.occupied) {
    // A computer player takes two messages: this one carries its profile, the description its
    // side, team, colour and handicap.
    if (s.kind == 1) SendComputerPlayer(i, q);
    SendSlotDescription(i, q);
  } else if (s.kind == 2) {
    // An empty slot of type 2 has no description worth sending, but its type must still be made
    // known.
    SendSlotType(i, 2);
  }
}

// Ends the transfer to q: q is told to ask for the descriptions it still lacks, then all are told
// that its slot belongs to a human.
void GameLobby::SetupSent(int32_t q) {
  SendTo(WriteWord(kSetupSent, uint16_t(q)), q);
  SendSlotType(q, 3);
}

// ---------------------------------------------------------------- map and levels

void GameLobby::CheckMap(const std::u16string& name, uint32_t crc, uint32_t size) {
  GameSetup& setup = Setup();
  const LevelInfo* entry = nullptr;
  // Only a bare file name is ever looked up, and only in the level list.
  Z_String n(name.c_str());
  if (!name.empty() && GameSetup::IsBareFileName(n)) {
    // The name is stored even if the map turns out to be missing, so the setup still says which
    // map the host chose.
    Assign(setup.mapPath, name);
    // The list is built before the lookup, since the entry is searched in it.
    LevelList::Build();
    entry = FindLevel(name);
  } else {
    setup.mapPath.Clear();
  }
  const bool found = entry != nullptr;
  // Name, checksum and size must all agree; a level that merely has the same name counts as
  // different.
  if (found && entry->checksum == crc && entry->fileSize == size) {
    mapPresent = true;
    mapDiffers = false;
    Notify(kNoticeMapPresent, -1, 0);
    // The level's own player limit becomes the slot count if it lies in 1..8. The host announces
    // it, while the others set it directly and send nothing.
    if (entry->maxPlayers != 0 && entry->maxPlayers <= 8 && entry->maxPlayers != setup.slotCount) {
      if (LocalIsHost()) SendSlotCount(entry->maxPlayers);
      else setup.slotCount = entry->maxPlayers;
    }
    return;
  }
  mapPresent = false;
  mapDiffers = found;
  Notify(kNoticeMapMissing, -1, found ? kTextMapDiffers : kTextMapMissing);
  const int32_t local = LocalSlot();
  // A player without the right map cannot be ready, so a ready mark given for an earlier map is
  // taken back on all machines.
  if (ValidSlot(local)) SendReady(local, false);
}

// Cuts a request down to the text before the extension: "Ford.ksv" gives "Ford". ".tq1" is looked
// for first and decides if both occur. Without either the result is empty, and OfferLevel then
// does nothing.
std::u16string GameLobby::RequestedLevelName(const std::u16string& text) {
  const size_t second = text.find(u".tq1");
  const size_t at = second != std::u16string::npos ? second : text.find(u".ksv");
  if (at == std::u16string::npos) return std::u16string();
  return text.substr(0, at);
}

void GameLobby::FileEvent(uint32_t event, uint32_t transfer) {
  Z_Session& core = Core();
  if (event == 17) {
    // No level is ever downloaded: every offer is refused.
    core.RefuseFile(transfer, 1);
  } else if (event == 21) {
    // The map is announced again with its checksum and size, which makes each receiver run
    // CheckMap anew.
    SendMap();
  }
}

// ---------------------------------------------------------------- the host's own map

void GameLobby::CheckOwnMap() {
  if (!LocalIsHost() || Started()) return;
  GameSetup& setup = Setup();
  LevelList::Build();
  const std::u16string name = Wide(setup.mapPath);
  // Handing over the entry's own checksum and size makes the comparison in CheckMap succeed for a
  // listed map. An unlisted one ends as missing, with the same notices as for the other players.
  if (const LevelInfo* level = FindLevel(name)) CheckMap(name, level->checksum, level->fileSize);
  else CheckMap(name, 0, 0);
  const int32_t local = LocalSlot();
  // Set after CheckMap, because it follows mapPresent, which CheckMap has just decided.
  if (ValidSlot(local)) setup.slots[local].ready = mapPresent ? 1 : 0;
}

// Clears the ready round and the map check for a new session. The two hooks are kept.
void GameLobby::Reset() {
  answers = 0;
  for (uint8_t& f : failures) f = 0;
  mapPresent = mapDiffers = roundStarted = startSent = false;
}

void GameLobby::TraceNotices() {
  // Every notice of the frame: a lag end shown with a player-left notice
  // must not hide it.
  std::vector<int32_t>& notices = InGameInterface::recentNotices;
  if (notices.empty()) return;
  if (trace::Enabled())
    for (int32_t notice : notices) {
      char line[48];
      std::snprintf(line, sizeof line, "notice %d", notice);
      trace::Line("interface", line);
      // And whether the hint panel shows it.
      if (const HintPanel* hints = HintPanel::Current(); hints && hints->IsKindShowing(notice)) {
        std::snprintf(line, sizeof line, "hint %d", notice);
        trace::Line("interface", line);
      }
    }
  // Emptied even when tracing is off; otherwise the list would keep growing and old notices would
  // show up in a later frame's trace.
  notices.clear();
}
