// A computer player's gear-use update over its 300 units, each carrying two
// gear slots (the healer's rule 41, the marksman's rule 20), among 300 enemy
// units, all spread over a 240 x 240 square at 8 units' spacing: the rules'
// neighbourhood lists through the spatial index's search squares, against
// the same decisions with every list walking all units of the map. Each
// iteration first gives every unit an idle order again, so that every unit
// decides anew. Compare the two within one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ai/AIPlayer.h"
#include "ai/AIProfileList.h"
#include "ai/analysis/AIAbilityUser.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseCatalogue.h"
#include "database/GameParameters.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_String.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderPool.h"

namespace {

constexpr int kPerSide = 300;
constexpr int kAcross = 30;  // 600 units in 30 columns
constexpr float kSpacing = 8.0f;
constexpr int32_t kMe = 1, kFoe = 2;

// Every carried gear is bought, ready and aimed; targets within 20 are valid.
AIAbilityUser::GearAccess BenchGear() {
  AIAbilityUser::GearAccess a;
  a.state = [](const Unit&, int32_t, AIAbilityUser::GearState& out) {
    out.targetingKind = 1;
    out.ready = out.canUse = true;
    return true;
  };
  a.unitTarget = [](const Unit& u, int32_t, const Unit& t, bool withRange) {
    const float dx = t.position.x - u.position.x, dy = t.position.y - u.position.y;
    return !withRange || dx * dx + dy * dy <= 400.0f;
  };
  a.buildingTarget = [](const Unit&, int32_t, const Building&, bool) { return false; };
  a.locationTarget = [](const Unit&, int32_t, const Z_Vector&, bool) { return false; };
  a.switchOff = [](Unit&, int32_t) { return false; };
  return a;
}

struct Battle {
  std::vector<Unit*> mine;
  AIPlayer ai;

  Battle() {
    kit::KitDatabase db;
    db.Add<19>();
    db.Add<19>();
    db.Add<31>();
    for (int32_t rating : {2, 4}) {
      auto& t = db.Add<24>();
      t.maxHealth = 100;
      t.sightRange = 30.0f;
      t.turnRate = 7;
      t.innateGear = t.baseValue = -1;
      t.meleeWeapon = 0;
      t.missileWeapon = -1;
      t.meleeType = 1;
      t.revealBitA1 = t.revealBitA2 = t.revealBitB1 = t.revealBitB2 = -1;
      t.battleGear0 = t.battleGear1 = t.battleGear2 = t.battleGear3 = -1;
      t.partyLimit = t.partyLimitAtDifficulty0 = -1;
      t.typeRating = rating;
    }
    db.Add<29>().maxRange = 1.5f;
    for (int table : {19, 24, 29, 31}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      Database::Instance().ReadTable(table, bytes.data(), bytes.size());
    }
    GameParameters::current = GetGameParametersRecord(0);
    PlayerManager::parameters = GameParameters::current;
    for (int32_t p = 0; p < 3; ++p) PlayerManager::SetupPlayer(p, Z_String(u"P"), 1);
    Player& me = PlayerManager::players[kMe];
    me.active = me.computer = 1;
    me.purchasedBattleGear.Allocate(61);
    me.purchasedBattleGear.Set(20, true);
    me.purchasedBattleGear.Set(41, true);
    SynchronisedRandoms::Seed(5);
    SpatialIndexes::SizeForMap(512.0f, 512.0f);
    UnitManager::Init();
    UnitManager::LevelInit();
    BuildingManager::Create();
    for (int i = 0; i < 2 * kPerSide; ++i) {
      Z_Matrix m;
      m.Identity();
      m.m[3][0] = 100.0f + kSpacing * float(i % kAcross);
      m.m[3][1] = 100.0f + kSpacing * float(i / kAcross);
      // Mine and theirs in turn along each row, shifted by one each row.
      const bool isMine = (i + i / kAcross) % 2 == 0;
      Unit* u = UnitManager::CreateUnit(m, isMine ? kMe : kFoe, i % 3 == 0 ? 1 : 0, 1.0f, UnitManager::kAnySlot,
                                        false, false);
      if (!u) continue;
      u->footprintHalfExtents = Z_Vector{0.5f, 0.5f, 1.0f, 1.0f};
      u->UpdateSpatialIndex();
      if (i % 7 == 0) u->health = 25.0f;  // hurt: gear 41's patients
      if (!isMine) continue;
      u->AddBattleGear(41, false);
      u->AddBattleGear(20, false);
      mine.push_back(u);
    }
    AIProfileList::Instance().Build();
    ai.Init(kMe);
    AIAbilityUser::SetGearAccess(BenchGear());
  }

  // One update after idle orders for all; the decisions as the units' front
  // orders' targets.
  void Run(std::vector<uint32_t>* decisions) {
    for (Unit* u : mine) UnitOrderPool::IssueIdle(u);
    ai.abilityUser.Update();
    if (!decisions) return;
    decisions->clear();
    for (Unit* u : mine) {
      const UnitOrder* o = u->orderController.GetFrontOrder();
      decisions->push_back(o && o->type == 24 ? o->GetDataUnitID() ^ (o->GetDataBattleGear() << 24) : 0u);
    }
  }
};

Battle& TheBattle() {
  static Battle battle;
  static bool checked = false;
  if (!checked) {
    // Both ways must decide alike, or the comparison means nothing.
    std::vector<uint32_t> indexed, whole;
    AIAbilityUser::SetWholeMapWalks(false);
    battle.Run(&indexed);
    AIAbilityUser::SetWholeMapWalks(true);
    battle.Run(&whole);
    AIAbilityUser::SetWholeMapWalks(false);
    size_t acted = 0;
    for (uint32_t d : indexed) acted += d != 0;
    if (indexed != whole || acted == 0) {
      std::fprintf(stderr, "the two walks decide differently (%zu acted)\n", acted);
      std::abort();
    }
    checked = true;
  }
  return battle;
}

void Measure(benchmark::State& state, bool wholeMap) {
  Battle& b = TheBattle();
  AIAbilityUser::SetWholeMapWalks(wholeMap);
  for (auto _ : state) {
    b.Run(nullptr);
    benchmark::DoNotOptimize(b.ai.abilityUser.uses);
  }
  AIAbilityUser::SetWholeMapWalks(false);
  state.counters["units"] = double(b.mine.size());
}

void BM_AbilityUpdateIndexed(benchmark::State& state) { Measure(state, false); }
void BM_AbilityUpdateWholeMap(benchmark::State& state) { Measure(state, true); }

BENCHMARK(BM_AbilityUpdateIndexed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AbilityUpdateWholeMap)->Unit(benchmark::kMicrosecond);

}  // namespace
