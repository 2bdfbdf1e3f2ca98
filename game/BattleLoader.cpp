#include "game/BattleLoader.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "audio/GameAudio.h"
#include "buildings/PlayerManager.h"
#include "buildings/VisualBuildingManager.h"
#include "control/GameCamera.h"
#include "foundation/Z_Color.h"
#include "foundation/Z_ColorFloat.h"
#include "game/GameClock.h"
#include "game/BattlePathing.h"
#include "game/FogOfWar.h"
#include "game/DeferredEventQueue.h"
#include "game/GameFrame.h"
#include "game/GameGroundCoverHooks.h"
#include "game/GameSetup.h"
#include "game/Object.h"
#include "game/MapUnits.h"
#include "game/ObjectManager.h"
#include "game/VisualObjectManager.h"
#include "game/Trace.h"
#include "game/World.h"
#include "hud/Minimap.h"
#include "render/Z_MaterialManager.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "terrain/SkyDome.h"
#include "terrain/TimeOfDay.h"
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

// The sight template for the map's vertex grid and the fog of war's level.
// A map without a terrain has no grid: the fog stays down and every query
// answers as with the fog off.
bool SetUpFogOfWar(const World& world) {
  FogOfWar& fog = FogOfWar::Instance();
  if (!world.GetTerrain()) {
    fog.LevelFree();
    trace::Line("fog of war", "not set up: the map has no terrain");
    return true;
  }
  const bool ok = fog.LevelInit(world);
  trace::Line("fog of war", ok ? "set up" : "failed");
  return ok;
}

// Every player's sight at once, the fog painted, the minimap redrawn.
void FinishWorldSetUp() {
  FogOfWar& fog = FogOfWar::Instance();
  fog.InvalidateAll();
  Minimap::Refresh(true);
  fog.Update(10);
  fog.PaintTerrain();
}

// The sun's ambient light, which the fog of war paints unexplored ground in.
Z_Color SunAmbient() {
  const Z_ColorFloat c = Z_ColorFloat(TimeOfDay::GetAmbientColour()) * TimeOfDay::GetAmbientIntensity();
  return Z_Color(c.r, c.g, c.b, 1.0f);
}

// The sun from the map's time-of-day settings and keys.
void SetUpTimeOfDay(const World& world) {
  TimeOfDay::SetTerrain(world.GetTerrain());
  TimeOfDay::Start(GameClock::Instance().gameTime, world.timeOfDayColour, world.timeOfDayColourScale);
  TimeOfDay::SetSunrise(world.timeOfDaySettings[0]);
  TimeOfDay::SetSunset(world.timeOfDaySettings[1]);
  TimeOfDay::SetDayLength(world.timeOfDaySettings[2]);
  TimeOfDay::SetEnabled(world.timeOfDayEnabled != 0);
  TimeOfDay::SetFifthSetting(world.timeOfDaySettings[4]);
  TimeOfDay::CopyKeys(world.timeOfDayKeys);
  TimeOfDay::SetTime(world.timeOfDaySettings[3]);
  FogOfWar::SetAmbientColourSource(&SunAmbient);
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

// The map's placed objects, in placement order: the variant and random-object
// draws this makes are the first of the map-object generator.
void CreatePlacedThings(const World& world) {
  ObjectManager& objects = ObjectManager::Instance();
  objects.CreateMapObjects(world);
  MapUnits::Create(world);
  uint32_t modelled = 0;
  for (auto* n = objects.ActiveList().Head(); n; n = n->next) modelled += n->value->IsModelCreated() ? 1 : 0;
  char text[64];
  std::snprintf(text, sizeof text, "%u created, %u with models", objects.ActiveCount(), modelled);
  trace::Line("map objects", text);
}

// The building visuals' shared overlay material (entry 16 of the materials
// archive) with the world's weather overlay as its texture, which the
// terrain-overlay ground decals borrow. Until the building visuals exist the
// loader sets it up before the map's decals are placed. The plain copy shares
// the archive entry's textures, so the entry is held as long as the copy.
constexpr uint32_t kOverlayMaterialEntry = 16;
HZMATERIAL g_overlayEntry = 0;

void SetUpDecalOverlay(const World& world) {
  BattleLoader::ReleaseDecalOverlay();
  g_overlayEntry = Z_MaterialManager::GetIndexedMaterial(kOverlayMaterialEntry);
  const HZMATERIAL copy = g_overlayEntry ? Z_MaterialManager::CreateCopy(g_overlayEntry) : 0;
  VisualBuildingManager::SetOverlay(copy, world.weatherOverlay);
}

}  // namespace

void BattleLoader::ReleaseDecalOverlay() {
  if (const HZMATERIAL copy = VisualBuildingManager::OverlayMaterial()) Z_MaterialManager::DeleteMaterial(copy);
  VisualBuildingManager::SetOverlay(0, 0);
  if (g_overlayEntry) Z_MaterialManager::ReleaseIndexedMaterial(g_overlayEntry);
  g_overlayEntry = 0;
}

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

// The front end's music sinks to half while the map loads, then stops; the load
// waits until it has (bounded: a stalled stream must not hold the load).
static void FadeOutMenuMusic() {
  GameAudio::SetMusicVolume(0.5f, 5.0f);
  GameAudio::StopMusic(1.5f);
  for (int i = 0; i < 100 && GameAudio::IsMusicPlaying(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool BattleLoader::LoadBattle() {
  FadeOutMenuMusic();
  GameSetup& setup = GameSetup::Instance();
  SynchronisedRandoms::Seed(setup.seed);
  DeferredEventQueue::Instance().Reset();
  World& world = World::Battle();
  if (!world.Load(setup.mapPath)) {
    trace::Line("map failed:", world.LoadFailure());
    return false;
  }
  GameAudio::StartMapSounds();
  if (!BattlePathing::Build(world)) return false;
  SizeSpatialIndexesForMap(world);
  world.CreateMapLights();
  SetUpDecalOverlay(world);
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
  SetUpTimeOfDay(world);
  if (!SetUpFogOfWar(world)) return false;
  CreatePlacedThings(world);
  SetUpGameCamera(world);
  if (!SetUpWeatherAndSky(world)) return false;
  FinishWorldSetUp();
  GameAudio::EnableAllMapSounds(true, 3.0f);
  // The first view shows the map as it stands, without fading in.
  VisualObjectManager::Instance().ShowAll();
  return true;
}
