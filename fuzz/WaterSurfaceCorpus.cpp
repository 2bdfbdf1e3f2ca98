// fuzz-watersurface-corpus <folder>: writes kit water surface records of every
// version combination into folder/watersurface.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/CorpusFile.h"
#include "tools/kit/KitWater.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-watersurface-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "watersurface";
  // Two surface versions with three layer versions each make six seeds, with names such as
  // v101-layer102.
  for (uint32_t version : {100u, 101u})
    for (uint32_t layer : {100u, 101u, 102u}) {
      kit::WaterDesc d;
      d.version = version;
      d.cellsX = 12;
      d.cellsY = 6;
      d.blockX = 8;
      d.blockY = 4;
      d.flags.assign(d.Cols() * d.Rows(), 0);
      // Every fifth flag is set, and the value switches between 1 and 2: index 0 gets 1, index 5
      // gets 2, index 10 gets 1 again.
      for (uint32_t i = 0; i < d.flags.size(); i += 5) d.flags[i] = 1 + i % 2;
      d.layers.resize(3);
      for (auto& l : d.layers) l.version = layer;
      d.layers[0].tileW = d.layers[0].tileH = 4;
      d.layers[1].components = 3;
      d.layers[1].uniform = 1;
      d.layers[2].components = 1;
      d.waves.resize(2);
      d.waves[0].version = 100;
      d.waves[1].depthLimited = d.waves[1].levelScaled = 1;
      d.ripples.drops = 1;
      // The ripples are written as version 100 or 101 only, so layer versions 101 and 102 both go
      // with ripple version 101.
      d.ripples.version = layer == 100 ? 100 : 101;
      d.aux.resize(1);
      WriteSeed(dir, "v" + std::to_string(version) + "-layer" + std::to_string(layer), kit::BuildWaterSurface(d));
    }
  return 0;
}
