// fuzz-serverlist-corpus <folder>: seeds for the list master's answer
// (serverlist) and for query answers (queryanswer).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/CorpusFile.h"

namespace {
using Bytes = std::vector<uint8_t>;
void Add(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
// The closing zero is part of the text, so an empty string still adds one byte. Add puts in raw
// bytes with no length or end mark.
void Text(Bytes& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-serverlist-corpus <folder>\n");
    return 2;
  }
  // Two folders are filled under the one argument, serverlist here and queryanswer further down.
  // Each seed is built purely by appending, so moving a statement changes the layout of everything
  // after it.
  const std::filesystem::path list = std::filesystem::path(argv[1]) / "serverlist";
  // A list with three keys, two popular values, records of every flag, the end and two messages.
  Bytes a = {0, 7, 10, 11, 12, 13, 0x1B, 0x58, 3, 0};
  Text(a, "hostname");
  // One byte follows each key's name: 1 for hostname, 2 for the other two.
  a.push_back(1);
  Text(a, "numplayers");
  a.push_back(2);
  Text(a, "maxplayers");
  a.push_back(2);
  Text(a, "Alpha");
  Text(a, "Beta");
  Add(a, {0x10 | 0x40, 1, 2, 3, 4, 0x1C, 0x07, 1, 3, 0x01, 0x2C});
  Add(a, {0x02 | 0x20 | 0x08 | 0x40, 5, 6, 7, 8, 192, 168, 0, 9, 0x1B, 0x59, 9, 9, 9, 9, 255});
  Text(a, "Inline");
  Add(a, {0, 0, 8, 0x80, 2, 2, 2, 2});
  Text(a, "gamemode");
  Text(a, "open");
  Add(a, {0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
  Add(a, {0, 16, 2, 0x10 | 0x40, 4, 4, 4, 4, 0x1C, 0x07, 'x', 0, 5, 0, 6});
  Add(a, {0, 9, 4, 4, 4, 4, 4, 0x1C, 0x07});
  WriteSeed(list, "list-and-updates", a);
  Bytes b = {1, 0, 1, 2, 3, 4, 0xFF, 0xFF};
  Text(b, "busy");
  WriteSeed(list, "error", b);

  const std::filesystem::path query = std::filesystem::path(argv[1]) / "queryanswer";
  Bytes basic = {0, 0, 1, 2, 3, 4};
  // Values only, with no key names between them, unlike the full answer below, which writes each
  // name before its value.
  for (const char* v : {"host", "vorns", "2", "8"}) Text(basic, v);
  WriteSeed(query, "basic", basic);
  Bytes full = {1, 0, 1, 2, 3, 4};
  Text(full, "hostname");
  Text(full, "host");
  Add(full, {0, 0, 2});
  Text(full, "player_");
  Text(full, "score_");
  Add(full, {0});
  // Values go row by row in the order of the two column names: p0 with 5, then p1 with 7.
  for (const char* v : {"p0", "5", "p1", "7"}) Text(full, v);
  Add(full, {0xFF, 0xFF, 0});
  WriteSeed(query, "full", full);
  // Each doubled backslash is one in the bytes; the four after final are two, leaving an empty
  // value between them.
  const std::string text = "\\hostname\\tq\\numplayers\\4\\final\\\\queryid\\1.1";
  Bytes t = {2};
  // Copied without Text, so this seed has no closing zero.
  t.insert(t.end(), text.begin(), text.end());
  WriteSeed(query, "text", t);
  return 0;
}
