// fuzz-unitgenerator-corpus <folder>: writes saved unit generators into
// folder/unitgenerator.
#include <cstdio>
#include <filesystem>

#include "foundation/Z_ByteWriter.h"
#include "fuzz/CorpusFile.h"
#include "units/UnitGenerator.h"
#include "units/UnitGeneratorPool.h"

// Saves the unit generator pool twice: once straight after Init, then again holding three
// generators in different modes. The pool is static and shared by all the calls, so the empty save
// has to come before the first Create. The seeds are the bare saved bytes with no selector in
// front, because UnitGeneratorFuzz.cpp parses its input from the first byte.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-unitgenerator-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "unitgenerator";
  UnitGeneratorPool::Init();
  Z_ByteWriter none;
  UnitGeneratorPool::Save(none);
  WriteSeed(dir, "empty", none.Bytes());
  // A running generator with two units on a route, a stopped defender and an
  // attacker of a player's buildings.
  const int32_t running = int32_t(UnitGeneratorPool::Create(Z_Vector{100, 120, 4, 1}, 1, 3, 7, 2.5f, 2, 4));
  UnitGeneratorPool::Start(running);
  UnitGenerator& r = *UnitGeneratorPool::Get(running);
  // Written straight into the generator after Start, so the save catches it in the middle of
  // spawning. The unit handles are plain numbers; no units are created for them here.
  r.spawning = 1;
  r.spawnClock = 5000;
  r.units.AddTail(0x00010002u);
  r.units.AddTail(0x00020005u);
  UnitGeneratorPool::SetModeMoveWaypoint(running, Z_Vector{200, 120, 0, 1}, 1, 0, false);
  UnitGeneratorPool::SetModeMoveWaypoint(running, Z_Vector{200, 220, 0, 1}, 0, 1, true);
  // Unlike the other two, this one is never started, so the seed holds both started and unstarted
  // generators.
  const int32_t defender = int32_t(UnitGeneratorPool::Create(Z_Vector{40, 50, 0, 1}, 4, 1, 0, 10.0f, 1, 1));
  UnitGeneratorPool::SetModeDefendWaypoint(defender, Z_Vector{45, 55, 0, 1}, 12.5f, 1, 1);
  const int32_t attacker = int32_t(UnitGeneratorPool::Create(Z_Vector{300, 300, 0, 1}, 2, 4, 0, 1.0f, 1, 3));
  UnitGeneratorPool::Start(attacker);
  UnitGeneratorPool::SetModeAttackPlayerBuilding(attacker, 0, 0, 1);
  Z_ByteWriter three;
  UnitGeneratorPool::Save(three);
  WriteSeed(dir, "three", three.Bytes());
  UnitGeneratorPool::Clear();
  return 0;
}
