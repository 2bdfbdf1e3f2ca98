// fuzz-net-corpus <folder>: writes seed files for the network readers' fuzz
// targets into folder/<target>: compact addresses of both families and
// address texts (netaddress).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/CorpusFile.h"
#include "net/Z_NetAddress.h"

namespace {
std::vector<uint8_t> Wire(const Z_NetAddress& a) {
  std::vector<uint8_t> out(Z_NetAddress::WireSize(a));
  Z_NetAddress::Write(out.data(), a, uint32_t(out.size()));
  return out;
}

std::vector<uint8_t> Utf16(const std::u16string& text) {
  std::vector<uint8_t> out;
  for (char16_t c : text) {
    out.push_back(uint8_t(c));
    out.push_back(uint8_t(c >> 8));
  }
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-net-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "netaddress";
  Z_NetAddress udp, ipx;
  Z_NetAddress::FromString(udp, 2, u"10.0.0.1", 7175);
  Z_NetAddress::FromString(ipx, 1, u"0a-1b-2c-3d,4e-5f-60-71-82-93", 0x4567);
  WriteSeed(dir, "udp", Wire(udp));
  WriteSeed(dir, "ipx", Wire(ipx));
  WriteSeed(dir, "udp-text", Utf16(u"127.0.0.1"));
  WriteSeed(dir, "ipx-text", Utf16(u"00-00-00-00,FF-ff-ff-ff-ff-ff"));
  WriteSeed(dir, "short-text", Utf16(u"00-00-00-00,ff-ff-f"));
  return 0;
}
