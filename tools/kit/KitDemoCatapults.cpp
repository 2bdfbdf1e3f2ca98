#include "tools/kit/KitDemoCatapults.h"

#include "database/DatabaseRecords.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitDecal.h"
#include "tools/kit/KitModelDemo.h"

namespace kit {

namespace {

DatabaseValue CatapultInt(int32_t v) { return DatabaseValue::FromInt(v); }
DatabaseValue CatapultFloat(float v) { return DatabaseValue::FromFloat(v); }

constexpr int32_t kCatapultBaseType = kDemoBarracksType;

}  // namespace

void AddDemoCatapultDecalTypes(KitDatabase& db) {
  // Ground decal types (table 49): the black target marker ring (40), the
  // scorch of every impact (64) and the heavy shot's crater (65). The
  // catapult sets their sizes, alphas and times itself.
  struct Decal {
    uint32_t index;
    const char16_t* name;
    int32_t texture;
  };
  for (const Decal& d : {Decal{40, u"Catapult Target", kDemoRingTexture}, Decal{64, u"Catapult Scorch", kDemoScorchTexture},
                         Decal{65, u"Catapult Crater", kDemoScorchTexture}}) {
    auto& r = db.AddAt<49>(d.index);
    r.name = d.name;
    r.material = kDemoDecalMaterial;
    r.texture = d.texture;
    r.startScaleX = r.startScaleY = r.endScaleX = r.endScaleY = 1;
    r.lifetime = -1;
    r.alpha = 1;
    r.diffuseFromTerrain = 1;
    r.specularFromTerrain = 1;
  }
}

void AddDemoCatapults(KitDatabase& db) {
  // Weapons (table 29): the shots hurt nothing themselves; their impact
  // events bring the bands.
  struct Shot {
    uint32_t weapon;
    const char16_t* name;
    int32_t projectile;
  };
  for (const Shot& s : {Shot{33, u"Catapult Heavy", 6}, Shot{35, u"Catapult Medium", 7},
                        Shot{36, u"Catapult Light", 8}, Shot{39, u"Catapult Throw", 9}}) {
    WeaponTypeRecord& w = db.AddAt<29>(s.weapon);
    w.name = s.name;
    w.projectile = s.projectile;
    w.alternateProjectile = -1;
    w.weaponKind = 3;
    w.maxRange = 200.0f;
    w.damageOverTimeType = -1;
    w.impactEffect = -1;
    w.experienceFactor = 1.0f;
    w.powerFactor = 1.0f;
  }

  // Building types 39 and 40: the barracks' record as a plain siege
  // building that trains nothing and takes no garrison.
  const BuildingTypeRecord base = db.At<25>(kCatapultBaseType);
  struct Type {
    uint32_t index;
    const char16_t* name;
    int32_t side;
  };
  for (const Type& t : {Type{39, u"Catapult", 1}, Type{40, u"Siege Engine", 2}}) {
    BuildingTypeRecord& b = db.CopyAt<25>(t.index, base);
    b.name = t.name;
    b.side = t.side;
    b.baseMaxHitPoints = 1500;
    b.cost1 = 300;
    b.cost2 = 150;
    b.rallyPointFlag = b.trainsUnits = b.researchFlag = b.upgradeFlag = 0;
    b.garrisonFlag = b.garrisonCapacity = 0;
    b.constructible = b.workFlag = 0;
    b.corruptionFlag = 0;
    b.upgradesTo = b.upgradedFrom = -1;
    b.upgradeTime = 0;
    b.groundDecalType = -1;
    b.modelResource = kDemoCatapultModel;
    // The evil side's engine is the catapult game's prize: a place of power
    // (the obelisk's kind) that players capture.
    if (t.index == 40) b.placeOfPowerType = 1;
    for (int32_t* none : {&b.trainable0, &b.trainable1, &b.trainable2, &b.trainable3, &b.trainable4, &b.trainable5})
      *none = -1;
  }

  AddDemoCatapultDecalTypes(db);

  // Sound effects (table 30), on the demo sound archive's entries: 107 the
  // incoming whistle (ArrowFly), 113 a small impact, 116 the large impact
  // and 127 its cinematic form (Explosion).
  struct Sound {
    uint32_t index;
    const char16_t* name;
    int32_t sample;
    float volume;
  };
  for (const Sound& s : {Sound{107, u"Catapult Incoming", 3, 0.8f}, Sound{113, u"Catapult Small Impact", 4, 0.6f},
                         Sound{116, u"Catapult Impact", 4, 1.0f}, Sound{127, u"Catapult Cinematic Impact", 4, 1.0f}}) {
    auto& e = db.AddAt<30>(s.index);
    e.name = s.name;
    e.field2 = CatapultFloat(s.volume);
    e.field4 = 0;
    e.field5 = CatapultInt(70);
    e.field6 = 0;
    e.field7 = e.field8 = CatapultFloat(0.0f);
    e.field9 = 4;
    e.field11 = 1.0f;
    for (DatabaseValue* sample : {&e.field13, &e.field14, &e.field15, &e.field18, &e.field19, &e.field20, &e.field21})
      *sample = CatapultInt(-1);
    e.field12 = CatapultInt(s.sample);
    e.field16 = e.field17 = -1;
  }
}

}  // namespace kit
