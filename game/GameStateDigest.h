#pragma once
#include <cstdint>

// One number for the simulation's state at the end of a tick: the units, the
// map objects, the synchronised generators, the players' stocks, the building
// count and the players' fog of war. Two runs that agree tick for tick print
// the same numbers; the trace prints it every tick and the lockstep tests
// compare it.
class GameStateDigest {
 public:
  static uint64_t Compute();
};
