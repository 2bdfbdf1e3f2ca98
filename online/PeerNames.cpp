/*
 * Writes addresses into chat names and reads them back. A value is XORed with the mask and each of
 * its eight hexadecimal digits becomes an alphabet character. User names and address tokens use
 * alphabet A, which DecodeAddressText reverses, while staging room names use alphabet B. Addresses
 * are turned to host order before encoding and back to network order after parsing.
 */
#include "online/PeerNames.h"

#include <cstdio>
#include <cstring>

#include "online/OnlineUtilities.h"

namespace PeerNames {

const char kNameAlphabetA[17] = "aFk3Qz7LmB9yRt2W";
const char kNameAlphabetB[17] = "pG4hV8nC1sJ6dT0e";

void EncodeAddressText(uint32_t value, const char* alphabet, char out[kEncodedLength + 1]) {
  const uint32_t v = value ^ kNameMask;
  // The top digit comes first: a value of 0 masks to 5A3C96E1, which alphabet A writes as
  // z93RB72F.
  for (uint32_t i = 0; i < kEncodedLength; ++i) out[i] = alphabet[(v >> (28 - 4 * i)) & 15];
  out[kEncodedLength] = 0;
}

uint32_t DecodeAddressText(const char* text) {
  if (!text) return 0;
  uint32_t v = 0;
  for (uint32_t i = 0; i < kEncodedLength; ++i) {
    // strchr also finds the alphabet's terminating zero, so the end of the text has to be caught
    // first or it would count as digit 16.
    if (!text[i]) return 0;
    const char* at = std::strchr(kNameAlphabetA, text[i]);
    if (!at) return 0;
    v = v << 4 | uint32_t(at - kNameAlphabetA);
  }
  return v ^ kNameMask;
}

namespace {
uint32_t HostOrderOf(uint32_t networkOrder) { return OnlineUtilities::ToHostOrder(networkOrder); }
}  // namespace

std::string MakeUserName(uint32_t address, int32_t profileId) {
  char text[kEncodedLength + 1];
  EncodeAddressText(HostOrderOf(address), kNameAlphabetA, text);
  char out[32];
  std::snprintf(out, sizeof out, "X%sX|%d", text, profileId);
  return out;
}

bool ParseUserName(const char* name, uint32_t& address, int32_t& profileId) {
  if (!name || std::strlen(name) < 12) return false;
  if (name[0] != 'X' && name[9] != 'X') return false;
  const uint32_t value = DecodeAddressText(name + 1);
  if (value == 0) return false;
  const char* p = name + 11;
  if (*p < '0' || *p > '9') return false;
  int64_t id = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    id = id * 10 + (*p - '0');
    // Checked after each digit, so a long run of digits is refused before id can overflow.
    if (id > INT32_MAX) return false;
  }
  address = OnlineUtilities::ToNetworkOrder(value);
  profileId = int32_t(id);
  return true;
}

std::string MakeAddressToken(uint32_t address) {
  char text[kEncodedLength + 1];
  EncodeAddressText(HostOrderOf(address), kNameAlphabetA, text);
  return std::string("X") + text + "X";
}

std::string MakeTitleRoomName(const char* title) { return std::string("#GSP!") + (title ? title : ""); }

std::string MakeStagingRoomName(const char* title, uint32_t publicAddress, uint32_t privateAddress, uint16_t port) {
  const uint32_t p = HostOrderOf(publicAddress);
  const uint32_t h = HostOrderOf(privateAddress);
  // Reverses the octets: 0xC0A80102 becomes 0x0201A8C0.
  const uint32_t r = (h >> 24) | ((h >> 8) & 0xFF00u) | ((h << 8) & 0xFF0000u) | (h << 24);
  char text[kEncodedLength + 1];
  EncodeAddressText(p ^ r ^ port, kNameAlphabetB, text);
  return MakeTitleRoomName(title) + "!M" + text + "M";
}

}  // namespace PeerNames
