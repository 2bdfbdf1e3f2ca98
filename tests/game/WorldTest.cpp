// The world object: where maps are looked up, its queries and per-frame
// operations without a terrain, map lights and their saved state, map decals
// and what Unload restores.
#include <gtest/gtest.h>

#include <limits>

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/Z_Archive.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_File.h"
#include "foundation/Z_String.h"
#include "game/GroundDecalPool.h"
#include "terrain/Weather.h"
#include "game/GameSessionSide.h"
#include "game/SkirmishStart.h"
#include "game/World.h"
#include "frontend/LevelList.h"
#include "platform/PackedBlock.h"
#include "terrain/WaterSurfaces.h"
#include "platform/BaseFolder.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Light.h"
#include "render/Z_LightManager.h"
#include "render/Z_Rasterizer.h"
#include "terrain/TerrainPool.h"
#include "terrain/Z_Terrain.h"
#include "tools/kit/KitTerrain.h"
#include "tools/kit/KitMap.h"
#include "tools/kit/QvxWriter.h"

namespace fs = std::filesystem;

namespace {

kit::MapDesc Named(const std::u16string& name) {
  kit::MapDesc d = kit::DemoMap();
  d.displayName = name;
  return d;
}

class MapFolders : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/vorns-world-XXXXXX";
    root_ = mkdtemp(name);
    fs::create_directories(root_ + "/Levels/Multiplayer");
    fs::create_directories(root_ + "/Archives");
    std::string error;
    ASSERT_TRUE(kit::WriteBytes(root_ + "/Levels/Hills.ksv", kit::BuildMap(Named(u"hills"), 125), error));
    ASSERT_TRUE(kit::WriteBytes(root_ + "/Levels/Multiplayer/Coast.ksv", kit::BuildMap(Named(u"coast"), 110), error));
    // The same name in a map folder and the archive: the folder wins.
    kit::QvxWriter levels;
    levels.Add(u"Levels", u"Isle.ksv", kit::BuildMap(Named(u"isle"), 119), true);
    levels.Add(u"Levels", u"Hills.ksv", kit::BuildMap(Named(u"archived hills"), 119), true);
    ASSERT_TRUE(levels.WriteFile(root_ + "/Archives/Levels.QVX", error));
    platform::SetBaseFolder(root_ + "/");
    archive_ = Z_Archive::Open(Z_String((root_ + "/Archives/Levels.QVX").c_str()), true);
    World::levelArchive = Z_Archive::FromHandle(archive_);
    ASSERT_NE(World::levelArchive, nullptr);
  }
  void TearDown() override {
    World::levelArchive = nullptr;
    Z_Archive::Close(archive_);
    platform::SetBaseFolder("");
    fs::remove_all(root_);
  }
  std::string root_;
  Z_Archive::Handle archive_ = 0;
};

std::u16string Text(const Z_String& s) { return std::u16string(s.GetWide(), s.GetLength()); }

TEST_F(MapFolders, MapsAreFoundInTheLevelFoldersThenTheArchive) {
  struct Case {
    const char16_t* name;
    const char16_t* displayName;
    const char16_t* fileName;
  };
  for (const Case& c : {Case{u"HILLS.KSV", u"hills", u"HILLS"}, Case{u"coast.ksv", u"coast", u"coast"},
                        Case{u"Isle.ksv", u"isle", u"Isle"}}) {
    World w;
    ASSERT_TRUE(w.Load(Z_String(c.name))) << Z_String(c.name).GetNarrow() << ": " << w.LoadFailure();
    EXPECT_EQ(Text(w.displayName), c.displayName);
    EXPECT_EQ(Text(w.mapFileName), c.fileName);
    World h;
    ASSERT_TRUE(h.LoadHeader(Z_String(c.name)));
    EXPECT_EQ(Text(h.displayName), c.displayName);
  }
}

TEST_F(MapFolders, OnlyBareNamesAreLookedUp) {
  for (const char16_t* name : {u"", u"..", u"Levels\\Hills.ksv", u"..\\Levels\\Hills.ksv", u"Multiplayer/Coast.ksv",
                               u"C:\\Levels\\Hills.ksv", u"\\tmp\\Hills.ksv", u"Missing.ksv"}) {
    World w;
    EXPECT_FALSE(w.Load(Z_String(name))) << Z_String(name).GetNarrow();
    EXPECT_FALSE(w.LoadHeader(Z_String(name))) << Z_String(name).GetNarrow();
  }
  // An absolute host path to a real map is refused as well.
  World w;
  EXPECT_FALSE(w.Load(Z_String((root_ + "/Levels/Hills.ksv").c_str())));
}

// The bytes this process has read from files so far (the kernel's count).
uint64_t BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// The header of a 50 MB map is read from its first bytes, by the world and by
// the front end's level list; a header with both texts at their longest still
// fits those bytes. The list's CRC, worked out when its entry is asked for, is
// the whole file's.
TEST_F(MapFolders, AHeaderIsReadWithoutTheMapsBody) {
  kit::MapDesc vast = Named(u"vast");
  vast.playerCount = 6;
  const std::string vastPath = root_ + "/Levels/Vast.ksv";
  std::string error;
  ASSERT_TRUE(kit::WriteBytes(vastPath, kit::BuildMap(vast, 125), error));
  fs::resize_file(vastPath, 50u << 20);  // the body: 50 MB the header reader never needs
  kit::MapDesc wordy = Named(std::u16string(4096, u'w'));
  wordy.secondText = std::u16string(4096, u's');
  wordy.playerCount = 3;
  ASSERT_TRUE(kit::WriteBytes(root_ + "/Levels/Wordy.ksv", kit::BuildMap(wordy, 125), error));

  uint64_t before = BytesRead();
  World header;
  ASSERT_TRUE(header.LoadHeader(Z_String(u"Vast.ksv"))) << header.LoadFailure();
  EXPECT_LT(BytesRead() - before, 1u << 20);
  EXPECT_EQ(header.playerCount, 6u);
  EXPECT_EQ(Text(header.displayName), u"vast");
  World wordyHeader;
  ASSERT_TRUE(wordyHeader.LoadHeader(Z_String(u"Wordy.ksv"))) << wordyHeader.LoadFailure();
  EXPECT_EQ(wordyHeader.playerCount, 3u);
  EXPECT_EQ(wordyHeader.secondText.GetLength(), 4096);

  bool (*const installed)(const uint8_t*, uint64_t, LevelHeader&) = LevelList::headerReader;
  LevelList::headerReader = &GameSessionSide::ReadLevelHeader;
  before = BytesRead();
  LevelList::Build();
  EXPECT_LT(BytesRead() - before, 2u << 20) << "the small maps and the vast one's header";
  const LevelInfo* e = LevelList::GetChecksum(LevelList::IndexOfPath(Z_String(u"Vast.ksv")));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->maxPlayers, 6u);
  EXPECT_EQ(e->fileSize, 50u << 20);
  std::ifstream file(vastPath, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(e->checksum, platform::Crc32(bytes.data(), bytes.size()));
  e = LevelList::At(LevelList::IndexOfPath(Z_String(u"Wordy.ksv")));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->maxPlayers, 3u);
  LevelList::Free();
  LevelList::headerReader = installed;
}

TEST(World, QueriesWithoutATerrainGiveNeutralValues) {
  World w;
  WaterBody body;
  body.waterBodyId = 1;
  body.surfaceHeight = 5;
  w.AddWaterBody(body);
  EXPECT_FALSE(w.IsWaterAt(1, 1));
  EXPECT_FALSE(w.GetCellFlag1(1, 1));
  EXPECT_EQ(w.GetWaterBodyId(1, 1), 0u);
  EXPECT_EQ(w.GetSurfaceOrBelowGround(1, 1), 0.0f);
  EXPECT_EQ(w.GetWaterDepthAt(1, 1), 0.0f);
  EXPECT_EQ(w.FindWaterBody(1), &w.waterBodies[0]);
  EXPECT_EQ(w.FindWaterBody(2), nullptr);
  EXPECT_FLOAT_EQ(w.GetWaterLevelFactor(), 0.5f);
  // Margins are not clamped without a terrain to measure them against.
  w.SetCameraBoundaryLowX(-3);
  w.SetCameraBoundaryHighY(1e6f);
  EXPECT_EQ(w.cameraBoundary[0], -3.0f);
  EXPECT_EQ(w.cameraBoundary[1], 1e6f);
  // Categories: two, none enabled before a map sets them up.
  EXPECT_NE(w.GetPathCategory(1), nullptr);
  EXPECT_EQ(w.GetPathCategory(2), nullptr);
  EXPECT_EQ(w.FindPathCategory(Z_String("PATHING_CATEGORY_WALKER")), -1);
}

TEST(World, WaterBodiesStayInIdOrder) {
  World w;
  for (uint32_t id : {5u, 1u, 3u}) {
    WaterBody b;
    b.waterBodyId = id;
    w.AddWaterBody(b);
  }
  ASSERT_EQ(w.waterBodies.size(), 3u);
  EXPECT_EQ(w.waterBodies[0].waterBodyId, 1u);
  EXPECT_EQ(w.waterBodies[2].waterBodyId, 5u);
}

TEST(World, CloudsScrollWithTheWindAndStayInTheUnitSquare) {
  Weather& weather = Weather::Instance();
  World w;
  w.humidityStart = 500;
  w.windSpeedStart = -5;
  // No direction: nothing to scroll along (and no NaN).
  weather.SetWindSpeedNow(50);
  weather.SetWindDirectionNow(Z_Vector{0, 0, 1, 0});
  w.UpdateCloudScroll(100);
  EXPECT_EQ(w.cloudOffsetU, 0.0f);
  EXPECT_EQ(w.cloudOffsetV, 0.0f);
  EXPECT_EQ(w.cloudLastUpdate, 100u);
  EXPECT_EQ(w.humidityStart, 100.0f);  // clamped into the limits
  EXPECT_EQ(w.windSpeedStart, 0.0f);
  // A storm moves the layer by several units per update: only the fraction stays.
  weather.SetWindSpeedNow(1.3e5f);
  weather.SetWindDirectionNow(Z_Vector{3, 4, 0, 0});
  for (uint32_t now = 200; now < 2000; now += 100) {
    w.UpdateCloudScroll(now);
    EXPECT_GE(w.cloudOffsetU, 0.0f);
    EXPECT_LT(w.cloudOffsetU, 1.0f);
    EXPECT_GE(w.cloudOffsetV, 0.0f);
    EXPECT_LT(w.cloudOffsetV, 1.0f);
  }
  // Within the interval nothing changes.
  const float u = w.cloudOffsetU;
  w.UpdateCloudScroll(1930);
  EXPECT_EQ(w.cloudOffsetU, u);
  EXPECT_EQ(w.cloudLastUpdate, 1900u);
  // A gentle wind: -c·dx on u, +c·dy on v.
  World calm;
  weather.SetWindSpeedNow(50);
  weather.SetWindDirectionNow(Z_Vector{0, 2, 0, 0});
  calm.UpdateCloudScroll(31);
  EXPECT_EQ(calm.cloudOffsetU, 0.0f);
  EXPECT_FLOAT_EQ(calm.cloudOffsetV, 50 * 0.00002f);
  weather.Clear();
}

// Offsets far outside the unit square (a damaged saved game's) come back as
// their fraction in one update, not one unit nearer; a value that rounds up
// to 1 or is not a number at all becomes 0.
TEST(World, CloudOffsetsKeepOnlyTheirFraction) {
  Weather& weather = Weather::Instance();
  weather.SetWindSpeedNow(50);
  weather.SetWindDirectionNow(Z_Vector{0, 2, 0, 0});  // along v: u moves by nothing
  const float inf = std::numeric_limits<float>::infinity();
  struct {
    float start, want;
  } cases[] = {{3.25f, 0.25f}, {-2.75f, 0.25f}, {1.0f, 0.0f},  {-1.0f, 0.0f}, {0.5f, 0.5f},
               {-1e-9f, 0.0f}, {std::nanf(""), 0.0f},  {inf, 0.0f}, {-inf, 0.0f}};
  for (const auto& c : cases) {
    World w;
    w.cloudOffsetU = c.start;
    w.UpdateCloudScroll(31);
    EXPECT_EQ(w.cloudOffsetU, c.want) << c.start;
  }
  weather.Clear();
}

int g_window;

class WorldDevice : public testing::Test {
 protected:
  void SetUp() override {
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &g_window));
    char name[] = "/tmp/vorns-state-XXXXXX";
    dir_ = mkdtemp(name);
  }
  void TearDown() override {
    Z_Rasterizer::Kill();
    fs::remove_all(dir_);
  }
  std::string dir_;
};

// The demo map with its first light only.
kit::MapDesc OneLight() {
  kit::MapDesc d = kit::DemoMap();
  d.lights.resize(1);
  return d;
}

kit::MapDesc TwoLights() {
  kit::MapDesc d = OneLight();
  kit::MapLightDesc second = d.lights[0];
  second.position = {1, 2, 3, 1};
  second.heightOffset = -1;
  kit::MapKeyDesc first;
  first.colour = 0x80FF0000;  // a, r, g, b
  first.intensity = 0.5f;
  first.range = 12;
  first.lightFlag = 7;
  first.attenuation0 = 0.25f;
  kit::MapKeyDesc later;
  later.range = 99;
  second.keys = {first, later};
  d.lights.push_back(second);
  return d;
}

TEST_F(WorldDevice, MapLightsTakeTheirFirstKey) {
  const std::vector<uint8_t> bytes = kit::BuildMap(TwoLights(), 125);
  World w;
  ASSERT_TRUE(w.LoadFromMemory(bytes.data(), bytes.size()));
  w.CreateMapLights();
  ASSERT_EQ(w.createdLights.size(), 2u);
  Z_Light* l = Z_LightManager::GetLight(w.createdLights[1]);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->type, uint32_t{Z_Light::kPoint});
  EXPECT_EQ(l->position.z, 2.0f);  // 3 + (-1)
  EXPECT_EQ(l->range, 12.0f);
  EXPECT_EQ(l->priority, 7u);
  EXPECT_FLOAT_EQ(l->diffuse.r, 0.5f);
  EXPECT_EQ(l->diffuse.g, 0.0f);
  EXPECT_FLOAT_EQ(l->diffuse.a, 128.0f / 255.0f * 0.5f);
  EXPECT_EQ(l->ambient.r, 0.0f);
  EXPECT_EQ(l->attenuation0, 0.25f);
  EXPECT_EQ(l->enabled, 1);
  const uint32_t handle = w.createdLights[1];
  w.DeleteMapLights();
  EXPECT_TRUE(w.createdLights.empty());
  EXPECT_EQ(Z_LightManager::GetLight(handle), nullptr);  // given back
}

TEST_F(WorldDevice, SavedStateRoundTripsAndDropsSurplusLights) {
  const std::vector<uint8_t> two = kit::BuildMap(TwoLights(), 125);
  World saved;
  ASSERT_TRUE(saved.LoadFromMemory(two.data(), two.size()));
  saved.CreateMapLights();
  saved.cloudOffsetU = 0.25f;
  saved.cloudSpeed = 3;
  saved.cameraBoundaryFlags = 5;
  saved.savedWindDirection = Z_Vector{0, 1, 0, 0};
  Z_ByteWriter out;
  saved.SaveState(out);
  out.WriteU8(0xAB);
  const float savedRange = Z_LightManager::GetLight(saved.createdLights[0])->range;
  saved.DeleteMapLights();

  const std::vector<uint8_t> one = kit::BuildMap(OneLight(), 125);
  World loaded;
  ASSERT_TRUE(loaded.LoadFromMemory(one.data(), one.size()));
  loaded.CreateMapLights();
  ASSERT_EQ(loaded.createdLights.size(), 1u);
  Z_LightManager::GetLight(loaded.createdLights[0])->range = 1;
  Z_ByteReader in(out.Data(), out.Size());
  World::SavedState state;
  ASSERT_TRUE(World::ParseState(in, state));
  ASSERT_EQ(state.lights.size(), 2u);
  // The second saved light was read and is dropped: the bytes go on after it.
  uint8_t next = 0;
  ASSERT_TRUE(in.ReadU8(next));
  EXPECT_EQ(next, 0xAB);
  ASSERT_TRUE(loaded.RestoreState(state));
  EXPECT_EQ(loaded.cloudOffsetU, 0.25f);
  EXPECT_EQ(loaded.cloudSpeed, 3.0f);
  EXPECT_EQ(loaded.cameraBoundaryFlags, 5);
  EXPECT_EQ(loaded.savedWindDirection.y, 1.0f);
  EXPECT_EQ(Z_LightManager::GetLight(loaded.createdLights[0])->range, savedRange);
  // A state cut short fails.
  Z_ByteReader cut(out.Data(), 10);
  EXPECT_FALSE(World::ParseState(cut, state));
  loaded.Unload();
}

TEST(World, MapDecalsArePlacedAndGivenBack) {
  GroundDecalPool& pool = GroundDecalPool::Global();
  pool.Init(1, 722, 100, nullptr, nullptr, 0);
  kit::MapDesc d = kit::DemoMap();
  d.decals.resize(1);
  kit::MapDecalDesc second = d.decals[0];
  second.angle = 90;
  d.decals.push_back(second);
  const std::vector<uint8_t> bytes = kit::BuildMap(d, 124);
  World w;
  ASSERT_TRUE(w.LoadFromMemory(bytes.data(), bytes.size()));
  w.CreateGroundDecals();
  ASSERT_EQ(w.createdDecals.size(), 2u);
  EXPECT_EQ(w.createdDecals[1], nullptr);  // the pool of one refused the second
  const Z_Decal* g = pool.GetDecal(w.createdDecals[0]);
  ASSERT_NE(g, nullptr);
  EXPECT_FLOAT_EQ(g->rotation, 45 * 0.017453292f);
  EXPECT_EQ(g->baseSize.x, 3.0f);
  EXPECT_EQ(g->lifetime, Z_Decal::kForever);
  EXPECT_EQ(pool.ActiveCount(), 1u);
  w.Unload();
  EXPECT_EQ(pool.ActiveCount(), 0u);
  pool.Free();
}

TEST(World, UnloadRestoresTheDefaultsItNames) {
  const std::vector<uint8_t> bytes = kit::BuildMap(kit::DemoMap(), 125);
  World w;
  ASSERT_TRUE(w.LoadFromMemory(bytes.data(), bytes.size()));
  w.windSpeedMax = 3;
  w.weatherFlagA = 0;
  w.cameraBoundary2[0] = 9;
  w.weatherOverlay = 4;
  w.Unload();
  const World fresh;
  EXPECT_TRUE(w.displayName.IsEmpty());
  EXPECT_TRUE(w.players.empty());
  EXPECT_EQ(w.names.GetCount(), 0u);
  EXPECT_EQ(w.windSpeedMax, 100.0f);
  EXPECT_EQ(w.weatherFlagA, 0);  // kept
  EXPECT_EQ(w.cameraBoundary2[0], 0.0f);
  EXPECT_EQ(w.weatherOverlay, 0u);
  EXPECT_EQ(w.windDirection.x, fresh.windDirection.x);
  EXPECT_EQ(w.GetPathCategory(0), nullptr);
  // A world loads again after an unload.
  ASSERT_TRUE(w.LoadFromMemory(bytes.data(), bytes.size()));
  EXPECT_NE(w.GetPathCategory(0), nullptr);
}

TEST(World, AnAttachedTerrainStaysAcrossMapsWithoutOne) {
  Z_Terrain terrain;
  World w;
  w.AttachTerrain(&terrain);
  // The camera grid follows the terrain's size: (0 / 2 + 1) x (0 / 2 + 1) for an empty one.
  kit::MapDesc d = kit::DemoMap();
  d.cameraGrid = {2.5f};
  const std::vector<uint8_t> bytes = kit::BuildMap(d, 125);
  ASSERT_TRUE(w.LoadFromMemory(bytes.data(), bytes.size())) << w.LoadFailure();
  EXPECT_EQ(w.GetTerrain(), &terrain);
  EXPECT_EQ(w.cameraGrid, std::vector<float>{2.5f});
  // Without a device of three texture stages the blended shading falls back to
  // the two-layer mode, whose clouds are on stage 1.
  EXPECT_EQ(w.terrainShadingMode, 0u);
  EXPECT_EQ(w.cloudStage, 1u);
  w.Unload();
  EXPECT_EQ(w.GetTerrain(), nullptr);
}

TEST_F(WorldDevice, TheBlendedShadingNeedsThreeTextureStages) {
  ASSERT_GE(Z_Rasterizer::GetCaps().maxSimultaneousTextures, 3u);
  Z_Terrain terrain;
  World w;
  w.SetTerrainShadingMode(2);
  EXPECT_EQ(w.terrainShadingMode, 0xFFFFFFFFu) << "nothing to shade without a terrain";
  w.AttachTerrain(&terrain);
  w.SetTerrainShadingMode(2);
  EXPECT_EQ(w.terrainShadingMode, 1u);
  EXPECT_EQ(w.cloudStage, 3u);
}

// A flat 64 x 64 terrain at height 2 with cells of 8: vertex (1, 0) is under
// water body 1, vertex (2, 0) carries 0xFFFF (dry), vertex (3, 0) water body 2
// with flag bit 1.
kit::MapDesc MapWithTerrain() {
  kit::TerrainDesc t;
  t.heights.assign(81, 2.0f);
  t.cellValues.assign(81, 0);
  t.cellValues[1] = 0x10000;
  t.cellValues[2] = 0xFFFF;
  t.cellValues[3] = 0x20002;
  kit::MapDesc d = kit::DemoMap();
  d.terrainBlock = kit::BuildTerrainBlock(t);
  d.list8 = {{1, 2, 3, 4, 5, 6, 7, 8}};
  d.cameraGrid.assign(5 * 5, 0.5f);
  return d;
}

// A terrain makes its layers' materials: the rasterizer's pools must exist.
class TerrainPoolFixture : public WorldDevice {
 protected:
  void SetUp() override {
    WorldDevice::SetUp();
    ASSERT_TRUE(TerrainPool::Init(nullptr));
    const uint32_t archives[WaterSurfaces::kArchiveCount] = {0, 0, 0};
    WaterSurfaces::Init(archives, nullptr, nullptr);
  }
  void TearDown() override {
    WaterSurfaces::Shutdown();
    TerrainPool::Clear();
    WorldDevice::TearDown();
  }
};

TEST_F(TerrainPoolFixture, TheDemoLakeIsWaterWhereItsSurfaceLiesAboveTheGround) {
  const std::vector<uint8_t> bytes = kit::BuildDemoMap();
  World w;
  ASSERT_TRUE(w.LoadFromMemory(bytes.data(), bytes.size())) << w.LoadFailure();
  ASSERT_EQ(w.waterBodies.size(), 1u);
  // The middle of the river basin, south of the ford.
  EXPECT_TRUE(w.IsWaterAt(32.2f, 20.2f));
  EXPECT_EQ(w.GetWaterBodyId(32.2f, 20.2f), 1u);
  EXPECT_TRUE(w.GetCellFlag1(32.2f, 20.2f));
  EXPECT_GT(w.GetWaterDepthAt(32.2f, 20.2f), 0.0f);
  EXPECT_FLOAT_EQ(w.GetSurfaceOrBelowGround(32.2f, 20.2f), 1.0f);
  // The island the surface leaves dry, the banks and player 0's start.
  for (const auto& dry : {std::pair{32.2f, 46.2f}, std::pair{24.2f, 20.2f}, std::pair{16.0f, 32.0f}})
    EXPECT_FALSE(w.IsWaterAt(dry.first, dry.second)) << dry.first << ", " << dry.second;
  w.Unload();
}

TEST_F(TerrainPoolFixture, CellValuesAnswerTheWaterQueries) {
  const std::vector<uint8_t> bytes = kit::BuildMap(MapWithTerrain(), 125);
  World w;
  ASSERT_TRUE(w.LoadFromMemory(bytes.data(), bytes.size())) << w.LoadFailure();
  ASSERT_NE(w.GetTerrain(), nullptr);
  EXPECT_EQ(w.list8.size(), 1u);
  EXPECT_EQ(w.list8[0][7], 8);
  EXPECT_EQ(w.cameraGrid.size(), 25u);
  WaterBody one;
  one.waterBodyId = 1;
  one.surfaceHeight = 5;
  w.AddWaterBody(one);

  EXPECT_TRUE(w.IsWaterAt(8.5f, 0.5f));
  EXPECT_EQ(w.GetWaterBodyId(8.5f, 0.5f), 1u);
  EXPECT_FLOAT_EQ(w.GetWaterDepthAt(8.5f, 0.5f), 3.0f);
  EXPECT_FLOAT_EQ(w.GetSurfaceOrBelowGround(8.5f, 0.5f), 5.0f);
  // 0xFFFF is dry.
  EXPECT_FALSE(w.IsWaterAt(16.5f, 0.5f));
  EXPECT_EQ(w.GetWaterDepthAt(16.5f, 0.5f), 0.0f);
  EXPECT_FLOAT_EQ(w.GetSurfaceOrBelowGround(16.5f, 0.5f), 1.0f);
  // Water of a body the world does not have behaves as dry land.
  EXPECT_TRUE(w.IsWaterAt(24.5f, 0.5f));
  EXPECT_TRUE(w.GetCellFlag1(24.5f, 0.5f));
  EXPECT_EQ(w.GetWaterDepthAt(24.5f, 0.5f), 0.0f);
  EXPECT_FLOAT_EQ(w.GetSurfaceOrBelowGround(24.5f, 0.5f), 1.0f);
  EXPECT_FALSE(w.GetCellFlag1(8.5f, 0.5f));

  // Margins: at most half the extent on their axis, never negative.
  w.SetCameraBoundaryLowX(40);
  w.SetCameraBoundaryHighY(-1);
  w.SetCameraBoundaryHighX(10);
  EXPECT_EQ(w.cameraBoundary[0], 32.0f);
  EXPECT_EQ(w.cameraBoundary[1], 0.0f);
  EXPECT_EQ(w.cameraBoundary[2], 10.0f);

  // A map without a terrain leaves the one the world has (and its camera grid
  // is still sized from it).
  Z_Terrain* terrain = w.GetTerrain();
  kit::MapDesc noTerrain = kit::DemoMap();
  noTerrain.cameraGrid.assign(25, 1.0f);
  const std::vector<uint8_t> flat = kit::BuildMap(noTerrain, 125);
  ASSERT_TRUE(w.LoadFromMemory(flat.data(), flat.size()));
  EXPECT_EQ(w.GetTerrain(), terrain);
  EXPECT_TRUE(w.IsWaterAt(8.5f, 0.5f));
  // Unload gives it back to the pool, which can hand it out again.
  w.Unload();
  EXPECT_EQ(w.GetTerrain(), nullptr);
  const HTERRAIN again = TerrainPool::Acquire();
  EXPECT_NE(again, 0u);
  TerrainPool::Release(again);
}

TEST_F(TerrainPoolFixture, TerrainFaultsFailTheMap) {
  // A terrain block the terrain reader refuses.
  kit::MapDesc bad = MapWithTerrain();
  bad.terrainBlock[0] = 99;  // its version
  std::vector<uint8_t> bytes = kit::BuildMap(bad, 125);
  World w;
  EXPECT_FALSE(w.LoadFromMemory(bytes.data(), bytes.size()));
  EXPECT_NE(std::string(w.LoadFailure()).find("terrain"), std::string::npos) << w.LoadFailure();
  // The camera grid is sized from the terrain: one value short fails.
  kit::MapDesc shortGrid = MapWithTerrain();
  shortGrid.cameraGrid.resize(24);
  shortGrid.timeOfDayKeys.clear();
  shortGrid.lights.clear();
  shortGrid.decals.clear();
  shortGrid.boundaries.clear();
  bytes = kit::BuildMap(shortGrid, 112);
  World g;
  EXPECT_FALSE(g.LoadFromMemory(bytes.data(), bytes.size()));
  EXPECT_EQ(g.cameraGrid.size(), 0u);
  // No terrain free in the pool.
  const HTERRAIN taken = TerrainPool::Acquire();
  bytes = kit::BuildMap(MapWithTerrain(), 125);
  World none;
  EXPECT_FALSE(none.LoadFromMemory(bytes.data(), bytes.size()));
  EXPECT_NE(std::string(none.LoadFailure()).find("no terrain is free"), std::string::npos);
  TerrainPool::Release(taken);
}

TEST_F(TerrainPoolFixture, TheDemoMapReadsWithItsTerrainAndCameraGrid) {
  const std::vector<uint8_t> bytes = kit::BuildDemoMap();
  World w;
  ASSERT_TRUE(w.LoadFromMemory(bytes.data(), bytes.size())) << w.LoadFailure();
  ASSERT_NE(w.GetTerrain(), nullptr);
  EXPECT_EQ(w.GetTerrain()->VertsX(), 129u);
  EXPECT_EQ(w.cameraGrid.size(), 65u * 65u);
  EXPECT_EQ(w.players.size(), 2u);
  EXPECT_EQ(w.skyRecord, 0);
  ASSERT_EQ(w.cameraBoundaries.size(), 1u);
  EXPECT_EQ(Text(w.Name(w.cameraBoundaries[0].name)), u"DEFAULT_CAMERA_BOUNDARY");
  // The lake, with its surface, set up to reflect the sky cube (it has no UV animation).
  ASSERT_EQ(w.waterBodies.size(), 1u);
  ASSERT_NE(w.waterBodies[0].surface, nullptr);
  EXPECT_EQ(w.waterBodies[0].drawMode, 1u);
  w.Unload();
  EXPECT_EQ(WaterSurfaces::ActiveCount(), 0u);
}


// The match map's computer players (2 and 3) each start by a base of their
// own: a fortress and two thralls near the start, the nearest ore vein and
// food deposit on its own bank, and no building within the distance at which
// the computer players' placer refuses ground near an enemy building (25).
TEST_F(TerrainPoolFixture, TheMatchMapGivesEachComputerPlayerABaseOfItsOwn) {
  const std::vector<uint8_t> bytes = kit::BuildDemoMatchMap();
  World w;
  ASSERT_TRUE(w.LoadFromMemory(bytes.data(), bytes.size())) << w.LoadFailure();
  ASSERT_EQ(w.players.size(), 4u);
  const std::vector<Z_Vector> starts = SkirmishStart::StartLocationsOf(w);
  ASSERT_EQ(starts.size(), 4u);
  auto distance = [](float ax, float ay, float bx, float by) { return std::hypot(ax - bx, ay - by); };
  for (uint32_t player = 0; player < 4; ++player) {
    SCOPED_TRACE(player);
    EXPECT_EQ(w.players[player].playerSlot, player);
    EXPECT_EQ(w.players[player].playerFlag, player >= 2 ? 1u : 0u) << "the computer players' flag";
    EXPECT_EQ(starts[player].x, kit::DemoMatchStarts()[player][0]);
    EXPECT_EQ(starts[player].y, kit::DemoMatchStarts()[player][1]);
  }
  for (const uint32_t player : {2u, 3u}) {
    SCOPED_TRACE(player);
    const Z_Vector& start = starts[player];
    const bool west = start.x < 32.0f;
    uint32_t fortresses = 0, thralls = 0;
    float nearest[2] = {1e9f, 1e9f};  // ore vein, food deposit
    bool ownBank[2] = {};
    for (const World::Placement& p : w.placements) {
      const float d = distance(p.position.x, p.position.y, start.x, start.y);
      if (p.placementKind == 1 && p.placementPlayer == player) {
        fortresses += p.placementType == 2 && d < 25.0f;
        EXPECT_EQ(p.position.x < 32.0f, west) << "a building on the other bank";
        for (const World::Placement& q : w.placements) {
          if (q.placementKind == 1 && q.placementPlayer != player && q.placementPlayer < 4) {
            EXPECT_GT(distance(p.position.x, p.position.y, q.position.x, q.position.y), 25.0f);
          }
        }
      }
      thralls += p.placementKind == 0 && p.placementPlayer == player && p.placementType == 3 && d < 25.0f;
      for (const auto& [kind, type] : {std::pair{0, 7u}, std::pair{1, 2u}})
        if (p.placementKind == 2 && p.placementType == type && d < nearest[kind]) {
          nearest[kind] = d;
          ownBank[kind] = (p.position.x < 32.0f) == west;
        }
    }
    EXPECT_EQ(fortresses, 1u);
    EXPECT_EQ(thralls, 2u);
    EXPECT_TRUE(ownBank[0]) << "the nearest ore";
    EXPECT_TRUE(ownBank[1]) << "the nearest food";
  }
}

}  // namespace
