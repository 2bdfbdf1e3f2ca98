#pragma once
// A battle of the demo's units on the demo terrain with its pathing, sent
// about by the order commands: a third of the units walk the length of the
// west bank in groups, a third fight in two groups (one per player) that
// start facing each other on the open ground north-east of the hill, a third
// are one player's workers standing idle. The map's ground and pathing are
// built but not its objects, so the river has no crossing (the bridge is an
// object): the fighting groups share a bank and every walker has a spot it
// can reach. Each unit carries its simulation model, the demo unit model, as
// in the game: a tick advances it, and its swings' strike events land the
// blows, so the fighting groups wear each other down.
// The battle tick bench times it; the lockstep digest program prints what
// each of its ticks leaves behind, so that two builds can be compared.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchDevice.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "control/SelectionManager.h"
#include "effects/AnimationEventHooks.h"
#include "effects/ToolScriptExecutor.h"
#include "database/Database.h"
#include "database/DatabaseCatalogue.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Random.h"
#include "foundation/Z_String.h"
#include "game/BattlePathing.h"
#include "game/CombatEventHandlers.h"
#include "game/GameClock.h"
#include "game/GameCombatServices.h"
#include "game/GameDamageServices.h"
#include "game/GameUnitModels.h"
#include "game/GameUnitServices.h"
#include "game/StartUp.h"
#include "game/ObjectManager.h"
#include "game/World.h"
#include "net/OrderCommandHandlers.h"
#include "pathing/DynamicObstacleManager.h"
#include "pathing/PathManager.h"
#include "pathing/UnitGroup.h"
#include "platform/BaseFolder.h"
#include "render/Z_ModelInstance.h"
#include "scene/HandleLookups.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "terrain/TerrainPool.h"
#include "tests/game/DemoUnitModelSource.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitMap.h"
#include "tools/kit/KitPathing.h"
#include "tools/kit/KitModelDemo.h"
#include "tools/kit/KitTerrain.h"
#include "units/DamageModifierTable.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace ordered_battle {

constexpr uint32_t kTickMs = 100;
// Demo unit types: the peasant works, the knight fights.
constexpr int32_t kPeasant = 0, kKnight = 1;
constexpr float kMapSize = 64.0f;

// One record for the handlers, little-endian.
struct Record {
  std::vector<uint8_t> bytes;
  explicit Record(uint16_t opcode) { U16(opcode); }
  Record& U8(uint8_t v) { return bytes.push_back(v), *this; }
  Record& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
  Record& F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return U16(uint16_t(v)).U16(uint16_t(v >> 16));
  }
  void Run(int32_t player) const { OrderCommandHandlers::Run(bytes.data(), uint32_t(bytes.size()), player); }
};

// The player's selection becomes the units, then a record runs for it.
inline void Command(int32_t player, const std::vector<Unit*>& units, const Record& record) {
  SelectionManager::ClearPlayerSelection(player);
  for (Unit* u : units) SelectionManager::AddToPlayerSelection(player, u->GetHandle());
  record.Run(player);
}

// The demo's model files, written once for every run.
inline demomodels::Models& DemoModels(bool& ok) {
  static demomodels::Models models;
  static bool loaded = [] {
    const std::string folder = "/tmp/vorns-ordered-battle-models-" + std::to_string(getpid());
    std::string error;
    const bool done = kit::WriteModelDemo(folder, error) && models.Load(folder);
    std::filesystem::remove_all(folder);
    return done;
  }();
  ok = loaded;
  return models;
}

// The strike events reach the battle as in the game: the unit's model, its
// place, and the combat handlers behind the script executor.
inline void InstallStrikes(demomodels::Models& models) {
  AnimationEventHooks::Install(demomodels::UnitEventHooks());
  CombatEventHandlers::Register();
  Z_ModelInstance::SetEventDispatcher(&ToolScriptExecutor::Dispatch);
  ObjectManager::SetRenderContext(&models.context);
}

// The spots' spacing: a thousand units 1.5 apart do not fit the open ground
// of the two banks in separate bands.
constexpr float kGap = 1.25f;

// A band's spots: lines of `perLine` spots a step (sx, sy) apart, the first
// at (x0, y0), each line a step (lx, ly) on from the one before; a spot whose
// ground within a unit cannot be walked (the river and its banks, the hill
// east of it, the road's embankments) is passed over. Enough for a third of
// the largest battle.
struct Spots {
  struct Lattice {
    float x0, y0, sx, sy, lx, ly;
    int perLine;
  };
  std::vector<std::pair<float, float>> xy;
  Spots(const std::vector<uint8_t>& walk, const kit::TerrainDesc& ground, const Lattice& l) {
    const int columns = int(ground.CellsX()), rows = int(ground.CellsY());
    const float cell = ground.cellSize;
    auto open = [&](float x, float y) {
      if (x < 1.0f || y < 1.0f) return false;
      for (int r = int((y - 1.0f) / cell); r <= int((y + 1.0f) / cell); ++r)
        for (int c = int((x - 1.0f) / cell); c <= int((x + 1.0f) / cell); ++c)
          if (r >= rows || c >= columns || !walk[size_t(r) * size_t(columns) + size_t(c)]) return false;
      return true;
    };
    for (int line = 0; xy.size() < 334 && line < 64; ++line)
      for (int j = 0; j < l.perLine; ++j) {
        const float x = l.x0 + l.sx * float(j) + l.lx * float(line), y = l.y0 + l.sy * float(j) + l.ly * float(line);
        if (open(x, y)) xy.emplace_back(x, y);
      }
  }
};

struct OrderedBattle {
  World world;
  bool ok = true;

  OrderedBattle(int units, int fightersPerLine) {
    const std::string folder = "/tmp/vorns-ordered-battle-" + std::to_string(getpid());
    std::string error;
    demomodels::Models& models = DemoModels(ok);
    ok = ok && StartBenchRasterizer(false) && TerrainPool::Init(nullptr) && kit::WriteDemoDatabase(folder, error);
    platform::SetBaseFolder(folder + "/");
    ok = ok && LoadDatabase(Z_String(u"Database\\Vorns.qdb"));
    std::filesystem::remove_all(folder);
    kit::MapDesc desc = kit::DemoMap();
    const kit::TerrainDesc ground = kit::DemoTerrain();
    desc.pathingSection = kit::BuildDemoPathing(ground);
    desc.terrainBlock = kit::BuildTerrainBlock(ground);
    desc.list8 = {{1, 0, 0, 0, 2, 0, 0, 0}};
    desc.cameraGrid.assign(uint64_t{ground.VertsX() / 2 + 1} * (ground.VertsY() / 2 + 1), 12.0f);
    const std::vector<uint8_t> map = kit::BuildMap(desc, 125);
    ok = ok && world.LoadFromMemory(map.data(), map.size()) && SpatialIndexes::SizeForMap(kMapSize, kMapSize);
    StartUpState::gameParameters = GetGameParametersRecord(0);
    GameClock::Instance().gameTime = 0;
    SynchronisedRandoms::Seed(0x0BE7C4);
    for (int32_t p = 0; p < 2; ++p) {
      Player& player = PlayerManager::players[p];
      player.index = p;
      player.active = 1;
      player.team = p + 1;
      player.side = 1;
      player.groupMovementOption = 1;
      player.allianceMask = 1u << p;
    }
    SelectionManager::Reset();
    InstallGameUnitServices();
    InstallGameCombatServices();
    InstallGameDamageServices();
    InstallStrikes(models);
    ok = ok && ToolScriptExecutor::Init() && BuildDamageModifierTable();
    OrderCommandHandlers::SetOwnershipCheck(true);
    ok = ok && PathManager::Init() && DynamicObstacleManager::Init() && UnitGroup::Init();
    UnitGroup::SetSelectionSource(SelectionManager::GetPlayerSelectedUnit);
    ok = ok && BattlePathing::Build(world) && BuildingManager::Create() && UnitManager::Init();
    if (!ok) return;
    UnitManager::LevelInit();

    // Each band takes its spots in order from its own lattice, so the smaller
    // battle is the front of the larger one and no band reaches into another.
    std::vector<uint8_t> walk, build;
    kit::DemoPassability(ground, walk, build);
    const Spots walkerSpots(walk, ground, {13.5f, 1.5f, kGap, 0.0f, 0.0f, kGap, 10});
    const Spots workerSpots(walk, ground, {1.5f, 1.5f, kGap, 0.0f, 0.0f, kGap, 9});
    // A narrower fighting group stands in the middle of the same ground.
    const float fightX = 39.0f + 0.5f * kGap * float(20 - fightersPerLine);
    const Spots fighterSpots[2] = {Spots(walk, ground, {fightX, 45.0f, kGap, 0.0f, 0.0f, -kGap, fightersPerLine}),
                                   Spots(walk, ground, {fightX, 52.0f, kGap, 0.0f, 0.0f, kGap, fightersPerLine})};
    const int third = units / 3;
    std::vector<Unit*> walkers, fighters[2], workers;
    auto make = [&](int32_t type, int32_t owner, const Spots& spots, size_t index) -> Unit* {
      if (index >= spots.xy.size()) return nullptr;
      Z_Matrix m;
      m.Identity();
      m.m[3][0] = spots.xy[index].first;
      m.m[3][1] = spots.xy[index].second;
      return UnitManager::CreateUnit(m, owner, type, 1.0f, UnitManager::kAnySlot, false, false);
    };
    for (int i = 0; i < units && ok; ++i) {
      const int band = i < third ? 0 : (i < 2 * third ? 1 : 2);
      const int k = band == 0 ? i : (band == 1 ? i - third : i - 2 * third);
      Unit* u = nullptr;
      if (band == 0) {
        u = make(kKnight, 0, walkerSpots, size_t(k));
        walkers.push_back(u);
      } else if (band == 1) {
        const int32_t side = k % 2;
        u = make(kKnight, side, fighterSpots[side], size_t(k / 2));
        fighters[side].push_back(u);
      } else {
        u = make(kPeasant, 0, workerSpots, size_t(k));
        workers.push_back(u);
      }
      ok = u != nullptr;
    }
    // Every unit carries its model, or the fight would never land a blow.
    ok = ok && GameUnitModels::LiveCount() == uint32_t(units);
    if (!ok) return;
    // The walkers go north along the west bank in groups of twenty, to eight
    // spots across its north end; the two fighting groups attack each other's
    // ground.
    for (size_t g = 0; g < walkers.size(); g += 20) {
      const std::vector<Unit*> group(walkers.begin() + long(g), walkers.begin() + long(std::min(g + 20, walkers.size())));
      Command(0, group, Record(35).U16(0).F32(3.0f + float(g / 20 % 8) * 3.0f).F32(58.0f).F32(0.0f).U16(0));
    }
    Command(0, fighters[0], Record(18).U16(0).F32(51.0f).F32(56.0f).F32(0.0f));
    Command(1, fighters[1], Record(18).U16(0).F32(51.0f).F32(41.0f).F32(0.0f));
    for (int32_t p = 0; p < 2; ++p) SelectionManager::ClearPlayerSelection(p);
  }
  ~OrderedBattle() {
    UnitManager::Shutdown();
    GameUnitModels::ReleaseAll();
    FreeDamageModifierTable();
    ObjectManager::SetRenderContext(nullptr);
    Z_ModelInstance::SetEventDispatcher(nullptr);
    ToolScriptExecutor::Shutdown();
    ToolScriptExecutor::ClearRegisteredHandlers();
    AnimationEventHooks::Uninstall();
    BuildingManager::Destroy();
    BattlePathing::Free(world);
    UnitGroup::Shutdown();
    DynamicObstacleManager::Shutdown();
    PathManager::Shutdown();
    world.Unload();
    TerrainPool::Clear();
    Z_Rasterizer::Kill();
    Database::Instance().Clear();
    for (int32_t p = 0; p < 2; ++p) {
      Player& player = PlayerManager::players[p];
      player.index = -1;
      player.active = 0;
      player.allianceMask = 0;
    }
  }
};

// One tick of the battle's units: detection, the units' step, the groups.
inline void Step(uint32_t now) {
  UnitManager::UpdateDetection();
  UnitManager::UpdateUnits(now);
  UnitGroup::Update();
}

// What a tick leaves behind, handed to `fold` value by value: the units'
// state hash, then the draw count of each synchronised generator.
template <class Fold>
void FoldTick(Fold&& fold) {
  fold(UnitManager::StateHash());
  for (int g = 0; g < SynchronisedRandoms::kPurposeCount; ++g) fold(SynchronisedRandoms::PurposeAt(g)->DrawCount());
  fold(SynchronisedRandoms::General().DrawCount());
}

}  // namespace ordered_battle
