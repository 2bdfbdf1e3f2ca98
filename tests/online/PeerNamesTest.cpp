/*
 * Checks the text forms that carry a player's address: the eight-character encoding, and the user
 * name, address token and room names built around it. Golden strings fix the exact output, round
 * trips show that decoding undoes encoding, and tables probe which malformed inputs are refused.
 * Ip builds addresses in network order while the encoder works on the host-order number, so
 * expected values such as 0x7F000001 are written in host order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>

#include "online/OnlineUtilities.h"
#include "online/PeerNames.h"

namespace {

using namespace PeerNames;

uint32_t Ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return OnlineUtilities::ToNetworkOrder(a << 24 | b << 16 | c << 8 | d);
}

TEST(PeerNamesTest, AlphabetsAreSixteenDistinctLettersOrDigits) {
  for (const char* alphabet : {kNameAlphabetA, kNameAlphabetB}) {
    // Fatal, because the set below reads exactly 16 characters and a shorter string would be read
    // past its end.
    ASSERT_EQ(std::strlen(alphabet), 16u);
    std::set<char> seen(alphabet, alphabet + 16);
    EXPECT_EQ(seen.size(), 16u);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(alphabet[i])));
  }
}

TEST(PeerNamesTest, GoldenStringsPinTheMaskAndAlphabets) {
  char text[9];
  EncodeAddressText(0, kNameAlphabetA, text);
  EXPECT_STREQ(text, "z93RB72F");
  EncodeAddressText(0x7F000001u, kNameAlphabetB, text);
  EXPECT_STREQ(text, "48hdsn0p");
  EXPECT_EQ(MakeUserName(Ip(127, 0, 0, 1), 1234), "Xkz3RB72aX|1234");
  EXPECT_EQ(MakeAddressToken(Ip(192, 168, 1, 7)), "XB9BQBL27X");
  EXPECT_EQ(MakeTitleRoomName("vorns"), "#GSP!vorns");
}

TEST(PeerNamesTest, EveryValueComesBackAndBadTextsDecodeToZero) {
  std::mt19937 random(7);
  char text[9];
  for (uint32_t edge : {0u, 1u, 0xFFFFFFFFu, kNameMask, 0x80000000u, 0x7F000001u}) {
    EncodeAddressText(edge, kNameAlphabetA, text);
    EXPECT_EQ(DecodeAddressText(text), edge);
  }
  for (int i = 0; i < 1000000; ++i) {
    const uint32_t v = random();
    EncodeAddressText(v, kNameAlphabetA, text);
    // FAIL returns at the first mismatch, so a broken codec does not print a million failures.
    if (DecodeAddressText(text) != v) FAIL() << v;
  }
  EncodeAddressText(0x12345678u, kNameAlphabetA, text);
  text[7] = 0;  // seven characters are not enough
  EXPECT_EQ(DecodeAddressText(text), 0u);
  EXPECT_EQ(DecodeAddressText("z93RB72!"), 0u);
  EXPECT_EQ(DecodeAddressText(nullptr), 0u);
}

TEST(PeerNamesTest, StagingRoomNamesMixPublicReversedPrivateAndPort) {
  struct Case {
    uint32_t publicAddress, privateAddress;
    uint16_t port;
    uint32_t value;  // public ^ private with its octets the other way ^ port
  } cases[] = {
      {Ip(127, 0, 0, 1), 0, 0, 0x7F000001u},
      {0, Ip(10, 0, 0, 5), 0, 0x0500000Au},
      {0, 0, 6500, 6500u},
      {Ip(1, 2, 3, 4), Ip(192, 168, 1, 7), 6501, 0x01020304u ^ 0x0701A8C0u ^ 6501u},
  };
  // In the last case the public and reversed private addresses combine to 0x0603ABC4, and port
  // 6501 (0x1965) turns that into 0x0603B2A1.
  for (const Case& c : cases) {
    char text[9];
    EncodeAddressText(c.value, kNameAlphabetB, text);
    EXPECT_EQ(MakeStagingRoomName("vorns", c.publicAddress, c.privateAddress, c.port),
              std::string("#GSP!vorns!M") + text + "M");
  }
}

TEST(PeerNamesTest, UserNamesParseOnlyInTheirForm) {
  const std::string good = MakeUserName(Ip(127, 0, 0, 1), 1234);
  const std::string zero = MakeUserName(Ip(10, 1, 2, 3), 0);
  EXPECT_EQ(zero.substr(zero.size() - 2), "|0");
  // The eight encoded characters without their framing X on either side, so that the rows can
  // frame them differently.
  const std::string body = good.substr(1, 8);
  struct Case {
    std::string name;
    bool parses;
    // A name made from address 0 does not parse: DecodeAddressText also returns 0 for text it
    // cannot decode, so the two cannot be told apart.
    uint32_t address;
    int32_t profileId;
  } cases[] = {
      {good, true, Ip(127, 0, 0, 1), 1234},
      {zero, true, Ip(10, 1, 2, 3), 0},
      {good.substr(0, 11), false, 0, 0},                        // 11 characters
      {"X" + body + "X|a", false, 0, 0},                        // twelfth not a digit
      {"X" + body + "Y|5", true, Ip(127, 0, 0, 1), 5},          // X only first
      {"Y" + body + "X|5", true, Ip(127, 0, 0, 1), 5},          // X only tenth
      {"Y" + body + "Y|5", false, 0, 0},                        // neither
      {"X" + body + "X|123456789012", false, 0, 0},             // a 12-digit id
      {"X" + body + "X|2147483647", true, Ip(127, 0, 0, 1), 2147483647},
      {"X" + body + "X|2147483648", false, 0, 0},
      {MakeUserName(0, 5), false, 0, 0},                        // address 0
      {"X" + std::string("RLB!taFy") + "X|5", false, 0, 0},     // not decodable
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t address = 77;
    int32_t profileId = 77;
    EXPECT_EQ(ParseUserName(c.name.c_str(), address, profileId), c.parses);
    if (c.parses) {
      EXPECT_EQ(address, c.address);
      EXPECT_EQ(profileId, c.profileId);
    }
  }
}

}  // namespace
