#include <gtest/gtest.h>

#include <map>
#include <set>

#include "net/Z_DataGramFilter.h"
#include "tests/net/SessionTestSupport.h"

using namespace nettest;

// A host and three joiners on lossy, reordering, duplicating links join, then
// player 1 sends 1,000 numbered messages to each reliable target: every
// receiver the target names gets each once, nobody else gets any. Each seed
// offset gives every socket's filter another loss pattern.
//
// The links use the transport's own 2 s handshake retry with the game's 60 s
// handshake limit. With the game's 12 s retry only five tries fit in that
// limit, and at 20% loss each way a try fails about one time in three, so a
// connection's handshake alone fails about once in seventeen: 8 offsets of
// the first 100 lost a join that way (offsets 3 and 8 a host's lost
// confirmation answers, 26 the joiner's requests, 30 a joiner-to-joiner
// request), which is the transport's budget and not the session's join.
class SessionUnderLossTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SessionUnderLossTest, JoinsCompleteAndReliableMessagesArriveOnce) {
  constexpr uint32_t kCount = 1000;
  SessionMesh mesh;
  Z_SessionParams params = SessionPeer::Params();
  params.pumper.handshakeRetry = Z_PumperParams().handshakeRetry;
  Z_DataGramFilterSettings f;
  f.sendLoss = 20;
  f.delayMax = 40;
  f.duplicate = 10;
  f.reorder = 20;
  f.reorderDelay = 30;
  auto lossy = [&](SessionPeer& p) {
    f.seed = uint32_t(mesh.peers.size()) * 7919 + 11 + GetParam();
    p.session.GetPumper()->Socket()->InstallTestFilter(&f);
  };
  SessionPeer& host = mesh.Add(params);
  lossy(host);
  ASSERT_TRUE(host.Host());
  for (int i = 1; i <= 3; ++i) {
    SessionPeer& j = mesh.Add(params);
    lossy(j);
    ASSERT_TRUE(j.Join(host, "p" + std::to_string(i)));
    ASSERT_TRUE(mesh.PumpUntil([&] { return j.session.GetState() == Z_Session::kInSession; }, 20000, 20)) << i;
  }
  ASSERT_TRUE(mesh.PumpUntil(
      [&] {
        for (auto& p : mesh.peers)
          if (p->session.GetPlayerCount() != 4) return false;
        return true;
      },
      5000, 20));

  Z_Session& sender = mesh.peers[1]->session;
  // received[receiver][target] = numbers seen; doubles counted apart.
  std::map<int32_t, std::map<uint32_t, std::set<uint32_t>>> received;
  uint32_t doubles = 0, strangers = 0;
  auto drain = [&] {
    for (auto& p : mesh.peers) {
      int32_t from = -1;
      while (Z_PacketBuffer* b = p->session.ReceiveMessage(from)) {
        uint8_t m[3] = {};
        if (p->pool.GetLength(b) != 3 || p->pool.ReadAll(b, m, 3) != 3 || from != 1) {
          ++strangers;
        } else if (!received[p->session.GetLocalPlayerId()][m[0]].insert(m[1] | m[2] << 8).second) {
          ++doubles;
        }
        p->pool.Release(b);
      }
    }
  };
  // A send to several players reports only its last send, so the sender
  // keeps every queue short enough that none refuses.
  auto queuesShort = [&] {
    for (int32_t id = 0; id < 4; ++id)
      if (sender.GetPumper()->GetQueueLength(sender.GetPlayer(id).connection) > 64) return false;
    return true;
  };
  for (uint32_t target = 0; target < 5; ++target) {
    for (uint32_t n = 0; n < kCount; ++n) {
      while (!queuesShort()) {
        mesh.Pump(1, 20);
        drain();
      }
      const uint8_t m[3] = {uint8_t(target), uint8_t(n), uint8_t(n >> 8)};
      ASSERT_TRUE(sender.SendMessage(3, m, target, target == 3 ? 2 : 3));
    }
  }
  for (int r = 0; r < 3000; ++r) {
    mesh.Pump(1, 20);
    drain();
  }
  EXPECT_EQ(doubles, 0u);
  EXPECT_EQ(strangers, 0u);
  // Who each target reaches: 0 all, 1 all but the sender, 2 the host, 3 player 2, 4 all but 1 and 3.
  const std::vector<std::set<int32_t>> reach = {{0, 1, 2, 3}, {0, 2, 3}, {0}, {2}, {0, 2}};
  for (uint32_t target = 0; target < 5; ++target) {
    for (int32_t id = 0; id < 4; ++id) {
      const size_t expected = reach[target].count(id) ? kCount : 0;
      EXPECT_EQ(received[id][target].size(), expected) << "target " << target << " player " << id;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SeedOffsets, SessionUnderLossTest, ::testing::Values(0u, 1u, 2u, 3u, 5u, 8u, 13u, 26u, 30u));

// A joiner leaves over a lossy link and the host falls silent for five
// seconds (nothing it sends or is sent arrives), then the link comes back
// clean. The joiner is pumped every millisecond, as the game's exit does: its
// close request repeats at the retransmission interval, doubling up to the
// transport's largest, never on every tick, and the close still completes.
TEST(SessionCloseUnderLossTest, CloseRequestsRepeatAtTheRetransmissionInterval) {
  struct Watch {
    std::vector<uint32_t> closeTimes;
    static void Seen(void* self, uint32_t now, const uint8_t* data, uint32_t length) {
      if (length == 11 && data[0] == Z_PumperConnection::kCloseRequest)
        static_cast<Watch*>(self)->closeTimes.push_back(now);
    }
  } watch;
  SessionMesh mesh;
  Z_DataGramFilterSettings f;
  f.sendLoss = 20;
  f.delayMax = 40;
  f.duplicate = 10;
  f.reorder = 20;
  f.reorderDelay = 30;
  f.seed = 5;
  SessionPeer& host = mesh.Add();
  host.session.GetPumper()->Socket()->InstallTestFilter(&f);
  ASSERT_TRUE(host.Host());
  SessionPeer& joiner = mesh.Add();
  Z_DataGramFilterSettings fj = f;
  fj.seed = 77;
  fj.watchSend = &Watch::Seen;
  fj.watchUser = &watch;
  joiner.session.GetPumper()->Socket()->InstallTestFilter(&fj);
  ASSERT_TRUE(joiner.Join(host, "p1"));
  ASSERT_TRUE(mesh.PumpUntil([&] { return joiner.session.GetState() == Z_Session::kInSession; }, 20000, 20));
  mesh.Pump(50, 20);
  ASSERT_TRUE(watch.closeTimes.empty());

  const uint32_t start = NetClock::Now();
  joiner.session.Disconnect(nullptr, nullptr);
  ASSERT_TRUE(mesh.PumpUntil([&] { return !watch.closeTimes.empty(); }, 20000, 1));
  Z_DataGramFilterSettings silent = f;
  silent.sendLoss = 100;
  silent.receiveLoss = 100;
  ASSERT_NE(joiner.session.GetPumper(), nullptr) << "the close ended before the host fell silent";
  host.session.GetPumper()->Socket()->InstallTestFilter(&silent);
  mesh.Pump(5000, 1);
  const uint32_t maxRto = SessionPeer::Params().pumper.maxRto;
  uint32_t doublings = 0;
  while ((1u << doublings) < maxRto) ++doublings;
  // The first request, one per doubling up to the largest interval, then one per largest interval.
  const auto bound = [&] { return size_t(2 + doublings + (NetClock::Now() - start) / maxRto); };
  EXPECT_LE(watch.closeTimes.size(), bound());
  EXPECT_GE(watch.closeTimes.size(), 5000 / maxRto) << "the request keeps repeating";
  for (size_t i = 2; i < watch.closeTimes.size(); ++i) {
    const uint32_t gap = watch.closeTimes[i] - watch.closeTimes[i - 1];
    const uint32_t before = watch.closeTimes[i - 1] - watch.closeTimes[i - 2];
    EXPECT_GE(gap, before < maxRto ? before : maxRto) << i;
  }

  // A clean link: the close ends (answered, or at the transport's closing limit).
  Z_DataGramFilterSettings clean;
  clean.watchSend = &Watch::Seen;
  clean.watchUser = &watch;
  host.session.GetPumper()->Socket()->InstallTestFilter(nullptr);
  if (Z_Pumper* pumper = joiner.session.GetPumper()) pumper->Socket()->InstallTestFilter(&clean);
  ASSERT_TRUE(mesh.PumpUntil([&] { return joiner.session.GetState() == Z_Session::kIdle; }, 13000, 5));
  EXPECT_LE(watch.closeTimes.size(), bound());
}
