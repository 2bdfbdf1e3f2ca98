// fuzz-gamelisting-corpus <folder>: writes seed files for the game-listing
// target into folder/gamelisting: a listing (behind byte 0) and join
// passwords (behind byte 1).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/CorpusFile.h"
#include "net/GameListing.h"
#include "net/MultiplayerSession.h"

// Fills one listing and two passwords and runs them through the game's own writers, so each seed
// body has the form the readers expect. The fuzz target strips the leading byte and picks the
// reader by its lowest bit.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-gamelisting-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "gamelisting";
  GameListing g;
  g.gameName = u"Evening game";
  g.mapName = u"Demo.ksv";
  g.gameType = 2;
  g.occupiedSlots = 1;
  // One of four slots is taken. The network game list takes a listing only while a slot is free,
  // so a full game would not get that far.
  g.offeredSlots = 4;
  const std::string listing = GameListing::ToBytes(g.Build());
  std::vector<uint8_t> seed{0};
  seed.insert(seed.end(), listing.begin(), listing.end());
  WriteSeed(dir, "listing", seed);
  for (const std::u16string& password : {std::u16string(u"Secret"), std::u16string()}) {
    std::vector<uint8_t> p{1};
    const std::vector<uint8_t> stored = MultiplayerSession::BuildJoinPassword(password);
    p.insert(p.end(), stored.begin(), stored.end());
    WriteSeed(dir, password.empty() ? "password-empty" : "password", p);
  }
  return 0;
}
