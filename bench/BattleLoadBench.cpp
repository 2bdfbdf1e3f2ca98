// The demo battle loaded and unloaded on the recording device, after the
// game's own start-up, against reading every file the load opens into memory
// (listed by watching the file layer through one load); a kit map of 513 x 513
// vertices with 5,000 placed objects loaded and unloaded beside the demo map
// in the same run (its load within 1.3 x the area ratio x the demo's, its
// unload within half its load); and one battle frame's draw calls beside the
// terrain tiles and layers, water bodies and scene objects found visible in it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/BattleLoader.h"
#include "game/CommandLine.h"
#include "game/CommandLineOptions.h"
#include "foundation/Z_File.h"
#include "foundation/Z_String.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "game/GameSetup.h"
#include "game/ObjectManager.h"
#include "game/StartUp.h"
#include "bench/BenchGameStart.h"
#include "game/World.h"
#include "scene/SObjectVisibilityCuller.h"
#include "terrain/Z_Terrain.h"
#include "platform/GfxRecordingDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"
#include "tools/kit/KitMap.h"
#include "tools/kit/QvxWriter.h"

namespace {


// The large map: 512 x 512 cells against the demo's 128 x 128.
constexpr const char* kLargeMap = "Plains.ksv";
constexpr double kAreaRatio = (512.0 * 512.0) / (128.0 * 128.0);

bool StartGame() {
  static const bool ready = [] {
    // The demo content in a scratch home whose levels gain the large map.
    return bench_game::Start("vorns-load-bench", [](const std::string& home) {
      std::string error;
      if (kit::WriteBytes(home + "/Levels/" + kLargeMap, kit::BuildLargeDemoMap(512, 5000), error)) return true;
      std::fprintf(stderr, "%s\n", error.c_str());
      return false;
    });
  }();
  return ready;
}

// What the load opened, each file once: its name, and for an archive entry
// the archive and the index it was opened by (-1: by name).
struct Opened {
  std::u16string name;
  Z_Archive* archive;
  int32_t index;
  bool operator==(const Opened& o) const { return name == o.name && archive == o.archive && index == o.index; }
};
std::vector<Opened> g_opened;

void NoteOpen(const Z_String& name, Z_Archive* archive, int32_t index) {
  Opened o{std::u16string(name.GetWide() ? name.GetWide() : u""), archive, index};
  for (const Opened& seen : g_opened)
    if (seen == o) return;
  g_opened.push_back(std::move(o));
}

bool LoadOnce() {
  // The main thread's part of the load before the worker would start.
  PrepareRenderingForBattleLoad();
  Application::Instance().SetState(kStateBattleLoading);
  BattleLoader::loading.store(1);
  const bool ok = BattleLoader::LoadBattle();
  BattleLoader::loading.store(0);
  if (ok) BattleLoader::FinishOnMainThread();
  return ok;
}

void BM_LoadAndUnloadDemoBattle(benchmark::State& state) {
  if (!StartGame()) {
    state.SkipWithError("start-up failed");
    return;
  }
  for (auto _ : state) {
    if (!LoadOnce()) {
      state.SkipWithError("load failed");
      return;
    }
    UnloadBattle();
  }
}
BENCHMARK(BM_LoadAndUnloadDemoBattle)->Unit(benchmark::kMillisecond);

// The demo map and the large one loaded and unloaded in turn, each phase
// timed on its own; the fastest of each over the iterations gives the figures
// the targets compare (the large load within 1.3 x the area ratio x the
// demo's load, its unload within half its load).
void BM_LargeMapLoadScaling(benchmark::State& state) {
  if (!StartGame()) {
    state.SkipWithError("start-up failed");
    return;
  }
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
  GameSetup& setup = GameSetup::Instance();
  const Z_String demo(setup.mapPath);
  double demoLoad = 1e30, largeLoad = 1e30, largeUnload = 1e30;
  uint32_t largeObjects = 0;
  for (auto _ : state) {
    for (const bool large : {false, true}) {
      setup.mapPath = large ? Z_String(kLargeMap) : demo;
      const Clock::time_point start = Clock::now();
      if (!LoadOnce()) {
        setup.mapPath = demo;
        state.SkipWithError(large ? "large map load failed" : "load failed");
        return;
      }
      const Clock::time_point loaded = Clock::now();
      if (large) largeObjects = ObjectManager::Instance().ActiveCount();
      UnloadBattle();
      const Clock::time_point unloaded = Clock::now();
      (large ? largeLoad : demoLoad) = std::min(large ? largeLoad : demoLoad, seconds(start, loaded));
      if (large) largeUnload = std::min(largeUnload, seconds(loaded, unloaded));
    }
  }
  setup.mapPath = demo;
  state.counters["demoLoadMs"] = demoLoad * 1e3;
  state.counters["largeLoadMs"] = largeLoad * 1e3;
  state.counters["largeUnloadMs"] = largeUnload * 1e3;
  // The map objects the large map's placements made (the pool's size at most).
  state.counters["largeObjects"] = double(largeObjects);
  // At most 1 and at most 0.5 meet the targets.
  state.counters["loadOverLimit"] = largeLoad / (1.3 * kAreaRatio * demoLoad);
  state.counters["unloadOverLoad"] = largeUnload / largeLoad;
}
BENCHMARK(BM_LargeMapLoadScaling)->Unit(benchmark::kMillisecond)->Iterations(5);

// One load with the file layer watched gives the list the baseline reads.
const std::vector<Opened>& FilesTheLoadOpens() {
  static const bool listed = [] {
    if (!StartGame()) return false;
    Z_File::SetOpenObserver(NoteOpen);
    const bool ok = LoadOnce();
    Z_File::SetOpenObserver(nullptr);
    UnloadBattle();
    return ok;
  }();
  (void)listed;
  return g_opened;
}

void BM_ReadEveryFileTheLoadOpens(benchmark::State& state) {
  const std::vector<Opened>& files = FilesTheLoadOpens();
  if (files.empty()) {
    state.SkipWithError("no files listed");
    return;
  }
  std::vector<uint8_t> bytes;
  uint64_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (const Opened& o : files) {
      Z_File f;
      const Z_String name(o.name.c_str());
      const bool open = !o.archive ? f.Open(name)
                                   : (o.index >= 0 ? f.OpenArchiveEntry(o.index, o.archive)
                                                   : f.OpenInArchive(name, o.archive));
      uint32_t size = 0;
      if (!open || !f.GetSize32(size)) continue;
      bytes.resize(size);
      if (size && f.Read(bytes.data(), size, 1)) total += size;
      benchmark::DoNotOptimize(bytes.data());
    }
  }
  state.counters["files"] = double(files.size());
  state.counters["bytes"] = double(total);
}
BENCHMARK(BM_ReadEveryFileTheLoadOpens)->Unit(benchmark::kMillisecond);

// One battle frame from the default camera on the recording device: its draw
// calls beside what the terrain and the culler found visible in that frame.
void BM_OneBattleFrameDrawCalls(benchmark::State& state) {
  if (!StartGame() || !LoadOnce()) {
    state.SkipWithError("load failed");
    return;
  }
  Application::Instance().SetState(kStateBattle);
  GameClock::Instance().LevelInit(0);
  auto& device = *static_cast<platform::GfxRecordingDevice*>(Z_Rasterizer::GetDevice());
  BattleLoader loader;
  uint32_t time = 0;
  size_t draws = 0;
  for (auto _ : state) {
    time += 33;
    device.SetRecording(true);
    const size_t before = device.Calls().size();
    GameFrame::DrawBattleFrame(loader, time);
    draws = 0;
    for (size_t i = before; i < device.Calls().size(); ++i) {
      const platform::GfxCallKind k = device.Calls()[i].kind;
      draws += k == platform::GfxCallKind::Draw || k == platform::GfxCallKind::DrawPrimitive ||
               k == platform::GfxCallKind::DrawIndexedPrimitive;
    }
    device.ClearCalls();
    device.SetRecording(false);
  }
  const Z_Terrain* terrain = World::Battle().GetTerrain();
  uint32_t visible = 0;
  for (int list = 0; list < SObjectVisibilityCuller::kListCount; ++list)
    visible += SObjectVisibilityCuller::Primary().VisibleList(list).Count();
  state.counters["draws"] = double(draws);
  state.counters["tileLayers"] = terrain ? double(terrain->VisibleTiles().size() * terrain->LayerCount()) : 0.0;
  state.counters["waterBodies"] = double(World::Battle().waterBodies.size());
  state.counters["culledVisible"] = double(visible);
  Application::Instance().SetState(kStateBattleLoading);
  UnloadBattle();
}
BENCHMARK(BM_OneBattleFrameDrawCalls)->Unit(benchmark::kMillisecond);

}  // namespace
