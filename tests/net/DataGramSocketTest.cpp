/*
 * Runs sockets against each other, or one against itself, over loopback and checks when a request
 * completes, with which buffer and how often. A test takes buffers from a pool, passes them to
 * Send, SendTo or ReceiveFrom with a completion that records the result, and calls Poll until the
 * expected entry is there. A socket of type 2 reports a successful send before Send returns, while
 * type 3 holds the report back until the next Poll. A completed buffer is the test's to release,
 * so a free count back at 64 shows that the socket kept none.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "net/Z_DataGramSocket.h"
#include "tests/net/NetTestSupport.h"

using nettest::Completions;
using nettest::Loopback;
using nettest::PollUntil;
using nettest::UdpParams;

namespace {
// The pool is a member while the sockets are locals of the test bodies, so it outlives sockets
// that still have buffers queued when a test ends.
class DataGramSocketTest : public ::testing::Test {
 protected:
  // The leak checks compare the free count with this 64, so the two numbers must change together.
  // A failed ASSERT here keeps the test body from running.
  void SetUp() override { ASSERT_TRUE(pool.Start(64, 256, 0)); }

  // Writes the characters without a terminator; the length alone marks the end. EXPECT is used
  // because a fatal assertion needs a function that returns void.
  Z_PacketBuffer* Datagram(const std::string& text, uint32_t port) {
    Z_PacketBuffer* b = pool.Allocate(256);
    EXPECT_TRUE(pool.Write(b, uint32_t(text.size()), text.data(), true));
    pool.SetAddress(b, Loopback(port));
    return b;
  }
  // Copies exactly n bytes, since the data carries no terminating zero.
  std::string Text(Z_PacketBuffer* b) {
    uint32_t n = 0;
    const uint8_t* d = pool.GetData(b, n);
    return std::string(reinterpret_cast<const char*>(d), n);
  }

  Z_PacketBufferPool pool;
};

TEST_F(DataGramSocketTest, CreateChecksItsParametersAndKeepsTheFirstSocket) {
  Z_DataGramSocket s;
  auto p = UdpParams(pool);
  // Each rejected set starts again from fresh UdpParams, so one bad field at a time is the cause
  // of the refusal.
  p.sendQueueBlock = 0;
  EXPECT_FALSE(s.Create(p));
  p = UdpParams(pool);
  p.receiveQueueBlock = 0;
  EXPECT_FALSE(s.Create(p));
  p = UdpParams(pool, 3);
  p.overlappedSlots = 0;
  EXPECT_FALSE(s.Create(p));
  p = UdpParams(pool);
  p.pool = nullptr;
  EXPECT_FALSE(s.Create(p));
  EXPECT_FALSE(s.Create(UdpParams(pool, 2, 0)));
  // The largest UDP payload over IPv4 is 65535 - 20 - 8 = 65507 bytes, so 65508 is the first size
  // that can't be sent.
  EXPECT_FALSE(s.Create(UdpParams(pool, 2, 65508)));
  EXPECT_FALSE(s.Create(UdpParams(pool, 1)));  // no IPX here
  EXPECT_FALSE(s.Create(UdpParams(pool, 5)));
  EXPECT_FALSE(s.IsOpen());
  EXPECT_EQ(s.GetPort(), 0u);

  ASSERT_TRUE(s.Create(UdpParams(pool)));
  const uint32_t port = s.GetPort();
  EXPECT_NE(port, 0u);
  // A second Create on an open socket is refused and must leave the bound port alone, which the
  // unchanged port number shows.
  EXPECT_FALSE(s.Create(UdpParams(pool)));
  EXPECT_EQ(s.GetPort(), port);

  // The first socket still works: it talks to itself.
  Completions received, sent;
  ASSERT_TRUE(s.ReceiveFrom(pool.Allocate(256), received.Completion()));
  ASSERT_TRUE(s.Send(Datagram("self", port), sent.Completion()));
  ASSERT_TRUE(PollUntil([&] { s.Poll(); }, [&] { return received.entries.size() == 1; }));
  EXPECT_EQ(Text(received.entries[0].buffer), "self");

  Z_NetAddress local;
  // A machine may have no address to report at index 0, so the port is compared only when the call
  // succeeds.
  if (s.GetAddress(0, local)) {
    EXPECT_EQ(Z_NetAddress::GetPort(local), port);
  }
  s.Close();
  EXPECT_EQ(s.GetPort(), 0u);
  EXPECT_FALSE(s.GetAddress(0, local));
  EXPECT_FALSE(s.Send(Datagram("closed", port), sent.Completion()));
}

TEST_F(DataGramSocketTest, ReceivesStampTheSenderAndPostedReceivesCompleteWhenDataArrives) {
  for (int32_t type : {2, 3}) {
    SCOPED_TRACE(type);
    Z_DataGramSocket a, b;
    ASSERT_TRUE(a.Create(UdpParams(pool, type)));
    ASSERT_TRUE(b.Create(UdpParams(pool, type)));
    Completions received, sent;
    Z_PacketBuffer* posted = pool.Allocate(256);
    ASSERT_TRUE(b.ReceiveFrom(posted, received.Completion()));
    // With no datagram waiting, a Poll must neither complete the request nor lose it, however
    // often it is called.
    b.Poll();
    b.Poll();
    EXPECT_TRUE(received.entries.empty());
    EXPECT_EQ(b.QueuedReceives(), 1u);

    Z_PacketBuffer* out = Datagram("hello", b.GetPort());
    ASSERT_TRUE(a.Send(out, sent.Completion()));
    if (type == 3) {
      EXPECT_TRUE(sent.entries.empty()) << "completions wait for the next poll";
      a.Poll();
    }
    ASSERT_EQ(sent.entries.size(), 1u);
    EXPECT_TRUE(sent.entries[0].success);
    EXPECT_EQ(sent.entries[0].buffer, out);

    ASSERT_TRUE(PollUntil([&] { b.Poll(); }, [&] { return !received.entries.empty(); }));
    ASSERT_EQ(received.entries.size(), 1u);
    EXPECT_TRUE(received.entries[0].success);
    EXPECT_EQ(received.entries[0].buffer, posted);
    EXPECT_EQ(Text(posted), "hello");
    // The receive writes the sender's address into the posted buffer, so a reply can be addressed
    // from the buffer alone.
    EXPECT_TRUE(Z_NetAddress::Equals(posted->address, Loopback(a.GetPort(), type)));
    pool.Release(out);
    pool.Release(posted);
  }
  // Both types released their two buffers once each; a lower count would mean that a socket still
  // holds one.
  EXPECT_EQ(pool.GetFreeCount(), 64);
}

TEST_F(DataGramSocketTest, AWouldBlockSendCompletesFromTheSendQueueOnceWritable) {
  Z_DataGramSocket a, b;
  ASSERT_TRUE(a.Create(UdpParams(pool)));
  ASSERT_TRUE(b.Create(UdpParams(pool)));
  Z_DataGramFilterSettings full;
  // The filter makes one send report would-block, so the retry from the next Poll goes through.
  // Nothing depends on really filling the system's send buffer.
  full.wouldBlockSends = 1;
  a.InstallTestFilter(&full);

  Completions sent, received;
  // Send returns true although nothing has left yet: the request was accepted and queued, and its
  // completion reports the outcome later.
  ASSERT_TRUE(a.Send(Datagram("first", b.GetPort()), sent.Completion()));
  EXPECT_TRUE(sent.entries.empty());
  EXPECT_EQ(a.QueuedSends(), 1u);
  EXPECT_EQ(a.GetLastError(), platform::kSocketWouldBlock);

  a.Poll();
  ASSERT_EQ(sent.entries.size(), 1u);
  EXPECT_TRUE(sent.entries[0].success);
  EXPECT_EQ(a.QueuedSends(), 0u);
  ASSERT_TRUE(b.ReceiveFrom(pool.Allocate(256), received.Completion()));
  ASSERT_TRUE(PollUntil([&] { b.Poll(); }, [&] { return !received.entries.empty(); }));
  EXPECT_EQ(Text(received.entries[0].buffer), "first");
}

TEST_F(DataGramSocketTest, OversizedDatagramsAreSkipped) {
  Z_DataGramSocket b;
  ASSERT_TRUE(b.Create(UdpParams(pool)));
  int32_t error = 0;
  // A raw handle bypasses the pool, whose buffers of 256 bytes are used for the receives, so 300
  // bytes can be sent at a receiver that has no room for them.
  const platform::SocketHandle raw = platform::UdpOpen(0, 0, error);
  ASSERT_GE(raw, 0);
  const std::string big(300, 'x');
  // The lambda returns void because it contains a fatal assertion. A failure leaves the lambda
  // only, not the test that called it.
  const auto sendRaw = [&](const std::string& s) {
    ASSERT_EQ(platform::UdpSendTo(raw, s.data(), uint32_t(s.size()), platform::kIPv4Loopback,
                                  uint16_t(b.GetPort()), error),
              int32_t(s.size()));
  };
  // A direct receive reports the oversized datagram as a failure...
  sendRaw(big);
  Completions received;
  Z_PacketBuffer* buffer = pool.Allocate(256);
  // The step is empty because the condition does the work: each pass calls ReceiveFrom, which
  // reads directly. Until the datagram arrives the call succeeds by queueing the request; the pass
  // that meets the 300 bytes returns false.
  ASSERT_TRUE(PollUntil([] {}, [&] {
    const bool r = b.ReceiveFrom(buffer, received.Completion());
    return !r || !received.entries.empty();
  }));
  EXPECT_TRUE(received.entries.empty());
  EXPECT_EQ(b.GetLastError(), platform::kSocketMessageSize);
  b.Close();

  // ...and a waiting request skips it and takes the next one.
  ASSERT_TRUE(b.Create(UdpParams(pool)));
  // Close fails the requests that the passes above left queued, and those entries must not be
  // taken for results of the second half.
  received.entries.clear();
  while (b.QueuedReceives() == 0) ASSERT_TRUE(b.ReceiveFrom(buffer, received.Completion()));
  received.entries.clear();
  sendRaw(big);
  sendRaw("small");
  ASSERT_TRUE(PollUntil([&] { b.Poll(); }, [&] { return !received.entries.empty(); }));
  // Had the big datagram used up the request, the first entry would be a failure or the buffer
  // would not hold the small text.
  EXPECT_TRUE(received.entries[0].success);
  EXPECT_EQ(Text(buffer), "small");
  platform::UdpClose(raw);
}

TEST_F(DataGramSocketTest, CloseFailsEveryQueuedRequestOnce) {
  for (int32_t type : {2, 3}) {
    SCOPED_TRACE(type);
    Z_DataGramSocket s;
    ASSERT_TRUE(s.Create(UdpParams(pool, type)));
    Z_DataGramFilterSettings full;
    // Two refusals for two sends: both stay queued, so Close finds two sends and two receives,
    // which makes the four entries expected below.
    full.wouldBlockSends = 2;
    s.InstallTestFilter(&full);
    Completions c;
    ASSERT_TRUE(s.ReceiveFrom(pool.Allocate(1), c.Completion()));
    ASSERT_TRUE(s.ReceiveFrom(pool.Allocate(1), c.Completion()));
    ASSERT_TRUE(s.SendTo(Datagram("q1", 9), c.Completion()));
    ASSERT_TRUE(s.SendTo(Datagram("q2", 9), c.Completion()));
    EXPECT_TRUE(c.entries.empty());
    s.Close();
    ASSERT_EQ(c.entries.size(), 4u);
    for (const auto& e : c.entries) {
      EXPECT_FALSE(e.success);
      // A failed completion gives its buffer back too. One release for each of the four restores
      // the count of 64; a request reported twice would release a buffer twice.
      pool.Release(e.buffer);
    }
    // The queues are empty by now, so closing again must report nothing more.
    s.Close();
    EXPECT_EQ(c.entries.size(), 4u);
  }
  EXPECT_EQ(pool.GetFreeCount(), 64);
}

TEST_F(DataGramSocketTest, PacketLossIsCappedAndALostSendStillSucceeds) {
  Z_DataGramSocket a, b;
  ASSERT_TRUE(a.Create(UdpParams(pool)));
  ASSERT_TRUE(b.Create(UdpParams(pool)));
  // Values above 100 percent are cut to 100. The first argument is the receive loss and the second
  // the send loss.
  a.SetPacketLoss(250, 250);
  EXPECT_EQ(a.GetReceiveLoss(), 100u);
  EXPECT_EQ(a.GetSendLoss(), 100u);
  a.SetPacketLoss(0, 100);

  Completions sent, received;
  // At 100 percent none of the 20 may arrive, yet each completes as a success at once, because a
  // sender cannot see the loss of a datagram.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(a.Send(Datagram("lost", b.GetPort()), sent.Completion()));
  ASSERT_EQ(sent.entries.size(), 20u);
  for (const auto& e : sent.entries) {
    EXPECT_TRUE(e.success);
    pool.Release(e.buffer);
  }
  EXPECT_EQ(pool.GetFreeCount(), 64) << "no record keeps a lost datagram's buffer";

  // With loss 0 the next datagram is the first to arrive.
  a.SetPacketLoss(0, 0);
  ASSERT_TRUE(a.Send(Datagram("kept", b.GetPort()), sent.Completion()));
  ASSERT_TRUE(b.ReceiveFrom(pool.Allocate(256), received.Completion()));
  ASSERT_TRUE(PollUntil([&] { b.Poll(); }, [&] { return !received.entries.empty(); }));
  EXPECT_EQ(Text(received.entries[0].buffer), "kept");
}

TEST_F(DataGramSocketTest, APollReadsABoundedBatch) {
  Z_DataGramSocket a, b;
  ASSERT_TRUE(a.Create(UdpParams(pool)));
  // Two batches must cover the 100 datagrams and one must not exceed them, so the expected counts
  // hold for a kPollBatch from 50 to 100.
  ASSERT_TRUE(b.Create(UdpParams(pool, 3)));
  Completions sent;
  for (int i = 0; i < 100; ++i) {
    Z_PacketBuffer* d = Datagram("flood", b.GetPort());
    ASSERT_TRUE(a.SendTo(d, sent.Completion()));
    // The pool has 64 buffers for 100 datagrams, so each must go back before the next is taken.
    pool.Release(d);
  }
  // One request that posts itself again from its completion, as a transport's does.
  struct Repost {
    Z_DataGramSocket* socket;
    int count = 0;
    static void Done(bool success, Z_PacketBuffer* buffer, void* self, void*) {
      Repost* r = static_cast<Repost*>(self);
      // A closing socket fails its waiting request; posting again here would hand the buffer to a
      // socket that is going away.
      if (!success) return;
      ++r->count;
      r->socket->ReceiveFrom(buffer, Z_DataGramCompletion{&Done, self, nullptr});
    }
  } repost{&b};
  ASSERT_TRUE(b.ReceiveFrom(pool.Allocate(256), Z_DataGramCompletion{&Repost::Done, &repost, nullptr}));
  // Loopback datagrams are queued at the receiver when sendto returns.
  b.Poll();
  EXPECT_EQ(repost.count, int(Z_DataGramSocket::kPollBatch));
  b.Poll();
  EXPECT_EQ(repost.count, 100);
}

// Receives posted while the socket was empty wait for a Poll, and one Poll
// completes at most a batch of them however many datagrams wait.
TEST(DataGramSocketBatchTest, APollCompletesABoundedBatchOfPostedReceives) {
  // Six more than one Poll may complete, so the first Poll stops at the batch and the second
  // finishes the last six.
  constexpr uint32_t kWaiting = Z_DataGramSocket::kPollBatch + 6;
  Z_PacketBufferPool pool;
  // Sized from kWaiting instead of the fixture's fixed 64, so the posted receives leave buffers
  // for the datagrams whatever the batch size is.
  ASSERT_TRUE(pool.Start(2 * kWaiting, 256, 0));
  Z_DataGramSocket a, b;
  ASSERT_TRUE(a.Create(UdpParams(pool)));
  ASSERT_TRUE(b.Create(UdpParams(pool)));
  Completions done;
  for (uint32_t i = 0; i < kWaiting; ++i) ASSERT_TRUE(b.ReceiveFrom(pool.Allocate(256), done.Completion())) << i;
  ASSERT_TRUE(done.entries.empty()) << "nothing was waiting yet";
  Completions sent;
  for (uint32_t i = 0; i < kWaiting; ++i) {
    Z_PacketBuffer* d = pool.Allocate(256);
    ASSERT_TRUE(pool.Write(d, 4, "data", true));
    pool.SetAddress(d, Loopback(b.GetPort()));
    ASSERT_TRUE(a.SendTo(d, sent.Completion()));
    pool.Release(d);
  }
  b.Poll();
  EXPECT_EQ(done.entries.size(), size_t(Z_DataGramSocket::kPollBatch));
  b.Poll();
  EXPECT_EQ(done.entries.size(), size_t(kWaiting));
  for (const auto& r : done.entries) pool.Release(r.buffer);
}

}  // namespace
