#pragma once
#include <cstdint>

// What the online server list tells of one listed game (the fields joining
// reads), and this machine's address as the list's master server sees it.
// Addresses are IPv4 in network order as stored; ports in host order. The
// online list's records hand these fields over (net/ does not see them).
struct ListedGameAddress {
  // The list record's flag bits: 2, a private address was sent; with 1 set
  // the public one serves as it is (a game found on the local network).
  static constexpr uint32_t kFlagPublicOnly = 1u;
  static constexpr uint32_t kFlagPrivateSent = 2u;
  uint32_t wireFlags = 0;
  uint32_t publicIp = 0;
  uint16_t publicPort = 0;
  uint32_t privateIp = 0;
  uint16_t privatePort = 0;
  // This player's public address as the list master reported it (0 unknown).
  uint32_t myAddress = 0;
};
