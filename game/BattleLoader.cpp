#include "game/BattleLoader.h"

#include <cstdio>

#include "buildings/PlayerManager.h"
#include "control/GameCamera.h"
#include "game/GameClock.h"
#include "game/BattlePathing.h"
#include "game/GameFrame.h"
#include "game/GameGroundCoverHooks.h"
#include "game/GameSetup.h"
#include "game/Trace.h"
#include "game/World.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "terrain/SkyDome.h"
#include "terrain/SkyOperations.h"
#include "terrain/Weather.h"
#include "terrain/Z_Terrain.h"

std::atomic<uint8_t> BattleLoader::loading{0};

namespace {

void MapExtent(const World& world, float& width, float& height) {
  const Z_Terrain* terrain = world.GetTerrain();
  width = terrain ? terrain->Width() : 0.0f;
  height = terrain ? terrain->Depth() : 0.0f;
}

// Both visibility cullers and the thirteen footprint indexes cover the map's
// terrain. A map without one has no extent: they stay empty, so adds are
// ignored and queries find nothing.
void SizeSpatialIndexesForMap(const World& world) {
  float width, height;
  MapExtent(world, width, height);
  GameFrame::culledFrames = 0;
  char text[64];
  if (SpatialIndexes::SizeForMap(width, height)) std::snprintf(text, sizeof text, "sized %g x %g", width, height);
  else std::snprintf(text, sizeof text, "not set up: the map has no extent");
  trace::Line("cullers and indexes", text);
}

// The game camera looks at the middle of the map over the map's camera grid.
void SetUpGameCamera(const World& world) {
  float width, height;
  MapExtent(world, width, height);
  const Z_Terrain* terrain = world.GetTerrain();
  const bool grid = terrain && !world.cameraGrid.empty();
  GameCamera::Instance().Setup(world.cameraGrid.data(), world.cameraGrid.size(), grid ? terrain->VertsX() / 2 + 1 : 0,
                               grid ? terrain->VertsY() / 2 + 1 : 0, width, height, world.cameraBoundary);
}

uint32_t FrameGameTime() { return GameClock::Instance().renderTime.current; }

// A record index of -1 (all bits set) means none.
int32_t RecordIndex(uint32_t index) { return static_cast<int32_t>(index); }

// The map's weather, drawn from the weather's own synchronised generator. The
// game clock starts the battle at 0, which is when the weather starts.
void SetUpWeather(World& world) {
  Weather& weather = Weather::Instance();
  weather.SetRandom(&SynchronisedRandoms::Purpose<SynchronisedRandoms::kWeather>());
  Weather::LevelSettings level;
  level.humidityMin = world.humidityMin;
  level.humidityMax = world.humidityMax;
  level.humidityStart = world.humidityStart;
  level.windMin = world.windSpeedMin;
  level.windMax = world.windSpeedMax;
  level.windStart = world.windSpeedStart;
  level.windDirection = world.windDirection;
  level.directionSpread = world.windDirectionSpread;
  level.weatherRecord = RecordIndex(world.weatherRecord);
  level.windRecord = RecordIndex(world.windRecord);
  weather.SetUp(4, level, 0);
  char text[192];
  std::snprintf(text, sizeof text, "humidity %g..%g from %g, wind %g..%g from %g, overlay %s", world.humidityMin,
                world.humidityMax, world.humidityStart, world.windSpeedMin, world.windSpeedMax, world.windSpeedStart,
                weather.Overlay().GetTexture() ? "made" : "not made");
  trace::Line("weather", text);
}

// The weather and then the sky the map's settings and its sky record choose.
bool SetUpWeatherAndSky(World& world) {
  SetUpWeather(world);
  SkyDome::SetClock(&FrameGameTime);
  SkySettings sky;
  sky.useSkyBox = world.useSkyBox != 0;
  sky.colour = world.skyColour;
  sky.wrapU = world.skyTextureWrap[0];
  sky.wrapV = world.skyTextureWrap[1];
  sky.record = world.skyRecord;
  const bool ok = SetUpSky(sky);
  trace::Line("sky", !ok ? "dome not created" : sky.record == -1 ? "default dome" : sky.useSkyBox ? "box" : "dome");
  // A fresh level: the map's humidity limits and start value (a saved game
  // will restore the weather's own state instead).
  Weather& weather = Weather::Instance();
  weather.SetMinHumidity(world.humidityMin);
  weather.SetMaxHumidity(world.humidityMax);
  weather.SetHumidity(world.humidityStart);
  world.SetWeatherOverlay(weather.Overlay().GetTexture());
  GameGroundCoverHooks::SetUpForLevel(world);
  return true;
}

}  // namespace

bool BattleLoader::Start(Kind k) {
  kind = k;
  result.store(0);
  loading.store(1);
  if (callback_ == 0) callback_ = worker.AddCallback(&BattleLoader::LoadTick, this, nullptr);
  return worker.Start(false, 0);
}

void BattleLoader::Stop() { worker.Stop(); }

void BattleLoader::LoadTick(void* self, void*) {
  BattleLoader* loader = static_cast<BattleLoader*>(self);
  if (!loading.load()) return;
  bool ok = loader->kind == Kind::MainMenu ? true : LoadBattle();
  loader->result.store(ok ? 1 : 0);
  loading.store(0);
}

bool BattleLoader::LoadBattle() {
  GameSetup& setup = GameSetup::Instance();
  SynchronisedRandoms::Seed(setup.seed);
  World& world = World::Battle();
  if (!world.Load(setup.mapPath)) {
    trace::Line("map failed:", world.LoadFailure());
    return false;
  }
  if (!BattlePathing::Build(world)) return false;
  SizeSpatialIndexesForMap(world);
  world.CreateMapLights();
  world.CreateGroundDecals();
  PlayerManager::Reset();
  for (int i = 0; i < GameSetup::kSlotCount; ++i) {
    const GameSetup::Slot& slot = setup.slots[i];
    if (slot.kind != 1 && slot.kind != 3) continue;
    PlayerRecord& p = PlayerManager::players[i];
    p.exists = 1;
    p.active = 1;
    p.computer = slot.kind == 1;
    p.team = slot.team == 0 ? -1 : static_cast<int32_t>(slot.team);
  }
  SetUpGameCamera(world);
  return SetUpWeatherAndSky(world);
}
