#include "tools/kit/KitDemoSpells.h"

#include "database/DatabaseRecords.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitEffect.h"
#include "tools/kit/KitModelDemo.h"

namespace kit {

namespace {

DatabaseValue SpellInt(int32_t v) { return DatabaseValue::FromInt(v); }
DatabaseValue SpellFloat(float v) { return DatabaseValue::FromFloat(v); }

// A unit type like an existing one, under its own number and name.
void AddUnitTypeLike(KitDatabase& db, uint32_t index, uint32_t like, const char16_t* name, int32_t side, bool hero) {
  const UnitTypeRecord copy = db.At<24>(like);
  auto& r = db.CopyAt<24>(index, copy);
  r.field1 = side;
  r.field2 = name;
  r.heroFlag = hero ? 1 : 0;
  r.uniqueFlag = hero ? 1 : 0;
  r.displayRank = hero ? 5 : r.displayRank;
}

ObjectTypeRecord& AddSpellObject(KitDatabase& db, uint32_t index, const char16_t* name, int32_t health,
                                 int32_t variantSet) {
  auto& t = db.AddAt<33>(index);
  SetObjectTypeIdsToNone(t);
  t.name = name;
  t.maxHealth = health;
  t.modelVariantSet = variantSet;
  t.indexCategory = 0;
  t.selectable = 1;
  t.rayPick = 1;
  t.radius = 1.0f;
  t.selectionRadius = 1.5f;
  t.fadeOutMs = 2000;
  return t;
}

BattleGearTargetFilterRecord& AddFilter(KitDatabase& db, bool allies, bool enemies, float maxRange) {
  auto& f = db.Add<104>();
  f.targetsUnits = 1;
  f.allowsAllies = allies ? 1 : 0;
  f.allowsOwner = allies ? 1 : 0;
  f.allowsEnemies = enemies ? 1 : 0;
  f.maxHealth = 1.0f;
  f.allowsLiving = 1;
  f.allowsWorkers = f.allowsNonWorkers = f.allowsHeroes = f.allowsNonHeroes = 1;
  f.alwaysValidType0 = f.alwaysValidType1 = f.alwaysValidType2 = f.alwaysValidType3 = -1;
  f.excludedType0 = f.excludedType1 = -1;
  f.buildingType0 = f.buildingType1 = f.buildingType2 = -1;
  f.rangeKind = maxRange > 0.0f ? 4 : 3;
  f.maxRange = maxRange;
  f.weapon = f.limitType = f.nearbyFilter = -1;
  return f;
}

BattleGearEffectRecord& AddEffect(KitDatabase& db, int32_t kind) {
  auto& e = db.Add<99>();
  e.kind = kind;
  e.nextEffect = -1;
  e.onTarget = 1;
  e.areaFilter = e.animation = e.variant = e.modelOrJoint = e.weapon = e.effectType = e.unitBone = -1;
  e.entry = e.timer = e.definition = e.gearType = e.sound = e.decalType = e.unitType = e.objectType = -1;
  e.areaArc = 360.0f;
  return e;
}

// A definition switched on where it stands, with one entry of the category
// over the filter running the effect (-1 none).
void AddSpellGear(KitDatabase& db, uint32_t index, const char16_t* name, int32_t filter, int32_t category,
                  int32_t effect) {
  auto& d = db.AddAt<86>(index);
  d.name = name;
  d.targetingKind = 2;
  d.targetFilter = filter;
  d.maxPerPlayer = -1;
  d.indicatorDecalType = -1;
  d.powerFactor = d.experienceFactor = 1.0f;
  d.firstEntry = int32_t(db.RecordCount(98));
  auto& e = db.Add<98>();
  e.nextEntry = -1;
  e.firstEffect = effect;
  e.category = category;
  e.definition = e.animation = e.eventCode = e.projectileType = e.timer = -1;
  e.filter = filter;
}

}  // namespace

void AddDemoSpells(KitDatabase& db) {
  // Unit types: the good side's summoned guardian (31, like the knight), a
  // second hero of the good side (72, like the warden: it and 11 stand for
  // each other when a hero is marked) and the evil side's fiend (78, like
  // the raider).
  AddUnitTypeLike(db, 31, 1, u"Guardian", 1, false);
  AddUnitTypeLike(db, 72, 12, u"Seer", 1, true);
  AddUnitTypeLike(db, 78, 4, u"Fiend", 2, false);

  // Objects: 16 the scattered stones, 17 the orbiting rocks, 18 the
  // withering totem with hit points to lose. The stones wear the tree model
  // (a model-variant set of their own): the demo's rock model is the size of
  // a building. The rocks and the totem wear the spell stone, whose sets
  // their spells play (rocks 7 and 0; the totem 1, 0 and 5, from a copy
  // without set 7, which its falling hit points would otherwise play).
  auto& small = db.Add<62>();
  SetVariantPairs(small, {{kDemoTreeModel, 1}});
  const int32_t smallSet = int32_t(small.id);
  auto& spellStone = db.Add<62>();
  SetVariantPairs(spellStone, {{kDemoSpellStoneModel, 1}});
  const int32_t stoneSet = int32_t(spellStone.id);
  auto& spellTotem = db.Add<62>();
  SetVariantPairs(spellTotem, {{kDemoSpellTotemModel, 1}});
  AddSpellObject(db, 16, u"Fallen Stone", 200, smallSet);
  auto& rock = AddSpellObject(db, 17, u"Orbiting Rock", 200, stoneSet);
  rock.animates = 1;
  rock.selectable = 0;
  auto& totem = AddSpellObject(db, 18, u"Withering Totem", 300, int32_t(spellTotem.id));
  totem.animates = 1;
  totem.radius = 1.5f;
  totem.givesLineOfSight = 1;

  // Gear: 51 the totem's curse (enemies within 10 hurt every tick), 52 a
  // mending light (allies within 12 healed every tick), 53 a blight (enemies
  // within 12 hurt every tick), 54 a mark carried by a hero (allied heroes
  // anywhere).
  const int32_t allies = int32_t(AddFilter(db, true, false, 12.0f).id);
  const int32_t enemies = int32_t(AddFilter(db, false, true, 12.0f).id);
  const int32_t near = int32_t(AddFilter(db, false, true, 10.0f).id);
  auto& heroes = AddFilter(db, true, false, 0.0f);
  heroes.allowsNonHeroes = 0;
  heroes.allowsWorkers = 0;
  const int32_t heroFilter = int32_t(heroes.id);
  auto& heal = AddEffect(db, 26);
  heal.switchValue = 1;
  heal.value = 3.0f;
  heal.inArea = 1;
  heal.areaRadius = 12.0f;
  heal.areaFilter = allies;
  auto& hurt = AddEffect(db, 14);
  hurt.damage = 2;
  hurt.inArea = 1;
  hurt.areaRadius = 12.0f;
  hurt.areaFilter = enemies;
  auto& curse = AddEffect(db, 14);
  curse.damage = 1;
  curse.inArea = 1;
  curse.areaRadius = 10.0f;
  curse.areaFilter = near;
  AddSpellGear(db, 51, u"Totem Curse", near, 15, int32_t(curse.id));
  AddSpellGear(db, 52, u"Mending Light", allies, 15, int32_t(heal.id));
  AddSpellGear(db, 53, u"Blight", enemies, 15, int32_t(hurt.id));
  AddSpellGear(db, 54, u"Fate Mark", heroFilter, 0, -1);

  // The rock circle's dust (effect type 343, its own archive entry).
  {
    auto& effect = db.AddAt<6>(kDemoRockCircleEffect);
    effect.name1 = u"RockDust";
    effect.name2 = u"rockdust.eff";
  }
  // Sounds: 391 the rocks' grinding loop, 405 the totem's rise, 406 its
  // withering loop (samples of the demo sound archive: 9 wind, 6 spell, 10 fire).
  struct SpellSound {
    uint32_t index;
    const char16_t* name;
    int32_t loop, sample;
  };
  for (const SpellSound& s : {SpellSound{391, u"RockCircle", 1, 9}, SpellSound{405, u"TotemRise", 0, 6},
                              SpellSound{406, u"TotemWither", 1, 10}}) {
    auto& effect = db.AddAt<30>(s.index);
    effect.name = s.name;
    effect.field2 = SpellFloat(0.8f);
    effect.field4 = s.loop;
    effect.field5 = SpellInt(40);
    effect.field9 = 2;
    effect.field11 = 1.0f;
    for (DatabaseValue* v : {&effect.field12, &effect.field13, &effect.field14, &effect.field15, &effect.field18,
                             &effect.field19, &effect.field20, &effect.field21})
      *v = SpellInt(-1);
    effect.field12 = SpellInt(s.sample);
    effect.field16 = effect.field17 = -1;
  }

  // The ten spells (table 128): name, cost, duration, gear and each type's own.
  struct SpellDesc {
    const char16_t* name;
    int32_t cost, duration, gear;
  };
  const SpellDesc spells[] = {
      {u"Summon Guardian", 20, 60, -1}, {u"Summon Fiend", 20, 60, -1},  {u"Mending Light", 10, 20, 52},
      {u"Starfall", 5, 1, -1},          {u"Blight", 15, 5, 53},       {u"Fate Mark", 10, 30, 54},
      {u"Stonefall", 10, 2, -1},        {u"Far Light", 15, 10, 52},    {u"Ring of Stones", 25, 20, -1},
      {u"Withering Totem", 20, 60, -1},
  };
  for (int32_t t = 0; t < 10; ++t) {
    auto& r = db.AddAt<128>(uint32_t(t));
    r.name = spells[t].name;
    r.castingCost = SpellInt(spells[t].cost);
    r.duration = spells[t].duration;
    r.gearDefinition = spells[t].gear;
    r.objectType = r.decalType = r.effectType = -1;
  }
  // The summoners' spells recharge for a minute (the carriers' charge bars).
  db.At<128>(0).rechargeSeconds = db.At<128>(1).rechargeSeconds = 60;
  db.At<128>(2).recastable = 1;
  db.At<128>(3).effectType = 4;  // the firework
  db.At<128>(4).exclusive = 1;
  db.At<128>(5).targetsUnit = 1;
  db.At<128>(6).objectType = 16;
  db.At<128>(6).scatterRadius = 16.0f;
  db.At<128>(7).outsideSight = 1;
  db.At<128>(7).noGroundNeeded = 1;
  db.At<128>(7).onBuildings = 1;
  db.At<128>(8).objectType = 17;
  db.At<128>(9).objectType = 18;
  db.At<128>(9).decayRate = 10.0f;
}

}  // namespace kit
