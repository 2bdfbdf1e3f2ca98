// fuzz-online-corpus <folder>: writes seed files for the online clients'
// fuzz targets into folder/<target>: pinger datagrams behind their sender and
// length bytes (udppinger) and version-check replies (versionreply).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/CorpusFile.h"

namespace {
// Appends one record: sender, length, then size bytes. The length is a single byte, so size must
// stay within 255 or the records after it would be split at the wrong place. Type, id and replyId
// go high byte first (id 7 is 0, 7), and the bytes after the first eight stay zero.
void Packet(std::vector<uint8_t>& out, uint8_t sender, uint16_t type, uint16_t id, uint16_t replyId, size_t size) {
  out.push_back(sender);
  out.push_back(uint8_t(size));
  std::vector<uint8_t> p(size, 0);
  // The header fills p[0] to p[7], so a shorter packet has no room for it and stays all zeros.
  if (size >= 8) {
    p[0] = 145, p[1] = 1, p[2] = uint8_t(type >> 8), p[3] = uint8_t(type);
    p[4] = uint8_t(id >> 8), p[5] = uint8_t(id), p[6] = uint8_t(replyId >> 8), p[7] = uint8_t(replyId);
  }
  out.insert(out.end(), p.begin(), p.end());
}
// Copies by length, so a zero byte inside the string survives, and no terminator is added.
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
  // One byte longer than the two 32-byte packets before it; the next seed has 31 and 40, to cover
  // both sides of that size.
  Packet(a, 1, 3, 0, 2, 33);
  WriteSeed(pinger, "ping-ack", a);
  std::vector<uint8_t> b;
  Packet(b, 2, 2, 1, 5, 32);
  Packet(b, 3, 1, 9, 0, 31);
  Packet(b, 1, 1, 65535, 0, 40);
  WriteSeed(pinger, "reply-short", b);
  const std::filesystem::path version = std::filesystem::path(argv[1]) / "versionreply";
  // The escaped backslash is followed by the digit 0, so the value is the character '0' and not a
  // zero byte.
  WriteSeed(version, "none", Text("\\newver\\0"));
  WriteSeed(version, "every-key",
            Text("\\newver\\2\\lockout\\1\\fpfileid\\42\\newvername\\Vorns 1.1\\dlurl\\http://127.0.0.1/u"));
  // The 300-character value runs to the end of the text with no backslash to close it.
  WriteSeed(version, "open-end", Text("\\newver\\1\\newvername\\" + std::string(300, 'n')));
  // Chat streams: the first byte chooses plain (even) or enciphered (odd).
  const std::filesystem::path chat = std::filesystem::path(argv[1]) / "chatstream";
  // A doubled backslash puts a literal one in the text, so \\r is the value "r" while \r\n ends
  // the line. ERROR, which a chat server sends when it closes the link, comes last so that the
  // other lines are read first.
  const std::string lines =
      ":bob!u@h PRIVMSG #c :\001ACTION waves\001\r\n:bob!u@h MODE #c +o-v bob ann\r\n:s 324 me #c +ntl 5\r\n"
      ":carl!u@h JOIN #c\r\n:bob!u@h NICK :zed\r\n:s 352 me #c u h s zed H :0 r\r\n:s 315 me zed :e\r\n"
      ":s 700 me bob 000 :\\1\r\n:s 701 me #c 000 :e\r\n:s 702 me #c bob 001 :\\1\\b_x\\2\r\n"
      ":s 702 me #c bob BCAST :\\b_f\\r\r\n:s 704 me #c 002 :\\k\\v\r\n:s 353 me = #c :@me x\r\n"
      ":s 366 me #c :e\r\n:s 403 me #j :no\r\nPING :x\r\n:bob!u@h KICK #c me :out\r\nERROR :bye\r\n";
  // The count constructor is needed: a plain "\0" literal would convert to an empty string and the
  // selector byte would be lost.
  WriteSeed(chat, "plain", Text(std::string(1, '\0') + lines));
  WriteSeed(chat, "enciphered", Text(std::string(1, '\1') + lines));
  // The peer's chat events, from players in its title and staging rooms.
  const std::filesystem::path peer = std::filesystem::path(argv[1]) / "peerevents";
  // Must equal the staging room that PeerEventsFuzz joins, or these lines would speak of a channel
  // the peer is not in.
  const std::string room = "#GSP!vorns!MstageM";
  // PeerEventsFuzz takes the first byte modulo size + 1 as the point where it splits the stream,
  // and keeps that byte in the stream. With 0 nothing arrives at first, and everything comes after
  // the clock has moved on.
  WriteSeed(peer, "staging",
            Text(std::string(1, '\0') + ":s 702 me " + room + " host 000 :\\XaaaaaaaaX|3\\sh\r\n:s 702 me " + room +
                 " bob 000 :\\\\sr\r\n:s 703 me " + room + " 000 :e\r\n:bob!XkQ3aFk3QX|5@h PRIVMSG " + room +
                 " :@@@NFO \\$flags$\\r\\\r\n:host!u@h UTM " + room + " :GML go\r\n:bob!u@h UTM me :PNG/1 2\r\n"
                 ":host!u@h PRIVMSG " + room + " :@@@GML 1.2.3.4/OLD\r\n:s 702 me " + room +
                 " bob BCAST :\\b_flags\\sg\r\n:ann!u@h NICK :bob\r\n:s 352 me * XkQ3aFk3QX|9 h s zed H :0 r\r\n"
                 ":s 315 me zed :e\r\n:host!u@h TOPIC " + room + " :Room\r\n:host!u@h MODE " + room +
                 " +l-o 4 bob\r\n:s 353 me = #GSP!vorns :@me x y\r\n:host!u@h KICK " + room + " me :out\r\n"));
  // Cross pings between players whose addresses their user names gave.
  WriteSeed(peer, "crossping",
            Text(std::string(1, '\0') + ":s 702 me " + room + " host 000 :\\XaaaaaaaaX|3\\sh\r\n:s 702 me " + room +
                 " bob 000 :\\XkQ3aFk3QX|5\\s\r\n:s 703 me " + room + " 000 :e\r\n:bob!u@h UTM " + room +
                 " :PNG XaaaaaaaaX 120\r\n:host!u@h UTM " + room + " :PNX XkQ3aFk3QX 55\r\n:bob!u@h UTM me :PNG "
                 "XaaaaaaaaX 7\r\n:bob!u@h UTM " + room + " :PNG XkQ3aFk3QX 9\r\n:bob!u@h UTM " + room +
                 " :PNG Xaaaa 1\r\n:bob!u@h UTM #GSP!vorns :PNG XaaaaaaaaX -4\r\n"));
  // A first byte of 5 splits the stream after five bytes, that byte and ":bob", so the first line
  // arrives in two pieces.
  WriteSeed(peer, "title",
            Text(std::string(1, '\5') + ":bob!u@h PRIVMSG #GSP!vorns :hello\r\n:bob!u@h ATM #GSP!vorns :CMD/x\r\n"
                 ":bob!u@h PART #GSP!vorns :bye\r\n:zed!u@h JOIN #GSP!vorns\r\n:bob!u@h QUIT :q\r\nERROR :bye\r\n"));
  return 0;
}
