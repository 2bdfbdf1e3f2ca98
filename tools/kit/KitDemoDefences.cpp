#include "tools/kit/KitDemoDefences.h"

#include "database/DatabaseRecords.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitModelDemo.h"

namespace kit {

void AddDemoDefences(KitDatabase& db) {
  // The obelisk leaves its number to the good side's tower.
  const BuildingTypeRecord obelisk = db.At<25>(kDemoGoodTowerType);
  {
    BuildingTypeRecord& moved = db.AddAt<25>(kDemoObeliskType);
    const uint32_t id = moved.id;
    moved = obelisk;
    moved.id = id;
  }
  // Both towers are the demo tower's record: its turret and model, a
  // garrison of four; workers raise them, and each upgrades in 20 s.
  const BuildingTypeRecord tower = db.At<25>(kDemoTowerType);
  struct Type {
    int32_t index;
    const char16_t* name;
    int32_t side, upgradesTo, upgradedFrom;
  };
  for (const Type& t : {Type{kDemoGoodTowerType, u"Guard Tower", 1, kDemoGoodTowerUpgrade, -1},
                        Type{kDemoGoodTowerUpgrade, u"Keep Tower", 1, -1, kDemoGoodTowerType},
                        Type{kDemoEvilTowerType, u"Spike Tower", 2, kDemoEvilTowerUpgrade, -1},
                        Type{kDemoEvilTowerUpgrade, u"Skull Tower", 2, -1, kDemoEvilTowerType}}) {
    BuildingTypeRecord& b = db.CopyAt<25>(uint32_t(t.index), tower);
    b.name = t.name;
    b.side = t.side;
    b.weapon0 = 0;
    b.garrisonFlag = 1;
    b.garrisonCapacity = 4;
    b.upgradesTo = t.upgradesTo;
    b.upgradedFrom = t.upgradedFrom;
    b.upgradeFlag = t.upgradesTo != -1 ? 1 : 0;
    b.upgradeTime = 20000;
    b.constructible = b.workFlag = t.upgradedFrom == -1 ? 1 : 0;
    b.cost1 = 150;
    b.cost2 = 80;
  }
  // Ranks by gear type: 1 the Lance, 2 the Standard.
  for (uint32_t gear = 0; gear < 4; ++gear) {
    if (gear != 1 && gear != 3) {
      db.AddAbsent<145>();
      continue;
    }
    db.Add<145>().value1 = DatabaseValue::FromInt(gear == 1 ? 1 : 2);
  }
}

}  // namespace kit
