// fuzz-net-corpus <folder>: writes seed files for the network readers' fuzz
// targets into folder/<target>: compact addresses of both families and
// address texts (netaddress), and the transport's own packets behind a byte
// that picks the connection and sender (pumper).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/CorpusFile.h"
#include "net/Z_NetAddress.h"

namespace {
// The size comes from the address itself, and Write gets that same size as the length of its
// buffer.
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
  // Breaks off after one digit of the third byte behind the comma, where "ipx-text" has all six
  // bytes.
  WriteSeed(dir, "short-text", Utf16(u"00-00-00-00,ff-ff-f"));

  // Selector byte: bits 0-1 the connection (connected, accepting, loopback,
  // none), bits 2-3 the sender (connected peer, accepting peer, stranger).
  const std::filesystem::path pumper = std::filesystem::path(argv[1]) / "pumper";
  const auto id = std::vector<uint8_t>{0, 0, 0, 0};
  // Puts the shared id between the type and the body: packet(0, 8, {0xD2, 4, 0, 0}) is ten bytes,
  // namely 0, 8, four zeros and the body.
  const auto packet = [&](uint8_t selector, uint8_t type, std::vector<uint8_t> rest, bool withId = true) {
    std::vector<uint8_t> out{selector, type};
    if (withId) out.insert(out.end(), id.begin(), id.end());
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
  };
  // Selector 8 is binary 1000: connected connection, stranger as sender. No id follows the type
  // here; 3, 0 is the length of "abc", low byte first.
  WriteSeed(pumper, "datagram", {8, 0, 3, 0, 'a', 'b', 'c'});
  WriteSeed(pumper, "refusal", {0, 1, 3, 0, 0, 0, 0, 99, 0, 0, 0});
  WriteSeed(pumper, "request", {8, 2, 2, 0, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0});
  WriteSeed(pumper, "accept", packet(0, 4, {99, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}));
  // Selector 5 is binary 0101: the accepting connection with the accepting peer as sender.
  WriteSeed(pumper, "confirm", packet(5, 5, {99, 0, 0, 0, 0xFE, 0xFF, 1, 0, 0, 0, 0, 1, 0, 0, 144, 0, 0, 0}));
  WriteSeed(pumper, "confirm-ack", packet(0, 6, {99, 0, 0, 0, 0xFE, 0xFF, 1, 0, 0, 0, 0, 1, 0, 0, 144, 0, 0, 0}));
  WriteSeed(pumper, "close", packet(0, 7, {0xD2, 4, 0, 0, 8, 1}));
  WriteSeed(pumper, "close-ack", packet(0, 8, {0xD2, 4, 0, 0}));
  WriteSeed(pumper, "abort", packet(0, 9, {0xD2, 4, 0, 0, 6, 2}));
  WriteSeed(pumper, "unreliable", packet(0, 10, {2, 0, 'h', 'i', 0xFE, 0xFF}));
  WriteSeed(pumper, "reliable", packet(0, 11, {0xFE, 0xFF, 2, 0, 'h', 'i', 0xFE, 0xFF}));
  // Number 0 comes two after the 0xFFFE of "reliable" when counting in 16 bits, so 0xFFFF is left
  // out between them.
  WriteSeed(pumper, "ahead", packet(0, 11, {0x00, 0x00, 1, 0, 'x'}));
  // This seed and the next two carry 0xFFFE, 0xFFFF and 0, so their numbers run across the 16-bit
  // wrap.
  WriteSeed(pumper, "first", packet(0, 12, {0xFE, 0xFF, 1, 0, 'a'}));
  WriteSeed(pumper, "middle", packet(0, 13, {0xFF, 0xFF, 1, 0, 'b'}));
  WriteSeed(pumper, "last", packet(0, 14, {0x00, 0x00, 1, 0, 'c', 0xFE, 0xFF}));
  WriteSeed(pumper, "acks", packet(0, 15, {2, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
  WriteSeed(pumper, "loopback", packet(2, 11, {0, 0, 1, 0, 'l'}));
  // Type 200 is far above 15, the highest type in the other seeds.
  WriteSeed(pumper, "unknown", {8, 200, 1, 2, 3});
  return 0;
}
