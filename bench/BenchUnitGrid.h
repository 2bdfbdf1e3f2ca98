#pragma once
// The battle the script benches query: 1,000 units of players 0 and 1 (types 0
// and 1) on a 40 x 25 grid, 24 apart, in the unit index of a 1,024-square map.
#include <cstdint>
#include <vector>

#include "foundation/Z_Matrix.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace bench_grid {

constexpr float kMap = 1024.0f;
constexpr int kUnitsAcross = 40;
constexpr int kUnitCount = 1000;

// Two plain unit types in the kit database (table 24).
inline void AddUnitTypes(kit::KitDatabase& db) {
  for (int32_t type = 0; type < 2; ++type) {
    auto& t = db.Add<24>();
    t.maxHealth = 100;
    t.sightRange = 20.0f;
    t.turnRate = 7;
    t.innateGear = t.baseValue = -1;
    t.meleeWeapon = t.missileWeapon = -1;
    t.revealBitA1 = t.revealBitA2 = t.revealBitB1 = t.revealBitB2 = -1;
    t.battleGear0 = t.battleGear1 = t.battleGear2 = t.battleGear3 = -1;
  }
}

// The unit manager set up and the grid's units made (table 24 read first).
inline std::vector<Unit*> MakeUnits() {
  std::vector<Unit*> units;
  SynchronisedRandoms::Seed(5);
  SpatialIndexes::SizeForMap(kMap, kMap);
  UnitManager::Init();
  UnitManager::LevelInit();
  for (int i = 0; i < kUnitCount; ++i) {
    Z_Matrix m;
    m.Identity();
    m.m[3][0] = 16.0f + float(i % kUnitsAcross) * 24.0f;
    m.m[3][1] = 16.0f + float(i / kUnitsAcross) * 24.0f;
    Unit* u = UnitManager::CreateUnit(m, i % 2, i % 2, 1.0f, UnitManager::kAnySlot, false, false);
    if (!u) continue;
    u->footprintHalfExtents = Z_Vector{0.5f, 0.5f, 1.0f, 1.0f};
    u->UpdateSpatialIndex();
    units.push_back(u);
  }
  return units;
}

}  // namespace bench_grid
