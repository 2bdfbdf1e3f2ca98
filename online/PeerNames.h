#pragma once
#include <cstdint>
#include <string>

// Addresses written into chat names: a staging room's channel carries its
// host's addresses and game port, every player's chat user name its public
// address and profile id. An address is eight letters or digits: the value
// masked, in hexadecimal, each digit replaced through an alphabet. Every
// client of the game must use the same mask and alphabets. Addresses are
// IPv4 in network order, as the online clients keep them.
namespace PeerNames {

constexpr uint32_t kNameMask = 0x5A3C96E1u;
extern const char kNameAlphabetA[17];
extern const char kNameAlphabetB[17];
constexpr uint32_t kEncodedLength = 8;

// The 32-bit value (first octet most significant for an address) as eight
// characters of the alphabet, written into out with a terminating zero.
void EncodeAddressText(uint32_t value, const char* alphabet, char out[kEncodedLength + 1]);
// The value of eight characters of alphabet A; 0 when the text is shorter or
// holds any other character.
uint32_t DecodeAddressText(const char* text);

// "X<address>X|<profileId>".
std::string MakeUserName(uint32_t address, int32_t profileId);
// A user name of that form: at least 12 characters, an X first or tenth, a
// decodable non-zero address, and from the twelfth on a decimal profile id
// that fits 32 bits. False (outputs untouched) otherwise.
bool ParseUserName(const char* name, uint32_t& address, int32_t& profileId);
// "X<address>X".
std::string MakeAddressToken(uint32_t address);
// "#GSP!<title>".
std::string MakeTitleRoomName(const char* title);
// "#GSP!<title>!M<v>M" where v mixes the public address, the private address
// with its octets the other way round, and the port (host order).
std::string MakeStagingRoomName(const char* title, uint32_t publicAddress, uint32_t privateAddress, uint16_t port);

}  // namespace PeerNames
