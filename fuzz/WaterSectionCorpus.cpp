// fuzz-watersection-corpus <folder>: writes kit water sections of every
// variant (the variant byte first) into folder/watersection.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/CorpusFile.h"
#include "tools/kit/KitWater.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-watersection-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "watersection";
  // Each variant is written twice, with and without a surface on the second body, so eight seeds
  // come out, from w1 to w4-surface. The surface fields below are filled in both cases; only
  // hasSurface differs.
  for (uint8_t variant = 1; variant <= 4; ++variant)
    for (bool surface : {false, true}) {
      kit::WaterSectionDesc d;
      kit::WaterBodyDesc a, b;
      a.id = 5;
      a.name = u"Lake";
      a.surfaceHeight = 1.0f;
      a.uvAnimationId = 3;
      a.textureAnimationId = 1;
      b.id = 2;
      b.opacity = 0.8f;
      b.hasSurface = surface;
      b.surface.cellsX = 6;
      b.surface.cellsY = 4;
      b.surface.blockX = b.surface.blockY = 4;
      b.surface.patchCells = 2;
      b.surface.layers.resize(4);
      b.surface.layers[1].components = 3;
      b.surface.layers[1].uniform = 1;
      b.surface.waves.resize(1);
      d.bodies = {a, b};
      // The fuzz target reads this byte modulo 4 plus 1, so the variant is stored less one:
      // variant 3 is written as 2 and read back as 3.
      std::vector<uint8_t> bytes = {uint8_t(variant - 1)};
      const std::vector<uint8_t> section = kit::BuildWaterSection(d, variant);
      bytes.insert(bytes.end(), section.begin(), section.end());
      WriteSeed(dir, "w" + std::to_string(variant) + (surface ? "-surface" : ""), bytes);
    }
  return 0;
}
