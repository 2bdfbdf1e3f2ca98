// The two texts a peer hands the multiplayer session: a host's game listing
// (the first byte even) and a join request's password (odd). A listing read
// writes back as a listing that reads to the same fields, with every number
// in its range and a bare map name; a password read, written again, is no
// longer than its bytes and reads back the same. The network game list takes
// a listing only when it reads and the game has a free slot.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/LanGameListing.h"
#include "frontend/LanGameSink.h"
#include "net/GameListing.h"
#include "net/MultiplayerSession.h"

namespace {

struct CheckingSink : LanGameSink {
  void OnLanGame(const LanGameRecord& game) override {
    if (game.maxPlayers == 0 || game.players >= game.maxPlayers || game.reserved != 0) __builtin_trap();
    ++games;
  }
  int games = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t* body = data + 1;
  const size_t length = size - 1;
  if ((data[0] & 1) == 0) {
    const std::u16string text = GameListing::FromBytes(body, length);
    GameListing g;
    CheckingSink sink;
    const bool listed = LanGameListing::OnGameListed(text, Z_NetAddress(), &sink);
    if (listed != (sink.games == 1)) __builtin_trap();
    if (!MultiplayerSession::ParseGameListing(text, g)) {
      if (listed) __builtin_trap();
      return 0;
    }
    if (g.gameType > GameListing::kMaxGameType || g.gameSpeed > GameListing::kMaxGameSpeed ||
        g.occupiedSlots > GameListing::kMaxSlots || g.offeredSlots > GameListing::kMaxSlots || g.timeLimit > 65535 ||
        g.gameName.size() > GameListing::kMaxGameName || g.mapName.size() > GameListing::kMaxMapName ||
        g.mapName.empty() || g.mapName.find_first_of(u"\\/:") != std::u16string::npos)
      __builtin_trap();
    GameListing again;
    const std::u16string written = g.Build();
    if (!GameListing::Parse(written.data(), written.size(), again) || again.Build() != written) __builtin_trap();
    return 0;
  }
  std::u16string password;
  if (!MultiplayerSession::ReadJoinPassword(body, uint32_t(length), password)) return 0;
  // Written again it reads back the same (an empty password may have come
  // as a lone terminator, and is written without one).
  const std::vector<uint8_t> back = MultiplayerSession::BuildJoinPassword(password);
  std::u16string again;
  if (back.size() > length || !MultiplayerSession::ReadJoinPassword(back.data(), uint32_t(back.size()), again) ||
      again != password)
    __builtin_trap();
  return 0;
}
