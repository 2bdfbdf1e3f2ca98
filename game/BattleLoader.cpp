#include "game/BattleLoader.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "audio/GameAudio.h"
#include "buildings/ConstructionRules.h"
#include "buildings/BuildingCommandTable.h"
#include "units/BuildMenuTable.h"
#include "buildings/PlayerManager.h"
#include "buildings/VisualBuildingManager.h"
#include "control/GameCamera.h"
#include "control/GameMouse.h"
#include "control/Z_Input.h"
#include "control/ScriptCamera.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "effects/EffectManager.h"
#include "effects/ToolScriptExecutor.h"
#include "foundation/CpuInfo.h"
#include "foundation/Z_Color.h"
#include "foundation/Z_ColorFloat.h"
#include "foundation/Z_TextTable.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/GameOptionTexts.h"
#include "frontend/ScreenManager.h"
#include "control/InputContextStack.h"
#include "game/Application.h"
#include "game/ChatHooks.h"
#include "game/CinematicHooks.h"
#include "game/FileMessages.h"
#include "game/GameComputerPlayers.h"
#include "game/SavedGameHooks.h"
#include "control/SelectionManager.h"
#include "game/GameMouseServices.h"
#include "game/GameCorruptionServices.h"
#include "game/BattlePathing.h"
#include "game/DeferredEventQueue.h"
#include "powers/GrowingMagicRadiusManager.h"
#include "powers/GlobalSpellManager.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "game/SavedInterfaceBlock.h"
#include "game/GameFrame.h"
#include "game/GameGroundCoverHooks.h"
#include "game/GameIdleServices.h"
#include "game/GameSettings.h"
#include "game/GameSetup.h"
#include "game/Object.h"
#include "game/MapBuildings.h"
#include "game/MapUnits.h"
#include "game/GameUnitModels.h"
#include "pathing/DynamicObstacleManager.h"
#include "game/GameUnitView.h"
#include "game/GamePowerServices.h"
#include "game/ObjectManager.h"
#include "game/InputHooks.h"
#include "game/ProfileHooks.h"
#include "game/SkirmishStart.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "game/StartUp.h"
#include "game/Trace.h"
#include "game/VisualObjectManager.h"
#include "game/WalkableObjects.h"
#include "game/World.h"
#include "render/Z_LightManager.h"
#include "hud/InGameInterface.h"
#include "hud/MainHud.h"
#include "hud/LoadingScreen.h"
#include "hud/Minimap.h"
#include "net/MultiplayerSession.h"
#include "net/Z_Session.h"
#include "render/Z_MaterialManager.h"
#include "save/SaveGame.h"
#include "save/SaveGameBlocks.h"
#include "game/GroundDecalPool.h"
#include "game/LevelCameraPaths.h"
#include "game/ReplayHooks.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "terrain/SkyDome.h"
#include "terrain/SkyOperations.h"
#include "terrain/TimeOfDay.h"
#include "terrain/WaterSurfaces.h"
#include "terrain/Weather.h"
#include "terrain/Z_Terrain.h"
#include "ui/ClockWipeManager.h"
#include "units/Unit.h"
#include "units/UnitGeneratorPool.h"
#include "units/UnitManager.h"
#include "units/UnitOrderPool.h"
#include "units/UnitSuborderPool.h"
#include "powers/BattleGearManager.h"
#include "script/CameraPathList.h"
#include "script/LevelScriptData.h"
#include "control/CameraPath.h"
#include "script/ScriptManager.h"

std::atomic<uint8_t> BattleLoader::menuLevel{0};
std::atomic<uint8_t> BattleLoader::loading{0};
std::atomic<float>& BattleLoader::progress = LoadingProgress;
std::atomic<int32_t> BattleLoader::loadingInProgress{0};
std::atomic<const char16_t*> BattleLoader::fatalMessage{nullptr};
std::atomic<uint8_t> BattleLoader::scriptSetupPending{0};

namespace {
std::atomic<bool (*)()> g_mainThreadCall{nullptr};
std::atomic<uint8_t> g_mainThreadResult{0};
}  // namespace

bool BattleLoader::RunOnMainThread(bool (*call)()) {
  g_mainThreadResult.store(0);
  g_mainThreadCall.store(call);
  if (!WaitUntil([] { return g_mainThreadCall.load() == nullptr; })) {
    // Given up: the call stays unrun.
    bool (*expected)() = call;
    g_mainThreadCall.compare_exchange_strong(expected, nullptr);
    return false;
  }
  return g_mainThreadResult.load() != 0;
}

void BattleLoader::RunMainThreadCall() {
  bool (*call)() = g_mainThreadCall.load();
  if (!call) return;
  g_mainThreadResult.store(call() ? 1 : 0);
  g_mainThreadCall.store(nullptr);
}
Z_TextTable* BattleLoader::textTables[2] = {nullptr, nullptr};
const char* BattleLoader::injectedFailure = nullptr;

namespace {

bool Answered() { return true; }

void MapExtent(const World& world, float& width, float& height) {
  const Z_Terrain* terrain = world.GetTerrain();
  width = terrain ? terrain->Width() : 0.0f;
  height = terrain ? terrain->Depth() : 0.0f;
}

// The game camera looks at the middle of the map over the map's camera grid,
// inside the map's default camera boundary (the section's margins without one).
void SetUpGameCamera(World& world) {
  for (const World::CameraBoundaryRecord& b : world.cameraBoundaries)
    if (world.Name(b.name).Equals(Z_String(u"DEFAULT_CAMERA_BOUNDARY"))) {
      world.SetCameraBoundaryLowX(b.margins[0]);
      world.SetCameraBoundaryHighY(b.margins[1]);
      world.SetCameraBoundaryHighX(b.margins[2]);
      world.SetCameraBoundaryLowY(b.margins[3]);
      break;
    }
  GameCameraLevel level;
  MapExtent(world, level.worldWidth, level.worldHeight);
  const Z_Terrain* terrain = world.GetTerrain();
  level.hasTerrain = terrain != nullptr;
  if (terrain && !world.cameraGrid.empty()) {
    level.heightGrid = world.cameraGrid.data();
    level.heightGridCount = world.cameraGrid.size();
    level.heightGridWidth = int32_t(terrain->VertsX() / 2 + 1);
    level.heightGridHeight = int32_t(terrain->VertsY() / 2 + 1);
    level.terrainCellSize = terrain->CellSize();
  }
  for (int i = 0; i < 4; ++i) level.boundary[i] = world.cameraBoundary[i];
  GameCamera& camera = GameCamera::Instance();
  camera.Reset();
  camera.InitLevel(level);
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
  // The sun's shade lightens towards the fog's colour where the fog of war
  // darkens the ground.
  TimeOfDay::FogSource fog;
  fog.enabled = [] { return FogOfWar::Instance().IsSetUp() && FogOfWar::Instance().IsEnabled(); };
  fog.brightnessAt = [](float x, float y) { return FogOfWar::Instance().GetBrightnessAt(x, y); };
  fog.colour = [] { return FogOfWar::Instance().GetFogColour(); };
  TimeOfDay::SetFogSource(fog);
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

bool (*BattleLoader::soundBanksLoaded)() = &Answered;
bool (*BattleLoader::loadingScreenFaded)() = &LoadingScreen::Faded;


namespace {

// The named step a load is at: traced, and failed on request for tests.
bool Step(const char* name) {
  trace::Line("load step", name);
  const char* injected = BattleLoader::injectedFailure;
  if (injected && *injected && std::strcmp(injected, name) == 0) {
    trace::Line("load step failed:", name);
    return false;
  }
  return true;
}

}  // namespace

void BattleLoader::TracePools(const char* when) {
  if (!trace::Enabled()) return;
  char text[192];
  std::snprintf(text, sizeof text, "%s: objects %u visuals %u decals %u water %u materials %u units %u orders %u %u",
                when, ObjectManager::Instance().FreeCount(), VisualObjectManager::Instance().FreeCount(),
                GroundDecalPool::Global().Count(), WaterSurfaces::ActiveCount(),
                Z_MaterialManager::Instance().ActiveCount(), UnitManager::FreeUnits().Count(), UnitOrderPool::UsedCount(),
                UnitSuborderPool::UsedCount());
  trace::Line("pools", text);
}

namespace {

// Which blocks of the saved game being loaded restored their subsystems; a
// block without a loader leaves its subsystem to the fresh level's set-up.
bool g_restored[SaveGameBlocks::kCount] = {};
// Which blocks' steps the load has reached.
bool g_read[SaveGameBlocks::kCount] = {};

// The saved-game point of a block: reads it when a saved game loads. False
// when the block cannot be read, which fails the load.
bool ReadBlock(uint32_t block) {
  if (block < SaveGameBlocks::kCount) g_restored[block] = false, g_read[block] = true;
  if (!SaveGame::IsLoading()) return true;
  bool restored = false;
  if (!SaveGame::ReadSavedBlock(block, restored)) {
    char text[48];
    std::snprintf(text, sizeof text, "block %u failed", block);
    trace::Line("saved game", text);
    // The battle it replaced is gone: the front end comes, with the message
    // and the reason the loader named.
    FileMessages::Show(FileMessages::kLoadFailed, SavedGameHooks::LoadingPath(), FileMessages::kDamaged,
                       SaveGame::LastLoadFailure());
    return false;
  }
  if (block < SaveGameBlocks::kCount) g_restored[block] = restored;
  return true;
}

// Whether the subsystem of a block is built as for a new level. Before the
// block's own step the parse walk answers: a block it read will be restored.
bool FreshLevel(uint32_t block) {
  if (block >= SaveGameBlocks::kCount) return true;
  if (g_read[block]) return !g_restored[block];
  uint64_t start = 0, end = 0;
  return !(SaveGame::IsLoading() && SaveGameBlocks::Range(block, start, end));
}

bool MultiplayerGame() { return GameSettings::Instance().gameType >= 3; }

}  // namespace

void BattleLoader::ReleaseDecalOverlay() {
  if (const HZMATERIAL copy = VisualBuildingManager::OverlayMaterial()) Z_MaterialManager::DeleteMaterial(copy);
  VisualBuildingManager::SetOverlay(0, 0);
  if (g_overlayEntry) Z_MaterialManager::ReleaseIndexedMaterial(g_overlayEntry);
  g_overlayEntry = 0;
}

void BattleLoader::ReleaseTextTables() {
  for (Z_TextTable*& table : textTables) {
    if (table) Z_TextTable::Release(table);
    table = nullptr;
  }
}

bool BattleLoader::Start(Kind k) {
  kind = k;
  result.store(0);
  progress.store(0.0f);
  fatalMessage.store(nullptr);
  const char* injected = std::getenv("VORNS_FAIL_LOAD_STEP");
  if (injected && *injected) injectedFailure = injected;
  if (k == Kind::Battle) {
    for (bool& read : g_read) read = false;
    // What the main thread keeps using during the loading frames is changed
    // here, before the worker runs: user control goes off, and the render time
    // (which the loading frames advance) starts again from zero, unfrozen.
    InGameInterface::inputEnabled = 0;
    GameClock::Instance().renderTime.Init();
    TracePools("before the load");
  }
  loading.store(1);
  // The worker drops its callbacks when it stops: every load registers again.
  callback_ = worker.AddCallback(&BattleLoader::LoadBattleTick, this, nullptr);
  return worker.Start(false, 0);
}

void BattleLoader::Stop() {
  worker.Stop();
  callback_ = 0;
}

void BattleLoader::LoadBattleTick(void* self, void*) {
  BattleLoader* loader = static_cast<BattleLoader*>(self);
  if (!loading.load()) return;
  menuLevel.store(loader->kind == Kind::MainMenu ? 1 : 0);
  const bool ok = LoadBattle();
  // A saved game whose load failed lets its file go.
  if (!ok && SaveGame::IsLoading()) SaveGame::CloseSavedGame();
  // The result first: the main thread reads it once it sees the flag clear. A
  // failed load is taken down by the loading frame, on the main thread.
  loader->result.store(ok ? 1 : 0);
  loading.store(0);
}

void BattleLoader::SetProgress(float value) {
  progress.store(value);
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", value);
  trace::Line("load progress", text);
}

bool BattleLoader::Fatal(const char16_t* message) {
  fatalMessage.store(message);
  loadingInProgress.store(0);
  return false;
}

bool BattleLoader::WaitUntil(bool (*done)()) {
  while (!done()) {
    if (Application::Instance().state.load() == kStateQuit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

void BattleLoader::SeedSynchronisedRandoms() {
  // The thirteen purpose generators and the general one: fourteen in all,
  // among them the render contexts' game generator.
  SynchronisedRandoms::Seed(GameSetup::Instance().seed);
}

void BattleLoader::SizeSpatialIndexesForMap() {
  float width, height;
  MapExtent(World::Battle(), width, height);
  GameFrame::culledFrames = 0;
  char text[64];
  if (SpatialIndexes::SizeForMap(width, height)) std::snprintf(text, sizeof text, "sized %g x %g", width, height);
  else std::snprintf(text, sizeof text, "not set up: the map has no extent");
  trace::Line("cullers and indexes", text);
}

bool BattleLoader::LoadMapStep() {
  if (!Step("LoadMapStep")) return false;
  World& world = World::Battle();
  // The setup's map path is a bare file name, looked up in the map folders.
  if (!world.Load(GameSetup::Instance().mapPath)) {
    trace::Line("map failed:", world.LoadFailure());
    return false;
  }
  SetProgress(0.15f);
  SizeSpatialIndexesForMap();
  if (Z_Terrain* terrain = world.GetTerrain()) terrain->ApplyShade();
  SetProgress(0.18f);
  GameAudio::StartMapSounds();
  // The sun and the map's lights take the handles a fresh process gives
  // them, whatever battles ran here before: a battle loaded where it was
  // saved then holds its lights where the saved one did.
  Z_LightManager::SortFree();
  SetUpTimeOfDay(world);
  world.CreateMapLights();
  SetUpDecalOverlay(world);
  world.CreateGroundDecals();
  // The corrupted-ground grid over the map's terrain; a map without one has
  // no corruption.
  if (!CreateCorruptionForWorld(world, GameSetup::Instance().seed)) trace::Line("corruption:", "no grid");
  SetProgress(0.2f);
  return true;
}

bool BattleLoader::RegisterLevelScriptObjects() {
  if (!Step("RegisterLevelScriptObjects")) return false;
  World& world = World::Battle();
  // The script objects by kind, each name looked up in the level's table.
  std::vector<LevelScriptObject> objects(world.scriptMarkers.size());
  for (size_t i = 0; i < objects.size(); ++i) {
    const World::ScriptMarker& m = world.scriptMarkers[i];
    LevelScriptObject& o = objects[i];
    o.kind = m.markerKind;
    o.name = world.Name(m.name);
    std::memcpy(o.position, m.markerShape, sizeof o.position);
    o.propertyCount = m.markerParamCount;
    for (size_t p = 0; p < 5; ++p) o.properties[p] = {m.params[p].paramKind, m.params[p].paramA, m.params[p].paramB};
  }
  LevelScriptData::Instance().Fill(objects);
  ScriptManager::FillMapWaypoints();
  std::vector<LevelCameraWaypoint> waypoints(world.cameraWaypoints.size());
  for (size_t i = 0; i < waypoints.size(); ++i)
    waypoints[i] = {world.cameraWaypoints[i].waypointPosition, world.cameraWaypoints[i].waypointTarget,
                    world.Name(world.cameraWaypoints[i].name)};
  ScriptManager::FillCameraWaypoints(waypoints);
  // The level's camera paths, for the scripts to fly by name.
  std::vector<CameraPath> paths;
  for (const std::unique_ptr<World::CameraPath>& record : world.cameraPaths) {
    paths.emplace_back();
    if (!record || !LevelCameraPaths::Build(world, *record, paths.back())) paths.pop_back();
  }
  ScriptManager::FillCameraPaths(paths);
  std::vector<LevelCameraBoundary> boundaries(world.cameraBoundaries.size());
  for (size_t i = 0; i < boundaries.size(); ++i) {
    const World::CameraBoundaryRecord& b = world.cameraBoundaries[i];
    std::memcpy(boundaries[i].edges, b.margins, sizeof b.margins);
    boundaries[i].mask = b.minimap;
    boundaries[i].name = world.Name(b.name);
  }
  ScriptManager::FillCameraBoundaries(boundaries);
  char text[128];
  std::snprintf(text, sizeof text, "%u map waypoints, %u camera waypoints, %u paths, %u boundaries (active %d)",
                ScriptManager::MapWaypointCount(), ScriptManager::CameraWaypointCount(),
                CameraPathList::Instance().Count(), ScriptManager::CameraBoundaryCount(),
                ScriptManager::ActiveCameraBoundary());
  trace::Line("script places", text);
  return true;
}

bool BattleLoader::SetUpPathing() {
  if (!Step("SetUpPathing")) return false;
  return BattlePathing::Build(World::Battle()) && ReadBlock(4);
}

namespace {

// One line per player: name, side, team, start position and stocks.
void TracePlayers() {
  if (!trace::Enabled()) return;
  for (auto* n = PlayerManager::activeList.Head(); n; n = n->next) {
    const Player& p = *n->value;
    char text[192];
    std::snprintf(text, sizeof text, "%d \"%s\" side %d team %d start %.1f %.1f food %u ore %u power %u", p.index,
                  p.name.GetNarrow(), p.side, p.team, double(p.startPosition.x), double(p.startPosition.y), p.food,
                  p.ore, p.powerUnits);
    trace::Line("player", text);
  }
}

}  // namespace

bool BattleLoader::SetUpPlayers() {
  if (!Step("SetUpPlayers")) return false;
  GameSetup& setup = GameSetup::Instance();
  World& world = World::Battle();
  const uint32_t gameType = GameSettings::Instance().gameType;
  const bool replay = MultiplayerSession::gameMode == 2;
  PlayerCreation creation;
  SkirmishStart::FillPlayerCreation(setup, world, gameType, replay, creation);
  PlayerManager::CreatePlayers(creation);
  // Construction: costs on, instant build off, each computer player's difficulty.
  ConstructionRules::Reset();
  for (int32_t i = 0; i < ConstructionRules::kPlayerCount; ++i)
    if (PlayerManager::IsComputerPlayer(i)) ConstructionRules::SetDifficulty(i, setup.slots[i].computerDifficulty);
  const int32_t local = Z_Session::Instance().GetLocalPlayerId();
  PlayerManager::SetLocalPlayerIndex(local == -1 && replay ? 0 : local < 0 ? 0 : local);
  if (!ReadBlock(5)) return false;
  if (!FreshLevel(5)) {
    // The saved players stand where they stood: the map's list is let go.
    world.players.clear();
    TracePlayers();
    return true;
  }
  const bool placed = SkirmishStart::AssignStartLocations(setup, world, gameType, replay);
  world.players.clear();
  if (!placed) {
    trace::Line("players", "more players than the map has start locations");
    return false;
  }
  if (MultiplayerGame() || gameType == 2) {
    if (!SkirmishStart::PlayersFit(setup, world.playerCount)) {
      trace::Line("players", "more players than the map allows");
      return false;
    }
    SkirmishStart::ResolveSlots(setup, SynchronisedRandoms::General());
  }
  // A campaign mission starts with what the profile carried out of the last one.
  if (FreshLevel(5) && gameType == 0)
    if (const PlayerProfile* profile = ProfileManager::GetCurrentProfile()) {
      Z_BitArray carried;
      profile->GetCarriedBits(carried);
      PlayerManager::ApplyProfileToPlayer(carried, 0);
    }
  TracePlayers();
  return true;
}

bool BattleLoader::SetUpFogOfWar() {
  if (!Step("SetUpFogOfWar")) return false;
  World& world = World::Battle();
  FogOfWar& fog = FogOfWar::Instance();
  if (!world.GetTerrain()) {
    // No terrain, no grid: the fog stays down and every query answers as
    // with the fog off.
    fog.LevelFree();
    trace::Line("fog of war", "not set up: the map has no terrain");
    return ReadBlock(10);
  }
  const bool ok = fog.LevelInit(world);
  trace::Line("fog of war", ok ? "set up" : "failed");
  return ok && ReadBlock(10);
}

bool BattleLoader::CreatePlacedThings() {
  if (!Step("CreatePlacedThings")) return false;
  // The buildings' shared look: render states, gather models and markers.
  VisualBuildingManager::CreateRenderStates();
  VisualBuildingManager::InitGatherModels(GameClock::Instance().gameTime);
  VisualBuildingManager::InitSelectionMarkers(GameClock::Instance().gameTime);
  // The map's placed objects, in placement order: the variant and
  // random-object draws this makes are the first of the map-object generator.
  ObjectManager& objects = ObjectManager::Instance();
  if (!ReadBlock(11)) return false;
  if (FreshLevel(11)) objects.CreateMapObjects(World::Battle());
  // Most objects' models leave their meshes out (only their visuals draw).
  uint32_t modelled = 0, meshless = 0;
  for (auto* n = objects.ActiveList().Head(); n; n = n->next)
    if (n->value->IsModelCreated()) {
      ++modelled;
      meshless += n->value->GetModelInstance()->GetMeshCount() == 0 ? 1 : 0;
    }
  char text[96];
  std::snprintf(text, sizeof text, "%u created, %u with models, %u without meshes", objects.ActiveCount(), modelled,
                meshless);
  trace::Line("map objects", text);
  // Objects with walkable meshes become surfaces, joined to the region maps.
  WalkableObjects::BuildSurfaces(objects);
  WalkableObjects::ConnectSurfaces();
  // The metaregion links of the roadblocks and of the surfaces just joined.
  BattlePathing::TraceConnectivity();
  SetProgress(0.46f);
  // Whether level buildings get their linked objects is a rule of the battle
  // type the setup chose, not of how the game is played (missions, skirmish,
  // networked), which is the game settings' word.
  // The level's buildings come with block 13, not with the objects.
  if (FreshLevel(13)) MapBuildings::CreateLevelBuildings(World::Battle(), GameSetup::Instance().gameType);
  BattlePathing::TraceObstacles();
  SetProgress(0.47f);
  GameUnitView::ReleaseModels();
  GameUnitView::InitMoveQueueModels(GameClock::Instance().gameTime);
  // Scripts set up generators from here on; a saved game's are read into the fresh pool.
  if (FreshLevel(6)) UnitGeneratorPool::Init();
  // The level's creature areas first: a saved game's units block puts its
  // own in their place (a file without them keeps these).
  LoadCreatureAreas(World::Battle());
  if (!ReadBlock(12)) return false;
  // Restored objects' work slots name their units by handle until now.
  if (!FreshLevel(11)) objects.ResolveSavedOccupants(!FreshLevel(12));
  if (FreshLevel(12)) {
    // A campaign mission's placed heroes take the veterancy the profile carried.
    const bool campaign = GameSettings::Instance().gameType == 0;
    MapUnits::Create(World::Battle(), campaign ? ProfileManager::GetCurrentProfile() : nullptr);
    PopulateCreatureAreas();
  } else {
    UnitManager::RestoreCreatureAreas();
  }
  SetProgress(0.52f);
  if (!ReadBlock(13)) return false;
  if (!FreshLevel(11)) objects.ResolveSavedBuildings(!FreshLevel(13));
  SetProgress(0.53f);
  // The script manager's four level steps and the effects' level set-up.
  SetProgress(0.54f);
  SetProgress(0.55f);
  SetProgress(0.56f);
  SetProgress(0.57f);
  LoadEffectPlacements(World::Battle());
  SetProgress(0.58f);
  SetProgress(0.5f);
  SetProgress(0.59f);
  return true;
}

// The map's placed effects go to the effects manager, which keeps them for the
// time of day to switch; the map's own list is then freed. A record's
// parameter is the first float after its position, its night type the word
// after its day type.
void BattleLoader::LoadEffectPlacements(World& world) {
  std::vector<EffectManager::PlacementRecord> records;
  records.reserve(world.effects.size());
  for (const World::MapEffect& e : world.effects) {
    EffectManager::PlacementRecord r;
    r.nameIndex = e.name;
    r.position = e.position;
    r.parameter = e.effectVector.x;
    r.angles[0] = e.rotationX;
    r.angles[1] = e.rotationY;
    r.angles[2] = e.rotationZ;
    r.dayType = e.effectType;
    r.nightType = e.effectValue64;
    records.push_back(r);
  }
  EffectManager::LoadPlacements(records, world.names);
  std::vector<World::MapEffect>().swap(world.effects);
  char text[32];
  std::snprintf(text, sizeof text, "%u placed", EffectManager::PlacementCount());
  trace::Line("effects", text);
}

void BattleLoader::SetPlayerRelations() {
  Step("SetPlayerRelations");
  SkirmishStart::SetPlayerRelations(GameSetup::Instance());
}

bool BattleLoader::PlaceStartBuildings() {
  if (!Step("PlaceStartBuildings")) return false;
  const int32_t placed = SkirmishStart::PlaceStartBuildings(GameSetup::Instance());
  char text[32];
  std::snprintf(text, sizeof text, "%d placed", placed);
  trace::Line("start buildings", text);
  MapBuildings::TracePerPlayer();
  return true;
}

bool BattleLoader::CreateSkirmishStartUnits() {
  if (!Step("CreateSkirmishStartUnits")) return false;
  const GameSetup& setup = GameSetup::Instance();
  const SkirmishStart::Resources resources = SkirmishStart::ChooseResources(setup.gameType, setup.startingResources);
  if (resources.scaleObjects) SkirmishStart::ScaleResourceObjects(ObjectManager::Instance(), resources);
  if (!PlaceStartBuildings()) return false;
  const int32_t created = SkirmishStart::GiveStartUnits(setup, resources, World::Battle());
  char text[48];
  std::snprintf(text, sizeof text, "%d created", created);
  trace::Line("start units", text);
  TracePlayers();
  return true;
}

void BattleLoader::SetUpHudColours() {
  Step("SetUpHudColours");
  if (MainHud* hud = MainHud::Current()) hud->ApplySideColours(hud->Side());
}

void BattleLoader::SetUpInterfaceForBattle() {
  Step("SetUpInterfaceForBattle");
  InGameInterface::PrepareForBattle();
  // The HUD lays its minimap out over the loaded map: the first boundary
  // sets the minimap up.
  InGameInterface::ApplyCameraBoundary();
  BuildingCommandTable::Global().Build();
  // The workers' build menu starts from its defaults; the scripts change it.
  BuildMenuTable::SetDefaults();
  SaveGame::EnableSaveLoad(true);
  SetUpHudColours();
  // The in-game menus the battle opens are built before they are needed.
  ScreenManager::RegisterScreens();
  for (int32_t kind : {21, 23, 50}) ScreenManager::EnsureScreenBuilt(kind);
  // The key names stay from here to shutdown.
  GameOptionTexts::KeyNameTexts();
}

void BattleLoader::FinishMenuLevelOnMainThread() {
  // The level runs behind the menus: no battle windows, no game mouse, the
  // menus' keys; the interface takes the player's input.
  ScreenManager::RegisterScreens();
  InGameInterface::consoleShown = 0;
  InGameInterface::inputEnabled = 1;
  InputContextStack::Reset(InputContextStack::kMenus);
  Z_Input::Flush();
}

bool BattleLoader::SetUpWeatherAndSky() {
  if (!Step("SetUpWeatherAndSky")) return false;
  World& world = World::Battle();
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
  GameGroundCoverHooks::SetUpForLevel(world);
  if (!ReadBlock(15)) return false;
  Weather& weather = Weather::Instance();
  if (FreshLevel(15)) {
    weather.SetMinHumidity(world.humidityMin);
    weather.SetMaxHumidity(world.humidityMax);
    weather.SetHumidity(world.humidityStart);
  }
  // A weather the saved game's script had paused gives the ground no overlay.
  world.SetWeatherOverlay(weather.IsRunning() ? weather.Overlay().GetTexture() : 0);
  return true;
}

void BattleLoader::FinishWorldSetUp() {
  Step("FinishWorldSetUp");
  // Every player's sight at once, the fog painted, the minimap redrawn.
  FogOfWar& fog = FogOfWar::Instance();
  // Placed units may have been moved since they were made.
  UnitManager::UpdateSightRecords();
  fog.InvalidateAll();
  Minimap::Global().Refresh(true);
  fog.Update(10);
  fog.PaintTerrain();
  if (trace::Enabled()) {
    // Every player's units stand in their owner's sight (the creatures' slot
    // has no computed sight).
    uint32_t seen = 0, counted = 0;
    for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) {
      const Unit& u = *n->value;
      if (u.owner < 0 || u.owner >= FogOfWar::kUncomputedSlot || u.IsDeadOrDying()) continue;
      ++counted;
      if (fog.IsPositionInLOS(u.owner, u.position.x, u.position.y)) ++seen;
    }
    char sight[64];
    std::snprintf(sight, sizeof sight, "%u of %u units seen by their owners", seen, counted);
    trace::Line("sight", sight);
    char looks[192];
    GameUnitModels::DescribeLooks(looks, sizeof looks);
    trace::Line("unit looks", looks);
  }
  // A saved game's sun was put back with its own colours by its block.
  if (FreshLevel(1)) {
    TimeOfDay::UpdateSun();
    TimeOfDay::SwitchDayNightEffects();
  }
  char text[32];
  std::snprintf(text, sizeof text, "%u playing", EffectManager::ActiveCount());
  trace::Line("effects", text);
}

bool BattleLoader::LoadBattle() {
  if (!loading.load()) return true;
  GameSetup& setup = GameSetup::Instance();
  GameSettings& settings = GameSettings::Instance();
  GameClock& clock = GameClock::Instance();
  // The start of every load (user control went off and the render time
  // was zeroed on the main thread, before the worker started).
  SetFpuMode();
  loadingInProgress.store(1);
  GameAudio::SetMusicVolume(0.5f, 5.0f);
  ReplayHooks::AtBattleLoad(Application::Instance().state.load() == kStateBattleLoading);
  clock.localResult = -1;
  // A saved game's clock resumes from its game time; without it the game
  // time starts again at 0, as in a new battle.
  if (!ReadBlock(0)) return false;
  // A saved game starts the selections over before its blocks fill them.
  if (!FreshLevel(0)) {
    SelectionManager::Shutdown();
    if (!SelectionManager::Init()) return false;
  }
  // A new battle's game time starts at 0 before anything is stamped with it:
  // a battle loaded after another (the menus' level, the last mission) would
  // otherwise create its players and timers at the old battle's time, and the
  // first tick's corruption payment would span the gap back to 0.
  if (FreshLevel(0)) clock.gameTime = clock.previousGameTime = clock.tickCount = 0;
  // The level start of the pools, the clock and the settings.
  DeferredEventQueue::Instance().Reset();
  GrowingMagicRadiusManager::Clear();
  // Every spell freed, every type allowed again (a saved game's spells come after).
  GlobalSpellManager::Reset();
  clock.endChecksEnabled = 1;
  if (!setup.scriptPath.IsEmpty()) settings.gameType = 0;
  clock.FillSpeedTables();
  clock.RequestSpeedIndex(setup.clockSetting < 10 ? setup.clockSetting : 10);
  // The detail reduction and the ground decals' layer threshold it sets.
  settings.ApplyDetail();
  // The text tables the interface shows.
  ReleaseTextTables();
  textTables[0] = Z_TextTable::Acquire(28);
  textTables[1] = Z_TextTable::Acquire(5);
  // Nothing is drawn from the world until the load has finished.
  GameFrame::drawingSuspended = 1;
  Step("SeedSynchronisedRandoms");
  SeedSynchronisedRandoms();
  SetProgress(0.02f);
  // The animation-event handlers; the game mouse has nothing to set up yet.
  if (!ToolScriptExecutor::Init()) return Fatal(u"ToolScript Executor could not be initialized.");
  SetProgress(0.1f);
  // The map; a map that cannot be read ends the program.
  if (!LoadMapStep()) return Fatal(u"BAD LEVEL!");
  // The world's state of a saved game; a file that fails here fails the load only.
  if (!ReadBlock(1)) return false;
  SetProgress(0.25f);
  if (!RegisterLevelScriptObjects()) return Fatal(u"BAD LEVEL!");
  if (!ReadBlock(2) || !ReadBlock(3)) return false;
  SetProgress(0.26f);
  // Pathing, players, the per-level queues.
  if (!SetUpPathing()) return false;
  SetProgress(0.27f);
  if (!SetUpPlayers()) return false;
  GamePowerServices::StartBattle();
  DeferredEventQueue::Instance().Reset();
  if (!ReadBlock(6)) return false;
  // The game camera over the map; the battle gear does not exist yet.
  SetUpGameCamera(World::Battle());
  // The clock wipes of the battle-gear cooldowns, before a saved game's come back.
  if (!ClockWipeManager::Global().Init()) return false;
  // The matte walls' material, before a saved game's walls come back.
  if (!CinematicHooks::StartBattle()) return false;
  // The battle's gear slots and enabled gear types, before any unit or object carries gear.
  BattleGearManager::Init();
  if (!ReadBlock(8)) return false;
  SetProgress(0.28f);
  if (!ReadBlock(9)) return false;
  SetProgress(0.35f);
  // The fog of war and the map's placed things.
  if (!SetUpFogOfWar()) return false;
  SetProgress(0.4f);
  if (!CreatePlacedThings()) return false;
  SetProgress(0.6f);
  // The computer players: one per computer slot of a fresh level (a saved game brings its own).
  if (!GameComputerPlayers::CreateForBattle(FreshLevel(7))) return false;
  if (!ReadBlock(7)) return false;
  // Relations, the skirmish start, the map's lists let go.
  if (MultiplayerGame() || (settings.gameType == 2 && FreshLevel(5))) SetPlayerRelations();
  SetProgress(0.62f);
  if (FreshLevel(12) && !setup.commandLineRead && !CreateSkirmishStartUnits()) return false;
  // The map's placed things were made afresh and counted for their owners
  // (housing, population, units trained) once more: a saved game's players
  // take back what they held when it was saved.
  if (!FreshLevel(5)) PlayerManager::SettleRestored();
  // A saved game's spells take up their gear, heroes and sounds again, now
  // that the units and objects are back.
  if (!FreshLevel(9)) GlobalSpellManager::RestoreAfterLoad();
  if (!FreshLevel(9)) PlayerManager::RefreshPlaceOfPowerFlags();
  if (!FreshLevel(12)) GameUnitModels::AdoptRestoredUnits();
  if (!FreshLevel(4) && !FreshLevel(12)) DynamicObstacleManager::TieRestoredUnitFootprints();
  GamePowerServices::FinishBattleLoad();
  GameComputerPlayers::PlacesOfPowerReady(!FreshLevel(7));
  World::Battle().ReleaseMapData();
  // The first view shows the map as it stands, without fading in; a restored
  // battle's visuals keep the look they were saved with.
  if (FreshLevel(11)) VisualObjectManager::Instance().ShowAll();
  // The interface is set up by the loading frame on the main thread.
  SetProgress(0.63f);
  SetProgress(0.73f);
  if (!ReadBlock(14)) return false;
  // Weather and sky, the music, the camera on the local player's start.
  SetProgress(0.74f);
  if (!SetUpWeatherAndSky()) return false;
  SetProgress(0.75f);
  GameAudio::StopMusic(1.0f);
  if (FreshLevel(8)) {
    GameCamera& camera = GameCamera::Instance();
    Player* local = PlayerManager::GetLocalPlayer();
    Z_Vector locations[9];
    camera.SetDefaultCameraLocations(locations);
    if (local)
      for (int32_t i = 0; i < 9; ++i) local->SetMapPoint(i, locations[i]);
    camera.gameViewportEnabled = 1;
    camera.Activate();
    ScriptCamera::Instance().Disable();
    if (local && local->startPosition.w == 1.0f) camera.SetTarget(local->startPosition.x, local->startPosition.y);
  }
  // A saved game's block put both cameras back as they were saved.
  // The level's sound banks.
  if (!WaitUntil(soundBanksLoaded)) return false;
  // The level's mission script: its library opens here, and for a new battle
  // its Setup runs on the main thread (in the loading frame) while the load
  // waits. A script that cannot be loaded ends the program.
  if (!setup.scriptPath.IsEmpty()) {
    Step("MissionScript");
    const bool loaded = ScriptManager::Load(Z_String(setup.scriptPath).GetNarrow(), false);
    // The menus' level runs on without its script when there is none.
    if (!loaded && menuLevel.load()) {
      trace::Line("front end", "menu level runs without its script");
    } else if (!loaded && SaveGame::IsLoading()) {
      // A saved game whose script is gone fails back to the front end at its
      // block, with the reason; the program goes on.
      trace::Line("saved game", "its mission script cannot be loaded");
    } else if (!loaded) {
      return Fatal(u"Bad Script File!");
    } else if (!SaveGame::IsLoading()) {
      scriptSetupPending.store(1);
      if (!WaitUntil([] { return scriptSetupPending.load() == 0; })) return false;
    }
  }
  SetProgress(0.8f);
  SetProgress(0.85f);
  if (!ReadBlock(16) || !ReadBlock(17)) return false;
  // The world's first look, the clock again.
  GameFrame::ticking = 0;
  SetProgress(0.9f);
  FinishWorldSetUp();
  SetProgress(0.95f);
  clock.FillSpeedTables();
  clock.RequestSpeedIndex(setup.clockSetting < 10 ? setup.clockSetting : 10);
  if (!ReadBlock(18) || !ReadBlock(19)) return false;
  // The interface's block is the last: the load of a saved game ends with it.
  if (!ReadBlock(20)) return false;
  if (SaveGame::IsLoading() && !SaveGame::EndSavedGameLoad()) {
    FileMessages::Show(FileMessages::kLoadFailed, SavedGameHooks::LoadingPath(), FileMessages::kDamaged);
    return false;
  }
  // The music's end, the battle's sounds.
  if (!setup.scriptPath.IsEmpty()) {
    GameAudio::StopMusic(1.0f);
    GameAudio::ClearMusicPlaylist();
  }
  ProfileHooks::ApplySystemVolumes();
  // A loaded battle's switched-off emitters stay silent.
  if (FreshLevel(19)) GameAudio::EnableAllMapSounds(true, 3.0f);
  else GameAudio::StartEnabledMapSounds(3.0f);
  SetProgress(1.0f);
  // The loading screen's fade.
  if (!WaitUntil(loadingScreenFaded)) return false;
  loadingInProgress.store(0);
  return true;
}

void BattleLoader::FinishOnMainThread() {
  SetUpInterfaceForBattle();
  // The cursors come from the interface's caches, which live on this thread.
  Step("GameMouse");
  GameMouseServices::InitForBattle();
  // The game viewport is shown, and the console: the HUD on the stack, the
  // hero portraits and the notices over it (the other panels come up with
  // their own content).
  InGameInterface::consoleShown = 1;
  // The chat recipients panel on the stack under the console, hidden; the
  // profile's chat settings.
  ChatHooks::StartBattle();
  InGameInterface::ShowScreen(InGameInterface::GetWindow(InGameInterface::kHud), true);
  InGameInterface::ShowScreen(InGameInterface::GetWindow(InGameInterface::kHeroPanel), true);
  InGameInterface::ShowScreen(InGameInterface::GetWindow(InGameInterface::kHintPanel), true);
  // The players panel, when the level made one.
  CinematicHooks::ShowPlayersPanel();
  // The tooltip window over them, empty until the pointer rests on a button.
  InGameInterface::ShowScreen(InGameInterface::GetWindow(InGameInterface::kTooltip), false);
  Step("Input");
  // The current profile's key bindings, volumes and first-play flag.
  ProfileHooks::ApplyToBattle();
  // The contexts from those bindings; the battle's base context is live.
  InputHooks::EnterBattle();
  // Damage and experience start on; a mission the profile has completed earns none.
  Unit::SetDamageEnabled(true);
  Unit::SetExperienceEnabled(true);
  Unit::SetMissionEarnsExperience(GameSettings::Instance().firstPlay != 0);
  // Nothing typed or clicked during the load reaches the battle.
  Z_Input::Flush();
  const GameSetup& setup = GameSetup::Instance();
  if (MainHud* hud = MainHud::Current(); hud && FreshLevel(20)) hud->SetTimeLimitMode(setup.timeLimitOn != 0);
  // A saved game's objectives, hero slots, timer, markers and log lines go
  // into the HUD and the log built above.
  SavedInterfaceBlock::Resume(!FreshLevel(20));
  InGameInterface::inputEnabled = 1;
  if (MultiplayerSession::gameMode == 2) PlayerManager::SetLocalPlayerIndex(8);
  // A saved game's mouse goes back into its mode or placement now that it
  // has its cursors and the battle's keys.
  if (FreshLevel(17)) GameMouse::DropRestored();
  else GameMouse::ResumeRestored();
  // A saved game's camera came back while the battle loaded, when its view
  // refreshes no tiles or water, and its first frame sees no change: the
  // ground would stay undrawn until the view moved.
  if (!FreshLevel(8)) {
    if (Z_Terrain* terrain = World::Battle().GetTerrain()) terrain->Reset();
    WaterSurfaces::UpdateAll();
  }
}
