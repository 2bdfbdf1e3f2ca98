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
