#pragma once
#include <cstdint>

class Z_String;

// A peer's address: the datagram socket type (2 and 3 UDP over IPv4, 1 IPX,
// 0 none) and a 16-byte socket address in the classic layout:
//   UDP: u16 family 2 (little-endian), u16 port and u32 address in network order, 8 zero bytes;
//   IPX: u16 family 6, 4 network bytes, 6 node bytes, u16 socket number in network order.
// Inside packets an address travels in a compact form: u8 type, then the IPv4
// address and port (7 bytes) or the network, node and socket (13 bytes).
struct Z_NetAddress {
  static constexpr int32_t kTypeNone = 0;
  static constexpr int32_t kTypeIpx = 1;
  static constexpr int32_t kTypeUdp = 2;
  static constexpr int32_t kTypeUdpOverlapped = 3;
  static constexpr uint16_t kFamilyIPv4 = 2;
  static constexpr uint16_t kFamilyIpx = 6;
  static constexpr uint32_t kUdpWireSize = 7;
  static constexpr uint32_t kIpxWireSize = 13;

  int32_t type = 0;
  uint8_t socketAddress[16] = {};

  static bool IsUdpType(int32_t type) { return type == kTypeUdp || type == kTypeUdpOverlapped; }

  // Clears out and reads text: dotted decimal for UDP (false, with the record
  // filled, when it reads as all ones), "nn-nn-nn-nn,nn-nn-nn-nn-nn-nn" for IPX.
  static bool FromString(Z_NetAddress& out, int32_t type, const char16_t* text, uint32_t port);
  // The four bytes of ip, lowest first, as dotted text read by FromString.
  static bool FromIPv4(Z_NetAddress& out, int32_t type, uint32_t ip, uint32_t port);
  static bool Broadcast(Z_NetAddress& out, int32_t type, uint32_t port);
  static bool FromSocketAddress(int32_t type, Z_NetAddress& out, const uint8_t socketAddress[16]);
  static bool ToSocketAddress(const Z_NetAddress& address, uint8_t out[16]);
  static bool ToString(Z_String& out, const Z_NetAddress& address);

  // A UDP record from a host-order address and port, and back (false unless UDP).
  static void SetIPv4(Z_NetAddress& out, int32_t type, uint32_t ip, uint16_t port);
  static bool GetIPv4(const Z_NetAddress& address, uint32_t& ip, uint16_t& port);

  // Port (UDP) or socket number (IPX) in host order; 0 for other types.
  static uint32_t GetPort(const Z_NetAddress& address);
  static bool Equals(const Z_NetAddress& a, const Z_NetAddress& b);
  static bool SameHost(const Z_NetAddress& a, const Z_NetAddress& b);

  static uint32_t WireSize(const Z_NetAddress& address);
  // The compact form; false when buffer is missing or capacity is below the wire size.
  static bool Write(uint8_t* buffer, const Z_NetAddress& address, uint32_t capacity);
  // Clears out and reads the compact form of length bytes; false for a short
  // form or a type byte other than 1, 2 or 3.
  static bool Read(const uint8_t* buffer, Z_NetAddress& out, uint32_t length);
};

// This machine's index-th address of a socket type as text: for UDP the host
// name's index-th IPv4 address; for IPX (index 0 only) a random node on
// network 00-00-00-00. False before the socket system is started.
bool GetLocalAddressString(uint32_t index, int32_t type, Z_String& out);
