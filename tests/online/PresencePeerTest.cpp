#include "online/PresencePeer.h"

#include "tests/online/PresenceBuddyTestSupport.h"

namespace {

using namespace presencetest;

TEST_F(BuddyFixture, TheStandInBuddyAuthenticatesAndTalks) {
  StartListening();
  services::PresenceBuddyClient b;
  ASSERT_TRUE(Authenticate(b));
  ASSERT_TRUE(PumpAll([&] { return ConnectedPeer(client, kBuddy) != nullptr; }));
  b.SendFrame(1, "hello from the buddy");
  b.SendFrame(kPresenceBuddyPing, "1");
  ASSERT_TRUE(PumpAll([&] { return !buddy.messages.empty(); }));
  EXPECT_EQ(buddy.messages[0].profileId, kBuddy);
  EXPECT_EQ(buddy.messages[0].text, "hello from the buddy");
  services::PresenceBuddyClient::Frame f;
  // The ping is answered by a pong that echoes its data, "1". Frames arrive through pumping, so
  // TakeFrame is the condition itself rather than a single call.
  ASSERT_TRUE(PumpAll([&] { return b.TakeFrame(f); }));
  EXPECT_EQ(f.type, kPresenceBuddyPong);
  EXPECT_EQ(f.data, "1");
  // The client's text and ping go on the connected peer.
  ASSERT_EQ(PresenceSendBuddyMessage(client, kBuddy, 1, "hello buddy"), kPresenceOk);
  ASSERT_EQ(PresenceSendBuddyMessage(client, kBuddy, kPresenceBuddyPing, "1"), kPresenceOk);
  ASSERT_TRUE(PumpAll([&] { return b.TakeFrame(f); }));
  EXPECT_EQ(f.type, 1);
  EXPECT_EQ(f.data, "hello buddy");
  ASSERT_TRUE(PumpAll([&] { return b.TakeFrame(f); }));
  EXPECT_EQ(f.type, kPresenceBuddyPing);
  b.SendFrame(kPresenceBuddyPong, "1");
  // The condition can't hold, so this pumps for the whole span and its result is ignored. It gives
  // the client time to take in the pong before the peer is checked for still being connected.
  PumpAll([] { return false; }, 50);
  EXPECT_NE(ConnectedPeer(client, kBuddy), nullptr);
  EXPECT_TRUE(seen.errors.empty());
}

TEST_F(BuddyFixture, AWrongSignatureIsRefused) {
  StartListening();
  services::PresenceBuddyClient b;
  standIns.push_back(&b);
  // The steps are done one by one here instead of through Authenticate, so that the signature can
  // be chosen between the connect and the reply.
  ASSERT_TRUE(b.Login(service.ConnectionPort(), "Buddy", "buddy@example.com", "buddy-pass"));
  ASSERT_TRUE(b.ConnectPeer(client->listenPort));
  // The signature for another profile than the client's.
  b.SendAuth(PresencePeerSignature("secret-pass", kHero + 1, kBuddy));
  std::string reply;
  ASSERT_TRUE(PumpAll([&] { return b.TakeAuthReply(reply); }));
  EXPECT_EQ(reply, "\\anack\\");
  EXPECT_TRUE(PumpAll([&] { return b.Closed() && client->peers.empty(); }));
  EXPECT_TRUE(buddy.messages.empty());
}

// Input the client will not hold: each closes the peer.
TEST_F(BuddyFixture, MalformedOrOverlongInputClosesThePeer) {
  StartListening();
  // In the first case len is 2, so the X stands where the zero byte after "hi" has to be. 1048577
  // is 1024 * 1024 + 1, one byte over the limit, and is refused from the header without the data
  // being sent. The last case is complete except that its header says msq where msg belongs.
  const struct {
    const char* what;
    std::string raw;
  } cases[] = {
      {"no zero byte after the data", std::string("\\m\\1\\len\\2\\msg\\\nhiX")},
      {"a header past 1 KiB", "\\m\\1\\len\\2" + std::string(1100, 'x')},
      {"a length past 1 MiB", std::string("\\m\\1\\len\\1048577\\msg\\\n")},
      {"a header without its ending", std::string("\\m\\1\\len\\2\\msq\\\nhi") + '\0'},
  };
  for (const auto& k : cases) {
    services::PresenceBuddyClient b;
    standIns.assign(1, &b);
    ASSERT_TRUE(Authenticate(b)) << k.what;
    ASSERT_TRUE(PumpAll([&] { return ConnectedPeer(client, kBuddy) != nullptr; })) << k.what;
    // Send puts the bytes on the connection as they are, where SendFrame would build a well-formed
    // header.
    b.Send(k.raw);
    EXPECT_TRUE(PumpAll([&] { return b.Closed() && client->peers.empty(); })) << k.what;
    // standIns holds a plain pointer to b, which ends with this pass, so it has to be emptied
    // first.
    standIns.clear();
  }
  // An authentication message past 1 KiB without its ending.
  services::PresenceBuddyClient b;
  standIns.assign(1, &b);
  ASSERT_TRUE(b.Login(service.ConnectionPort(), "Buddy", "buddy@example.com", "buddy-pass"));
  ASSERT_TRUE(b.ConnectPeer(client->listenPort));
  // The 1100 letters alone are more than 1024 bytes, so the limit is passed while the client still
  // waits for the end of the message.
  b.Send("\\auth\\\\pid\\3001\\nick\\" + std::string(1100, 'n'));
  EXPECT_TRUE(PumpAll([&] { return b.Closed() && client->peers.empty(); }));
  EXPECT_TRUE(buddy.messages.empty());
}

TEST_F(BuddyFixture, SilentPeersCloseAfter300SecondsAndTheirTextsGoThroughTheServer) {
  StartListening();
  // An accepted connection that never authenticates.
  services::PresenceBuddyClient silent;
  standIns.push_back(&silent);
  ASSERT_TRUE(silent.ConnectPeer(client->listenPort));
  ASSERT_TRUE(PumpAll([&] { return client->peers.size() == 1; }));
  // A peer of this side that waits for a signature the service never gives
  // (no profile information for 3005): its texts stay queued.
  service.SendToAll("\\bm\\100\\f\\3005\\msg\\|s|1|ip|2130706433|p|9\\final\\");
  // The address 2130706433 is 127 * 2^24 + 1, that is 127.0.0.1. The announcement has to be taken
  // in before the send, which relies on the status of 3005 being known.
  ASSERT_TRUE(PumpAll([&] { return PresenceFindBuddyStatus(client, 3005) != nullptr; }));
  ASSERT_EQ(PresenceSendBuddyMessage(client, 3005, 1, "are you there"), kPresenceOk);
  // One peer is the silent connection, the other was opened by the send to 3005.
  ASSERT_EQ(client->peers.size(), 2u);
  // Two steps pin the limit: with 300 s gone both peers are still there, with 301 s both are
  // closed.
  gPeerNow += 300;
  PumpAll([] { return false; }, 50);
  EXPECT_EQ(client->peers.size(), 2u);  // not yet: the deadline is 300 s after the last activity
  gPeerNow += 1;
  EXPECT_TRUE(PumpAll([&] { return client->peers.empty() && silent.Closed(); }));
  EXPECT_TRUE(PumpAll([&] { return service.WaitForMessage("\\bm\\1\\sesskey\\", 0); }));
  // The recipient and the text have to follow each other directly, which ties the queued text to
  // 3005 in the message the server got.
  EXPECT_NE(Received("\\bm\\1\\").find("\\t\\3005\\msg\\are you there"), std::string::npos);
}

TEST_F(BuddyFixture, AThirtyThirdConnectionIsClosedAtOnce) {
  StartListening();
  std::vector<platform::SocketHandle> sockets;
  int32_t error = 0;
  for (size_t i = 0; i < kPresenceMaxPeers + 1; ++i) {
    const platform::SocketHandle s = platform::TcpOpen(error);
    ASSERT_NE(s, platform::kNoSocket);
    ASSERT_TRUE(platform::TcpConnect(s, platform::kIPv4Loopback, client->listenPort, 2000, error));
    sockets.push_back(s);
    // On the last pass i + 1 is one above the limit, so the expected size stays at the limit. That
    // may hold before the extra connection has been handled, which is why its closing is waited
    // for separately below.
    ASSERT_TRUE(Pump([&] { return client->peers.size() == std::min(i + 1, kPresenceMaxPeers); }));
  }
  // The last one was accepted and closed: its read ends.
  platform::SocketSetBlocking(sockets.back(), false);
  char byte = 0;
  int32_t n = -1;
  // 0 is an orderly close, and an error other than "would block" also means the connection is
  // gone. "Would block" keeps the pump going; a blocking read would stall the very loop that has
  // to close the socket.
  ASSERT_TRUE(Pump([&] {
    n = platform::TcpReceive(sockets.back(), &byte, 1, error);
    return n == 0 || (n < 0 && error != platform::kSocketWouldBlock);
  }));
  EXPECT_EQ(client->peers.size(), kPresenceMaxPeers);
  for (platform::SocketHandle s : sockets) platform::TcpClose(s);
}

// This side opens: a stale signature is answered "\anack\"; the first time a
// new signature is asked for and the connect tried again, the second time the
// attempt ends.
TEST_F(BuddyFixture, RefusedAuthenticationIsRetriedOnce) {
  // With 1, the first attempt is refused and the retry gets a good signature. With 2, the retry is
  // refused as well and the attempt ends.
  for (int32_t stale : {1, 2}) {
    StartListening();
    ASSERT_EQ(PresenceInitialize(&second, 78), kPresenceOk);
    SetBuddyCallbacks(second, &secondSeen);
    Recorded secondLog;
    PresenceSetCallback(second, kPresenceErrorSlot, &RecordError, &secondLog);
    ASSERT_EQ(PresenceConnect(second, "Buddy", "buddy@example.com", "buddy-pass", 0, false, &RecordConnect,
                              &secondLog), kPresenceOk);
    ASSERT_TRUE(PumpAll([&] { return !secondLog.connects.empty(); }));
    // The stale signatures have to be set up before the send, since it is the send that opens the
    // peer and asks for a signature. The status comes first too, so that the client knows the
    // buddy.
    service.SetStaleSignatures(kBuddy, stale);
    ASSERT_TRUE(service.AnnounceStatus(kBuddy, kHero));
    ASSERT_TRUE(PumpAll([&] { return !buddy.statuses.empty(); }));
    ASSERT_EQ(PresenceSendBuddyMessage(client, kBuddy, 1, "let me through"), kPresenceOk);
    if (stale == 1) {
      EXPECT_TRUE(PumpAll([&] { return !secondSeen.messages.empty(); })) << client->errorText;
    } else {
      EXPECT_TRUE(PumpAll([&] { return client->peers.empty(); }));
      EXPECT_EQ(client->errorText, "Error getting buddy authorization.");
      // Checked before any more pumping: the peers are gone but the text hasn't arrived yet, so it
      // can't have come over the direct connection.
      EXPECT_TRUE(secondSeen.messages.empty());
      // Its text went through the server instead.
      EXPECT_TRUE(PumpAll([&] { return !secondSeen.messages.empty(); }));
    }
    // The second client reports into secondLog, which ends with this pass, so it is destroyed
    // before that.
    PresenceDestroy(&second);
    PresenceDestroy(&client);
    // Emptied records keep the next pass from meeting its "not empty" waits with what this pass
    // left behind.
    secondSeen = BuddyRecord();
    buddy = BuddyRecord();
    seen = Recorded();
  }
}

}  // namespace
