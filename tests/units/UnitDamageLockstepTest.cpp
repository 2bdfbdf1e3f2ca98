/*
 * Plays one fixed battle in two child processes and once more in this one, and expects the same
 * 64-bit hash each time. The script does its own setup and teardown, as no gtest fixture runs
 * around it. It then folds the units' fields, the recorded service calls and the generators'
 * states into the hash, so a difference in any of them shows up as a mismatch.
 */
#include <cstring>
#include <string>
#include <vector>

#include "tests/units/ChildProcess.h"
#include "tests/units/UnitDamageFixture.h"
#include "units/UnitOrderController.h"

using namespace dmgfix;

namespace {

// Takes the bytes from the lowest up by shifting, so the machine's byte order plays no part. The
// order of the calls does change the result.
uint64_t Mix(uint64_t h, uint32_t v) {
  for (int i = 0; i < 4; ++i) h = (h ^ ((v >> (8 * i)) & 0xFFu)) * 1099511628211ull;
  return h;
}
// Hashes the bit pattern, so even a difference in the last bit counts.
uint64_t MixFloat(uint64_t h, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return Mix(h, bits);
}

// A fixed table of hits (every weapon, with and without attackers), heals and
// damage-over-time steps on a handful of units, with their controllers
// stepped each tick: health, experience, the books the players keep and the
// three generators' states must come out the same in every process.
uint64_t RunDamageScript() {
  kit::KitDatabase kdb;
  BuildDatabase(kdb);
  for (int table : {24, 27, 29, 31, 123, 144}) {
    const std::vector<uint8_t> bytes = kdb.TableBytes(table);
    // 0 marks a setup that failed; the test rejects it.
    if (!Database::Instance().ReadTable(table, bytes.data(), bytes.size())) return 0;
  }
  InstallServices();
  ResetSwitches();
  UnitOrderServices::Get().corpseSeconds = [] { return 2; };
  UnitOrderServices::Get().animationEnded = [](const Unit& u) {
    // With ticks of 100 ms and a strict comparison, this first holds 800 ms after the state began.
    return g_heard.now - u.orderController.stateTime > 700;
  };
  // Static so that the lambda can reach it without a capture, and therefore cleared at the start
  // of each run.
  static std::vector<Z_Vector> fled;
  fled.clear();
  UnitDamageServices::Get().fleeTo = [](Unit&, const Z_Vector& to, bool) { fled.push_back(to); };
  SynchronisedRandoms::Seed(20261214);
  if (!UnitManager::Init()) return 0;
  UnitManager::LevelInit();
  BuildDamageModifierTable();

  const int32_t types[] = {kSoldier, kArmoured, kHero, kCreature, kGibber, kSteady, kHero, kSoldier};
  std::vector<Unit*> units;
  for (int i = 0; i < 8; ++i) {
    Z_Matrix m;
    m.Identity();
    m.m[3][0] = 200.0f + 9.0f * float(i);
    m.m[3][1] = 300.0f + 5.0f * float(i % 3);
    units.push_back(UnitManager::CreateUnit(m, 1 + i % 3, types[i], 1.0f, UnitManager::kAnySlot, true, false));
    if (!units.back()) return 0;
  }
  units[2]->shield = 25.0f;
  units[6]->firstHit = 1;

  for (uint32_t tick = 0; tick < 90; ++tick) {
    g_heard.now += 100;
    // With eight units, steps of 3 and 5 reach every index. The two differ by 2 x tick + 1, which
    // is odd, so they never meet: tick 1 picks units 3 and 6.
    Unit* target = units[(tick * 3) % units.size()];
    Unit* attacker = units[(tick * 5 + 1) % units.size()];
    if (!target->IsFree() && !attacker->IsFree() && target != attacker) {
      const int32_t weapon = int32_t(tick % kWeaponCount);
      if (tick % 4 == 0) target->TakeDamage(nullptr, 9.0f + float(tick % 7), 700, weapon, true, false, true);
      else target->TakeDamage(attacker, 6.0f + float(tick % 11), 1000, weapon, true, false, true);
    }
    if (tick % 6 == 3 && !target->IsFree()) target->AddHealth(7.0f);
    // The hit above may have released the target, so it is checked again before it is named as the
    // source.
    if (tick % 9 == 5 && !attacker->IsFree()) attacker->AddDamageOverTime(kDotDecay, target->IsFree() ? nullptr : target);
    for (Unit* u : units) {
      if (u->IsFree()) continue;
      u->DamageOverTimeStep();
      // The step can kill the unit and free its slot, so the check is repeated before its
      // controller is touched.
      if (u->IsFree()) continue;
      u->linearMotion.StepA(g_heard.now);
      u->orderController.Update();
    }
  }

  uint64_t h = 1469598103934665603ull;
  for (Unit* u : units) {
    if (u->IsFree()) {
      // A free slot adds a fixed marker instead of its stale fields, so which units are gone still
      // counts.
      h = Mix(h, 0x5EEDu);
      continue;
    }
    for (float f : {u->health, u->experience, u->shield, u->damageBonus}) h = MixFloat(h, f);
    for (int32_t v : {u->level, u->killCount, int32_t(u->damageOverTimeList.Count()), u->orderController.state})
      h = Mix(h, uint32_t(v));
    h = Mix(h, uint32_t(u->StateDigest()));
  }
  for (float p : g_heard.power) h = MixFloat(h, p);
  for (const std::string& call : g_heard.calls)
    for (char ch : call) h = Mix(h, uint32_t(uint8_t(ch)));
  for (const Z_Vector& v : fled) h = MixFloat(MixFloat(h, v.x), v.y);
  for (int purpose : {SynchronisedRandoms::kUnits, SynchronisedRandoms::kHitEffects, SynchronisedRandoms::kCreatures}) {
    const Z_Random& r = *SynchronisedRandoms::PurposeAt(purpose);
    h = Mix(h, r.DrawCount());
    // The full state is hashed as well as the count, as equal counts alone would not prove equal
    // sequences.
    for (int i = 0; i < Z_Random::kStateWords; ++i) h = Mix(h, r.State()[i]);
  }
  FreeDamageModifierTable();
  UnitManager::Shutdown();
  UnitDamageServices::Reset();
  UnitOrderServices::Reset();
  UnitManagerServices::Reset();
  UnitServices::Reset();
  Database::Instance().Clear();
  return h;
}

TEST(UnitDamageLockstep, HitsHealsAndDamageOverTimeComputeTheSameInTwoProcesses) {
  const uint64_t a = RunInChild(RunDamageScript);
  const uint64_t b = RunInChild(RunDamageScript);
  // Without this, two runs that both failed in setup would compare equal and pass.
  ASSERT_NE(a, 0u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, RunDamageScript()) << "and the same as this process";
}

}  // namespace
