#include "tools/kit/KitDemoComputerPlayer.h"

#include "database/DatabaseRecords.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitModelDemo.h"

namespace kit {

namespace {

constexpr uint32_t kStoreType = 16, kStockpileType = 17;
// The raider: the record the gear carriers start from.
constexpr uint32_t kRaiderType = 4;
// The War Cry: the gear type record the new gear types start from.
constexpr uint32_t kWarCryGear = 17;
// The wellspring: the object record the snare starts from.
constexpr uint32_t kWellspringObject = 12;

// A target filter of the new gear: living units or buildings of the given
// relation within maxRange of the carrier, or points within it.
BattleGearTargetFilterRecord& AddGearFilter(KitDatabase& db, bool units, bool buildings, bool locations, bool enemies,
                                            float maxRange) {
  auto& f = db.Add<104>();
  f.targetsUnits = units ? 1 : 0;
  f.targetsBuildings = buildings ? 1 : 0;
  f.targetsLocations = locations ? 1 : 0;
  f.allowsEnemies = enemies ? 1 : 0;
  f.allowsAllies = enemies ? 0 : 1;
  f.allowsOwner = enemies ? 0 : 1;
  f.allowsLiving = 1;
  f.minHealth = 0.0f;
  f.maxHealth = 1.0f;
  f.allowsWorkers = f.allowsNonWorkers = f.allowsHeroes = f.allowsNonHeroes = 1;
  f.alwaysValidType0 = f.alwaysValidType1 = f.alwaysValidType2 = f.alwaysValidType3 = -1;
  f.excludedType0 = f.excludedType1 = -1;
  f.buildingType0 = f.buildingType1 = f.buildingType2 = -1;
  f.rangeKind = 4;  // a fixed band
  f.minRange = 0.0f;
  f.maxRange = maxRange;
  f.weapon = f.limitType = f.nearbyFilter = -1;
  return f;
}

}  // namespace

void AddDemoComputerPlayerTypes(KitDatabase& db) {
  // The cottage: the store's record as a plain house that workers raise,
  // housing ten, taking no deliveries.
  {
    const BuildingTypeRecord store = db.At<25>(kStoreType);
    BuildingTypeRecord& cottage = db.CopyAt<25>(uint32_t(kDemoCottageType), store);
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
  AddDemoComputerGear(db);
}

void AddDemoComputerGear(KitDatabase& db) {
  // Gear of each kind of use the computer player's rules know, none with
  // effects of its own: using it starts its recharge (or, for a toggle,
  // keeps it on), which is all a player sees of it.
  struct Gear {
    int32_t type;
    const char16_t* name;
    int32_t targetingKind;  // 1 aimed, 2 switched on at the carrier
    int32_t filter;         // -1 none, else the index of a filter below
    bool toggle;
    float recharge;
  };
  const int32_t firstFilter = int32_t(db.RecordCount(104));
  // The filters: an enemy unit within 15, a point within 15, an enemy
  // building within 12, an allied unit (the carrier too) within 10.
  AddGearFilter(db, true, false, false, true, 15.0f);
  AddGearFilter(db, false, false, true, true, 15.0f);
  AddGearFilter(db, false, true, false, true, 12.0f);
  AddGearFilter(db, true, false, false, false, 10.0f);
  const Gear gears[] = {
      {kDemoCloakGear, u"Cloak", 2, -1, true, 5.0f},      {kDemoJavelinGear, u"Javelin", 1, 0, false, 20.0f},
      {kDemoBalmGear, u"Balm", 1, 3, false, 20.0f},        {kDemoFirepotGear, u"Firepot", 1, 1, false, 20.0f},
      {kDemoSalveGear, u"Salve", 1, 3, false, 20.0f},      {kDemoRamGear, u"Ram", 1, 2, false, 20.0f},
  };
  const BattleGearTypeRecord warCry = db.At<26>(kWarCryGear);
  for (const Gear& g : gears) {
    auto& definition = db.Add<86>();
    definition.name = g.name;
    definition.targetingKind = g.targetingKind;
    definition.targetFilter = g.filter == -1 ? -1 : firstFilter + g.filter;
    definition.firstEntry = definition.indicatorDecalType = -1;
    definition.toggle = g.toggle ? 1 : 0;
    definition.rechargeTime = g.recharge;
    definition.maxPerPlayer = -1;
    BattleGearTypeRecord& gear = db.CopyAt<26>(uint32_t(g.type), warCry);
    gear.name = g.name;
    gear.roams = int32_t(definition.id);  // its definition
  }
  // The carriers, side-2 soldiers on the raider's record that no building
  // trains: the reaver (the toggle, the point, the building and the unit
  // gear, in that order of slots) and the leech (the two mending gears).
  // They fight with nothing but their gear, and no war party takes them:
  // they stay where they are put.
  struct Carrier {
    int32_t type;
    const char16_t* name;
    int32_t gear[4];
  };
  for (const Carrier& c : {Carrier{kDemoReaverType, u"Reaver", {kDemoCloakGear, kDemoFirepotGear, kDemoRamGear,
                                                                   kDemoJavelinGear}},
                           Carrier{kDemoLeechType, u"Leech", {kDemoSalveGear, kDemoBalmGear, -1, -1}}}) {
    const UnitTypeRecord raider = db.At<24>(kRaiderType);
    UnitTypeRecord& type = db.CopyAt<24>(uint32_t(c.type), raider);
    type.field2 = c.name;
    type.battleGear0 = c.gear[0];
    type.battleGear1 = c.gear[1];
    type.battleGear2 = c.gear[2];
    type.battleGear3 = c.gear[3];
    type.partyExcluded = 1;
    type.meleeWeapon = type.missileWeapon = -1;
    type.meleeType = 0;
  }
  // The snare: a trigger object of a computer player's, the wellspring's
  // record without its aura; three seconds after it is made the player's
  // next update fires it once, using the War Cry's gear (no effects: its
  // use starts a recharge).
  {
    const ObjectTypeRecord well = db.At<33>(kWellspringObject);
    ObjectTypeRecord& snare = db.CopyAt<33>(uint32_t(kDemoSnareObject), well);
    snare.name = u"Snare";
    snare.triggerFlag = 1;
    snare.innateGear = -1;
    snare.useGear = warCry.roams;  // the War Cry's definition
    snare.workSlotCount = 0;
  }
}

}  // namespace kit
