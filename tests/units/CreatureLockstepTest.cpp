// A generator on a route and two creature areas (grazers and flyers, with
// losses and respawns) run the same in two processes: every unit's position,
// the generator's saved form and the areas' counts, tick by tick.
#include <cstring>
#include <vector>

#include "foundation/Z_ByteWriter.h"
#include "scene/HandleLookups.h"
#include "tests/units/ChildProcess.h"
#include "tests/units/UnitManagerFixture.h"
#include "units/CreatureAreaSet.h"
#include "units/UnitGenerator.h"
#include "units/UnitGeneratorPool.h"
#include "units/UnitOrderServices.h"

namespace creature_lockstep_test {

// One FNV-1a step per byte, low byte first. The bytes come from shifts and not from memory, so the
// machine's byte order does not matter: 0x01020304 goes in as 04, 03, 02, 01.
uint64_t Mix(uint64_t h, uint32_t v) {
  for (int i = 0; i < 4; ++i) h = (h ^ ((v >> (8 * i)) & 0xFFu)) * 1099511628211ull;
  return h;
}
// Hashes the bits, not a rounded value, so positions that differ in the last place, or 0.0 against
// -0.0, give different digests.
uint64_t MixFloat(uint64_t h, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return Mix(h, bits);
}

uint32_t g_now = 1000;

// Builds its whole world, plays it and takes it down again, since the third run happens inside the
// test process itself. A 0 means failure, the same value RunInChild gives for a child that could
// not report.
uint64_t RunCreatureScript() {
  kit::KitDatabase kdb;
  // The house type flies here: innate gear 1, no housing.
  AddManagerTypes(kdb, [](int32_t t, UnitTypeRecord& r) {
    if (t == kHouse) {
      r.innateGear = 1;
      r.housing = 0;
    }
  });
  kit::KitDatabase gears;
  auto& grazer = gears.Add<27>();
  grazer.creatureUnitType = kCreature;
  grazer.roams = 1;
  grazer.roamPauseBase = 300;
  grazer.roamPauseSpread = 200;
  grazer.respawns = 1;
  grazer.respawnDelay = 500;
  auto& flyer = gears.Add<27>();
  flyer.creatureUnitType = kHouse;
  flyer.slowTurn = 1;
  flyer.airborne = 1;
  flyer.groundExempt = 1;
  flyer.flightHeight = 10.0f;
  flyer.roams = 1;
  flyer.roamsWithoutPause = 1;
  flyer.respawns = 1;
  flyer.respawnDelay = 300;
  LoadTables(kdb, {24});
  LoadTables(gears, {27});
  UnitServices::Reset();
  UnitServices::Get().gameTime = [] { return g_now; };
  UnitServices::Get().terrainHeight = [](float x, float y) { return x * 0.03f + y * 0.01f; };
  InstallManagerServices();
  SynchronisedRandoms::Seed(20261215);
  g_now = 1000;
  if (!UnitManager::Init()) return 0;
  UnitManager::LevelInit();
  UnitGeneratorPool::Init();
  // The last field picks the gear record: 0 the grazer, 1 the flyer. The middle entry has no kind;
  // it uses up index 1 without making an area, so the flyers' area is 2.
  const CreatureAreaSet::MapEntry entries[] = {{200, 200, 4, 12, 0}, {0, 0, 0, 0, -1}, {15, 300, 3, 10, 1}};
  CreatureAreaSet::LoadFromMap(entries, 3);
  CreatureAreaSet::PopulateAll();
  const int32_t g = int32_t(UnitGeneratorPool::Create(Z_Vector{300, 300, 0, 1}, 1, kSoldier, 0, 0.25f, 2, 3));
  UnitGeneratorPool::SetModeMoveWaypoint(g, Z_Vector{340, 300, 0, 1}, 0, 1, false);
  UnitGeneratorPool::SetModeMoveWaypoint(g, Z_Vector{340, 340, 0, 1}, 1, 0, true);
  UnitGeneratorPool::Start(g);

  uint64_t h = 1469598103934665603ull;
  // Losses fall on ticks 6, 19, 32, 45, 58 and 71, which is 1300 time units apart and longer than
  // both respawn delays (500 and 300). The last one still leaves 800 units for a respawn.
  for (uint32_t tick = 0; tick < 80; ++tick) {
    g_now += 100;
    UnitManager::UpdateUnits(g_now);
    UnitGeneratorPool::Update(g_now);
    CreatureAreaSet::Update(g_now);
    // Losses: a creature now and then, and the generator's first unit.
    if (tick % 13 == 6) {
      for (auto* n = UnitManager::CreatureUnits().Head(); n; n = n->next)
        if (!n->value->IsDeadOrDying()) {
          n->value->Kill(true);
          break;
        }
      if (auto* first = UnitGeneratorPool::Get(g)->units.Head())
        if (Unit* u = GetUnitByHandle(first->value)) u->Kill(true);
    }
    // Units are mixed in list order, so the same units in another order also change the digest.
    for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) {
      const Unit& u = *n->value;
      h = Mix(h, u.handle);
      for (float f : {u.position.x, u.position.y, u.position.z}) h = MixFloat(h, f);
    }
    const uint64_t generators = UnitGeneratorPool::StateHash();
    h = Mix(Mix(h, uint32_t(generators)), uint32_t(generators >> 32));
    for (auto* n = CreatureAreaSet::Areas().Head(); n; n = n->next)
      h = Mix(Mix(h, uint32_t(n->value.liveCount)), n->value.lastChangeTime);
  }
  // The draw count tells apart runs that used different amounts of randomness yet ended with equal
  // positions.
  const Z_Random& r = *SynchronisedRandoms::PurposeAt(SynchronisedRandoms::kCreatures);
  h = Mix(h, r.DrawCount());
  // A run that never respawned or spawned would prove little.
  if (r.DrawCount() < 20 || UnitManager::LiveUnits().Count() < 8) h = 0;
  UnitGeneratorPool::Clear();
  CreatureAreaSet::Clear();
  UnitManager::Shutdown();
  UnitOrderServices::Reset();
  UnitManagerServices::Reset();
  UnitServices::Reset();
  Database::Instance().Clear();
  return h;
}

TEST(CreatureLockstep, GeneratorsAndCreatureAreasComputeTheSameInTwoProcesses) {
  // Two failed children would agree on 0, hence the check on a. The run in this process comes
  // last, so neither child inherits at its fork anything the script leaves behind.
  const uint64_t a = RunInChild(RunCreatureScript);
  const uint64_t b = RunInChild(RunCreatureScript);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, RunCreatureScript()) << "and the same as this process";
}

}  // namespace creature_lockstep_test
