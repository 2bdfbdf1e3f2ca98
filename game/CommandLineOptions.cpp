/*
 * Turns the stored program arguments into start-up state. ReadCommandLineOptions queries the
 * shared CommandLine once per option and writes the results to the game setup, the audio switch,
 * the session port and the front end's flags. The argument list must be set before it runs, and
 * commandLineRead is raised last, after the fields are filled.
 */
#include "game/CommandLineOptions.h"

#include <cstdlib>
#include <string>

#include "audio/GameAudio.h"
#include "frontend/FrontEndFlow.h"
#include "game/CommandLine.h"
#include "game/GameSetup.h"
#include "game/ScriptGameHooks.h"
#include "game/StartUp.h"
#include "foundation/Z_String.h"
#include "net/MultiplayerSession.h"

CommandLine& ProgramCommandLine() {
  static CommandLine line;
  return line;
}

namespace {

// Text that does not start with a number gives 0, as does empty text, so callers wanting another
// default test for empty first.
uint32_t Unsigned(const std::string& text) { return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10)); }

}  // namespace

void ReadCommandLineOptions() {
  const CommandLine& line = ProgramCommandLine();
  GameSetup& setup = GameSetup::Instance();
  std::string value;
  if (line.GetOption("map", &value)) {
    setup.mapPath = value.c_str();
    // A level takes the mission script of its own base name when "Scripts"
    // holds one; a level without one is a skirmish.
    char script[260];
    if (ScriptGameHooks::LevelScriptName(value.c_str(), script, sizeof script)) setup.scriptPath = script;
  }
  if (line.GetOption("replay", &value)) setup.replayPath = value.c_str();
  StartUpState::userSkip = 1;
  std::string room, connect;
  // Both are read into strings of their own because value is overwritten by the options that
  // follow. A room name wins when both are present.
  bool hasRoom = line.GetOption("RoomName", &room);
  bool hasConnect = line.GetOption("ConnectIP", &connect);
  if (line.GetOption("GamePort", &value)) MultiplayerSession::SetPort(Unsigned(value.empty() ? "7175" : value));
  if (line.GetOption("NoSound", nullptr)) GameAudio::enabled = 0;
  // The added bit keeps the stored value non-zero: "sync 5" gives 0x40000005, and "sync" alone
  // gives 0x40000000.
  if (line.GetOption("sync", &value)) setup.syncValue = Unsigned(value) | 0x40000000u;
  setup.gameName.Clear();
  if (line.GetOption("name", &value)) setup.gameName = value.substr(0, 31).c_str();
  if (hasRoom) {
    FrontEndFlow::commandLineGame = 1;
    setup.secondName = room.substr(0, 31).c_str();
    std::string max;
    // A missing or empty count means 8.
    setup.maxPlayers = line.GetOption("MaxPlayers", &max) && !max.empty() ? Unsigned(max) : 8;
  } else if (hasConnect) {
    // The game to join listens on the default game port.
    Z_String text;
    text.AppendNarrow(connect.c_str());
    if (!Z_NetAddress::FromString(setup.hostAddress, Z_NetAddress::kTypeUdp, text.GetWide(),
                                  MultiplayerSession::kDefaultPort))
      setup.hostAddress = Z_NetAddress();
    FrontEndFlow::commandLineGame = 1;
    FrontEndFlow::commandLineJoin = 1;
  }
  setup.commandLineRead = 1;
}
