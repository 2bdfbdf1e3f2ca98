// fuzz-lobby-corpus <folder>: writes seed files for the lobby target into
// folder/lobby: one message of every kind the senders write, behind a byte
// that makes it the host's (0) or the client's (1).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/CorpusFile.h"
#include "net/LobbyMessages.h"

using namespace lobby;

// Builds a table of named messages with the lobby's own writers, then writes each one once for
// either sender. The seeds stand alone: the target resets the setup and the lobby before every
// input, so none relies on another having come first. A new message needs only a new row, whose
// name must be unique because it becomes part of the seed's name.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-lobby-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "lobby";
  WholeSetup w;
  w.gameSpeed = 4;
  w.gameType = 1;
  // Two slots and this map name match the setup the target prepares before it hands over a
  // message.
  w.slotCount = 2;
  w.mapName = u"Demo.ksv";
  SlotDescription d;
  // Slot 1 is the client's, one of the two the target marks as occupied, so both structs describe
  // a slot in use.
  d.slot = 1;
  d.type = 3;
  d.name = u"Guest";
  ComputerPlayer c;
  c.slot = 1;
  c.name = u"Grim";
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> messages = {
      {"ping", WriteWord(kPing, 7)},
      {"chat", WriteText(kChatAll, u"hello", kChatUnits)},
      {"private", WriteText(kChatPrivate, u"psst", kChatUnits)},
      {"password-query", Writer(kPasswordQuery).Bytes()},
      {"level-request", WriteText(kLevelRequest, u"Demo.ksv", 260)},
      {"resume", Writer(kResume).U16(1).U8(0).Bytes()},
      {"staging-chat", Writer(kStagingChat).U16(1).Text(u"ready?", kChatUnits).Bytes()},
      {"start", WriteStart(20, 12345)},
      {"setup-sent", WriteWord(kSetupSent, 1)},
      {"kick", WriteWord(kKick, 1)},
      {"ready", Writer(kReady).U16(1).U8(1).Bytes()},
      {"handicap", WritePair(kHandicap, 1, 2)},
      {"side", Writer(kSide).U16(1).U16(2).U8(0).Bytes()},
      {"team", WritePair(kTeam, 1, 0)},
      {"colour", WritePair(kColour, 1, 0xFFFF)},
      {"slot-type", WritePair(kSlotType, 1, 0)},
      {"map", WriteMap(1, 2, u"Demo.ksv")},
      {"game-type", WriteWord(kGameType, 3)},
      {"game-name", WriteText(kGameName, u"Evening", kGameNameUnits)},
      {"slot-count", WriteWord(kSlotCount, 4)},
      {"time-limit", WriteWord(kTimeLimit, 30)},
      {"speed", WriteWord(kGameSpeed, 6)},
      {"resources", WriteWord(kStartingResources, 2)},
      {"fate", WriteWord(kFateAcquisition, 2)},
      {"handicap-allowed", WriteByte(kHandicapAllowed, 1)},
      {"allies", WriteByte(kAlliesNearby, 1)},
      {"computer", WriteComputerPlayer(c)},
      {"tournament", WriteWord(kTournament, 1)},
      {"group-movement", Writer(kGroupMovement).U16(1).U32(1).Bytes()},
      {"description", WriteSlotDescription(d)},
      {"setup-check", WriteSetupCheck(0, 1, 99)},
      {"description-request", WritePair(kDescriptionRequest, 1, 0)},
      {"whole-setup", WriteWholeSetup(w)},
  };
  // The sender is not matched to the kind of message: 33 rows and two senders give 66 seeds.
  for (const auto& [name, bytes] : messages)
    for (uint8_t sender : {0, 1}) {
      // The sender byte must come first, since the target takes its lowest bit as the slot and
      // passes on the rest. The ping-host and ping-client seeds differ in this byte alone.
      std::vector<uint8_t> seed{sender};
      seed.insert(seed.end(), bytes.begin(), bytes.end());
      WriteSeed(dir, name + (sender ? "-client" : "-host"), seed);
    }
  return 0;
}
