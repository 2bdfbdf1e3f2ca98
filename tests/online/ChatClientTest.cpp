/*
 * Checks a chat client and its parts by exact bytes sent and exact callbacks received. The first
 * tests run the line parser, the cipher, the socket's line framing and the nick rules without any
 * connection. The rest share a fixture that logs a client in to a local server, silences it and
 * then hands the client server lines as text. Callbacks are written as strings into one Recorder,
 * and Sent returns the bytes sent since it was last called, so tests clear the events and drain
 * Sent between steps. Callbacks generally arrive during a Think, which makes the order of feeding,
 * thinking and checking part of what is tested.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "online/ChatCipher.h"
#include "online/ChatMessage.h"
#include "online/ChatSocket.h"
#include "tests/online/ChatTestSupport.h"

namespace {

using namespace chattest;

// Keeps an absent field apart from an empty one, so a mix-up of the two shows in the comparison.
std::string Opt(const std::optional<std::string>& t) { return t ? *t : "(null)"; }

// Bytes as though read, without a Think.
void Push(ChatClient* c, const std::string& bytes) {
  c->Socket().Receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(ChatMessageTest, LinesAreTakenApart) {
  struct Case {
    const char* line;
    const char* prefix;  // nick|user|host
    const char* command;
    // Absent when the first parameter is itself the colon-led text: "PING :abc" has none, while
    // its rest is ":abc".
    const char* firstParam;
    // The raw tail after firstParam, with its colon and inner spaces kept. Only the spaces in
    // front of it are dropped, as in "MODE  #c   +ol bob 5", which leaves "+ol bob 5".
    const char* rest;
    // The same text split at runs of spaces. A colon opens the trailing text only at the start of
    // a word: "a:b c" gives "a:b" and "c", while ":hello world" stays one parameter. A lone colon
    // gives one empty parameter, not none.
    std::vector<std::string> params;
  } cases[] = {
      {"PRIVMSG #x :hello world", "(null)|(null)|(null)", "PRIVMSG", "#x", ":hello world", {"#x", "hello world"}},
      {":bob!u@h JOIN #c", "bob|u|h", "JOIN", "#c", "(null)", {"#c"}},
      {":bob JOIN #c", "bob|(null)|(null)", "JOIN", "#c", "(null)", {"#c"}},
      {":!@h QUIT :bye", "(null)|(null)|h", "QUIT", "(null)", ":bye", {"bye"}},
      {":bob!u@ NICK :zed", "bob|u|(null)", "NICK", "(null)", ":zed", {"zed"}},
      {"PING :abc", "(null)|(null)|(null)", "PING", "(null)", ":abc", {"abc"}},
      {"PRIVMSG #x :", "(null)|(null)|(null)", "PRIVMSG", "#x", ":", {"#x", ""}},
      {"TOPIC :", "(null)|(null)|(null)", "TOPIC", "(null)", ":", {""}},
      {"MODE  #c   +ol bob 5", "(null)|(null)|(null)", "MODE", "#c", "+ol bob 5", {"#c", "+ol", "bob", "5"}},
      {":s 353 me = #c :@a +b c", "s|(null)|(null)", "353", "me", "= #c :@a +b c", {"me", "=", "#c", "@a +b c"}},
      {"\r\nUSRIP", "(null)|(null)|(null)", "USRIP", "(null)", "(null)", {}},
      {":s 705 * a:b c", "s|(null)|(null)", "705", "*", "a:b c", {"*", "a:b", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ChatMessage m;
    ASSERT_TRUE(m.Parse(c.line, std::strlen(c.line)));
    EXPECT_EQ(Opt(m.prefixNick) + "|" + Opt(m.prefixUser) + "|" + Opt(m.prefixHost), c.prefix);
    EXPECT_EQ(m.command, c.command);
    EXPECT_EQ(Opt(m.firstParam), c.firstParam);
    EXPECT_EQ(Opt(m.rest), c.rest);
    EXPECT_EQ(m.params, c.params);
  }
  ChatMessage m;
  // Leading line ends are skipped, as in the USRIP case above, so here no command remains and
  // Parse has to say so.
  EXPECT_FALSE(m.Parse("\r\n\r\n", 4));
}

TEST(ChatCipherTest, KnownStreams) {
  const std::string key = "Kx7qZ2";
  std::string p1 = "abcdefghijklmnop", p2 = "ABCDEFGHIJKLMNOP";
  // The 6-byte key repeats over the 16 bytes, so byte 6 is mixed with key[0] again. Both sides are
  // seeded from the same key but different text, which gives two different streams.
  for (size_t i = 0; i < p1.size(); ++i) p1[i] = char(p1[i] ^ key[i % key.size()]);
  for (size_t i = 0; i < p2.size(); ++i) p2[i] = char(p2[i] ^ key[i % key.size()]);
  ChatCipher send, receive;
  ASSERT_TRUE(send.Init(reinterpret_cast<const uint8_t*>(p1.data()), p1.size()));
  ASSERT_TRUE(receive.Init(reinterpret_cast<const uint8_t*>(p2.data()), p2.size()));
  uint8_t out[] = {'U', 'S', 'R', 'I', 'P', '\r', '\n'};
  // Apply works in place and covers the CR LF too, so a receiver can look for line ends only after
  // deciphering.
  send.Apply(out, sizeof out);
  const uint8_t wantOut[] = {0x2B, 0xF2, 0x88, 0x6D, 0xF9, 0xA3, 0x90};
  EXPECT_EQ(0, std::memcmp(out, wantOut, sizeof out));
  uint8_t in[] = {0x36, 0x73, 0x50, 0x7C, 0x70, 0x80, 0xE4, 0x88, 0xC9};
  receive.Apply(in, sizeof in);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(in), sizeof in), "PING :x\r\n");
  // Nothing to key with: refused rather than divided by.
  EXPECT_FALSE(send.Init(reinterpret_cast<const uint8_t*>(""), 0));
}

// Feeds one byte per read, so every line and every CR LF pair is split between reads. Blank lines
// yield nothing, trailing spaces are cut, and a lone LF or a lone CR ends a line as well as the
// pair does.
TEST(ChatSocketTest, LinesAreFramedAcrossReads) {
  ChatSocket s;
  const std::string bytes = "\r\n\r\nPING :x  \r\nNOTICE a :b\nUTM a\r";
  std::string line;
  std::vector<std::string> lines;
  for (char c : bytes) {
    s.Receive(reinterpret_cast<const uint8_t*>(&c), 1);
    while (s.NextLine(line)) lines.push_back(line);
  }
  // The 0 byte ends its line: the rest after it is a line of its own.
  const std::string withZero("UTM a\0rest\r\n", 12);
  // The string was built with its length of 12, since a plain literal would stop at the 0 byte and
  // lose "rest".
  for (char c : withZero) {
    s.Receive(reinterpret_cast<const uint8_t*>(&c), 1);
    while (s.NextLine(line)) lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"PING :x", "NOTICE a :b", "UTM a", "UTM a", "rest"}));
  // Framing needs no connection: Receive left the state as it was.
  EXPECT_EQ(s.State(), ChatSocket::kNotConnected);
  // A line without end past the bound closes the connection.
  const std::string endless(ChatSocket::kMaxLine + 1, 'x');
  s.Receive(reinterpret_cast<const uint8_t*>(endless.data()), endless.size());
  EXPECT_FALSE(s.NextLine(line));
  EXPECT_EQ(s.State(), ChatSocket::kClosed);
}

// An unusable character becomes an underscore, and a leading digit or dash is kept behind an added
// one: "9lives" turns into "_9lives". Empty input stays empty, and is therefore the one result
// that is still not a valid nick.
TEST(ChatClientTest, NickRules) {
  struct Case {
    const char* nick;
    bool valid;
    const char* fixed;
  } cases[] = {
      {"bob", true, "bob"},         {"[x]\\`_^{|}-9", true, "[x]\\`_^{|}-9"},
      {"9lives", false, "_9lives"}, {"-dash", false, "_-dash"},
      {"two words", false, "two_words"}, {"", false, ""},
      {"a.b!c", false, "a_b_c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nick);
    EXPECT_EQ(ChatClient::IsValidNick(c.nick), c.valid);
    char out[64];
    ChatClient::FixNick(c.nick, out, sizeof out);
    EXPECT_STREQ(out, c.fixed);
    if (*c.nick) {
      EXPECT_TRUE(ChatClient::IsValidNick(out));
    }
  }
  // The size counts the terminator, and the added underscore takes room as well: 4 bytes hold
  // "_9a" and the 0.
  char small[4];
  ChatClient::FixNick("9abcdef", small, sizeof small);
  EXPECT_STREQ(small, "_9a");
}

// A client logged in to a stand-in that then stays silent: the tests feed the
// server's lines themselves.
class ChatClientFedTest : public ::testing::Test {
 protected:
  services::ChatService server;
  Recorder r;
  // Owned by the fixture until Disconnect. A test that disconnects by itself must set this to
  // null, or TearDown would disconnect a freed client.
  ChatClient* c = nullptr;

  void SetUp() override {
    ASSERT_TRUE(server.Start(0));
    c = Login(server, "me", r);
    ASSERT_NE(c, nullptr);
    // Only after the login, which needs the server's answers.
    server.SetSilent(true);
    // Drops the bytes left from the login, so a test's first Sent shows its own commands only.
    Sent(c);
    r.events.clear();
  }
  void TearDown() override {
    if (c) ChatClient::Disconnect(c);
    // The tick source is set on the class, not on one client, so a manual clock left in place
    // would carry over into the next test.
    ChatClient::SetTickSource(nullptr);
  }
  // Joins the channel with the names given in its 353 reply.
  int32_t Join(const std::string& channel, const std::string& names, const char* password = "pw") {
    const ChatChannelCallbacks cb = Channels(r);
    const int32_t id = c->JoinChannel(channel.c_str(), password, &cb, &OnJoinResult, &r, false);
    // The own JOIN, the name list and the end of the list together complete the request, so the
    // returned id is no longer pending.
    Feed(c, ":me!user@127.0.0.1 JOIN " + channel + "\r\n:s 353 me = " + channel + " :" + names + "\r\n:s 366 me " +
                channel + " :End\r\n");
    // Takes away the JOIN and the MODE query that follows the own join.
    Sent(c);
    return id;
  }
};

TEST_F(ChatClientFedTest, CommandsLeaveByteForByte) {
  // The backslash separates keys on the wire, so GETKEY sends the one inside the second key as a
  // slash. The empty third key adds nothing to that line.
  const char* keys3[] = {"a", "b\\c", ""};
  // A null value is sent as empty text, which leaves the SETCKEY line ending in a bare backslash.
  const char* values2[] = {"1", nullptr};
  // The broadcast key is given first but must leave last: the line ends in "\x\b_*".
  const char* broadcast[] = {"b_*", "x"};
  // The rows run in order on one client and build on each other. The second "quiet" sends nothing
  // because the first already set it, and the three key queries carry the ids 000, 001 and 002.
  // Moving or adding a row can change what later ones expect.
  struct Row {
    const char* what;
    std::function<void()> call;
    // Empty means the call must send nothing at all.
    std::string want;
  } rows[] = {
      {"raw", [&] { c->SendRaw("WHOIS x"); }, "WHOIS x\r\n"},
      {"join", [&] { c->JoinChannel("#c", nullptr, nullptr, nullptr, nullptr, false); }, "JOIN #c \r\n"},
      {"join with password", [&] { c->JoinChannel("#d", "pw", nullptr, nullptr, nullptr, false); }, "JOIN #d pw\r\n"},
      {"part", [&] { c->LeaveChannel("#c", nullptr); }, "PART #c :\r\n"},
      {"message", [&] { c->SendChannelMessage("#c", "hi there", 0); }, "PRIVMSG #c :hi there\r\n"},
      {"action", [&] { c->SendChannelMessage("#c", "waves", 1); }, "PRIVMSG #c :\001ACTION waves\001\r\n"},
      {"notice", [&] { c->SendUserMessage("bob", "n", 2); }, "NOTICE bob :n\r\n"},
      {"utm", [&] { c->SendUserMessage("bob", "u", 3); }, "UTM bob :u\r\n"},
      {"atm", [&] { c->SendChannelMessage("#c", "a", 4); }, "ATM #c :a\r\n"},
      {"type 5", [&] { c->SendChannelMessage("#c", "a", 5); }, ""},
      {"empty text", [&] { c->SendUserMessage("bob", "", 0); }, ""},
      {"topic", [&] { c->SetTopic("#c", nullptr); }, "TOPIC #c :\r\n"},
      {"password on", [&] { c->SetChannelPassword("#c", true, "k"); }, "MODE #c +k k\r\n"},
      {"password off", [&] { c->SetChannelPassword("#c", false, "k"); }, "MODE #c -k k\r\n"},
      {"limit", [&] { c->SetChannelLimit("#c", 8); }, "MODE #c +l 8\r\n"},
      {"no limit", [&] { c->SetChannelLimit("#c", 0); }, "MODE #c -l\r\n"},
      {"names", [&] { c->ListChannelUsers("#e", nullptr, nullptr, false); }, "NAMES #e\r\n"},
      {"who", [&] { c->QueryUser("bob", nullptr, nullptr, false); }, "WHO bob\r\n"},
      {"kick", [&] { c->KickUser("#c", "bob", "out"); }, "KICK #c bob :out\r\n"},
      {"quiet", [&] { c->SetQuiet(true); }, "MODE me +q\r\n"},
      {"quiet again", [&] { c->SetQuiet(true); }, ""},
      {"quiet off", [&] { c->SetQuiet(false); }, "MODE me -q\r\n"},
      {"retry nick once logged in", [&] { c->RetryNick("other"); }, ""},
      {"mode query after the own join", [&] { Feed(c, ":me!u@h JOIN #d\r\n"); }, "MODE #d\r\n"},
      {"getkey", [&] { c->GetUserKeys(nullptr, 3, keys3, nullptr, nullptr, false); }, "GETKEY me 000 0 :\\a\\b/c\r\n"},
      {"setckey", [&] { c->SetChannelKeys("#c", "bob", 2, keys3, values2); }, "SETCKEY #c bob :\\a\\1\\b\\c\\\r\n"},
      {"setchankey", [&] { c->SetChannelKeys("#c", "", 1, keys3, values2); }, "SETCHANKEY #c :\\a\\1\r\n"},
      {"getckey b_* last", [&] { c->GetChannelKeys("#c", "*", 2, broadcast, nullptr, nullptr, false); },
       "GETCKEY #c * 001 0 :\\x\\b_*\r\n"},
      {"getchankey all", [&] { c->GetChannelKeys("#c", nullptr, 0, nullptr, nullptr, nullptr, false); },
       "GETCHANKEY #c 002 0 :*\r\n"},
      {"cut at CR or LF", [&] { c->SendChannelMessage("#c\r\nQUIT", "hi\r\nQUIT :x", 0); }, "PRIVMSG #c :hi\r\n"},
      {"raw cut", [&] { c->SendRaw(std::string("A\0B", 3).c_str()); }, "A\r\n"},
      {"nick cut", [&] { c->KickUser("#c", "bob\nQUIT", "r\rx"); }, "KICK #c bob :r\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.call();
    EXPECT_EQ(Sent(c), row.want);
  }
}

TEST_F(ChatClientFedTest, KeyQueryIdsAndLineLimits) {
  // Key queries are numbered with three digits. These calls use up 000 to 999, so the next one
  // starts again at 000.
  for (int i = 0; i < 1000; ++i) c->GetUserKeys("bob", 0, nullptr, nullptr, nullptr, false);
  const std::string all = Sent(c);
  EXPECT_EQ(all.substr(0, 21), "GETKEY bob 000 0 :\r\nG");
  EXPECT_NE(all.find("GETKEY bob 999 0 :\r\n"), std::string::npos);
  c->GetUserKeys("bob", 0, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(Sent(c), "GETKEY bob 000 0 :\r\n");

  // GETKEY: a key that would make the line 512 or longer sends nothing.
  const std::string head = "GETKEY bob 001 0 :";
  // The head is 18 characters and the backslash one more. With 492 k's the line is 511 long and
  // still goes; with 493 it reaches 512. CR LF is not counted.
  const std::string fits(511 - head.size() - 1, 'k'), tooLong(512 - head.size() - 1, 'k');
  const char* one[] = {fits.c_str()};
  c->GetUserKeys("bob", 1, one, nullptr, nullptr, false);
  EXPECT_EQ(Sent(c), head + "\\" + fits + "\r\n");
  // The short key is dropped along with the long one: GETKEY sends all its keys or no line.
  const char* two[] = {"a", tooLong.c_str()};
  const int32_t dropped = c->GetUserKeys("bob", 2, two, nullptr, nullptr, false);
  EXPECT_EQ(Sent(c), "");
  // The request exists although nothing was sent, and it has used up id 002, which is why the next
  // query carries 003.
  EXPECT_TRUE(c->IsRequestPending(dropped));
  // GETCKEY: such a key is skipped and the others still go.
  const std::string big(600, 'k');
  const char* three[] = {"a", big.c_str(), "b"};
  c->GetChannelKeys("#c", "bob", 3, three, nullptr, nullptr, false);
  EXPECT_EQ(Sent(c), "GETCKEY #c bob 003 0 :\\a\\b\r\n");
}

TEST_F(ChatClientFedTest, PingAndNickRenames) {
  // Commands are matched without regard to case.
  Feed(c, "PING :abc\r\nping :x\r\n");
  EXPECT_EQ(Sent(c), "PONG :abc\r\nPONG :x\r\n");
  Join("#c", "@me bob ann");
  // Three users become two: bob turns into zed, then ann takes the same nick and replaces him.
  Feed(c, ":bob!u@h NICK :zed\r\n:ann!u@h NICK :zed\r\n");
  const ChatChannel* ch = c->FindChannel("#c");
  ASSERT_NE(ch, nullptr);
  EXPECT_EQ(c->FindChannel("#c")->UserCount(), 2u);
  // The record moved with its nick: found by the new one, and the rename onto
  // a taken nick replaced that user.
  EXPECT_EQ(ch->FindUser("bob"), nullptr);
  EXPECT_EQ(ch->FindUser("ann"), nullptr);
  // Nicks are looked up without regard to case, since the stored one is "zed".
  EXPECT_NE(ch->FindUser("ZED"), nullptr);
  EXPECT_TRUE(r.Has("nick #c bob zed"));
  Feed(c, ":me!user@h NICK :Me2\r\n");
  EXPECT_STREQ(c->GetNick(), "Me2");
}

TEST_F(ChatClientFedTest, ChannelEvents) {
  const int32_t id = Join("#c", "@me bob +ann");
  EXPECT_TRUE(r.Has("join 1 0 #c"));
  EXPECT_TRUE(c->IsChannelJoined("#c"));
  EXPECT_STREQ(c->GetChannelPassword("#c"), "pw");
  EXPECT_FALSE(c->IsRequestPending(id));
  EXPECT_EQ(Sent(c), "");  // the MODE query went with the JOIN's Think
  r.events.clear();
  // The whole batch goes through one Feed, so the order of the events below is the order of the
  // lines.
  Feed(c,
       ":@carl!cu@ch JOIN #c\r\n"
       ":bob!u@h PRIVMSG #c :\001ACTION waves\001\r\n"
       ":bob!u@h PRIVMSG #c :\001PING 1\001\r\n"
       ":bob!u@h PRIVMSG #c :\001VERSION\001\r\n"
       ":bob!u@h PRIVMSG me :psst\r\n"
       ":bob!u@h MODE #c +o-v bob ann\r\n"
       ":s 324 me #c +l\r\n"
       ":bob!u@h MODE #c -l+k key\r\n"
       ":bob!u@h TOPIC #c :new topic\r\n"
       ":s 331 me #c :No topic\r\n"
       ":bob!u@h INVITE me #other\r\n"
       ":ann!u@h PART #c :bye\r\n"
       ":bob!u@h KICK #c carl :out\r\n"
       ":x!u@h QUIT :gone\r\n"
       "KILL bob :killed\r\n");
  // In joined and usermode events the number is the user's mode: 2 for an operator, 0 for none. In
  // parted events it tells how the user left: 0 for PART, 2 for KICK, 3 for KILL. The PING inside
  // a channel message and the QUIT of x, who is not in #c, leave no event.
  const std::vector<std::string> want = {
      "joined #c carl 2",
      "updated #c",
      "message #c bob waves 1",
      "message #c bob \001VERSION 0",
      "private bob psst 0",
      "usermode #c bob 2",
      "usermode #c ann 0",
      "mode #c i0 p0 s0 m0 n0 t0 l0",
      "topic #c new topic",
      "topic #c ",
      "invited #other bob",
      "parted #c ann 0 bye (null)",
      "updated #c",
      "parted #c carl 2 out bob",
      "updated #c",
      "parted #c bob 3 killed (null)",
      "updated #c",
  };
  EXPECT_EQ(r.events, want);
  // The stored topic stays after 331; -l then +k with one argument: l takes it.
  EXPECT_STREQ(c->GetChannelTopic("#c"), "new topic");
  EXPECT_STREQ(c->GetChannelPassword("#c"), "");
  const ChatChannel* ch = c->FindChannel("#c");
  EXPECT_TRUE(ch->FindUser("carl") == nullptr);
  EXPECT_EQ(ch->UserCount(), 1u);  // me
  r.events.clear();
  // The own KICK: the kicked callback, then nothing more of the channel.
  Feed(c, ":bob!u@h KICK #c me :out\r\n:bob!u@h TOPIC #c :late\r\n");
  // The kick removes the channel at once, so the TOPIC in the same batch finds nothing to report
  // on.
  EXPECT_EQ(r.events, (std::vector<std::string>{"kicked #c bob out"}));
  EXPECT_FALSE(c->InChannel("#c"));
}

TEST_F(ChatClientFedTest, HeldEventsAndRequestDelivery) {
  ChatChannelCallbacks cb = Channels(r);
  c->JoinChannel("#c", nullptr, &cb, &OnJoinResult, &r, false);
  // Events queued before the join result wait for the next Think; the
  // join result itself is never held back.
  Feed(c,
       ":me!u@h JOIN #c\r\n:s 332 me #c :hello\r\n:s 324 me #c +nt\r\n:s 353 me = #c :me\r\n:s 366 me #c :End\r\n"
       ":bob!u@h TOPIC #c :after\r\n");
  // The first topic and the modes came before the end of the name list, so they are held. The
  // later TOPIC is not, and therefore overtakes "hello".
  EXPECT_EQ(r.events, (std::vector<std::string>{"join 1 0 #c", "topic #c after"}));
  c->Think();
  EXPECT_EQ(r.events, (std::vector<std::string>{"join 1 0 #c", "topic #c after", "topic #c hello",
                                                 "mode #c i0 p0 s0 m0 n1 t1 l0"}));
  // Think with a request id delivers only that request's callback.
  r.events.clear();
  // Push does not think, so this message is still undelivered when the request's answer comes in
  // behind it.
  Push(c, ":bob!u@h PRIVMSG me :first\r\n");
  const int32_t who = c->QueryUser("nobody", &OnWho, &r, false);
  Push(c, ":s 315 me nobody :End\r\n");
  c->Think(who);
  EXPECT_EQ(r.events, (std::vector<std::string>{"who 0 nobody (null) (null)"}));
  // The message was kept, not dropped, and a plain Think delivers it.
  c->Think();
  EXPECT_EQ(r.events.back(), "private bob first 0");
}

TEST_F(ChatClientFedTest, RepliesAnswerRequests) {
  Join("#c", "@me bob");
  r.events.clear();
  // WHO: one callback for an answer, one failure for an unknown nick.
  c->QueryUser("bob", &OnWho, &r, false);
  c->QueryUser("ghost", &OnWho, &r, false);
  // For bob the 352 is the answer and the 315 after it only closes the request. For ghost the 315
  // comes alone, which means failure.
  Feed(c, ":s 352 me #c bu bob.host s bob H :0 Bob\r\n:s 315 me bob :End\r\n:s 315 me ghost :End\r\n");
  EXPECT_EQ(r.events, (std::vector<std::string>{"who 1 bob bu bob.host", "who 0 ghost (null) (null)"}));
  // Known with user and address now: answered at once, nothing sent.
  r.events.clear();
  Sent(c);
  // The 352 above also filled in bob's user and address in the channel's user list, and this query
  // is answered from there.
  c->QueryUser("bob", &OnWho, &r, false);
  c->Think();
  EXPECT_EQ(Sent(c), "");
  EXPECT_EQ(r.events, (std::vector<std::string>{"who 1 bob bu bob.host"}));

  // GETKEY to a channel: one callback per user, then one with a null nick.
  r.events.clear();
  const char* keys[] = {"a", "b"};
  c->GetUserKeys("#c", 2, keys, &OnUserKeys, &r, false);
  // Values belong to the keys by position. Bob sends one value for two keys, so b is reported as
  // empty. The 701 gives the closing callback, with the keys but no values.
  Feed(c, ":s 700 me me 000 :\\1\\2\r\n:s 700 me bob 000 :\\x\r\n:s 701 me #c 000 :End\r\n");
  EXPECT_EQ(r.events, (std::vector<std::string>{"userkeys 1 me 2 a=1 b=2", "userkeys 1 bob 2 a=x b=",
                                                 "userkeys 1 (null) 2 a b"}));
  // 403 ends a channel GETKEY as failed.
  r.events.clear();
  c->GetUserKeys("#gone", 1, keys, &OnUserKeys, &r, false);
  // A 403 carries no query id, so the request is found by the channel name.
  Feed(c, ":s 403 me #gone :No such channel\r\n");
  EXPECT_EQ(r.events, (std::vector<std::string>{"userkeys 0 (null) 0"}));

  // GETCKEY for every user with every broadcast key, GETCHANKEY of all keys.
  r.events.clear();
  const char* ckeys[] = {"a", "b_*"};
  c->GetChannelKeys("#c", "*", 2, ckeys, &OnChannelKeys, &r, false);
  c->GetChannelKeys("#c", nullptr, 0, nullptr, &OnChannelKeys, &r, false);
  // The ids go on from the two queries above, hence 002 and 003. Bob's line holds the value of a
  // by position, then b_x as a key and value pair, since the client cannot know which keys "b_*"
  // matched. The 704 answers a query for all keys and is made of pairs throughout.
  Feed(c,
       ":s 702 me #c bob 002 :\\1\\b_x\\2\r\n:s 702 me #c me 002 :\r\n:s 703 me #c 002 :End\r\n"
       ":s 704 me #c 003 :\\k\\v\\k2\\v2\r\n");
  EXPECT_EQ(r.events, (std::vector<std::string>{"chankeys 1 #c bob 2 a=1 b_x=2", "chankeys 1 #c me 1 a=(null)",
                                                 "chankeys 1 #c (null) 1 a",
                                                 "chankeys 1 #c (null) 2 k=v k2=v2"}));
  // Broadcast keys of users and of the channel.
  r.events.clear();
  // BCAST stands where an id would be: no request is answered, and each pair becomes an event of
  // its own. Without a user, as in the 704, the nick is null.
  Feed(c, ":s 702 me #c bob BCAST :\\b_flags\\rx\\b_team\\2\r\n:s 704 me #c BCAST :\\b_map\\m1\r\n");
  EXPECT_EQ(r.events, (std::vector<std::string>{"bkey #c bob b_flags rx", "bkey #c bob b_team 2",
                                                 "bkey #c (null) b_map m1"}));
  // NAMES of a channel in the table: answered at once from the table.
  r.events.clear();
  c->ListChannelUsers("#c", &OnNames, &r, false);
  // No Think comes before this check, so the callback ran inside ListChannelUsers.
  EXPECT_EQ(r.events, (std::vector<std::string>{"names 1 #c 2 bob:0 me:2"}));
  // Join failures.
  r.events.clear();
  // Each numeric ends the request with its own result, which lets the loop join #f again. Result 7
  // is not among them; it is what a join that times out reports.
  const struct {
    const char* numeric;
    int32_t result;
  } failures[] = {{"403", 1}, {"471", 2}, {"473", 3}, {"474", 4}, {"475", 5}, {"405", 6}, {"476", 8}};
  for (const auto& f : failures) {
    c->JoinChannel("#f", nullptr, nullptr, &OnJoinResult, &r, false);
    Feed(c, std::string(":s ") + f.numeric + " me #f :no\r\n");
    EXPECT_EQ(r.events.back(), "join 0 " + std::to_string(f.result) + " #f");
  }
}

TEST_F(ChatClientFedTest, QuietModeOffRefillsLists) {
  Join("#c", "@me bob");
  c->SetQuiet(true);
  r.events.clear();
  c->SetQuiet(false);
  EXPECT_EQ(Sent(c), "MODE me +q\r\nMODE me -q\r\n");
  // Leaving quiet mode empties the list, and the client sends no NAMES of its own. The list stays
  // empty until the server's 353 and 366 arrive.
  EXPECT_EQ(c->FindChannel("#c")->UserCount(), 0u);
  Feed(c, ":s 353 me = #c :@me +bob carl\r\n:s 366 me #c :End\r\n");
  EXPECT_EQ(r.events, (std::vector<std::string>{"updated #c", "newlist #c 3 me:2 bob:1 carl:0"}));
  EXPECT_EQ(c->FindChannel("#c")->UserCount(), 3u);
}

TEST_F(ChatClientFedTest, RequestsTimeOutByTheClockAcrossItsWrap) {
  // Set before the requests are made, because their deadlines are counted from this clock. With
  // 60000 ticks to wait, a deadline wraps round to 58999, and a plain comparison would find it
  // long past.
  ManualNow() = 0xFFFFFFFFu - 1000;
  ChatClient::SetTickSource(&ManualTick);
  c->JoinChannel("#slow", nullptr, nullptr, &OnJoinResult, &r, false);
  c->ListChannelUsers("#far", &OnNames, &r, false);
  c->QueryUser("quiet", &OnWho, &r, false);
  const char* keys[] = {"k"};
  c->GetUserKeys("bob", 1, keys, &OnUserKeys, &r, false);
  c->GetChannelKeys("#c", nullptr, 1, keys, &OnChannelKeys, &r, false);
  c->Think();  // the deadlines lie past the wrap, the clock before it
  EXPECT_TRUE(r.events.empty());
  ManualNow() += 30000;  // past the wrap, half the time
  c->Think();
  EXPECT_TRUE(r.events.empty());
  // The clock goes from 28999 to 59000, one tick past the deadlines.
  ManualNow() += 30001;
  c->Think();
  // Each kind of request fails through its own callback, in the order the requests were made.
  EXPECT_EQ(r.events, (std::vector<std::string>{"join 0 7 #slow", "names 0 #far 0", "who 0 quiet (null) (null)",
                                                 "userkeys 0 (null) 0", "chankeys 0 (null) (null) 0"}));
  EXPECT_EQ(c->PendingRequests(), 0u);
}

TEST_F(ChatClientFedTest, RepliesWithTooFewParametersChangeNothing) {
  Join("#c", "@me bob");
  r.events.clear();
  // Each line is cut short of what its command needs. A bare ERROR must not end the connection,
  // and a bare PING is still answered, with an empty text.
  Feed(c,
       ":s 001\r\n:s 302\r\n:s 705 *\r\n:s 433 me\r\n:s 432\r\n:s 352 me #c u\r\n:s 353 me = #c\r\n:s 366\r\n"
       ":s 332 me #c\r\n:s 324 me #c\r\n:s 700 me\r\n:s 702 me #c\r\n:s 704 me\r\n:s 403\r\n:s 475 me\r\n"
       "JOIN\r\nPART\r\nKICK #c\r\nQUIT\r\nKILL me\r\nNICK\r\nTOPIC #c\r\nMODE #c\r\nINVITE\r\nPRIVMSG #c\r\n"
       "ERROR\r\nPING\r\n");
  EXPECT_TRUE(c->IsConnected());
  // The front element is read only when the check fails, and then the list has one.
  EXPECT_TRUE(r.events.empty()) << r.events.front();
  EXPECT_EQ(c->FindChannel("#c")->UserCount(), 2u);
  EXPECT_EQ(Sent(c), "PONG \r\n");
}

TEST_F(ChatClientFedTest, BoundsOnWhatTheServerCanMakeItHold) {
  // Users per channel and names per list, over several 353 lines.
  std::string many353;
  // Five lines of 1000 different names make 5000, more than either list may keep.
  for (int chunk = 0; chunk < 5; ++chunk) {
    many353 += ":s 353 me = #big :";
    for (int i = 0; i < 1000; ++i) many353 += "u" + std::to_string(chunk * 1000 + i) + " ";
    many353 += "\r\n";
  }
  const ChatChannelCallbacks cb = Channels(r);
  c->JoinChannel("#big", nullptr, &cb, &OnJoinResult, &r, false);
  Feed(c, ":me!user@h JOIN #big\r\n" + many353 + ":s 366 me #big :End\r\n");
  EXPECT_EQ(c->FindChannel("#big")->UserCount(), ChatChannel::kMaxUsers);
  std::string other = many353;
  // The position need not move past the replacement, because "#other" does not contain "#big" and
  // the search goes on behind it.
  for (size_t at = 0; (at = other.find("#big", at)) != std::string::npos;) other.replace(at, 4, "#other");
  c->ListChannelUsers("#other", &OnNames, &r, false);
  Feed(c, other + ":s 366 me #other :End\r\n");
  // Searching backwards from position 0 tests whether the text starts with this.
  EXPECT_EQ(r.events.back().rfind("names 1 #other 4096 ", 0), 0u);
  // Queued callbacks.
  r.events.clear();
  std::string many;
  for (int i = 0; i < 17000; ++i) many += ":bob PRIVMSG me :x\r\n";
  c->Socket().Receive(reinterpret_cast<const uint8_t*>(many.data()), many.size());
  c->Think();
  // Messages beyond the bound are dropped without ending the connection, which the next step still
  // uses.
  EXPECT_EQ(r.events.size(), ChatCallbackQueue::kMaxEntries);
  // A send backlog past its bound is a lost connection.
  r.events.clear();
  const std::string chunk(4000, 'x');
  // The loop runs until the chunks add up to more than the bound, with no Think between them.
  for (size_t sent = 0; sent <= ChatSocket::kMaxSendBacklog; sent += chunk.size()) c->SendRaw(chunk.c_str());
  c->Think();
  EXPECT_EQ(r.events, (std::vector<std::string>{"disconnected Disconnected"}));
  EXPECT_FALSE(c->IsConnected());
}

TEST_F(ChatClientFedTest, ALineWithoutEndIsALostConnection) {
  Feed(c, ":bob PRIVMSG me :" + std::string(ChatSocket::kMaxLine, 'x'));
  EXPECT_EQ(r.events, (std::vector<std::string>{"disconnected Disconnected"}));
}

TEST_F(ChatClientFedTest, OneThinkReadsABoundedAmount) {
  // This test needs bytes that come through the real connection, since the read bound does not
  // apply to lines fed by hand.
  server.SetSilent(false);
  std::string line = "NOTICE me :" + std::string(88, 'n');  // 101 bytes with CR LF
  for (int i = 0; i < 2000; ++i) server.SendTo("me", line);
  // Gives the lines time to arrive, so that the single Think below has more waiting than it may
  // read.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  c->Think();
  const size_t first = r.events.size();
  EXPECT_GT(first, 0u);
  // The amount is checked between reads, so the last chunk may go past the bound. The 2000 lines
  // are 202000 bytes.
  EXPECT_LE(first * 101, ChatSocket::kMaxReadPerFlush + ChatSocket::kReceiveChunk);
  // The remainder waits for later Thinks, and no line is lost or doubled at the places where
  // reading stopped.
  PumpUntil(c, [&] { return r.events.size() >= 2000; });
  EXPECT_EQ(r.events.size(), 2000u);
}

TEST_F(ChatClientFedTest, DisconnectFromACallbackWaitsForTheOutermostThink) {
  r.disconnectOn = c;
  r.disconnectAfter = "private bob one";
  Feed(c, ":bob PRIVMSG me :one\r\n:bob PRIVMSG me :two\r\n");
  c = nullptr;  // freed when that Think returned (ASan tells otherwise)
  // Disconnect returns to the callback first, and the disconnected event follows as the Think
  // ends. The second message was already received but is never delivered.
  EXPECT_EQ(r.events, (std::vector<std::string>{"private bob one 0", "returned", "disconnected "}));
}

TEST_F(ChatClientFedTest, DisconnectFromTheDisconnectedCallbackDoesNothingMore) {
  r.disconnectOn = c;
  r.disconnectAfter = "disconnected";
  ChatClient::Disconnect(c);
  c = nullptr;
  // The inner call neither reports a second time nor frees the client under the outer one.
  EXPECT_EQ(r.events, (std::vector<std::string>{"disconnected ", "returned"}));
  // The server reads on its own time, so the test waits for the QUIT line instead of checking at
  // once.
  EXPECT_TRUE(server.WaitForLine("QUIT :Later!", 2000));
}

TEST_F(ChatClientFedTest, AnErrorLineEndsTheConnection) {
  Feed(c, "ERROR :Closing Link\r\n:bob PRIVMSG me :late\r\n");
  // The reason passed on is the server's text. It is empty after an own Disconnect, and
  // "Disconnected" when the connection was lost.
  EXPECT_EQ(r.events, (std::vector<std::string>{"disconnected Closing Link"}));
  EXPECT_FALSE(c->IsConnected());
  // Sending after the end is allowed and leaves nothing to send.
  c->SendRaw("X");
  EXPECT_EQ(Sent(c), "");
}

}  // namespace
