#include "online/PresenceBuddies.h"

#include "tests/online/PresenceBuddyTestSupport.h"

namespace {

using namespace presencetest;

// A logged-in connection without sockets: the handler's callbacks and
// output are looked at directly.
struct Offline {
  PresenceConnection c;
  BuddyRecord seen;
  Recorded errors;
  Offline() {
    // These values take the place of what a login would fill in. The session key turns up again as
    // \sesskey\5 in the outgoing messages that the tests look for.
    c.state = kPresenceLoggedIn;
    c.sessionKey = 5;
    c.profileId = 2001;
    c.infoCache = false;
    SetBuddyCallbacks(&c, &seen);
    PresenceSetCallback(&c, kPresenceErrorSlot, &RecordError, &errors);
  }
  void Take(const std::string& m) {
    PresenceHandleBuddyMessage(&c, m);
    // Queued callbacks run in order; a fatal error would close the connection.
    const bool fatal = c.disconnectRequested;
    // The request to close is set aside while the queue runs and put back afterwards for the test
    // to check. The saved value replaces whatever PresenceProcess left in the flag.
    c.disconnectRequested = false;
    PresenceProcess(&c);
    c.disconnectRequested = fatal;
  }
};

TEST(PresenceBuddyMessageTest, EachTypeReachesItsCallback) {
  Offline o;
  // The second message has no date, so its time must come from the clock and lie between this
  // reading and one taken afterwards.
  const uint32_t before = PresenceWallTime();
  o.Take("\\bm\\1\\f\\3001\\date\\1234\\msg\\hello there");
  o.Take("\\bm\\1\\f\\3001\\msg\\undated");
  ASSERT_EQ(o.seen.messages.size(), 2u);
  EXPECT_EQ(o.seen.messages[0].profileId, 3001);
  EXPECT_EQ(o.seen.messages[0].time, 1234u);
  EXPECT_EQ(o.seen.messages[0].text, "hello there");
  EXPECT_GE(o.seen.messages[1].time, before);
  EXPECT_LE(o.seen.messages[1].time, PresenceWallTime());

  const std::string sig(32, 'a');
  // The body is the text, then |signed|, then 32 characters. The callback gets the text alone, and
  // the signature goes to the sender's profile. A second request from 3002 reuses that profile and
  // raises its count to 2.
  o.Take("\\bm\\2\\f\\3002\\msg\\let me in|signed|" + sig);
  o.Take("\\bm\\2\\f\\3002\\msg\\again|signed|" + sig);
  ASSERT_EQ(o.seen.requests.size(), 2u);
  EXPECT_EQ(o.seen.requests[0].text, "let me in");
  const PresenceProfile* p = PresenceFindProfile(&o.c, 3002);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->requestSignature, sig);
  EXPECT_EQ(p->requestCount, 2);

  o.Take("\\bm\\100\\f\\3001\\msg\\|s|2|ss|Playing|ls|A battle|ip|2130706433|p|6500");
  o.Take("\\bm\\100\\f\\3003\\msg\\|s|1");
  o.Take("\\bm\\100\\f\\3001\\msg\\|s|3|p|70000");  // an impossible port: unreachable directly
  ASSERT_EQ(o.seen.statuses.size(), 3u);
  // Indexes follow the order in which buddies first send a status: 3001 gets 0 and 3003 gets 1.
  EXPECT_EQ(o.seen.statuses[0].buddyIndex, 0);
  EXPECT_EQ(o.seen.statuses[1].buddyIndex, 1);
  EXPECT_EQ(o.seen.statuses[2].buddyIndex, 0);  // the same buddy keeps its index
  const PresenceBuddyStatus* only = PresenceFindBuddyStatus(&o.c, 3003);
  ASSERT_NE(only, nullptr);
  EXPECT_EQ(only->status, 1);
  // A status with nothing but s is accepted, and its other fields end up empty or 0. Without s the
  // message is fatal, as the malformed cases show.
  EXPECT_EQ(only->statusString, "");
  EXPECT_EQ(only->ip, 0u);
  EXPECT_EQ(only->port, 0);
  const PresenceBuddyStatus* full = PresenceFindBuddyStatus(&o.c, 3001);
  EXPECT_EQ(full->status, 3);
  // 70000 does not fit in 16 bits, so the port is kept as 0 while the status 3 still counts. The
  // earlier 6500 must not survive the update.
  EXPECT_EQ(full->port, 0);

  o.Take("\\bm\\101\\f\\3001\\msg\\|p|77");
  ASSERT_EQ(o.seen.invites.size(), 1u);
  EXPECT_EQ(o.seen.invites[0].profileId, 3001);
  EXPECT_EQ(o.seen.invites[0].productId, 77);

  o.Take("\\bm\\102\\f\\3004\\msg\\x");
  // Type 102 is answered with type 103, addressed to the sender; the answer is still in the output
  // buffer, so it can be checked there.
  EXPECT_NE(o.c.output.find("\\bm\\103\\sesskey\\5\\t\\3004\\msg\\1\\final\\"), std::string::npos);
  o.Take("\\bm\\103\\f\\3004\\msg\\1");  // a pong: nothing waits for one here
  o.Take("\\bm\\55\\f\\3004\\msg\\unknown");
  // This covers the messages above together: the unknown type 55 raises no error either.
  EXPECT_TRUE(o.errors.errors.empty());
  EXPECT_FALSE(o.c.disconnectRequested);
}

TEST(PresenceBuddyMessageTest, MalformedMessagesAreFatalProtocolErrors) {
  const std::string sig31(31, 'a');
  // Each entry breaks one rule, such as a missing or zero sender, a date that is no number, or a
  // missing msg. 4294967296 is 2^32, one more than an unsigned 32-bit address can hold, and an
  // empty p is not a number.
  const char* cases[] = {
      "\\bm\\1\\msg\\no sender",
      "\\bm\\1\\f\\0\\msg\\sender zero",
      "\\bm\\1\\f\\3001\\date\\soon\\msg\\x",
      "\\bm\\1\\f\\3001",
      "\\bm\\2\\f\\3001\\msg\\x|signed|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",  // 31 characters
      "\\bm\\2\\f\\3001\\msg\\no signature",
      "\\bm\\100\\f\\3001\\msg\\|ss|Playing",
      "\\bm\\100\\f\\3001\\msg\\|s|1|ip|4294967296",
      "\\bm\\101\\f\\3001\\msg\\no product",
      "\\bm\\101\\f\\3001\\msg\\|p|",
  };
  for (const char* m : cases) {
    // A new connection for each case keeps an error or a request to close from counting for the
    // next one.
    Offline o;
    o.Take(m);
    EXPECT_TRUE(o.c.disconnectRequested) << m;
    ASSERT_EQ(o.errors.errors.size(), 1u) << m;
    EXPECT_EQ(o.errors.errors[0].code, kPresenceErrorParse) << m;
    EXPECT_EQ(o.errors.errors[0].text, "Unexpected data was received from the server.") << m;
    EXPECT_TRUE(o.errors.errors[0].fatal) << m;
    // A rejected message must leave no partial event behind, even when the fields before the bad
    // one were valid.
    EXPECT_TRUE(o.seen.messages.empty() && o.seen.requests.empty() && o.seen.statuses.empty() && o.seen.invites.empty())
        << m;
  }
}

TEST(PresenceBuddyMessageTest, ASlotWithoutFunctionDropsItsEvent) {
  Offline o;
  // Null takes away the function that the constructor set. The event is then dropped and not held
  // for a later function, which the empty queue at the end confirms; the other slots keep working.
  PresenceSetCallback(&o.c, kPresenceBuddyMessageSlot, nullptr, nullptr);
  o.Take("\\bm\\1\\f\\3001\\msg\\dropped");
  o.Take("\\bm\\101\\f\\3001\\msg\\|p|3");
  EXPECT_TRUE(o.seen.messages.empty());
  EXPECT_EQ(o.seen.invites.size(), 1u);
  EXPECT_TRUE(o.c.queue.empty());
}

TEST(PresenceBuddySendTest, ThroughTheServerOrOnePeerPerBuddy) {
  Offline o;
  // Without a status: through the connection manager, cut to 3500 characters.
  EXPECT_EQ(PresenceSendBuddyMessage(&o.c, 3001, 1, std::string(4000, 'x').c_str()), kPresenceOk);
  EXPECT_NE(o.c.output.find("\\bm\\1\\sesskey\\5\\t\\3001\\msg\\" + std::string(3500, 'x') + "\\final\\"),
            std::string::npos);
  EXPECT_EQ(o.c.output.find(std::string(3501, 'x')), std::string::npos);
  // A backslash would add pairs: refused.
  o.c.output.clear();
  // A receiver would read this text as the value a followed by a second t key with the value 9.
  EXPECT_EQ(PresenceSendBuddyMessage(&o.c, 3001, 1, "a\\t\\9"), kPresenceBadParameter);
  EXPECT_TRUE(o.c.output.empty());
  // A status without a port keeps messages on the server.
  o.Take("\\bm\\100\\f\\3001\\msg\\|s|1");
  EXPECT_EQ(PresenceSendBuddyMessage(&o.c, 3001, 1, "via server"), kPresenceOk);
  // Peers exist for direct connections alone, so an empty list shows that none was tried.
  EXPECT_TRUE(o.c.peers.empty());
  // With a port and no signature: the profile is asked for, and the peer waits.
  o.c.output.clear();
  o.Take("\\bm\\100\\f\\3002\\msg\\|s|1|ip|2130706433|p|9");
  for (const char* text : {"one", "two", "three"})
    EXPECT_EQ(PresenceSendBuddyMessage(&o.c, 3002, 1, text), kPresenceOk);
  ASSERT_EQ(o.c.peers.size(), 1u);
  EXPECT_EQ(o.c.peers[0]->state, kPeerAwaitingSignature);
  EXPECT_EQ(o.c.peers[0]->queue.size(), 3u);
  // The getprofile key has an empty value, hence the two backslashes in a row before sesskey.
  EXPECT_NE(o.c.output.find("\\getprofile\\\\sesskey\\5\\profileid\\3002\\"), std::string::npos);
  EXPECT_EQ(o.c.output.find("\\bm\\"), std::string::npos);
  // A known signature connects at once.
  o.Take("\\bm\\100\\f\\3003\\msg\\|s|1|ip|2130706433|p|9");
  // Set by hand in place of a profile answer, with the 32 characters that a signature has.
  PresenceGetProfile(&o.c, 3003)->peerSignature = std::string(32, 'f');
  EXPECT_EQ(PresenceSendBuddyMessage(&o.c, 3003, 1, "hi"), kPresenceOk);
  // The peer waiting for 3002 is still first in the list, so the one for 3003 is at index 1.
  ASSERT_EQ(o.c.peers.size(), 2u);
  EXPECT_EQ(o.c.peers[1]->state, kPeerSignatureKnown);
}

// Two clients of the stand-in service: a buddy message through the server,
// a ping answered, then a status with a port makes a direct connection that
// authenticates and carries texts both ways.
TEST_F(BuddyFixture, BuddiesTalkThroughTheServerAndThenDirectly) {
  StartListening();
  ASSERT_EQ(PresenceInitialize(&second, 78), kPresenceOk);
  SetBuddyCallbacks(second, &secondSeen);
  Recorded secondErrors;
  PresenceSetCallback(second, kPresenceErrorSlot, &RecordError, &secondErrors);
  ASSERT_EQ(PresenceConnect(second, "Buddy", "buddy@example.com", "buddy-pass", 0, false, &RecordConnect,
                            &secondErrors), kPresenceOk);
  // PumpAll processes the second client too, as its pointer is already set; without that its login
  // could not finish.
  ASSERT_TRUE(PumpAll([&] { return !secondErrors.connects.empty(); }));
  ASSERT_EQ(second->state, kPresenceLoggedIn);

  ASSERT_EQ(PresenceSendBuddyMessage(client, kBuddy, 1, "hello through the server"), kPresenceOk);
  ASSERT_TRUE(PumpAll([&] { return !secondSeen.messages.empty(); }));
  EXPECT_EQ(secondSeen.messages[0].profileId, kHero);
  EXPECT_EQ(secondSeen.messages[0].text, "hello through the server");
  ASSERT_EQ(PresenceSendBuddyMessage(client, kBuddy, kPresenceBuddyPing, "?"), kPresenceOk);
  // The wait of 0 ms is a quick look first. If the answer is not there yet, both clients are
  // pumped until the second one's type 103 message has reached the service.
  EXPECT_TRUE(service.WaitForMessage("\\bm\\103\\sesskey\\", 0) ||
              PumpAll([&] { return service.WaitForMessage("\\bm\\103\\sesskey\\", 0); }));

  // From this status the first client learns where the buddy listens, so the next text takes a
  // direct connection.
  ASSERT_TRUE(service.AnnounceStatus(kBuddy, kHero));
  ASSERT_TRUE(PumpAll([&] { return !buddy.statuses.empty(); }));
  ASSERT_EQ(PresenceSendBuddyMessage(client, kBuddy, 1, "hello directly"), kPresenceOk);
  ASSERT_TRUE(PumpAll([&] { return secondSeen.messages.size() == 2; }));
  EXPECT_EQ(secondSeen.messages[1].text, "hello directly");
  EXPECT_NE(ConnectedPeer(client, kBuddy), nullptr);
  ASSERT_NE(ConnectedPeer(second, kHero), nullptr);  // the accepting side knows who it is
  // The answer goes back on the same connection, not through the server.
  const size_t serverMessages = service.Messages().size();
  ASSERT_EQ(PresenceSendBuddyMessage(second, kHero, 1, "and back"), kPresenceOk);
  ASSERT_TRUE(PumpAll([&] { return !buddy.messages.empty(); }));
  EXPECT_EQ(buddy.messages[0].profileId, kBuddy);
  EXPECT_EQ(buddy.messages[0].text, "and back");
  EXPECT_EQ(service.Messages().size(), serverMessages);
  EXPECT_TRUE(seen.errors.empty());
  EXPECT_TRUE(secondErrors.errors.empty());
}

}  // namespace
