// fuzz-onlinescreens-corpus <folder>: seed files for the online lobby and
// staging room target (onlinescreens): game list entries keyed as the
// stand-in services program lists a hosted game, player events as its chat
// service reports a room's players, and the lobby's steps between them.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/CorpusFile.h"

namespace {
using Bytes = std::vector<uint8_t>;
// Key numbers of the target's key table.
enum Key : uint8_t { kPlayers = 0, kMaximum, kPing, kPassword, kMap, kType, kTimeLimit, kPort };

void Text(Bytes& out, const std::string& s) {
  out.push_back(uint8_t(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}
void Entry(Bytes& out, uint8_t kind, uint8_t server, const std::vector<std::pair<uint8_t, std::string>>& pairs) {
  out.push_back(0);
  out.push_back(kind);
  out.push_back(server);
  out.push_back(uint8_t(pairs.size()));
  for (const auto& [key, value] : pairs) {
    out.push_back(key);
    Text(out, value);
  }
}
void Player(Bytes& out, uint8_t target, uint8_t kind, uint8_t room, uint32_t flags, const std::string& nick) {
  out.push_back(target);
  out.push_back(kind);
  out.push_back(room);
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(flags >> (8 * i)));
  Text(out, nick);
}
void Step(Bytes& out, uint8_t which, uint8_t arg, uint8_t key = 0) {
  out.push_back(uint8_t(3 | key << 2));
  out.push_back(which);
  out.push_back(arg);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-onlinescreens-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "onlinescreens";
  // Two hosted games, the first full; the second selected and joined, then
  // removed under the selection.
  Bytes a = {0x07};
  Entry(a, 0, 1, {{kPlayers, "2"}, {kMaximum, "2"}, {kPing, "12"}, {kMap, "Fords"}, {kType, "Conquest"}});
  Entry(a, 0, 2, {{kPlayers, "1"}, {kMaximum, "4"}, {kPort, "7175"}, {kMap, "Fords"}, {kType, "Score Match"},
                  {kTimeLimit, "30"}, {kPassword, "1"}});
  Step(a, 0, 2);
  Step(a, 2, 0);
  Entry(a, 2, 2, {});
  Step(a, 2, 0);
  WriteSeed(dir, "two-games", a);
  // Values out of range and past 32 bits, an update, a clear and a refresh.
  Bytes b = {0x10};
  Entry(b, 0, 3, {{kPlayers, "99999999999"}, {kMaximum, "4294967298"}, {kPing, "-1"}});
  Entry(b, 0, 4, {{kPlayers, "-5"}, {kMaximum, "9"}});
  Entry(b, 1, 4, {{kPlayers, "0"}, {kMaximum, "8"}});
  Step(b, 0, 2);
  Entry(b, 3, 0, {});
  Step(b, 3, 0);
  WriteSeed(dir, "out-of-range", b);
  // A room's players: listed, flags, renamed, left; a staging room of two
  // that a third tries to enter, and a nick that looks like a format.
  Bytes c = {0x03};
  Player(c, 1, 5, 0, 0, "ann");
  Player(c, 1, 4, 0, 5, "ann");
  Player(c, 1, 1, 0, 0, "ann");
  Player(c, 1, 7, 0, 0, "ann");
  Player(c, 2, 5, 2, 1, "host");
  Player(c, 2, 6, 2, 1, "me");
  Player(c, 2, 6, 2, 1, "third");
  Player(c, 2, 7, 2, 0, "%s%n");
  Player(c, 2, 9, 2, 0, "");
  WriteSeed(dir, "players", c);
  // Report keys answered into buffers with little room left.
  Bytes d = {0x31};
  for (uint8_t key : {4, 5, 6, 16, 60, 61, 62}) {
    Step(d, 4, 2, key);
    Step(d, 4, 7, key);
  }
  WriteSeed(dir, "report-keys", d);
  return 0;
}
