/*
 * Runs the chat client against a chat server living in the same process, over loopback. A fresh
 * server is started for each test on a port of the system's choosing, clients log in to it, and
 * their callbacks write text lines into a Recorder that the test then compares. Calls whose last
 * argument is true have their result recorded by the time they return; everything else arrives
 * only while PumpUntil or Feed runs Think. Where exact bytes matter, the server is silenced and
 * the test plays its part through Feed and Sent.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "online/ChatCipher.h"
#include "tests/online/ChatTestSupport.h"

namespace {

using namespace chattest;

// Stands in for a user-name callback: userOut comes in holding the name given to Connect and goes
// out holding the name to send. The address is read byte by byte in memory order, which is the
// dotted order for a network-order value on any host.
void FillUser(ChatClient*, uint32_t ip, char* userOut, void* p) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&ip);  // network order
  Add(p, "fill %u.%u.%u.%u %s", b[0], b[1], b[2], b[3], userOut);
  std::strcpy(userOut, "filled");
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

// Gives each test its own server, so nicks, channels and logged lines never carry over from one
// test to the next.
class ChatServiceTest : public ::testing::Test {
 protected:
  services::ChatService server;
  // Port 0 asks the system for a free port, so tests read the real one from Port(). A failed
  // assertion here keeps the test body from running.
  void SetUp() override { ASSERT_TRUE(server.Start(0)); }
  void TearDown() override {
    // The tick source and the login limit are static and outlive the fixture; left alone, the 300
    // ms limit set by one test would also govern later ones in the same process.
    ChatClient::SetTickSource(nullptr);
    ChatClient::SetBlockingLoginLimit(ChatClient::kDefaultBlockingLoginMs);
  }
};

TEST_F(ChatServiceTest, TwoClientsMeetInAChannel) {
  Recorder ra, rb;
  ChatClient* a = Login(server, "ann", ra);
  ChatClient* b = Login(server, "bob", rb);
  ASSERT_TRUE(a && b);
  const ChatChannelCallbacks ca = Channels(ra), cb = Channels(rb);
  a->JoinChannel("#room", nullptr, &ca, &OnJoinResult, &ra, true);
  EXPECT_TRUE(ra.Has("join 1 0 #room"));
  ChatChannelMode mode;
  // GetChannelMode returns false until the mode is known, so the call itself serves as the wait
  // condition.
  ASSERT_TRUE(PumpUntil({a, b}, [&] { return a->GetChannelMode("#room", mode); }));
  a->SetChannelLimit("#room", 5);
  // The limit has to be in force before bob joins, since the first mode he is told of is expected
  // to carry l5.
  ASSERT_TRUE(PumpUntil({a, b}, [&] { return a->GetChannelMode("#room", mode) && mode.limit == 5; }));
  b->JoinChannel("#room", nullptr, &cb, &OnJoinResult, &rb, true);
  EXPECT_TRUE(rb.Has("join 1 0 #room"));
  ASSERT_TRUE(PumpUntil({a, b}, [&] { return rb.Count("mode #room") == 1; }));
  EXPECT_TRUE(rb.Has("mode #room i0 p0 s0 m0 n0 t0 l5"));
  ASSERT_TRUE(PumpUntil({a, b}, [&] { return ra.Has("joined #room bob 0"); }));
  // Cleared so that the exact comparison below sees the name list alone.
  rb.events.clear();
  // Not a blocking call, yet the answer is expected with no Think in between. Each nick is
  // followed by its modes: ann, who opened the channel, has 2 and bob has 0.
  b->ListChannelUsers("#room", &OnNames, &rb, false);
  EXPECT_EQ(rb.events, (std::vector<std::string>{"names 1 #room 2 bob:0 ann:2"}));

  // Messages both ways.
  a->SendChannelMessage("#room", "hello all", kChatNormal);
  // The last number of a recorded message is its type: this notice arrives as 2, while normal text
  // arrives as 0.
  b->SendUserMessage("ann", "psst", kChatNotice);
  ASSERT_TRUE(PumpUntil({a, b}, [&] { return rb.Has("message #room ann hello all 0"); }));
  ASSERT_TRUE(PumpUntil({a, b}, [&] { return ra.Has("private bob psst 2"); }));
  EXPECT_TRUE(ra.Has("message #room ann hello all 0"));  // the own line, delivered locally
  b->SendChannelMessage("#room", "back", kChatNormal);
  a->SendUserMessage("bob", "hey", kChatNormal);
  ASSERT_TRUE(PumpUntil({a, b}, [&] { return ra.Has("message #room bob back 0"); }));
  ASSERT_TRUE(PumpUntil({a, b}, [&] { return rb.Has("private ann hey 0"); }));

  // Topic, WHO, a new nick.
  a->SetTopic("#room", "tonight");
  ASSERT_TRUE(PumpUntil({a, b}, [&] { return rb.Has("topic #room tonight"); }));
  b->QueryUser("ann", &OnWho, &rb, true);
  EXPECT_TRUE(rb.Has("who 1 ann user 127.0.0.1"));
  b->SendRaw("NICK robert");
  // The two waits are separate because ann's view of the channel and bob's own GetNick are updated
  // in different clients.
  ASSERT_TRUE(PumpUntil({a, b}, [&] { return ra.Has("nick #room bob robert"); }));
  ASSERT_TRUE(PumpUntil({a, b}, [&] { return std::strcmp(b->GetNick(), "robert") == 0; }));

  // Kick, part, quit.
  a->KickUser("#room", "robert", "out");
  ASSERT_TRUE(PumpUntil({a, b}, [&] { return rb.Has("kicked #room ann out"); }));
  // The number after the nick tells how the user went: 2 for a kick, 0 for leaving and 1 for
  // quitting. Of these, the kick alone names a kicker; the others record "(null)".
  ASSERT_TRUE(PumpUntil({a, b}, [&] { return ra.Has("parted #room robert 2 out ann"); }));
  EXPECT_FALSE(b->InChannel("#room"));
  b->JoinChannel("#room", nullptr, &cb, &OnJoinResult, &rb, true);
  b->LeaveChannel("#room", "bye");
  ASSERT_TRUE(PumpUntil({a, b}, [&] { return ra.Has("parted #room robert 0 bye (null)"); }));
  b->JoinChannel("#room", nullptr, &cb, &OnJoinResult, &rb, true);
  // Counts by prefix: the first join was recorded as "joined #room bob", so the two matches are
  // the joins made since the nick change. Waiting for the second makes sure ann knows of robert
  // before he quits.
  ASSERT_TRUE(PumpUntil({a, b}, [&] { return ra.Count("joined #room robert") == 2; }));
  ChatClient::Disconnect(b);
  // From here ann is pumped alone, because the other client has been given up by Disconnect.
  ASSERT_TRUE(PumpUntil(a, [&] { return ra.Has("parted #room robert 1 Later! (null)"); }));
  EXPECT_EQ(a->FindChannel("#room")->UserCount(), 1u);
  ChatClient::Disconnect(a);
}

TEST_F(ChatServiceTest, EncipheredLoginWithTheUserFilledIn) {
  server.SetSecretKey("Kx7qZ2");
  // Set before Connect, since the challenges are handed out during the login. Both sides must hold
  // the same secret key for the lines after CRYPT to be readable.
  server.SetChallenges("abcdefghijklmnop", "ABCDEFGHIJKLMNOP");
  server.SetByteByByte(true);
  Recorder r;
  const ChatGlobalCallbacks g = Globals(r);
  ChatClient* c = ChatClient::Connect("127.0.0.1", server.Port(), "me", "user", "Real", "vorns", "Kx7qZ2", &g,
                                      nullptr, &FillUser, &OnConnect, &r, true);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->Socket().Ciphered());
  // Exact order: the user name is asked for before the login is reported as done.
  EXPECT_EQ(r.events, (std::vector<std::string>{"fill 127.0.0.1 user", "connect 1"}));
  const std::vector<std::string> lines = server.Lines();
  // Must be fatal: the next check forms lines.begin() + 4, which is undefined for a shorter list.
  ASSERT_GE(lines.size(), 4u);
  // USER waits for the USRIP exchange and carries the callback's "filled" rather than "user". The
  // server logs the lines after CRYPT as plain text, so it has deciphered them with the matching
  // key.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
            (std::vector<std::string>{"CRYPT des 1 vorns", "USRIP", "USER filled 127.0.0.1 127.0.0.1 :Real",
                                      "NICK me"}));
  const ChatChannelCallbacks cb = Channels(r);
  c->JoinChannel("#x", nullptr, &cb, &OnJoinResult, &r, true);
  EXPECT_TRUE(r.Has("join 1 0 #x"));
  ChatClient::Disconnect(c);
}

TEST_F(ChatServiceTest, LoginWithoutSecretKeySendsNoCrypt) {
  Recorder r;
  const ChatGlobalCallbacks g = Globals(r);
  ChatClient* c = ChatClient::Connect("127.0.0.1", server.Port(), "me", nullptr, "Real", "vorns", "", &g, nullptr,
                                      nullptr, &OnConnect, &r, true);
  ASSERT_NE(c, nullptr);
  // A null user leaves its field empty, hence the two spaces after USER.
  EXPECT_EQ(server.Lines().front(), "USER  127.0.0.1 127.0.0.1 :Real");
  EXPECT_FALSE(c->Socket().Ciphered());
  ChatClient::Disconnect(c);
}

TEST_F(ChatServiceTest, NickErrorsAndRetries) {
  Recorder rb;
  // Stays logged in throughout, as both collision cases below need the nick to be taken.
  ChatClient* bob = Login(server, "bob", rb);
  ASSERT_NE(bob, nullptr);
  Recorder r;
  const ChatGlobalCallbacks g = Globals(r);
  // "BOB" collides with "bob", so the server compares nicks without regard to case. With a
  // nick-error callback the login stays open for RetryNick.
  ChatClient* c = ChatClient::Connect("127.0.0.1", server.Port(), "BOB", "u", "R", nullptr, nullptr, &g,
                                      &OnNickError, nullptr, &OnConnect, &r, false);
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(PumpUntil(c, [&] { return r.Has("nickerror 0 BOB"); }));
  // A nick with a space is turned down by the client itself: the error comes at the next Think as
  // type 1 (type 0 was a taken nick), and the server's log must not show it.
  c->RetryNick("bad nick");
  c->Think();
  EXPECT_EQ(r.events.back(), "nickerror 1 bad nick");
  c->RetryNick("bob2");
  ASSERT_TRUE(PumpUntil(c, [&] { return c->IsConnected(); }));
  EXPECT_STREQ(c->GetNick(), "bob2");
  EXPECT_FALSE(Contains(server.Lines(), "NICK :bad nick"));
  ChatClient::Disconnect(c);

  // Without a nick-error callback the login fails at once.
  r.events.clear();
  c = ChatClient::Connect("127.0.0.1", server.Port(), "bob", "u", "R", nullptr, nullptr, &g, nullptr, nullptr,
                          &OnConnect, &r, false);
  ASSERT_NE(c, nullptr);
  // The failed client is still a valid object: it has stopped connecting, and has to be released
  // with Disconnect like any other.
  ASSERT_TRUE(PumpUntil(c, [&] { return !c->IsConnecting(); }));
  EXPECT_EQ(r.events, (std::vector<std::string>{"connect 0"}));
  ChatClient::Disconnect(c);
  // An invalid nick is never sent.
  r.events.clear();
  c = ChatClient::Connect("127.0.0.1", server.Port(), "9lives", "u", "R", nullptr, nullptr, &g, &OnNickError,
                          nullptr, &OnConnect, &r, false);
  ASSERT_NE(c, nullptr);
  // Taken before the first Think, so this is what Connect queued: USER goes out, but no NICK
  // follows for a nick that starts with a digit.
  EXPECT_EQ(Sent(c), "USER u 127.0.0.1 127.0.0.1 :R\r\n");
  c->Think();
  EXPECT_EQ(r.events, (std::vector<std::string>{"nickerror 1 9lives"}));
  ChatClient::Disconnect(c);
  // The server's letter case of the nick is taken at the welcome.
  server.SetSilent(true);
  c = ChatClient::Connect("127.0.0.1", server.Port(), "me", "u", "R", nullptr, nullptr, &g, nullptr, nullptr,
                          &OnConnect, &r, false);
  ASSERT_NE(c, nullptr);
  // With the server silent, this fed line is the only welcome the client can get, so the change
  // from "me" to "ME" must come from it.
  Feed(c, ":s 001 ME :Welcome\r\n");
  EXPECT_STREQ(c->GetNick(), "ME");
  ChatClient::Disconnect(c);
  ChatClient::Disconnect(bob);
}

TEST_F(ChatServiceTest, CryptRepliesCountOnceAndOnlyWithChallenges) {
  server.SetSilent(true);
  Recorder r;
  const ChatGlobalCallbacks g = Globals(r);
  ChatClient* c = ChatClient::Connect("127.0.0.1", server.Port(), "me", "u", "R", "vorns", "Kx7qZ2", &g, nullptr,
                                      nullptr, &OnConnect, &r, false);
  ASSERT_NE(c, nullptr);
  // USER and NICK are held back until the challenges arrive; only CRYPT goes out in plain text.
  EXPECT_EQ(Sent(c), "CRYPT des 1 vorns\r\n");
  // Empty challenges key nothing.
  Feed(c, ":s 705 * abc :\r\n:s 705 * : \r\n:s 705 *  x\r\n");
  EXPECT_FALSE(c->Socket().Ciphered());
  // An unusable 705 must not move the login on either, so no USRIP is queued.
  EXPECT_EQ(Sent(c), "");
  Feed(c, ":s 705 * abcdefghijklmnop ABCDEFGHIJKLMNOP\r\n");
  EXPECT_TRUE(c->Socket().Ciphered());
  const std::string usrip = Sent(c);
  EXPECT_EQ(usrip, std::string("\x2B\xF2\x88\x6D\xF9\xA3\x90", 7));
  // Later bytes are deciphered before framing; a second 705 changes nothing.
  const std::string key = "Kx7qZ2";
  std::string p1 = "abcdefghijklmnop", p2 = "ABCDEFGHIJKLMNOP";
  // Each challenge is XORed with the secret key, which repeats every 6 characters: i = 6 wraps to
  // key[0], and i = 15, the last, uses key[3].
  for (size_t i = 0; i < p1.size(); ++i) p1[i] = char(p1[i] ^ key[i % 6]), p2[i] = char(p2[i] ^ key[i % 6]);
  // One cipher for each direction, as each keeps its own position in its stream: the second
  // challenge keys what the server sends, the first what the client sends. Both start from the
  // beginning, because nothing was enciphered until the first 705 had been read.
  ChatCipher serverSide, mirror;
  serverSide.Init(reinterpret_cast<const uint8_t*>(p2.data()), p2.size());
  mirror.Init(reinterpret_cast<const uint8_t*>(p1.data()), p1.size());
  // The PING after the repeated 705 is the probe: if the client keyed itself again, its stream
  // would restart or another USRIP would be queued, and the bytes compared below would differ.
  std::string in = ":s 705 * abcdefghijklmnop ABCDEFGHIJKLMNOP\r\nPING :x\r\n";
  serverSide.Apply(reinterpret_cast<uint8_t*>(in.data()), in.size());
  Feed(c, in);
  // The mirror must also run over the USRIP line already taken, to bring its stream to the right
  // position. Those are 5 characters plus CR and LF, so the comparison starts at offset 7.
  std::string want = "USRIP\r\nPONG :x\r\n";
  mirror.Apply(reinterpret_cast<uint8_t*>(want.data()), want.size());
  EXPECT_EQ(Sent(c), want.substr(7));
  ChatClient::Disconnect(c);

  // Without a secret key no CRYPT goes, and a 705 is ignored.
  c = ChatClient::Connect("127.0.0.1", server.Port(), "me", "u", "R", "vorns", nullptr, &g, nullptr, nullptr,
                          &OnConnect, &r, false);
  ASSERT_NE(c, nullptr);
  // With no cipher to wait for, both login lines are queued at once.
  EXPECT_EQ(Sent(c), "USER u 127.0.0.1 127.0.0.1 :R\r\nNICK me\r\n");
  Feed(c, ":s 705 * abc def\r\n");
  EXPECT_FALSE(c->Socket().Ciphered());
  EXPECT_EQ(Sent(c), "");
  ChatClient::Disconnect(c);
}

TEST_F(ChatServiceTest, ABlockingLoginToASilentServerEndsByItsLimit) {
  server.SetSilent(true);
  ChatClient::SetBlockingLoginLimit(300);
  Recorder r;
  const ChatGlobalCallbacks g = Globals(r);
  const auto start = std::chrono::steady_clock::now();
  ChatClient* c = ChatClient::Connect("127.0.0.1", server.Port(), "me", "u", "R", nullptr, nullptr, &g, nullptr,
                                      nullptr, &OnConnect, &r, true);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(c, nullptr);
  // The limit is counted on the platform's millisecond clock, which may tick
  // just before this finer one: a millisecond's grace.
  EXPECT_GE(took, std::chrono::milliseconds(299));
  // Far above the 300 ms limit, so a slow machine passes while a login that ignores the limit is
  // caught.
  EXPECT_LT(took, std::chrono::milliseconds(5000));
  // Nobody listening: null at once.
  services::ChatService closed;
  // Starting and stopping a server yields a port number that was valid a moment ago and now has no
  // listener.
  ASSERT_TRUE(closed.Start(0));
  const uint16_t port = closed.Port();
  closed.Stop();
  EXPECT_EQ(ChatClient::Connect("127.0.0.1", port, "me", "u", "R", nullptr, nullptr, &g, nullptr, nullptr,
                                &OnConnect, &r, true),
            nullptr);
}

TEST_F(ChatServiceTest, TheServerRefusesJoins) {
  // The server's 474 must reach the join callback as result 4.
  server.SetJoinRefusal("#banned", 474);
  Recorder ra, rb;
  ChatClient* a = Login(server, "ann", ra);
  ChatClient* b = Login(server, "bob", rb);
  ASSERT_TRUE(a && b);
  // Login has already recorded "connect 1" in each; the exact comparisons below need empty lists.
  ra.events.clear(), rb.events.clear();
  // Null channel callbacks keep channel events out of the recorders, so only join results are
  // listed.
  a->JoinChannel("#banned", nullptr, nullptr, &OnJoinResult, &ra, true);
  a->JoinChannel("nohash", nullptr, nullptr, &OnJoinResult, &ra, true);
  EXPECT_EQ(ra.events, (std::vector<std::string>{"join 0 4 #banned", "join 0 8 nohash"}));
  a->JoinChannel("#locked", nullptr, nullptr, &OnJoinResult, &ra, true);
  a->SetChannelPassword("#locked", true, "sesame");
  // strcmp needs a non-null password, and GetChannelPassword gives null for a channel the client
  // is not in (checked at the end), so this relies on the join above having succeeded.
  ASSERT_TRUE(PumpUntil(a, [&] { return std::strcmp(a->GetChannelPassword("#locked"), "sesame") == 0; }));
  b->JoinChannel("#locked", "wrong", nullptr, &OnJoinResult, &rb, true);
  // Leaving after a refused join adds no event: the list checked below holds just the two join
  // results.
  b->LeaveChannel("#locked", nullptr);
  b->JoinChannel("#locked", "sesame", nullptr, &OnJoinResult, &rb, true);
  EXPECT_EQ(rb.events, (std::vector<std::string>{"join 0 5 #locked", "join 1 0 #locked"}));
  EXPECT_STREQ(b->GetChannelPassword("#locked"), "sesame");
  a->SetChannelLimit("#locked", 2);
  // Once bob sees the limit, the server has applied it. Ann and bob then fill the channel (2 of
  // 2), so carl is refused with result 2 although his password is right.
  ASSERT_TRUE(PumpUntil({a, b}, [&] {
    ChatChannelMode m;
    return b->GetChannelMode("#locked", m) && m.limit == 2;
  }));
  Recorder rc;
  ChatClient* c = Login(server, "carl", rc);
  ASSERT_NE(c, nullptr);
  c->JoinChannel("#locked", "sesame", nullptr, &OnJoinResult, &rc, true);
  // Only the last event is checked, since carl's list still begins with his login.
  EXPECT_EQ(rc.events.back(), "join 0 2 #locked");
  // Leaving forgets the channel and its password.
  b->LeaveChannel("#locked", nullptr);
  EXPECT_EQ(b->GetChannelPassword("#locked"), nullptr);
  ChatClient::Disconnect(c);
  ChatClient::Disconnect(b);
  ChatClient::Disconnect(a);
}

TEST_F(ChatServiceTest, BroadcastKeysAndKeyQueries) {
  Recorder ra, rb;
  ChatClient* a = Login(server, "ann", ra);
  ChatClient* b = Login(server, "bob", rb);
  ASSERT_TRUE(a && b);
  const ChatChannelCallbacks ca = Channels(ra), cb = Channels(rb);
  a->JoinChannel("#k", nullptr, &ca, &OnJoinResult, &ra, true);
  b->JoinChannel("#k", nullptr, &cb, &OnJoinResult, &rb, true);
  const char* keys[] = {"b_flags", "level"};
  const char* values[] = {"r", "7"};
  // Of the two keys, the wait below looks for b_flags alone, the one announced to the channel;
  // level is read back by query.
  b->SetChannelKeys("#k", "bob", 2, keys, values);
  const char* chanKeys[] = {"b_map"};
  const char* chanValues[] = {"m1"};
  a->SetChannelKeys("#k", nullptr, 1, chanKeys, chanValues);
  ASSERT_TRUE(PumpUntil({a, b}, [&] { return ra.Has("bkey #k bob b_flags r") && ra.Has("bkey #k (null) b_map m1"); }));
  ra.events.clear();
  const char* ask[] = {"level", "b_*"};
  a->GetChannelKeys("#k", "*", 2, ask, &OnChannelKeys, &ra, true);
  // Found keys follow the order asked, with b_* expanded in place. Ann has neither, so level comes
  // back empty ("level=") and the pattern adds nothing. The closing line has a null nick and no
  // value array, which is why it shows "level" without "=".
  EXPECT_EQ(ra.events, (std::vector<std::string>{"chankeys 1 #k ann 1 level=", "chankeys 1 #k bob 2 level=7 b_flags=r",
                                                  "chankeys 1 #k (null) 1 level"}));
  ra.events.clear();
  // A null nick asks for the channel's own keys, and a count of 0 for all of them.
  a->GetChannelKeys("#k", nullptr, 0, nullptr, &OnChannelKeys, &ra, true);
  EXPECT_EQ(ra.events, (std::vector<std::string>{"chankeys 1 #k (null) 1 b_map=m1"}));
  server.SetUserKey("bob", "rank", "3");
  ra.events.clear();
  const char* rank[] = {"rank"};
  a->GetUserKeys("bob", 1, rank, &OnUserKeys, &ra, true);
  EXPECT_EQ(ra.events, (std::vector<std::string>{"userkeys 1 bob 1 rank=3"}));
  // An unsolicited reply finds no request and changes nothing.
  server.SendTo("ann", ":s 704 ann #nowhere 123 :\\a\\b");
  server.SendTo("ann", ":s 366 ann #nowhere :End");
  a->Think();
  ChatClient::Disconnect(b);
  ChatClient::Disconnect(a);
}

}  // namespace
