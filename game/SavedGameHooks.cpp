#include "game/SavedGameHooks.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ai/AIManager.h"
#include "buildings/PlayerManager.h"
#include "control/GameCamera.h"
#include "control/GameMouse.h"
#include "control/KeyActions.h"
#include "control/ScriptCamera.h"
#include "control/SelectionManager.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_File.h"
#include "foundation/Z_FixedString.h"
#include "foundation/Z_TextTable.h"
#include "ui/ScreenDefinition.h"
#include "ui/ScreenDefinitionCache.h"
#include "game/Application.h"
#include "game/BattleLoader.h"
#include "game/FileMessages.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "game/GameSetup.h"
#include "game/GroundDecalPool.h"
#include "game/ObjectManager.h"
#include "game/SavedPowersBlock.h"
#include "game/SavedInterfaceBlock.h"
#include "game/SavedScriptBlock.h"
#include "game/Trace.h"
#include "game/World.h"
#include "frontend/SavedGameList.h"
#include "hud/InGameInterface.h"
#include "net/MultiplayerSession.h"
#include "save/SaveGame.h"
#include "script/ScriptScheduler.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameContinuity.h"
#include "save/SaveGameHeader.h"
#include "save/SavedAudioBlock.h"
#include "save/SavedBuildingsBlock.h"
#include "save/SavedSceneryBlock.h"
#include "save/SavedUnitOrders.h"
#include "terrain/Weather.h"
#include "units/Unit.h"
#include "units/UnitGeneratorPool.h"
#include "units/UnitManager.h"
#include "units/UnitOrderController.h"
#include "effects/ProjectileManager.h"
#include "pathing/DynamicObstacleManager.h"
#include "pathing/FormationPool.h"
#include "pathing/Path.h"
#include "pathing/PathManager.h"
#include "pathing/RoadblockManager.h"
#include "pathing/UnitGroup.h"
#include "pathing/MoveGroup.h"
#include "pathing/ObstacleGroup.h"
#include "pathing/Formation.h"

namespace {

// Game modes 0..5: missions, local games from the setup slots, network games.
constexpr uint32_t kGameModeCount = 6;
// Modes from this one on are network games.
constexpr uint32_t kFirstNetworkGameMode = 3;

GameSetup& Scratch() {
  static GameSetup scratch;
  return scratch;
}
uint32_t g_scratchMode = 0;

bool WriteGameRecord(Z_ByteWriter& out) {
  GameSetup::Instance().Save(out, false);
  out.WriteU32(MultiplayerSession::gameMode);
  return true;
}

bool ReadGameRecord(Z_ByteReader& in) {
  GameSetup& scratch = Scratch();
  scratch = GameSetup::Instance();
  if (!scratch.Load(in, false)) return false;
  return in.ReadU32(g_scratchMode) && g_scratchMode < kGameModeCount;
}

void CommitGameRecord() {
  GameSetup& setup = GameSetup::Instance();
  setup = Scratch();
  // A replay name left in the setup would turn the reload into a playback.
  setup.replayPath.Clear();
  MultiplayerSession::gameMode = g_scratchMode;
}

void StartReload() { Application::Instance().SetState(kStateReloadBattle); }

void ShowMessage(uint32_t textId) {
  InGameInterface::ShowMessageByTextId(static_cast<int32_t>(textId), nullptr, false, false, false);
}

void ResumeClock() { GameClock::Instance().resumeFromSave = 1; }

// A single-player battle: the quick actions do nothing anywhere else.
bool InLocalBattle() {
  return Application::Instance().state.load() == kStateBattle && MultiplayerSession::Mode() == 0 &&
         MultiplayerSession::gameMode < kFirstNetworkGameMode;
}

Z_String& LoadingPathSlot() {
  static Z_String path;
  return path;
}

void TraceResult(const char* what, bool ok) { trace::Line(what, ok ? "done" : "failed"); }

// ---- block 0: the game time keeper ----
// The version word of the game-time record in the version table.
constexpr uint32_t kGameTimeWord = 0;
RenderTime::Saved g_parsedTime;

bool WriteGameTime(Z_ByteWriter& out) {
  GameClock::Instance().renderTime.Save(out, RenderTime::kSavedVersion);
  return true;
}

bool ParseGameTime(Z_ByteReader& in) {
  if (SaveGameHeader::Word(kGameTimeWord) > RenderTime::kSavedVersion) {
    SaveGameBlocks::Fail("the game-time version is newer than this program's");
    return false;
  }
  if (RenderTime::Parse(in, SaveGameHeader::Word(kGameTimeWord), g_parsedTime)) return true;
  if (in.Ok()) SaveGameBlocks::Fail("a tick length of 0");
  return false;
}

// The keeper itself is put in place by the clock's level start (the loading
// frames on the main thread advance it until then); the game time the
// loader's later steps read is set now.
bool RestoreGameTime() {
  GameClock& clock = GameClock::Instance();
  clock.resumeTime = g_parsedTime;
  clock.gameTime = clock.previousGameTime = g_parsedTime.tickStart;
  // The tick counter starts again unless the continuity record holds it.
  clock.tickCount = 0;
  return true;
}

// ---- block 6: the unit generators ----
bool WriteGenerators(Z_ByteWriter& out) {
  UnitGeneratorPool::Save(out);
  return true;
}

// ---- continuity: the generators' slot orders ----
constexpr uint32_t kGeneratorPoolId = 0x4E454755u;  // "UGEN"

uint32_t GeneratorSlots(uint32_t* out, uint32_t capacity, bool active) {
  int32_t indices[UnitGeneratorPool::kCount];
  const uint32_t n = active ? UnitGeneratorPool::ActiveIndices(indices, UnitGeneratorPool::kCount)
                            : UnitGeneratorPool::FreeIndices(indices, UnitGeneratorPool::kCount);
  uint32_t i = 0;
  for (; i < n && i < capacity; ++i) out[i] = static_cast<uint32_t>(indices[i]);
  return i;
}
uint32_t ActiveGenerators(uint32_t* out, uint32_t capacity) { return GeneratorSlots(out, capacity, true); }
uint32_t FreeGenerators(uint32_t* out, uint32_t capacity) { return GeneratorSlots(out, capacity, false); }
// Generators are named by their index alone.
uint32_t GeneratorHandleWord(uint32_t slot) { return slot; }

bool RestoreGeneratorOrder(const uint32_t* active, uint32_t activeCount, const uint32_t* free, const uint32_t*,
                           uint32_t freeCount) {
  uint32_t now[UnitGeneratorPool::kCount];
  const uint32_t n = ActiveGenerators(now, UnitGeneratorPool::kCount);
  if (n != activeCount) return false;
  for (uint32_t i = 0; i < n; ++i)
    if (now[i] != active[i]) return false;
  return UnitGeneratorPool::OrderFreeList(free, freeCount);
}

// ---- continuity: the clock's tick counter, which no block keeps ----
constexpr uint32_t kClockSectionId = 0x4B434C43u;  // "CLCK"
uint32_t g_parsedTickCount = 0;

void WriteClockSection(Z_ByteWriter& out) { out.WriteU32(GameClock::Instance().tickCount); }
bool ParseClockSection(Z_ByteReader& in) { return in.ReadU32(g_parsedTickCount); }
bool RestoreClockSection() {
  GameClock::Instance().tickCount = g_parsedTickCount;
  return true;
}

void TraceCompared(const char* text) { trace::Line("saved game", text); }

// ---- block 5, the players, and block 10, the line of sight, with what
// their records do not hold ----
constexpr uint32_t kPlayersSectionId = 0x52594C50u;  // "PLYR"
constexpr uint32_t kFogSectionId = 0x57474F46u;      // "FOGW"

void RegisterPlayersAndFog() {
  SaveGameBlocks::Register(
      5, [](Z_ByteWriter& out) { return PlayerManager::Save(out), true; }, &PlayerManager::Parse,
      &PlayerManager::Restore);  // the scratch stays for the loader's settling step
  SaveGameBlocks::Register(
      10, [](Z_ByteWriter& out) { return FogOfWar::Instance().Save(out), true; }, &FogOfWar::Parse,
      [] { return FogOfWar::Instance().Restore(); }, &FogOfWar::DiscardParsed);
  SaveGameContinuity::Section players;
  players.id = kPlayersSectionId;
  players.write = &PlayerManager::SaveRest;
  players.parse = &PlayerManager::ParseRest;
  players.restore = &PlayerManager::RestoreRest;
  SaveGameContinuity::RegisterSection(players);
  SaveGameContinuity::Section fog;
  fog.id = kFogSectionId;
  fog.write = [](Z_ByteWriter& out) { FogOfWar::Instance().SaveRest(out); };
  fog.parse = &FogOfWar::ParseRest;
  fog.restore = [] { return FogOfWar::Instance().RestoreRest(); };
  SaveGameContinuity::RegisterSection(fog);
}

// ---- block 3, the projectiles, and block 4, the paths, group moves,
// obstacle groups and roadblocks, with what their records do not hold ----
constexpr uint32_t kProjectileSectionId = 0x584A5250u;  // "PRJX"
constexpr uint32_t kPathSectionId = 0x58485450u;        // "PTHX"
constexpr uint32_t kObstacleSectionId = 0x58534250u;    // "PBSX"

bool WritePathingBlock(Z_ByteWriter& out) {
  PathManager::Save(out);
  UnitGroup::Save(out);
  DynamicObstacleManager::Save(out);
  RoadblockManager::Save(out);
  return true;
}
bool ParsePathingBlock(Z_ByteReader& in) {
  return PathManager::Parse(in) && UnitGroup::Parse(in) && DynamicObstacleManager::Parse(in) &&
         RoadblockManager::Parse(in);
}
bool RestorePathingBlock() {
  return PathManager::Restore() && UnitGroup::Restore() && DynamicObstacleManager::Restore() &&
         RoadblockManager::Restore();
}
void DiscardPathingBlock() {
  PathManager::DiscardParsed();
  UnitGroup::DiscardParsed();
  DynamicObstacleManager::DiscardParsed();
  RoadblockManager::DiscardParsed();
}

// A pool kept by slot (id - 1 for pools whose ids start at 1). A manager not
// set up yet will hand its slots out in index order: that is its order.
struct SlotPool {
  uint32_t capacity;
  bool (*ready)();
  uint32_t (*active)(uint32_t* out, uint32_t capacity);
  uint32_t (*free)(uint32_t* out, uint32_t capacity);
  bool (*orderFree)(const uint32_t* slots, uint32_t count);
};

template <const SlotPool& Pool>
uint32_t ActiveSlots(uint32_t* out, uint32_t capacity) {
  return Pool.ready() ? Pool.active(out, capacity) : 0;
}
template <const SlotPool& Pool>
uint32_t FreeSlots(uint32_t* out, uint32_t capacity) {
  if (Pool.ready()) return Pool.free(out, capacity);
  uint32_t n = 0;
  for (; n < Pool.capacity && n < capacity; ++n) out[n] = n;
  return n;
}
template <const SlotPool& Pool>
bool RestoreSlots(const uint32_t* active, uint32_t activeCount, const uint32_t* free, const uint32_t*,
                  uint32_t freeCount) {
  std::vector<uint32_t> now(size_t(activeCount) + 1);
  if (ActiveSlots<Pool>(now.data(), activeCount + 1) != activeCount) return false;
  for (uint32_t i = 0; i < activeCount; ++i)
    if (now[i] != active[i]) return false;
  if (Pool.ready()) return Pool.orderFree(free, freeCount);
  for (uint32_t i = 0; i < freeCount; ++i)
    if (free[i] != i) return false;
  return freeCount == Pool.capacity;
}
uint32_t SlotWord(uint32_t slot) { return slot; }

template <const SlotPool& Pool>
void RegisterSlotPool(uint32_t id) {
  SaveGameContinuity::Pool pool;
  pool.id = id;
  pool.capacity = Pool.capacity;
  pool.active = &ActiveSlots<Pool>;
  pool.free = &FreeSlots<Pool>;
  pool.handleWord = &SlotWord;
  pool.restore = &RestoreSlots<Pool>;
  SaveGameContinuity::RegisterPool(pool);
}

// Slots from ids that start at 1, and back.
uint32_t IdsToSlots(uint32_t* out, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) --out[i];
  return n;
}
std::vector<uint32_t> SlotsToIds(const uint32_t* slots, uint32_t count) {
  std::vector<uint32_t> ids(slots, slots + count);
  for (uint32_t& id : ids) ++id;
  return ids;
}

const SlotPool kProjectileRecords = {
    ProjectileManager::kRecordCount, &ProjectileManager::IsReady,
    [](uint32_t* out, uint32_t capacity) {
      uint32_t n = 0;
      for (const ProjectileRecord* r = ProjectileManager::LiveAt(0); r && n < capacity; r = ProjectileManager::LiveAt(n))
        out[n++] = r->index;
      return n;
    },
    [](uint32_t* out, uint32_t capacity) {
      uint32_t n = 0;
      for (uint32_t index : ProjectileManager::FreeOrder())
        if (n < capacity) out[n++] = index;
      return n;
    },
    &ProjectileManager::OrderFreeList};
const SlotPool kPaths = {PathManager::kPathCount, &PathManager::IsInitialised,
                         [](uint32_t* out, uint32_t capacity) {
                           uint32_t n = 0;
                           for (const Path* p = PathManager::FirstUsedPath(); p && n < capacity;
                                p = PathManager::NextUsedPath(p))
                             out[n++] = p->id;
                           return n;
                         },
                         &PathManager::FreePathIds, &PathManager::OrderFreePaths};
const SlotPool kMoveGroups = {
    UnitGroup::kMoveGroupCount, &UnitGroup::IsInitialised,
    [](uint32_t* out, uint32_t capacity) {
      uint32_t n = 0;
      for (auto* g = UnitGroup::UsedMoveGroups().Head(); g && n < capacity; g = g->next) out[n++] = g->value->id - 1;
      return n;
    },
    [](uint32_t* out, uint32_t capacity) { return IdsToSlots(out, UnitGroup::FreeMoveGroupIds(out, capacity)); },
    [](const uint32_t* slots, uint32_t count) {
      return UnitGroup::OrderFreeMoveGroups(SlotsToIds(slots, count).data(), count);
    }};
const SlotPool kFormations = {
    FormationPool::kCount, [] { return UnitGroup::GetFormationPool() != nullptr; },
    [](uint32_t* out, uint32_t capacity) {
      uint32_t n = 0;
      for (auto* f = UnitGroup::GetFormationPool()->usedFormations.Head(); f && n < capacity; f = f->next)
        out[n++] = uint32_t(f->value->id - 1);
      return n;
    },
    [](uint32_t* out, uint32_t capacity) { return IdsToSlots(out, UnitGroup::GetFormationPool()->FreeIds(out, capacity)); },
    [](const uint32_t* slots, uint32_t count) {
      return UnitGroup::GetFormationPool()->OrderFree(SlotsToIds(slots, count).data(), count);
    }};
const SlotPool kObstacleGroups = {
    DynamicObstacleManager::kGroupCount, &DynamicObstacleManager::IsInitialised,
    [](uint32_t* out, uint32_t capacity) {
      uint32_t n = 0;
      for (const ObstacleGroup* g = DynamicObstacleManager::FirstUsedGroup(); g && n < capacity;
           g = DynamicObstacleManager::NextUsedGroup(g))
        out[n++] = uint32_t(g->id - 1);
      return n;
    },
    [](uint32_t* out, uint32_t capacity) { return IdsToSlots(out, DynamicObstacleManager::FreeGroupIds(out, capacity)); },
    [](const uint32_t* slots, uint32_t count) {
      return DynamicObstacleManager::OrderFreeGroups(SlotsToIds(slots, count).data(), count);
    }};

void RegisterSection(uint32_t id, void (*write)(Z_ByteWriter&), bool (*parse)(Z_ByteReader&), bool (*restore)()) {
  SaveGameContinuity::Section section;
  section.id = id;
  section.write = write;
  section.parse = parse;
  section.restore = restore;
  SaveGameContinuity::RegisterSection(section);
}

void RegisterProjectilesAndPathing() {
  SaveGameBlocks::Register(
      3, [](Z_ByteWriter& out) { return ProjectileManager::Save(out), true; }, &ProjectileManager::Parse,
      &ProjectileManager::Restore, &ProjectileManager::DiscardParsed);
  SaveGameBlocks::Register(4, &WritePathingBlock, &ParsePathingBlock, &RestorePathingBlock, &DiscardPathingBlock);
  RegisterSlotPool<kProjectileRecords>(0x524A5250u);  // "PRJR"
  RegisterSlotPool<kPaths>(0x48544150u);              // "PATH"
  RegisterSlotPool<kMoveGroups>(0x5247564Du);         // "MVGR"
  RegisterSlotPool<kFormations>(0x4D524F46u);         // "FORM"
  RegisterSlotPool<kObstacleGroups>(0x4753424Fu);     // "OBSG"
  RegisterSection(kProjectileSectionId, &ProjectileManager::SaveRest, &ProjectileManager::ParseRest,
                  &ProjectileManager::RestoreRest);
  RegisterSection(kPathSectionId, &PathManager::SaveRest, &PathManager::ParseRest, &PathManager::RestoreRest);
  RegisterSection(kObstacleSectionId, &DynamicObstacleManager::SaveRest, &DynamicObstacleManager::ParseRest,
                  &DynamicObstacleManager::RestoreRest);
}

// ---- block 11, the visual objects and the map objects ----
void RegisterObjectsBlock() { ObjectManager::RegisterSavedGameBlock(); }
// ---- block 13: the buildings, with their weapons, catapults, placement
// ghosts and visuals ----
void RegisterBuildingsBlock() {
  SaveGameBlocks::Register(13, &SavedBuildingsBlock::Write, &SavedBuildingsBlock::Parse, &SavedBuildingsBlock::Restore,
                           &SavedBuildingsBlock::Discard);
  SavedBuildingsBlock::RegisterContinuity();
}
// ---- end of block 13 ----

// ---- block 7: the computer-player profiles, the computer players and
// their war parties ----
void RegisterComputerPlayersBlock() {
  SaveGameBlocks::Register(7, &AIManager::SaveBlock, &AIManager::ParseBlock, &AIManager::RestoreBlock,
                           &AIManager::DiscardParsedBlock);
  AIManager::RegisterSavedGameContinuity();
}
// ---- end of block 7 ----

// ---- block 14, the selections, and block 17, the game mouse ----
// The decal of a saved id, while it is in use, back to the global pool.
void ReleaseSavedDecal(int32_t id) {
  GroundDecalPool& pool = GroundDecalPool::Global();
  const GroundDecal* decal = id >= 0 ? pool.DecalAt(uint32_t(id)) : nullptr;
  if (!decal) return;
  for (auto* n = pool.ActiveList().Head(); n; n = n->next)
    if (static_cast<const GroundDecal*>(n->value) == decal) {
      pool.Release(n);
      return;
    }
}

void RegisterSelectionAndMouseBlocks() {
  SaveGameBlocks::Register(14, &SelectionManager::Save, &SelectionManager::Parse, &SelectionManager::Restore,
                           &SelectionManager::DiscardParsed);
  SaveGameBlocks::Register(17, &GameMouse::Save, &GameMouse::Parse, &GameMouse::Restore, &GameMouse::DiscardParsed);
  GameMouse::releaseSavedDecal = &ReleaseSavedDecal;
}

// ---- block 15, the weather, sky dome and matte boxes, and block 19, the
// map sounds and the speech switch ----
constexpr uint32_t kBlastPoolId = 0x54534C42u;  // "BLST"

uint32_t WeatherBlasts(uint32_t* out, uint32_t capacity, bool active) {
  return Weather::Instance().BlastSlots(out, capacity, active);
}
uint32_t ActiveBlasts(uint32_t* out, uint32_t capacity) { return WeatherBlasts(out, capacity, true); }
uint32_t FreeBlasts(uint32_t* out, uint32_t capacity) { return WeatherBlasts(out, capacity, false); }
bool RestoreBlastOrder(const uint32_t* active, uint32_t activeCount, const uint32_t* free, const uint32_t*,
                       uint32_t freeCount) {
  return Weather::Instance().OrderBlasts(active, activeCount, free, freeCount);
}

void RegisterSceneryAndAudioBlocks() {
  SaveGameBlocks::Register(15, &SavedSceneryBlock::Write, &SavedSceneryBlock::Parse, &SavedSceneryBlock::Restore,
                           &SavedSceneryBlock::Discard);
  // The battle's worker restores the block; the matte boxes go to the list on the main thread.
  SavedSceneryBlock::services.onMainThread = [](bool (*call)()) {
    return BattleLoader::loading.load() ? BattleLoader::RunOnMainThread(call) : call();
  };
  SaveGameBlocks::Register(19, &SavedAudioBlock::Write, &SavedAudioBlock::Parse, &SavedAudioBlock::Restore,
                           &SavedAudioBlock::Discard);
  SaveGameContinuity::Pool blasts;
  blasts.id = kBlastPoolId;
  blasts.capacity = Weather::kBlastCount;
  blasts.active = &ActiveBlasts;
  blasts.free = &FreeBlasts;
  blasts.handleWord = &SlotWord;
  blasts.restore = &RestoreBlastOrder;
  SaveGameContinuity::RegisterPool(blasts);
}

// ---- block 8: the game camera, then the script camera ----
void RegisterCameraBlock() {
  SaveGameBlocks::Register(
      8,
      [](Z_ByteWriter& out) {
        GameCamera::Instance().Save(out);
        ScriptCamera::Instance().Save(out);
        return true;
      },
      [](Z_ByteReader& in) { return GameCamera::Parse(in) && ScriptCamera::Parse(in); },
      [] { return GameCamera::Restore() && ScriptCamera::Restore(); },
      [] {
        GameCamera::DiscardParsed();
        ScriptCamera::DiscardParsed();
      });
}

// ---- block 16, the mission scripts, block 18, the game clock, and block
// 20, the interface and the mission log ----
GameClock::Saved g_parsedClock;
bool g_clockParsed = false;

bool WriteClock(Z_ByteWriter& out) {
  GameClock::Instance().Save(out);
  return true;
}
bool ParseClock(Z_ByteReader& in) {
  g_clockParsed = false;
  const uint32_t version = SaveGameHeader::Word(GameClock::kSavedVersionWord);
  // Older tables leave the word 0: the first form.
  if (version > GameClock::kSavedVersion) {
    SaveGameBlocks::Fail("the clock record's version is newer than this program's");
    return false;
  }
  g_clockParsed = GameClock::Parse(in, version, g_parsedClock);
  return g_clockParsed;
}
bool RestoreClock() {
  if (!g_clockParsed) return false;
  GameClock::Instance().Restore(g_parsedClock);
  return true;
}
void DiscardClock() { g_clockParsed = false; }

void RegisterScriptClockAndInterfaceBlocks() {
  // The saved battle opens the game record's script, or none.
  SavedScriptBlock::savedScriptCount = [] { return Scratch().scriptPath.IsEmpty() ? 0u : 1u; };
  SavedScriptBlock::onMainThread = [](bool (*call)()) {
    return BattleLoader::loading.load() ? BattleLoader::RunOnMainThread(call) : call();
  };
  SaveGameBlocks::Register(16, &SavedScriptBlock::Write, &SavedScriptBlock::Parse, &SavedScriptBlock::Restore,
                           &SavedScriptBlock::Discard);
  SavedScriptBlock::RegisterTimerSection();
  SaveGameBlocks::Register(18, &WriteClock, &ParseClock, &RestoreClock, &DiscardClock);
  SaveGameBlocks::Register(20, &SavedInterfaceBlock::Write, &SavedInterfaceBlock::Parse, &SavedInterfaceBlock::Restore,
                           &SavedInterfaceBlock::Discard);
}

}  // namespace

namespace {
// The units' and the map objects' state digests, traced at a quick save and
// before the first tick after a load: each pair agrees when every unit and
// object came back as it was.
void TraceUnitsHash(const char* when) {
  if (!trace::Enabled()) return;
  char text[64];
  // A handler suspended in a wait does not survive a saved game.
  if (std::strcmp(when, "at the save") == 0) {
    std::snprintf(text, sizeof text, "%u script calls suspended at the save", ScriptScheduler::SuspendedCount());
    trace::Line("saved game", text);
  }
  std::snprintf(text, sizeof text, "%s %016llx", when, static_cast<unsigned long long>(UnitManager::StateHash()));
  trace::Line("units hash", text);
  std::snprintf(text, sizeof text, "%s %08x", when, ObjectManager::Instance().StateHash());
  trace::Line("objects hash", text);
  std::snprintf(text, sizeof text, "%s %016llx", when, static_cast<unsigned long long>(AIManager::StateHash()));
  trace::Line("computer players hash", text);
}

// The order queues block 12 holds, traced at a quick save and after the load
// (before the block is written again and compared): a count of the units with
// a queue, orders and suborders, then a line per such unit with its
// controller state and each record's type at its pool slot. The two listings
// agree when every queue came back into the slots it had.
void TraceOrderQueues(const char* when) {
  if (!trace::Enabled()) return;
  uint32_t units = 0, orders = 0, suborders = 0;
  std::vector<std::string> lines;
  char text[512];
  for (const Z_List<Unit>* list : {&UnitManager::LiveUnits(), &UnitManager::LimboUnits()}) {
    for (auto* n = list->Head(); n; n = n->next) {
      const UnitOrderController& c = n->value->orderController;
      if (c.Orders().Count() == 0 && c.Suborders().Count() == 0) continue;
      ++units;
      std::string line = std::string(when) + " unit ";
      std::snprintf(text, sizeof text, "%08x state %d.%d orders", static_cast<unsigned>(n->value->GetHandle()),
                    c.state, c.subState);
      line += text;
      for (auto* o = c.Orders().Head(); o; o = o->next, ++orders) {
        std::snprintf(text, sizeof text, " %d@%u", o->value->type, o->value->poolIndex);
        line += text;
      }
      line += " suborders";
      for (auto* o = c.Suborders().Head(); o; o = o->next, ++suborders) {
        std::snprintf(text, sizeof text, " %d@%u", o->value->type, o->value->poolIndex);
        line += text;
      }
      // A trace line holds 512 characters after its kind.
      if (line.size() > 500) line.resize(500), line += " ...";
      lines.push_back(std::move(line));
    }
  }
  std::snprintf(text, sizeof text, "%s %u units, %u orders, %u suborders", when, units, orders, suborders);
  trace::Line("order queues", text);
  for (const std::string& line : lines) trace::Line("order queue", line.c_str());
}
}  // namespace

namespace {

// The saved-game screens' save and load: as the quick ones, under the name
// the player chose.
bool MenuSave(const Z_String& path, float fileHeaderVersion) {
  if (!InLocalBattle() || SaveGame::IsLoading()) return false;
  const bool ok = SaveGame::Save(path, fileHeaderVersion);
  TraceResult("menu save", ok);
  if (ok) {
    TraceUnitsHash("at the save");
    TraceOrderQueues("at the save");
  }
  return ok;
}

bool MenuLoad(const Z_String& path) {
  if (SaveGame::IsLoading()) return false;
  LoadingPathSlot() = path;
  const bool ok = SaveGame::Load(path);
  TraceResult("menu load", ok);
  return ok;
}

}  // namespace

void SavedGameHooks::Install() {
  SavedGameList::saveGame = &MenuSave;
  SavedGameList::loadGame = &MenuLoad;
  // The saved games' time stamps in the user's own date and time forms.
  SavedGameList::UseUserTimeLocale();
  SaveGame::Services services;
  services.writeGameRecord = &WriteGameRecord;
  services.readGameRecord = &ReadGameRecord;
  services.commitGameRecord = &CommitGameRecord;
  services.startReload = &StartReload;
  services.showMessage = &ShowMessage;
  services.resumeClock = &ResumeClock;
  SaveGame::SetServices(services);
  // The quick-save and quick-load keys.
  KeyActions::hooks.quickSave = &QuickSave;
  KeyActions::hooks.quickLoad = &QuickLoad;
  SaveGameBlocks::Register(0, &WriteGameTime, &ParseGameTime, &RestoreGameTime);
  SaveGameBlocks::Register(6, &WriteGenerators, &UnitGeneratorPool::Parse, &UnitGeneratorPool::Restore,
                           &UnitGeneratorPool::DiscardParsed);
  SaveGameContinuity::Pool generators;
  generators.id = kGeneratorPoolId;
  generators.capacity = UnitGeneratorPool::kCount;
  generators.active = &ActiveGenerators;
  generators.free = &FreeGenerators;
  generators.handleWord = &GeneratorHandleWord;
  generators.restore = &RestoreGeneratorOrder;
  SaveGameContinuity::RegisterPool(generators);
  SaveGameContinuity::Section clock;
  clock.id = kClockSectionId;
  clock.write = &WriteClockSection;
  clock.parse = &ParseClockSection;
  clock.restore = &RestoreClockSection;
  SaveGameContinuity::RegisterSection(clock);
  RegisterPlayersAndFog();
  RegisterProjectilesAndPathing();
  // Block 12, the units: the creature areas' part is put in place after the
  // level's own areas, which also lets the scratch go.
  SaveGameBlocks::Register(
      12, [](Z_ByteWriter& out) { return UnitManager::Save(out), true; }, &UnitManager::Parse,
      &UnitManager::Restore);
  UnitManager::RegisterSavedGameContinuity();
  UnitManager::RegisterTickContinuity();
  // The order pools' slot orders are kept once the units come back from the
  // file with their queues (block 12); a fresh battle's own would not match.
  const SaveGameBlocks::Entry* units = SaveGameBlocks::At(SaveGameBlocks::PositionOf(12));
  if (units && units->parse) RegisterUnitOrderPools();
  RegisterObjectsBlock();
  RegisterBuildingsBlock();
  RegisterComputerPlayersBlock();
  RegisterSelectionAndMouseBlocks();
  RegisterSceneryAndAudioBlocks();
  RegisterCameraBlock();
  SavedPowersBlock::Register();
  RegisterScriptClockAndInterfaceBlocks();
  World::RegisterSavedGameBlocks();
}

void SavedGameHooks::CompareReloadedBlocks() {
  TraceUnitsHash("after the load");
  TraceOrderQueues("after the load");
  SaveGame::CompareLoadedBlocks(&TraceCompared);
}

bool SavedGameHooks::QuickSavePath(Z_String& out) {
  out.Clear();
  // The name is the main menu's text: its definition names the table.
  uint32_t tableId = kQuickSaveNameTable;
  ScreenDefinitionCache& definitions = ScreenDefinitionCache::Instance();
  if (const ScreenDefinitionCache::Handle h = definitions.Get(kMainMenuDefinition)) {
    const ScreenDefinition* d = definitions.Resolve(h);
    if (d && d->textTableId != 0xFFFFFFFFu) tableId = d->textTableId;
    definitions.Release(h);
  }
  Z_TextTable* table = Z_TextTable::Acquire(tableId);
  Z_FixedString<260> name;
  const bool named = Z_TextTable::GetText(table, SaveGame::kQuickSaveNameText, name);
  if (table) Z_TextTable::Release(table);
  return named && SaveGame::BuildSaveGamePath(name, out);
}

bool SavedGameHooks::QuickSave() {
  // Refused while saving is not allowed (a cinematic): nothing failed.
  if (!InLocalBattle() || !SaveGame::SaveLoadAllowed() || SaveGame::IsLoading()) return false;
  Z_FixedString<260> path;
  const bool named = QuickSavePath(path);
  const bool ok = named && SaveGame::Save(path, SaveGame::kFileHeaderVersion);
  TraceResult("quick save", ok);
  if (ok) {
    TraceUnitsHash("at the save");
    TraceOrderQueues("at the save");
  }
  if (!ok) FileMessages::Show(FileMessages::kSaveFailed, path, FileMessages::kNotWritten);
  return ok;
}

bool SavedGameHooks::QuickLoad() {
  if (!InLocalBattle() || !SaveGame::SaveLoadAllowed() || SaveGame::IsLoading()) return false;
  Z_FixedString<260> path;
  const bool named = QuickSavePath(path);
  LoadingPathSlot() = path;
  const bool ok = named && SaveGame::Load(path);
  TraceResult("quick load", ok);
  if (!ok) {
    // A file that opens and still fails is damaged; the battle goes on as it was.
    Z_File probe;
    const bool opens = named && probe.Open(path);
    FileMessages::Show(FileMessages::kLoadFailed, path, opens ? FileMessages::kDamaged : FileMessages::kUnreadable,
                       opens ? SaveGame::LastLoadFailure() : std::string());
  }
  return ok;
}

const Z_String& SavedGameHooks::LoadingPath() { return LoadingPathSlot(); }

