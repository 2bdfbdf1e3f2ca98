// The building placement test among a crowd: a 6 x 6 footprint on a 512 x 512
// map among 500 buildings, 2,500 map objects and 1,000 units, against a
// brute-force test of the same footprint's box against flat arrays of every
// thing's box; and one adjustment (50.0, 5.0, 1.0) from a crowded spot.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingPlacement.h"
#include "buildings/BuildingPlacementServices.h"
#include "buildings/BuildingPlacementValidator.h"
#include "buildings/BuildingServices.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_AxisBox.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Random.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SceneObject.h"
#include "scene/SpatialIndexes.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

constexpr float kMap = 512.0f;

// A bare scene object for the map objects of the crowd. Its update hooks do nothing because
// SetUpCrowd inserts each one into an index itself, and its position and extents do not change
// afterwards.
class Thing : public SceneObject {
 public:
  void SetScale(const Z_Vector& s) override { scale = s; }
  void SetScaleModifier(const Z_Vector& s) override { scaleModifier = s; }
  void UpdateCullerCell() override {}
  void UpdateSpatialIndex() override {}

 protected:
  void RemoveFromCuller() override {}
  void RemoveFromSpatialIndex() override { spatialIndexEntry = kNoIndexEntry; }
};

// The things the placement is tested against. Entry i of objects and entry i of things describe
// the same map object, and boxes gathers the footprints of buildings, map objects and units
// together.
struct Crowd {
  std::vector<BuildingPlacementServices::ObjectView> objects;
  std::vector<std::unique_ptr<Thing>> things;
  // Every footprint in one flat array for the brute-force test.
  std::vector<Z_OrientedBox> boxes;
  bool ready = false;
};
// The object service set up below captures nothing, so it reaches the crowd through this pointer.
Crowd* g_crowd = nullptr;

// An upright square box of side 2 * half: a half of 3 gives the 6 x 6 footprint, a half of 0.5 a 1
// x 1 one.
Z_OrientedBox BoxAt(float x, float y, float half) {
  Z_OrientedBox box;
  box.halfExtents = Z_Vector{half, half, 1.0f, 0.0f};
  box.centre = Z_Vector{x, y, 0.0f, 1.0f};
  return box;
}

// Builds the crowd on the first call and returns the same one afterwards, so each benchmark can
// call it whichever runs first. The order inside matters: the type tables are read before anything
// of those types is created, and the indexes are sized before anything is inserted.
Crowd& SetUpCrowd() {
  static Crowd crowd;
  if (crowd.ready) return crowd;
  g_crowd = &crowd;
  kit::KitDatabase db;
  auto& type = db.Add<25>();
  type.baseMaxHitPoints = 1000;
  type.boundingRadius = 3.0f;
  type.upgradesTo = type.upgradedFrom = -1;
  for (int32_t* none : {&type.weapon0, &type.weapon1, &type.weapon2, &type.destructionEffect, &type.destructionSound,
                        &type.damageLevel1Effect, &type.damageLevel1Sound, &type.damageLevel2Effect,
                        &type.damageLevel2Sound})
    *none = -1;
  auto& unit = db.Add<24>();
  unit.maxHealth = 100;
  unit.specialSlotKind = -1;
  unit.battleGear0 = unit.battleGear1 = unit.battleGear2 = unit.battleGear3 = unit.innateGear = -1;
  for (int table : {24, 25}) {
    const std::vector<uint8_t> bytes = db.TableBytes(table);
    Database::Instance().ReadTable(table, bytes.data(), bytes.size());
  }
  BuildingPlacementServices& s = BuildingPlacementServices::Installed();
  s.terrain = [](float& w, float& h, float& inverse) {
    w = h = kMap;
    inverse = 1.0f;
    return true;
  };
  // The value is the number each Thing is inserted under, which is also its place in objects. A
  // number past the end is answered with false and leaves the output untouched.
  s.object = [](uint32_t value, BuildingPlacementServices::ObjectView& out) {
    if (value >= g_crowd->objects.size()) return false;
    out = g_crowd->objects[value];
    return true;
  };
  SpatialIndexes::SizeForMap(kMap, kMap);
  BuildingManager::Create();
  UnitManager::Init();
  PlayerManager::SetupPlayer(0, Z_String(u"P"), 1);
  PlayerManager::SetupPlayer(1, Z_String(u"Q"), 1);
  PlayerManager::GetPlayer(0)->computer = 1;

  Z_Random random;
  random.Seed(7);
  // Spots keep 8 units from the map's edge, so even a footprint reaching 3 units out from its
  // centre stays between 5 and 507.
  const auto spot = [&random] { return random.RangeFloat(8.0f, kMap - 8.0f); };
  for (int i = 0; i < 500; ++i) {
    const float x = spot(), y = spot();
    Building* b = BuildingManager::CreateBuilding(0, 1, Z_Vector{x, y, 0, 1}, Z_Quaternion(), true);
    // A building that could not be created adds no box, so the flat array lists only what really
    // stands on the map. The spot is drawn beforehand, so a failure does not shift the spots of
    // later things.
    if (!b) continue;
    b->footprintHalfExtents = Z_Vector{3.0f, 3.0f, 3.0f, 1.0f};
    // The extents were changed after creation, so the index entry is refreshed to match the box
    // recorded on the next line.
    b->UpdateSpatialIndex();
    crowd.boxes.push_back(BoxAt(x, y, 3.0f));
  }
  for (uint32_t i = 0; i < 2500; ++i) {
    const float x = spot(), y = spot();
    BuildingPlacementServices::ObjectView o;
    o.type = 0;
    o.alive = true;
    o.position = Z_Vector{x, y, 0, 1};
    o.hasFootprint = true;
    o.footprint = BoxAt(x, y, 0.5f);
    crowd.objects.push_back(o);
    auto thing = std::make_unique<Thing>();
    thing->position = o.position;
    thing->footprintHalfExtents = Z_Vector{0.5f, 0.5f, 1.0f, 1.0f};
    // The objects are dealt out evenly over four categories, 625 in each, and i is the number the
    // object service later looks up.
    SpatialIndexes::Category(int(i % 4))->Insert(*thing, i);
    // Each Thing has its own heap allocation, so its address stays the same while the vector
    // grows.
    crowd.things.push_back(std::move(thing));
    crowd.boxes.push_back(o.footprint);
  }
  for (int i = 0; i < 1000; ++i) {
    const float x = spot(), y = spot();
    Unit* u = UnitManager::CreateUnit(Z_Matrix(Z_Vector{x, y, 0, 1}), 1, 0, 1.0f, UnitManager::kAnySlot, false, false);
    if (!u) continue;
    u->footprintHalfExtents = Z_Vector{0.5f, 0.5f, 1.0f, 1.0f};
    u->UpdateSpatialIndex();
    crowd.boxes.push_back(BoxAt(x, y, 0.5f));
  }
  crowd.ready = true;
  return crowd;
}

// The footprint is set after Init so that it has the last word. It is centred on the origin
// because the spot itself is handed to Init.
BuildingPlacement SixBySix(float x, float y) {
  BuildingPlacement p;
  p.Init(0, Z_Vector{x, y, 0, 1}, 0.0f, false);
  p.footprint = BoxAt(0, 0, 3.0f);
  return p;
}

void BM_ValidateAmongTheCrowd(benchmark::State& state) {
  SetUpCrowd();
  BuildingPlacementValidator& v = *PlayerManager::GetPlayer(0)->placementValidator;
  Z_Random random;
  // The seed and the ranges are those of BM_BruteForceBoxes, so both draw their spots from the
  // same number sequence. The poses are made before the loop to keep the drawing out of the
  // timing.
  random.Seed(11);
  std::vector<BuildingPlacement> poses;
  for (int i = 0; i < 256; ++i)
    poses.push_back(SixBySix(random.RangeFloat(8.0f, 504.0f), random.RangeFloat(8.0f, 504.0f)));
  size_t i = 0;
  uint32_t accepted = 0;
  for (auto _ : state) {
    // The mask walks the 256 poses in a ring, since 256 & 255 is 0 again. It works only while the
    // number of poses is a power of two that matches the mask.
    accepted += v.Validate(poses[i++ & 255]) ? 1 : 0;
  }
  benchmark::DoNotOptimize(accepted);
}
BENCHMARK(BM_ValidateAmongTheCrowd);

// The same poses tested box against box over every thing, the bounds and the
// cells left out: what the indexes save.
void BM_BruteForceBoxes(benchmark::State& state) {
  const Crowd& crowd = SetUpCrowd();
  Z_Random random;
  random.Seed(11);
  std::vector<Z_OrientedBox> poses;
  for (int i = 0; i < 256; ++i)
    poses.push_back(BoxAt(random.RangeFloat(8.0f, 504.0f), random.RangeFloat(8.0f, 504.0f), 3.0f));
  size_t i = 0;
  uint32_t accepted = 0;
  for (auto _ : state) {
    const Z_OrientedBox& box = poses[i++ & 255];
    bool clear = true;
    // The scan stops at the first overlap, so a blocked pose can be cheap, while a clear one is
    // tested against the whole array, up to 500 + 2,500 + 1,000 = 4,000 boxes.
    for (const Z_OrientedBox& other : crowd.boxes)
      if (Z_OrientedBox::Intersects(box, other)) {
        clear = false;
        break;
      }
    accepted += clear ? 1 : 0;
  }
  benchmark::DoNotOptimize(accepted);
}
BENCHMARK(BM_BruteForceBoxes);

void BM_AdjustFromACrowdedSpot(benchmark::State& state) {
  SetUpCrowd();
  BuildingPlacementValidator& v = *PlayerManager::GetPlayer(0)->placementValidator;
  // A spot on top of a building: the search must leave it.
  const Building* b = BuildingManager::Slot(0);
  const BuildingPlacement p = SixBySix(b->position.x, b->position.y);
  uint32_t found = 0;
  for (auto _ : state) {
    // Both values are declared inside the loop, so each search starts from the map's centre and
    // angle 0 instead of from an earlier result.
    Z_Vector at{kMap / 2, kMap / 2, 0, 1};
    float angle = 0.0f;
    found += v.AdjustPlacement(at, angle, p, 50.0f, 5.0f, 1.0f) ? 1 : 0;
  }
  benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_AdjustFromACrowdedSpot);

}  // namespace
