#pragma once
#include <cstdint>
#include <string>

// The game's side of the lobby messages: what receiving each kind does to the
// game setup, one sender per kind, the host's sending of the setup to a player
// who joined, the ready round and the start, the map check and the level
// transfer. The session hands it every lobby message with its sender slot
// (GameSessionSide::LobbyMessage).
//
// Only the host changes what is the host's to change: host-only kinds are
// honoured from the host's slot alone, and a kind that names a slot may name
// any slot from the host but only the sender's own from another player.
// Every value a peer sends is checked against its table before it is used.
class GameLobby {
 public:
  // Interface texts and the chat sound.
  static constexpr int32_t kTextChat = 60;
  static constexpr int32_t kTextTeamChat = 61;
  static constexpr int32_t kTextPrivateChat = 62;
  static constexpr int32_t kTextMapMissing = 4590;
  static constexpr int32_t kTextMapDiffers = 4592;
  static constexpr int32_t kChatSound = 283;
  static constexpr uint32_t kInterfaceTextTable = 23;
  // Front-end notice kinds of the map check.
  static constexpr int32_t kNoticeMapMissing = 8;
  static constexpr int32_t kNoticeMapPresent = 9;
  // A slot's answers that differ are answered with the whole setup this often.
  static constexpr uint32_t kMostResends = 5;
  static constexpr uint32_t kStartTurnLead = 10;
  static constexpr uint32_t kLagThresholdMs = 5000;

  // A lobby message from a slot (0..9); length at most the receive buffer.
  static void Receive(int32_t sender, const uint8_t* data, uint32_t length);
  // Whether a sender's messages are dropped unread: in battle, a defeated
  // sender (not a spectator) while the local player still plays.
  static bool SenderSilenced(int32_t sender);

  // Chat. Empty texts are not sent; texts are cut to 99 characters.
  static bool SendChatToAll(const std::u16string& text);
  static bool SendTeamChat(const std::u16string& text);
  // To the first slot whose name begins with the given name (case counts).
  static bool SendPrivateChat(const std::u16string& name, const std::u16string& text);
  static bool SendSpectatorChat(const std::u16string& text);
  static bool SendStagingChat(const std::u16string& text);

  // One sender per setup kind (to all).
  static bool SendReady(int32_t slot, bool ready);
  static bool SendHandicap(int32_t slot, uint32_t handicap);
  static bool SendSide(int32_t slot, uint32_t side, bool randomSide);
  static bool SendTeam(int32_t slot, uint32_t team);
  static bool SendColour(int32_t slot, int32_t colour);
  static bool SendSlotType(int32_t slot, uint32_t type);
  static bool SendMap();
  // The map message for the named map (the settings dialog's choice).
  static bool SendMap(const std::u16string& name);
  static bool SendGameType(uint32_t type);
  static bool SendGameName();
  static bool SendSlotCount(uint32_t count);
  static bool SendTimeLimit(int16_t minutes);
  static bool SendStartingResources(uint32_t value);
  static bool SendFateAcquisition(uint32_t value);
  static bool SendHandicapAllowed(bool allowed);
  static bool SendAlliesNearby(bool on);
  static bool SendTournament(bool on);
  static bool SendGroupMovement(int32_t slot, bool on);
  static bool SendKick(int32_t slot);
  // Slot i's description to player t (to all when i is the local player's
  // slot not yet occupied, or t is the local player).
  static bool SendSlotDescription(int32_t slot, int32_t to);
  // The name the local player goes by online: the presence login name, else
  // the lobby nick while logged in there; empty offline.
  static std::u16string OnlineName();
  // A computer player's slot to one player (or all with -1).
  static bool SendComputerPlayer(int32_t slot, int32_t to);
  // A computer player of the profile (its index in the profile list) for the
  // slot, to all; the flag marks the any-profile choice of its difficulty.
  static bool SendComputerChoice(int32_t slot, int32_t profile, bool anyProfile);
  // The whole setup (kind 43) to one player.
  static bool SendWholeSetup(int32_t to);
  // Host: the ready round (kind 41 to all after resetting the answers).
  static bool StartReadyRound();
  static uint8_t Answers() { return answers; }

  // The host's setup sending, one step per call (steps 0..9), and its end.
  static void SetupStep(int32_t slot, int32_t step);
  static void SetupSent(int32_t slot);
  // File-transfer events of the session core.
  static void FileEvent(uint32_t event, uint32_t transfer);

  // The map check of kinds 21 and 43: the name is looked up in the level list.
  static void CheckMap(const std::u16string& name, uint32_t crc, uint32_t size);
  static bool MapPresent() { return mapPresent; }
  // The last check found a map of that name that is not the host's.
  static bool MapDiffers() { return mapDiffers; }
  // The level name a level request names: the text before ".ksv" (or before
  // the second extension ".tq1" when the text holds that); empty without either.
  static std::u16string RequestedLevelName(const std::u16string& text);

  // The host's own map, checked against its level list when it shows the
  // staging room (the notices of the check follow); the host is ready when
  // its map is there.
  static void CheckOwnMap();

  // Once a frame: a new in-game notice of the game flow shows in the trace.
  static void TraceNotices();

  // Forgets the round, the answers and the map mark (a new session).
  static void Reset();

  // The resume after a pause (kind 9) runs the game-flow command through this
  // seam, installed by the game; until then it is traced only.
  static void (*resumeHook)(int32_t player, uint32_t value);
  // The staging room's chat line (kind 10): (text, slot name, kind 0 or 2).
  static void (*stagingChatHook)(const std::u16string& text, const std::u16string& name, int32_t kind);
  // The front end's notice (kind, player, text id); the session's handler when unset.
  static void Notify(int32_t kind, int32_t player, int32_t text);

  // The ready round: the answer bits of slots 0..7, each slot's count of
  // differing answers, and the marks of this machine's progress.
  static uint8_t answers;
  static uint8_t failures[8];
  static bool mapPresent;
  static bool mapDiffers;
  static bool roundStarted;
  static bool startSent;
};
