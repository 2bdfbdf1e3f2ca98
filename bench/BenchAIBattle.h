#pragma once
// The computer player benches' battle: 1,000 units of players 1 and 2 in turn
// and 200 buildings spread evenly over a 512 x 512 map whose walkers' ground
// (the kit's region set) is cut by three walls, each with a gap, so that
// reachability asks the region graph and a few targets lie beyond a wall.
#include <cstdint>
#include <vector>

#include "bench/BenchPathing.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseCatalogue.h"
#include "database/GameParameters.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_String.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

struct AIBenchBattle {
  static constexpr float kMap = 512.0f;
  static constexpr uint32_t kCells = 256;  // 2 world units each
  static constexpr float kCell = 2.0f;
  static constexpr int kUnitsAcross = 32;  // 1,024 units less the corners' 24
  static constexpr int kUnitCount = 1000;
  static constexpr int kBuildingsAcross = 14;  // 196, and 4 more along the middle

  std::vector<Unit*> units;
  std::vector<Building*> buildings;
  Z_BitGrid bits;
  Regions set;

  // One unit type, one weapon, one building type and the parameters; a
  // bench's own rows go into db first, its own tables are read too.
  void Build(kit::KitDatabase& db, std::initializer_list<int> ownTables = {}) {
    db.Add<19>();
    db.Add<19>();
    db.Add<31>();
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
    db.Add<29>().maxRange = 1.5f;
    auto& b = db.Add<25>();
    b.side = 1;
    b.baseMaxHitPoints = 1000;
    b.upgradesTo = b.upgradedFrom = b.placeOfPowerType = -1;
    b.weapon0 = b.weapon1 = b.weapon2 = -1;
    b.destructionEffect = b.destructionSound = b.damageLevel1Effect = b.damageLevel1Sound = -1;
    b.damageLevel2Effect = b.damageLevel2Sound = -1;
    std::vector<int> tables{19, 24, 25, 29, 31};
    tables.insert(tables.end(), ownTables.begin(), ownTables.end());
    for (int table : tables) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      Database::Instance().ReadTable(table, bytes.data(), bytes.size());
    }
    GameParameters::current = GetGameParametersRecord(0);
    PlayerManager::parameters = GameParameters::current;
    for (int32_t p = 0; p < 3; ++p) PlayerManager::SetupPlayer(p, Z_String(u"P"), 1);

    std::vector<uint8_t> passable(size_t(kCells) * kCells, 1);
    for (uint32_t wall : {64u, 128u, 192u})
      for (uint32_t y = 0; y < kCells; ++y)
        if (y < 120 || y > 136) passable[y * kCells + wall] = 0;
    BuildBenchPathing(passable, kCells, kCells, kCell, 16, {}, bits, set);

    SynchronisedRandoms::Seed(3);
    SpatialIndexes::SizeForMap(kMap, kMap);
    UnitManager::Init();
    UnitManager::LevelInit();
    BuildingManager::Create();
    const float step = kMap / float(kUnitsAcross);
    for (int i = 0; i < kUnitsAcross * kUnitsAcross && int(units.size()) < kUnitCount; ++i) {
      Z_Matrix m;
      m.Identity();
      m.m[3][0] = step * (float(i % kUnitsAcross) + 0.5f);
      m.m[3][1] = step * (float(i / kUnitsAcross) + 0.5f);
      Unit* u = UnitManager::CreateUnit(m, 1 + i % 2, 0, 1.0f, UnitManager::kAnySlot, false, false);
      if (!u) continue;
      u->footprintHalfExtents = Z_Vector{0.5f, 0.5f, 1.0f, 1.0f};
      u->UpdateSpatialIndex();
      units.push_back(u);
    }
    const float bstep = kMap / float(kBuildingsAcross);
    for (int i = 0; i < kBuildingsAcross * kBuildingsAcross + 4; ++i) {
      const float x = i < kBuildingsAcross * kBuildingsAcross ? bstep * (float(i % kBuildingsAcross) + 0.25f)
                                                              : 100.0f + 100.0f * float(i % 4);
      const float y = i < kBuildingsAcross * kBuildingsAcross ? bstep * (float(i / kBuildingsAcross) + 0.25f) : 256.0f;
      Building* building = BuildingManager::CreateBuilding(0, 1 + i % 2, Z_Vector{x, y, 0.0f, 1.0f}, Z_Quaternion(), true);
      if (!building) continue;
      building->footprintHalfExtents = Z_Vector{3.0f, 3.0f, 3.0f, 1.0f};
      building->UpdateSpatialIndex();
      buildings.push_back(building);
    }
  }
};
