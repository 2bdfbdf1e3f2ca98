#pragma once
#include <string>

class LanGameSink;
struct GameListing;
struct Z_NetAddress;

// Turns the listings of games hosted on the local network into entries of
// the network game list: a game is handed to the sink only when its listing
// reads, speaks this program's protocol, is open for joining, offers at least
// one slot and is not full.
class LanGameListing {
 public:
  // One received listing; true when the game went to the sink.
  static bool OnGameListed(const std::u16string& listing, const Z_NetAddress& sender, LanGameSink* sink);
  // The same for a listing already read.
  static bool Accept(const GameListing& listing, const Z_NetAddress& sender, LanGameSink* sink);
  // Starts (first call) or continues the search of the local network and
  // hands every game found so far to the sink.
  static void Search(LanGameSink* sink);
};
