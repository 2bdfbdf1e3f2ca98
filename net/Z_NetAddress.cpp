/*
 * Converts network addresses between text, a 16-byte socket address, an IPv4 number with port, and
 * a compact wire form. The type selects the layout: UDP keeps the port at byte 2 and the IP at
 * byte 4, IPX the network at 2, the node at 6 and the port at 12. The family in bytes 0 and 1 is
 * stored low byte first, ports and IPs high byte first. Both FromIPv4 and Broadcast go through
 * FromString, so its treatment of invalid text shapes their results.
 */
#include "net/Z_NetAddress.h"

#include <cstring>

#include "foundation/Z_String.h"
#include "net/WinsockHelpers.h"
#include "platform/UdpSocket.h"

namespace {
// Longer texts are no address of either form.
constexpr uint32_t kMaxText = 63;

// Clears the whole array, because ToSocketAddress copies all of it, including bytes the address
// form does not use.
void Clear(Z_NetAddress& a) {
  a.type = 0;
  std::memset(a.socketAddress, 0, sizeof a.socketAddress);
}

uint16_t Family(const Z_NetAddress& a) { return uint16_t(a.socketAddress[0] | (a.socketAddress[1] << 8)); }
void SetFamily(Z_NetAddress& a, uint16_t family) {
  a.socketAddress[0] = uint8_t(family);
  a.socketAddress[1] = uint8_t(family >> 8);
}
// Stores the low 16 bits of v and drops the rest: 1234 (0x04D2) becomes 04 D2. SetIPv4 relies on
// this to write an IP in two halves.
void PutBig16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}

int HexDigit(char16_t c) {
  if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// Reads count bytes of two hexadecimal digits each from [p, end), one
// separator character between bytes (none after the last).
bool ReadHexBytes(const char16_t* p, const char16_t* end, uint8_t* out, int count) {
  // Reads "0a-ff" with count 2 as 10 and 255. The separator may be any character, and text after
  // the last byte is not looked at.
  for (int i = 0; i < count; ++i) {
    if (end - p < 2) return false;
    const int hi = HexDigit(p[0]), lo = HexDigit(p[1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = uint8_t(hi * 16 + lo);
    p += 2;
    if (i + 1 < count) {
      if (p == end) return false;
      ++p;
    }
  }
  return true;
}

bool IsIpxType(int32_t type) { return type == Z_NetAddress::kTypeIpx; }
}  // namespace

bool Z_NetAddress::FromString(Z_NetAddress& out, int32_t type, const char16_t* text, uint32_t port) {
  Clear(out);
  if (!text) return false;
  uint32_t length = 0;
  while (length <= kMaxText && text[length]) ++length;
  if (IsUdpType(type)) {
    // Anything the dotted-text reader cannot take reads as all ones, like an invalid text.
    char narrow[kMaxText + 1];
    bool ascii = length <= kMaxText;
    for (uint32_t i = 0; ascii && i < length; ++i) {
      if (text[i] > 0x7F) ascii = false;
      narrow[i] = char(text[i]);
    }
    narrow[ascii ? length : 0] = 0;
    const uint32_t ip = ascii ? platform::ParseIPv4(narrow) : platform::kIPv4Broadcast;
    SetIPv4(out, type, ip, uint16_t(port));
    return ip != platform::kIPv4Broadcast;
  }
  if (IsIpxType(type)) {
    out.type = type;
    SetFamily(out, kFamilyIpx);
    PutBig16(out.socketAddress + 12, port);
    // Must come before the comma search, which relies on the text ending within kMaxText
    // characters.
    if (length > kMaxText) return false;
    const char16_t* comma = text;
    while (*comma && *comma != u',') ++comma;
    if (!*comma) return false;
    // Four network bytes stand before the comma and six node bytes after it.
    return ReadHexBytes(text, comma, out.socketAddress + 2, 4) &&
           ReadHexBytes(comma + 1, text + length, out.socketAddress + 6, 6);
  }
  return false;
}

bool Z_NetAddress::FromIPv4(Z_NetAddress& out, int32_t type, uint32_t ip, uint32_t port) {
  const Z_String text("%d.%d.%d.%d", int(ip & 255u), int((ip >> 8) & 255u), int((ip >> 16) & 255u), int(ip >> 24));
  return FromString(out, type, text.GetWide(), port);
}

bool Z_NetAddress::Broadcast(Z_NetAddress& out, int32_t type, uint32_t port) {
  if (IsUdpType(type)) {
    // The broadcast text reads as all ones, which FromString reports as invalid.
    FromString(out, type, u"255.255.255.255", port);
    return true;
  }
  if (IsIpxType(type)) return FromString(out, type, u"00-00-00-00,ff-ff-ff-ff-ff-ff", port);
  Clear(out);
  return false;
}

// Copies the bytes without comparing their family to type; GetIPv4 checks the family when the
// address is used.
bool Z_NetAddress::FromSocketAddress(int32_t type, Z_NetAddress& out, const uint8_t socketAddress[16]) {
  Clear(out);
  if (!IsUdpType(type) && !IsIpxType(type)) return false;
  out.type = type;
  std::memcpy(out.socketAddress, socketAddress, sizeof out.socketAddress);
  return true;
}

bool Z_NetAddress::ToSocketAddress(const Z_NetAddress& address, uint8_t out[16]) {
  if (address.type == kTypeNone) return false;
  std::memcpy(out, address.socketAddress, sizeof address.socketAddress);
  return true;
}

// The port is not part of the text, so reading it back with FromString needs the port passed
// separately. 16 characters hold the longest IPv4 text, 15 plus the terminator.
bool Z_NetAddress::ToString(Z_String& out, const Z_NetAddress& address) {
  const uint8_t* s = address.socketAddress;
  if (IsUdpType(address.type)) {
    char text[16];
    platform::FormatIPv4(uint32_t(s[4]) << 24 | uint32_t(s[5]) << 16 | uint32_t(s[6]) << 8 | s[7], text);
    out = text;
    return true;
  }
  if (IsIpxType(address.type)) {
    out.Format("%.2hx-%.2hx-%.2hx-%.2hx,%.2hx-%.2hx-%.2hx-%.2hx-%.2hx-%.2hx", s[2], s[3], s[4], s[5], s[6], s[7],
               s[8], s[9], s[10], s[11]);
    return true;
  }
  out.Clear();
  return false;
}

// Does not check type, so the caller must pass a UDP one. For 0x7F000001 bytes 4 to 7 become 7F 00
// 00 01.
void Z_NetAddress::SetIPv4(Z_NetAddress& out, int32_t type, uint32_t ip, uint16_t port) {
  Clear(out);
  out.type = type;
  SetFamily(out, kFamilyIPv4);
  PutBig16(out.socketAddress + 2, port);
  PutBig16(out.socketAddress + 4, ip >> 16);
  PutBig16(out.socketAddress + 6, ip);
}

// On failure ip and port keep their old values.
bool Z_NetAddress::GetIPv4(const Z_NetAddress& address, uint32_t& ip, uint16_t& port) {
  if (!IsUdpType(address.type) || Family(address) != kFamilyIPv4) return false;
  const uint8_t* s = address.socketAddress;
  port = uint16_t(s[2] << 8 | s[3]);
  ip = uint32_t(s[4]) << 24 | uint32_t(s[5]) << 16 | uint32_t(s[6]) << 8 | s[7];
  return true;
}

uint32_t Z_NetAddress::GetPort(const Z_NetAddress& address) {
  const uint8_t* s = address.socketAddress;
  if (IsUdpType(address.type)) return uint32_t(s[2] << 8 | s[3]);
  if (IsIpxType(address.type)) return uint32_t(s[12] << 8 | s[13]);
  return 0;
}

// UDP compares the first 8 bytes: family, port and IP, not the unused tail. IPX compares node and
// port from byte 6 on, so two addresses that differ only in network number are equal.
bool Z_NetAddress::Equals(const Z_NetAddress& a, const Z_NetAddress& b) {
  if (a.type != b.type) return false;
  if (IsUdpType(a.type)) return std::memcmp(a.socketAddress, b.socketAddress, 8) == 0;
  if (IsIpxType(a.type)) return std::memcmp(a.socketAddress + 6, b.socketAddress + 6, 8) == 0;
  return false;
}

// Ignores the port, and unlike Equals accepts two different type numbers as long as both are UDP
// or both IPX.
bool Z_NetAddress::SameHost(const Z_NetAddress& a, const Z_NetAddress& b) {
  if (IsUdpType(a.type) && IsUdpType(b.type)) return std::memcmp(a.socketAddress + 4, b.socketAddress + 4, 4) == 0;
  if (IsIpxType(a.type) && IsIpxType(b.type)) return std::memcmp(a.socketAddress + 6, b.socketAddress + 6, 6) == 0;
  return false;
}

// 0 marks a type that has no wire form, which Write turns into a failure.
uint32_t Z_NetAddress::WireSize(const Z_NetAddress& address) {
  if (IsUdpType(address.type)) return kUdpWireSize;
  if (IsIpxType(address.type)) return kIpxWireSize;
  return 0;
}

// The type goes first so that Read can tell the layout. UDP then stores IP before port, the
// reverse of the socket address, while IPX copies network, node and port as one run. Nothing is
// written when the capacity is too small.
bool Z_NetAddress::Write(uint8_t* buffer, const Z_NetAddress& address, uint32_t capacity) {
  const uint32_t size = WireSize(address);
  if (!buffer || size == 0 || capacity < size) return false;
  buffer[0] = uint8_t(address.type);
  if (size == kUdpWireSize) {
    std::memcpy(buffer + 1, address.socketAddress + 4, 4);
    std::memcpy(buffer + 5, address.socketAddress + 2, 2);
  } else {
    std::memcpy(buffer + 1, address.socketAddress + 2, 12);
  }
  return true;
}

// The family is not on the wire and is rebuilt from the type. An unknown type or too few bytes for
// the type gives false and a cleared record.
bool Z_NetAddress::Read(const uint8_t* buffer, Z_NetAddress& out, uint32_t length) {
  Clear(out);
  if (!buffer || length < 1) return false;
  const int32_t type = buffer[0];
  if (IsUdpType(type) && length >= kUdpWireSize) {
    out.type = type;
    SetFamily(out, kFamilyIPv4);
    std::memcpy(out.socketAddress + 4, buffer + 1, 4);
    std::memcpy(out.socketAddress + 2, buffer + 5, 2);
    return true;
  }
  if (IsIpxType(type) && length >= kIpxWireSize) {
    out.type = type;
    SetFamily(out, kFamilyIpx);
    std::memcpy(out.socketAddress + 2, buffer + 1, 12);
    return true;
  }
  return false;
}

// Writes the text form that FromString reads, without a port. On failure out is empty, including
// when WinsockStartup has not been called yet.
bool GetLocalAddressString(uint32_t index, int32_t type, Z_String& out) {
  out.Clear();
  if (!WinsockHelpers::IsStarted()) return false;
  if (Z_NetAddress::IsUdpType(type)) {
    uint32_t ip = 0;
    if (!platform::HostIPv4Address(index, ip)) return false;
    char text[16];
    platform::FormatIPv4(ip, text);
    out = text;
    return true;
  }
  if (type == Z_NetAddress::kTypeIpx) {
    // IPX has a single address here, so any other index fails. The node is drawn anew on each
    // call, so a caller that needs a stable address must keep the text.
    if (index != 0) return false;
    // A random node number stands in for a network card's; the network is 0.
    uint8_t node[6];
    if (!platform::SystemRandomBytes(node, sizeof node)) return false;
    out.Format("00-00-00-00,%.2hx-%.2hx-%.2hx-%.2hx-%.2hx-%.2hx", node[0], node[1], node[2], node[3], node[4], node[5]);
    return true;
  }
  return false;
}
