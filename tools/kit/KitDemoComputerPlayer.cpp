#include "tools/kit/KitDemoComputerPlayer.h"

#include "database/DatabaseRecords.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitModelDemo.h"

namespace kit {

namespace {

constexpr uint32_t kStoreType = 16, kStockpileType = 17;

}  // namespace

void AddDemoComputerPlayerTypes(KitDatabase& db) {
  // The cottage: the store's record as a plain house that workers raise,
  // housing ten, taking no deliveries.
  {
    const BuildingTypeRecord store = db.At<25>(kStoreType);
    BuildingTypeRecord& cottage = db.AddAt<25>(uint32_t(kDemoCottageType));
    const uint32_t id = cottage.id;
    cottage = store;
    cottage.id = id;
    cottage.present = 1;
    cottage.name = u"Cottage";
    cottage.side = 1;
    cottage.dropOffFlag = 0;
    cottage.housing = 10;
    cottage.cost1 = 60;
    cottage.cost2 = 20;
  }
  // The rites: each the one before it as prerequisite, researched at the
  // pit; costs and times grow along the chain, and its categories (5, 0,
  // then 4) keep each rite more wanted than the next, so a computer player
  // researches them in order. They change nothing a unit or a building
  // reads, and no command panel offers them.
  struct Rite {
    int32_t category, food, ore, seconds;
  };
  const Rite rites[kDemoRiteCount] = {{5, 60, 30, 20}, {0, 80, 60, 30}, {4, 120, 80, 40}};
  for (int32_t i = 0; i < kDemoRiteCount; ++i) {
    const int32_t index = kDemoFirstRite + i;
    TechniqueTypeRecord& t = db.AddAt<28>(uint32_t(index));
    t.ownId = index;
    t.supersededTechnique = i == 0 ? -1 : index - 1;
    t.nextLevel = i + 1 < kDemoRiteCount ? index + 1 : -1;
    t.keptFlag = 1;  // each rite stays beside the next
    t.visibility = 1;
    t.commandPanelFlag = 0;
    t.researchBuilding = 3;  // the pit
    t.requiredBuilding = i == 0 ? -1 : int32_t(kStockpileType);
    t.requiredTechniqueLevel = -1;
    t.category = rites[i].category;
    t.foodCost = rites[i].food;
    t.oreCost = rites[i].ore;
    t.researchTime = rites[i].seconds * 1000;
    t.hitPointFactor = t.sightFactor = t.rangeFactor = t.animationRate = 1.0f;
    t.meleeWeapon = t.missileWeapon = t.grantedGear = t.revokedGear = -1;
    for (int32_t& none : t.appliesToUnitTypes) none = -1;
    for (int32_t& none : t.appliesToBuildingTypes) none = -1;
  }
}

}  // namespace kit
