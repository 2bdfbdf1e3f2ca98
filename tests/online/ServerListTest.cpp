/*
 * Feeds ServerList the byte stream a list master would send and checks the events, records and
 * state that come out. The streams are put together from small constants, enciphered by
 * ListService and passed to HandleReceived, so no connection is made. OnList stores each reported
 * code and record side by side in Events. Start must run before each new stream, because it sets
 * the challenge the deciphering begins from. Two plain tests cover the master hash and the
 * record's shared key texts.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "net/MultiplayerSession.h"
#include "net/Z_NetAddress.h"
#include "online/OnlineSettings.h"
#include "online/OnlineUtilities.h"
#include "online/QueryEngine.h"
#include "online/ServerList.h"
#include "online/ServerRecord.h"
#include "online/SharedText.h"
#include "tools/services/ListService.h"

namespace server_list_test {

using Bytes = std::vector<uint8_t>;
const std::string kSecret = "Kx7qZ2";
const uint8_t kChallenge[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes T(const std::string& s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}
Bytes Message(uint8_t type, const Bytes& body) {
  // The length counts itself and the type byte: a removal with a body of 6 bytes is announced as
  // 9.
  const size_t n = body.size() + 3;
  return Cat({uint8_t(n >> 8), uint8_t(n), type}, body);
}

struct Events {
  std::vector<int32_t> codes;
  // Borrowed from the list: a removed record stays readable only until the list's next Think.
  std::vector<ServerRecord*> servers;
};
void OnList(ServerList*, int32_t code, ServerRecord* server, void* user) {
  static_cast<Events*>(user)->codes.push_back(code);
  static_cast<Events*>(user)->servers.push_back(server);
}

// The answer's plain part up to the records: this player at 10.11.12.13,
// default port 7000, three keys (text, byte, u16) and two popular values.
Bytes Head() {
  // 0x1B58 is port 7000. The 3 after it is the number of keys, each a type byte (0 text, 1 byte, 2
  // two-byte number) and a name. The last block counts and lists the popular values, which records
  // name by index from 0.
  return Cat(Cat({10, 11, 12, 13, 0x1B, 0x58, 3, 0}, Cat(T("hostname"), Cat({1}, Cat(T("numplayers"), Cat({2}, T("maxplayers")))))),
             Cat({2}, Cat(T("Alpha"), T("Beta"))));
}
// Flag 0x10 announces a port, here 0x1C07 or 7175, and 0x40 the values of the listed keys in
// order: popular index 1, which is "Beta", then 3 in one byte and 0x012C, 300, in two.
const Bytes kPortAndKeys = Cat({0x10 | 0x40, 1, 2, 3, 4, 0x1C, 0x07, 1, 3, 0x01, 0x2C}, {});
// Without 0x10 the record takes the default port. After the public address come the private
// address, the private port 0x1B59 and the ICMP address 9.9.9.9. In place of a popular index, 255
// says that the text itself follows.
const Bytes kPrivate = Cat({0x02 | 0x20 | 0x08 | 0x40, 5, 6, 7, 8, 192, 168, 0, 9, 0x1B, 0x59, 9, 9, 9, 9, 255},
                           Cat(T("Inline"), {0, 0, 8}));
// Flag 0x80 brings the record's own name and value pairs, ended by an empty name.
const Bytes kPairs = Cat({0x80, 2, 2, 2, 2}, Cat(T("gamemode"), Cat(T("open"), Cat(T("PassWord"), Cat(T("0"), {0})))));
const Bytes kBare = {0, 3, 3, 3, 3};
const Bytes kEnd = {0, 0xFF, 0xFF, 0xFF, 0xFF};

class ServerListParseTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(0); }
  void Start(uint32_t options) {
    list_.Init("vorns", "vorns", kSecret, 1010010, &OnList, &events_);
    list_.ExpectList(options, kChallenge);
    events_ = Events();
  }
  // Enciphered as the stand-in master sends it, whole or a byte at a time.
  void Feed(const Bytes& plain, bool bytewise = false) {
    // Each call enciphers from the beginning, so a stream must go in with a single Feed. Byte by
    // byte, the list has to keep its cipher state and unfinished records between calls.
    const Bytes wire = services::ListService::Answer(kSecret, kChallenge, plain);
    if (!bytewise) return list_.HandleReceived(wire.data(), uint32_t(wire.size()));
    for (uint8_t b : wire) list_.HandleReceived(&b, 1);
  }
  ServerList list_;
  Events events_;
};

TEST(ServerListHashTest, TheStringHashIgnoresCaseAndPicksTheMaster) {
  struct Case {
    const char* text;
    // The expected masters agree with the hash modulo 20: 0x0646A850 is 105293904 and leaves 4,
    // 0x7BB753F3 is 2075612147 and leaves 7.
    uint32_t hash, master;
  } cases[] = {{"kstv", 0x0646A850u, 4}, {"KSTV", 0x0646A850u, 4}, {"gamename", 0x7BB753F3u, 7}, {"", 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(SharedText::Hash(c.text), c.hash) << c.text;
    EXPECT_EQ(ServerList::MasterNumber(c.text), c.master) << c.text;
  }
  // The setting's "%d" becomes the master number; nothing else is changed.
  const std::filesystem::path ini =
      std::filesystem::temp_directory_path() / ("vorns-list-" + std::to_string(getpid()) + ".ini");
  std::ofstream(ini) << "[OnlineService]\nListServer=list%d.example:29000\nChatServer=chat%d.example\n";
  OnlineSettings::Read(ini.string());
  std::filesystem::remove(ini);
  const OnlineSettings::Address list = OnlineSettings::Get(OnlineSettings::kListServer);
  EXPECT_EQ(list.port, 29000);
  EXPECT_EQ(ServerList::MasterHost(list.host, "gamename"), "list7.example");
  EXPECT_EQ(ServerList::MasterHost("127.0.0.1", "gamename"), "127.0.0.1");
  EXPECT_FALSE(OnlineSettings::Get(OnlineSettings::kChatServer).IsSet());
  OnlineSettings::Reset();
}

TEST(ServerRecordTest, KeysIgnoreCaseTextsAreSharedAndCopiesHoldTheirOwn) {
  // Texts are shared across records, so the count must return to this value once the inner block
  // has destroyed both.
  const uint32_t before = SharedText::Count();
  {
    ServerRecord a;
    EXPECT_TRUE(a.SetString("HostName", "x"));
    EXPECT_TRUE(a.SetInt("hostname", 42));  // replaces
    EXPECT_EQ(a.KeyCount(), 1u);
    EXPECT_STREQ(a.GetString("HOSTNAME", "-"), "42");
    EXPECT_EQ(a.GetInt("hostname", 0), 42);
    a.ping = 77;
    EXPECT_EQ(a.GetInt("ping", 0), 77);
    EXPECT_DOUBLE_EQ(a.GetFloat("missing", 1.5), 1.5);
    // With hostname already there this offers 300 keys, more than a record takes, so the count
    // stops at kMaxKeys.
    for (int i = 1; i < 300; ++i) a.SetInt(("k" + std::to_string(i)).c_str(), 7);
    EXPECT_EQ(a.KeyCount(), ServerRecord::kMaxKeys);
    ServerRecord b = a;
    EXPECT_EQ(b.GetString("hostname", nullptr), a.GetString("hostname", nullptr));  // one shared copy
    a.ClearKeys();
    EXPECT_STREQ(b.GetString("k9", "-"), "7");
  }
  EXPECT_EQ(SharedText::Count(), before);
}

TEST_F(ServerListParseTest, TheListParsesTheSameWholeAndByteByByte) {
  const Bytes stream = Cat(Cat(Head(), Cat(kPortAndKeys, Cat(kPrivate, Cat(kPairs, Cat(kBare, kEnd))))),
                           Message(4, {3, 3, 3, 3, 0x1B, 0x58}));  // after the end: a message
  for (bool bytewise : {false, true}) {
    Start(0);
    Feed(stream, bytewise);
    EXPECT_EQ(events_.codes, (std::vector<int32_t>{6, 0, 0, 0, 0, 3, 2})) << bytewise;
    ASSERT_EQ(list_.Count(), 3u);
    EXPECT_EQ(list_.GetState(), ServerList::kConnected);
    EXPECT_EQ(list_.MyAddress(), OnlineUtilities::ToNetworkOrder(0x0A0B0C0Du));
    const ServerRecord& a = *list_.Server(0);
    EXPECT_EQ(a.publicAddress, OnlineUtilities::ToNetworkOrder(0x01020304u));
    EXPECT_EQ(ntohs(a.publicPort), 0x1C07u);
    EXPECT_STREQ(a.GetString("hostname", ""), "Beta");
    EXPECT_STREQ(a.GetString("numplayers", ""), "3");
    EXPECT_STREQ(a.GetString("maxplayers", ""), "300");
    EXPECT_EQ(a.flags, ServerRecord::kHasBasicKeys);
    const ServerRecord& b = *list_.Server(1);
    EXPECT_EQ(b.publicPort, list_.DefaultPort());
    EXPECT_EQ(b.privateAddress, OnlineUtilities::ToNetworkOrder(0xC0A80009u));
    EXPECT_EQ(b.icmpAddress, OnlineUtilities::ToNetworkOrder(0x09090909u));
    EXPECT_STREQ(b.GetString("hostname", ""), "Inline");
    EXPECT_STREQ(b.GetString("maxplayers", ""), "8");
    const ServerRecord& c = *list_.Server(2);
    EXPECT_EQ(c.flags, ServerRecord::kHasFullKeys);
    EXPECT_STREQ(c.GetString("password", ""), "0");
    EXPECT_STREQ(c.GetString("GAMEMODE", ""), "open");
    EXPECT_EQ(list_.Find(OnlineUtilities::ToNetworkOrder(0x03030303u), list_.DefaultPort()), nullptr);
    EXPECT_EQ(events_.servers.back()->publicAddress, OnlineUtilities::ToNetworkOrder(0x03030303u));
  }
  list_.Think();  // the removed record is freed here
}

TEST_F(ServerListParseTest, ARecordCutShortWaitsForTheRest) {
  const Bytes cut(kPortAndKeys.begin(), kPortAndKeys.begin() + 5);  // a port is announced, none follows
  const Bytes stream = Cat(Head(), Cat(kPortAndKeys, kEnd));
  const Bytes wire = services::ListService::Answer(kSecret, kChallenge, stream);
  // Enciphering keeps the length, so the size difference is what Answer puts in front. Adding the
  // head and the record's flags and address places the split right before its port.
  const size_t split = wire.size() - stream.size() + Head().size() + cut.size();
  list_.HandleReceived(wire.data(), uint32_t(split));
  EXPECT_EQ(events_.codes, (std::vector<int32_t>{6}));
  EXPECT_EQ(list_.GetState(), ServerList::kReceivingList);
  list_.HandleReceived(wire.data() + split, uint32_t(wire.size() - split));
  EXPECT_EQ(events_.codes, (std::vector<int32_t>{6, 0, 3}));
}

TEST_F(ServerListParseTest, TheMastersErrorAndTheListlessAnswer) {
  // A port of 0xFFFF means that an error text follows instead of the key list. Code 5 reports it
  // and the connection stays up.
  Feed(Cat({1, 2, 3, 4, 0xFF, 0xFF}, T("busy")));
  EXPECT_EQ(events_.codes, (std::vector<int32_t>{6, 5}));
  EXPECT_EQ(list_.ErrorText(), "busy");
  EXPECT_EQ(list_.GetState(), ServerList::kConnected);

  // With this option the answer is over after address and port, so no code 3 comes.
  Start(ServerList::kNoListOption);
  Feed({1, 2, 3, 4, 0x1B, 0x58});
  EXPECT_EQ(events_.codes, (std::vector<int32_t>{6}));
  EXPECT_EQ(list_.GetState(), ServerList::kConnected);
}

TEST_F(ServerListParseTest, MalformedDataDisconnectsWithCode4) {
  const Bytes listed = Cat(Head(), kEnd);
  const Bytes longName(5000, 'a');
  // The first four streams break the list itself, the others a message after a complete list. Two
  // popular values allow indexes 0 and 1, so 2 is refused; 0x1001 is 4097. A record cut short
  // waits for more data in the list, but is an error inside a message, whose length is known.
  struct Case {
    const char* what;
    Bytes stream;
  } cases[] = {
      {"popular index past the count", Cat(Head(), {0x40, 1, 2, 3, 4, 2, 3, 0, 1})},
      {"key type 3", Cat({1, 2, 3, 4, 0, 1, 1, 3}, T("x"))},
      {"a text that cannot end in the buffer", Cat({1, 2, 3, 4, 0, 1, 1, 0}, longName)},
      {"a record larger than the buffer", Cat(Cat({1, 2, 3, 4, 0, 1, 1, 0}, Cat(T("k"), {0, 0x80, 1, 1, 1, 1})), longName)},
      {"message length 2", Cat(listed, {0, 2, 1})},
      {"message length past 4096", Cat(listed, {0x10, 0x01, 1})},
      {"removal shorter than 6", Cat(listed, Message(4, {1, 2, 3, 4, 5}))},
      {"record past its message", Cat(listed, Message(2, {0x10, 1, 2, 3, 4}))},
      {"new key list of type 7", Cat(listed, Message(1, Cat({1, 7}, T("k"))))},
      {"new key list cut", Cat(listed, Message(1, {2, 0}))},
  };
  for (const Case& c : cases) {
    Start(0);
    Feed(c.stream);
    ASSERT_FALSE(events_.codes.empty()) << c.what;
    EXPECT_EQ(events_.codes.back(), ServerList::kDisconnectedAfterError) << c.what;
    EXPECT_EQ(list_.GetState(), ServerList::kDisconnected) << c.what;
  }
}

TEST_F(ServerListParseTest, PushedRecordsAddThenUpdateAndARemovedOneLivesToTheNextThink) {
  // Pushed records give a text key directly, without the popular index or the 255 that precedes it
  // in the list. After it come numplayers 5 and maxplayers 6.
  const Bytes record = Cat({0x10 | 0x40, 4, 4, 4, 4, 0x1C, 0x07}, Cat(T("Inline"), {5, 0, 6}));
  const Bytes changed = Cat({0x10 | 0x40, 4, 4, 4, 4, 0x1C, 0x07}, Cat(T("Renamed"), {6, 0, 6}));
  Feed(Cat(Cat(Head(), kEnd), Cat(Message(2, record), Cat(Message(2, changed), Message(4, {4, 4, 4, 4, 0x1C, 0x07})))));
  EXPECT_EQ(events_.codes, (std::vector<int32_t>{6, 3, 0, 1, 2}));
  ServerRecord* gone = events_.servers.back();
  // The second push has the same address and port, so it updated the record in place: the pointer
  // reported at the add is the one reported at the removal.
  EXPECT_EQ(events_.servers[2], gone);
  EXPECT_EQ(list_.Count(), 0u);
  EXPECT_STREQ(gone->GetString("hostname", ""), "Renamed");  // still readable until the next think
  EXPECT_STREQ(gone->GetString("numplayers", ""), "6");
  list_.Think();
}

TEST_F(ServerListParseTest, SortIsStableEitherWay) {
  Bytes records;
  const char* names[] = {"b", "B", "a", "c"};
  const char* scores[] = {"2", "10", "2", "1.5"};
  for (uint8_t i = 0; i < 4; ++i)
    records = Cat(records, Cat({0x80, 1, 1, 1, i}, Cat(T("name"), Cat(T(names[i]), Cat(T("score"), Cat(T(scores[i]), {0}))))));
  Feed(Cat(Head(), Cat(records, kEnd)));
  ASSERT_EQ(list_.Count(), 4u);
  auto order = [&] {
    std::string s;
    for (uint32_t i = 0; i < list_.Count(); ++i) s += char('0' + (OnlineUtilities::ToHostOrder(list_.Server(i)->publicAddress) & 0xFF));
    return s;
  };
  // Before each case the text sort leaves 1203, as "B" comes before "a", "b" and "c". The two
  // scores of 2 belong to records 2 and 0 and keep that order both ways, giving 3201 upward and
  // 1203 downward.
  struct Case {
    const char* key;
    int32_t kind;
    bool ascending;
    const char* want;
  } cases[] = {
      {"score", ServerList::kSortInt, true, "3201"},  {"score", ServerList::kSortInt, false, "1203"},
      {"score", ServerList::kSortFloat, true, "3201"}, {"name", ServerList::kSortText, true, "1203"},
      {"name", ServerList::kSortTextNoCase, true, "2103"}, {"name", ServerList::kSortTextNoCase, false, "3102"},
  };
  for (const Case& c : cases) {
    list_.Sort("score", ServerList::kSortInt, true);  // a known order before each
    list_.Sort("name", ServerList::kSortText, true);
    list_.Sort(c.key, c.kind, c.ascending);
    EXPECT_EQ(order(), c.want) << c.key << " " << c.kind << " " << c.ascending;
  }
}

TEST_F(ServerListParseTest, JoinAddressesFromListedRecords) {
  // The game behind 10.11.12.13 (this player's address) with a private address, one elsewhere, one without.
  const Bytes same = {0x02 | 0x10, 10, 11, 12, 13, 0x1C, 0x07, 192, 168, 0, 9};
  // The private address is the same as before, but the public one is not the player's own, so the
  // public address must be used.
  const Bytes other = {0x02 | 0x10, 5, 6, 7, 8, 0x1C, 0x07, 192, 168, 0, 9};
  const Bytes none = {0x10, 5, 6, 7, 8, 0x1C, 0x08};
  Feed(Cat(Head(), Cat(same, Cat(other, Cat(none, kEnd)))));
  ASSERT_EQ(list_.Count(), 3u);
  // The third record is listed on 0x1C08, 7176, yet is expected at 7175, the port given to
  // GetJoinAddress.
  struct Want {
    uint32_t ip;
    uint16_t port;
  } wants[] = {{0xC0A80009u, 7175}, {0x05060708u, 0x1C07}, {0x05060708u, 7175}};
  for (uint32_t i = 0; i < 3; ++i) {
    Z_NetAddress got, want;
    ASSERT_TRUE(MultiplayerSession::GetJoinAddress(list_.Server(i)->JoinAddress(list_.MyAddress()), 7175, got));
    Z_NetAddress::FromIPv4(want, Z_NetAddress::kTypeUdp, OnlineUtilities::ToNetworkOrder(wants[i].ip), wants[i].port);
    EXPECT_TRUE(Z_NetAddress::Equals(got, want)) << i;
  }
}

}  // namespace server_list_test
