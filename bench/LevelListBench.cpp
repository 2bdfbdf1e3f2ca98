// Building the level list over 200 maps on the recording device (each map's
// header read from its first bytes, its preview converted into a texture),
// against a plain loop that reads the same headers with the world's header
// reader and converts the same pixels into an array: the list should stay
// within 1.5 times the loop. And the checksum of a 16 MiB map, streamed in
// blocks, against zlib's crc32 over the file read whole: within 1.2 times.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchDevice.h"
#include "frontend/LevelList.h"
#include "game/GameSessionSide.h"
#include "game/World.h"
#include "platform/BaseFolder.h"
#include "tools/kit/KitMap.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMaps = 200;

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<uint8_t> bytes(size_t(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  return bytes;
}

// Two base folders: 200 maps with pictures, and one 16 MiB map.
struct Folders {
  std::string maps, big;
  std::vector<std::string> mapPaths;
  Folders() {
    char a[] = "/tmp/vorns-levelbench-XXXXXX";
    maps = mkdtemp(a);
    fs::create_directories(maps + "/Levels");
    kit::MapDesc d;
    d.playerCount = 4;
    d.gameTypeFlags = 0x1F;
    d.minimap.resize(128 * 128);
    for (int i = 0; i < kMaps; ++i) {
      d.displayName = u"Map " + std::u16string(1, char16_t(u'A' + i % 26)) + std::u16string(1, char16_t(u'a' + i / 26));
      for (size_t p = 0; p < d.minimap.size(); ++p) d.minimap[p] = uint16_t(p * 31 + size_t(i));
      const std::string path = maps + "/Levels/Map" + std::to_string(1000 + i) + ".ksv";
      WriteFile(path, kit::BuildMap(d, 125));
      mapPaths.push_back(path);
    }
    char b[] = "/tmp/vorns-levelbench-XXXXXX";
    big = mkdtemp(b);
    fs::create_directories(big + "/Levels");
    d.displayName = u"Big";
    std::vector<uint8_t> bytes = kit::BuildMap(d, 125);
    for (size_t i = bytes.size(); i < (size_t(16) << 20); ++i) bytes.push_back(uint8_t(i * 13));
    WriteFile(big + "/Levels/Big.ksv", bytes);
    StartBenchRasterizer(false);
    LevelList::headerReader = &GameSessionSide::ReadLevelHeader;
  }
  ~Folders() {
    LevelList::Free();
    std::error_code ec;
    fs::remove_all(maps, ec);
    fs::remove_all(big, ec);
  }
};

Folders& F() {
  static Folders folders;
  return folders;
}

void BM_LevelListBuild(benchmark::State& state) {
  platform::SetBaseFolder(F().maps + "/");
  for (auto _ : state) {
    LevelList::Build();
    benchmark::DoNotOptimize(LevelList::Count());
  }
  if (LevelList::Count() != kMaps) state.SkipWithError("not every map was listed");
  LevelList::Free();
}
BENCHMARK(BM_LevelListBuild)->Unit(benchmark::kMillisecond);

// The same files: each header read from the first 64 KiB with the world's
// reader, the picture converted into a plain array.
void BM_PlainHeaderLoop(benchmark::State& state) {
  World world;
  std::vector<uint32_t> pixels(128 * 128);
  std::vector<uint8_t> bytes(64 << 10);
  for (auto _ : state) {
    uint32_t players = 0;
    for (const std::string& path : F().mapPaths) {
      std::ifstream in(path, std::ios::binary);
      in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
      if (!world.LoadHeaderFromMemory(bytes.data(), uint64_t(in.gcount()))) continue;
      players += world.playerCount;
      for (size_t i = 0; i < pixels.size() && i < world.minimapImage.size(); ++i) {
        const uint32_t p = world.minimapImage[i];
        pixels[i] = 0xFF000000u | ((p >> 11) << 3) << 16 | (((p >> 5) & 63) << 2) << 8 | (p & 31) << 3;
      }
      benchmark::DoNotOptimize(pixels.data());
    }
    benchmark::DoNotOptimize(players);
  }
}
BENCHMARK(BM_PlainHeaderLoop)->Unit(benchmark::kMillisecond);

void BM_LevelChecksum16MiB(benchmark::State& state) {
  platform::SetBaseFolder(F().big + "/");
  LevelList::Build();
  for (auto _ : state) {
    state.PauseTiming();
    LevelList::Rebuild();  // forgets the cached checksum
    state.ResumeTiming();
    const LevelInfo* level = LevelList::GetChecksum(0);
    benchmark::DoNotOptimize(level);
  }
  LevelList::Free();
  state.SetBytesProcessed(int64_t(state.iterations()) * (int64_t(16) << 20));
}
BENCHMARK(BM_LevelChecksum16MiB)->Unit(benchmark::kMillisecond);

void BM_ZlibCrcOfTheFileReadWhole(benchmark::State& state) {
  const std::string path = F().big + "/Levels/Big.ksv";
  for (auto _ : state) {
    const std::vector<uint8_t> bytes = ReadAll(path);
    benchmark::DoNotOptimize(crc32(0L, bytes.data(), uInt(bytes.size())));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * (int64_t(16) << 20));
}
BENCHMARK(BM_ZlibCrcOfTheFileReadWhole)->Unit(benchmark::kMillisecond);

}  // namespace
