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
  if (!Database::Instance().ReadTable(24, bytes.data(), bytes.size())) return 0;
  UnitServices::Reset();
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
      u.FacePoint(500.0f - 30.0f * float(i), 20.0f * float(step), true);
      u.MoveBy(Z_Vector{0.0f, 1.7f, 0.0f, 1.0f}, Z_Vector{0.1f * float(i), 0.0f, 0.0f, 1.0f});
    }
    digest = digest * 1099511628211ull ^ u.StateDigest();
  }
  for (Unit& u : units) u.Release();
  Database::Instance().Clear();
  return digest;
}

TEST(UnitLockstep, TwoProcessesComputeTheSameUnitStates) {
  const uint64_t a = RunInChild(RunScript);
  const uint64_t b = RunInChild(RunScript);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, RunScript()) << "and the same as this process";
}

}  // namespace
