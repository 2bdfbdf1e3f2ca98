/*
 * Gives the demo its ground decals for placing buildings and for aiming: a generated footprint
 * texture, the decal types that draw with it or with the ring texture, and the links to them from
 * the player side records and one further record. Types created without a fixed id are linked
 * through the id read back from the new record. Side 0 is set to -1 where sides 1 and 2 get a
 * decal.
 */
#include "tools/kit/KitPlacementDecal.h"

#include <vector>

#include "database/DatabaseRecords.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitDecal.h"
#include "tools/kit/KitModelDemo.h"
#include "tools/kit/KitTexture.h"
#include "tools/kit/QvxWriter.h"

namespace kit {

void AddDemoPlacementTexture(QvxWriter& writer) {
  constexpr int kSide = 32;
  std::vector<uint8_t> texels;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      // A rim two texels wide is opaque around a 28 x 28 inside at alpha 150; the colour is plain
      // white throughout.
      const bool rim = x < 2 || y < 2 || x >= kSide - 2 || y >= kSide - 2;
      texels.insert(texels.end(), {255, 255, 255, uint8_t(rim ? 255 : 150)});
    }
  while (writer.Count() < uint32_t(kDemoPlacementTexture)) writer.AddAbsent();
  // Absent entries have filled the list up to kDemoPlacementTexture, the number the decal record
  // uses, so this must run before the writer holds more entries than that.
  writer.Add(u"Textures", u"Footprint.tga", BuildTga(kSide, kSide, 32, texels), true);
}

int32_t AddDemoPlacementDecal(KitDatabase& db) {
  auto& r = db.Add<49>();
  r.name = u"Placement Footprint";
  r.material = kDemoDecalMaterial;
  r.texture = kDemoPlacementTexture;
  r.startScaleX = r.startScaleY = r.endScaleX = r.endScaleY = 1;
  r.lifetime = -1;
  r.alpha = 0.8f;
  r.sortValue = 2;
  const int32_t type = int32_t(r.id);
  db.At<19>(0).footprintDecalType = db.At<19>(0).cornerMarkerModel = DatabaseValue::FromInt(-1);
  for (uint32_t playing : {1u, 2u}) {
    db.At<19>(playing).footprintDecalType = DatabaseValue::FromInt(type);
    // The footprint's corner markers: the selection marker's model.
    db.At<19>(playing).cornerMarkerModel = DatabaseValue::FromInt(kDemoMarkerModel);
  }
  return type;
}

void AddDemoMouseModeDecals(KitDatabase& db) {
  auto ring = [](GroundDecalTypeRecord& r, const char16_t* name) {
    r.name = name;
    r.material = kDemoDecalMaterial;
    r.texture = kDemoRingTexture;
    r.startScaleX = r.startScaleY = r.endScaleX = r.endScaleY = 1;
    r.lifetime = -1;
    r.alpha = 0.9f;
    r.diffuseFromTerrain = r.specularFromTerrain = 1;
  };
  // This type sits at the fixed id 78, while the next takes whatever id Add gives it.
  ring(db.AddAt<49>(78), u"Catapult Aim");
  auto& order = db.Add<49>();
  ring(order, u"Order Target");
  db.At<19>(0).guardDecalType = -1;
  for (uint32_t playing : {1u, 2u}) {
    PlayerSideRecord& side = db.At<19>(playing);
    side.guardDecalType = int32_t(order.id);
    // Eight or more selected with a hero: each type answers 0.2 to 0.6 s
    // later (a type with fewer than three selected by its other event).
    side.groupAckThreshold = 7;
    side.typeAckThreshold = 3;
    side.ackDelayRange = 400;
    side.ackBaseDelay = 200;
  }
  db.At<128>(6).decalType = int32_t(order.id);  // Stonefall, 16 units round
}

}  // namespace kit
