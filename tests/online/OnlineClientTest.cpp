#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "online/NatNegotiation.h"
#include "online/OnlineClient.h"
#include "online/OnlineSettings.h"
#include "online/PeerClient.h"
#include "online/PresenceClient.h"
#include "online/PresenceConnection.h"
#include "online/ServerRecord.h"
#include "platform/SocketAddress.h"
#include "tests/net/PumperTestSupport.h"
#include "tools/services/NatService.h"

namespace online_client_test {

std::string Narrow(const Z_String& s) { return s.GetNarrow(); }

// Writes every notification of a client as one text line.
struct Recorder {
  std::vector<std::string> lines;
  // Called at the end of Status, after the line is recorded, so a test can change the listener
  // lists in the middle of a walk.
  std::function<void()> onStatus;
  // Kept to compare its address with the record the peer passed in. The contents are checked on
  // keptServer, which is copied during the callback.
  const ServerRecord* lastServer = nullptr;
  ServerRecord keptServer;
  OnlineNatResult lastNat;

  // Registers this with the client, so the recorder must stay in place as long as the client can
  // still notify.
  void Attach(OnlineClient& c) {
    c.AddStatusListener(&Status, this);
    c.AddMessageListener(&Message, this);
    c.AddPlayerListener(&Player, this);
    c.AddReportingKeyListener(&Key, this);
  }
  // What data points to depends on the code, so each cast below is guarded by its code and by a
  // check for null.
  static void Status(int32_t code, const void* data, void* user) {
    auto* r = static_cast<Recorder*>(user);
    std::string line = "status " + std::to_string(code);
    if (code == OnlineClient::kGameStarted && data) {
      r->lastServer = static_cast<const ServerRecord*>(data);
      r->keptServer = *r->lastServer;
    }
    // These are the codes -3, -4 and -5, whose data is an int32_t. Codes -2 and -6 lie outside,
    // and their data is not read.
    if ((code < -2 && code > -6) && data) line += " " + std::to_string(*static_cast<const int32_t*>(data));
    // The value is printed in decimal: 0xC00C1E gives "status 9 12586014".
    if (code == OnlineClient::kAddressNotification && data)
      line += " " + std::to_string(*static_cast<const uint32_t*>(data));
    // Relies on the negotiation codes following one another. The result is kept aside instead of
    // printed, because its port and socket differ from run to run.
    if (code >= OnlineClient::kNatSucceeded && code <= OnlineClient::kNatNoPartner && data)
      r->lastNat = *static_cast<const OnlineNatResult*>(data);
    r->lines.push_back(line);
    if (r->onStatus) r->onStatus();
  }
  // Sender, text, room type and message kind. In these tests kind 0 is a room message, 1 a
  // player's message and 2 a changed room name.
  static void Message(const OnlineMessageRecord& m, void* user) {
    static_cast<Recorder*>(user)->lines.push_back("message " + Narrow(m.sender) + "|" + Narrow(m.text) + "|" +
                                                  std::to_string(m.roomType) + "|" + std::to_string(m.messageKind));
  }
  static void Player(const OnlinePlayerRecord& p, const Z_String& nick, void* user) {
    // snprintf cuts the line to this size, so a very long nick or text would shorten what is
    // compared.
    char line[200];
    std::snprintf(line, sizeof line, "player %u %s|%s ping %u ready %u pid %u addr %08x flags %d room %u", p.eventKind,
                  Narrow(nick).c_str(), Narrow(p.text).c_str(), p.ping, p.ready, p.profileId, p.address, p.flags,
                  p.roomType);
    static_cast<Recorder*>(user)->lines.push_back(line);
  }
  // Answers key 5 with "v5", written behind what the buffer already holds. Length moves on by what
  // was written, so several answers would stand one after the other.
  static void Key(int32_t keyId, QueryReport::Buffer* buffer, void*) {
    const int n = std::snprintf(buffer->data + buffer->length, QueryReport::kBufferSize - buffer->length, "v%d", keyId);
    buffer->length += uint32_t(n);
  }
};

// A client that is initialised but not connected, with a recorder on all four listener lists.
class OnlineClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NatShutdown();
    OnlineSettings::Reset();
    ASSERT_TRUE(client.Init(7, 9, 1010010));
    recorder.Attach(client);
  }
  void TearDown() override {
    // Some tests have shut the client down themselves by now, so Shutdown must bear being called
    // twice. It comes before NatShutdown, so the client ends its own negotiation first.
    client.Shutdown();
    NatShutdown();
    OnlineSettings::Reset();
  }
  // The table of callbacks that the client gives to its peer. Calling an entry with its param has
  // the same effect as the event coming from the lobby.
  const PeerCallbacks& cb() { return client.Callbacks(); }
  OnlineClient client;
  Recorder recorder;
};

// Each peer event with the status codes and records it gives, in order.
TEST_F(OnlineClientTest, PeerEventsBecomeStatusCodesAndRecords) {
  const PeerCallbacks& c = cb();
  void* p = c.param;
  ServerRecord started;
  started.publicAddress = 0x0100007F;
  started.SetString("hostname", "Hall");
  // One event to raise and the exact lines it must give, in order. An empty list means that
  // nothing may be reported.
  struct Case {
    std::function<void()> raise;
    std::vector<std::string> lines;
  };
  // The peer argument is null throughout, as none of these events needs it. Some results are less
  // obvious: a ready value of 1 gives ready 1 but 2 gives 0, a join carries flags -1, and one
  // playerInfo gives two records, of kinds 2 and 3, or none at all when the nick is null. A kick
  // gives a status and then a kind 7 record that names the kicker.
  const std::vector<Case> cases = {
      {[&] { c.disconnected(nullptr, "bye", p); }, {"status -2"}},
      {[&] { c.roomMessage(nullptr, 2, "ann", "hi all", 0, p); }, {"message ann|hi all|2|0"}},
      {[&] { c.playerMessage(nullptr, "bob", "psst", 0, p); }, {"message bob|psst|0|1"}},
      // Not in the room: the name is empty.
      {[&] { c.roomNameChanged(nullptr, 1, p); }, {"status 7", "message |Room changed to |1|2"}},
      {[&] { c.readyChanged(nullptr, "cy", 1, p); },
       {"player 10 cy| ping 0 ready 1 pid 0 addr 00000000 flags 0 room 0"}},
      {[&] { c.readyChanged(nullptr, "cy", 2, p); },
       {"player 10 cy| ping 0 ready 0 pid 0 addr 00000000 flags 0 room 0"}},
      {[&] { c.gameStarted(nullptr, &started, "go", p); }, {"status 8"}},
      {[&] { c.playerJoined(nullptr, 2, "dee", p); },
       {"player 6 dee| ping 0 ready 0 pid 0 addr 00000000 flags -1 room 2"}},
      {[&] { c.playerLeft(nullptr, 0, "dee", "gone", p); },
       {"player 7 dee| ping 0 ready 0 pid 0 addr 00000000 flags 0 room 0"}},
      {[&] { c.kicked(nullptr, 2, "boss", "out", p); },
       {"status -8", "player 7 boss| ping 0 ready 0 pid 0 addr 00000000 flags 0 room 2"}},
      {[&] { c.newPlayerList(nullptr, 1, p); }, {"player 8 | ping 0 ready 0 pid 0 addr 00000000 flags 0 room 0"}},
      {[&] { c.playerChangedNick(nullptr, 0, "old", "new", p); },
       {"player 1 old|new ping 0 ready 0 pid 0 addr 00000000 flags 0 room 0"}},
      {[&] { c.playerInfo(nullptr, 1, "eve", 0x0A00000B, 42, p); },
       {"player 2 eve| ping 0 ready 0 pid 42 addr 0a00000b flags 0 room 1",
        "player 3 eve| ping 0 ready 0 pid 42 addr 0a00000b flags 0 room 1"}},
      {[&] { c.playerInfo(nullptr, 1, nullptr, 1, 2, p); }, {}},
      {[&] { c.playerFlagsChanged(nullptr, 2, "fay", 1, 3, p); },
       {"player 4 fay| ping 0 ready 0 pid 0 addr 00000000 flags 3 room 2"}},
      {[&] { c.ping(nullptr, "gus", 87, p); }, {"player 0 gus| ping 87 ready 0 pid 0 addr 00000000 flags 0 room 0"}},
      {[&] { c.natNegotiate(0xC00C1E, p); }, {"status 9 12586014"}},
      // Invalid UTF-8 from the lobby becomes U+FFFD.
      {[&] { c.roomMessage(nullptr, 0, "h\xff", "ok", 0, p); }, {"message h\xEF\xBF\xBD|ok|0|0"}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // Cleared for each case, so a line too many is reported against the event that caused it.
    recorder.lines.clear();
    cases[i].raise();
    EXPECT_EQ(recorder.lines, cases[i].lines) << "case " << i;
  }
  // The started game's record is a copy the listener may keep.
  ASSERT_NE(recorder.lastServer, nullptr);
  // A different address shows that the listener got the client's copy and not the peer's record.
  EXPECT_NE(recorder.lastServer, &started);
  EXPECT_STREQ(recorder.keptServer.GetString("hostname", ""), "Hall");

  // Message switches.
  recorder.lines.clear();
  // Each switch covers one kind: the first is for messages to a room, the second for those from a
  // single player.
  client.roomMessagesOn = false;
  client.playerMessagesOn = false;
  c.roomMessage(nullptr, 2, "ann", "x", 0, p);
  c.playerMessage(nullptr, "bob", "y", 0, p);
  EXPECT_TRUE(recorder.lines.empty());

  // Reporting keys: the listeners answer server keys; the key list holds the
  // game's keys for server keys only; counts answer 0.
  QueryReport::Buffer buffer;
  // The client has no value of its own here, so the text in the buffer comes from the recorder's
  // Key listener.
  c.serverKey(5, &buffer, p);
  EXPECT_EQ(std::string(buffer.data, buffer.length), "v5");
  client.AddReportingKey(5);
  client.AddReportingKey(16);
  client.AddReportingKey(5);  // a second login's registration lists it once
  QueryReport::KeyBuffer keys;
  // The first argument is the kind of key. With 1 the list stays empty, with 0 it holds 5 and 16
  // in the order they were first added.
  c.keyList(1, &keys, p);
  EXPECT_EQ(keys.count, 0u);
  c.keyList(0, &keys, p);
  ASSERT_EQ(keys.count, 2u);
  EXPECT_EQ(keys.ids[0], 5);
  EXPECT_EQ(keys.ids[1], 16);
  EXPECT_EQ(c.count(0, p), 0);
  // Every slot is filled: the peer queues each event.
  for (auto* slot : {(void*)c.roomUtm, (void*)c.roomModeChanged, (void*)c.playerUtm, (void*)c.crossPing,
                     (void*)c.globalKeyChanged, (void*)c.roomKeyChanged, (void*)c.playerKey, (void*)c.teamKey,
                     (void*)c.reportingError})
    EXPECT_NE(slot, nullptr);
}

// A listener may clear the lists or add to them: the walk runs over the
// listeners it started with and stops at a clear.
TEST_F(OnlineClientTest, ListenersMayChangeTheListsWhileCalled) {
  // Attached by hand and for status only, so its count of lines is the number of times it was
  // called.
  Recorder second;
  struct Adder {
    OnlineClient* client;
    Recorder* late;
  } adder{&client, &second};
  // Runs inside the first listener's call and adds second once more on each event.
  recorder.onStatus = [&] { client.AddStatusListener(&Recorder::Status, &second); };
  client.AddStatusListener(&Recorder::Status, &second);
  cb().disconnected(nullptr, "", cb().param);
  EXPECT_EQ(recorder.lines.size(), 1u);
  EXPECT_EQ(second.lines.size(), 1u);  // once: the one added during the walk waits
  cb().disconnected(nullptr, "", cb().param);
  // The list held second twice when this event began, so it was called twice: 1 + 2 = 3. The entry
  // added during this walk waits for the next event.
  EXPECT_EQ(second.lines.size(), 3u);

  recorder.lines.clear();
  second.lines.clear();
  // The recorder is first in the list, so the clear happens before second has its turn and ends
  // the walk there.
  recorder.onStatus = [&] { client.ClearListeners(); };
  cb().disconnected(nullptr, "", cb().param);
  EXPECT_EQ(recorder.lines.size(), 1u);
  EXPECT_TRUE(second.lines.empty());
  cb().disconnected(nullptr, "", cb().param);
  // Still 1, because the lists are empty and the last event reached nobody.
  EXPECT_EQ(recorder.lines.size(), 1u);
  (void)adder;
}

// Game-list records: every key for list messages 0 and 1, "ping" always.
TEST(OnlineGameListRecordTest, ValuesFollowTheListMessage) {
  ServerRecord server;
  server.ping = 31;
  server.SetString("mapname", "Ridge");
  // A key of the same name as the ping field. The checks for 31 show that the field is what
  // GetValue returns, whatever the server reported under that key.
  server.SetString("ping", "999");
  for (int32_t message : {0, 1, 2, 4}) {
    OnlineGameListRecord r;
    OnlineGameListRecord::Fill(r, "game", &server, 1, message);
    // A recognisable start value, which shows that a failed look-up leaves the output as it was.
    Z_String value(u"unchanged");
    // Messages 0 and 1 carry the server's keys; for 2 and 4 only the ping can be read.
    const bool keys = message <= 1;
    EXPECT_EQ(r.GetValue(Z_String("mapname"), value), keys) << message;
    EXPECT_EQ(Narrow(value), keys ? "Ridge" : "unchanged");
    ASSERT_TRUE(r.GetValue(Z_String("ping"), value));
    EXPECT_EQ(Narrow(value), "31");
    EXPECT_FALSE(r.GetValue(Z_String("hostport"), value));
    EXPECT_EQ(Narrow(value), "31");
    ASSERT_TRUE(r.server);
    // The record holds a copy of the server, so it does not depend on the list's own entry staying
    // alive.
    EXPECT_NE(r.server.get(), &server);
    EXPECT_EQ(r.staging, 1);
  }
  OnlineGameListRecord none;
  // Without a server even the ping, which is otherwise there for every message, cannot be read.
  OnlineGameListRecord::Fill(none, nullptr, nullptr, 0, 0);
  Z_String value;
  EXPECT_FALSE(none.GetValue(Z_String("ping"), value));
}

// With no chat server configured the log-in fails at once with -7.
TEST_F(OnlineClientTest, ConnectWithoutServersFails) {
  // Connect returns true although there is no server. The failure arrives as a status code, so the
  // client has to be pumped for it, here for 200 passes of 1 ms at most.
  ASSERT_TRUE(client.Connect("kstv", "Nick", "Pq72xR", "kstv", "Pq72xR", 20));
  EXPECT_EQ(Narrow(client.GetNickName()), "Nick");
  for (int i = 0; i < 200 && recorder.lines.empty(); ++i) {
    client.Think();
    usleep(1000);
  }
  EXPECT_EQ(recorder.lines, std::vector<std::string>{"status -7"});
  EXPECT_FALSE(client.IsConnected());
  // A kept nick is not replaced by a second connect.
  client.Connect("kstv", "Other", "Pq72xR", "kstv", "Pq72xR", 20);
  EXPECT_EQ(Narrow(client.GetNickName()), "Nick");
  // Leaving rooms not entered does nothing; another type goes to the peer.
  client.LeaveRoom(kPeerStagingRoom, "");
  client.LeaveRoom(5, "");
  EXPECT_FALSE(client.IsHost());
  EXPECT_FALSE(client.IsInStagingRoom());
}

TEST_F(OnlineClientTest, OnlyNegotiationDatagramsAreTaken) {
  const uint8_t magic[] = {0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2, 2};
  // Five bytes are too few to recognise the mark; the first six decide, and the seventh is not
  // needed.
  EXPECT_FALSE(client.OnUnknownDatagram(magic, 5, 0x0100007F, 9000));
  EXPECT_TRUE(client.OnUnknownDatagram(magic, 6, 0x0100007F, 9000));
  // Differs only in the sixth byte, so the comparison has to cover the whole mark. A null pointer
  // is turned down whatever the length says.
  const uint8_t other[] = {0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB3};
  EXPECT_FALSE(client.OnUnknownDatagram(other, 6, 0x0100007F, 9000));
  EXPECT_FALSE(client.OnUnknownDatagram(nullptr, 6, 0x0100007F, 9000));
}

class OnlineNegotiationTest : public OnlineClientTest {
 protected:
  void SetUp() override {
    OnlineClientTest::SetUp();
    NatSetTickSource(&Tick);
    gTick = 1000;
  }
  void TearDown() override {
    // The client and the negotiations are ended while the manual clock still answers; only then is
    // it withdrawn.
    OnlineClientTest::TearDown();
    NatSetTickSource(nullptr);
  }
  // The servers choose free ports when they start, so the settings can be written only after that.
  void UseServers() {
    ASSERT_TRUE(servers.Start(0, 0));
    OnlineSettings::Set(OnlineSettings::kNatServer1, {"127.0.0.1", servers.Port1()});
    OnlineSettings::Set(OnlineSettings::kNatServer2, {"127.0.0.1", servers.Port2()});
  }
  static uint32_t Tick() { return gTick; }
  // Static, because the tick source is a plain function. It therefore keeps its value from test to
  // test, and SetUp has to set it back.
  static inline uint32_t gTick = 1000;
  services::NatService servers;
};

// A failed start leaves nothing busy; one negotiation at a time; a shutdown
// mid-way ends it without a callback.
TEST_F(OnlineNegotiationTest, StartsFailOrWaitAndShutdownEndsQuietly) {
  // StartNatNegotiation answers 1 for started, 0 for failed and -1 when one is already running.
  EXPECT_EQ(client.StartNatNegotiation(0xABCD, -1), 0);  // no servers
  EXPECT_FALSE(client.IsNatBusy());
  UseServers();
  EXPECT_EQ(client.StartNatNegotiation(0xABCD, -1), 1);
  EXPECT_TRUE(client.IsNatBusy());
  EXPECT_EQ(client.StartNatNegotiation(0xABCE, -1), -1);
  // The refused start has left no second record behind.
  EXPECT_EQ(NatNegotiationCount(), 1u);
  // The game's socket without a session transport cannot be used.
  client.Shutdown();
  EXPECT_FALSE(client.IsNatBusy());
  // Moves the clock 2000000 ms in all, far beyond the 60000 ms a negotiation waits for a partner,
  // so a callback that was still pending would have come by then.
  for (int i = 0; i < 20; ++i) {
    gTick += 100000;
    NatThink();
  }
  EXPECT_EQ(NatNegotiationCount(), 0u);
  EXPECT_TRUE(recorder.lines.empty());
}

// Two clients meet through the stand-in negotiation servers: each gets
// status 10 with the cookie and the other's address, and the session's
// callback hears the same code.
TEST_F(OnlineNegotiationTest, TwoClientsMeet) {
  UseServers();
  OnlineClient other;
  ASSERT_TRUE(other.Init(7, 9, 1010010));
  Recorder otherRecorder;
  otherRecorder.Attach(other);
  // The session's callback is kept apart from the status listeners, so the test can see that both
  // are told.
  struct Heard {
    uint32_t code = 0, cookie = 0;
  } heard;
  // Captures nothing, as it is passed as a plain function pointer, and writes through user.
  other.SetNegotiationCallback(
      [](uint32_t code, uint32_t cookie, uint32_t, uint16_t, void* user) {
        *static_cast<Heard*>(user) = {code, cookie};
      },
      &heard);
  const uint32_t cookie = 0x600D;
  // Marks the cookie as sent. The mark is gone again once the negotiation has ended, which the
  // test checks at the end.
  other.SendNatCookie(0x0100007F, 7175, cookie);
  EXPECT_TRUE(other.NatCookieSent());
  ASSERT_EQ(client.StartNatNegotiation(cookie, -1), 1);
  ASSERT_EQ(other.Negotiate(cookie, nullptr), Z_SessionOnlineClient::kNegotiating);
  // Only client thinks, yet both are served, because the negotiations are shared by the process.
  // The clock gains 1000 ms in every hundredth pass: time enough for real datagrams between the
  // steps, while the 5000 ms before the hand-over take about 500 passes. All 3000 passes add up to
  // 30000 ms, which stays below the 60000 ms limit for a missing partner.
  for (int i = 0; i < 3000 && (recorder.lines.empty() || otherRecorder.lines.empty()); ++i) {
    client.Think();
    if (i % 100 == 99) gTick += 1000;
    usleep(1000);
  }
  EXPECT_EQ(recorder.lines, std::vector<std::string>{"status 10"});
  EXPECT_EQ(otherRecorder.lines, std::vector<std::string>{"status 10"});
  EXPECT_EQ(recorder.lastNat.cookie, cookie);
  EXPECT_EQ(recorder.lastNat.ip, 0x0100007Fu);
  EXPECT_NE(recorder.lastNat.port, 0);
  EXPECT_EQ(heard.code, 10u);
  EXPECT_EQ(heard.cookie, cookie);
  EXPECT_FALSE(client.IsNatBusy());
  EXPECT_FALSE(other.NatCookieSent());
  // A second negotiation may start now.
  EXPECT_EQ(client.StartNatNegotiation(cookie + 1, -1), 1);
  other.Shutdown();
}

// Over the session's transport: the negotiation registers the pumper's port,
// its datagrams come back through the pumper's hook, and the client gets
// status 10 without a socket of its own. Detaching the transport mid-way
// ends a negotiation over it quietly.
TEST_F(OnlineNegotiationTest, OverTheSessionTransport) {
  UseServers();
  nettest::Endpoint transport;
  ASSERT_TRUE(transport.Start(nettest::TestParams()));
  // Unlike -1, a second argument of 0 asks for the session's transport, so this fails although the
  // servers are up.
  EXPECT_EQ(client.StartNatNegotiation(0x7001, 0), 0);  // no transport attached
  client.AttachPumper(&transport.pumper);
  OnlineClient other;
  ASSERT_TRUE(other.Init(7, 9, 1010010));
  Recorder otherRecorder;
  otherRecorder.Attach(other);
  const uint32_t cookie = 0x7002;
  other.SendNatCookie(0x0100007F, 7175, cookie);
  // The two sides differ on purpose: this one goes over the transport's socket, the other opens
  // one of its own.
  ASSERT_EQ(client.Negotiate(cookie, transport.pumper.Socket()), Z_SessionOnlineClient::kNegotiating);
  ASSERT_EQ(other.StartNatNegotiation(cookie, -1), 1);
  for (int i = 0; i < 3000 && (recorder.lines.empty() || otherRecorder.lines.empty()); ++i) {
    // Pumped before Think, so that datagrams which came in on the transport are handed on in time
    // for the same pass.
    transport.Pump();
    client.Think();
    if (i % 100 == 99) gTick += 1000;
    usleep(1000);
  }
  EXPECT_EQ(recorder.lines, std::vector<std::string>{"status 10"});
  EXPECT_EQ(otherRecorder.lines, std::vector<std::string>{"status 10"});
  // No socket is handed over, since the session already owns the one that was used.
  EXPECT_EQ(recorder.lastNat.socket, -1);
  // Looks for proof at the server's end that the client registered the transport's port as its
  // game socket.
  bool gamePort = false;
  for (const auto& r : servers.Registrations())
    if (r.cookie == cookie && r.usesGameSocket && r.localPort == transport.Port()) gamePort = true;
  EXPECT_TRUE(gamePort);

  recorder.lines.clear();
  ASSERT_EQ(client.Negotiate(cookie + 1, transport.pumper.Socket()), Z_SessionOnlineClient::kNegotiating);
  // The negotiation sends through the transport, so it has to end before the transport can go
  // away.
  client.AttachPumper(nullptr);
  EXPECT_FALSE(client.IsNatBusy());
  // Again runs the clock far past every limit, to show that no late status follows.
  for (int i = 0; i < 20; ++i) {
    gTick += 100000;
    NatThink();
  }
  EXPECT_TRUE(recorder.lines.empty());
  other.Shutdown();
}

// The presence wrapper's codes.
TEST(PresenceClientTest, RequestsThatCannotStartReportMinusSix) {
  // Receives the codes through the user pointer, as the lambda below can capture nothing.
  struct Codes {
    std::vector<int32_t> seen;
  } codes;
  PresenceClient presence;
  presence.SetStatusCallback([](int32_t code, const void*, void* user) { static_cast<Codes*>(user)->seen.push_back(code); },
                             &codes);
  // Init was not called, so the request cannot start. That is told twice: by the return value and
  // by a status code delivered within the call.
  EXPECT_FALSE(presence.Connect("a@b.c", "nick", "secret"));  // not initialised
  EXPECT_EQ(codes.seen, std::vector<int32_t>{PresenceClient::kRequestFailed});
  // The look-up is refused in the same state, and with a null callback there is nothing but the
  // return value to tell.
  EXPECT_FALSE(presence.CheckUser("a@b.c", "secret", nullptr, nullptr));
}

}  // namespace online_client_test
