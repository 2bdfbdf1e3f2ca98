#include <array>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>

#include "tools/kit/KitStatisticsScreens.h"
#include "tools/kit/KitCursor.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitDemoPowers.h"
#include "tools/kit/KitDemoCatapults.h"
#include "tools/kit/KitDemoHints.h"
#include "tools/kit/KitDemoComputerPlayer.h"
#include "tools/kit/KitDemoDefences.h"
#include "tools/kit/KitDemoKeyActions.h"
#include "tools/kit/KitKeyConfigScreen.h"
#include "tools/kit/KitDemoSpells.h"
#include "tools/kit/KitCampaignScreens.h"
#include "tools/kit/KitMusicThemes.h"
#include "tools/kit/KitDemoTooltips.h"
#include "tools/kit/KitModelDemo.h"
#include "tools/kit/KitSavedGame.h"
#include "tools/kit/KitSoundDemo.h"
#include "tools/kit/KitDecal.h"
#include "tools/kit/KitPlacementDecal.h"
#include "tools/kit/KitEffect.h"
#include "tools/kit/KitTexture.h"

namespace kit {

namespace {

// The towers' bow in the weapon table.
constexpr int32_t kDemoTowerBowWeapon = 5;

DatabaseValue I(int32_t v) { return DatabaseValue::FromInt(v); }
DatabaseValue F(float v) { return DatabaseValue::FromFloat(v); }

// Model resources: one per unit and building model, with the per-model vector.
int AddModel(KitDatabase& db, const char16_t* name) {
  auto& model = db.Add<2>();
  model.name = name;
  model.vectorX = 1.0f;
  model.vectorY = 1.0f;
  model.vectorZ = 1.0f;
  return static_cast<int>(model.id);
}

struct UnitDesc {
  const char16_t* name;
  int32_t side;
  bool worker;
  int32_t cost1, cost2, cost3, time, health, levels;
  bool healer = false;
  bool creature = false;
  int32_t innateGear = 0;  // a creature's record of table 27
};

// An object type with every id role "none" and the given basics.
ObjectTypeRecord& AddObjectType(KitDatabase& db, const char16_t* name, int32_t health, int32_t variantSet,
                                int32_t category) {
  auto& t = db.Add<33>();
  SetObjectTypeIdsToNone(t);
  t.name = name;
  t.maxHealth = health;
  t.modelVariantSet = variantSet;
  t.indexCategory = category;
  t.destroyableByAnyone = 1;
  t.areaDamageByAnyone = 1;
  t.selectable = 1;
  t.rayPick = 1;
  t.fadeOutMs = 2000;
  t.radius = 1.0f;
  t.selectionRadius = 1.5f;
  t.sizeValue = 1.5f;
  return t;
}

// The demo's map objects (table 33): 0 a swaying tree, 1 a rock, 2 an ore
// deposit with work slots that grows back, 3 a tower that collapses with the
// rubble weapon, 4 a beacon that gives its owner sight, 5 a banner whose
// cloth waves in the wind, 6 a bridge with a walkable deck.
void AddDemoObjectTypes(KitDatabase& db) {
  // Model-variant sets (table 62) over the demo models: 0 trees, 1 stones.
  SetVariantPairs(db.Add<62>(), {{kDemoTreeModel, 1}});
  SetVariantPairs(db.Add<62>(), {{kDemoBuildingModel, 3}, {kDemoUnitModel, 1}});
  SetVariantPairs(db.Add<62>(), {{kDemoBannerModel, 1}});
  SetVariantPairs(db.Add<62>(), {{kDemoBridgeModel, 1}});

  auto& tree = AddObjectType(db, u"Tree", 200, 0, 0);
  tree.armour = 1.0f;
  tree.animates = 1;
  tree.sways = 1;
  tree.swayMass = 1.0f;
  tree.windFactor = 0.5f;
  tree.swayStiffness = 4.0f;
  tree.swayDamping = 0.8f;
  tree.canBurn = 1;
  tree.fireThreshold1 = 0.2f;
  tree.fireThreshold2 = 0.5f;
  tree.fireThreshold3 = 0.8f;
  tree.fireResistance = 1.0f;
  tree.fireDecay = 0.5f;
  tree.fireMax = 20.0f;
  tree.radius = 0.5f;

  auto& rock = AddObjectType(db, u"Rock", 1000, 1, 0);
  rock.armour = 5.0f;

  auto& ore = AddObjectType(db, u"OreDeposit", 5000, 1, 1);
  ore.destroyableByAnyone = 0;
  ore.areaDamageByAnyone = 0;
  ore.descriptionTextId = kDemoOreDescription;
  ore.resourceKind = 1;
  ore.initialOre = 500.0f;
  ore.maxOre = 1000.0f;
  ore.regrowthRate = 2.0f;
  ore.regrowthRateAlt = 4.0f;
  ore.gatherRate = 5.0f;
  ore.gatherRateAlt = 8.0f;
  ore.gatherCapacity = 10.0f;
  ore.gatherCapacityAlt = 10.0f;
  ore.workSlotCount = 8;
  ore.depletionLook = 1;
  ore.depletionThreshold1 = 100.0f;
  ore.depletionThreshold2 = 250.0f;
  ore.depletionThreshold3 = 500.0f;
  ore.depletionThreshold4 = 800.0f;
  ore.radius = 2.0f;
  ore.selectionRadius = 3.0f;

  auto& tower = AddObjectType(db, u"Tower", 400, 1, 2);
  tower.collapsible = 1;
  tower.collapseWeapon = 4;
  tower.armour = 2.0f;
  tower.ownable = 1;

  auto& beacon = AddObjectType(db, u"Beacon", 300, 0, 3);
  beacon.ownable = 1;
  beacon.givesLineOfSight = 1;
  beacon.sightRadius = 12.0f;

  auto& banner = AddObjectType(db, u"Banner", 100, 2, 0);
  banner.animates = 1;
  banner.radius = 0.3f;

  auto& bridge = AddObjectType(db, u"Bridge", 5000, 3, 0);
  bridge.destroyableByAnyone = 0;
  bridge.areaDamageByAnyone = 0;
  bridge.radius = 4.5f;
  // Its model's deck mesh becomes a walkable surface at the battle load.
  bridge.walkableSurface = 1;

  // 7: an ore vein, dug by hand (2 ore a second, a load of 1 per ore load
  // count) or through the mine built on it.
  auto& vein = AddObjectType(db, u"OreVein", 5000, 1, 1);
  vein.destroyableByAnyone = 0;
  vein.areaDamageByAnyone = 0;
  vein.resourceKind = 0;
  vein.descriptionTextId = kDemoOreDescription;
  vein.initialOre = 2000.0f;
  vein.maxOre = 2000.0f;
  vein.gatherRate = 2.0f;
  vein.gatherRateAlt = 2.0f;
  vein.gatherCapacity = 1.0f;
  vein.gatherCapacityAlt = 1.0f;
  vein.workSlotCount = 8;
  vein.radius = 2.0f;
  vein.selectionRadius = 3.0f;
  // A shrine a worker walks up to and uses: two work slots, and its use spot
  // (the radius in front of it) clear of its footprint; it animates when used.
  auto& shrine = AddObjectType(db, u"Shrine", 500, 0, 0);
  shrine.animates = 1;
  shrine.workSlotCount = 2;
  shrine.radius = 2.5f;
  // Buildings stand over the deposits and veins they work.
  ore.placementTransparent = vein.placementTransparent = 1;
  // 9: a standing stone that keeps buildings 6 away; 10: flowers that
  // buildings may stand over.
  auto& stone = AddObjectType(db, u"StandingStone", 1000, 1, 0);
  stone.destroyableByAnyone = 0;
  stone.exclusionRadius = 6.0f;
  auto& flowers = AddObjectType(db, u"Flowers", 50, 0, 0);
  flowers.placementTransparent = 1;
  // 11: a quarry stone, the site a quarry (building type 26) must stand on;
  // what it still holds is its placement's amount (not gathered by hand).
  auto& quarryStone = AddObjectType(db, u"QuarryStone", 1000, 0, 1);
  quarryStone.destroyableByAnyone = 0;
  quarryStone.areaDamageByAnyone = 0;
  quarryStone.placementTransparent = 1;
  quarryStone.descriptionTextId = kDemoOreDescription;
  quarryStone.initialOre = 500.0f;
  quarryStone.radius = 2.0f;
  quarryStone.selectionRadius = 3.0f;
}

// One demo unit type: its model row and its record (table 24). Content is
// added in blocks that know their types by number; PadDemoUnitTypes keeps
// a block's numbers when the blocks before it end early.
void AddDemoUnitType(KitDatabase& db, const UnitDesc& u) {
  // Every type wears the unit model, the one with the walk, idle, strike
  // and shot animations; each still adds its row to the model table, which
  // keeps the table's numbering.
  AddModel(db, u.name);
  auto& unit = db.Add<24>();
  unit.field1 = u.side;
  unit.field2 = u.name;
  unit.field3 = kDemoUnitModel;
  unit.cost1 = u.cost1;
  unit.cost2 = u.cost2;
  unit.cost3 = u.cost3;
  unit.trainingTime = u.time;
  unit.maxHealth = u.health;
  unit.workerFlag = u.worker ? 1 : 0;
  unit.builderFlag = u.worker ? 1 : 0;
  unit.garrisonFlag = 1;
  unit.maxExperienceLevel = u.levels;
  unit.loopedSound = -1;  // no demo type hums as it goes
  unit.field20 = 4.0f;
  // Every type heals a hit point a second by itself.
  unit.regeneration = 1.0f;
  // What a unit reads of its type: sight, armour, turning, weapons (fists,
  // sword, bow, staff above), no innate gear, reveal bits or starting gear.
  unit.sightRange = u.worker ? 14.0f : 20.0f;
  unit.armour = u.worker ? 0.0f : 2.0f;
  unit.moveSpeed = 0.004f;
  unit.turnRate = 20;
  unit.displayRank = u.levels;
  unit.heroFlag = u.levels == 5 ? 1 : 0;
  // How the computer player ranks the type: its leader rank (heroes lead
  // soldiers, soldiers workers) and its rating.
  unit.leaderRank = u.levels;
  unit.typeRating = u.levels * 10 + (u.worker ? 1 : 0);
  // No type is held to a number per war party, and every one may join one.
  unit.partyLimit = unit.partyLimitAtDifficulty0 = -1;
  unit.partyExcluded = 0;
  // War-party weights (percent) per behaviour: fighters serve every
  // behaviour but settling, healers a little, workers only settle.
  for (int32_t slot = 0; slot < 16; ++slot) {
    const bool settle = slot == UnitTypeRecord::PartyWeightSlot(13);
    unit.PartyWeightAt(slot) = u.creature ? 0 : u.worker ? (settle ? 100 : 0) : u.healer ? 30 : (settle ? 0 : 100);
  }
  unit.meleeWeapon = u.worker ? 0 : 1;
  unit.missileWeapon = u.levels == 5 ? 3 : (u.side == 2 && !u.worker ? 2 : -1);
  // Types without a missile weapon fight hand to hand; at most three
  // attack a unit so at once, five a hero.
  unit.meleeType = unit.missileWeapon == -1 && !u.creature ? 1 : 0;
  unit.meleeAttackerLimit = u.levels == 5 ? 5 : 3;
  // Every type leaves a corpse; none plays an effect as it dies.
  unit.noCorpse = 0;
  unit.deathEffect = -1;
  unit.innateGear = -1;
  unit.baseValue = -1;
  unit.revealBitA1 = unit.revealBitA2 = unit.revealBitB1 = unit.revealBitB2 = -1;
  unit.battleGear0 = unit.battleGear1 = unit.battleGear2 = unit.battleGear3 = -1;
  unit.firstLevelThreshold = u.levels > 0 ? 100.0f : 0.0f;
  // Population cost: heroes 3, the knight 2, the others 1.
  unit.populationCost = u.levels == 5 ? 3 : std::u16string(u.name) == u"Knight" ? 2 : 1;
  // Production: at most 50 of a type, heroes one at a time in training,
  // no prerequisite buildings.
  unit.unitLimit = 50;
  unit.uniqueFlag = u.levels == 5 ? 1 : 0;
  // A fallen hero can be trained again a minute after its death.
  unit.retrainDelay = u.levels == 5 ? 60000 : 0;
  unit.prerequisite0 = unit.prerequisite1 = unit.prerequisite2 = -1;
  unit.housing = 0;                      // housing
  unit.specialSlotKind = -1;
  // Picked within a little more than the body; no interface texts.
  unit.selectionRadius = u.worker ? 1.2f : 1.5f;
  unit.speechTextId = unit.portraitTextId = -1;
  unit.foodLoad = unit.oreLoad = u.worker ? 10.0f : 0.0f;
  // A digger fills up after ten loads' worth of a vein's capacity.
  unit.oreLoadCount = u.worker ? 10 : 0;
  // Workers raise and repair buildings: 10 hit points a second, and they
  // beat down a fire by 2 a second.
  unit.canConstruct = u.worker ? 1 : 0;
  unit.repairRate = u.worker ? 10.0f : 0.0f;
  unit.reductionRate = u.worker ? 2.0f : 0.0f;
  // Damage and experience: heroes rise to level 5, thresholds 100 apart
  // and growing; each level adds health, damage and armour.
  unit.experienceFactor = 1.0f;
  unit.armedBuildingMultiplier = 1.0f;
  unit.hitEffect = u.levels == 3 ? 1 : -1;  // soldiers spark when hit
  unit.gibEffect = -1;
  unit.bloodDecals[0] = unit.bloodDecals[1] = unit.bloodDecals[2] = -1;  // no blood decals
  unit.groundDecalType = -1;  // no ground decal unless a type is given one below
  unit.groundDecalScaleX = unit.groundDecalScaleY = 1.0f;
  // Healers mend allies within 16 from 3 away, 15 hit points every two
  // seconds; the stag fights with nothing and lives nowhere.
  // Healers and the stag show the demo unit model, with its idle and heal.
  if (u.healer || u.creature) unit.field3 = 0;
  if (u.healer) {
    unit.meleeType = 1;
    unit.healerFlag = 1;
    unit.healSearchRadius = 16.0f;
    unit.healRange = 3.0f;
    unit.healInterval = 2.0f;
    unit.healAmount = 15.0f;
    unit.missileWeapon = -1;
  }
  if (u.creature) {
    unit.innateGear = u.innateGear;
    unit.meleeWeapon = unit.missileWeapon = -1;
    unit.meleeType = 0;
    unit.garrisonFlag = 0;
    unit.populationCost = 0;
  }
  for (int i = 0; i < 8; ++i) unit.levelThresholdIncrements[i] = 100.0f + 50.0f * float(i);
  for (int i = 0; i < 9; ++i) {
    unit.levelHealthBonus[i] = 20 * (i + 1);
    unit.levelDamageBonus[i] = float(i + 1);
    unit.levelArmourBonus[i] = 0.5f * float(i + 1);
  }
}

// Absent unit types until count types exist.
void PadDemoUnitTypes(KitDatabase& db, uint32_t count) {
  while (db.RecordCount(24) < count) db.AddAbsent<24>();
}

}  // namespace

// A small, coherent database: two playable sides, each with a worker, a
// soldier and a hero, two buildings, their weapons and projectiles, effects,
// and the game parameters start-up needs.
// Battle gear the instances run (tables 104, 86, 98), after the gear types'
// definitions 0..3 and the aimed gear's filter 0; and the wellspring (object
// type 12), whose use starts definition 4, and the effect records (table 99)
// the gear types' chains run.
// Effect records (table 99) and the entries and definitions that run them:
// the amulet's aura heals allies with a lasting fountain at its owner, the
// lance hurts, throws and sounds, the horn raises the damage and lends the
// staff's bolt while on, the standard's aura puts a slowing child on
// enemies, the banner (gear type 4) enters an enemy building and takes it,
// and the wellspring's blessing sets a timer that sounds a spell.
void AddDemoGearEffects(KitDatabase& db) {
  auto effect = [&db](int32_t kind) -> BattleGearEffectRecord& {
    auto& e = db.Add<99>();
    e.kind = kind;
    e.nextEffect = -1;
    e.areaFilter = e.animation = e.variant = e.modelOrJoint = e.weapon = e.effectType = e.unitBone = -1;
    e.entry = e.timer = e.definition = e.gearType = e.sound = e.decalType = e.unitType = e.objectType = -1;
    e.areaArc = 360.0f;
    return e;
  };
  // Records chain in the order given; answers the first one's index.
  auto chain = [](std::initializer_list<BattleGearEffectRecord*> records) {
    BattleGearEffectRecord* previous = nullptr;
    for (BattleGearEffectRecord* r : records) {
      if (previous) previous->nextEffect = int32_t(r->id);
      previous = r;
    }
    return int32_t((*records.begin())->id);
  };
  auto filter = [&db](int32_t maxRange, bool allies) -> int32_t {
    auto& f = db.Add<104>();
    f.targetsUnits = 1;
    f.allowsEnemies = allies ? 0 : 1;
    f.allowsAllies = allies ? 1 : 0;
    f.maxHealth = 1.0f;
    f.allowsLiving = 1;
    f.allowsWorkers = f.allowsNonWorkers = f.allowsHeroes = f.allowsNonHeroes = 1;
    f.alwaysValidType0 = f.alwaysValidType1 = f.alwaysValidType2 = f.alwaysValidType3 = -1;
    f.excludedType0 = f.excludedType1 = -1;
    f.buildingType0 = f.buildingType1 = f.buildingType2 = -1;
    f.rangeKind = maxRange > 0 ? 4 : 3;
    f.maxRange = float(maxRange);
    f.weapon = f.limitType = f.nearbyFilter = -1;
    return int32_t(f.id);
  };
  // Entries of a definition, chained in the order given.
  struct EntryDesc {
    int32_t category, filter, firstEffect;
    int32_t animation = -1;  // an animation-event entry: the carrier's animation it answers
  };
  auto entries = [&db](int32_t definition, std::initializer_list<EntryDesc> list) {
    db.At<86>(uint32_t(definition)).firstEntry = int32_t(db.RecordCount(98));
    int32_t left = int32_t(list.size());
    for (const EntryDesc& d : list) {
      auto& e = db.Add<98>();
      e.nextEntry = --left > 0 ? int32_t(e.id) + 1 : -1;
      e.firstEffect = d.firstEffect;
      e.category = d.category;
      e.definition = e.eventCode = e.projectileType = e.timer = -1;
      e.animation = d.animation;
      e.filter = d.filter;
    }
  };
  auto on = [](BattleGearEffectRecord& e, bool owner) -> BattleGearEffectRecord& {
    (owner ? e.onOwner : e.onTarget) = 1;
    return e;
  };

  // 0, the amulet: allies within 10 heal 4 a second (never lethal) while a
  // fountain plays at the carrier. Its carrier swings at units in a round of
  // five: each swing, as it lands (its animation events), makes the next
  // swing the following one (40, 88, 89, 4, 5, then 40 again); taking the
  // amulet off gives back the plain swing.
  const int32_t allies = filter(10, true);
  auto& fountain = on(effect(7), true);
  fountain.effectType = 6;
  fountain.attached = 1;
  fountain.effectSlot = 0;
  auto swing = [&](int32_t animation) -> BattleGearEffectRecord* {
    auto& next = on(effect(68), true);
    next.animation = animation;
    return &next;
  };
  auto& heal = on(effect(26), false);
  heal.switchValue = 1;
  heal.value = 4.0f;
  auto& plainSwing = on(effect(69), true);
  const int32_t round[] = {40, 88, 89, 4, 5};
  BattleGearEffectRecord* after[5];
  for (int i = 0; i < 5; ++i) after[i] = swing(round[(i + 1) % 5]);
  entries(0, {{0, -1, chain({&fountain, swing(round[0])})},
              {13, allies, chain({&heal})},
              {1, -1, chain({&plainSwing})},
              {7, -1, chain({after[0]}), round[0]},
              {7, -1, chain({after[1]}), round[1]},
              {7, -1, chain({after[2]}), round[2]},
              {7, -1, chain({after[3]}), round[3]},
              {7, -1, chain({after[4]}), round[4]}});
  db.At<86>(0).powerFactor = db.At<86>(0).experienceFactor = 1.0f;

  // 1, the lance: 40 damage, a throw and the explosion sound at the target.
  auto& hurt = on(effect(14), false);
  hurt.damage = 40;
  auto& knock = on(effect(15), false);
  knock.knockBackForce = 6;
  knock.forceSpread = 2;
  knock.launchAngle = 45.0f;
  knock.angleSpread = 5.0f;
  auto& bang = on(effect(36), false);
  bang.sound = 4;
  entries(1, {{0, -1, chain({&hurt, &knock, &bang})}});
  db.At<86>(1).powerFactor = db.At<86>(1).experienceFactor = 1.0f;

  // 2, the horn: while on, half as much damage again and the staff's bolt;
  // sounding it starts its ten-second recharge.
  auto& raise = on(effect(33), true);
  raise.value = 1.5f;
  auto& bolt = on(effect(0), true);
  bolt.weapon = 3;
  auto& lower = on(effect(34), true);
  lower.value = 1.5f;
  auto& unbolt = on(effect(5), true);
  auto& recharge = on(effect(96), true);
  entries(2, {{0, -1, chain({&raise, &bolt, &recharge})}, {1, -1, chain({&lower, &unbolt})}});

  // 3, the standard: enemies within 12 carry a slowing child (definition 10)
  // until they leave the aura or the standard stops.
  const int32_t enemies = filter(12, false);
  auto& spawn = on(effect(22), false);
  spawn.definition = 10;
  spawn.asChild = 1;
  auto& recall = on(effect(23), false);
  recall.definition = 10;
  entries(3, {{13, enemies, chain({&spawn})}, {14, enemies, chain({&recall})}});

  // 10, the slowing child: half speed and damage while it lasts; one a unit.
  const int32_t anyone = filter(0, false);
  auto& slow = db.Add<86>();
  slow.name = u"Mire";
  slow.targetFilter = anyone;
  slow.spawnReplacementMode = 3;
  slow.maxPerPlayer = -1;
  auto& slowDown = on(effect(24), true);
  slowDown.value = 0.5f;
  auto& speedUp = on(effect(25), true);
  speedUp.value = 0.5f;
  entries(10, {{0, -1, chain({&slowDown})}, {1, -1, chain({&speedUp})}});

  // 11, the banner (gear type 4): aimed at an enemy building, the carrier
  // goes in and, once inside, empties it and takes it.
  auto& buildings = db.Add<104>();
  buildings.targetsBuildings = 1;
  buildings.allowsEnemies = 1;
  buildings.maxHealth = 1.0f;
  buildings.allowsLiving = 1;
  buildings.buildingType0 = buildings.buildingType1 = buildings.buildingType2 = -1;
  buildings.alwaysValidType0 = buildings.alwaysValidType1 = buildings.alwaysValidType2 = -1;
  buildings.alwaysValidType3 = buildings.excludedType0 = buildings.excludedType1 = -1;
  buildings.rangeKind = 3;
  buildings.weapon = buildings.limitType = buildings.nearbyFilter = -1;
  auto& seize = db.Add<86>();
  seize.name = u"Banner";
  seize.targetingKind = 1;
  seize.targetFilter = int32_t(buildings.id);
  seize.maxPerPlayer = -1;
  seize.rechargeTime = 60.0f;
  auto& enter = on(effect(86), true);
  auto& empty = on(effect(85), true);
  empty.knockBackForce = 4;
  empty.forceSpread = 2;
  empty.launchAngle = 45.0f;
  empty.angleSpread = 10.0f;
  entries(11, {{0, -1, chain({&enter})}, {20, -1, chain({&empty})}});
  auto& banner = db.Add<26>();
  banner.name = u"Banner";
  banner.field2 = 10;
  banner.creatureUnitType = 5;
  banner.roams = 11;  // its definition (the field the gear manager reads)
  banner.roamPauseSpread = 1;

  // 4, the wellspring's blessing: its first entry sets a 2-second timer and
  // lets off a firework; each beat sounds the spell.
  auto& beat = on(effect(20), true);
  beat.timer = 0;
  beat.value = 2.0f;
  auto& firework = on(effect(7), true);
  firework.effectType = 4;
  firework.fireAndForget = 1;
  auto& spell = on(effect(36), true);
  spell.sound = 6;
  const int32_t blessing = db.At<86>(4).firstEntry;
  db.At<98>(uint32_t(blessing)).firstEffect = chain({&beat, &firework});
  db.At<98>(uint32_t(blessing) + 1).firstEffect = chain({&spell});

  // Sounding the horn also lets a puff of smoke rise from its carrier (the
  // last record, so the numbers of those before it stay as they were).
  auto& puff = on(effect(7), true);
  puff.effectType = int32_t(kDemoSmoke);
  puff.attached = 1;
  puff.fireAndForget = 1;
  recharge.nextEffect = int32_t(puff.id);
}

void AddDemoGear(KitDatabase& db) {
  auto filter = [&db](int32_t rangeKind) -> BattleGearTargetFilterRecord& {
    auto& f = db.Add<104>();
    f.targetsUnits = 1;
    f.allowsEnemies = 1;
    f.minHealth = 0.0f;
    f.maxHealth = 1.0f;
    f.allowsLiving = 1;
    f.allowsWorkers = f.allowsNonWorkers = f.allowsHeroes = f.allowsNonHeroes = 1;
    f.alwaysValidType0 = f.alwaysValidType1 = f.alwaysValidType2 = f.alwaysValidType3 = -1;
    f.excludedType0 = f.excludedType1 = -1;
    f.buildingType0 = f.buildingType1 = f.buildingType2 = -1;
    f.rangeKind = rangeKind;
    f.weapon = -1;
    f.limitType = -1;
    f.nearbyFilter = -1;
    return f;
  };
  // 1..6: enemies within sight, the missile band, the fog, anywhere, 15 and
  // the first weapon's band.
  for (int32_t kind = 0; kind <= 5; ++kind) {
    auto& f = filter(kind);
    if (kind == 4) f.maxRange = 15.0f;
    if (kind == 5) f.weapon = 0;
  }
  // 7: a point within 20 of one's own keep (filter 8 names the type).
  auto& near = filter(3);
  near.targetsUnits = 0;
  near.targetsLocations = 1;
  near.nearbyRadius = 20;
  near.nearbyFilter = 8;
  auto& keep = filter(3);
  keep.targetsUnits = 0;
  keep.targetsBuildings = 1;
  keep.buildingType0 = 0;
  // 9: an enemy while its owner has fewer than 3 of the first unit type.
  auto& limited = filter(3);
  limited.populationLimit = 3;
  limited.limitType = 0;

  auto definition = [&db](const char16_t* name, int32_t targetFilter, float recharge) {
    auto& d = db.Add<86>();
    d.name = name;
    d.targetingKind = 2;
    d.targetFilter = targetFilter;
    d.rechargeTime = recharge;
    d.firstEntry = int32_t(db.RecordCount(98));
    d.maxPerPlayer = -1;
    d.powerFactor = d.experienceFactor = 1.0f;
  };
  // Entries chain in the order added; the last of a definition ends it.
  auto entries = [&db](std::initializer_list<std::array<int32_t, 3>> list) {
    int32_t left = int32_t(list.size());
    for (const auto& [category, filterOrValue, timer] : list) {
      auto& e = db.Add<98>();
      --left;
      e.nextEntry = left > 0 ? int32_t(e.id) + 1 : -1;
      e.firstEffect = -1;
      e.category = category;
      e.definition = e.animation = e.eventCode = e.projectileType = -1;
      e.timer = timer;
      e.filter = -1;
      switch (category) {
        case 2: case 5: case 13: case 14: case 18: e.filter = filterOrValue; break;
        case 8: e.animation = filterOrValue; break;
        case 16: e.unitSelector = filterOrValue; break;
        case 19: e.definition = filterOrValue; break;
        default: break;
      }
    }
  };
  // 4: the wellspring's blessing: on, a timer's beat, every tick, off.
  definition(u"Blessing", 4, 20.0f);
  entries({{0, 0, -1}, {9, 0, 0}, {15, 0, -1}, {1, 0, -1}});
  // 5: an aura over enemies within 15, with its leaving and empty entries.
  definition(u"Dread", 5, 0.0f);
  entries({{13, 5, -1}, {14, 5, -1}, {17, 0, -1}});
  // 6: a fighter's gear: its hits, the target's death, a spent shield, a
  // finished order and limbo.
  definition(u"Fury", 1, 5.0f);
  entries({{2, 1, -1}, {18, 9, -1}, {16, 1, -1}, {25, 0, -1}, {21, 0, -1}, {24, 0, -1}});
  // 7: an archer's gear: shots, projectiles, animation events, the strike
  // animation, standing, moving, fighting, carrying the aura, a garrison and
  // the per-tick area.
  definition(u"Volley", 2, 0.0f);
  entries({{22, 0, -1}, {23, 0, -1}, {6, 0, -1}, {7, 0, -1}, {8, 7, -1}, {10, 0, -1}, {11, 0, -1},
           {12, 0, -1}, {19, 5, -1}, {20, 0, -1}, {5, 3, -1}});
  // 8: a chain that loops back on itself: never runs.
  definition(u"Knot", -1, 0.0f);
  entries({{15, 0, -1}, {15, 0, -1}});
  db.At<98>(db.RecordCount(98) - 1).nextEntry = int32_t(db.RecordCount(98)) - 2;
  // 9: a ward set down near one's keep.
  definition(u"Ward", 7, 30.0f);
  entries({{0, 0, -1}});
  // The Amulet's definition (0): an aura over enemies within 15 (filter 5),
  // with its leaving entry.
  db.At<86>(0).firstEntry = int32_t(db.RecordCount(98));
  entries({{13, 5, -1}, {14, 5, -1}});

  // The effect records of the gear types' chains.
  AddDemoGearEffects(db);

  // Object types 9..11 belong to other content; 12 is the wellspring. Its own
  // gear is the healing aura, so that the aura runs from the battle's start.
  while (db.RecordCount(33) < 12) db.AddAbsent<33>();
  auto& well = AddObjectType(db, u"Wellspring", 500, 0, 0);
  well.animates = 1;
  well.workSlotCount = 2;
  well.radius = 2.5f;
  well.useGear = 4;
  well.innateGear = 0;
  // The map places it for a player: without this it would fall to nature,
  // and every player's units would attack it instead of using it.
  well.ownable = 1;
}

// The range indicators of the hero's gear: a ring under the Amulet's carrier
// (its aura's reach, 15) and a ring at the mouse for the Lance (12). Added
// after the other ground decal types; the definitions learn their numbers.
// War-party types 0..14 (table 125): primary, secondary and tertiary
// behaviour. Assaults and raids flank (8) and strike (7) with their
// secondary and tertiary slots; 7 and 8 are the flank and strike children.
void AddDemoWarPartyTypes(KitDatabase& db) {
  struct Row {
    int32_t primary, secondary, tertiary;
  };
  static constexpr Row kRows[] = {
      {0, -1, -1},   // 0 assault
      {0, 8, 7},     // 1 assault with a flank and a strike
      {1, -1, -1},   // 2 charge
      {10, -1, -1},  // 3 raid
      {10, 8, -1},   // 4 raid with a flank
      {0, 8, 8},     // 5 assault with two flanks
      {13, -1, -1},  // 6 expansion
      {8, -1, -1},   // 7 flank child
      {7, -1, -1},   // 8 strike child
      {15, -1, -1},  // 9 siege
      {10, 7, -1},   // 10 raid with a strike
      {11, -1, -1},  // 11 scout
      {16, -1, -1},  // 12 place-of-power capture
      {13, -1, -1},  // 13 settle
      {17, -1, -1},  // 14 place-of-power hold
  };
  for (const Row& r : kRows) {
    auto& row = db.Add<125>();
    row.primaryBehaviour = r.primary;
    row.secondaryBehaviour = r.secondary;
    row.tertiaryBehaviour = r.tertiary;
  }
}

// War-party behaviours 0..17 (table 34): the unit count range and the
// roles with their shares; and the unit roles (table 132) with their
// scoring terms {scorer, mode, strength}. Between them the roles use every
// scorer and every mode.
void AddDemoWarPartyBehaviours(KitDatabase& db) {
  struct Term {
    int32_t scorer, mode;
    float strength;
  };
  struct Role {
    const char16_t* name;
    Term terms[4];
  };
  static constexpr Role kRoles[] = {
      // 0 line fighter: strong, armoured and healthy; no workers.
      {u"Fighter", {{0, 1, 0.5f}, {1, 1, 0.3f}, {4, 0, 0.4f}, {11, 2, 0.5f}}},
      // 1 shooter: not melee, long reach; weapon values count little.
      {u"Shooter", {{8, 0, 0.5f}, {12, 1, 0.4f}, {3, 3, 0.2f}, {2, 3, 0.2f}}},
      // 2 skirmisher: hand to hand, without a missile weapon.
      {u"Skirmisher", {{7, 1, 0.4f}, {12, 2, 0.3f}, {9, 3, 0.2f}, {-1, 0, 0.0f}}},
      // 3 scout: the lighter the better.
      {u"Scout", {{4, 3, 0.4f}, {5, 3, 0.2f}, {6, 3, 0.2f}, {10, 3, 0.2f}}},
      // 4 settler: workers only.
      {u"Settler", {{11, 0, 1.0f}, {-1, 0, 0.0f}, {-1, 0, 0.0f}, {-1, 0, 0.0f}}},
      // 5 besieger: damage first, then health.
      {u"Besieger", {{0, 1, 0.8f}, {4, 1, 0.4f}, {-1, 0, 0.0f}, {-1, 0, 0.0f}}},
  };
  for (const Role& r : kRoles) {
    auto& row = db.Add<132>();
    row.name = r.name;
    for (int i = 0; i < UnitRoleRecord::kTermCount; ++i) {
      const Term t = i < 4 ? r.terms[i] : Term{-1, 0, 0.0f};
      row.terms[3 * i] = DatabaseValue::FromInt(t.scorer);
      row.terms[3 * i + 1] = DatabaseValue::FromInt(t.mode);
      row.terms[3 * i + 2] = DatabaseValue::FromFloat(t.strength);
    }
  }
  struct Behaviour {
    int32_t minUnits, maxUnits;
    int32_t roles[2];
    float shares[2];
  };
  // The assault starts at two, skirmishers and shooters: the demo
  // opponent's first party is drawn while its food still trickles in, and
  // with warlocks it filled only after the opponent had turned to expanding.
  static constexpr Behaviour kBehaviours[] = {
      {2, 8, {2, 1}, {0.6f, 0.4f}},    // 0 assault
      {3, 6, {0, -1}, {1.0f, 0.0f}},   // 1 direct assault
      {3, 6, {2, -1}, {1.0f, 0.0f}},   // 2 charge
      {2, 5, {2, 1}, {0.5f, 0.5f}},    // 3
      {2, 5, {0, -1}, {1.0f, 0.0f}},   // 4
      {2, 5, {0, -1}, {1.0f, 0.0f}},   // 5
      {2, 5, {0, -1}, {1.0f, 0.0f}},   // 6
      {2, 3, {2, -1}, {1.0f, 0.0f}},   // 7 strike child
      {2, 3, {1, 2}, {0.5f, 0.5f}},    // 8 flank child
      {2, 5, {0, -1}, {1.0f, 0.0f}},   // 9
      {3, 6, {2, 1}, {0.5f, 0.5f}},    // 10 raid
      {1, 2, {3, -1}, {1.0f, 0.0f}},   // 11 scout
      {2, 5, {0, -1}, {1.0f, 0.0f}},   // 12
      {1, 2, {4, -1}, {1.0f, 0.0f}},   // 13 settle
      {2, 5, {0, -1}, {1.0f, 0.0f}},   // 14
      {4, 8, {5, -1}, {1.0f, 0.0f}},   // 15 siege
      {3, 6, {0, 1}, {0.5f, 0.5f}},    // 16 capture
      {2, 4, {0, -1}, {1.0f, 0.0f}},   // 17 hold
  };
  for (const Behaviour& b : kBehaviours) {
    auto& row = db.Add<34>();
    row.minUnits = b.minUnits;
    row.maxUnits = b.maxUnits;
    for (int i = 0; i < WarPartyBehaviourRecord::kRoleCount; ++i) {
      row.roles[i] = i < 2 ? b.roles[i] : -1;
      row.shares[i] = i < 2 ? b.shares[i] : 0.0f;
    }
  }
}

void AddDemoGearRangeDecalTypes(KitDatabase& db) {
  const struct {
    const char16_t* name;
    int32_t definition;
    float radius;
  } rings[] = {{u"Aura Range", 0, 15.0f}, {u"Gear Range", 1, 12.0f}};
  for (const auto& ring : rings) {
    auto& r = db.Add<49>();
    r.name = ring.name;
    r.material = kDemoDecalMaterial;
    r.texture = kDemoRingTexture;
    r.startScaleX = r.startScaleY = r.endScaleX = r.endScaleY = 1;
    r.lifetime = -1;
    r.alpha = 1;
    r.diffuseFromTerrain = r.specularFromTerrain = 1;
    auto& d = db.At<86>(uint32_t(ring.definition));
    d.showIndicator = 1;
    d.indicatorRadius = ring.radius;
    d.indicatorDecalType = int32_t(r.id);
  }
}

// The level table (17): the maps the level list offers besides the levels
// folder's files. The demo map in another letter case (listed once, from
// disk), the map kept only in the level archive, and the duel map of
// "Levels\Multiplayer". The word after the path must be set for a row to count.
static void AddDemoLevelRows(KitDatabase& db) {
  for (const char16_t* path : {u"Levels\\DEMO.KSV", u"Levels\\Crossing.ksv", u"Levels\\Multiplayer\\Duel.ksv"}) {
    auto& row = db.Add<17>();
    row.name = path;
    row.value1 = DatabaseValue::FromInt(1);
  }
}

bool WriteDemoDatabase(const std::string& folder, std::string& error) {
  KitDatabase db;

  // Sides: 0 is the neutral side, 1 good, 2 evil.
  // The sides' two text colours, which the HUD's colour pairs take.
  static constexpr int32_t kTextColours[3][2][3] = {
      {{255, 255, 255}, {200, 200, 200}}, {{210, 225, 255}, {120, 170, 255}}, {{255, 215, 190}, {255, 140, 90}}};
  int32_t sideIndex = 0;
  for (const char16_t* name : {u"Neutral", u"Good", u"Evil"}) {
    auto& side = db.Add<19>();
    side.name = name;
    for (int32_t c = 0; c < 3; ++c) {
      side.firstTextColour[c] = I(kTextColours[sideIndex][0][c]);
      side.secondTextColour[c] = I(kTextColours[sideIndex][1][c]);
    }
    ++sideIndex;
    side.objectiveSound = I(-1);
    side.constructionCompleteNarration = -1;
    // Production narrations, from the speech archive's narration samples.
    side.researchCompleteNarration = side.upgradeCompleteNarration = 5;
    side.needsHousingNarration = side.populationLimitNarration = 4;
    // A deposit running low, and run out.
    side.foodSupplyLowNarration = side.oreSupplyLowNarration = I(4);
    side.foodSupplyExhaustedNarration = side.oreSupplyExhaustedNarration = I(5);
    // The playing sides' territory and place-of-power circles (decal types 7
    // and 8) and selection marker.
    const bool playing = std::u16string(name) != u"Neutral";
    side.territoryCircleDecal = playing ? kDemoTerritoryDecal : -1;
    side.circleDecal = playing ? kDemoCircleDecal : -1;
    side.selectionMarkerModel = playing ? kDemoMarkerModel : -1;
    // A hero of a playing side rising a level sparks (effect 1) and clicks
    // (sound 0).
    side.levelUpEffect = playing ? 1 : -1;
    side.levelUpSound = playing ? 0 : -1;
    // No narration for alerts, ally signals or quick messages.
    for (int32_t& n : side.attackAlertNarrations) n = -1;
    for (int32_t& n : side.allySignalNarrations) n = -1;
    for (int32_t& n : side.quickMessageNarrations) n = -1;
  }

  // Player colours (red, green, blue), by the map's colour index: the
  // skirmish palette's eight, so that a map's players differ as a
  // skirmish's do.
  for (uint32_t rgb : {0xC81E1Eu, 0x1E50C8u, 0x28A028u, 0xE6D228u, 0x8C32B4u, 0xE68228u, 0x28C8C8u, 0xF0F0F0u}) {
    auto& colour = db.Add<20>();
    colour.value1 = I(int32_t(rgb >> 16 & 0xFF));
    colour.value2 = I(int32_t(rgb >> 8 & 0xFF));
    colour.value3 = I(int32_t(rgb & 0xFF));
  }

  // Game parameters: record 0 is the one the game keeps.
  auto& params = db.Add<31>();
  params.populationLimit = 200;
  // Alert sounds, ally-signal narrations and quick messages at most every 10 s each.
  params.attackAlertSeconds = params.signal5Seconds = params.signal6Seconds = params.quickMessageSeconds = 10;
  // Corpses lie 30 seconds; a unit lying in wait wakes for an enemy within
  // 20; a fall kills when its height times a hundredth of the unit's
  // maximum health is more than its health.
  params.corpseTime = 30;
  params.lyingInWaitRadius = 20.0f;
  params.fallDamageFactor = 0.01f;
  // Below a quarter of its health a unit counts as badly hurt.
  params.badlyHurtPercentage = 25.0f;
  params.guardDistance = 8.0f;
  params.maxPower = 100;
  params.powerScale = 100;
  params.corruptionPowerFactor = 0.5f;
  params.damagePowerFactor = 0.1f;
  // A foundation starts at a tenth of its hit points; each extra worker takes
  // a quarter off the remaining construction time.
  params.initialConstructionFraction = 0.1f;
  params.extraWorkerReduction = 0.25f;
  // The players' books: caps and starting stocks, the no-key-buildings
  // countdown, pauses, and how power is earned from damage (the area factor
  // and the divisor) and at which rate; places of power pay 5 points every
  // 10 seconds.
  params.foodCap = 5000;
  // A deposit is low at 100 food or ore.
  params.foodLowSupplyThreshold = 100.0f;
  params.oreLowSupplyThreshold = 100.0f;
  params.oreCap = 5000;
  params.startingPopulationCap = 10;
  params.startingFood = 500;
  params.startingOre = 250;
  params.countdownSeconds = 120;
  params.maximumPauses = 3;
  params.areaPowerFactor = 0.5f;
  params.damagePowerDivisor = 1.0f;
  params.powerRateFactor0 = params.powerRateFactor1 = params.powerRateFactor2 = 1.0f;
  params.placeOfPowerPoints = 5;
  params.placeOfPowerPeriod = 10;
  // Health bars turn yellow under half health and red under a quarter.
  params.lowHealthPercent = 25;
  params.middleHealthPercent = 50;

  // Weapons (table 29) and the projectile behaviours they launch (table 11).
  for (const char16_t* name : {u"Arrow", u"Fireball"}) {
    auto& projectile = db.Add<11>();
    projectile.name = name;
    projectile.value1 = F(180.0f);
    projectile.value2 = F(2.0f);
  }
  // Missile weapons name the projectile they fire (field 4, demo projectile
  // entries: 0 arrow, 1 fire bolt) and their alternate (field 5); the staff's
  // bolt splashes and chains with a falloff of 0.25 a step (field 6).
  struct WeaponDesc {
    const char16_t* name;
    float damage, range;
    int32_t projectile;
    float splashRadius, chainFalloff;
  };
  for (const WeaponDesc& w : {WeaponDesc{u"Fists", 2.0f, 1.5f, -1, 0.0f, 0.0f},
                              WeaponDesc{u"Sword", 10.0f, 2.0f, -1, 0.0f, 0.0f},
                              WeaponDesc{u"Bow", 7.0f, 24.0f, 0, 0.0f, 0.0f},
                              WeaponDesc{u"Staff", 15.0f, 18.0f, 1, 2.0f, 0.25f}}) {
    auto& weapon = db.Add<29>();
    weapon.name = w.name;
    weapon.damage = w.damage;
    weapon.splashDamage = w.damage;
    weapon.maxRange = w.range;
    weapon.projectile = w.projectile;
    weapon.alternateProjectile = -1;
    weapon.areaRadius = w.splashRadius;
    weapon.chainFalloff = w.chainFalloff;
    weapon.damageOverTimeType = -1;
    weapon.experienceFactor = 1.0f;
    weapon.powerFactor = 1.0f;
  }
  // What the weapons do to the units they hit: the sword may tear a unit
  // apart; the bow poisons; the staff burns, stuns and throws.
  auto weaponAt = [&db](uint32_t index) -> WeaponTypeRecord& { return db.At<29>(index); };
  // Fists and sword are close-combat weapons (kind 2); bow and staff shoot,
  // their reach measured in 3-D (kind 3).
  for (uint32_t i : {0u, 1u}) weaponAt(i).weaponKind = 2;
  for (uint32_t i : {2u, 3u}) weaponAt(i).weaponKind = 3;
  weaponAt(1).mayGib = 1;
  weaponAt(2).damageOverTimeType = 3;
  WeaponTypeRecord& staff = weaponAt(3);
  staff.damageOverTimeType = 0;
  staff.stunSeconds = 1.5f;
  staff.knockBack = 1;
  staff.knockBackForce = 8;
  staff.knockBackForceSpread = 2;
  staff.knockBackAngle = 45.0f;
  staff.knockBackAngleSpread = 10.0f;
  // The staff's bolt jumps on: its volley takes up to two more enemies, each
  // within 8 of the one before and of the first.
  staff.volleyExtraTargets = 2;
  staff.volleyRange = 8.0f;
  // A raider's arrow may glance on to one more enemy standing within 4.
  weaponAt(2).volleyExtraTargets = 1;
  weaponAt(2).volleyRange = 4.0f;
  // Damage over time (table 123): rate, duration (ms), stacking mode (1
  // chain, 2 replace, 3 keep, 0 side by side), experience and power factors,
  // decaying flag; one of each mode.
  for (const auto& [rate, duration, mode, decaying] :
       {std::tuple{4.0f, 3000, 1, 0}, std::tuple{6.0f, 2000, 2, 0}, std::tuple{3.0f, 5000, 3, 0},
        std::tuple{5.0f, 4000, 0, 1}}) {
    auto& dot = db.Add<123>();
    dot.value1 = F(rate);
    dot.value2 = I(duration);
    dot.value3 = I(mode);
    dot.value4 = F(1.0f);
    dot.value5 = F(1.0f);
    dot.value6 = I(decaying);
  }

  // The weapon whose area hit a collapsing object deals (4).
  auto& rubble = db.Add<29>();
  rubble.name = u"Rubble";
  rubble.damage = 30.0f;
  rubble.areaRadius = 6.0f;
  rubble.areaFalloff = 1;
  rubble.damageOverTimeType = -1;

  // The towers' bow (5): the bowman's, with a reach of 14 against his 24. A
  // tower guards its own ground; bowmen that keep their distance outshoot
  // it, and the demo's towers by the bridge and by player 0's start leave
  // the far bank and the bridge's east half alone.
  WeaponTypeRecord& towerBow = db.CopyAt<29>(uint32_t(kDemoTowerBowWeapon), weaponAt(2));
  towerBow.name = u"Tower Bow";
  towerBow.maxRange = 14.0f;

  AddDemoObjectTypes(db);

  // Effects read by effect instances (table 6); row n plays entry n of the effect archive.
  for (const char16_t* name : {u"Dust", u"Sparks", u"Flames", u"Smoke", u"Firework", u"UnlitFlames", u"Fountain"}) {
    auto& effect = db.Add<6>();
    effect.name1 = name;
    effect.name2 = name;
    effect.name2.AppendWide(u".eff");
  }
  // The click markers', the hit streak's and the corruption's effects at
  // their fixed numbers; the rows between are absent.
  while (db.RecordCount(6) < kDemoClickMarkerEffect2) db.AddAbsent<6>();
  for (const char16_t* name : {u"clickmark2", u"clickmark1"}) {
    auto& effect = db.Add<6>();
    effect.name1 = name;
    effect.name2 = name;
    effect.name2.AppendWide(u".eff");
  }
  while (db.RecordCount(6) < kDemoStreakEffect) db.AddAbsent<6>();
  {
    auto& effect = db.Add<6>();
    effect.name1 = u"Streak";
    effect.name2 = u"streak.eff";
  }
  while (db.RecordCount(6) < kDemoCorruptionEffect) db.AddAbsent<6>();
  {
    auto& effect = db.Add<6>();
    effect.name1 = u"Corruption";
    effect.name2 = u"corruption.eff";
  }

  // Sound effects (table 30); their samples are entries of the demo sound effect
  // archive: 0 Click, 1 Select, 2 SwordHit, 3 ArrowFly, 4 Explosion, 5 Build,
  // 6 Spell, 7 Horn, 8 Death, 9 WindLoop, 10 FireLoop, 11 WaterLoop, 12 BirdCall,
  // 13 Continue. Rows 12 and 13 are the demo map's ambient emitters; row 276
  // (after absent rows) is the front end's continue chime.
  struct SoundEffectDesc {
    const char16_t* name;
    float volume;
    int32_t loop, priority, repeat;
    float shortestDelay, longestDelay;
    int32_t instanceLimit;
    float probability;
    int32_t samples[10];
  };
  const SoundEffectDesc soundEffects[] = {
      {u"Click", 0.8f, 0, 30, 0, 0.0f, 0.0f, 2, 1.0f, {0, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {u"Select", 0.7f, 0, 30, 0, 0.0f, 0.0f, 1, 1.0f, {1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {u"Melee", 0.9f, 0, 60, 0, 0.0f, 0.0f, 4, 1.0f, {2, -1, 8, -1, -1, -1, -1, -1, -1, -1}},
      {u"Arrow", 0.6f, 0, 50, 0, 0.0f, 0.0f, 6, 0.75f, {3, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {u"Explosion", 1.0f, 0, 80, 0, 0.0f, 0.0f, 3, 1.0f, {4, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {u"Build", 0.7f, 0, 40, 0, 0.0f, 0.0f, 2, 1.0f, {5, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {u"Spell", 0.9f, 0, 70, 0, 0.0f, 0.0f, 2, 1.0f, {6, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {u"Horn", 1.0f, 0, 90, 0, 0.0f, 0.0f, 0, 1.0f, {7, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {u"Death", 0.8f, 0, 55, 0, 0.0f, 0.0f, 4, 0.5f, {8, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {u"Wind", 0.5f, 1, 20, 0, 0.0f, 0.0f, 1, 1.0f, {9, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {u"Fire", 0.6f, 1, 20, 0, 0.0f, 0.0f, 4, 1.0f, {10, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {u"Water", 0.5f, 0, 20, 1, 2.0f, 5.0f, -1, 1.0f, {11, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {u"River", 0.6f, 1, 20, 0, 0.0f, 0.0f, 1, 1.0f, {11, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {u"BirdCall", 0.7f, 0, 20, 1, 2.0f, 6.0f, 1, 1.0f, {12, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
  };
  for (const SoundEffectDesc& d : soundEffects) {
    auto& effect = db.Add<30>();
    effect.name = d.name;
    effect.field2 = F(d.volume);
    effect.field4 = d.loop;
    effect.field5 = I(d.priority);
    effect.field6 = d.repeat;
    effect.field7 = F(d.shortestDelay);
    effect.field8 = F(d.longestDelay);
    effect.field9 = d.instanceLimit;
    effect.field11 = d.probability;
    DatabaseValue* samples[10] = {&effect.field12, &effect.field13, &effect.field14, &effect.field15,
                                  nullptr,         nullptr,         &effect.field18, &effect.field19,
                                  &effect.field20, &effect.field21};
    for (int i = 0; i < 10; ++i) {
      if (samples[i]) *samples[i] = I(d.samples[i]);
    }
    effect.field16 = d.samples[4];
    effect.field17 = d.samples[5];
  }
  while (db.RecordCount(30) < uint32_t(kDemoContinueSound)) db.AddAbsent<30>();
  {
    auto& chime = db.Add<30>();
    chime.name = u"Continue";
    chime.field2 = F(0.8f);
    chime.field4 = 0;
    chime.field5 = I(30);
    chime.field6 = 0;
    chime.field7 = chime.field8 = F(0.0f);
    chime.field9 = 1;
    chime.field11 = 1.0f;
    for (DatabaseValue* v : {&chime.field13, &chime.field14, &chime.field15, &chime.field18, &chime.field19,
                             &chime.field20, &chime.field21})
      *v = I(-1);
    chime.field12 = I(kDemoContinueSample);
    chime.field16 = chime.field17 = -1;
  }

  // Music (table 8): the row is the entry of the demo music archive. Piece 17 is
  // the menu piece; pieces 0 to 2 are battle pieces with a calm (theme 1) and a
  // battle (theme 2) recording; piece 0 also has a scripted one (theme 0).
  const int32_t music[][2] = {{17, 1}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 1}, {2, 2}, {0, 0}};
  for (const auto& row : music) {
    auto& piece = db.Add<8>();
    piece.field1 = row[0];
    piece.field2 = row[1];
  }

  // Speech event types (table 106): 0 selected and 1 order acknowledged share
  // exclusive slot 0, so a unit never answers over itself; 2 hurt has no slot.
  const int32_t speechEvents[][2] = {{0, 60}, {0, 60}, {-1, 40}};
  for (const auto& e : speechEvents) {
    auto& type = db.Add<106>();
    type.value1 = I(e[0]);
    type.value2 = I(e[1]);
  }
  // Speech (table 22) for the six demo unit types; the samples are entries of the
  // demo speech archive: 0 AckYes, 1 AckMoving, 2 SelectReady, 3 SelectWaiting.
  struct SpeechDesc {
    int32_t event;
    float lowest, highest, chance;
    int32_t pairs[4];
  };
  const SpeechDesc speech[] = {{0, 0.7f, 0.9f, 1.0f, {2, 3, 3, 1}}, {1, 0.8f, 0.8f, 0.5f, {0, 1, 1, 1}}};
  for (int32_t unitType = 0; unitType < 6; ++unitType) {
    for (const SpeechDesc& d : speech) {
      auto& row = db.Add<22>();
      row.field1 = I(unitType);
      row.field2 = I(d.event);
      row.field3 = F(d.lowest);
      row.field4 = F(d.highest);
      row.field5 = F(d.chance);
      for (int i = 0; i < 20; ++i) row.entryWeightPairs[i] = I(i < 4 ? d.pairs[i] : -1);
    }
  }

  // Dialogue actors 0 (gold) and 1 (blue), whose subtitles are the Text archive's
  // entries 1 and 2, and their lines, one per recording of the demo dialogue
  // archive. Actor 0's key 2 has no subtitle; actor 1's key 3 has no recording.
  // Their display names are texts of the interface text table.
  const int32_t actors[][4] = {{1, 230, 190, 60}, {2, 90, 150, 255}};
  int32_t nameText = kDemoActorNameText;
  for (const auto& a : actors) {
    auto& actor = db.Add<23>();
    actor.field3 = I(a[0]);
    actor.field4 = a[1];
    actor.field5 = a[2];
    actor.field6 = a[3];
    actor.field7 = I(nameText++);
  }
  const int32_t lines[][2] = {{0, 1}, {0, 2}, {1, 1}};
  for (const auto& l : lines) {
    auto& line = db.Add<9>();
    line.field1 = l[0];
    line.field2 = l[1];
  }

  // Units per side: worker, soldier, hero.
  const UnitDesc units[] = {
      {u"Peasant", 1, true, 50, 0, 0, 20000, 60, 0},   {u"Knight", 1, false, 80, 40, 0, 30000, 150, 3},
      {u"Paladin", 1, false, 200, 100, 50, 60000, 500, 5}, {u"Thrall", 2, true, 50, 0, 0, 20000, 60, 0},
      {u"Raider", 2, false, 70, 50, 0, 30000, 140, 3},  {u"Warlock", 2, false, 200, 120, 60, 60000, 450, 5},
      // A healer per side, and a stag that roams the valley (its innate gear
      // record 0 below).
      {u"Acolyte", 1, false, 60, 30, 0, 25000, 90, 2, true},
      {u"Shaman", 2, false, 60, 30, 0, 25000, 90, 2, true},
      {u"Stag", 1, false, 0, 0, 0, 0, 60, 0, false, true},
  };
  for (const UnitDesc& u : units) AddDemoUnitType(db, u);
  // The warlock stands fast against knock-backs.
  db.At<24>(5).knockBackImmune = 1;
  // The warlock is trained only by a player that has a stockpile.
  db.At<24>(5).prerequisite0 = 17;
  // A thrall struck 30 past death by a weapon that may tear (the sword) is
  // torn apart in a cloud of smoke, leaving no body.
  db.At<24>(3).gibFlag = 1;
  db.At<24>(3).gibEffect = 3;
  // Types 0..8 above; each later block pads to its own first type number.
  PadDemoUnitTypes(db, 9);
  // A hawk of the creature areas (its innate gear record 1 below).
  AddDemoUnitType(db, {u"Hawk", 1, false, 0, 0, 0, 0, 40, 0, false, true, 1});
  // A fish of the river's shoal (its innate gear record 2 below).
  AddDemoUnitType(db, {u"Fish", 1, false, 0, 0, 0, 0, 20, 0, false, true, 2});
  // Special orders: a slinger that bombards areas with the staff's bolt (11),
  // a hero carrying one battle-gear type of each targeting kind (12), and a
  // spider that mission scripts put into egg sacs (13).
  PadDemoUnitTypes(db, 11);
  AddDemoUnitType(db, {u"Slinger", 2, false, 90, 60, 0, 35000, 120, 3});
  db.At<24>(11).missileWeapon = 3;
  AddDemoUnitType(db, {u"Warden", 1, false, 200, 100, 50, 60000, 500, 5});
  {
    UnitTypeRecord& warden = db.At<24>(12);
    warden.battleGear0 = 0;
    warden.battleGear1 = 1;
    warden.battleGear2 = 2;
    warden.battleGear3 = 3;
  }
  AddDemoUnitType(db, {u"Spider", 2, false, 40, 0, 0, 20000, 50, 0});
  // Each side's soldier on the map (the knight, 1, and the raider, 4) wears
  // the Amulet: its aura switches on when the battle loads.
  db.At<24>(1).battleGear0 = 0;
  db.At<24>(4).battleGear0 = 0;
  // The gear types (table 26), their definitions (table 86: the targeting
  // kind, 0 passive, 1 aimed, 2 switched on at the carrier) and the aimed
  // gear's target filter (table 104: its own band, 0 to 12): the Amulet, a
  // passive aura nobody needs to buy; the Lance, aimed, each use costing 10
  // food and 5 power; the Horn, used at once, recharging for 10 seconds; the
  // Standard, a toggle a player must buy for 100 food, 50 ore and 10 power.
  for (int32_t kind = 0; kind < 4; ++kind) {
    auto& gear = db.Add<26>();
    gear.name = kind == 1 ? u"Lance" : kind == 2 ? u"Horn" : kind == 3 ? u"Standard" : u"Amulet";
    // The gear type's roles in the layout it shares with the innate gear.
    gear.field2 = kind == 1 ? 10 : 0;          // use food cost
    gear.creatureUnitType = kind == 1 ? 5 : 0;  // use power cost
    gear.slowTurn = 0;                         // use ore cost
    gear.field7 = DatabaseValue::FromInt(kind);  // first icon
    gear.leash = kind;                           // its command button: 35 + kind
    gear.roams = kind;                         // its definition
    gear.roamPauseSpread = kind == 1 ? 1 : 0;  // the use costs apply
    gear.powerPurchaseSwitch = kind == 3 ? 1 : 0;  // must be bought
    if (kind == 3) {
      gear.roamPauseBase = 50;       // purchase ore cost
      gear.powerPurchaseCost = 10;   // purchase power cost
      gear.depthFraction = 100.0f;   // purchase food cost
    }
    auto& definition = db.Add<86>();
    definition.name = gear.name;
    definition.targetingKind = kind == 3 ? 2 : kind;
    definition.targetFilter = kind == 1 ? 0 : -1;
    definition.firstEntry = -1;
    definition.toggle = kind == 3 ? 1 : 0;
    definition.rechargeTime = kind == 2 ? 10.0f : 0.0f;
    definition.indicatorDecalType = -1;
  }
  auto& lanceReach = db.Add<104>();
  lanceReach.targetsUnits = 1;
  lanceReach.rangeKind = 4;
  lanceReach.minRange = 0.0f;
  lanceReach.maxRange = 12.0f;
  lanceReach.weapon = -1;
  // Any living enemy soldier, worker or hero: without these the filter
  // admitted nobody and the Lance could never be used.
  lanceReach.allowsEnemies = lanceReach.allowsLiving = 1;
  lanceReach.maxHealth = 1.0f;
  lanceReach.allowsWorkers = lanceReach.allowsNonWorkers = lanceReach.allowsHeroes = lanceReach.allowsNonHeroes = 1;
  lanceReach.alwaysValidType0 = lanceReach.alwaysValidType1 = lanceReach.alwaysValidType2 = -1;
  lanceReach.alwaysValidType3 = lanceReach.excludedType0 = lanceReach.excludedType1 = -1;
  lanceReach.buildingType0 = lanceReach.buildingType1 = lanceReach.buildingType2 = -1;
  lanceReach.limitType = lanceReach.nearbyFilter = -1;
  AddDemoGear(db);
  // Gear the computer player uses by rule, switched on at the carrier and
  // without effects of their own: the War Cry (type 17), which the raider
  // sounds among three or more enemies, and the Vigil (type 31), which the
  // shaman keeps while it stands alone.
  for (const auto& [type, name, recharge] :
       {std::tuple<uint32_t, const char16_t*, float>{17, u"War Cry", 20.0f}, {31, u"Vigil", 30.0f}}) {
    while (db.RecordCount(26) < type) db.AddAbsent<26>();
    auto& definition = db.Add<86>();
    definition.name = name;
    definition.targetingKind = 2;
    definition.targetFilter = definition.firstEntry = definition.indicatorDecalType = -1;
    definition.rechargeTime = recharge;
    auto& gear = db.Add<26>();
    gear.name = name;
    gear.field7 = DatabaseValue::FromInt(2);  // the Horn's icon
    gear.leash = 1;                           // its button, beside the Amulet's
    gear.roams = int32_t(definition.id);      // its definition
  }
  db.At<24>(4).battleGear1 = 17;
  db.At<24>(7).battleGear0 = 31;
  // Gatherers: a worker per side (16 good, 17 evil) that carries 10 food or
  // 10 ore, and the warpost builder (50).
  PadDemoUnitTypes(db, 16);
  AddDemoUnitType(db, {u"Gatherer", 1, true, 50, 0, 0, 20000, 60, 0});
  AddDemoUnitType(db, {u"Digger", 2, true, 50, 0, 0, 20000, 60, 0});
  // Archers: one per side (18 good, 19 evil), not of the hand-to-hand
  // kind: each shoots the bow, its fists its close-combat weapon.
  PadDemoUnitTypes(db, 18);
  for (const UnitDesc& archer : {UnitDesc{u"Archer", 1, false, 70, 30, 0, 25000, 90, 3},
                                 UnitDesc{u"Hunter", 2, false, 70, 30, 0, 25000, 90, 3}}) {
    AddDemoUnitType(db, archer);
    UnitTypeRecord& type = db.At<24>(db.RecordCount(24) - 1);
    type.meleeWeapon = 0;
    type.missileWeapon = 2;
    type.meleeType = 0;
  }
  // The evil side's hero the computer player trains (36): the Lance and
  // the Standard are its gear, and it leads the heroes' order; it also
  // carries the Horn, which the computer player sounds when the hero is
  // beset by three enemies or more.
  PadDemoUnitTypes(db, uint32_t(kDemoWarlordType));
  AddDemoUnitType(db, {u"Warlord", 2, false, 200, 120, 0, 60000, 450, 5});
  {
    UnitTypeRecord& warlord = db.At<24>(uint32_t(kDemoWarlordType));
    warlord.battleGear0 = 1;
    warlord.battleGear1 = 3;
    warlord.battleGear2 = 2;
    warlord.heroOrder = 1;
  }
  // The warpost builder is the evil side's: it is the unit a side-2 player
  // starts with beside its workers, trains to grow its housing, and sends
  // with every expansion party, so the fortress trains it.
  PadDemoUnitTypes(db, 50);
  AddDemoUnitType(db, {u"Warpost Builder", 2, true, 80, 20, 0, 25000, 80, 0});
  // It is no worker: it neither gathers nor fills a party's worker slot; the
  // computer player keeps it on a list of its own. Each one houses five, so
  // the evil side, which builds no houses, grows its population by training
  // them.
  db.At<24>(50).workerFlag = 0;
  db.At<24>(50).housing = 5;
  // The stag's innate gear: it roams, pausing 2 to 6 seconds between walks.
  auto& stag = db.Add<27>();
  stag.roams = 1;
  stag.roamPauseBase = 4000;
  stag.roamPauseSpread = 2000;
  // Creature areas: the stag's herd comes back 30 seconds after a loss.
  stag.creatureUnitType = 8;
  stag.respawns = 1;
  stag.respawnDelay = 30000;
  // A stag keeps watch: any unit coming within 10 of it startles it, and it
  // flees no farther than its area's edge.
  stag.field7 = DatabaseValue::FromFloat(10.0f);  // its watch radius
  stag.leash = 1;
  // The hawk (type 9, innate gear 1) circles over the river: it flies at
  // least 6 high, turns slowly and banks, roams without pausing and comes
  // back 20 seconds after a loss.
  auto& hawk = db.Add<27>();
  hawk.creatureUnitType = 9;
  hawk.slowTurn = 1;
  hawk.airborne = 1;
  hawk.groundExempt = 1;
  hawk.flightHeight = 6.0f;
  hawk.roams = 1;
  hawk.roamsWithoutPause = 1;
  hawk.respawns = 1;
  hawk.respawnDelay = 20000;
  // The fish (type 10, innate gear 2) swims in the river where it is 0.5 to
  // 4 deep, two fifths of the depth above the bottom, and its shoal comes
  // back 15 seconds after a loss.
  auto& fish = db.Add<27>();
  fish.creatureUnitType = 10;
  fish.waterCreature = 1;
  fish.groundExempt = 1;  // the river is no walker's ground
  fish.depthFraction = 0.4f;
  fish.minWaterDepth = 0.5f;
  fish.maxWaterDepth = DatabaseValue::FromFloat(4.0f);
  fish.roams = 1;
  fish.roamPauseBase = 3000;
  fish.roamPauseSpread = 2000;
  fish.respawns = 1;
  fish.respawnDelay = 15000;
  // Damage modifiers (table 144): thralls cannot hurt peasants; knights hit
  // knights half as hard again.
  for (const auto& [attacker, target, multiplier, immune] :
       {std::tuple{3, 0, 1.0f, 1.0f}, std::tuple{1, 1, 1.5f, 0.0f}}) {
    auto& modifier = db.Add<144>();
    modifier.value1 = I(attacker);
    modifier.value2 = I(target);
    modifier.value3 = F(multiplier);
    modifier.value4 = F(immune);
  }

  // Animation records by generic animation id: every animation heals at the
  // type's own rate, heroes alike, and none asks to return to standing or
  // for the ground's first effect. A model without an id plays its
  // fallback: the laden walks and the run walk, the laden, selected and
  // alternate idles stand idle, the other deaths are the ordinary one, and
  // a swing at a site is the swing at a unit.
  std::array<int32_t, 100> fallback;
  fallback.fill(-1);
  for (int32_t id : {81, 86, 87}) fallback[size_t(id)] = 96;
  for (int32_t id : {22, 23, 24, 36, 78, 83}) fallback[size_t(id)] = 35;
  fallback[65] = 64;
  fallback[64] = 35;
  fallback[27] = fallback[28] = 26;
  fallback[3] = 2;
  for (int32_t id = 0; id < 100; ++id) {
    auto& animation = db.Add<57>();
    animation.fallbackId = fallback[size_t(id)];
    animation.speedFactor = 1.0f;
    animation.secondSpeedFactor = 1.0f;
  }

  // Impacts by weapon class (row) and armour class (column): each class has
  // a default impact, and the impact records fill a column, a row and one
  // cell, the most specific winning. Ground-type effects the same way by
  // unit type and ground kind (3 water); technique bonuses by unit type
  // (-1 every type) and technique.
  for (int32_t row = 0; row < 18; ++row) db.Add<83>().value1 = I(row % 3);
  // Each impact names a sound (table 30: 2 the melee clash, 3 the arrow, 4
  // the explosion), the effect at the striking point and a second effect at
  // the one struck (-1 none).
  struct ImpactRow {
    int32_t row, column, sound, effect, second;
  };
  for (const ImpactRow& r : {ImpactRow{-1, 4, 2, int32_t(kDemoSparks), -1}, ImpactRow{2, -1, 3, int32_t(kDemoDust), -1},
                             ImpactRow{2, 4, 4, int32_t(kDemoSparks), int32_t(kDemoDust)}}) {
    auto& impact = db.Add<84>();
    impact.field1 = r.row;
    impact.field2 = r.column;
    impact.field3 = I(r.sound);
    impact.field4 = I(r.effect);
    impact.field5 = I(r.second);
  }
  // Every step raises dust and leaves a footprint that fades; no
  // step or landing sound.
  for (const auto& [type, ground] : {std::pair{-1, 3}, std::pair{1, -1}, std::pair{1, 3}}) {
    auto& effect = db.Add<87>();
    effect.field1 = type;
    effect.field2 = ground;
    effect.field3 = I(-1);
    effect.field4 = I(int32_t(kDemoDust));
    effect.field5 = I(-1);
    effect.field6 = I(4);  // the footprint decal type
  }
  // Event options: the demo's footsteps, strike sounds and dust neither
  // interrupt nor fire from an overlay.
  for (int32_t type : {6, 26, 44}) {
    auto& option = db.Add<56>();
    option.value1 = I(type);
    option.value2 = I(0);
    option.value3 = I(0);
  }
  for (const auto& [type, technique] : {std::pair{-1, 0}, std::pair{1, 1}}) {
    auto& bonus = db.Add<110>();
    bonus.value1 = I(type);
    bonus.value2 = I(technique);
    bonus.value3 = F(2.0f);
    bonus.value4 = F(1.0f);
  }

  // Buildings per side: a keep and the evil side's pit; after eight unused
  // types, each side's start building (12 the evil side's, 13 the good
  // side's); then a farm worked through its food deposit, a tower that takes
  // a garrison, each side's store (16 good, 17 evil) where workers bring
  // their loads and the good side's barracks (18). Type 1, the warpost's,
  // stays empty: the demo has no warpost builder.
  // Keeps have twenty work slots (sixteen are laid out), barracks and pits
  // rally the units they make, the hall grants one special unit slot.
  struct BuildingDesc {
    const char16_t* name;
    int32_t side, hitPoints, cost1, cost2;
  };
  for (const BuildingDesc& b : {BuildingDesc{u"Keep", 1, 2000, 400, 200}, BuildingDesc{nullptr, 0, 2, 0, 0},
                                BuildingDesc{u"Fortress", 2, 2000, 400, 200}, BuildingDesc{u"Pit", 2, 800, 150, 50},
                                BuildingDesc{u"Great Barracks", 1, 1200, 200, 100}, BuildingDesc{nullptr, 0, 0, 0, 0}, BuildingDesc{u"Stronghold", 2, 2000, 400, 200},
                                BuildingDesc{u"Hall", 1, 2000, 400, 200}, BuildingDesc{u"Farm", 1, 600, 100, 0},
                                BuildingDesc{u"Tower", 1, 1200, 200, 100}, BuildingDesc{u"Store", 1, 500, 80, 0},
                                BuildingDesc{u"Stockpile", 2, 500, 80, 0}, BuildingDesc{u"Barracks", 1, 800, 150, 50},
                                // Each side's mine on an ore vein (20, 21) and the evil side's farm (22).
                                BuildingDesc{nullptr, 0, 20, 0, 0}, BuildingDesc{u"Mine", 1, 600, 100, 0},
                                BuildingDesc{u"Pit Mine", 2, 600, 100, 0}, BuildingDesc{u"Pig Farm", 2, 600, 100, 0},
                                // The good side's outpost within its territory (24) and the evil side's altar on corrupted ground (25).
                                // The obelisk (23) carries a place of power (its own fields with the demo's powers).
                                BuildingDesc{u"Obelisk", 1, 1500, 0, 0}, BuildingDesc{u"Outpost", 1, 500, 80, 0},
                                BuildingDesc{u"Altar", 2, 500, 80, 0},
                                // The good side's quarry, built only on a quarry stone (26).
                                BuildingDesc{u"Quarry", 1, 600, 100, 0}}) {
    if (!b.name) {
      // Absent types until the next one's number (12 unless given).
      const uint32_t until = b.hitPoints > 0 ? uint32_t(b.hitPoints) : 12u;
      while (db.RecordCount(25) < until) db.AddAbsent<25>();
      continue;
    }
    AddModel(db, b.name);  // its scale row, which the model table keeps per building
    auto& building = db.Add<25>();
    building.name = b.name;
    building.side = b.side;
    building.modelResource = kDemoHallModel;  // every demo building shows the one model
    building.baseMaxHitPoints = b.hitPoints;
    building.productionTime = I(45000);
    building.cost1 = b.cost1;
    building.cost2 = b.cost2;
    // A cancelled foundation gives its cost back whole, a sold building half.
    building.cancelFoodFactor = building.cancelOreFactor = building.cancelPowerFactor = 1.0f;
    building.sellFoodFactor = building.sellOreFactor = building.sellPowerFactor = 0.5f;
    building.armourClass = 1;
    building.armourValue = 2.0f;
    building.sightRadius = 12.0f;
    building.housing = 10;
    building.fireThreshold1 = 0.3f;
    building.fireThreshold2 = 0.6f;
    building.fireThreshold3 = 0.9f;
    building.fireResistance = 1.0f;
    building.fireDecay = 0.5f;
    building.fireMax = 20.0f;
    building.boundingRadius = 4.0f;
    // The key buildings stand on paving, the barracks on a panning floor;
    // the tower is drawn see-through.
    const std::u16string named = b.name;
    building.groundDecalType = b.hitPoints >= 2000 ? kDemoBuildingDecal
                               : named == u"Barracks" || named == u"Pit" ? kDemoPanningDecal
                                                                         : -1;
    building.translucentDrawing = named == u"Tower" ? 1 : 0;
    for (int32_t* none : {&building.weapon0, &building.weapon1, &building.weapon2, &building.upgradedFrom,
                          &building.placeOfPowerType, &building.linkedObjectType, &building.destructionEffect,
                          &building.destructionSound, &building.damageLevel1Effect, &building.damageLevel1Sound,
                          &building.damageLevel2Effect, &building.damageLevel2Sound, &building.prerequisite1,
                          &building.prerequisite2, &building.prerequisite3})
      *none = -1;
    // The keep and the fortress are each side's key building and mark its area.
    building.keyBuilding = building.countsForArea = b.hitPoints >= 2000 ? 1 : 0;
    building.upgradesTo = -1;
    const std::u16string name = b.name;
    building.defaultBuildingLimit = 4;
    building.specialSlotKind = name == u"Hall" ? 0 : -1;
    building.specialSlotAmount = name == u"Hall" ? 1 : 0;
    building.workSlotCount = b.hitPoints >= 2000 ? 20 : 8;
    const bool barracks = name == u"Barracks" || name == u"Great Barracks";
    building.rallyPointFlag = barracks || name == u"Pit" || name == u"Hall" ? 1 : 0;
    building.trainsUnits = building.rallyPointFlag;
    building.availableFlag = 1;
    // Every demo building may be costed and planned by a computer player.
    building.planningFlag = 1;
    for (int32_t* none : {&building.trainable0, &building.trainable1, &building.trainable2, &building.trainable3,
                          &building.trainable4, &building.trainable5})
      *none = -1;
    // Production: both barracks train knights and paladins and research the
    // drill; the barracks upgrades to the great barracks in 20 s.
    if (barracks) {
      building.trainable0 = 1;
      building.trainable1 = 2;
      building.researchFlag = 1;
      building.upgradeTime = 20000;
    }
    if (name == u"Barracks") {
      building.upgradesTo = 4;
      building.upgradeFlag = 1;
    }
    // The great barracks houses more than the barracks it is upgraded from,
    // so an upgrade moves the owner's housing.
    if (name == u"Great Barracks") {
      building.upgradedFrom = kDemoBarracksType;
      building.housing = 15;
    }
    // Each side's key building trains its worker (the keep peasants, the
    // fortress thralls and warpost builders); the pit trains raiders, warlocks and the warlord.
    if (name == u"Keep" || name == u"Fortress") {
      building.trainable0 = name == u"Keep" ? 0 : 3;
      if (name == u"Fortress") building.trainable1 = 50;
      building.trainsUnits = 1;
    }
    if (name == u"Pit") {
      building.trainable0 = 4;
      building.trainable1 = 5;
      building.trainable2 = kDemoWarlordType;
    }
    if (name == u"Farm" || name == u"Pig Farm") {
      building.harvestFlag = 1;
      building.linkedObjectType = 2;  // the food deposit
    }
    if (name == u"Mine" || name == u"Pit Mine") {
      building.mineFlag = 1;
      building.linkedObjectType = 7;  // the ore vein
    }
    // Workers deliver food and ore at the stores.
    if (name == u"Store" || name == u"Stockpile") building.dropOffFlag = 1;
    // Placement: the keep gives territory 30 around it, the outpost needs it,
    // the altar needs corrupted ground, the mine stands on an ore vein.
    if (name == u"Keep") building.buildRadius = 30.0f;
    if (name == u"Outpost") building.requiresTerritory = 1;
    if (name == u"Altar") building.requiresCorruption = 1;
    if (name == u"Mine" || name == u"Pit Mine") building.siteObjectType = 7;
    // Farms stand on a food deposit and take it as their field.
    if (name == u"Farm" || name == u"Pig Farm") building.siteObjectType = 2;
    if (name == u"Quarry") {
      building.siteObjectType = kDemoQuarryStoneObject;
      // Its key context is the one of the demo's types with production keys
      // (R trains a knight there), so it trains knights too: the keyboard's
      // training road can be played in the demo battle.
      building.trainable0 = 1;
      building.trainsUnits = 1;
    }
    if (name == u"Tower") {
      building.garrisonFlag = 1;
      building.garrisonCapacity = 4;
    }
    // Workers build each side's barracks and store, and work on them; the
    // barracks take four units as a garrison.
    const bool constructible = name == u"Barracks" || name == u"Pit" || name == u"Store" || name == u"Stockpile" ||
                               name == u"Outpost" || name == u"Altar" || name == u"Quarry" || name == u"Farm" ||
                               name == u"Pig Farm" || name == u"Mine" || name == u"Pit Mine";
    building.constructible = building.workFlag = constructible ? 1 : 0;
    // Every demo building may be struck.
    building.attackable = 1;
    // The evil side's pit spreads corruption around itself.
    if (name == u"Pit") building.corruptionFlag = 1;
    if (name == u"Barracks" || name == u"Pit") {
      building.garrisonFlag = 1;
      building.garrisonCapacity = 4;
    }
  }

  // Armed buildings (table 120): 0 the tower's turret, shooting the towers'
  // bow's arrows from its source bone once it has turned within 5 degrees (90
  // degrees a second, idling round at 10), 1.5 to 3.5 shots a second as its
  // garrison grows, recoiling in sets 3, 4 and 5; 1 the fortress's fixed gate
  // gun, throwing the staff's bolt once a second.
  struct BuildingWeaponDesc {
    int32_t weaponType;
    float rates[5];
    int32_t turret;
    float turnRate, idleTurnRate;
    int32_t firingAnimation;
  };
  for (const BuildingWeaponDesc& w : {BuildingWeaponDesc{kDemoTowerBowWeapon, {1.5f, 2.0f, 2.5f, 3.0f, 3.5f}, 1, 90.0f, 10.0f, 1},
                                      BuildingWeaponDesc{3, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, 0, 0.0f, 0.0f, 0}}) {
    auto& gun = db.Add<120>();
    gun.name = w.turret ? u"Tower Turret" : u"Fortress Gate";
    gun.weaponType = w.weaponType;
    gun.sourceBoneBit = int32_t(kDemoShotSourceBoneFlag);
    for (int i = 0; i < 5; ++i) gun.shotRates[i] = w.rates[i];
    gun.turretFlag = w.turret;
    gun.turretBoneBit = int32_t(kDemoTurretBoneFlag);
    gun.turnRate = w.turnRate;
    gun.idleTurnRate = w.idleTurnRate;
    gun.firingAnimationFlag = w.firingAnimation;
  }
  // The tower (type 15) and the fortress (type 2) carry them, on models whose
  // bones hold the turret and source flags.
  {
    BuildingTypeRecord& tower = db.At<25>(kDemoTowerType);
    tower.weapon0 = 0;
    tower.modelResource = kDemoTowerModel;
    BuildingTypeRecord& fortress = db.At<25>(kDemoFortressType);
    fortress.weapon0 = 1;
    fortress.modelResource = kDemoFortressModel;
  }

  // Techniques (table 28): 0 the drill, researched at the barracks in 15 s
  // for 60 food and 20 ore, offered in command slot 6; it changes nothing a
  // unit or building reads.
  {
    auto& drill = db.Add<28>();
    drill.ownId = 0;
    drill.supersededTechnique = drill.nextLevel = -1;
    drill.visibility = 1;
    drill.commandPanelFlag = 1;
    drill.commandSlot = 6;
    drill.researchBuilding = kDemoBarracksType;
    drill.requiredBuilding = -1;
    drill.requiredTechniqueLevel = -1;
    drill.foodCost = 60;
    drill.oreCost = 20;
    drill.researchTime = 15000;
    drill.hitPointFactor = drill.sightFactor = drill.rangeFactor = drill.animationRate = 1.0f;
    drill.meleeWeapon = drill.missileWeapon = drill.grantedGear = drill.revokedGear = -1;
    for (int32_t& none : drill.appliesToUnitTypes) none = -1;
    for (int32_t& none : drill.appliesToBuildingTypes) none = -1;
  }

  // Path categories: row 0 walkers, row 1 buildings.
  for (const char16_t* name : {u"Walker", u"Building"}) {
    auto& category = db.Add<18>();
    category.name = name;
    category.value1 = F(0.5f);
    category.value2 = F(1.0f);
    category.value3 = I(1);  // both use regions
    category.value4 = I(static_cast<int32_t>(category.id));
  }
  // Movement classes and difficulty levels.
  // Movement classes: the movement mask's bit (9, the ordinary movers that
  // the demo bridge's deck takes) and no parent class.
  for (int i = 0; i < 2; ++i) {
    auto& movement = db.Add<93>();
    movement.value1 = I(9);
    movement.value2 = I(-1);
  }
  for (float factor : {0.75f, 1.0f, 1.25f}) {
    auto& level = db.Add<135>();
    level.value1 = F(factor);
    level.value2 = F(factor);
  }

  // The tooltips' interface-text records (table 73).
  AddDemoInterfaceTextRecords(db);
  // The demo campaign's missions, lines and music links.
  AddDemoCampaign(db);
  AddDemoMusicThemes(db);

  // The cursor records (table 13): every cursor of the demo's set is in use.
  for (uint32_t i = 0; i < kDemoCursorCount; ++i) {
    auto& cursor = db.Add<13>();
    cursor.value1 = I(int32_t(i));
  }

  // One sky box (table 147) and one sky dome (table 148) for the demo maps.
  auto& box = db.Add<147>();
  box.name = u"DemoSkyBox";
  for (DatabaseValue* face : {&box.posYTexture, &box.posXTexture, &box.negYTexture, &box.negXTexture})
    *face = I(int32_t(kDemoSkyBoxSideTexture));
  box.topTexture = I(int32_t(kDemoSkyBoxTopTexture));
  box.bottomTexture = I(int32_t(kDemoSkyBoxBottomTexture));
  auto& dome = db.Add<148>();
  dome.name = u"DemoSkyDome";
  dome.value1 = I(int32_t(kDemoSkyDomeClearTexture));   // sky
  dome.value2 = I(int32_t(kDemoSkyDomeCloudyTexture));  // cloudy

  // The four interface fonts (table 129): the fonts archive's entries 0..3,
  // which the interface keeps loaded.
  for (const char16_t* font : {u"Sans", u"SansBold", u"TextArea", u"Mono"}) {
    auto& record = db.Add<129>();
    record.name = font;
  }

  // Ground decal types (table 49): plain, terrain overlay, following the water, timed, footprint.
  AddDemoDecalTypes(db);
  AddDemoBuildingDecalTypes(db);
  AddDemoGearRangeDecalTypes(db);
  AddDemoPlacementDecal(db);
  AddDemoWarPartyTypes(db);
  AddDemoWarPartyBehaviours(db);
  AddDemoLevelRows(db);
  AddDemoStatisticsTables(db);
  // The soldiers' ground ring (a ring under each knight and raider, in the
  // unit's size); knights are also drawn through the walls that hide them.
  {
    auto& ring = db.Add<49>();
    ring.name = u"Unit Ring";
    ring.material = kDemoDecalMaterial;
    ring.texture = kDemoRingTexture;
    ring.startScaleX = ring.startScaleY = ring.endScaleX = ring.endScaleY = 1;
    ring.lifetime = -1;
    ring.alpha = 0.8f;
    ring.diffuseFromTerrain = ring.specularFromTerrain = 1;
    for (uint32_t soldier : {1u, 4u}) db.At<24>(soldier).groundDecalType = int32_t(ring.id);
    db.At<24>(1).xRayFlag = 1;
  }
  // The map objects' ground marks: the tree's footprint (a soft dark patch
  // 2.5 across), and for the playing sides a faint ring under every object
  // with a selection radius and the marker under a selected or hovered one.
  {
    auto add = [&db](const char16_t* name, int32_t texture, float alpha, float size) -> int32_t {
      auto& r = db.Add<49>();
      r.name = name;
      r.material = kDemoDecalMaterial;
      r.texture = texture;
      r.startScaleX = r.startScaleY = r.endScaleX = r.endScaleY = 1;
      r.lifetime = -1;
      r.alpha = alpha;
      r.decalSize = size;
      r.diffuseFromTerrain = r.specularFromTerrain = 1;
      return int32_t(r.id);
    };
    db.At<33>(0).footprintDecal = add(u"Tree Footprint", kDemoScorchTexture, 0.6f, 2.5f);
    const int32_t ring = add(u"Object Ring", kDemoRingTexture, 0.35f, 0.0f);
    const int32_t marker = add(u"Object Marker", kDemoRingTexture, 1.0f, 0.0f);
    db.At<19>(0).selectionRingDecal = -1;
    for (uint32_t playing : {1u, 2u}) {
      auto& side = db.At<19>(playing);
      side.selectionRingDecal = ring;
      side.markerDecalsPresent = 1;
      side.markerDecal1 = side.markerDecal2 = side.markerDecal3 = I(marker);
    }
  }
  // The demo terrain's set (entry 0): the wet overlay's low and high levels.
  auto& terrainSet = db.Add<16>();
  terrainSet.name = u"Demo";
  terrainSet.value1 = F(0.35f);
  terrainSet.value2 = F(1.0f);
  // Weather (table 46): rain from humidity 70, lightning from 90 at up to ten
  // strikes in two minutes. The rain is effect 399 with the water loop (sample
  // 11); thunder is the explosion sound effect (row 4) near, middle and far.
  auto& weather = db.Add<46>();
  weather.rainThreshold = F(70.0f);
  weather.lightningThreshold = F(90.0f);
  weather.rainDensityLow = 32;
  weather.rainDensityHigh = 128;
  weather.rainEmitterLow = 10;
  weather.rainEmitterHigh = 60;
  weather.lightningAllowed = 1;
  weather.rainVolumeLow = F(0.2f);
  weather.rainVolumeHigh = F(1.0f);
  weather.lightningRateLow = 0;
  weather.lightningRateHigh = 10;
  for (DatabaseValue* v : {&weather.thunderNearSound, &weather.thunderMiddleSound, &weather.thunderFarSound})
    *v = I(4);
  weather.rainEffectType = I(int32_t(kDemoRainEffect));
  weather.rainSound = I(11);
  // Wind (table 82): quiet and strong loops chosen by speed, both the wind
  // loop (sample 9) of the sound-effect archive.
  auto& wind = db.Add<82>();
  wind.windVolumeLow = F(0.1f);
  wind.windVolumeHigh = F(0.8f);
  wind.windEventRateLow = 0;
  wind.windEventRateHigh = 6;
  wind.lightWindSound = I(9);
  wind.strongWindSound = I(9);
  // The rain's effect-type row at its fixed number (an absent row already
  // there becomes present).
  while (db.RecordCount(6) < kDemoRainEffect) db.AddAbsent<6>();
  {
    auto& effect = db.RecordCount(6) == kDemoRainEffect ? db.Add<6>() : db.At<6>(kDemoRainEffect);
    effect.present = 1;
    effect.name1 = u"Rain";
    effect.name2 = u"rain.eff";
  }

  AddDemoQuickSaveKeys(db);
  AddDemoKeyActions(db);
  AddDemoKeyCategories(db);
  AddDemoPowers(db);
  AddDemoCatapults(db);
  AddDemoSpells(db);
  AddDemoMouseModeDecals(db);
  AddDemoDefences(db);
  AddDemoComputerPlayerTypes(db);
  AddDemoHints(db);
  return db.Write((std::filesystem::path(folder) / "Database").string(), error);
}

}  // namespace kit
