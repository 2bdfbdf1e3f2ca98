/*
 * Times a load of the whole database from disk. The kit writes generated tables to a temporary
 * folder and the platform's base folder is pointed there for the timed loop; afterwards the
 * database is cleared, the base folder is set back to empty and the temporary folder is deleted.
 */
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "database/Database.h"
#include "platform/BaseFolder.h"
#include "platform/FileSystem.h"
#include "tools/kit/KitDatabase.h"

// Loads a full-size database (every table, about 50,000 records) from disk.
static void BM_DatabaseLoadFull(benchmark::State& state) {
  // The process id in the name keeps runs side by side out of each other's files.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vorns-db-bench-" + std::to_string(::getpid()));
  kit::KitDatabase kit;
  const uint32_t perTable = 325;  // 154 tables x 325 = 50,050 records
  kit.FillEveryTable(perTable);
  std::string error;
  if (!kit.Write((folder / "Database").string(), error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  platform::SetBaseFolder(folder.string() + "/");
  platform::ResetCurrentFolder();
  for (auto _ : state) {
    bool ok = LoadDatabase(u"Database\\Vorns.qdb");
    if (!ok) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * perTable * kDatabaseTableCount);
  ClearDatabase();
  platform::SetBaseFolder("");
  platform::ResetCurrentFolder();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DatabaseLoadFull)->Unit(benchmark::kMillisecond);
