// The saved-game listing over 1,000 files in ten sub-folders against a plain
// walk of the same files in the same run: stat each, sort by time, format the
// same dates. The listing should stay within twice the walk's time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/SavedGameList.h"
#include "platform/BaseFolder.h"
#include "save/PlayerProfile.h"
#include "ui/UIListBox.h"

namespace {

namespace fs = std::filesystem;

// Builds the tree both benchmarks read, Saves/Bench/part0 to part9 under a temporary root with 100
// files in each, and a profile of the matching name. The base folder is global and points at this
// root while the object lives, so only one may exist at a time.
struct Folder {
  fs::path root;
  PlayerProfile profile;
  Folder() {
    char name[] = "/tmp/vorns-savelist-XXXXXX";
    root = mkdtemp(name);
    profile.SetDefaults();
    profile.info.name = u"Bench";
    const fs::path saves = root / "Saves" / "Bench";
    for (int f = 0; f < 10; ++f) {
      const fs::path sub = saves / ("part" + std::to_string(f));
      fs::create_directories(sub);
      for (int i = 0; i < 100; ++i) {
        const fs::path p = sub / ("save" + std::to_string(i));
        std::ofstream(p) << "x";
        // 37 shares no factor with 100, so a folder's offsets are 0 to 99 once each but out of
        // name order, and the folders lie 1000 seconds apart: no two files tie and the sort has
        // work to do. For f = 2, i = 3 the offset is 111 % 100 = 11, giving 1000002011.
        const time_t t = 1000000000 + f * 1000 + (i * 37) % 100;
        const timespec times[2] = {{t, 0}, {t, 0}};
        // The temporary stream above has already closed, so its write can't replace the time set
        // here.
        utimensat(AT_FDCWD, p.c_str(), times, 0);
      }
    }
    platform::SetBaseFolder(root.string() + "/");
  }
  ~Folder() {
    platform::SetBaseFolder("");
    fs::remove_all(root);
  }
};

// Made on the first call, which both benchmarks do before their timed loop, and removed at program
// exit.
Folder& TheFolder() {
  static Folder folder;
  return folder;
}

void BM_FillSavedGameList(benchmark::State& state) {
  Folder& f = TheFolder();
  UIListBox list;
  for (auto _ : state) {
    SavedGameList::Fill(list, SavedGameList::kSavesFolder, 0.5f, 0.2f, 0.2f, &f.profile);
    benchmark::DoNotOptimize(SavedGameList::Records().size());
  }
  state.counters["files"] = double(SavedGameList::Records().size());
}
BENCHMARK(BM_FillSavedGameList)->Unit(benchmark::kMillisecond);

void BM_PlainWalk(benchmark::State& state) {
  Folder& f = TheFolder();
  struct Entry {
    std::string path;
    time_t when;
    char date[16], time[16];
  };
  std::vector<Entry> entries;
  for (auto _ : state) {
    // Clearing keeps the capacity, so later passes don't pay to regrow the array.
    entries.clear();
    for (const auto& e : fs::recursive_directory_iterator(f.root / "Saves" / "Bench")) {
      // The recursive walk also yields the ten part folders themselves.
      if (!e.is_regular_file()) continue;
      struct stat st {};
      if (stat(e.path().c_str(), &st) != 0) continue;
      Entry out{e.path().string(), st.st_mtime, {}, {}};
      std::tm local{};
      localtime_r(&out.when, &local);
      std::strftime(out.date, sizeof out.date, "%x", &local);
      std::strftime(out.time, sizeof out.time, "%X", &local);
      entries.push_back(out);
    }
    // Newest first.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.when > b.when; });
    benchmark::DoNotOptimize(entries.size());
  }
  state.counters["files"] = double(entries.size());
}
BENCHMARK(BM_PlainWalk)->Unit(benchmark::kMillisecond);

}  // namespace
