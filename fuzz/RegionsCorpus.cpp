// fuzz-regions-corpus <folder>: writes kit region sets of both versions over
// the fuzz target's 40 x 24 cells into folder/regions.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/kit/KitPathing.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-regions-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "regions";
  std::filesystem::create_directories(dir);
  // Open ground; a wall with a gap; a checker of closed cells.
  std::vector<std::vector<uint8_t>> bitmaps(3, std::vector<uint8_t>(40 * 24, 1));
  for (uint32_t r = 0; r < 24; ++r) {
    if (r != 12) bitmaps[1][r * 40 + 20] = 0;
    for (uint32_t c = 0; c < 40; ++c) bitmaps[2][r * 40 + c] = (c / 3 + r / 2) % 2;
  }
  int n = 0;
  for (const std::vector<uint8_t>& bitmap : bitmaps)
    for (uint32_t version : {100u, 101u}) {
      kit::RegionSetDesc set = kit::BuildRegionsFromBitmap(bitmap, 40, 24, 2.0f, 8, {{1, 0, 0, 9, 9}}).set;
      set.version = version;
      const std::vector<uint8_t> bytes = kit::BuildRegionSet(set);
      std::ofstream(dir / ("set" + std::to_string(n++) + ".bin"), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
  return 0;
}
