// A quick save of the demo battle grown to 1,000 units and 200 buildings
// (SaveGame::Save: every block written into memory, then the file through
// Z_File's temporary file and rename) against writing the same bytes through
// the same Z_File path in the same run. The save should cost at most four
// times the plain write.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "foundation/Z_File.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_String.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/BattleLoader.h"
#include "game/CommandLine.h"
#include "game/CommandLineOptions.h"
#include "game/StartUp.h"
#include "bench/BenchGameStart.h"
#include "platform/GfxRecordingDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"
#include "save/SaveGame.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {


constexpr uint32_t kUnits = 1000, kBuildings = 200;

// The demo content in a scratch home, the game started on the recording
// device and the demo battle loaded, then grown.
bool StartBattle() {
  static const bool ready = [] {
    if (!bench_game::Start("vorns-quicksave-bench")) return false;
    Application& app = Application::Instance();
    PrepareRenderingForBattleLoad();
    app.SetState(kStateBattleLoading);
    BattleLoader::loading.store(1);
    const bool loaded = BattleLoader::LoadBattle();
    BattleLoader::loading.store(0);
    if (!loaded) return false;
    BattleLoader::FinishOnMainThread();
    app.SetState(kStateBattle);
    // More of the kinds the battle has, spread over the map.
    const Unit* model = UnitManager::LiveUnits().Head() ? UnitManager::LiveUnits().Head()->value : nullptr;
    if (!model) return false;
    for (uint32_t i = 0; UnitManager::LiveUnits().Count() < kUnits && i < 4 * kUnits; ++i) {
      const Z_Matrix placement(Z_Vector{8.0f + float(i % 40) * 2.8f, 8.0f + float(i / 40 % 40) * 2.8f, 0.0f, 1.0f});
      UnitManager::CreateUnit(placement, int32_t(i % 2), model->GetTypeId(), 1.0f, -1, false, false);
    }
    int32_t buildingType = -1;
    for (uint32_t slot = 0; buildingType < 0 && BuildingManager::GetBuildingAt(slot); ++slot)
      if (BuildingManager::GetBuildingAt(slot)->GetType() >= 0) buildingType = BuildingManager::GetBuildingAt(slot)->GetType();
    if (buildingType < 0) return false;
    for (uint32_t i = 0; BuildingManager::LiveCount() < kBuildings && i < 4 * kBuildings; ++i)
      BuildingManager::CreateBuilding(buildingType, int32_t(i % 2),
                                      Z_Vector{6.0f + float(i % 15) * 8.0f, 6.0f + float(i / 15 % 15) * 8.0f, 0.0f, 1.0f},
                                      Z_Quaternion{}, true);
    return UnitManager::LiveUnits().Count() >= kUnits && BuildingManager::LiveCount() >= kBuildings;
  }();
  return ready;
}

std::vector<uint8_t> ReadBack(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// The save and the plain write in turn, each timed on its own; the fastest
// of each over the iterations gives the figures (saveOverWrite at most 4).
void BM_QuickSaveAgainstWritingTheBytes(benchmark::State& state) {
  if (!StartBattle()) {
    state.SkipWithError("the grown battle did not start");
    return;
  }
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
  const std::string savePath = bench_game::Scratch() + "/quick.sav", plainPath = bench_game::Scratch() + "/plain.sav";
  double save = 1e30, write = 1e30;
  uint64_t bytes = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (!SaveGame::Save(Z_String(savePath.c_str()), SaveGame::kFileHeaderVersion)) {
      state.SkipWithError("the save failed");
      return;
    }
    const Clock::time_point saved = Clock::now();
    state.PauseTiming();
    const std::vector<uint8_t> image = ReadBack(savePath);
    bytes = image.size();
    state.ResumeTiming();
    const Clock::time_point before = Clock::now();
    Z_File file;
    if (!file.Create(Z_String(plainPath.c_str())) || !file.Write(image.data(), 1, uint32_t(image.size())) ||
        !file.Close()) {
      state.SkipWithError("the plain write failed");
      return;
    }
    const Clock::time_point written = Clock::now();
    save = std::min(save, seconds(start, saved));
    write = std::min(write, seconds(before, written));
  }
  state.counters["units"] = double(UnitManager::LiveUnits().Count());
  state.counters["buildings"] = double(BuildingManager::LiveCount());
  // The battle and the game go before the program's statics do.
  UnloadBattle();
  RunShutDown();
  state.counters["fileKB"] = double(bytes) / 1024.0;
  state.counters["saveMs"] = save * 1e3;
  state.counters["writeMs"] = write * 1e3;
  state.counters["saveOverWrite"] = save / write;
}
BENCHMARK(BM_QuickSaveAgainstWritingTheBytes)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
