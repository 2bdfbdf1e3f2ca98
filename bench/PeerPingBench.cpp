// The peer's ping scheduler: one think's choice over 2,000 players of one
// room, every one of them due (the worst case: each is weighed against the
// chosen array of 12), beside a plain walk of the same table that reads
// each record. The target is the think within four times the walk.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "online/OnlineUtilities.h"
#include "online/PeerPings.h"
#include "online/PeerPlayers.h"

namespace {

constexpr int kPlayers = 2000;
constexpr uint32_t kNow = 10000000;

void Fill(PeerPlayerTable& table) {
  for (int i = 0; i < kPlayers; ++i) {
    char nick[16];
    // Scrambled, so that the table's walk meets the nicks out of order.
    std::snprintf(nick, sizeof nick, "player%04d", (i * 7919) % kPlayers);
    PeerPlayer* p = table.Add(nick, false);
    p->inRoomOf[kPeerTitleRoom] = true;
    p->pingMark = true;
    p->addressKnown = true;
    p->address = OnlineUtilities::ToNetworkOrder(0x0A000000u + uint32_t(i));
    p->answered = p->answers = uint32_t(i % 2);
    p->lastSent = p->lastAnswer = kNow - 60000;
  }
}

void BM_PeerPingSchedulerThink(benchmark::State& state) {
  PeerPlayerTable table;
  Fill(table);
  PeerPlayer* chosen[PeerPings::kMaxPerThink];
  for (auto _ : state) {
    const uint32_t n = PeerPings::Choose(table, kNow, PeerPings::kMaxPerThink, chosen);
    if (n != PeerPings::kMaxPerThink) state.SkipWithError("not a full choice");
    benchmark::DoNotOptimize(chosen);
  }
  state.SetItemsProcessed(state.iterations() * kPlayers);
}
BENCHMARK(BM_PeerPingSchedulerThink)->Unit(benchmark::kMicrosecond);

void BM_PeerPlayerTablePlainWalk(benchmark::State& state) {
  PeerPlayerTable table;
  Fill(table);
  for (auto _ : state) {
    uint64_t sum = 0;
    table.ForEach([&](const PeerPlayer& p) {
      if (p.pingMark && p.addressKnown && !p.inFlight) sum += p.address + p.lastSent + uint8_t(p.nick[0]);
    });
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPlayers);
}
BENCHMARK(BM_PeerPlayerTablePlainWalk)->Unit(benchmark::kMicrosecond);

}  // namespace
