// fuzz-session-corpus <folder>: writes seeds for the session target into
// folder/session, built with the session's own message builders: every kind
// the session takes, each towards the receivers the target's first byte picks.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/CorpusFile.h"
#include "net/Z_Session.h"

// Builds one sample of session messages in memory, then writes each of them eight times, once per
// value of the selector byte that SessionFuzz.cpp reads first. The messages share one payload,
// "data", and one 7-byte address, which goes in both as raw bytes and decoded into host. Session
// builders make most of them; the rest are spelled out byte by byte, with the kind first. No
// session is started, so the bytes depend on these constants alone. Without exactly one argument
// it prints the usage and returns 2.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-session-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "session";
  Z_SessionParams params;
  // The game id and protocol are the ones Peer::Start gives its sessions in SessionFuzz.cpp, and
  // the discovery messages below repeat them as literals; change them together.
  params.gameId = 2;
  params.protocol = 1010011;
  const std::string data = "data";
  const std::vector<uint8_t> address = {2, 127, 0, 0, 1, 0x1C, 0x07};
  Z_NetAddress host;
  Z_NetAddress::Read(address.data(), host, uint32_t(address.size()));
  // Comes to 22 bytes: a 7-byte head that starts with kind 9, the 7 address bytes, then 8 zero
  // bytes added by the resize.
  std::vector<uint8_t> list = {9, 1, 0, 0, 0, 3, 0};
  list.insert(list.end(), address.begin(), address.end());
  list.resize(list.size() + 8, 0);
  std::vector<uint8_t> newPlayer = Z_Session::BuildPair(12, 3, 0);
  newPlayer.insert(newPlayer.end(), address.begin(), address.end());
  newPlayer.insert(newPlayer.end(), data.begin(), data.end());
  // Set last because it holds the size of the whole message, which is known only once the address
  // and the payload are appended. One byte is enough only up to 255.
  newPlayer[5] = uint8_t(newPlayer.size());
  const std::vector<std::vector<uint8_t>> messages = {
      Z_Session::BuildJoinRequest(params, data.data(), uint32_t(data.size())),
      Z_Session::BuildPlayerData(3, 7, 0x0100007F, data.data(), uint32_t(data.size())),
      Z_Session::BuildPair(4, 3, 1),
      Z_Session::BuildPair(5, 3, 0),
      Z_Session::BuildData(6, data.data(), uint32_t(data.size())),
      Z_Session::BuildData(7, data.data(), uint32_t(data.size())),
      Z_Session::BuildData(8, data.data(), uint32_t(data.size())),
      list,
      Z_Session::BuildPair(10, 1, 0),
      Z_Session::BuildData(11, nullptr, 0),
      newPlayer,
      Z_Session::BuildPair(15, 1, 0),
      Z_Session::BuildGreeting(1, 0, 0x0100007F, 7),
      Z_Session::BuildPlayerData(17, 7, 0x0100007F, data.data(), uint32_t(data.size())),
      Z_Session::BuildPair(18, 2, 0),
      Z_Session::BuildWord(19, 0),
      Z_Session::BuildWord(20, 3),
      Z_Session::BuildPair(21, 1, 0xFFFFFFFFu),
      Z_Session::BuildData(26, data.data(), uint32_t(data.size())),
      {27, 0, 0, 'h', 'i'},
      {27, 1, 0, 'h', 'i'},
      {28, 0, 0},
      {28, 1, 0, 1, 2},
      {28, 1, 0, 'c', 'm', 'd', 0, 0, 0, 0},
      Z_Session::BuildAcknowledgement(-2, 8, {0xFFFFFF04u}, {0, 1, -1, -1, -1, -1, -1, -1}),
      Z_Session::BuildAcknowledgement(6, 8, {0}, {7, 8, 9, -1, -1, -1, -1, 70}),
      // A count whose word count wraps to 0 in 32 bits.
      Z_Session::BuildAcknowledgement(0, 0xFFFFFFFFu, {}, {0, 0, 0, 0, 0, 0, 0, 0}),
      Z_Session::BuildRelayedTurn(0, 0, reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size())),
      Z_Session::BuildRelayedTurn(1, 0, reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size())),
      Z_Session::BuildRelayedTurn(2, 5, nullptr, 0),
      // Discovery, pings, address translation and file transfer.
      Z_Session::BuildQuery(2, 1010011),
      Z_Session::BuildSessionReply(2, 1010011, 0, 0x0100007F, data.data(), uint32_t(data.size())),
      Z_Session::BuildConnectTo(2, 0x0100007F, 7, host),
      Z_Session::BuildWord(14, 9),
      Z_Session::BuildFileOffer(1, 10, 0, 0, "f.map"),
      Z_Session::BuildFileOffer(1, 0, 0, 0, "..\\f.map"),
      Z_Session::BuildFileOffer(2, 10, 0, 0, "f.map", false),
      Z_Session::BuildWord(30, 1),
      Z_Session::BuildPair(31, 1, 1),
      {32, 1, 0, 0, 0, 'c', 'h', 'u', 'n', 'k'},
      {32, 1, 0, 0, 0},
      Z_Session::BuildPair(33, 1, 1),
      Z_Session::BuildWord(34, 5),
      Z_Session::BuildWord(35, 5),
      Z_Session::BuildWord(36, 5),
      Z_Session::BuildWord(37, 5),
  };
  // The kind alone would not make a unique name, since kinds 27 and 28 occur more than once, so
  // the index is part of it: the list above is entry 7 and becomes kind9-7-to0 to kind9-7-to7.
  // Reading the kind from byte 0 needs each message to be non-empty.
  for (size_t i = 0; i < messages.size(); ++i) {
    for (uint8_t to = 0; to < 8; ++to) {
      std::vector<uint8_t> seed{to};
      seed.insert(seed.end(), messages[i].begin(), messages[i].end());
      WriteSeed(dir, "kind" + std::to_string(messages[i][0]) + "-" + std::to_string(i) + "-to" + std::to_string(to), seed);
    }
  }
  return 0;
}
