// fuzz-map-corpus <folder>: writes the demo map in every map version into
// folder/map, seeds for the map reader's fuzz target.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/MapSectionOrder.h"
#include "tools/kit/KitMap.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-map-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "map";
  std::filesystem::create_directories(dir);
  kit::MapDesc d = kit::DemoMap();
  // Small pictures keep the seeds short where the version allows no less.
  d.minimap.clear();
  for (kit::MapBoundaryDesc& b : d.boundaries) b.minimap.clear();
  for (uint32_t v = mapfile::kFirstVersion; v <= mapfile::kLastVersion; ++v) {
    const std::vector<uint8_t> bytes = kit::BuildMap(d, v);
    std::ofstream(dir / ("v" + std::to_string(v) + ".ksv"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return 0;
}
