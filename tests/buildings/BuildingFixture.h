#pragma once
// Real buildings for tests of the world around them: plain building types in
// the database and a way to stand one in a slot of the test's own.
#include <vector>

#include "buildings/Building.h"
#include "buildings/PlayerManager.h"
#include "database/GameParameters.h"
#include "database/Database.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "tools/kit/KitDatabase.h"

namespace buildfix {

// Table 25 with count plain types: 1000 hit points, no armour, sight 10,
// model resource i for type i, nothing linked, no upgrade chain. Replaces
// whatever table 25 held.
inline bool LoadPlainTypes(int count) {
  kit::KitDatabase db;
  for (int i = 0; i < count; ++i) {
    auto& b = db.Add<25>();
    b.side = 1;
    b.modelResource = i;
    b.baseMaxHitPoints = 1000;
    b.sightRadius = 10.0f;
    b.upgradesTo = b.upgradedFrom = -1;
    b.weapon0 = b.weapon1 = b.weapon2 = -1;
    b.destructionEffect = b.destructionSound = -1;
    b.damageLevel1Effect = b.damageLevel1Sound = b.damageLevel2Effect = b.damageLevel2Sound = -1;
  }
  const std::vector<uint8_t> bytes = db.TableBytes(25);
  return Database::Instance().ReadTable(25, bytes.data(), bytes.size());
}

// Default records of tables 19 and 31, count plain types (as LoadPlainTypes)
// and player 0 set up as the local player: what a test of one player's
// buildings stands on.
inline bool LoadTypesForOnePlayer(int count) {
  kit::KitDatabase db;
  db.Add<19>();
  db.Add<31>();
  for (int table : {19, 31}) {
    const std::vector<uint8_t> bytes = db.TableBytes(table);
    if (!Database::Instance().ReadTable(table, bytes.data(), bytes.size())) return false;
  }
  if (!LoadPlainTypes(count)) return false;
  GameParameters::current = GetGameParametersRecord(0);
  PlayerManager::parameters = GameParameters::current;
  PlayerManager::SetupPlayer(0, Z_String(u"P"), 1);
  PlayerManager::SetLocalPlayerIndex(0);
  return true;
}

// No weapons and no destruction or damage effects or sounds.
inline void ClearEffectIds(BuildingTypeRecord& b) {
  for (int32_t* none : {&b.weapon0, &b.weapon1, &b.weapon2, &b.destructionEffect, &b.destructionSound,
                        &b.damageLevel1Effect, &b.damageLevel1Sound, &b.damageLevel2Effect, &b.damageLevel2Sound})
    *none = -1;
}

// A building of the type (which must have a record) standing in the slot.
inline bool Stand(Building& b, uint32_t slot, int32_t owner, const Z_Vector& at, int32_t type = 0,
                  bool complete = true) {
  if (!b.IsInactive()) b.Remove();
  b.InitHandle(slot, object_handle::kBuilding);
  return b.Init(type, owner, at, Z_Quaternion(), complete);
}

}  // namespace buildfix
