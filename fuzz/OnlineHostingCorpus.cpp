// fuzz-onlinehosting-corpus <folder>: seed files for the query port's
// datagrams (queryreport) and for negotiation packets (natnegotiation).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/CorpusFile.h"

namespace {
using Bytes = std::vector<uint8_t>;
// A record of the query-port target: its length, then the datagram.
void Record(Bytes& out, const Bytes& datagram) {
  // One byte of length, so a datagram must stay within 255 bytes: 300 would be written as 44 and
  // the rest taken for further records.
  out.push_back(uint8_t(datagram.size()));
  out.insert(out.end(), datagram.begin(), datagram.end());
}
// A seven-byte head comes before the body, so a three-byte body makes a ten-byte datagram.
Bytes Query(uint8_t type, const Bytes& body) {
  Bytes d = {0xFE, 0xFD, type, 1, 2, 3, 4};
  d.insert(d.end(), body.begin(), body.end());
  return d;
}
// The head is twelve bytes with the cookie high byte first; rest follows, and size sets the final
// length.
Bytes Nat(uint8_t type, uint32_t cookie, const Bytes& rest, size_t size) {
  Bytes p = {0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2, 2, type, uint8_t(cookie >> 24), uint8_t(cookie >> 16),
             uint8_t(cookie >> 8), uint8_t(cookie)};
  p.insert(p.end(), rest.begin(), rest.end());
  // Pads with zeros or cuts: two bytes of rest at size 21 gain seven zeros, while eight at size 19
  // lose their last.
  p.resize(size, 0);
  return p;
}
void NatRecord(Bytes& out, uint8_t flags, const Bytes& packet) {
  out.push_back(flags);
  out.push_back(uint8_t(packet.size()));
  out.insert(out.end(), packet.begin(), packet.end());
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-onlinehosting-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path report = std::filesystem::path(argv[1]) / "queryreport";
  // The row count is four bytes, low byte first; 0xFB, 0xFF, 0xFF, 0xFF below is therefore -5.
  Bytes a = {2, 0, 0, 0};  // two rows
  Record(a, Query(0, {255, 255, 255}));
  Record(a, Query(0, {2, 1, 200, 1, 21, 0}));
  // Read as a count and its keys, this announces three but ends after two.
  Record(a, Query(0, {3, 1, 8}));
  Record(a, Bytes{'\\', 's', 't', 'a', 't', 'u', 's', '\\'});
  WriteSeed(report, "queries", a);
  Bytes b = {0xFF, 0xFF, 0, 0};  // 65535 rows
  Record(b, Query(0, {0, 2, 21, 22, 0}));
  // An empty datagram leaves just its zero length byte.
  Record(b, {});
  Record(b, Query(1, {'a', 'b', 'c', 'd', 'e', 'f', 0}));
  Record(b, Query(2, Bytes(40, 7)));
  WriteSeed(report, "rows-challenge-echo", b);
  Bytes c = {0xFB, 0xFF, 0xFF, 0xFF};  // -5 rows
  Record(c, Query(4, {7, 'n', 'o', 0}));
  Record(c, Query(6, {0, 0, 0, 1, 'h', 'i'}));
  Record(c, Query(6, {0, 0, 0, 2, 0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2, 0, 0, 0, 9}));
  // Repeats the record before last byte for byte, number 1 included, so a message arrives twice.
  Record(c, Query(6, {0, 0, 0, 1, 'h', 'i'}));
  WriteSeed(report, "error-messages", c);

  const std::filesystem::path nat = std::filesystem::path(argv[1]) / "natnegotiation";
  Bytes n;
  // (flags 2: from the servers' address)
  for (uint8_t portType : {0, 1, 2}) NatRecord(n, 2, Nat(1, 1, {portType, 0}, 21));
  NatRecord(n, 2, Nat(1, 1, {1, 1}, 21));
  // The same packet as the next record; only the flags differ, and so the sender.
  NatRecord(n, 0, Nat(1, 1, {2, 1}, 21));
  NatRecord(n, 2, Nat(1, 1, {2, 1}, 21));
  NatRecord(n, 0, Nat(2, 2, {}, 21));
  NatRecord(n, 2, Nat(5, 1, {127, 0, 0, 1, 0x1C, 0x07, 0, 0}, 20));
  NatRecord(n, 1, Nat(7, 1, {127, 0, 0, 1, 0x1C, 0x07, 0, 0}, 20));
  NatRecord(n, 1, Nat(7, 1, {127, 0, 0, 1, 0x1C, 0x07, 1, 0}, 20));
  NatRecord(n, 100, Nat(7, 1, {127, 0, 0, 1, 0x1C, 0x07, 1, 1}, 20));
  WriteSeed(nat, "meet", n);
  Bytes e;
  NatRecord(e, 2, Nat(5, 2, {127, 0, 0, 1, 0, 9, 0, 2}, 20));
  // Size 19 cuts off the final 1, leaving the packet one byte short of the record above.
  NatRecord(e, 255, Nat(5, 1, {127, 0, 0, 1, 0, 9, 0, 1}, 19));
  NatRecord(e, 255, Nat(9, 1, {}, 30));
  WriteSeed(nat, "errors-timeouts", e);
  return 0;
}
