// Prints what each tick of the ordered battle (tests/game/OrderedBattle.h)
// leaves behind: the units' state hash and the synchronised generators' draw
// counts, one line a tick. Every build of the engine, whatever its compiler
// or optimisation, must print the same lines: scripts/lockstep-compilers.sh
// compares a GCC build's with a Clang build's.
// Usage: lockstep-digest [units, default 250] [ticks, default 300]
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "foundation/CpuInfo.h"
#include "game/GameClock.h"
#include "tests/game/OrderedBattle.h"

int main(int argc, char** argv) {
  const long units = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 250;
  const long ticks = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 300;
  if (units < 3 || units > 1000 || ticks < 1 || ticks > 10000) {
    std::fprintf(stderr, "usage: lockstep-digest [units 3..1000] [ticks 1..10000]\n");
    return 2;
  }
  SetFpuMode();
  auto battle = std::make_unique<ordered_battle::OrderedBattle>(int(units), 20);
  if (!battle->ok) {
    std::fprintf(stderr, "lockstep-digest: the battle did not build\n");
    return 1;
  }
  uint32_t& now = GameClock::Instance().gameTime;
  for (long t = 1; t <= ticks; ++t) {
    now += ordered_battle::kTickMs;
    ordered_battle::Step(now);
    std::printf("tick %ld", t);
    ordered_battle::FoldTick([](uint64_t v) { std::printf(" %llx", static_cast<unsigned long long>(v)); });
    std::printf("\n");
  }
  return 0;
}
