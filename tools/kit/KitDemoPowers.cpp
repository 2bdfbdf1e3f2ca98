#include "tools/kit/KitDemoPowers.h"

#include "database/DatabaseRecords.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitModelDemo.h"

namespace kit {

namespace {

// A technique that changes nothing but what its fields below set, applying
// to no type until its flags say so.
TechniqueTypeRecord& AddTechnique(KitDatabase& db, int32_t previous, int32_t next) {
  auto& t = db.Add<28>();
  t.ownId = int32_t(t.id);
  t.supersededTechnique = previous;
  t.nextLevel = next;
  t.visibility = 1;
  t.researchBuilding = t.requiredBuilding = -1;
  t.requiredTechniqueLevel = -1;
  t.hitPointFactor = t.sightFactor = t.rangeFactor = t.animationRate = 1.0f;
  t.meleeWeapon = t.missileWeapon = t.grantedGear = t.revokedGear = -1;
  for (int32_t& u : t.appliesToUnitTypes) u = -1;
  for (int32_t& b : t.appliesToBuildingTypes) b = -1;
  return t;
}

PlaceOfPowerTypeRecord& AddPlaceType(KitDatabase& db, const char16_t* name, int32_t kind, float factor) {
  auto& p = db.Add<109>();
  p.name = name;
  p.allUnitTypes = 1;
  for (int32_t& t : p.unitTypes) t = -1;
  p.effectKind = kind;
  p.effectFactor = factor;
  p.effectAmount = 0;
  return p;
}

}  // namespace

void AddDemoPowers(KitDatabase& db) {
  // Techniques: 1 rally banners, which every active player holds from the
  // start and every unit carries; 2 and 3 the masonry levels of every
  // building (the second replaces the first); 4 and 5 the fletching levels of
  // the ranged units (the first cumulative, kept beside the second). Scripts
  // and grants hand out 2..5, and the outpost researches 4 by its key; none
  // is offered on a command panel. The computer player reads techniques'
  // damage multipliers and armour bonuses.
  {
    auto& banners = AddTechnique(db, -1, -1);
    banners.grantedAtStart = 1;
    banners.allUnits = 1;
  }
  {
    auto& first = AddTechnique(db, -1, 3);
    first.allBuildings = 1;
    first.hitPointFactor = 1.1f;
  }
  {
    auto& second = AddTechnique(db, 2, -1);
    second.allBuildings = 1;
    second.hitPointFactor = 1.2f;
  }
  {
    auto& first = AddTechnique(db, -1, 5);
    first.rangedUnits = 1;
    first.keptFlag = 1;
    first.rangeFactor = 1.1f;
    // The outpost (24) researches it: the outpost's key context holds its
    // research key (T), the keyboard's research road in the demo battle.
    first.researchBuilding = kDemoOutpostType;
  }
  {
    auto& second = AddTechnique(db, 4, -1);
    second.rangedUnits = 1;
    second.rangeFactor = 1.1f;
  }
  // 6 the long bows: the slinger (11) and the warden (12) shoot the bow (2)
  // instead of the staff's bolt; the warden's horn still lends the bolt,
  // which outranks the technique. 7 keen eyes: the archers (18) see hidden
  // units. Both, like 2..5, only scripts and grants hand out.
  {
    auto& bows = AddTechnique(db, -1, -1);
    bows.appliesToUnitTypes[0] = 11;
    bows.appliesToUnitTypes[1] = 12;
    bows.missileWeapon = 2;
    bows.damageMultiplier = 1.2f;
  }
  {
    auto& eyes = AddTechnique(db, -1, -1);
    eyes.appliesToUnitTypes[0] = 18;
    eyes.detectorFlag = 1;
    eyes.armourBonus = 1.0f;
  }

  // Places of power (table 109): 0 a shrine that standing units take, whose
  // health bonus (kind 8, 1.5) reaches the owner's side within 8; 1 an altar
  // that standing units take, doubling every allied unit's missile damage
  // (kind 3, global); 2 a library only scripts give, which cuts its owner's
  // research costs by a quarter (kind 13). Gains and losses are announced.
  for (int32_t i = 0; i < 3; ++i) {
    static const char16_t* const kNames[3] = {u"Shrine of Vigour", u"Altar of Marksmen", u"Library"};
    static const int32_t kKinds[3] = {8, 3, 13};
    static const float kFactors[3] = {1.5f, 2.0f, 0.75f};
    auto& p = AddPlaceType(db, kNames[i], kKinds[i], kFactors[i]);
    p.capturedByPresence = i < 2 ? 1 : 0;
    p.rangeLimited = i == 0 ? 1 : 0;
    p.radius = 8.0f;
    p.announce = 1;
  }

  // The sides' narrations of a place gained and lost (the speech archive's
  // narration samples), the same for the owner's side of a catapult hall.
  for (uint32_t s = 0; s < db.RecordCount(19); ++s) {
    auto& side = db.At<19>(s);
    side.placeOfPowerGainedNarration = side.placeOfPowerOwnerGainedNarration = 5;
    side.placeOfPowerLostNarration = side.placeOfPowerOwnerLostNarration = 4;
  }

  // Object type 13: a standing stone that carries the shrine.
  // Its own model, drawn in its owner's colour.
  const int32_t stoneModels = int32_t(db.RecordCount(62));
  SetVariantPairs(db.Add<62>(), {{kDemoStoneModel, 1}});
  while (db.RecordCount(33) < 13) db.AddAbsent<33>();
  auto& stone = db.Add<33>();
  SetObjectTypeIdsToNone(stone);
  stone.name = u"Standing Stone";
  stone.maxHealth = 1000;
  stone.modelVariantSet = stoneModels;
  stone.indexCategory = 0;
  stone.selectable = 1;
  stone.rayPick = 1;
  stone.radius = 1.5f;
  stone.selectionRadius = 2.0f;
  stone.techniqueEffect1 = 0;

  // Building type 23 (placed among the demo's buildings; the towers later
  // move it to 27): an obelisk of the good side carrying the altar.
  auto& obelisk = db.At<25>(23);
  obelisk.name = u"Obelisk";
  obelisk.side = 1;
  obelisk.modelResource = kDemoHallModel;
  obelisk.baseMaxHitPoints = 1500;
  obelisk.attackable = 1;
  obelisk.productionTime = DatabaseValue::FromInt(30000);
  obelisk.armourClass = 1;
  obelisk.armourValue = 2.0f;
  obelisk.sightRadius = 10.0f;
  obelisk.boundingRadius = 3.0f;
  obelisk.fireMax = 20.0f;
  obelisk.fireThreshold1 = 0.3f;
  obelisk.fireThreshold2 = 0.6f;
  obelisk.fireThreshold3 = 0.9f;
  obelisk.fireResistance = 1.0f;
  obelisk.fireDecay = 0.5f;
  obelisk.placeOfPowerType = 1;
  obelisk.availableFlag = 1;
  obelisk.defaultBuildingLimit = 1;
  obelisk.upgradesTo = -1;
  for (int32_t* none : {&obelisk.weapon0, &obelisk.weapon1, &obelisk.weapon2, &obelisk.upgradedFrom,
                        &obelisk.linkedObjectType, &obelisk.destructionEffect, &obelisk.destructionSound,
                        &obelisk.damageLevel1Effect, &obelisk.damageLevel1Sound, &obelisk.damageLevel2Effect,
                        &obelisk.damageLevel2Sound, &obelisk.prerequisite1, &obelisk.prerequisite2,
                        &obelisk.prerequisite3, &obelisk.trainable0, &obelisk.trainable1, &obelisk.trainable2,
                        &obelisk.trainable3, &obelisk.trainable4, &obelisk.trainable5})
    *none = -1;
  obelisk.specialSlotKind = -1;

  // Object type 15: a grove tree that corruption turns (14 belongs to other
  // content). It stands within reach of the evil side's pit.
  while (db.RecordCount(33) < 15) db.AddAbsent<33>();
  auto& grove = db.Add<33>();
  SetObjectTypeIdsToNone(grove);
  grove.name = u"Grove Tree";
  grove.maxHealth = 200;
  grove.modelVariantSet = 0;
  grove.indexCategory = 0;
  grove.selectable = 1;
  grove.rayPick = 1;
  grove.destroyableByAnyone = 1;
  grove.areaDamageByAnyone = 1;
  grove.fadeOutMs = 2000;
  grove.radius = 0.5f;
  grove.selectionRadius = 1.5f;
  grove.corruptible = 1;
}

}  // namespace kit
