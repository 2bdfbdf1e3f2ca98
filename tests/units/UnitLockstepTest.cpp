/*
 * Runs two fixed unit scripts, in child processes and in the test process itself, and compares the
 * 64-bit digests they return. Each script builds a two-record type table in memory, loads it into
 * the shared Database, resets the service hooks and seeds the shared random generator before it
 * touches a unit. The state digests of the units are then folded into one number that also depends
 * on their order. Both scripts clear the Database at the end of a full run, since the tests call
 * them again in their own process.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Matrix.h"
#include "scene/ObjectHandle.h"
#include "scene/SynchronisedRandoms.h"
#include "tests/units/ChildProcess.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderPool.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"

namespace {

// A fixed list of unit operations (set up, re-type, displace, turn) whose
// state digests must come out the same in every process: this is what two
// machines of one game compute.
uint64_t RunScript() {
  kit::KitDatabase kdb;
  for (int32_t health : {90, 170}) {
    auto& t = kdb.Add<24>();
    t.maxHealth = health;
    t.sightRange = 18.0f;
    t.turnRate = 7;
    t.innateGear = -1;
    t.meleeWeapon = t.missileWeapon = -1;
    t.revealBitA1 = t.revealBitA2 = t.revealBitB1 = t.revealBitB2 = -1;
    t.battleGear0 = t.battleGear1 = t.battleGear2 = t.battleGear3 = -1;
  }
  const std::vector<uint8_t> bytes = kdb.TableBytes(24);
  // Zero is the mark of a failed set-up. The tests reject it before they compare, because two
  // children that both failed here would otherwise agree with each other and pass.
  if (!Database::Instance().ReadTable(24, bytes.data(), bytes.size())) return 0;
  UnitServices::Reset();
  // A tilted plane, so the ground height changes as the units move: at unit 0's start (40, 70) it
  // is 0.4 + 1.4 = 1.8.
  UnitServices::Get().terrainHeight = [](float x, float y) { return x * 0.01f + y * 0.02f; };
  SynchronisedRandoms::Seed(20261214);

  static Unit units[6];
  uint64_t digest = 0;
  for (uint32_t i = 0; i < 6; ++i) {
    Unit& u = units[i];
    u.InitHandle(i, object_handle::kUnit);
    Z_Matrix m;
    m.Identity();
    m.m[3][0] = 40.0f + 13.0f * float(i);
    m.m[3][1] = 70.0f + 7.0f * float(i);
    u.Init(m, 0, int32_t(i % 3), 1.0f);
    u.health = 30.0f + float(i);
    if (i % 2) u.Reinit(1, u.owner, -1, false);
    for (int step = 0; step < 25; ++step) {
      // The point to face climbs by 20 in y per step, from 0 to 480, while x stays fixed for the
      // unit, so the wanted direction keeps changing during the walk.
      u.FacePoint(500.0f - 30.0f * float(i), 20.0f * float(step), true);
      u.MoveBy(Z_Vector{0.0f, 1.7f, 0.0f, 1.0f}, Z_Vector{0.1f * float(i), 0.0f, 0.0f, 1.0f});
    }
    // The product wraps modulo 2^64, which is defined for unsigned types. Multiplying before the
    // XOR makes the order of the units count, not just the set of their digests.
    digest = digest * 1099511628211ull ^ u.StateDigest();
  }
  for (Unit& u : units) u.Release();
  Database::Instance().Clear();
  return digest;
}

// Knock-backs, stuns, pauses and deaths given by direct calls at fixed ticks,
// with the controllers stepped every tick: the digests of every tick must
// match between processes.
uint32_t g_now = 0;

uint64_t RunOrderScript() {
  kit::KitDatabase kdb;
  for (int32_t t = 0; t < 2; ++t) {
    auto& r = kdb.Add<24>();
    r.maxHealth = 100;
    r.sightRange = 18.0f;
    r.turnRate = 7;
    r.innateGear = -1;
    r.meleeWeapon = r.missileWeapon = -1;
    r.revealBitA1 = r.revealBitA2 = r.revealBitB1 = r.revealBitB2 = -1;
    r.battleGear0 = r.battleGear1 = r.battleGear2 = r.battleGear3 = -1;
  }
  const std::vector<uint8_t> bytes = kdb.TableBytes(24);
  if (!Database::Instance().ReadTable(24, bytes.data(), bytes.size())) return 0;
  UnitServices::Reset();
  // The hooks below read this global clock, so it has to go back to 0 before a script starts.
  g_now = 0;
  UnitServices::Get().gameTime = [] { return g_now; };
  UnitServices::Get().terrainHeight = [](float x, float y) { return x * 0.01f + y * 0.02f; };
  UnitOrderServices::Reset();
  // An animation plays out 700 ms after its state began.
  UnitOrderServices::Get().animationEnded = [](const Unit& u) {
    // The comparison is strict and the clock moves in steps of 100, so a state begun at 1000
    // counts as ended from 1800 on.
    return g_now - u.orderController.stateTime > 700;
  };
  UnitOrderServices::Get().corpseSeconds = [] { return 2; };
  SynchronisedRandoms::Seed(20261214);
  if (!UnitManager::Init()) return 0;
  UnitManager::LevelInit();
  std::vector<Unit*> units;
  for (int i = 0; i < 8; ++i) {
    Z_Matrix m;
    m.Identity();
    m.m[3][0] = 200.0f + 9.0f * float(i);
    m.m[3][1] = 300.0f + 5.0f * float(i % 3);
    units.push_back(UnitManager::CreateUnit(m, i % 2, i % 2, 1.0f, UnitManager::kAnySlot, false, false));
    if (!units.back()) return 0;
  }
  uint64_t digest = 0;
  for (uint32_t tick = 0; tick < 120; ++tick) {
    g_now += 100;
    const uint32_t k = tick % 40;
    // Both this index and k repeat after 40 ticks, so an action meets the same unit in all three
    // rounds: k = 3 falls on unit 0, k = 11 on unit 2, 17 on 3, 23 on 4 and 29 on 5.
    Unit* u = units[(tick / 5) % units.size()];
    if (!u->IsFree()) {
      if (k == 3) u->orderController.KnockBack(Z_Vector{u->position.x - 3.0f, u->position.y + 1.0f, 0, 1},
                                                6.0f + float(tick % 7), 30.0f + float(tick % 20));
      if (k == 11) u->orderController.Stun(int32_t(300 + tick));
      if (k == 17) u->orderController.BeginTimedPause(450);
      if (k == 23) UnitOrderPool::IssueMove(u, Z_Vector{10.0f + float(tick), 20.0f, 0.0f, 1.0f}, 0, 0, tick % 3, 0);
      if (k == 29) u->orderController.BeginDying();
    }
    for (Unit* v : units) {
      if (v->IsFree()) continue;
      v->linearMotion.StepA(g_now);
      v->orderController.Update();
    }
    // A free slot adds a constant instead of its leftover state, so the tick at which a unit goes
    // free still changes the digest.
    for (Unit* v : units) digest = digest * 1099511628211ull ^ (v->IsFree() ? 0x5EEDull : v->StateDigest());
  }
  UnitManager::Shutdown();
  UnitOrderServices::Reset();
  Database::Instance().Clear();
  return digest;
}

TEST(UnitLockstep, KnockBacksStunsAndDeathsComputeTheSameInTwoProcesses) {
  const uint64_t a = RunInChild(RunOrderScript);
  const uint64_t b = RunInChild(RunOrderScript);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, RunOrderScript()) << "and the same as this process";
}

TEST(UnitLockstep, TwoProcessesComputeTheSameUnitStates) {
  const uint64_t a = RunInChild(RunScript);
  const uint64_t b = RunInChild(RunScript);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, RunScript()) << "and the same as this process";
}

}  // namespace
