// The world object: where maps are looked up, its queries and per-frame
// operations without a terrain, map lights and their saved state, map decals
// and what Unload restores.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/Z_Archive.h"
#include "foundation/Z_File.h"
#include "foundation/Z_String.h"
#include "game/GroundDecalPool.h"
#include "game/Weather.h"
#include "game/World.h"
#include "platform/BaseFolder.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Light.h"
#include "render/Z_LightManager.h"
#include "render/Z_Rasterizer.h"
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

}  // namespace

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

namespace {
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

kit::MapDesc TwoLights() {
  kit::MapDesc d = kit::DemoMap();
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
}  // namespace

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
  const Z_String path((dir_ + "/world.sav").c_str());
  {
    Z_File f;
    ASSERT_TRUE(f.Create(path));
    ASSERT_TRUE(saved.SaveState(f));
    const uint8_t end = 0xAB;
    ASSERT_TRUE(f.Write(&end, 1, 1));
  }
  const float savedRange = Z_LightManager::GetLight(saved.createdLights[0])->range;
  saved.DeleteMapLights();

  const std::vector<uint8_t> one = kit::BuildMap(kit::DemoMap(), 125);
  World loaded;
  ASSERT_TRUE(loaded.LoadFromMemory(one.data(), one.size()));
  loaded.CreateMapLights();
  ASSERT_EQ(loaded.createdLights.size(), 1u);
  Z_LightManager::GetLight(loaded.createdLights[0])->range = 1;
  Z_File f;
  ASSERT_TRUE(f.Open(path));
  ASSERT_TRUE(loaded.LoadState(f));
  EXPECT_EQ(loaded.cloudOffsetU, 0.25f);
  EXPECT_EQ(loaded.cloudSpeed, 3.0f);
  EXPECT_EQ(loaded.cameraBoundaryFlags, 5);
  EXPECT_EQ(loaded.savedWindDirection.y, 1.0f);
  EXPECT_EQ(Z_LightManager::GetLight(loaded.createdLights[0])->range, savedRange);
  // The second saved light was read and dropped: the file goes on after it.
  uint8_t next = 0;
  ASSERT_TRUE(f.Read(&next, 1, 1));
  EXPECT_EQ(next, 0xAB);
  // A state cut short fails.
  f.Close();
  {
    Z_File cut;
    ASSERT_TRUE(cut.Create(path));
    const uint8_t few[10] = {};
    ASSERT_TRUE(cut.Write(few, 10, 1));
  }
  ASSERT_TRUE(f.Open(path));
  EXPECT_FALSE(loaded.LoadState(f));
  loaded.Unload();
}

TEST(World, MapDecalsArePlacedAndGivenBack) {
  GroundDecalPool& pool = GroundDecalPool::Global();
  pool.Init(1);
  kit::MapDesc d = kit::DemoMap();
  kit::MapDecalDesc second = d.decals[0];
  second.angle = 90;
  d.decals.push_back(second);
  const std::vector<uint8_t> bytes = kit::BuildMap(d, 124);
  World w;
  ASSERT_TRUE(w.LoadFromMemory(bytes.data(), bytes.size()));
  w.CreateGroundDecals();
  ASSERT_EQ(w.createdDecals.size(), 2u);
  EXPECT_EQ(w.createdDecals[1], 0u);  // the pool of one refused the second
  const GroundDecal* g = pool.GetDecal(w.createdDecals[0]);
  ASSERT_NE(g, nullptr);
  EXPECT_FLOAT_EQ(g->rotation, 45 * 0.017453292f);
  EXPECT_EQ(g->baseSizeX, 3.0f);
  EXPECT_EQ(g->lifetime, -1);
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
