#include "game/StartUp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ai/AIManager.h"
#include "ai/warparty/WarPartyOrderPool.h"
#include "ai/AIProfileList.h"
#include "audio/DialogueSpeech.h"
#include "audio/GameAudio.h"
#include "audio/MoviePlayer.h"
#include "audio/SoundDevice.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingWeaponPool.h"
#include "buildings/GhostBuildingManager.h"
#include "buildings/VisualBuildingManager.h"
#include "game/BuildingViewHooks.h"
#include "buildings/BuildingServices.h"
#include "buildings/CorruptionManager.h"
#include "buildings/PlayerManager.h"
#include "control/GameCamera.h"
#include "control/ScriptCamera.h"
#include "control/InputContextStack.h"
#include "control/InterfaceFonts.h"
#include "control/Z_Input.h"
#include "control/GameMouse.h"
#include "control/SelectionManager.h"
#include "game/GameMouseServices.h"
#include "database/Database.h"
#include "database/GameParameters.h"
#include "effects/EffectDefinition.h"
#include "effects/EffectDefinitionCache.h"
#include "effects/EffectManager.h"
#include "effects/EffectModelPool.h"
#include "effects/EffectSystem.h"
#include "effects/EffectVisuals.h"
#include "effects/ToolScriptExecutor.h"
#include "effects/ProjectileManager.h"
#include "effects/ProjectileTypeTable.h"
#include "foundation/Fatal.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_TextTable.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Registry.h"
#include "game/Application.h"
#include "game/BattleLoader.h"
#include "game/InputHooks.h"
#include "game/BuildingServiceHooks.h"
#include "game/GameCameraHooks.h"
#include "game/ScriptCameraHooks.h"
#include "game/ScriptGameHooks.h"
#include "game/GameComputerPlayers.h"
#include "game/GameEconomyServices.h"
#include "game/BattlePathing.h"
#include "game/CommandLineOptions.h"
#include "game/DeferredEventQueue.h"
#include "game/GameAudioServices.h"
#include "game/AnimationEventServices.h"
#include "game/EffectGroundServices.h"
#include "game/EffectWorldServices.h"
#include "game/GameClock.h"
#include "game/GameProjectileVisuals.h"
#include "game/ProjectileGameRules.h"
#include "game/FogOfWar.h"
#include "terrain/Z_Terrain.h"
#include "game/ChatHooks.h"
#include "game/StatisticsHooks.h"
#include "game/StagingLobbyHooks.h"
#include "game/FrontEndHooks.h"
#include "game/HudHooks.h"
#include "game/CinematicHooks.h"
#include "game/HudHintHooks.h"
#include "game/HudPanelHooks.h"
#include "game/TooltipHooks.h"
#include "game/MinimapHooks.h"
#include "game/GameFrame.h"
#include "hud/InterfaceMessageBox.h"
#include "online/OnlineSettings.h"
#include "platform/DiskFile.h"
#include "game/GameRenderContexts.h"
#include "game/GameSettings.h"
#include "game/GameSessionSide.h"
#include "game/GameSetup.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/GameOptionTexts.h"
#include "frontend/LevelList.h"
#include "game/GameTickSteps.h"
#include "game/GameCorruptionServices.h"
#include "game/BattleGearRangeIndicator.h"
#include "game/MouseModeDecals.h"
#include "game/PlacementFootprintDecal.h"
#include "game/BattleGearServices.h"
#include "powers/BattleGearDefinitions.h"
#include "powers/BattleGearInstancePool.h"
#include "powers/GrowingMagicRadiusManager.h"
#include "game/GrowingMagicRadiusServices.h"
#include "game/GlobalSpellServices.h"
#include "powers/GlobalSpellManager.h"
#include "buildings/CatapultManager.h"
#include "game/CatapultGameServices.h"
#include "game/GameAIServices.h"
#include "game/GamePlayerServices.h"
#include "game/GameOrderCommands.h"
#include "game/GameOrderWorldServices.h"
#include "game/GameBuildingCommands.h"
#include "game/GameCombatServices.h"
#include "game/GameIdleServices.h"
#include "game/GameSpecialOrderServices.h"
#include "game/GameConstructionServices.h"
#include "game/GamePlacementServices.h"
#include "game/GameDamageServices.h"
#include "game/GameUnitEffects.h"
#include "game/GameUnitServices.h"
#include "game/GamePowerServices.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/TechniqueManager.h"
#include "game/GameUnitModels.h"
#include "game/GameUnitView.h"
#include "game/BattleOverlayServices.h"
#include "game/GameGroundCoverHooks.h"
#include "game/GameWeatherHooks.h"
#include "game/GroundDecalPool.h"
#include "game/WalkableSurfaceTriangles.h"
#include "game/ObjectManager.h"
#include "game/ObjectServiceHooks.h"
#include "game/VisualObjectManager.h"
#include "game/PlacementTest.h"
#include "game/ProfileHooks.h"
#include "game/SavedGameHooks.h"
#include "game/Trace.h"
#include "game/VideoSettings.h"
#include "game/WeatherStrikeQueue.h"
#include "game/World.h"
#include "game/ReplayHooks.h"
#include "hud/InGameInterface.h"
#include "hud/LoadingScreen.h"
#include "net/MultiplayerSession.h"
#include "pathing/DynamicObstacleManager.h"
#include "pathing/PathManager.h"
#include "pathing/UnitGroup.h"
#include "net/Z_Session.h"
#include "online/OnlineClient.h"
#include "platform/BaseFolder.h"
#include "platform/GfxDevice.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "powers/BattleGearManager.h"
#include "render/DynamicModelAttachmentManager.h"
#include "save/ReplayFile.h"
#include "save/SaveGame.h"
#include "scene/HandleLookups.h"
#include "scene/SynchronisedRandoms.h"
#include "units/DamageModifierTable.h"
#include "units/UnitGeneratorPool.h"
#include "units/UnitManager.h"
#include "render/ShadowVolumes.h"
#include "render/Z_ClothSystem.h"
#include "render/Z_ModelArchiveList.h"
#include "render/Z_EngineModelResources.h"
#include "render/Z_MaterialManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RasterizerServices.h"
#include "render/Z_RenderContext.h"
#include "render/Z_TextureManager.h"
#include "render/TextureAnimationCache.h"
#include "render/UVAnimationCache.h"
#include "scene/SObjectVisibilityCuller.h"
#include "scene/SpatialIndexes.h"
#include "script/CameraPathList.h"
#include "script/ScriptManager.h"
#include "terrain/SkyBox.h"
#include "terrain/SkyDome.h"
#include "terrain/GroundCover.h"
#include "terrain/Weather.h"
#include "terrain/TerrainPool.h"
#include "terrain/TimeOfDay.h"
#include "terrain/WaterSurfaces.h"
#include "ui/UICaches.h"
#include "ui/UIGlobals.h"
#include "ui/ScreenQuadBatch.h"
#include "ui/StatusBarOverlay.h"
#include "ui/ClockWipeManager.h"
#include "ui/GroundMarkerRenderer.h"
#include "ui/UIManager.h"
#include "ui/UISound.h"

Z_Random StartUpState::applicationRandom;
const GameParametersRecord*& StartUpState::gameParameters = GameParameters::current;
int32_t StartUpState::onlineValues[4] = {-1, -1, -1, -1};
char StartUpState::language[32] = {};
uint8_t StartUpState::languageFlags[2] = {};
uint8_t StartUpState::lowQualityMovies = 0;
uint8_t StartUpState::userSkip = 0;

const ArchiveMountInfo kArchiveMounts[23] = {
    {"Archives\\Levels.QVX", true, 0},         {"Archives\\Models.QVX", true, 0},
    {"Archives\\Skeletons.QVX", true, 0},      {"Archives\\Meshes.QVX", true, 0},
    {"Archives\\Weights.QVX", true, 0},        {"Archives\\Effects.QVX", true, 405},
    {"Archives\\Textures.QVX", true, 3152},    {"Archives\\Materials.QVX", true, 23},
    {"Archives\\TerrainSets.QVX", true, 0},    {"Archives\\Cursors.QVX", true, 99},
    {"Archives\\Cloths.QVX", false, 0},        {"Archives\\Fonts.QVX", true, 4},
    {"Archives\\UVAs.QVX", true, 1282},        {"Archives\\TextureAnimations.QVX", true, 4},
    {"Archives\\Screens.QVX", true, 80},       {"Archives\\Text.QVX", true, 57},
    {"Archives\\Projectiles.QVX", true, 37},   {"Archives\\SoundEffects.QVX", true, 0},
    {"Archives\\SpeechFX.QVX", true, 0},       {"Archives\\MeshPathLookups.QVX", true, 0},
    {"Archives\\Dialogue.QVX", true, 0},       {"Archives\\Music.QVX", true, 0},
    {"Archives\\Movies.QVX", true, 0},
};

EngineCapacities gEngineCapacities{};

namespace {

Z_Archive::Handle gArchives[23] = {};

bool gRasterizerPoolsSet = false;
bool gDatabaseStep = false;

// Mount numbers (1-based) of the archives the steps below hand on.
enum Mount : int {
  kModels = 2, kSkeletons = 3, kMeshes = 4, kWeights = 5, kEffects = 6, kTextures = 7, kMaterials = 8,
  kCursors = 10, kCloths = 11, kFonts = 12, kUVAs = 13, kTextureAnimations = 14, kScreens = 15, kText = 16,
  kProjectiles = 17
};

Z_Archive* MountedArchive(int mount) { return Z_Archive::FromHandle(ArchiveHandle(mount)); }

void Step(const char* what) { trace::Line("startup", what); }
void Down(const char* what) { trace::Line("shutdown", what); }

EffectVisuals::Capacities EffectPoolCapacities() {
  const EngineCapacities& c = gEngineCapacities;
  EffectVisuals::Capacities p;
  p.effects = c.effectInstances;
  p.definitions = c.effectDefinitions;
  p.emitters = c.effectPoolH;
  p.subEmitters = c.effectPoolI;
  p.sprites = c.effectCountJ;
  p.trailNodes = c.effectCountK;
  p.trails = c.effectCountL;
  p.lights = c.effectCountM;
  return p;
}

}  // namespace

uint32_t ArchiveHandle(int mount) {
  if (mount < 1 || mount > 23) return 0;
  return gArchives[mount - 1];
}

bool MountArchives() {
  for (int i = 0; i < 23; ++i) gArchives[i] = Z_Archive::Open(Z_String(kArchiveMounts[i].path), true);
  for (int i = 0; i < 23; ++i) {
    if (kArchiveMounts[i].required && gArchives[i] == 0) {
      trace::Line("missing", kArchiveMounts[i].path);
      return false;
    }
  }
  World::levelArchive = Z_Archive::FromHandle(gArchives[0]);
  // The level list reads maps where the world does, with the world's header
  // reader (the profiles, loaded before the session, check their last level).
  LevelList::levelArchive = World::levelArchive;
  LevelList::headerReader = &GameSessionSide::ReadLevelHeader;
  Z_ModelArchiveList::Clear();
  Z_ModelArchiveList::Add(gArchives[kModels - 1]);
  // The index caches, in their order; those of subsystems not built yet
  // (cursors, fonts, screens, effect definitions, projectile types) join
  // here as they arrive.
  Step("TextureIndexCache");
  Z_TextureManager::SetIndexCache(kArchiveMounts[kTextures - 1].cacheEntries, MountedArchive(kTextures));
  Step("MaterialIndexCache");
  Z_MaterialManager::InitIndexCache(kArchiveMounts[kMaterials - 1].cacheEntries, MountedArchive(kMaterials), false);
  Step("CursorCache");
  UICaches::InitCursors(kArchiveMounts[kCursors - 1].cacheEntries, MountedArchive(kCursors));
  Step("FontCache");
  UICaches::InitFonts(kArchiveMounts[kFonts - 1].cacheEntries, MountedArchive(kFonts));
  Step("UVAnimationCache");
  UVAnimationCache::Instance().Init(kArchiveMounts[kUVAs - 1].cacheEntries, MountedArchive(kUVAs));
  GameGroundCoverHooks::RegisterGrassAtlas();
  Step("TextureAnimationCache");
  TextureAnimationCache::Instance().Init(kArchiveMounts[kTextureAnimations - 1].cacheEntries,
                                         MountedArchive(kTextureAnimations));
  Step("ScreenDefinitionCache");
  UICaches::InitScreens(kArchiveMounts[kScreens - 1].cacheEntries, MountedArchive(kScreens));
  Z_TextTable::InitCache(kArchiveMounts[kText - 1].cacheEntries, gArchives[kText - 1]);
  Step("EffectDefinitionCache");
  EffectDefinitionCache::Instance().SetArchive(kArchiveMounts[kEffects - 1].cacheEntries, MountedArchive(kEffects));
  Step("ProjectileTypeTable");
  ProjectileTypeTable::Init(kArchiveMounts[kProjectiles - 1].cacheEntries, MountedArchive(kProjectiles));
  SkyDome::SetMaterialsArchive(MountedArchive(kMaterials));
  World::materialArchive = MountedArchive(kMaterials);
  return true;
}

Z_RenderContext::Archives ArchiveSet() {
  Z_RenderContext::Archives set;
  const int order[7] = {kModels, kSkeletons, kMeshes, kWeights, kTextures, kEffects, kMaterials};
  for (int i = 0; i < 7; ++i) set.handles[i] = ArchiveHandle(order[i]);
  return set;
}

void UnmountArchives() {
  World::levelArchive = nullptr;
  LevelList::levelArchive = nullptr;
  Z_ModelArchiveList::Clear();
  SkyDome::SetMaterialsArchive(nullptr);
  World::materialArchive = nullptr;
  for (Z_Archive::Handle& h : gArchives) {
    if (h) Z_Archive::Close(h);
    h = 0;
  }
  // The texture cache goes with the video settings.
  Down("MaterialIndexCache");
  Z_MaterialManager::KillIndexCache();
  Down("CursorCache");
  UICaches::ShutdownCursors();
  Down("FontCache");
  UICaches::ShutdownFonts();
  Down("UVAnimationCache");
  UVAnimationCache::Instance().Free();
  Down("TextureAnimationCache");
  TextureAnimationCache::Instance().Free();
  Down("ScreenDefinitionCache");
  UICaches::ShutdownScreens();
  Z_TextTable::FreeCache();
  EffectDefinitionCache::Instance().SetArchive(0, nullptr);
  ProjectileTypeTable::Shutdown();
}

void PrepareRenderingForBattleLoad() {
  // The cloth system starts again from its empty pools, unless a model kept
  // across the load still hangs a cloth on it (it would lose it).
  const bool keepCloths = Z_ClothSystem::InUse();
  if (!keepCloths) {
    Z_ClothSystem::Shutdown();
    Z_ClothSystem::Init(MountedArchive(kCloths), MountedArchive(kMaterials), 530, false);
    GameSettings::Instance().ApplyClothSwitch();
  }
  Z_ModelArchiveList::Clear();
  Z_ModelArchiveList::Add(ArchiveHandle(kModels));
  const uint32_t dropped = GameRenderContexts::ResetCaches();
  uint32_t kept = 0;
  for (Z_RenderContext* c : {&GameRenderContexts::Main(), &GameRenderContexts::Second()})
    kept += c->ModelDataCache().GetCount() + c->SkeletonCache().GetCount() + c->MeshCache().GetCount() +
            c->WeightsCache().GetCount();
  char text[128];
  std::snprintf(text, sizeof text, "cloth system %s, %u cloths free; model resources %u dropped, %u kept",
                keepCloths ? "kept (a model holds a cloth)" : "rebuilt", Z_ClothSystem::FreeCount(), dropped, kept);
  trace::Line("load rendering", text);
}

void SetEngineCapacities() {
  gEngineCapacities = EngineCapacities{0,    32,   2048, 2048, 32,   512, 23,   8192, 300, 6,   60,  60, 200, 200,
                                       2048, 405,  512,  1024, 2048, 1024, 16, 4096, 512, 4096, 2048, 128, 0, 8};
  Z_RasterizerServices::PoolCapacities& p = Z_RasterizerServices::poolCapacities;
  p.swapChains = gEngineCapacities.swapChains;
  p.lights = gEngineCapacities.lights;
  p.textures = gEngineCapacities.textures;
  p.indexBuffers = gEngineCapacities.indexBuffers;
  p.vertexDeclarations = gEngineCapacities.vertexDeclarations;
  p.materials = gEngineCapacities.materials;
  p.indexedMaterials = gEngineCapacities.materialIndexCache;
  p.vertexBuffers = gEngineCapacities.vertexBuffers;
  gRasterizerPoolsSet = true;
  Z_ModelResources::Install(&Z_EngineModelResources::Instance());
}

void ResetSideRecordLists() {}

bool BuildSideRecordLists() {
  ResetSideRecordLists();
  // The record fields the side lists select on are not named by the database
  // layout yet; the lists stay empty until they are.
  return IsDatabaseLoaded();
}

std::string IniFilePath() { return platform::ResolvePath(platform::BaseFolder() + "Vorns.ini"); }

bool RunStartUp(void* window) {
  const std::string ini = IniFilePath();
  GameSettings::iniPath = ini;
  VideoSettings::iniPath = ini;

  // A file-size limit makes a save, profile or recording write fail (the old
  // file kept) rather than kill the game mid-write.
  platform::IgnoreFileSizeSignal();
  Step("LoadingFlag");
  BattleLoader::loading.store(0);
  Step("Random");
  StartUpState::applicationRandom.Seed(GameClock::TickCount());
  Step("Registry");
  if (!Z_Registry::Open(u"Kestrovar", 1.0f)) return false;
  Step("TextTablePool");
  Z_TextTable::PreparePool();
  Step("CommandLine");
  ReadCommandLineOptions();
  Step("MountArchives");
  if (!MountArchives()) return false;
  Step("EngineCapacities");
  SetEngineCapacities();
  Step("Application");
  Application::Instance().Init(window);
  Step("Database");
  platform::SetCurrentFolder(platform::BaseFolder());
  gDatabaseStep = true;
  if (!LoadGameDatabase(u"Database\\Vorns.qdb")) return false;
  Step("SideRecordLists");
  if (!BuildSideRecordLists()) return false;
  Step("Video");
  if (!VideoSettings::Instance().Init(window)) return false;
  Step("GameParameters");
  StartUpState::gameParameters = GetGameParametersRecord(0);
  if (!StartUpState::gameParameters) return false;
  Step("Input");
  if (!Z_Input::Init(window, 50)) return false;
  trace::Line("input", Z_Input::IsActive() ? "initialised, active" : "initialised");
  // The input contexts, from the default key bindings; nothing pressed
  // before them counts.
  InputHooks::Install();
  Z_Input::Flush();
  platform::SetCurrentFolder(platform::BaseFolder());
  Step("ClothSystem");
  Z_ClothSystem::Init(MountedArchive(kCloths), MountedArchive(kMaterials), 530, false);
  if (!GameRenderContexts::Init()) return false;
  Step("EffectModelPool");
  {
    // Effect particles that show models borrow them from a render context of
    // their own; without it such particles show no model.
    const Z_RenderContext::Archives archives = ArchiveSet();
    const Z_RenderContext::Settings settings{274, 2000, 1};
    EffectModelPool& models = EffectModelPool::Instance();
    models.Init();
    if (models.InitRenderContext(&archives, &settings, 0))
      EffectDefinition::SetModelSource(&models);
    else
      trace::Line("startup", "no effect model context");
  }
  Step("EffectVisuals");
  // The effect pools first: the persistent effects take their visuals from them.
  if (!EffectVisuals::Init(EffectPoolCapacities())) return false;
  Step("EffectManager");
  if (!EffectManager::Init()) return false;
  EffectGroundServices::Install();
  EffectWorldServices::Install();
  AnimationEventServices::Install();
  Step("GameAudio");
  {
    GameAudio::stepHook = [](const char* step) { trace::Line("audio", step); };
    GameAudio::Archives sounds;
    sounds.soundEffects = Z_Archive::FromHandle(ArchiveHandle(18));
    sounds.speech = Z_Archive::FromHandle(ArchiveHandle(19));
    sounds.dialogue = Z_Archive::FromHandle(ArchiveHandle(21));
    sounds.music = Z_Archive::FromHandle(ArchiveHandle(22));
    if (!GameAudio::Init(sounds)) return false;
    // Screen actions reach the sound system through the interface's own calls.
    UISound::Install([](int32_t id, float volume, uint32_t) { return GameAudio::PlaySound(id, volume, 0.0f); },
                     [](float fade) { GameAudio::StopAllSounds(fade); });
    GameAudioServices::Install();
  }
  Step("RenderContextEffects");
  // Model attachments play in the manager's ordinary system.
  GameRenderContexts::Main().SetEffectSystem(&EffectManager::GetSystem(1));
  GameRenderContexts::Second().SetEffectSystem(&EffectManager::GetSystem(1));
  Step("InterfaceAndWorldPools");
  if (!InitInterfaceAndWorldPools()) return false;
  Step("GameObjectManagers");
  if (!InitGameObjectManagers()) return false;
  Step("PlacementTest");
  PlacementTest::Init();
  Step("Pathing");
  InitPathing();  // its result is ignored
  Z_Input::Flush();
  Step("UserControl");
  InGameInterface::inputEnabled = 1;
  Step("ScriptManager");
  if (!ScriptGameHooks::Init()) return false;
  Step("Session");
  if (!OpenSessionAtStartUp()) return false;
  Step("GameSettings");
  GameSettings::Instance().Load();

  Step("IniValues");
  ReadStartUpIniValues(ini);
  Step("done");
  return true;
}

// Of the interface and world pools the in-game interface, the terrain pool and
// the ground decals exist so far.
// The water surfaces ask the battle world for the depth and the level factor.
float WaterDepthAt(float x, float y) { return World::Battle().GetWaterDepthAt(x, y); }
float WaterLevelFactor() { return World::Battle().GetWaterLevelFactor(); }
// The status bars over buildings stand on the battle's ground.
bool InitInterfaceAndWorldPools() {
  // The interface: its render context and quad batch, then its resource
  // pools (cursors, fonts) and the screen stack with the screen definitions.
  Step("UIManager");
  if (!UIManager::Startup(ArchiveSet().handles)) return false;
  Step("InterfaceFonts");
  if (!LoadInterfaceFonts()) return false;
  // The batch of pixel-space overlays (screen fade, panels, bars).
  if (!ScreenQuadBatch::Instance().Init()) return false;
  // The bars' colour thresholds (whole percentages) from the game parameters.
  StatusBarOverlay::SetTerrainHeight(World::BattleGroundHeight);
  StatusBarOverlay& bars = StatusBarOverlay::Global();
  bars.Init(GameClock::Instance().gameTime);
  bars.lowPercent = StartUpState::gameParameters ? StartUpState::gameParameters->lowHealthPercent : 0;
  bars.middlePercent = StartUpState::gameParameters ? StartUpState::gameParameters->middleHealthPercent : 0;
  // The markers under selected units, over the battle's units and ground.
  if (!GroundMarkerRenderer::Global().Init()) return false;
  InstallBattleOverlayServices();
  if (!InGameInterface::Init()) return false;
  FrontEndHooks::Install();
  ChatHooks::Install();
  StatisticsHooks::Install();
  StagingLobbyHooks::Install();
  HudHooks::Install();
  HudPanelHooks::Install();
  TooltipHooks::Install();
  // Movies play their sound on the game's sound device (none with "NoSound").
  if (!MoviePlayer::Init()) return false;
  MoviePlayer::SetSoundSystem(GameAudio::enabled ? SoundDevice::Device() : nullptr);
  GroundDecalPool::Global().Init(3000, 722, 10000, World::IsWaterAtStatic, World::GetWaterHeightAt, 0);
  GroundDecalPool::SetWalkableSurfaceSource(&WalkableSurfaceTriangles::Instance());
  Weather::SetHooks(&GameWeatherHooks::Instance());
  GroundCover::SetHooks(&GameGroundCoverHooks::Instance());
  GameTickSteps::Install();
  InstallGameUnitServices();
  GameOrderWorldServices::Install();
  GameUnitView::Install();
  InstallGameUnitEffects();
  InstallGameCombatServices();
  InstallGameIdleServices();
  InstallGameSpecialOrderServices();
  InstallGameConstructionServices();
  InstallGamePlacementServices();
  InstallGameDamageServices();
  GameCameraHooks::Install();
  ScriptCameraHooks::Install();
  InstallGamePlayerServices();
  InstallGameAIServices();
  GameComputerPlayers::Install();
  InstallGameCorruptionServices();
  GameOrderCommands::Install();
  GameBuildingCommands::Install();
  GamePowerServices::Install();
  // Models, meshes, skeletons, skin weights, textures, effects, terrain sets.
  const uint32_t terrainArchives[TerrainPool::kArchiveCount] = {gArchives[1], gArchives[3], gArchives[2], gArchives[4],
                                                                gArchives[6], gArchives[5], gArchives[8]};
  if (!TerrainPool::Init(terrainArchives)) return false;
  // Without shared buffers no volume draws; the battle still runs.
  if (!ShadowVolumes::Init()) trace::Line("shadow volumes", "no shared buffers");
  const uint32_t waterArchives[WaterSurfaces::kArchiveCount] = {ArchiveHandle(kTextures), ArchiveHandle(kEffects),
                                                                ArchiveHandle(kUVAs)};
  return WaterSurfaces::Init(waterArchives, WaterDepthAt, WaterLevelFactor);
}

// The static battle world outlives the pools it gives its terrain, lights and
// decals back to: it lets go of them here, while they still exist.
void ShutdownInterfaceAndWorldPools() {
  GroundCover::Instance().Free();
  BattlePathing::Free(World::Battle());
  World::Battle().Unload();
  WaterSurfaces::Shutdown();
  TimeOfDay::Reset();
  ShadowVolumes::Shutdown();
  TerrainPool::Clear();
  GroundDecalPool::Global().Free();
  GroundDecalPool::SetWalkableSurfaceSource(nullptr);
  Weather::Instance().Clear();
  GameWeatherHooks::Instance().Free();
  InGameInterface::Shutdown();
  MoviePlayer::Shutdown();
  MoviePlayer::SetSoundSystem(nullptr);
  Down("UIManager");
  FrontEndFlow::Shutdown(true);
  FrontEndFlow::ClearMessages();
  // The previews and the kept texts go before the texture and text caches.
  LevelList::Free();
  GameOptionTexts::Shutdown();
  InterfaceMessageBox::Release();
  LoadingScreen::ReleaseScreen();
  ReleaseInterfaceFonts();
  UIManager::Shutdown();
  StatusBarOverlay::Global().Shutdown();
  GroundMarkerRenderer::Global().Shutdown();
  ScreenQuadBatch::Instance().Shutdown();
  GameRenderContexts::Reset();
  Down("ClothSystem");
  Z_ClothSystem::Shutdown();
  Down("EffectManager");
  EffectWorldServices::Uninstall();
  ToolScriptExecutor::Shutdown();
  AnimationEventServices::Uninstall();
  EffectGroundServices::Uninstall();
  EffectManager::Shutdown();
  EffectSystem::Instance().DestroyAll();
  EffectVisuals::Shutdown();
  // The definitions gave their models back as they went.
  EffectDefinition::SetModelSource(nullptr);
  EffectModelPool::Instance().Clear();
  EffectModelPool::Instance().Reset();
}

// Of the game-object managers only the player records and the dynamic model
// attachments exist so far.
bool InitGameObjectManagers() {
  PlayerManager::DestroyPlayers();
  ScriptManager::ClearLevelData();
  DynamicModelAttachmentManager& attachments = DynamicModelAttachmentManager::Instance();
  attachments.SetRenderContext(&GameRenderContexts::Main());
  Step("AttachmentManager");
  if (!attachments.Init()) return false;
  Step("ObjectManager");
  ObjectManager::SetRenderContext(&GameRenderContexts::Main());
  if (!ObjectManager::Instance().Init()) return false;
  Step("VisualObjectManager");
  if (!VisualObjectManager::Instance().Init()) return false;
  ObjectServiceHooks::Install();
  Step("BuildingManager");
  if (!BuildingManager::Init()) return false;
  if (!BuildingWeaponPool::Create()) return false;
  BuildingServiceHooks::Install();
  // The minimap's and the HUD alerts' reads, after the damage and building services they join.
  MinimapHooks::Install();
  // The hint panel, the objectives and the hero portraits, after the services they join.
  HudHintHooks::Install();
  // The portraits, the matte walls and the players panel, after the same.
  CinematicHooks::Install();
  Step("TechniqueManager");
  if (!TechniqueManager::Init()) return false;
  Step("PlaceOfPowerManager");
  if (!PlaceOfPowerManager::Init()) return false;
  Step("VisualBuildingManager");
  if (!VisualBuildingManager::Init()) return false;
  Step("GhostBuildingManager");
  if (!GhostBuildingManager::Init()) return false;
  BuildingViewHooks::Install();
  GameEconomyServices::Install();
  Step("UnitManager");
  if (!UnitManager::Init()) return false;
  if (!BuildDamageModifierTable()) return false;
  attachments.SetOwnerLookup([](int32_t handle, void*) { return GetUnitByHandle(static_cast<ObjectHandle>(handle)); },
                             nullptr);
  Step("ProjectileManager");
  if (!ProjectileManager::Init(&GameProjectileVisuals::Instance(), &SynchronisedRandoms::General())) return false;
  ProjectileGameRules::Install();
  Step("DeferredEventQueue");
  DeferredEventQueue::Instance().Init();
  Step("PlayerProfiles");
  ProfileHooks::LoadAtStartUp();
  SavedGameHooks::Install();
  ReplayHooks::Install();
  ReplayHooks::RecoverLeftoverRecordings();
  // The computer players' profiles: "Default" and the "AIPlayers" files.
  Step("AIProfiles");
  AIProfileList::Instance().Build();
  AIProfileList::Instance().SetDefaultDifficulty(GameSettings::Instance().difficulty);
  // The war parties' two record pools, shared by every computer player.
  Step("WarPartyOrderPools");
  if (!WarPartyOrderPool::CreatePools()) return false;
  // The battle gear definitions from the database, then their instance pool.
  Step("BattleGear");
  if (!BattleGearDefinitions::Build() || !BattleGearInstancePool::Init()) return false;
  BattleGearServices::Install();
  // Who carries which gear, and the hooks through which units, orders, players and clock wipes reach it.
  if (!BattleGearManager::Init()) return false;
  BattleGearManager::InstallHooks();
  // The indicator's own decal pool; without it the indicator draws nothing.
  BattleGearRangeIndicator::Init();
  PlacementFootprintDecal::Init();
  MouseModeDecals::Init();
  Step("GrowingMagicRadius");
  GrowingMagicRadiusManager::Init();
  GrowingMagicRadiusServices::Install();
  Step("GlobalSpells");
  GlobalSpellManager::Init();
  GlobalSpellServices::Install();
  Step("CatapultManager");
  if (!CatapultManager::Create()) return false;
  CatapultGameServices::Install();
  Step("SelectionManager");
  if (!SelectionManager::Init()) return false;
  GameMouseServices::Install();
  return true;
}

void ShutdownGameObjectManagers() {
  Down("SelectionManager");
  GameMouse::Shutdown();
  SelectionManager::Shutdown();
  Down("ComputerPlayers");
  AIManager::Destroy();
  WarPartyOrderPool::FreePools();
  Down("CatapultManager");
  CatapultGameServices::Uninstall();
  CatapultManager::Shutdown();
  Down("GlobalSpells");
  GlobalSpellServices::Uninstall();
  GlobalSpellManager::Shutdown();
  Down("GrowingMagicRadius");
  GrowingMagicRadiusServices::Uninstall();
  GrowingMagicRadiusManager::Shutdown();
  Down("BattleGear");
  BattleGearManager::UninstallHooks();
  BattleGearManager::Reset();
  MouseModeDecals::Shutdown();
  PlacementFootprintDecal::Shutdown();
  BattleGearRangeIndicator::Shutdown();
  BattleGearServices::Uninstall();
  BattleGearInstancePool::Shutdown();
  BattleGearDefinitions::Reset();
  Down("PlayerProfiles");
  ProfileHooks::Shutdown();
  Down("DeferredEventQueue");
  DeferredEventQueue::Instance().Free();
  Down("ClockWipes");
  ClockWipeManager::Global().Shutdown();
  CinematicHooks::EndBattle();
  Down("ProjectileManager");
  ProjectileGameRules::Uninstall();
  ProjectileManager::Shutdown();
  GameProjectileVisuals::Instance().FreeModels();
  Down("UnitManager");
  DynamicModelAttachmentManager::Instance().SetOwnerLookup(nullptr, nullptr);
  GameUnitView::ReleaseModels();
  GameUnitModels::ReleaseAll();
  UnitManager::Shutdown();
  FreeDamageModifierTable();
  Down("GhostBuildingManager");
  GhostBuildingManager::Shutdown();
  Down("VisualBuildingManager");
  VisualBuildingManager::Shutdown();
  Down("BuildingManager");
  PlaceOfPowerManager::Shutdown();
  TechniqueManager::Clear();
  BuildingManager::Shutdown();
  CorruptionManager::Clear();
  BuildingWeaponPool::Destroy();
  BuildingViewHooks::Uninstall();
  BuildingServices::Clear();
  Down("ObjectManager");
  ObjectManager::Instance().Shutdown();
  Down("VisualObjectManager");
  VisualObjectManager::Instance().Shutdown();
  ObjectManager::SetRenderContext(nullptr);
  Down("AttachmentManager");
  DynamicModelAttachmentManager::Instance().Kill();
  PlayerManager::DestroyPlayers();
  Down("ScriptCamera");
  ScriptCamera::Instance().Reset();
  ScriptManager::ClearLevelData();
}

// The path and waypoint pools live for the whole run.
bool InitPathing() {
  UnitGroup::SetSelectionSource(SelectionManager::GetPlayerSelectedUnit);
  return PathManager::Init() && DynamicObstacleManager::Init() && UnitGroup::Init();
}
bool ShutdownPathing() {
  UnitGroup::Shutdown();
  DynamicObstacleManager::Shutdown();
  return PathManager::Shutdown();
}

bool OpenSessionAtStartUp() {
  // The session reaches the online client (address translation) through its own interface.
  Z_Session::Instance().SetOnlineClient(&OnlineClient::Instance());
  MultiplayerSession::SetGameSide(&GameSessionSide::Instance());
  MultiplayerSession::UseGameSockets(true);
  if (!MultiplayerSession::Open()) return false;
  return MultiplayerSession::gameMode == 2 || MultiplayerSession::BeginGame();
}

void ReadStartUpIniValues(const std::string& ini) {
  static const char* const kOnline[4] = {"ProductID", "PatchVersion", "DistributionID", "GameID"};
  for (int i = 0; i < 4; ++i) StartUpState::onlineValues[i] = platform::IniGetInt(ini, "OnlineService", kOnline[i], -1);
  platform::IniGetString(ini, "Localization", "Language", "", StartUpState::language, sizeof StartUpState::language);
  OnlineSettings::Read(ini);
  const char* lang = StartUpState::language;
  const uint8_t flag =
      std::strcmp(lang, "KOR") == 0 || std::strcmp(lang, "TCH") == 0 || std::strcmp(lang, "SCH") == 0 ? 1 : 0;
  StartUpState::languageFlags[0] = StartUpState::languageFlags[1] = flag;
  // Those languages' text breaks between any two characters, not at spaces.
  UIGlobals::lineBreakMode = flag;
  GameSettings::allowMaturity = platform::IniGetInt(ini, "Localization", "AllowMaturity", 1) != 0;
  StartUpState::lowQualityMovies =
      platform::IniGetInt(ini, "Bink", "UseLowQuality", 0) != 0 && VideoSettings::Instance().fullScreen;
}

void RunShutDown() {
  Down("Session");
  if (MultiplayerSession::gameMode != 0) {
    MultiplayerSession::gameMode = 0;
    MultiplayerSession::Disconnect();
    MultiplayerSession::Stop();
    if (MultiplayerSession::Open()) MultiplayerSession::BeginGame();
  }
  MultiplayerSession::Shutdown();
  // The online client logs out and ends a running negotiation; the session
  // no longer reaches it.
  Z_Session::Instance().SetOnlineClient(nullptr);
  OnlineClient::Instance().Shutdown();
  Down("Input");
  if (Z_Input::IsInitialized()) {
    Z_Input::Shutdown();
    trace::Line("input", "shut down");
  }
  Down("ScriptManager");
  ScriptGameHooks::Shutdown();
  Down("GameObjectManagers");
  ShutdownGameObjectManagers();
  Down("Pathing");
  ShutdownPathing();
  Down("InterfaceAndWorldPools");
  ShutdownInterfaceAndWorldPools();
  Down("GameAudio");
  UISound::Install(nullptr, nullptr);
  GameAudio::Shutdown();
  Down("PlacementTest");
  PlacementTest::Shutdown();
  Down("Database");
  ResetSideRecordLists();
  if (gDatabaseStep) ClearGameDatabase();
  gDatabaseStep = false;
  StartUpState::gameParameters = nullptr;
  Down("Video");
  VideoSettings::Instance().Shutdown();
  Down("Application");
  Application::Instance().Reset();
  Down("UnmountArchives");
  UnmountArchives();
  Down("Registry");
  if (Z_Registry::IsOpen()) Z_Registry::Close();
  Down("done");
}

void UnloadBattle() {
  // The key handling and a load that is about to start see the battle going.
  BattleLoader::loadingInProgress.store(1);
  // The scripts end first: their Abort still sees the battle as it stands.
  ScriptGameHooks::EndBattle();
  // A battle being recorded ends its replay here.
  const bool recording = ReplayFile::Instance().IsRecording();
  if (ReplayFile::Instance().FinishRecording() && recording) trace::Line("replay", "finished");
  // The session's clock and the camera's view.
  MultiplayerSession::StopTurnClock();
  GameCamera::Instance().ApplyFullViewport();
  // The level's sounds and the interface.
  GameAudio::StopMapSounds();
  DialogueSpeech::Reset();
  InGameInterface::LeaveBattle();
  // The mouse and the selections let go of the battle's things.
  GameMouse::ResetState();
  SelectionManager::Reset();
  // The battle's keys end with it: the menus' context.
  InputContextStack::Push(InputContextStack::kMenus);
  Z_Session::Instance().SetInGame(false);
  // The battle's things, while the cullers and indexes they sit in still exist.
  SkyDome::Instance().Reset();
  // Each load makes the sky box again: it goes with the battle.
  SkyBox::Instance().Free();
  DeferredEventQueue::Instance().Reset();
  AIManager::Destroy();
  VisualObjectManager::Instance().Reset();
  // The gear slots, then the instances let go of their owners while those still exist.
  BattleGearManager::Reset();
  BattleGearInstancePool::Clear();
  // The magic bands go with the battle; their free list is in index order again.
  GrowingMagicRadiusManager::Clear();
  // The spells go with it too; their free list is in index order again.
  GlobalSpellManager::Reset();
  CatapultManager::Reset();
  GameUnitView::ReleaseModels();
  GameUnitModels::ReleaseAll();
  GamePowerServices::EndBattle();
  BuildingManager::Reset();
  CorruptionManager::LevelReset();
  // After the buildings gave theirs back: the free list in index order again.
  BuildingWeaponPool::ResetLevel();
  // The buildings as seen and the ghosts, with their decals, before the decals go.
  VisualBuildingManager::LevelReset();
  GhostBuildingManager::LevelReset();
  ObjectManager::Instance().Reset();
  char objects[64];
  std::snprintf(objects, sizeof objects, "reset, %u free", ObjectManager::Instance().FreeCount());
  trace::Line("map objects", objects);
  // The units, and with them their order and suborder records, while their
  // decals and attachments still have their pools (the next load's map units
  // start from the same empty pools).
  UnitManager::LevelInit();
  // The decals leave the culler before it goes.
  GroundDecalPool::Global().ReleaseAll();
  BattleLoader::ReleaseDecalOverlay();
  Weather::Instance().Clear();
  // The projectiles go before the effects that travel with them.
  ProjectileManager::EndBattle();
  // The effect instances leave the culler before it goes; the placed effects
  // are forgotten.
  EffectManager::Reset();
  // The clock wipes end with the battle, and their buffer and material with
  // them, so the device pools stand as before the load; the next load makes
  // them again.
  ClockWipeManager::Global().ClearAll();
  ClockWipeManager::Global().Shutdown();
  // The matte walls, their textures, buffer and material go with the battle too.
  CinematicHooks::EndBattle();
  ToolScriptExecutor::Shutdown();
  WeatherStrikeQueue::Clear();
  char effects[64];
  std::snprintf(effects, sizeof effects, "reset, %u and %u free",
                EffectManager::kInstanceCount - EffectManager::ActiveCount(),
                EffectManager::kPooledCount - EffectManager::PooledActiveCount());
  trace::Line("effects", effects);
  ProfileHooks::TraceStatistics();
  PlayerManager::DestroyPlayers();
  UnitGeneratorPool::Clear();
  // Pathing.
  BattlePathing::Free(World::Battle());
  // The sounds, the cullers, the sun, the ground cover and the world itself.
  GameAudio::StopAllSounds(2.0f);
  SObjectVisibilityCuller::Primary().Free();
  SObjectVisibilityCuller::Secondary().Free();
  TimeOfDay::Reset();
  TimeOfDay::SetTerrain(nullptr);
  FogOfWar::SetAmbientColourSource(nullptr);
  TimeOfDay::SetFogSource(TimeOfDay::FogSource{});
  GroundCover::Instance().Free();
  World::Battle().Unload();
  trace::Line("battle", "world unloaded");
  // The indexes (all thirteen: the four category indexes too), the fog of war,
  // the camera's level and the interface's text tables.
  SpatialIndexes::ResetWorldIndexes();
  FogOfWar::Instance().LevelFree();
  FogOfWar::Instance().FreeTemplate();
  GameCamera::Instance().Reset();
  // A battle left inside a cinematic must not carry it, or its paths and
  // objects, into the next level.
  ScriptCamera::Instance().Reset();
  ScriptManager::ClearLevelData();
  BattleLoader::ReleaseTextTables();
  SpatialIndexes::ResetCategoryIndexes();
  char culled[64];
  std::snprintf(culled, sizeof culled, "freed after %u culled frames", GameFrame::culledFrames);
  trace::Line("cullers and indexes", culled);
  // The render time runs again from now.
  GameClock::Instance().renderTime.Start(GameClock::TickCount(), 0, false);
  BattleLoader::TracePools("after the unload");
  // A battle that ended inside a cinematic must not keep saving and loading blocked.
  SaveGame::EnableSaveLoad(true);
  BattleLoader::loadingInProgress.store(0);
}

void ShowFatalMessageAndExit(const char16_t* text) { FatalError(text); }

bool WriteScreenshotFile(const char* hostPath) {
  std::vector<uint8_t> bgra;
  uint32_t width = 0, height = 0;
  platform::GfxDevice* device = Z_Rasterizer::IsInitialized() ? Z_Rasterizer::GetDevice() : nullptr;
  if (!device || device->ReadBackBuffer(bgra, width, height) < 0) return false;
  if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF ||
      bgra.size() < static_cast<uint64_t>(width) * height * 4)
    return false;
  Z_ByteWriter w;
  w.WriteU8(0);   // no image id
  w.WriteU8(0);   // no colour map
  w.WriteU8(2);   // uncompressed true colour
  w.WriteZeros(5);
  w.WriteU16(0);  // x origin
  w.WriteU16(0);  // y origin
  w.WriteU16(static_cast<uint16_t>(width));
  w.WriteU16(static_cast<uint16_t>(height));
  w.WriteU8(32);
  w.WriteU8(0x28);  // 8 alpha bits, top-left origin
  w.WriteBytes(bgra.data(), static_cast<uint64_t>(width) * height * 4);
  std::string temp = std::string(hostPath) + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(w.Data(), 1, w.Size(), f) == w.Size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(temp.c_str(), hostPath) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}
