/*
 * Exercises conversions of a network address between text, a 16-byte socket record and a compact
 * wire form, plus socket error naming and local address lookup. Addresses enter through text, a
 * number, raw socket bytes or wire bytes, and leave through the reverse calls, so a round trip
 * shows whether two forms agree. The address tests share the Wire and Text helpers and build their
 * own addresses. Winsock startup is the one state that outlives a test, since its count belongs to
 * the process.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "foundation/Z_String.h"
#include "net/WinsockHelpers.h"
#include "net/Z_NetAddress.h"

namespace {
// Sizes the buffer with WireSize and hands Write that same size, so the two must agree. The check
// is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value; a
// failed Write is recorded and the zero-filled bytes are still returned.
std::vector<uint8_t> Wire(const Z_NetAddress& a) {
  std::vector<uint8_t> out(Z_NetAddress::WireSize(a));
  EXPECT_TRUE(Z_NetAddress::Write(out.data(), a, uint32_t(out.size())));
  return out;
}

// Returns an owning string, so the text stays valid after the local Z_String is destroyed.
std::u16string Text(const Z_NetAddress& a) {
  Z_String s;
  Z_NetAddress::ToString(s, a);
  return s.GetWide();
}
}  // namespace

TEST(NetAddress, UdpTextRecordAndWireFormsRoundTrip) {
  Z_NetAddress a;
  ASSERT_TRUE(Z_NetAddress::FromString(a, 2, u"10.0.0.1", 7175));
  // The port sits high byte first at offsets 2 and 3: 7175 is 0x1C07, giving 0x1C, 0x07. The
  // address follows at offsets 4 to 7 and the rest must be zero, because memcmp covers all 16
  // bytes.
  const uint8_t record[16] = {2, 0, 0x1C, 0x07, 10, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(a.type, 2);
  EXPECT_EQ(std::memcmp(a.socketAddress, record, 16), 0);
  EXPECT_EQ(Z_NetAddress::GetPort(a), 7175u);
  EXPECT_EQ(Text(a), u"10.0.0.1");
  // The wire form puts the type first, then address, then port, so the port comes after the
  // address here but before it in the socket record.
  EXPECT_EQ(Wire(a), (std::vector<uint8_t>{2, 10, 0, 0, 1, 0x1C, 0x07}));

  Z_NetAddress back;
  const std::vector<uint8_t> wire = Wire(a);
  ASSERT_TRUE(Z_NetAddress::Read(wire.data(), back, uint32_t(wire.size())));
  EXPECT_TRUE(Z_NetAddress::Equals(a, back));
  EXPECT_EQ(std::memcmp(a.socketAddress, back.socketAddress, 16), 0);

  // The classic dotted-text reader and a host-order value give the same record.
  Z_NetAddress fromValue, fromBytes;
  Z_NetAddress::SetIPv4(fromValue, 2, 0x0A000001u, 7175);
  // Here the value is already in network order: on a little-endian machine 0x0100000A lies in
  // memory as 10, 0, 0, 1. SetIPv4 above takes the same address as 0x0A000001.
  ASSERT_TRUE(Z_NetAddress::FromIPv4(fromBytes, 2, 0x0100000Au, 7175));
  EXPECT_TRUE(Z_NetAddress::Equals(a, fromValue));
  EXPECT_TRUE(Z_NetAddress::Equals(a, fromBytes));

  uint8_t raw[16];
  ASSERT_TRUE(Z_NetAddress::ToSocketAddress(a, raw));
  Z_NetAddress fromRaw;
  // The caller chooses the type, as the raw record alone does not tell 2 from 3. The same bytes
  // read as type 3 keep the host but are no longer equal to the original.
  ASSERT_TRUE(Z_NetAddress::FromSocketAddress(3, fromRaw, raw));
  EXPECT_EQ(fromRaw.type, 3);
  EXPECT_FALSE(Z_NetAddress::Equals(a, fromRaw));  // another type
  EXPECT_TRUE(Z_NetAddress::SameHost(a, fromRaw));
  EXPECT_FALSE(Z_NetAddress::ToSocketAddress(Z_NetAddress(), raw));
  EXPECT_FALSE(Z_NetAddress::FromSocketAddress(0, fromRaw, raw));
}

TEST(NetAddress, BroadcastReadsAsAllOnes) {
  Z_NetAddress a, b;
  // The call returns false yet still fills in the type, port and address. All ones is also the
  // value inet_addr gives for unreadable text, so a false result here does not mean the record is
  // unset.
  EXPECT_FALSE(Z_NetAddress::FromString(a, 2, u"255.255.255.255", 99));
  EXPECT_EQ(a.type, 2);
  EXPECT_EQ(a.socketAddress[0], 2);
  EXPECT_EQ(Z_NetAddress::GetPort(a), 99u);
  for (int i = 4; i < 8; ++i) EXPECT_EQ(a.socketAddress[i], 0xFF);
  EXPECT_TRUE(Z_NetAddress::Broadcast(b, 2, 99));
  EXPECT_EQ(std::memcmp(a.socketAddress, b.socketAddress, 16), 0);

  EXPECT_TRUE(Z_NetAddress::Broadcast(b, 1, 5));
  // For type 1 only the six node bytes become ones; the four network bytes stay zero.
  EXPECT_EQ(Text(b), u"00-00-00-00,ff-ff-ff-ff-ff-ff");
  EXPECT_FALSE(Z_NetAddress::Broadcast(b, 0, 5));
}

TEST(NetAddress, IpxTextInEitherCaseAndItsThirteenBytes) {
  Z_NetAddress lower, upper;
  ASSERT_TRUE(Z_NetAddress::FromString(lower, 1, u"0a-1b-2c-3d,4e-5f-60-71-82-93", 0x4567));
  ASSERT_TRUE(Z_NetAddress::FromString(upper, 1, u"0A-1B-2C-3D,4E-5F-60-71-82-93", 0x4567));
  EXPECT_EQ(std::memcmp(lower.socketAddress, upper.socketAddress, 16), 0);
  // The record's first byte is 6 for type 1, so it is not a copy of the type field.
  EXPECT_EQ(lower.socketAddress[0], 6);
  EXPECT_EQ(Text(upper), u"0a-1b-2c-3d,4e-5f-60-71-82-93");
  EXPECT_EQ(Z_NetAddress::GetPort(lower), 0x4567u);

  const std::vector<uint8_t> wire = Wire(lower);
  EXPECT_EQ(wire, (std::vector<uint8_t>{1, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x71, 0x82, 0x93, 0x45, 0x67}));
  Z_NetAddress back;
  ASSERT_TRUE(Z_NetAddress::Read(wire.data(), back, 13));
  EXPECT_TRUE(Z_NetAddress::Equals(lower, back));
  // One byte short of the 13 needed (1 type, 4 network, 6 node, 2 port). The failed read also
  // resets the type left by the successful one.
  EXPECT_FALSE(Z_NetAddress::Read(wire.data(), back, 12));
  EXPECT_EQ(back.type, 0);
}

TEST(NetAddress, BadTextsAndFormsFail) {
  struct Case {
    int32_t type;
    const char16_t* text;
  };
  const Case cases[] = {
      {2, u"10.0.0.x"},
      {2, u"10.0.0.256"},
      {2, u""},
      {2, u"10.0.0.\u00e91"},
      {1, u"00-00-00-00"},                     // no node part
      {1, u"00-00-00-00,ff-ff-ff-ff-ff"},      // node cut short
      {1, u"00-00-00-00,ff-ff-ff-ff-ff-f"},    // last byte cut in half
      {1, u"00-00-00-00,ff-ff-ff-ff-ff-"},     // separator without a byte
      {1, u"00-00-00,ff-ff-ff-ff-ff-ff"},      // network cut short before the comma
      {1, u"00-00-00-0g,ff-ff-ff-ff-ff-ff"},   // bad digit
      {0, u"10.0.0.1"},
      {4, u"10.0.0.1"},
  };
  for (const Case& c : cases) {
    Z_NetAddress a;
    EXPECT_FALSE(Z_NetAddress::FromString(a, c.type, c.text, 1)) << int(c.type);
  }
  Z_NetAddress a;
  EXPECT_FALSE(Z_NetAddress::FromString(a, 2, nullptr, 1));
  EXPECT_FALSE(Z_NetAddress::FromString(a, 1, nullptr, 1));

  // Compact forms: 7 bytes of type 1 are too short; unknown type bytes fail.
  const uint8_t udp[7] = {2, 127, 0, 0, 1, 0, 80};
  EXPECT_TRUE(Z_NetAddress::Read(udp, a, 7));
  EXPECT_FALSE(Z_NetAddress::Read(udp, a, 6));
  for (uint8_t type : {0, 1, 4, 5, 255}) {
    uint8_t bytes[16] = {type, 127, 0, 0, 1, 0, 80};
    // Type 1 gets length 7 because 16 bytes would be enough for its 13-byte form. The other types
    // get ample length, so the type byte alone must cause the failure.
    EXPECT_FALSE(Z_NetAddress::Read(bytes, a, type == 1 ? 7 : 16)) << int(type);
    EXPECT_EQ(a.type, 0);
  }
  EXPECT_FALSE(Z_NetAddress::Read(nullptr, a, 7));

  uint8_t out[7];
  Z_NetAddress udpAddress;
  Z_NetAddress::SetIPv4(udpAddress, 2, platform::kIPv4Loopback, 80);
  // The last argument is the room available: 6 is refused because type 2 needs 7 bytes.
  EXPECT_FALSE(Z_NetAddress::Write(out, udpAddress, 6));
  EXPECT_FALSE(Z_NetAddress::Write(nullptr, udpAddress, 7));
  EXPECT_FALSE(Z_NetAddress::Write(out, Z_NetAddress(), 7));
}

TEST(NetAddress, PortsHostsAndEquality) {
  Z_NetAddress a, b, c;
  Z_NetAddress::SetIPv4(a, 2, platform::kIPv4Loopback, 1000);
  Z_NetAddress::SetIPv4(b, 2, platform::kIPv4Loopback, 1001);
  // Differs from a in the host only, while b differs in the port only, so each comparison below
  // isolates one field.
  Z_NetAddress::SetIPv4(c, 2, 0x7F000002u, 1000);
  EXPECT_FALSE(Z_NetAddress::Equals(a, b));
  EXPECT_TRUE(Z_NetAddress::SameHost(a, b));
  EXPECT_FALSE(Z_NetAddress::SameHost(a, c));
  EXPECT_TRUE(Z_NetAddress::Equals(a, a));

  Z_NetAddress x, y;
  ASSERT_TRUE(Z_NetAddress::FromString(x, 1, u"01-02-03-04,aa-bb-cc-dd-ee-ff", 1));
  ASSERT_TRUE(Z_NetAddress::FromString(y, 1, u"09-09-09-09,aa-bb-cc-dd-ee-ff", 1));
  EXPECT_TRUE(Z_NetAddress::Equals(x, y));  // IPX compares node and socket only
  EXPECT_TRUE(Z_NetAddress::SameHost(x, y));
  // Two empty addresses do not count as equal, although a set address equals itself.
  EXPECT_FALSE(Z_NetAddress::Equals(Z_NetAddress(), Z_NetAddress()));
  EXPECT_EQ(Z_NetAddress::GetPort(Z_NetAddress()), 0u);
  EXPECT_EQ(Z_NetAddress::WireSize(Z_NetAddress()), 0u);
}

TEST(NetAddress, LocalAddressTexts) {
  WinsockHelpers::WinsockStartup();
  Z_String text;
  Z_NetAddress a;
  ASSERT_TRUE(GetLocalAddressString(0, 1, text));
  EXPECT_TRUE(Z_NetAddress::FromString(a, 1, text.GetWide(), 0));
  // Twelve characters cover the network part: eight digits, three dashes and the comma.
  EXPECT_EQ(std::u16string(text.GetWide()).substr(0, 12), u"00-00-00-00,");
  EXPECT_FALSE(GetLocalAddressString(1, 1, text));
  EXPECT_FALSE(GetLocalAddressString(0, 0, text));
  EXPECT_FALSE(GetLocalAddressString(100000, 2, text));
  // The host's first address, when its name resolves, is dotted text.
  if (GetLocalAddressString(0, 2, text)) {
    EXPECT_TRUE(Z_NetAddress::FromString(a, 2, text.GetWide(), 0));
  }
}

TEST(WinsockHelpers, StartsOnceAndNamesErrors) {
  EXPECT_TRUE(WinsockHelpers::WinsockStartup());
  EXPECT_TRUE(WinsockHelpers::WinsockStartup());
  // Stays at 1 however many calls came before, including the one in LocalAddressTexts when both
  // tests run in one process.
  EXPECT_EQ(WinsockHelpers::StartupCount(), 1u);

  struct Case {
    int32_t code;
    const char16_t* name;
  };
  // Several fallback rows sit right beside a named range, such as 10072 after 10071 and 11016
  // after 11015, to catch a bound that is off by one.
  const Case cases[] = {
      {10004, u"WSAEINTR"},         {10024, u"WSAEMFILE"},        {10035, u"WSAEWOULDBLOCK"},
      {10040, u"WSAEMSGSIZE"},      {10048, u"WSAEADDRINUSE"},    {10054, u"WSAECONNRESET"},
      {10071, u"WSAEREMOTE"},       {10091, u"WSASYSNOTREADY"},   {10093, u"WSANOTINITIALISED"},
      {10101, u"WSAEDISCON"},       {10105, u"WSAEINVALIDPROVIDER"}, {10112, u"WSAEREFUSED"},
      {11001, u"WSAHOST_NOT_FOUND"}, {11015, u"WSA_QOS_GENERIC_ERROR"},
      {10000, u"Unknown Winsock Error."}, {10003, u"Unknown Winsock Error."}, {10072, u"Unknown Winsock Error."},
      {10094, u"Unknown Winsock Error."}, {10113, u"Unknown Winsock Error."}, {11016, u"Unknown Winsock Error."},
      {0, u"Unknown Winsock Error."},     {-1, u"Unknown Winsock Error."},
  };
  for (const Case& c : cases) EXPECT_EQ(std::u16string(WinsockHelpers::WinsockErrorName(c.code)), c.name) << c.code;

  // Every code of the defined ranges has a name of its own.
  int named = 0;
  for (int32_t code = 10000; code <= 11020; ++code)
    if (std::u16string(WinsockHelpers::WinsockErrorName(code)) != u"Unknown Winsock Error.") ++named;
  // The terms are six scattered codes below 10035, then 10035 to 10071, 10091 to 10093, 10101 to
  // 10112 and 11001 to 11015, 73 in total. Naming another code within the scanned span means
  // changing this sum.
  EXPECT_EQ(named, 6 + 37 + 3 + 12 + 15);

  EXPECT_EQ(platform::SocketErrorFromErrno(EWOULDBLOCK), 10035);
  EXPECT_EQ(platform::SocketErrorFromErrno(EMSGSIZE), 10040);
  EXPECT_EQ(platform::SocketErrorFromErrno(EADDRINUSE), 10048);
  EXPECT_EQ(platform::SocketErrorFromErrno(ECONNRESET), 10054);
  // An errno of 0 maps to 10000, which WinsockErrorName reports with its fallback text.
  EXPECT_EQ(platform::SocketErrorFromErrno(0), 10000);
}
