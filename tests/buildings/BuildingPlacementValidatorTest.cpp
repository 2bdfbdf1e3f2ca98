// Where a building may stand: the test of one pose, the searches around it
// and the marks of the cells that block it. The world is faked through the
// placement services: a 64 x 64 map of unit cells, open, dry and uncorrupted
// unless a case says otherwise; map objects are test scene objects in the
// category indexes. Buildings and units are real, without models (a building
// stands on the square of its bounding radius, 2 here).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <utility>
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
#include "foundation/Z_BitGrid.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Rect.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "tests/buildings/BuildingFixture.h"
#include "tests/scene/SceneTestObject.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

// Checks where a building may be put, by running each player's placement validator against a faked
// map. The World struct holds everything the fakes answer from, and the fixture points g_world at
// its own copy, installs the fakes, sizes the spatial indexes and then creates managers and
// players. A test changes World or stands real buildings and units on the map, calls the
// single-pose test, a search or the marking, and reads the result. The searches also leave a
// trail: each candidate pose they try is appended to World::tried, so the tests can check the
// order of the search and not just its outcome.
constexpr float kMap = 64.0f;
// NaN and infinity are fed in as positions, angles, radii and steps, where ordinary range
// comparisons can let them through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Types: a plain hut, a keep giving territory 10, an outpost needing
// territory, an altar needing corruption, a mine on site objects of type 5
// and a shrine needing both territory and corruption.
constexpr int32_t kHut = 0, kKeep = 1, kOutpost = 2, kAltar = 3, kMine = 4, kShrine = 5;
// Different numbers, so that a stone or a tree is never taken for the site the mine type asks for.
constexpr int32_t kSiteType = 5, kStoneType = 6, kTreeType = 7;
constexpr int32_t kHuman = 0, kEnemy = 1, kComputer = 2, kNature = 9;

// Everything except tried is input for the fakes; tried is their only output. Cells are stored as
// (column, row) pairs.
struct World {
  Z_BitGrid grid;
  std::set<std::pair<uint32_t, uint32_t>> wet, corrupted;
  // While this is false the region fake reports no region data at all, and the two sets below have
  // no effect.
  bool regions = false;
  std::set<std::pair<uint32_t, uint32_t>> noRegion, blockedRegion;
  // An object's position in this vector is the value stored for it in the category index, so
  // entries must not be removed or reordered during a test.
  std::vector<BuildingPlacementServices::ObjectView> objects;
  // Held by pointer so that the objects inserted into the spatial index keep their address when
  // the vector grows.
  std::vector<std::unique_ptr<TestSceneObject>> sceneObjects;
  // Own units and buildings count as seen without being listed; these sets add foreign ones.
  std::set<const Unit*> seenUnits;
  std::set<const Building*> seenBuildings, remembered;
  std::vector<BuildingPlacementServices::VisualView> visuals;
  std::vector<Z_Vector> tried;
};
World* g_world = nullptr;

// Cuts off the fraction, which is right only for coordinates of zero or more: (21.9, 18.2) lies in
// cell (21, 18).
std::pair<uint32_t, uint32_t> CellOf(float x, float y) { return {uint32_t(x), uint32_t(y)}; }

// The functions capture nothing and go through g_world, which therefore has to be set before any
// of them is called.
void InstallFakes() {
  BuildingPlacementServices& s = BuildingPlacementServices::Installed();
  // With an inverse cell size of 1 a world coordinate and its cell number agree, which the tests
  // use throughout.
  s.terrain = [](float& w, float& h, float& inverse) {
    w = h = kMap;
    inverse = 1.0f;
    return true;
  };
  s.terrainHeight = [](float, float) { return 0.0f; };
  s.passability = []() -> const Z_BitGrid* { return &g_world->grid; };
  s.waterDepth = [](float x, float y) { return g_world->wet.count(CellOf(x, y)) ? 1.0f : 0.0f; };
  s.cellCorrupted = [](uint32_t c, uint32_t r) { return g_world->corrupted.count({c, r}) != 0; };
  // 0xFFFF is the region number that the validator refuses as no region; any other number will do
  // for the rest.
  s.regionAt = [](float x, float y, uint16_t& region, uint8_t& blocked) {
    if (!g_world->regions) return false;
    region = g_world->noRegion.count(CellOf(x, y)) ? 0xFFFF : 1;
    blocked = g_world->blockedRegion.count(CellOf(x, y)) ? 1 : 0;
    return true;
  };
  s.object = [](uint32_t value, BuildingPlacementServices::ObjectView& out) {
    if (value >= g_world->objects.size()) return false;
    out = g_world->objects[value];
    return true;
  };
  // Worked out anew at each call, so an exclusion radius set after Put is taken into account.
  s.largestExclusionRadius = [] {
    float r = 0.0f;
    for (const auto& o : g_world->objects) r = o.exclusionRadius > r ? o.exclusionRadius : r;
    return r;
  };
  s.unitInSight = [](int32_t player, const Unit& u) { return u.owner == player || g_world->seenUnits.count(&u) != 0; };
  s.buildingInSight = [](int32_t player, const Building& b) {
    return b.GetOwner() == player || g_world->seenBuildings.count(&b) != 0;
  };
  s.buildingRemembered = [](const Building& b) { return g_world->remembered.count(&b) != 0; };
  // The rectangle is ignored and each visual is offered until the visitor returns false, so the
  // caller has to do its own overlap test.
  s.forEachBuildingVisual = [](const Z_Rect&, BuildingPlacementServices::VisualVisit visit, void* user) {
    for (const auto& v : g_world->visuals)
      if (!visit(v, user)) return;
  };
  s.candidateTried = [](const Z_Vector& at, float) { g_world->tried.push_back(at); };
}

// A set bit is an open cell, and the bits run row by row.
void SetCell(Z_BitGrid& grid, uint32_t c, uint32_t r, bool open) { grid.Bits().Set(c + r * grid.Width(), open); }

// The box is centred on the origin; whoever puts it on the map has to move the centre.
Z_OrientedBox Square(float half) {
  Z_OrientedBox box;
  box.halfExtents = Z_Vector{half, half, 1.0f, 0.0f};
  box.centre = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  return box;
}

// The members are public because the case table's arrange functions work on the fixture from
// outside, and because one test runs SetUp and TearDown itself for each case.
class Placement : public testing::Test {
 public:
  void SetUp() override {
    kit::KitDatabase db;
    struct TypeDesc {
      float buildRadius;
      int32_t territory, corruption, site;
    };
    // The rows are in the order of kHut to kShrine. The territory flag marks a need for territory,
    // while only the keep, with build radius 10, gives any.
    for (const TypeDesc& t : {TypeDesc{0, 0, 0, -1}, TypeDesc{10, 0, 0, -1}, TypeDesc{0, 1, 0, -1},
                              TypeDesc{0, 0, 1, -1}, TypeDesc{0, 0, 0, kSiteType}, TypeDesc{0, 1, 1, -1}}) {
      auto& b = db.Add<25>();
      b.baseMaxHitPoints = 1000;
      b.boundingRadius = 2.0f;
      b.upgradesTo = b.upgradedFrom = -1;
      b.buildRadius = t.buildRadius;
      b.requiresTerritory = t.territory;
      b.requiresCorruption = t.corruption;
      b.siteObjectType = t.site;
      buildfix::ClearEffectIds(b);
    }
    auto& u = db.Add<24>();
    u.maxHealth = 100;
    u.specialSlotKind = -1;
    u.battleGear0 = u.battleGear1 = u.battleGear2 = u.battleGear3 = u.innateGear = -1;
    for (int table : {24, 25}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size())) << table;
    }
    // The fixture object survives when the table test repeats SetUp, so each part of the world is
    // emptied by hand. The scene objects are the exception: TearDown clears them.
    world_.wet.clear();
    world_.corrupted.clear();
    world_.regions = false;
    world_.noRegion.clear();
    world_.blockedRegion.clear();
    world_.objects.clear();
    world_.seenUnits.clear();
    world_.seenBuildings.clear();
    world_.remembered.clear();
    world_.visuals.clear();
    world_.tried.clear();
    world_.grid.Allocate(64, 64);
    for (uint32_t r = 0; r < 64; ++r)
      for (uint32_t c = 0; c < 64; ++c) SetCell(world_.grid, c, r, true);
    g_world = &world_;
    InstallFakes();
    // The indexes must have their size before buildings, units or map objects are inserted.
    ASSERT_TRUE(SpatialIndexes::SizeForMap(kMap, kMap));
    ASSERT_TRUE(BuildingManager::Create());
    ASSERT_TRUE(UnitManager::Init());
    for (int32_t p : {kHuman, kEnemy, kComputer, kNature}) PlayerManager::SetupPlayer(p, Z_String(u"P"), 1);
    PlayerManager::GetPlayer(kComputer)->computer = 1;
    PlayerManager::SetLocalPlayerIndex(kHuman);
  }
  // The scene objects are released while the indexes that refer to them still exist, and g_world
  // is nulled last because the installed fakes read through it.
  void TearDown() override {
    BuildingManager::Destroy();
    UnitManager::Shutdown();
    world_.sceneObjects.clear();
    SpatialIndexes::FreeAll();
    BuildingPlacementServices::Clear();
    BuildingServices::Clear();
    PlayerManager::DestroyPlayers();
    Database::Instance().Clear();
    g_world = nullptr;
  }

  // Each player owns its validator, with its own marks and near misses, so two calls for one
  // player reach the same state.
  static BuildingPlacementValidator& V(int32_t player = kHuman) {
    return *PlayerManager::GetPlayer(player)->placementValidator;
  }
  // A placement of the type (its requirements from the record) on a square
  // footprint of half side 2.
  static BuildingPlacement At(int32_t type, float x, float y, float angle = 0.0f, bool interface = false) {
    BuildingPlacement p;
    p.Init(type, Z_Vector{x, y, 0.0f, 1.0f}, angle, interface);
    // Set after Init, so the square counts whatever footprint the type itself would give.
    p.footprint = Square(2.0f);
    return p;
  }
  static Building* Stand(int32_t type, int32_t owner, float x, float y, bool complete = true) {
    Building* b = BuildingManager::CreateBuilding(type, owner, Z_Vector{x, y, 0.0f, 1.0f}, Z_Quaternion(), complete);
    if (b) {
      b->footprintHalfExtents = Z_Vector{2.0f, 2.0f, 2.0f, 1.0f};
      b->UpdateSpatialIndex();
    }
    return b;
  }
  // The half side of 0.5 matters for the cases below: a unit at 22.2 reaches back to 21.7, into a
  // footprint that ends at 22.
  static Unit* Spawn(int32_t owner, float x, float y) {
    Unit* u = UnitManager::CreateUnit(Z_Matrix(Z_Vector{x, y, 0, 1}), owner, 0, 1.0f, UnitManager::kAnySlot, false,
                                      false);
    if (u) {
      u->footprintHalfExtents = Z_Vector{0.5f, 0.5f, 1.0f, 1.0f};
      u->UpdateSpatialIndex();
    }
    return u;
  }
  // A map object of the type at the point, in category index 0, with a
  // footprint of half side `half` (0: none).
  BuildingPlacementServices::ObjectView& Put(int32_t type, float x, float y, float half) {
    // Taken before the push, so it is the index the new object is about to get.
    const uint32_t value = uint32_t(world_.objects.size());
    BuildingPlacementServices::ObjectView o;
    o.type = type;
    o.alive = true;
    o.position = Z_Vector{x, y, 0.0f, 1.0f};
    o.hasFootprint = half > 0.0f;
    o.footprint = Square(half);
    o.footprint.centre = o.position;
    o.amount = 100.0f;
    world_.objects.push_back(o);
    auto scene = std::make_unique<TestSceneObject>();
    scene->position = o.position;
    // An object without a footprint still needs some extent to be found in the index, so it gets a
    // small one there while hasFootprint stays false.
    const float h = half > 0.0f ? half : 0.1f;
    scene->footprintHalfExtents = Z_Vector{h, h, 1.0f, 1.0f};
    EXPECT_TRUE(SpatialIndexes::Category(0)->Insert(*scene, value));
    world_.sceneObjects.push_back(std::move(scene));
    // The reference is good only until the next Put, which may move the vector's contents.
    return world_.objects.back();
  }

  World world_;
};

// ---- the test of one pose ----

TEST_F(Placement, EachStepRefusesWhatItGuardsAndAcceptsTheRest) {
  struct Case {
    const char* what;
    int32_t type;
    float x, y, angle;
    // Runs after the world has been rebuilt for the case; null leaves the map as SetUp made it.
    std::function<void(Placement&)> arrange;
    bool accepted;
  };
  // The footprint spans 18 to 22 on both axes. A keep at 31.5 passes and one at 33 does not: the
  // centres are 11.5 and 13 apart, and the half side of 2 counts toward the reach of 10, leaving
  // 9.5 and 11. An exclusion radius of 3 reaches 21.5 from 24.5 but only 22.5 from 25.5. The tree
  // at 22.5 with half side 0.6 starts at 21.9. The lower map edge is inclusive and the upper one
  // exclusive, so a footprint from 0 fits and one ending at 64 does not.
  const std::vector<Case> cases = {
      {"open ground", kHut, 20, 20, 0, nullptr, true},
      {"min x exactly 0", kHut, 2, 20, 0, nullptr, true},
      {"max x exactly the width", kHut, 62, 20, 0, nullptr, false},
      {"max y exactly the height", kHut, 20, 62, 0, nullptr, false},
      {"min y below 0", kHut, 20, 1.9f, 0, nullptr, false},
      {"a NaN position", kHut, kNaN, 20, 0, nullptr, false},
      {"an infinite angle", kHut, 20, 20, kInf, nullptr, false},
      {"a closed cell", kHut, 20, 20, 0, [](Placement& t) { SetCell(t.world_.grid, 19, 19, false); }, false},
      {"a closed cell beside the footprint", kHut, 20, 20, 0,
       [](Placement& t) { SetCell(t.world_.grid, 23, 20, false); }, true},
      {"water", kHut, 20, 20, 0, [](Placement& t) { t.world_.wet.insert({21, 18}); }, false},
      {"no region", kHut, 20, 20, 0,
       [](Placement& t) {
         t.world_.regions = true;
         t.world_.noRegion.insert({18, 21});
       },
       false},
      {"a blocked region", kHut, 20, 20, 0,
       [](Placement& t) {
         t.world_.regions = true;
         t.world_.blockedRegion.insert({18, 21});
       },
       false},
      {"regions everywhere", kHut, 20, 20, 0, [](Placement& t) { t.world_.regions = true; }, true},
      {"uncorrupted ground", kAltar, 20, 20, 0, [](Placement& t) { t.world_.corrupted.insert({18, 18}); }, false},
      {"corrupted ground", kAltar, 20, 20, 0,
       [](Placement& t) {
         // Each of the sixteen cells under the footprint has to be corrupted; the case before,
         // with a single one, is refused.
         for (uint32_t r = 18; r < 22; ++r)
           for (uint32_t c = 18; c < 22; ++c) t.world_.corrupted.insert({c, r});
       },
       true},
      {"no territory", kOutpost, 20, 20, 0, nullptr, false},
      {"the player's keep", kOutpost, 20, 20, 0, [](Placement&) { Stand(kKeep, kHuman, 31.5f, 20); }, true},
      {"the keep too far", kOutpost, 20, 20, 0, [](Placement&) { Stand(kKeep, kHuman, 33, 20); }, false},
      {"an enemy's keep", kOutpost, 20, 20, 0, [](Placement&) { Stand(kKeep, kEnemy, 31.5f, 20); }, false},
      {"an unfinished keep", kOutpost, 20, 20, 0, [](Placement&) { Stand(kKeep, kHuman, 31.5f, 20, false); }, false},
      {"an exclusion circle", kHut, 20, 20, 0,
       [](Placement& t) { t.Put(kStoneType, 24.5f, 20, 0.3f).exclusionRadius = 3.0f; }, false},
      {"outside the exclusion circle", kHut, 20, 20, 0,
       [](Placement& t) { t.Put(kStoneType, 25.5f, 20, 0.3f).exclusionRadius = 3.0f; }, true},
      {"an object's footprint", kHut, 20, 20, 0, [](Placement& t) { t.Put(kTreeType, 22.5f, 20, 0.6f); }, false},
      {"a placement-transparent object", kHut, 20, 20, 0,
       [](Placement& t) { t.Put(kTreeType, 22.5f, 20, 0.6f).transparent = true; }, true},
      {"an object without a footprint", kHut, 20, 20, 0, [](Placement& t) { t.Put(kTreeType, 21, 20, 0); }, true},
      {"a building", kHut, 20, 20, 0, [](Placement&) { Stand(kHut, kEnemy, 23.5f, 23.5f); }, false},
      {"a unit", kHut, 20, 20, 0, [](Placement&) { Spawn(kHuman, 22.2f, 20); }, false},
      {"a dying unit", kHut, 20, 20, 0, [](Placement&) { Spawn(kHuman, 22.2f, 20)->SetDeadOrDying(true); }, true},
      {"a placement-exempt unit", kHut, 20, 20, 0,
       [](Placement&) { Spawn(kHuman, 22.2f, 20)->placementExempt = 1; }, true},
      {"the site exactly", kMine, 20, 20, 0, [](Placement& t) { t.Put(kSiteType, 20, 20, 0).transparent = true; }, true},
      {"the site 1e-8 away", kMine, 20, 20, 0,
       [](Placement& t) { t.Put(kSiteType, 20, std::nextafter(20.0f, 21.0f), 0).transparent = true; }, false},
      {"a depleted site", kMine, 20, 20, 0,
       [](Placement& t) {
         auto& o = t.Put(kSiteType, 20, 20, 0);
         o.transparent = true;
         o.amount = 0.0f;
       },
       false},
      {"an occupied site", kMine, 20, 20, 0,
       [](Placement& t) {
         // The occupant stands far away at (50, 50), so only the site's occupied state can refuse
         // the mine, not an overlap.
         const Building* b = Stand(kHut, kEnemy, 50, 50);
         t.Put(kSiteType, 20, 20, 0).occupant = b;
         t.world_.objects.back().transparent = true;
       },
       false},
      {"no site", kMine, 20, 20, 0, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The framework has already run SetUp once, so each round first tears that world down and
    // builds a fresh one. The last round's world is left for the framework's own TearDown.
    TearDown();
    SetUp();
    if (c.arrange) c.arrange(*this);
    EXPECT_EQ(V().Validate(At(c.type, c.x, c.y, c.angle)), c.accepted);
    // Failed must describe the latest test, so it is checked after accepted poses as well as
    // refused ones.
    EXPECT_EQ(V().Failed(), !c.accepted);
  }
}

TEST_F(Placement, TheCellStepsRunInOrderAndStopAtTheFirstRefusal) {
  // Every cell fault under the footprint at once: each cell stops at its
  // first refusal, so which services were asked tells the order.
  std::vector<char> asked;
  // The replaced functions capture nothing, so they reach the local list through this pointer.
  static std::vector<char>* s_asked;
  s_asked = &asked;
  BuildingPlacementServices& s = BuildingPlacementServices::Installed();
  s.waterDepth = [](float, float) {
    s_asked->push_back('w');
    return 1.0f;
  };
  s.cellCorrupted = [](uint32_t, uint32_t) {
    s_asked->push_back('c');
    return false;
  };
  s.regionAt = [](float, float, uint16_t& region, uint8_t&) {
    s_asked->push_back('r');
    region = 0xFFFF;
    return true;
  };
  // (18, 18) is the first cell the test visits, so with it closed no service may be asked.
  SetCell(world_.grid, 18, 18, false);
  EXPECT_FALSE(V().Validate(At(kAltar, 20, 20)));
  EXPECT_TRUE(asked.empty()) << "the closed first cell ends the test";
  SetCell(world_.grid, 18, 18, true);
  EXPECT_FALSE(V().Validate(At(kAltar, 20, 20)));
  EXPECT_EQ(asked, std::vector<char>{'w'});
  // An unset service means its step is skipped: without water depths the next question is about
  // corruption.
  s.waterDepth = nullptr;
  asked.clear();
  EXPECT_FALSE(V().Validate(At(kAltar, 20, 20)));
  EXPECT_EQ(asked, std::vector<char>{'c'});
  asked.clear();
  // The hut needs no corruption, so that step is passed over and the region is asked once, for the
  // first cell only.
  EXPECT_FALSE(V().Validate(At(kHut, 20, 20)));
  EXPECT_EQ(asked, std::vector<char>{'r'});
}

TEST_F(Placement, DeferredTerritoryIsRecordedBeforeCorruption) {
  // With the deferrals on, a pose that fails only for want of territory or corruption is still
  // refused, but its position and angle are kept as a near miss.
  V().SetDeferrals(true, true, false);
  const BuildingPlacement p = At(kShrine, 20, 20, 0.5f);
  EXPECT_FALSE(V().Validate(p));
  EXPECT_TRUE(V().TerritoryNearMissFound());
  // The shrine lacks both. Territory is tested first and takes the record, so corruption gets none
  // from the same pose.
  EXPECT_FALSE(V().CorruptionNearMissFound());
  EXPECT_EQ(V().TerritoryNearMissPosition().x, 20.0f);
  EXPECT_EQ(V().TerritoryNearMissAngle(), 0.5f);
  // Once one is recorded, missing territory refuses outright.
  EXPECT_FALSE(V().Validate(At(kShrine, 30, 30)));
  EXPECT_EQ(V().TerritoryNearMissPosition().x, 20.0f);
}

TEST_F(Placement, WhoPlacesDecidesWhatTheyAreBlockedBy) {
  // The building covers 21.5 to 25.5 in x and the unit below starts at 21.7 in y, so both overlap
  // a footprint that ends at 22.
  Building* unseen = Stand(kHut, kEnemy, 23.5f, 20);
  Unit* hidden = Spawn(kEnemy, 20, 22.2f);
  ASSERT_TRUE(unseen && hidden);
  // A computer player knows everything.
  EXPECT_FALSE(V(kComputer).Validate(At(kHut, 20, 20)));
  // The interface knows neither the building it never saw nor the unit out of sight.
  EXPECT_TRUE(V().Validate(At(kHut, 20, 20, 0, true)));
  // Without the interface flag the building stands in the way, the unseen unit does not.
  EXPECT_FALSE(V().Validate(At(kHut, 20, 20)));
  BuildingManager::DeleteBuilding(unseen);
  // The unseen unit is now the only obstacle and does not stop a human player; it does once it is
  // listed as seen.
  EXPECT_TRUE(V().Validate(At(kHut, 20, 20)));
  world_.seenUnits.insert(hidden);
  EXPECT_FALSE(V().Validate(At(kHut, 20, 20, 0, true)));
}

TEST_F(Placement, TheInterfaceIsBlockedByARememberedBuildingButNeverByNatures) {
  // A visual with no building behind it: what a player still sees of a building that no longer
  // stands.
  BuildingPlacementServices::VisualView ruin;
  ruin.owner = kEnemy;
  ruin.footprint = Square(2.0f);
  ruin.footprint.centre = Z_Vector{23.5f, 20, 0, 1};
  world_.visuals.push_back(ruin);
  EXPECT_FALSE(V().Validate(At(kHut, 20, 20, 0, true)));
  EXPECT_TRUE(V().Validate(At(kHut, 20, 20, 0, false))) << "the simulation knows the building is gone";
  world_.visuals.back().owner = kNature;
  EXPECT_TRUE(V().Validate(At(kHut, 20, 20, 0, true)));
  // A standing building counts for the interface once remembered.
  Building* b = Stand(kHut, kEnemy, 20, 23.5f);
  EXPECT_TRUE(V().Validate(At(kHut, 20, 20, 0, true)));
  // The visual left from before belongs to nature and does not block, so the refusal below comes
  // from the remembered building alone.
  world_.remembered.insert(b);
  EXPECT_FALSE(V().Validate(At(kHut, 20, 20, 0, true)));
}

TEST_F(Placement, AnOccupiedSiteCountsForTheInterfaceOnlyWhenTheOccupantIsSeen) {
  const Building* b = Stand(kHut, kEnemy, 50, 50);
  auto& site = Put(kSiteType, 20, 20, 0);
  site.transparent = true;
  site.occupant = b;
  EXPECT_FALSE(V().Validate(At(kMine, 20, 20)));
  // The interface accepts the site because refusing it would tell the player about an occupant he
  // has not seen.
  EXPECT_TRUE(V().Validate(At(kMine, 20, 20, 0, true)));
  world_.seenBuildings.insert(b);
  EXPECT_FALSE(V().Validate(At(kMine, 20, 20, 0, true)));
}

// ---- the searches ----

void ExpectNear(const std::vector<Z_Vector>& got, const std::vector<std::pair<float, float>>& want) {
  // The sizes are compared first, since the loop indexes both lists by the expected length.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].first, 2e-3f) << i;
    EXPECT_NEAR(got[i].y, want[i].second, 2e-3f) << i;
  }
}

TEST_F(Placement, TheCircleSearchTriesTheRequestThenEachCircleFromItsStartOutward) {
  // Nothing fits: a closed map.
  for (uint32_t r = 0; r < 64; ++r)
    for (uint32_t c = 0; c < 64; ++c) SetCell(world_.grid, c, r, false);
  Z_Vector toward{30, 20, 0, 1};
  float angle = 0.0f;
  // The limit of 0.5 admits the circle of 0.4 but not the next at 0.8. The point passed as toward
  // gives the direction in which each circle starts and receives the result when there is one.
  EXPECT_FALSE(V().AdjustPlacement(toward, angle, At(kHut, 20, 20), 0.5f, 0.4f, 0.05f));
  // R = 0.4, step 0.4: n = 4, one radian apart: the start, the pairs at 0, 1
  // and 2 radians (0 twice), the opposite point.
  const float c1 = 0.4f * std::cos(1.0f), s1 = 0.4f * std::sin(1.0f);
  const float c2 = 0.4f * std::cos(2.0f), s2 = 0.4f * std::sin(2.0f);
  // Nine candidates: the request, the start, three pairs and the opposite point. The pair at 0
  // radians repeats the start twice, and a change that removed the repeats would have to change
  // this list.
  ExpectNear(world_.tried, {{20, 20},
                            {20.4f, 20},
                            {20.4f, 20},
                            {20.4f, 20},
                            {20 + c1, 20 + s1},
                            {20 + c1, 20 - s1},
                            {20 + c2, 20 + s2},
                            {20 + c2, 20 - s2},
                            {19.6f, 20}});
}

TEST_F(Placement, TheAnnulusSearchesItsCirclesFromTheFirstRadiusBelowTheLast) {
  for (uint32_t r = 0; r < 64; ++r)
    for (uint32_t c = 0; c < 64; ++c) SetCell(world_.grid, c, r, false);
  Z_Vector toward{20, 30, 0, 1};
  float angle = 0.0f;
  // Radii 1 and 2 (3 is not below the last); each circle of n = ceil(R pi / 2).
  // Radii 0.5 and 2.5 (4.5 is not below the last). R 0.5: n = 1, the start
  // and the opposite point; R 2.5: n = 4, steps of 0.8 radians.
  EXPECT_FALSE(V().SearchAnnulus(toward, angle, At(kHut, 20, 20), 0.5f, 3.0f, 2.0f));
  // The angle between neighbours is the step over the radius, 2 / 2.5 = 0.8 radians.
  const float s1 = 2.5f * std::sin(0.8f), c1 = 2.5f * std::cos(0.8f);
  const float s2 = 2.5f * std::sin(1.6f), c2 = 2.5f * std::cos(1.6f);
  // Unlike the circle search this one does not try the request itself: two candidates come from
  // radius 0.5 and eight from 2.5.
  ExpectNear(world_.tried, {{20, 20.5f}, {20, 19.5f},
                            {20, 22.5f}, {20, 22.5f}, {20, 22.5f},
                            {20 - s1, 20 + c1}, {20 + s1, 20 + c1},
                            {20 - s2, 20 + c2}, {20 + s2, 20 + c2},
                            {20, 17.5f}});
  // Nothing when the last radius is not above the first or is below the step.
  world_.tried.clear();
  EXPECT_FALSE(V().SearchAnnulus(toward, angle, At(kHut, 20, 20), 3.0f, 3.0f, 0.25f));
  EXPECT_FALSE(V().SearchAnnulus(toward, angle, At(kHut, 20, 20), 0.0f, 0.2f, 0.25f));
  EXPECT_TRUE(world_.tried.empty());
}

TEST_F(Placement, TheRefinementWalksBackTowardTheRequestAlongArcs) {
  // Beside a building at 23.5 a footprint of half 2 fits below x = 19.5
  // (touching counts as overlap): the request at 20 and every candidate of
  // the circle of 0.4 are refused, the circle of 0.8 (starting away from
  // the building) finds 19.2, and the arcs walking back from 0.4 toward the
  // request find their first fit at 0.55, the centre of that arc.
  Stand(kHut, kEnemy, 23.5f, 20);
  // The direction is away from the building, so each circle starts at its free side.
  Z_Vector toward{0, 20, 0, 1};
  float angle = 0.0f;
  ASSERT_TRUE(V().AdjustPlacement(toward, angle, At(kHut, 20, 20), 2.0f, 0.4f, 0.05f));
  // The arcs go out from 0.4 in steps of 0.05. At 0.5 the footprint ends at 21.5 and touches the
  // building, which refuses it; at 0.55 it ends at 21.45 and fits, so x is 20 - 0.55.
  EXPECT_NEAR(toward.x, 19.45f, 1e-4f);
  EXPECT_NEAR(toward.y, 20.0f, 1e-4f);
  ASSERT_GT(world_.tried.size(), 12u);
  // Index 0 is the request, 1 to 8 are the circle of 0.4, and 9 is the start of the circle of 0.8,
  // which already fits.
  ExpectNear({world_.tried[0], world_.tried[1], world_.tried[9]}, {{20, 20}, {19.6f, 20}, {19.2f, 20}});
  EXPECT_NEAR(world_.tried[10].x, 19.6f, 1e-4f) << "the first arc's centre";
  EXPECT_NEAR(world_.tried.back().x, 19.45f, 1e-4f);
}

// The result is the request bit for bit, hence the exact comparisons: it has not gone through the
// direction or angle arithmetic of the search.
TEST_F(Placement, AValidRequestComesBackUnchangedWhateverItsAngle) {
  Z_Vector toward{0, 0, 0, 1};
  float angle = 0.0f;
  ASSERT_TRUE(V().AdjustPlacement(toward, angle, At(kHut, 20, 20, 1.234f), 2.0f, 0.4f, 0.05f));
  EXPECT_EQ(toward.x, 20.0f);
  EXPECT_EQ(toward.y, 20.0f);
  EXPECT_EQ(angle, 1.234f);
}

TEST_F(Placement, FromTheRequestItselfEveryCircleFallsOnIt) {
  Stand(kHut, kEnemy, 23.5f, 20);
  // With no distance between request and toward there is no direction to start a circle in, so
  // every candidate lands on the blocked request and the search fails.
  Z_Vector toward{20, 20, 0, 1};
  float angle = 0.0f;
  EXPECT_FALSE(V().AdjustPlacement(toward, angle, At(kHut, 20, 20), 1.0f, 0.4f, 0.05f));
  for (const Z_Vector& at : world_.tried) EXPECT_EQ(std::make_pair(at.x, at.y), std::make_pair(20.0f, 20.0f));
}

TEST_F(Placement, StopAtNearMissEndsOnTheFirstUncorruptedCandidate) {
  BuildingPlacement p = At(kAltar, 20, 20, 0.25f);
  p.deferCorruption = 1;
  // The first candidate that lacks only corruption ends the search, so a limit of 50 costs a
  // single try. The call still returns false, and the caller finds the pose in the near-miss
  // record.
  p.stopAtNearMiss = 1;
  Z_Vector toward{30, 20, 0, 1};
  float angle = 0.0f;
  EXPECT_FALSE(V().AdjustPlacement(toward, angle, p, 50.0f, 0.5f, 0.05f));
  EXPECT_EQ(world_.tried.size(), 1u);
  EXPECT_TRUE(V().CorruptionNearMissFound());
  EXPECT_EQ(V().CorruptionNearMissPosition().x, 20.0f);
  EXPECT_EQ(V().CorruptionNearMissAngle(), 0.25f);
  // The deferral ends with the search: a plain test refuses outright again.
  EXPECT_FALSE(V().Validate(At(kAltar, 30, 30)));
  EXPECT_EQ(V().CorruptionNearMissPosition().x, 20.0f);
}

TEST_F(Placement, FacingCandidatesTurnTowardThePointAndKeepTheirAngleOnIt) {
  BuildingPlacement p = At(kHut, 20, 20, 0.75f);
  p.faceToward = 1;
  p.faceTowardPoint = Z_Vector{20, 10, 0, 1};  // straight down -y: angle 0
  Z_Vector toward{30, 20, 0, 1};
  float angle = 0.0f;
  ASSERT_TRUE(V().AdjustPlacement(toward, angle, p, 2.0f, 0.4f, 0.05f));
  EXPECT_NEAR(angle, 0.0f, 1e-3f);
  p.faceTowardPoint = Z_Vector{30, 20, 0, 1};  // +x: a quarter turn one way or the other
  ASSERT_TRUE(V().AdjustPlacement(toward, angle, p, 2.0f, 0.4f, 0.05f));
  // The difference from pi is a quarter turn for both pi / 2 and 3 pi / 2, so either sense of
  // rotation passes.
  EXPECT_NEAR(std::fabs(angle - 3.1415927f), 1.5707963f, 1e-3f);
  // Only the height differs, which gives no planar direction, so the placement keeps its own angle
  // of 0.75.
  p.faceTowardPoint = Z_Vector{20, 20, 5, 1};  // the request itself: no direction
  ASSERT_TRUE(V().AdjustPlacement(toward, angle, p, 2.0f, 0.4f, 0.05f));
  EXPECT_EQ(angle, 0.75f);
}

TEST_F(Placement, ASiteTypeSnapsToTheNearestFreeSite) {
  auto& depleted = Put(kSiteType, 21, 20, 0);
  depleted.transparent = true;
  depleted.amount = 0.0f;
  Put(kSiteType, 24, 22, 0).transparent = true;
  Put(kSiteType, 40, 40, 0).transparent = true;  // beyond the radius
  Z_Vector toward{0, 0, 0, 1};
  float angle = 0.0f;
  // The depleted site is nearest at distance 1 but is passed over without being tried. The next is
  // about 4.47 away, inside the limit of 5, and becomes the only candidate.
  ASSERT_TRUE(V().AdjustPlacement(toward, angle, At(kMine, 20, 20), 5.0f, 0.4f, 0.05f));
  EXPECT_EQ(toward.x, 24.0f);
  EXPECT_EQ(toward.y, 22.0f);
  ExpectNear(world_.tried, {{24, 22}});
  // From (50, 50) the nearest site, at (40, 40), is about 14 away, so the type has nowhere to snap
  // to.
  EXPECT_FALSE(V().AdjustPlacement(toward, angle, At(kMine, 50, 50), 5.0f, 0.4f, 0.05f));
}

TEST_F(Placement, AStepThatCannotAdvanceTriesTheRequestAlone) {
  Stand(kHut, kEnemy, 23.5f, 20);
  // Zero, negative and NaN steps, a zero refinement and a radius that is not finite would each
  // keep a loop from advancing or ending, so the search must not start at all.
  for (const auto& [radius, step, refinement] :
       {std::tuple{2.0f, 0.0f, 0.05f}, std::tuple{2.0f, -0.4f, 0.05f}, std::tuple{2.0f, kNaN, 0.05f},
        std::tuple{2.0f, 0.4f, 0.0f}, std::tuple{kInf, 0.4f, 0.05f}, std::tuple{kNaN, 0.4f, 0.05f}}) {
    world_.tried.clear();
    Z_Vector toward{0, 20, 0, 1};
    float angle = 0.0f;
    EXPECT_FALSE(V().AdjustPlacement(toward, angle, At(kHut, 20, 20), radius, step, refinement));
    EXPECT_EQ(world_.tried.size(), 1u);
    toward = Z_Vector{0, 20, 0, 1};
    // The same unusable values do not harm a request that fits: it is accepted before any circle
    // is needed.
    EXPECT_TRUE(V().AdjustPlacement(toward, angle, At(kHut, 10, 10), radius, step, refinement));
    EXPECT_EQ(toward.x, 10.0f);
  }
  for (const float step : {0.0f, -1.0f, kNaN, kInf}) {
    world_.tried.clear();
    Z_Vector toward{0, 20, 0, 1};
    float angle = 0.0f;
    // The ring search leaves the request out otherwise, but falls back to trying it alone when the
    // step is unusable.
    EXPECT_FALSE(V().SearchAnnulus(toward, angle, At(kHut, 20, 20), 1.0f, 5.0f, step));
    EXPECT_EQ(world_.tried.size(), 1u);
  }
}

TEST_F(Placement, AVastButFiniteLimitEndsOnceTheCirclesLeaveTheMap) {
  for (uint32_t r = 0; r < 64; ++r)
    for (uint32_t c = 0; c < 64; ++c) SetCell(world_.grid, c, r, false);
  Z_Vector far{0, 20, 0, 1};
  float angle = 0.0f;
  EXPECT_FALSE(V().AdjustPlacement(far, angle, At(kHut, 20, 20), 1e30f, 8.0f, 1.0f));
  // With steps of 8 there are 16 circles up to 128. Each needs twice the rounded-up value of pi
  // times the radius over 8, which adds up to about 870 candidates.
  EXPECT_LT(world_.tried.size(), 1000u);  // circles out to 128, the map's width plus height
  world_.tried.clear();
  EXPECT_FALSE(V().SearchAnnulus(far, angle, At(kHut, 20, 20), 0.0f, 1e30f, 8.0f));
  EXPECT_LT(world_.tried.size(), 1000u);
}

TEST_F(Placement, OnlyPlayersWithAValidatorMayUseTheCursorTest) {
  Z_Vector at{20, 20, 0, 1};
  float angle = 0.0f;
  // -1, 10 and 12 are no player numbers, and 3 is one that SetUp never set up, so it has no
  // validator.
  for (const int32_t player : {-1, 10, 12, 3}) EXPECT_FALSE(BuildingPlacementValidator::TestCursorPlacement(player, kHut, at, angle, at));
  EXPECT_EQ(BuildingPlacementValidator::Create(-1), nullptr);
  EXPECT_EQ(BuildingPlacementValidator::Create(10), nullptr);
}

// ---- the marks ----

TEST_F(Placement, TheMarksShowEachBlockedCellOfTheFootprint) {
  // Footprint cells 18..21 x 18..21, first cell (18, 18).
  world_.wet.insert({19, 18});               // (1, 0)
  SetCell(world_.grid, 21, 18, false);            // (3, 0)
  Put(kTreeType, 18.5f, 20.5f, 0.3f);        // (0, 2)
  // From (30, 30) the corner cell's nearest point is (22, 22), about 11.31 away and within 11.6;
  // for the cells next to it the distance is about 12.04.
  Put(kStoneType, 30, 30, 0.1f).exclusionRadius = 11.6f;  // reaches the corner cell (3, 3) only
  Spawn(kEnemy, 20.5f, 21.5f);              // unseen: no mark
  // The unit covers exactly 21 to 22 by 19 to 20. The neighbouring cells that only share an edge
  // with it stay unmarked.
  Unit* seen = Spawn(kEnemy, 21.5f, 19.5f);  // (3, 1)
  world_.seenUnits.insert(seen);
  const BuildingPlacement p = At(kHut, 20, 20, 0, true);
  V().MarkBlockedCells(p);
  // Marks are counted from the footprint's first cell, not from the map's corner, so mark (3, 1)
  // is map cell (21, 19).
  EXPECT_EQ(V().FirstColumn(), 18u);
  EXPECT_EQ(V().FirstRow(), 18u);
  std::set<std::pair<uint32_t, uint32_t>> marked;
  // One row and column more than the footprint's four are read, so a mark just past its edge would
  // show; the total below covers the rest of the grid.
  for (uint32_t r = 0; r < 5; ++r)
    for (uint32_t c = 0; c < 5; ++c)
      if (V().IsMarked(c, r)) marked.insert({c, r});
  EXPECT_EQ(marked, (std::set<std::pair<uint32_t, uint32_t>>{{1, 0}, {3, 0}, {0, 2}, {3, 1}, {3, 3}}));
  EXPECT_EQ(V().Marks().SetCount(), 5u);
}

TEST_F(Placement, AFootprintWiderThanTheGridMarksOnlyInsideIt) {
  const uint32_t n = uint32_t(V().MarkGridSide());
  ASSERT_GE(n, 27u);
  for (uint32_t r = 0; r < 64; ++r)
    for (uint32_t c = 0; c < 64; ++c) SetCell(world_.grid, c, r, false);
  BuildingPlacement p = At(kHut, 32, 32, 0.3f);
  // The footprint is 50 cells wide and turned, on a map that is closed everywhere. Marks that fall
  // outside the grid must be dropped, and the grid must keep its size.
  p.footprint = Square(25.0f);
  V().MarkBlockedCells(p);
  EXPECT_LE(V().Marks().SetCount(), n * n);
  EXPECT_EQ(V().Marks().BitCount(), n * n);
  // Off the map, or without the territory it needs: every cell.
  V().MarkBlockedCells(At(kHut, 63, 20));
  // The footprint spans 61 to 65 and crosses the edge at 64. The whole grid is marked then, not
  // just the cells outside the map.
  EXPECT_EQ(V().Marks().SetCount(), n * n);
  for (uint32_t r = 0; r < 64; ++r)
    for (uint32_t c = 0; c < 64; ++c) SetCell(world_.grid, c, r, true);
  // The map is open again, so the missing territory alone fills the grid.
  V().MarkBlockedCells(At(kOutpost, 20, 20));
  EXPECT_EQ(V().Marks().SetCount(), n * n);
  // Each marking starts from an empty grid: the full one of the call before leaves no trace.
  V().MarkBlockedCells(At(kHut, 20, 20));
  EXPECT_EQ(V().Marks().SetCount(), 0u);
}

}  // namespace
