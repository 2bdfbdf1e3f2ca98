#pragma once
// 1,000 units of two types and two players on a 40-wide grid, each with its
// own animated model instance from the model fixture playing set 0; the
// database and the unit manager go again with the battle.
#include <memory>
#include <vector>

#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Matrix.h"
#include "render/Z_ModelInstance.h"
#include "scene/SynchronisedRandoms.h"
#include "tests/render/ModelInstanceFixture.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitServices.h"

struct BenchUnitBattle {
  static constexpr int kUnits = 1000;
  modelfix::World world;
  std::vector<std::unique_ptr<Z_ModelInstance>> models;
  bool ok = true;

  explicit BenchUnitBattle(uint32_t (*now)()) {
    kit::KitDatabase kdb;
    for (int32_t t = 0; t < 2; ++t) {
      auto& r = kdb.Add<24>();
      r.maxHealth = 100;
      r.sightRange = 20.0f;
      r.moveSpeed = 0.004f;
      r.turnRate = 10;
      r.innateGear = -1;
      r.meleeWeapon = r.missileWeapon = r.baseValue = -1;
      r.revealBitA1 = r.revealBitA2 = r.revealBitB1 = r.revealBitB2 = -1;
      r.battleGear0 = r.battleGear1 = r.battleGear2 = r.battleGear3 = -1;
      // Production benches keep their barracks training: ten minutes a unit.
      r.trainingTime = 600000;
    }
    const std::vector<uint8_t> bytes = kdb.TableBytes(24);
    ok = Database::Instance().ReadTable(24, bytes.data(), bytes.size());
    UnitServices::Get().gameTime = now;
    SynchronisedRandoms::Seed(7);
    ok = ok && UnitManager::Init();
    UnitManager::LevelInit();
    for (int i = 0; i < kUnits && ok; ++i) {
      models.push_back(std::make_unique<Z_ModelInstance>());
      ok = world.Make(*models.back());
      models.back()->PlayAnimationSet(0, 0, false, false, false);
      Z_Matrix m;
      m.Identity();
      m.m[3][0] = 16.0f + float(i % 40) * 24.0f;
      m.m[3][1] = 16.0f + float(i / 40) * 24.0f;
      Unit* u = UnitManager::CreateUnit(m, i % 2, i % 2, 1.0f, UnitManager::kAnySlot, false, false);
      ok = ok && u;
      if (u) u->SetModel(models.back().get());
    }
  }
  ~BenchUnitBattle() {
    UnitManager::Shutdown();
    UnitServices::Reset();
    Database::Instance().Clear();
  }
};
