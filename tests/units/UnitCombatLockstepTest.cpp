// Two processes computing one battle's target searches must agree: 200
// against 200 units, each searching in its own phase every fifth tick and
// calling for help when it finds someone, with the units drifting between
// searches. The digest covers every target found and every suborder pushed.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Matrix.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectHandle.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "tests/units/ChildProcess.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitCombatServices.h"
#include "units/UnitManager.h"
#include "units/UnitOrderPool.h"
#include "units/UnitServices.h"
#include "units/UnitTickServices.h"

namespace {

// RunBattle and its hooks share these three values, because the lambdas capture nothing. Each run
// sets them again before the first tick, so an earlier run in the same process cannot colour the
// result.
uint32_t g_now = 0;
uint64_t g_digest = 0;
int g_found = 0;

// Xor then multiply makes the digest depend on order: the same targets found in a different
// sequence give a different value.
void Mix(uint64_t v) { g_digest = (g_digest ^ v) * 1099511628211ull; }

// Builds the whole world, fights 40 ticks and returns the digest. A failed setup step returns 0,
// which the test rejects.
uint64_t RunBattle() {
  kit::KitDatabase kdb;
  for (int32_t t = 0; t < 2; ++t) {
    auto& r = kdb.Add<24>();
    r.maxHealth = 100;
    r.sightRange = 24.0f;
    r.turnRate = 7;
    r.innateGear = -1;
    r.meleeWeapon = 0;
    // Weapons are row numbers in table 29, so the sword must be added before the bow.
    r.missileWeapon = t == 1 ? 1 : -1;  // type 1 shoots
    r.revealBitA1 = r.revealBitA2 = r.revealBitB1 = r.revealBitB2 = -1;
    r.battleGear0 = r.battleGear1 = r.battleGear2 = r.battleGear3 = -1;
  }
  auto& sword = kdb.Add<29>();
  sword.maxRange = 1.5f;
  auto& bow = kdb.Add<29>();
  bow.minRange = 4.0f;
  bow.maxRange = 18.0f;
  for (int table : {24, 29}) {
    const std::vector<uint8_t> bytes = kdb.TableBytes(table);
    if (!Database::Instance().ReadTable(table, bytes.data(), bytes.size())) return 0;
  }
  UnitServices::Reset();
  g_now = 1000;
  g_digest = 14695981039346656037ull;
  g_found = 0;
  UnitServices::Get().gameTime = [] { return g_now; };
  UnitCombatServices::Reset();
  UnitCombatServices& c = UnitCombatServices::Get();
  c.typeValues = [](const Unit&, UnitCombatServices::TypeValues& v) {
    v.callForHelpRadius = 12.0f;
    v.meleeAttackerLimit = 3;
    return true;
  };
  // Spots on the far edge of the band, towards the searching unit.
  c.findInCircles = [](const Z_Vector& centre, float, float, float maxR, bool, const Unit& mover, uint32_t, uint32_t,
                       bool, bool (*)(const Z_Vector&), const Z_Vector*, float, Z_Vector& out) {
    const float dx = mover.position.x - centre.x, dy = mover.position.y - centre.y;
    const float d = dx * dx + dy * dy;
    // A mover exactly on the centre gives no direction and would divide by zero, so it gets no
    // spot.
    if (d == 0.0f) return false;
    out = Z_Vector{centre.x + dx * maxR * maxR / d, centre.y + dy * maxR * maxR / d, 0.0f, 1.0f};
    return true;
  };
  UnitTickServices::Reset();
  // Stands in for the real push and only records it. The position argument stays out of the
  // digest.
  UnitTickServices::Get().pushSuborder = [](Unit& u, UnitTickServices::Push kind, uint32_t target,
                                            const Z_Vector&) {
    Mix(static_cast<uint64_t>(u.GetHandle()));
    Mix(static_cast<uint64_t>(kind));
    Mix(target);
  };
  SynchronisedRandoms::Seed(20261214);
  if (!SpatialIndexes::SizeForMap(512.0f, 512.0f) || !UnitManager::Init()) return 0;
  UnitManager::LevelInit();
  std::vector<Unit*> units;
  for (int i = 0; i < 400; ++i) {
    Z_Matrix m;
    m.Identity();
    // Even i is owner 1, odd i owner 2, and each side fills 10 rows of 20, alternating the two
    // types. For i = 43: side 1, column 1, row 1, so x = 200 + 3 + 16 = 219, y = 153, type 1.
    const int side = i % 2;
    m.m[3][0] = 200.0f + 3.0f * float((i / 2) % 20) + (side ? 16.0f : 0.0f);
    m.m[3][1] = 150.0f + 3.0f * float((i / 2) / 20);
    Unit* u = UnitManager::CreateUnit(m, side + 1, (i / 2) % 2, 1.0f, UnitManager::kAnySlot, false, false);
    if (!u) return 0;
    u->footprintRadius = 0.5f;
    UnitOrderPool::IssueIdle(u);
    units.push_back(u);
  }
  for (int32_t tick = 0; tick < 40; ++tick) {
    g_now += 100;
    for (Unit* u : units) {
      // A unit with phase 3 searches on ticks 3, 8, 13 and so on to 38, eight times in all.
      if (u->phase[0] != tick % 5) continue;
      uint32_t target = 0;
      bool building = false;
      if (!u->FindAutoAttackTarget(target, building)) continue;
      ++g_found;
      Mix(static_cast<uint64_t>(u->GetHandle()) << 32 | target);
      // Later searches favour the previous target, so one differing choice can carry on into later
      // ticks.
      u->lastAttackTarget = target;
      u->CallForHelp(FindObjectByHandle(target), 0);
    }
    // Everyone drifts towards the enemy line a little.
    for (Unit* u : units) {
      // Moving in a second loop lets all searches of a tick see the same positions. Over 40 ticks
      // each side covers 16, so the two lines pass through each other.
      const float step = u->owner == 1 ? 0.4f : -0.4f;
      u->TeleportTo(Z_Vector{u->position.x + step, u->position.y, 0.0f, 1.0f});
      // The index must follow the move, or the next searches would look units up at their old
      // place.
      SpatialIndexes::Get(SpatialIndexes::kUnits).Update(*u);
    }
  }
  // Teardown runs in the reverse order of the setup.
  UnitManager::Shutdown();
  SpatialIndexes::FreeAll();
  UnitTickServices::Reset();
  UnitCombatServices::Reset();
  UnitServices::Reset();
  Database::Instance().Clear();
  return g_digest;
}

TEST(UnitCombatLockstepTest, TwoProcessesFindTheSameTargetsAndQueueTheSameSuborders) {
  const uint64_t child = RunInChild(RunBattle);
  const uint64_t here = RunBattle();
  // Without this, two runs that both failed to set up would agree on 0 and pass.
  ASSERT_NE(here, 0u);
  // Counts the finds of the run in this process, so it has to come after that run.
  EXPECT_GT(g_found, 100) << "the scene must fight";
  EXPECT_EQ(child, here);
}

}  // namespace
