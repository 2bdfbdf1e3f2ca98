// Lobby messages as the session hands them to the game: the first byte picks
// the sender (even: the host's slot 0, odd: the client in slot 1), the rest
// is the message. Whatever arrives, the setup keeps every slot value in its
// table, a bare map name or none, and what the lobby sends back fits a
// message.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/GameLobby.h"
#include "game/GameSessionSide.h"
#include "game/GameSetup.h"
#include "net/LobbyMessages.h"
#include "net/MultiplayerSession.h"
#include "net/Z_Session.h"

namespace {

bool Discard(const std::vector<uint8_t>& m, int32_t target, int32_t slot) {
  if (m.size() < 2 || m.size() > lobby::kMaxMessage || target < 0 || target > 2 || slot > 9) __builtin_trap();
  return true;
}

void EnsureSession() {
  static bool once = false;
  if (!once) {
    once = true;
    MultiplayerSession::SetGameSide(&GameSessionSide::Instance());
    MultiplayerSession::UseGameSockets(false);
    MultiplayerSession::lobbySendHook = &Discard;
  }
  Z_Session& core = Z_Session::Instance();
  if (!core.InSession()) {
    MultiplayerSession::gameMode = 3;
    MultiplayerSession::SetMode(1, true);
  }
  if (core.GetPlayer(1).state != Z_SessionPlayer::kActive) core.AddLoopbackPeer(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size - 1 > lobby::kMaxMessage) return 0;
  EnsureSession();
  GameSetup& setup = GameSetup::Instance();
  setup.Reset();
  setup.slotCount = 2;
  setup.mapPath = "Demo.ksv";
  for (int32_t s : {0, 1}) {
    setup.slots[s].occupied = 1;
    setup.slots[s].kind = 3;
  }
  GameLobby::Reset();
  GameLobby::Receive(data[0] & 1, data + 1, uint32_t(size - 1));
  for (const GameSetup::Slot& s : setup.slots)
    if (s.team > 10 || s.colour < -1 || s.colour > 9 || (s.side != 1 && s.side != 2) || s.kind > 3 ||
        s.handicap > 4 || s.requestedHandicap > 4)
      __builtin_trap();
  if (setup.slotCount > 10 || setup.gameType > 4 || setup.fateAcquisition > 2 || setup.startingResources > 2 ||
      setup.clockSetting > 10)
    __builtin_trap();
  if (!setup.mapPath.IsEmpty() && !GameSetup::IsBareFileName(setup.mapPath)) __builtin_trap();
  return 0;
}
