// fuzz-online-corpus <folder>: writes seed files for the online clients'
// fuzz targets into folder/<target>: pinger datagrams behind their sender and
// length bytes (udppinger) and version-check replies (versionreply).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/CorpusFile.h"

namespace {
void Packet(std::vector<uint8_t>& out, uint8_t sender, uint16_t type, uint16_t id, uint16_t replyId, size_t size) {
  out.push_back(sender);
  out.push_back(uint8_t(size));
  std::vector<uint8_t> p(size, 0);
  if (size >= 8) {
    p[0] = 145, p[1] = 1, p[2] = uint8_t(type >> 8), p[3] = uint8_t(type);
    p[4] = uint8_t(id >> 8), p[5] = uint8_t(id), p[6] = uint8_t(replyId >> 8), p[7] = uint8_t(replyId);
  }
  out.insert(out.end(), p.begin(), p.end());
}
std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-online-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path pinger = std::filesystem::path(argv[1]) / "udppinger";
  std::vector<uint8_t> a;
  Packet(a, 0, 1, 7, 0, 32);
  Packet(a, 0, 3, 0, 1, 32);
  Packet(a, 1, 3, 0, 2, 33);
  WriteSeed(pinger, "ping-ack", a);
  std::vector<uint8_t> b;
  Packet(b, 2, 2, 1, 5, 32);
  Packet(b, 3, 1, 9, 0, 31);
  Packet(b, 1, 1, 65535, 0, 40);
  WriteSeed(pinger, "reply-short", b);
  const std::filesystem::path version = std::filesystem::path(argv[1]) / "versionreply";
  WriteSeed(version, "none", Text("\\newver\\0"));
  WriteSeed(version, "every-key",
            Text("\\newver\\2\\lockout\\1\\fpfileid\\42\\newvername\\Vorns 1.1\\dlurl\\http://127.0.0.1/u"));
  WriteSeed(version, "open-end", Text("\\newver\\1\\newvername\\" + std::string(300, 'n')));
  return 0;
}
