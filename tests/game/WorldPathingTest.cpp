/*
 * Builds maps in memory with the kit, loads them into a World and checks the pathing data that
 * comes out, from category records to finished paths. The fixture prepares the rasterizer, the
 * terrain pool and the category table; a test then describes a map, turns it into bytes and loads
 * it. Tests of battle behaviour go on to BattlePathing::Build, which fills region maps and
 * roadblocks from the loaded world for the path finder to query. Much of this state is shared by
 * the whole process, database tables included, so a test that fills it also empties it, users
 * before what they use.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <string>
#include <vector>

#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_BitArray.h"
#include "foundation/Z_BitGrid.h"
#include "foundation/Z_OrientedBox.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingPlacementServices.h"
#include "buildings/PlayerManager.h"
#include "game/BattlePathing.h"
#include "game/GameSetup.h"
#include "game/SkirmishStart.h"
#include "scene/SynchronisedRandoms.h"
#include "tests/buildings/BuildingFixture.h"
#include "units/UnitManager.h"
#include "game/World.h"
#include "game/WalkableObjects.h"
#include "foundation/Z_Matrix.h"
#include "pathing/ConnectionSet.h"
#include "pathing/ConnectionSetManager.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "tests/pathing/SurfaceTestSupport.h"
#include "tools/kit/KitModelDemo.h"
#include "pathing/Passability.h"
#include "pathing/Path.h"
#include "pathing/PathFinder.h"
#include "pathing/PathManager.h"
#include "pathing/PathWaypoint.h"
#include "pathing/RegionMap.h"
#include "pathing/Regions.h"
#include "pathing/RoadblockManager.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_DisplaySettings.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "render/Z_Rasterizer.h"
#include "terrain/TerrainPool.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitMap.h"
#include "tools/kit/KitPathing.h"
#include "tools/kit/KitTerrain.h"
#include "terrain/WaterSurfaces.h"
#include "terrain/Z_Terrain.h"
#include "units/Unit.h"

namespace {

// Only the address matters: it is handed to the rasterizer as its window.
int g_pathingWindow;
const char16_t* const kWalker = u"PATHING_CATEGORY_WALKER";
const char16_t* const kBuilding = u"PATHING_CATEGORY_BUILDING";

// Table 18: walkers with regions (setting 7), buildings without; a row left
// absent when asked.
void SetCategoryRows(bool buildingRow) {
  kit::KitDatabase db;
  // Row order gives the category index: the walker row comes first and is read back as
  // GetPathCategory(0), the building row as index 1.
  auto& walker = db.Add<18>();
  // The first two columns land crosswise in the category: value1 (0.5) is read back as
  // categoryValue2 and value2 (2.0) as categoryValue1.
  walker.value1 = DatabaseValue::FromFloat(0.5f);
  walker.value2 = DatabaseValue::FromFloat(2.0f);
  walker.value3 = DatabaseValue::FromInt(1);
  walker.value4 = DatabaseValue::FromInt(7);
  if (buildingRow) db.Add<18>().value1 = DatabaseValue::FromFloat(3.0f);
  else db.AddAbsent<18>();
  const std::vector<uint8_t> bytes = db.TableBytes(18);
  // A fatal assertion in a helper leaves only the helper, so the calling test runs on with the
  // failure recorded. Reading the table a second time replaces its rows, which lets a test call
  // this again after SetUp.
  ASSERT_TRUE(Database::Instance().ReadTable(18, bytes.data(), bytes.size()));
}

// 8 x 8 cells of 8 units; the left half passable.
std::vector<uint8_t> LeftHalf() {
  std::vector<uint8_t> bits(64, 0);
  // Row by row, index r * 8 + c: row 7, column 3 is entry 59 and set, column 4 of the same row is
  // entry 60 and clear. In all 4 * 8 = 32 of the 64 entries are set.
  for (uint32_t r = 0; r < 8; ++r)
    for (uint32_t c = 0; c < 4; ++c) bits[r * 8 + c] = 1;
  return bits;
}

kit::PathCategoryDesc Category(const char16_t* name, uint32_t id, uint32_t setVersion) {
  kit::PathCategoryDesc c;
  c.categoryId = id;
  c.name = name;
  // These values and the regions setting 11 differ from those in the database rows (0.5, 2 and 3,
  // setting 7), so a check can tell whether a category holds the map's record or the database's.
  c.value1 = 4.0f;
  c.value2 = 6.0f;
  c.hasGrid = c.hasBits = true;
  c.gridWidth = c.gridHeight = 8;
  c.grid = c.bits = LeftHalf();
  c.hasSecondBits = true;
  // All 64 set, unlike the first bits with 32, so the two arrays cannot be mistaken for each other
  // when read back.
  c.secondBits.assign(64, 1);
  c.hasRegions = 1;
  c.regionsSetting = 11;
  // The last argument limits the side of a region in cells: with 4 the passable 4 x 8 half becomes
  // two regions, with 1 each passable cell is a region of its own.
  kit::RegionSetDesc set = kit::BuildRegionsFromBitmap(LeftHalf(), 8, 8, 8.0f, 4).set;
  set.version = setVersion;
  c.regionSet = kit::BuildRegionSet(set);
  return c;
}

// A flat terrain of cells x cells cells of 8 units (8 unless asked).
kit::MapDesc MapWith(const kit::PathingSectionDesc& pathing, uint8_t variant, bool terrain = true, uint32_t cells = 8) {
  kit::MapDesc d = kit::DemoMap();
  if (terrain) {
    kit::TerrainDesc t;
    t.width = t.depth = 8.0f * float(cells);
    // Heights belong to vertices, one more than cells on each axis: 8 cells give 9 * 9 = 81
    // heights over 64 units, 16 cells give 17 * 17 = 289 over 128. The camera grid below has a
    // value at every second vertex, 5 * 5 = 25 for 8 cells, and the loader sizes it from the
    // terrain, so both must follow the cell count.
    t.heights.assign((cells + 1) * (cells + 1), 2.0f);
    d.terrainBlock = kit::BuildTerrainBlock(t);
    d.cameraGrid.assign((cells / 2 + 1) * (cells / 2 + 1), 0.0f);
  }
  // Only the section's layout is fixed here. The map version is given later to Load or BuildMap,
  // and the caller has to pair the two.
  d.pathingSection = kit::BuildPathingSection(pathing, variant);
  return d;
}

// Terrains make their layers' materials: the rasterizer's pools must exist.
class WorldPathing : public testing::Test {
 protected:
  void SetUp() override {
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &g_pathingWindow));
    ASSERT_TRUE(TerrainPool::Init(nullptr));
    SetCategoryRows(true);
  }
  void TearDown() override {
    // The world is a member and outlives TearDown, so it must give its terrain back here, while
    // the pool and the rasterizer still exist. Several tests have unloaded it already; a second
    // Unload has to be harmless.
    world.Unload();
    TerrainPool::Clear();
    Z_Rasterizer::Kill();
    // The database is shared by the process: a table without rows replaces the categories, so that
    // later tests do not inherit them.
    const std::vector<uint8_t> empty = kit::KitDatabase().TableBytes(18);
    Database::Instance().ReadTable(18, empty.data(), empty.size());
  }
  bool Load(const kit::MapDesc& d, uint32_t version) {
    bytes = kit::BuildMap(d, version);
    return world.LoadFromMemory(bytes.data(), bytes.size());
  }

  World world;
  // The latest map's bytes, kept in the fixture so that they outlive the call that loads them.
  std::vector<uint8_t> bytes;
};

TEST_F(WorldPathing, BothVariantsReadBack) {
  // Version 115 carries the first variant, 116 and later the second.
  for (uint32_t version : {100u, 115u, 116u, 125u}) {
    const uint8_t variant = version <= 115 ? 1 : 2;
    kit::PathingSectionDesc p;
    // Records are matched by name: the walker comes second and carries id 9, yet must land in
    // category 0 and keep that id. The region set's version follows the map version's parity, so
    // each variant meets both: 100 and 115 give 100 and 101 with variant 1, 116 and 125 give 100
    // and 101 with variant 2.
    p.categories = {Category(u"PATHING_CATEGORY_SWIMMER", 5, 100), Category(kWalker, 9, version % 2 ? 101 : 100)};
    p.hasValues = true;
    p.values = {5, 6, 7};
    // The same world takes all four maps with no Unload between, so each load must replace what
    // the one before left.
    ASSERT_TRUE(Load(MapWith(p, variant), version)) << version << ": " << world.LoadFailure();
    const PathCategory& walker = *world.GetPathCategory(0);
    EXPECT_EQ(walker.enabled, 1);
    EXPECT_EQ(walker.categoryId, 9);
    EXPECT_EQ(walker.categoryValue1, 4.0f);
    EXPECT_EQ(walker.categoryValue2, 6.0f);
    EXPECT_TRUE(walker.name.Equals(Z_String(kWalker)));
    const Z_BitGrid& grid = *world.GetPassabilityGrid(0);
    EXPECT_EQ(grid.Width(), 8u);
    EXPECT_EQ(grid.Height(), 8u);
    // Arguments are column, then row: (3, 7) is in the last passable column, (4, 0) in the first
    // blocked one.
    EXPECT_TRUE(grid.IsSet(3, 7));
    EXPECT_FALSE(grid.IsSet(4, 0));
    EXPECT_EQ(walker.passabilityBits->SetCount(), 32u);
    // The first variant has no second bits: an all-clear array of the same size.
    EXPECT_EQ(walker.secondBits->BitCount(), 64u);
    EXPECT_EQ(walker.secondBits->SetCount(), variant == 1 ? 0u : 64u);
    EXPECT_EQ(walker.regionsSetting, 11);
    const Regions& regions = *world.GetPathRegions(0);
    EXPECT_EQ(regions.Version(), version % 2 ? 101u : 100u);
    EXPECT_EQ(regions.RegionCount(), 2u);  // the left half's two blocks of 4 x 4 rows
    // The point (60, 60) lies in cell (7, 7), in the blocked half, and 0xFFFF is the answer for
    // ground in no region.
    EXPECT_EQ(regions.RunMap().RegionIdAt(60, 60), 0xFFFF);
    EXPECT_EQ(world.pathingValues, (std::vector<uint32_t>{5, 6, 7}));
    // Category 1 stays as the database set it up; the unknown record is dropped.
    const PathCategory& building = *world.GetPathCategory(1);
    EXPECT_EQ(building.categoryId, 1);
    EXPECT_EQ(building.categoryValue2, 3.0f);
    // Without a map record the grid still exists, with width 0. The regions are null instead,
    // because the building's row does not ask for any.
    EXPECT_EQ(world.GetPassabilityGrid(1)->Width(), 0u);
    EXPECT_EQ(world.GetPathRegions(1), nullptr);
    EXPECT_EQ(world.FindPathCategory(Z_String(u"PATHING_CATEGORY_SWIMMER")), -1);
  }
}

TEST_F(WorldPathing, WithoutASectionTheDatabaseSetUpStands) {
  kit::MapDesc d = MapWith({}, 2);
  d.pathingSection.clear();  // presence byte 0
  ASSERT_TRUE(Load(d, 125)) << world.LoadFailure();
  const PathCategory& walker = *world.GetPathCategory(0);
  EXPECT_EQ(walker.enabled, 1);
  EXPECT_EQ(walker.categoryValue1, 2.0f);  // the row's second value
  EXPECT_EQ(walker.categoryValue2, 0.5f);
  EXPECT_EQ(walker.hasRegions, 1);
  EXPECT_EQ(walker.regionsSetting, 7);
  EXPECT_EQ(world.GetPassabilityGrid(0)->Width(), 0u);
  EXPECT_EQ(walker.passabilityBits->BitCount(), 0u);
  // The walker's row asks for regions, so an object without regions is there even when the map
  // brings no section. Code that uses it must allow for zero regions as well as for null.
  ASSERT_NE(world.GetPathRegions(0), nullptr);
  EXPECT_EQ(world.GetPathRegions(0)->RegionCount(), 0u);
  EXPECT_EQ(world.FindPathCategory(Z_String(kBuilding)), 1);
  // The first index past the two categories, a negative one and a far one: each must answer null
  // from all three getters.
  for (int32_t i : {2, -1, 100}) {
    EXPECT_EQ(world.GetPathCategory(i), nullptr) << i;
    EXPECT_EQ(world.GetPassabilityGrid(i), nullptr) << i;
    EXPECT_EQ(world.GetPathRegions(i), nullptr) << i;
  }
  world.Unload();
  EXPECT_EQ(world.GetPathCategory(0), nullptr);
}

TEST_F(WorldPathing, ARecordOfACategoryWithoutADatabaseRowIsSkipped) {
  // This has to come before the load, because the load sets the categories up from the table.
  SetCategoryRows(false);
  kit::PathingSectionDesc p;
  // The skipped record stands first on purpose: its bytes must still be read to their end, or the
  // walker's record after it would be misread and lack the two regions expected below.
  p.categories = {Category(kBuilding, 1, 101), Category(kWalker, 0, 101)};
  ASSERT_TRUE(Load(MapWith(p, 2), 125)) << world.LoadFailure();
  const PathCategory& building = *world.GetPathCategory(1);
  EXPECT_EQ(building.enabled, 0);
  EXPECT_EQ(building.categoryId, -1);
  EXPECT_EQ(building.passabilityGrid, nullptr);
  EXPECT_EQ(world.FindPathCategory(Z_String(kBuilding)), -1);
  EXPECT_EQ(world.GetPathRegions(0)->RegionCount(), 2u);
}

TEST_F(WorldPathing, FaultsFailTheMap) {
  // Each case starts from a sound walker record and damages one thing, so that a single check is
  // responsible. The lambdas capture nothing and so convert to the plain function pointer held
  // here.
  const struct {
    const char* name;
    void (*damage)(kit::PathCategoryDesc&);
    bool terrain;
    const char* reason;
  } cases[] = {
      {"grid size and bits differ", [](auto& c) { c.gridHeight = 7; }, true, "differs from its bit count"},
      {"grid and terrain differ", [](auto& c) {
         // 4 * 16 is still 64, so the comparison with the bit count passes and the terrain's 8 x 8
         // cells are what it fails on. A height of 7 above gives 56 against 64 bits and fails
         // earlier.
         c.gridWidth = 4, c.gridHeight = 16;
       }, true, "terrain's cells"},
      {"second bits and bits differ", [](auto& c) { c.secondBits.resize(63); }, true, "second bit array"},
      {"region set version", [](auto& c) { c.regionSet[0] = 102; }, true, "Invalid version in Regions::Load()"},
      {"grid without terrain", [](auto&) {}, false, "without a terrain"},
      {"regions without terrain", [](auto& c) { c.hasGrid = false; }, false, "region set in a map without a terrain"},
  };
  for (const auto& f : cases) {
    kit::PathingSectionDesc p;
    p.categories = {Category(kWalker, 0, 101)};
    f.damage(p.categories[0]);
    // A world keeps its terrain across maps without one: a fresh one for each case.
    World w;
    const std::vector<uint8_t> map = kit::BuildMap(MapWith(p, 2, f.terrain), 125);
    EXPECT_FALSE(w.LoadFromMemory(map.data(), map.size())) << f.name;
    // The reason is compared as well as the failure, or a map refused for some other cause would
    // pass the test.
    EXPECT_NE(std::string(w.LoadFailure()).find(f.reason), std::string::npos) << f.name << ": " << w.LoadFailure();
    w.Unload();
  }
}

TEST_F(WorldPathing, EveryTruncationOfTheSectionFailsCleanly) {
  kit::PathingSectionDesc p;
  // The first record names a category the database does not have, so the cuts also fall inside a
  // record that is read only to be skipped.
  p.categories = {Category(u"OTHER", 3, 100), Category(kWalker, 0, 101)};
  p.hasValues = true;
  p.values = {1};
  const kit::MapDesc d = MapWith(p, 2);
  // The pathing section has the key 'C' and ends where the next section begins, so another span
  // has to follow it.
  std::vector<kit::MapSectionSpan> spans;
  const std::vector<uint8_t> full = kit::BuildMap(d, 125, &spans);
  uint64_t start = 0, end = 0;
  for (size_t i = 0; i < spans.size(); ++i)
    if (spans[i].key == 'C') start = spans[i].offset, end = spans[i + 1].offset;
  // If no span had the key, both offsets would stay 0 and the loop below would check nothing.
  ASSERT_GT(end, start);
  // From a cut just before the section's first byte to one that lacks only its last. At n == end
  // the section is complete, so that length is left out. The same world is used throughout and
  // must take a new load after each failure.
  for (uint64_t n = start; n < end; ++n) {
    ASSERT_FALSE(world.LoadFromMemory(full.data(), n)) << n;
    ASSERT_NE(std::string(world.LoadFailure()).find("pathing section"), std::string::npos) << n;
  }
}

TEST_F(WorldPathing, TheBattleBuildsTheRegionMapsAndRoadblocksAndFreesThem) {
  kit::PathingSectionDesc p;
  p.categories = {Category(kWalker, 0, 101)};
  ASSERT_TRUE(Load(MapWith(p, 2), 125)) << world.LoadFailure();
  ASSERT_TRUE(BattlePathing::Build(world));
  EXPECT_TRUE(RegionMap::Global(0)->IsBuilt());
  EXPECT_EQ(RegionMap::Global(0)->RegionCount(), 2);
  // The point (4, 4) is in cell (0, 0), in the first region: ids count from 0, so 0 is a real
  // region and not a sign of none.
  EXPECT_EQ(RegionMap::Global(0)->RegionIdAt(4, 4), 0);
  EXPECT_TRUE(RegionMap::Global(1)->IsBuilt());  // without a region set: empty
  EXPECT_EQ(RegionMap::Global(1)->RegionCount(), 0);
  BattlePathing::Free(world);
  EXPECT_FALSE(RegionMap::Global(0)->IsBuilt());
  // Free empties the world's own region set too, so the map has to be loaded again before another
  // Build.
  EXPECT_EQ(world.GetPathRegions(0)->RegionCount(), 0u);

  // 201 distinct roadblocks (one per cell of a 16 x 16-cell map) overflow the
  // pool of 200: the battle load fails with nothing left built.
  std::vector<kit::RoadblockAreaDesc> areas;
  // Each area is an id followed by the same cell twice, as its first and last corner. Roadblock
  // 200, the last, is cell (200 % 16, 200 / 16) = (8, 12).
  for (uint32_t i = 0; i < 201; ++i) areas.push_back({int32_t(i), i % 16, i / 16, i % 16, i / 16});
  kit::PathCategoryDesc many = Category(kWalker, 0, 101);
  // The grid and bits from Category are for 8 x 8 cells and would be refused on this 16 x 16
  // terrain, so the record carries its region set alone.
  many.hasGrid = false;
  many.hasBits = many.hasSecondBits = false;
  many.regionSet = kit::BuildRegionSet(kit::BuildRegionsFromBitmap(std::vector<uint8_t>(256, 1), 16, 16, 8.0f, 1, areas).set);
  p.categories = {many};
  ASSERT_TRUE(Load(MapWith(p, 2, true, 16), 125)) << world.LoadFailure();
  // All 256 one-cell regions are in, so the failure that follows belongs to Build and not to the
  // load.
  ASSERT_EQ(world.GetPathRegions(0)->RegionCount(), 256u);
  EXPECT_FALSE(BattlePathing::Build(world));
  EXPECT_FALSE(RegionMap::Global(0)->IsBuilt());
  // The roadblocks made before the pool ran out must have been given back as well.
  EXPECT_EQ(RoadblockManager::UsedCount(), 0u);
}

TEST_F(WorldPathing, StartUnitsOfTheDemoMapStandApartOnPassableGround) {
  const uint32_t archives[WaterSurfaces::kArchiveCount] = {0, 0, 0};
  WaterSurfaces::Init(archives, nullptr, nullptr);  // the demo map has a lake
  const std::vector<uint8_t> demo = kit::BuildDemoMap();
  ASSERT_TRUE(world.LoadFromMemory(demo.data(), demo.size())) << world.LoadFailure();
  ASSERT_TRUE(BattlePathing::Build(world));
  const Z_Terrain& terrain = *world.GetTerrain();
  // The indexes are sized from the terrain, so this must follow the load and precede the first
  // Insert.
  ASSERT_TRUE(SpatialIndexes::SizeForMap(terrain.Width(), terrain.Depth()));
  constexpr uint32_t kPerSide = 6;
  // Sized once: the handle pool is registered on this array's address, so the vector must not grow
  // until the pool is unregistered.
  std::vector<Unit> units(2 * kPerSide);
  ASSERT_TRUE(RegisterHandlePoolArray(object_handle::kUnit, units.data(), uint32_t(units.size())));
  const Z_Vector starts[2] = {{18, 30, 0, 1}, {46, 28, 0, 1}};
  for (uint32_t i = 0; i < units.size(); ++i) {
    Z_Vector spot;
    // Units 0 to 5 ask around the first start and 6 to 11 around the second, each group with
    // identical arguments. They get different spots only because each unit enters the unit index
    // before the next search.
    ASSERT_TRUE(BattlePathing::FindStartSpot(starts[i / kPerSide], 40.0f, spot)) << i;
    Unit& u = units[i];
    u.InitHandle(i, object_handle::kUnit);
    u.ActivateHandle();
    u.position = spot;
    u.radius = 2.0f;
    u.footprintHalfExtents = Z_Vector{2.0f, 2.0f, 1.0f, 1.0f};
    ASSERT_TRUE(SpatialIndexes::Get(SpatialIndexes::kUnits).Insert(u, i));
  }
  for (uint32_t i = 0; i < units.size(); ++i) {
    const Z_Vector& p = units[i].position;
    EXPECT_TRUE(Passability::IsPointPassable(PathFinder::Global(), 0, p)) << p.x << ", " << p.y;
    for (uint32_t j = 0; j < i; ++j) {
      const float dx = p.x - units[j].position.x, dy = p.y - units[j].position.y;
      // Squared distances: 16 is 4 * 4, and 4 is the sum of two radii of 2.
      EXPECT_GT(dx * dx + dy * dy, 16.0f) << i << " and " << j;
    }
  }
  // The units leave the index, and the pool is unregistered, while the local vector is still
  // alive; afterwards both would refer to destroyed units.
  for (Unit& u : units) SpatialIndexes::Get(SpatialIndexes::kUnits).Remove(u);
  UnregisterHandlePool(object_handle::kUnit);
  SpatialIndexes::FreeAll();
  BattlePathing::Free(world);
  // Unloaded here and not left to TearDown, because the lake's surface must be released before
  // WaterSurfaces shuts down.
  world.Unload();
  WaterSurfaces::Shutdown();
}

// A skirmish on the demo map: the players draw start locations (the team
// mates by path length over the map's regions) and the unit manager creates
// their start units around them, each on its own free spot.
TEST_F(WorldPathing, SkirmishStartUnitsStandAtTheDrawnLocations) {
  const uint32_t archives[WaterSurfaces::kArchiveCount] = {0, 0, 0};
  WaterSurfaces::Init(archives, nullptr, nullptr);
  const std::vector<uint8_t> demo = kit::BuildDemoMap();
  ASSERT_TRUE(world.LoadFromMemory(demo.data(), demo.size())) << world.LoadFailure();
  ASSERT_TRUE(BattlePathing::Build(world));
  const Z_Terrain& terrain = *world.GetTerrain();
  ASSERT_TRUE(SpatialIndexes::SizeForMap(terrain.Width(), terrain.Depth()));
  // Unit types 0..50, the start units' 39, 40 and 50 among them.
  kit::KitDatabase db;
  // A unit's type id is its row number, so the table needs all 51 rows up to type 50 although only
  // three types are used.
  for (int32_t t = 0; t <= SkirmishStart::kSideTwoExtraUnit; ++t) {
    auto& r = db.Add<24>();
    r.maxHealth = 100;
    r.innateGear = r.meleeWeapon = r.missileWeapon = r.baseValue = -1;
    r.revealBitA1 = r.revealBitA2 = r.revealBitB1 = r.revealBitB2 = -1;
    r.battleGear0 = r.battleGear1 = r.battleGear2 = r.battleGear3 = -1;
  }
  const std::vector<uint8_t> types = db.TableBytes(24);
  ASSERT_TRUE(Database::Instance().ReadTable(24, types.data(), types.size()));
  ASSERT_TRUE(UnitManager::Init());

  GameSetup setup;
  setup.ResetSlots();
  setup.options[1] = 1;  // allies nearby
  // Read by column: slots 0 and 2 are team mates on side 1, slot 1 is alone on team 2 and side 2.
  // The random side is turned off below because the expected unit and building types depend on
  // these sides.
  const uint32_t kinds[3] = {3, 1, 1}, teams[3] = {1, 2, 1}, sides[3] = {1, 2, 1};
  for (int i = 0; i < 3; ++i) {
    setup.slots[i].kind = kinds[i];
    setup.slots[i].team = teams[i];
    setup.slots[i].side = sides[i];
    setup.slots[i].randomSide = 0;
    setup.slots[i].occupied = 1;
  }
  // The start locations are drawn from the synchronised randoms; a fixed seed gives the same draw
  // on each run.
  SynchronisedRandoms::Seed(11);
  PlayerCreation creation;
  SkirmishStart::FillPlayerCreation(setup, world, 3, false, creation);
  GameParametersRecord parameters;
  parameters.foodCap = parameters.oreCap = 5000;
  // The creation record only points at this local, which must therefore live until CreatePlayers
  // has run. Its caps of 5000 leave room for the 700 and 300 given below.
  creation.parameters = &parameters;
  PlayerManager::CreatePlayers(creation);
  // The steps build on each other: players exist before they are given locations, and the start
  // units are placed around those locations.
  ASSERT_TRUE(SkirmishStart::AssignStartLocations(setup, world, 3, false));
  SkirmishStart::ResolveSlots(setup, SynchronisedRandoms::General());
  SkirmishStart::Resources resources;
  resources.food = 700;
  resources.ore = 300;
  // Side 1 starts with four units of type 39, side 2 with four of type 40 and one of type 50.
  // Sides 1, 2, 1 make 4 + 5 + 4 = 13.
  EXPECT_EQ(SkirmishStart::GiveStartUnits(setup, resources, world), 4 + 5 + 4);

  const std::vector<Z_Vector> locations = SkirmishStart::StartLocationsOf(world);
  ASSERT_EQ(locations.size(), 4u);
  // Every player on a location of its own.
  for (int i = 0; i < 3; ++i) {
    const Z_Vector& p = PlayerManager::players[i].startPosition;
    EXPECT_EQ(p.w, 1.0f);
    // Exact comparison is meant: a start position has to equal one of the map's locations, and a
    // count of 1 also shows that no two locations coincide there.
    EXPECT_EQ(std::count_if(locations.begin(), locations.end(), [&](const Z_Vector& l) { return l.x == p.x && l.y == p.y; }), 1);
    for (int j = 0; j < i; ++j)
      EXPECT_FALSE(p.x == PlayerManager::players[j].startPosition.x && p.y == PlayerManager::players[j].startPosition.y);
  }
  std::vector<int32_t> typesOf[3];
  for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) {
    const Unit& u = *n->value;
    const Z_Vector& start = PlayerManager::players[u.owner].startPosition;
    const float dx = u.position.x - start.x, dy = u.position.y - start.y;
    EXPECT_LE(dx * dx + dy * dy, 35.0f * 35.0f) << u.owner;
    EXPECT_TRUE(Passability::IsPointPassable(PathFinder::Global(), 0, u.position));
    typesOf[u.owner].push_back(u.typeId);
  }
  // The vectors compare order as well as content: units are listed as they were created, the extra
  // unit last.
  EXPECT_EQ(typesOf[0], (std::vector<int32_t>{39, 39, 39, 39}));
  EXPECT_EQ(typesOf[1], (std::vector<int32_t>{40, 40, 40, 40, 50}));
  EXPECT_EQ(PlayerManager::players[1].food, 700u);
  EXPECT_EQ(PlayerManager::players[1].ore, 300u);

  // Each player's start building stands complete on its location (13 for
  // side 1, 12 for side 2).
  ASSERT_TRUE(buildfix::LoadPlainTypes(SkirmishStart::kSideOneStartBuilding + 1));
  ASSERT_TRUE(BuildingManager::Init());
  const uint32_t housing = PlayerManager::players[0].populationCapRaw;
  EXPECT_EQ(SkirmishStart::PlaceStartBuildings(setup), 3);
  for (int i = 0; i < 3; ++i) {
    BuildingManager::Cursor cursor;
    const Building* b = BuildingManager::FirstBuildingOfPlayer(i, cursor);
    ASSERT_NE(b, nullptr) << i;
    EXPECT_EQ(b->GetType(), PlayerManager::players[i].side == 1 ? 13 : 12);
    EXPECT_EQ(b->GetState(), Building::kComplete);
    EXPECT_EQ(b->position.x, PlayerManager::players[i].startPosition.x);
  }
  EXPECT_EQ(PlayerManager::players[0].populationCapRaw, housing);  // plain types house nobody

  // With the validator given this world's terrain, a start location taken by
  // another building sends the start building to the nearest pose clear of it.
  BuildingManager::Shutdown();
  ASSERT_TRUE(BuildingManager::Init());
  // A static can be named in the lambda without a capture. It points at this test's world, so the
  // services have to be cleared before that world goes.
  static const World* s_world;
  s_world = &world;
  BuildingPlacementServices::Installed().terrain = [](float& w, float& h, float& inverse) {
    const Z_Terrain* t = s_world->GetTerrain();
    w = t->Width();
    h = t->Depth();
    inverse = t->InvCellSize();
    return true;
  };
  const Z_Vector start = PlayerManager::players[0].startPosition;
  Building* blocker = BuildingManager::CreateBuilding(0, 9, start, Z_Quaternion(), true);
  ASSERT_NE(blocker, nullptr);
  blocker->footprintHalfExtents = Z_Vector{1.0f, 1.0f, 1.0f, 1.0f};
  // The extents were changed after creation, so the spatial index has to be told, or the search
  // for a free pose would go by the old footprint.
  blocker->UpdateSpatialIndex();
  EXPECT_EQ(SkirmishStart::PlaceStartBuildings(setup), 3);
  BuildingManager::Cursor cursor;
  const Building* moved = BuildingManager::FirstBuildingOfPlayer(0, cursor);
  ASSERT_NE(moved, nullptr);
  const float dx = moved->position.x - start.x, dy = moved->position.y - start.y;
  const float d = std::sqrt(dx * dx + dy * dy);
  // Each square contains a circle of radius 1 however it is turned, so two squares that do not
  // overlap have centres at least 2 apart.
  EXPECT_GT(d, 2.0f) << "two squares of half side 1 apart";
  EXPECT_LT(d, 50.0f);
  Z_OrientedBox a, b;
  moved->GetFootprintBox(a);
  a.orientation = moved->rotation;  // turned to face the middle of the map
  blocker->GetFootprintBox(b);
  EXPECT_FALSE(Z_OrientedBox::Intersects(a, b));

  // A start type that requires corruption (side 2's, 12) gets one building
  // of type 1 around it, clear of it, within the annulus; side 1's gets none.
  BuildingManager::Shutdown();
  ASSERT_TRUE(BuildingManager::Init());
  {
    kit::KitDatabase plain;
    for (int i = 0; i <= SkirmishStart::kSideOneStartBuilding; ++i) {
      auto& r = plain.Add<25>();
      r.side = 1;
      r.modelResource = i;
      r.baseMaxHitPoints = 1000;
      r.sightRadius = 10.0f;
      r.upgradesTo = r.upgradedFrom = -1;
      buildfix::ClearEffectIds(r);
      r.requiresCorruption = i == SkirmishStart::kSideTwoStartBuilding ? 1 : 0;
    }
    const std::vector<uint8_t> bytes = plain.TableBytes(25);
    ASSERT_TRUE(Database::Instance().ReadTable(25, bytes.data(), bytes.size()));
  }
  // Still 3, although player 1 ends up with two buildings: the extra one beside the start building
  // is not counted.
  EXPECT_EQ(SkirmishStart::PlaceStartBuildings(setup), 3);
  for (int i = 0; i < 3; ++i) {
    std::vector<const Building*> own;
    BuildingManager::Cursor c;
    for (const Building* x = BuildingManager::FirstBuildingOfPlayer(i, c); x; x = BuildingManager::NextBuildingOfPlayer(i, c))
      own.push_back(x);
    if (PlayerManager::players[i].side == 1) {
      EXPECT_EQ(own.size(), 1u) << i;
      continue;
    }
    ASSERT_EQ(own.size(), 2u) << i;
    // The two are told apart by type, so the test does not depend on the order in which the cursor
    // delivers them.
    const Building* start = own[0]->GetType() == SkirmishStart::kSideTwoStartBuilding ? own[0] : own[1];
    const Building* beside = start == own[0] ? own[1] : own[0];
    EXPECT_EQ(beside->GetType(), SkirmishStart::kCorruptionBuilding);
    EXPECT_EQ(beside->GetState(), Building::kComplete);
    Z_OrientedBox s, t;
    start->GetFootprintBox(s);
    s.orientation = start->rotation;
    beside->GetFootprintBox(t);
    t.orientation = beside->rotation;
    EXPECT_FALSE(Z_OrientedBox::Intersects(s, t));
    // Half the footprint's diagonal, the radius of the circle around it: half extents of 1 and 1
    // give about 1.414.
    const auto half = [](const Z_OrientedBox& box) {
      return std::sqrt(box.halfExtents.x * box.halfExtents.x + box.halfExtents.y * box.halfExtents.y);
    };
    const float d = std::hypot(beside->position.x - start->position.x, beside->position.y - start->position.y);
    // Stricter than the boxes not meeting: the circles around both footprints must not overlap,
    // less a small allowance for rounding. The next line sets the outer limit, the reach shortened
    // by half of the start building's radius.
    EXPECT_GE(d, half(s) + half(t) - 1e-3f);
    EXPECT_LT(d, SkirmishStart::kCorruptionBuildingReach - half(s) / 2.0f);
  }
  // The terrain service reads through s_world, so it is removed before the world is unloaded.
  BuildingPlacementServices::Clear();
  BuildingManager::Shutdown();
  Database::Instance().Clear();

  UnitManager::Shutdown();
  PlayerManager::DestroyPlayers();
  const std::vector<uint8_t> empty = kit::KitDatabase().TableBytes(24);
  Database::Instance().ReadTable(24, empty.data(), empty.size());
  SpatialIndexes::FreeAll();
  BattlePathing::Free(world);
  world.Unload();
  WaterSurfaces::Shutdown();
}

// Loads the demo map's pathing into the fixture's world.
bool LoadDemoPathing(World& world) {
  const uint32_t archives[WaterSurfaces::kArchiveCount] = {0, 0, 0};
  WaterSurfaces::Init(archives, nullptr, nullptr);  // the demo map has a lake
  const std::vector<uint8_t> demo = kit::BuildDemoMap();
  if (!world.LoadFromMemory(demo.data(), demo.size())) return false;
  // The path manager is shared by the process and UnloadDemoPathing leaves it running, so only the
  // first test to need it starts it.
  if (!PathManager::IsInitialised()) PathManager::Init();
  return BattlePathing::Build(world);
}

void UnloadDemoPathing(World& world) {
  BattlePathing::Free(world);
  world.Unload();
  WaterSurfaces::Shutdown();
}

// 1,000 paths and reachability answers between pseudo-random points of the
// demo map, every waypoint's kind, position and direction folded into one
// FNV-1a digest.
uint64_t DemoPathDigest(World& world) {
  uint64_t h = 1469598103934665603ull;
  auto fold = [&h](uint32_t v) {
    // Bytes go in lowest first by shifting, so the result does not depend on the machine's byte
    // order: 0x0102 folds 2, 1, 0, 0. Each step mixes in the hash so far, so the order of values
    // counts too.
    for (int i = 0; i < 4; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
  };
  // The raw bits are folded, so even a difference in the last place, or 0 against -0, changes the
  // digest.
  auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
  // A generator of its own, so that both processes draw the same points whatever else has used
  // random numbers.
  uint32_t seed = 46;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    // The shift leaves 24 bits, which a float holds exactly, so the largest result is 16777215 /
    // 16777216 and stays below 1.
    return float(seed >> 8) / float(1u << 24);
  };
  const float extent = world.GetTerrain()->Width();
  PathFinder& finder = *PathFinder::Global();
  uint32_t paths = 0;
  // Points on walkable ground (in a region of the walkers).
  auto point = [&] {
    Z_Vector p{0, 0, 0, 1};
    // Points are redrawn until one lies in a region. The region maps must be built and hold at
    // least one region, or this would not end.
    do {
      p.x = next() * extent;
      p.y = next() * extent;
    } while (RegionMap::Global(0)->RegionIdAt(p.x, p.y) == RegionMap::kNone);
    return p;
  };
  for (int i = 0; i < 1000; ++i) {
    // Declarators of one declaration are evaluated left to right, so a is drawn before b. As two
    // arguments of a call their order would be up to the compiler.
    const Z_Vector a = point(), b = point();
    const PathRequest request;
    fold(finder.IsReachable(a, b, request) ? 1 : 0);
    Path* p = finder.CreatePath(a, b, request);
    // A missing path folds in a value that no real waypoint count reaches, so failures are part of
    // the comparison.
    fold(p ? p->WaypointCount() : 0xFFFFFFFFu);
    if (!p) continue;
    ++paths;
    for (uint32_t k = 0; k < p->WaypointCount(); ++k) {
      const PathWaypoint& w = *p->GetWaypoint(k);
      for (uint32_t v : {uint32_t(w.kind), bits(w.position.x), bits(w.position.y), bits(w.position.z),
                         bits(w.direction.x), bits(w.direction.y)})
        fold(v);
    }
    PathManager::FreePath(p);
  }
  // The river parts the banks: about half the pairs are joined. A digest of
  // failures alone would prove nothing.
  return paths > 300 ? h : 0;
}

TEST_F(WorldPathing, WriteDemoPathDigestForParent) {
  // The variable names the file for the result and also marks the child process; in an ordinary
  // run the test skips itself.
  const char* out = std::getenv("VORNS_PATH_DIGEST_FILE");
  if (!out) GTEST_SKIP() << "only in the child process";
  ASSERT_TRUE(LoadDemoPathing(world));
  // The stream is a temporary and closes at the end of this statement, so the number is in the
  // file before the process ends.
  std::ofstream(out) << DemoPathDigest(world);
  UnloadDemoPathing(world);
}

// Lockstep: the same queries give the same paths, bit for bit, in another process.
TEST_F(WorldPathing, DemoMapPathsAreAlikeInTwoProcesses) {
  ASSERT_TRUE(LoadDemoPathing(world));
  const uint64_t here = DemoPathDigest(world);
  UnloadDemoPathing(world);
  ASSERT_NE(here, 0u);
  // A writable array, because mkstemp replaces the X characters in place. Only the name is wanted:
  // the descriptor is closed and the child opens the file itself.
  char tmpl[] = "/tmp/vorns-path-digest-XXXXXX";
  const int fd = mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  close(fd);
  // This process's own number is spelled out because "self" would be resolved in the shell that
  // std::system starts and not name the test program.
  const std::string command = "VORNS_PATH_DIGEST_FILE=" + std::string(tmpl) + " /proc/" + std::to_string(getpid()) +
                              "/exe --gtest_filter=WorldPathing.WriteDemoPathDigestForParent > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // If the child skipped its test it would still exit with 0, but the file would be empty, this
  // would stay 0 and the comparison with a digest known not to be 0 would fail.
  uint64_t there = 0;
  std::ifstream(tmpl) >> there;
  std::remove(tmpl);
  EXPECT_EQ(there, here);
}

// The demo map's road down to the ford is a roadblock: open at load, it joins
// the west bank to the pocket by the water; closed, the two are apart.
TEST_F(WorldPathing, TheDemoRoadblockOpensAndClosesThePassage) {
  ASSERT_TRUE(LoadDemoPathing(world));
  const Roadblock* block = RoadblockManager::FindById(2);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->closed, 0);
  // The road west of the roadblock (cell 50, 63) and the bank between it and the water (cell 61, 63).
  const Z_Vector west{25.25f, 31.75f, 0, 1}, pocket{30.75f, 31.75f, 0, 1};
  const PathRequest walker;
  PathFinder& finder = *PathFinder::Global();
  EXPECT_TRUE(finder.IsReachable(west, pocket, walker));
  // Despite the method's name, true closes the roadblock and false opens it.
  ASSERT_TRUE(RoadblockManager::SetPassability(2, true));
  EXPECT_FALSE(finder.IsReachable(west, pocket, walker));
  // The reachability answer and the path search are separate calls, and both must respect the
  // closed roadblock.
  EXPECT_EQ(finder.CreatePath(west, pocket, walker), nullptr);
  ASSERT_TRUE(RoadblockManager::SetPassability(2, false));
  EXPECT_TRUE(finder.IsReachable(west, pocket, walker));
  Path* p = finder.CreatePath(west, pocket, walker);
  ASSERT_NE(p, nullptr);
  PathManager::FreePath(p);
  UnloadDemoPathing(world);
}

// The demo bridge's deck as the battle load makes it: the kit's deck mesh
// at the map's placement (on the river bed at its centre), its route tables,
// then the connection sets with the demo movement classes (mask bit 9).
WalkableSurfaceSet* PlaceDemoBridgeOnTheMap() {
  kit::KitDatabase db;
  for (int i = 0; i < 2; ++i) {
    auto& movement = db.Add<93>();
    movement.value1 = DatabaseValue::FromInt(9);
    movement.value2 = DatabaseValue::FromInt(-1);
  }
  const std::vector<uint8_t> classes = db.TableBytes(93);
  // The classes must be in the database before the surfaces are connected below. A null result
  // tells the caller that the table or the bridge could not be set up.
  if (!Database::Instance().ReadTable(93, classes.data(), classes.size())) return nullptr;
  const float height = kit::DemoTerrainHeight(kit::kDemoBridgeX, kit::kDemoBridgeY);
  WalkableSurfaceSet* set = surface_test::PlaceDemoBridge(&height);
  if (!set) return nullptr;
  WalkableObjects::ConnectSurfaces();
  return set;
}

// The river parts the demo map's banks; its bridge joins them through the
// region search and the connectivity table, and only while its connection
// set is enabled.
TEST_F(WorldPathing, TheDemoBridgeJoinsTheBanksUntilItsConnectionSetIsDisabled) {
  ASSERT_TRUE(LoadDemoPathing(world));
  const Z_Vector west{24.0f, 26.0f, 0, 1}, east{41.0f, 26.0f, 0, 1};
  PathFinder& finder = *PathFinder::Global();
  const PathRequest walker;
  // Checked before the bridge exists, so that the later answers can be put down to it alone.
  EXPECT_FALSE(finder.IsReachable(west, east, walker));
  WalkableSurfaceSet* bridge = PlaceDemoBridgeOnTheMap();
  ASSERT_NE(bridge, nullptr);
  ConnectionSet* connections = ConnectionSetManager::FindNodeByKey(bridge->connectionSetId);
  ASSERT_NE(connections, nullptr);
  ASSERT_EQ(connections->PieceCount(), 2u);
  // Asked both ways, since a link that worked in one direction only would pass a single check.
  EXPECT_TRUE(finder.IsReachable(west, east, walker));
  EXPECT_TRUE(finder.IsReachable(east, west, walker));
  Path* across = finder.CreatePath(west, east, walker);
  ASSERT_NE(across, nullptr);
  PathManager::FreePath(across);

  // Switching the set off and on changes the answers at once, with no second Build or
  // ConnectSurfaces.
  connections->SetEnabled(false);
  EXPECT_FALSE(finder.IsReachable(west, east, walker));
  EXPECT_EQ(finder.CreatePath(west, east, walker), nullptr);
  connections->SetEnabled(true);
  EXPECT_TRUE(finder.IsReachable(west, east, walker));

  // The placed surfaces are not part of the world, so they are reset separately, before the map
  // they are connected to is freed.
  WalkableObjects::Reset();
  UnloadDemoPathing(world);
  // TearDown empties only table 18, so the movement classes are removed here.
  const std::vector<uint8_t> empty = kit::KitDatabase().TableBytes(93);
  Database::Instance().ReadTable(93, empty.data(), empty.size());
}

}  // namespace
