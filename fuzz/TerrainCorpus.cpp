// fuzz-terrain-corpus <folder>: writes kit terrain blocks of every layout
// version and grid kind into folder/terrain.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/CorpusFile.h"
#include "tools/kit/KitTerrain.h"

// Describes a 40 by 32 terrain afresh for each layout version from 100 to 104 and writes the block
// the kit builds from it. Versions up to 102 carry legacy records, while later ones carry grids,
// texture sets and layers. Version 104 is written a second time with a palette grid and stored
// vertices, which makes six seeds.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-terrain-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "terrain";
  for (uint32_t version = 100; version <= 104; ++version) {
    kit::TerrainDesc d;
    d.version = version;
    d.width = 40.0f;
    d.depth = 32.0f;
    // Heights repeat the pattern 0, 7, 1, 8, 2 and so on within 0..12, so neighbouring vertices
    // differ. Heights and flags both need one entry per vertex.
    for (uint32_t i = 0; i < d.VertsX() * d.VertsY(); ++i) d.heights.push_back(float((i * 7) % 13));
    d.flags.assign(d.VertsX() * d.VertsY(), 17u << 16);
    if (version <= 102) {
      d.discardedRecords = 1;
      for (uint32_t b : {4u, 64u, 4u}) {
        kit::TerrainDesc::LegacyRecord r;
        r.version = version == 100 ? 100 : 101;
        r.blockW = r.blockH = b;
        d.legacy.push_back(r);
      }
    } else {
      d.grids.resize(2);
      d.grids[1].version = 100;
      d.sets.resize(2);
      d.sets[1].hasOffsets = true;
      d.sets[1].components = 3;
      d.layers.resize(2);
      d.layers[0].stages = {{0, 0}, {1, 1}};
      d.layers[1].stages = {{1, 0}};
    }
    d.surfaceIds.assign(30, 2);
    WriteSeed(dir, "v" + std::to_string(version), kit::BuildTerrainBlock(d));
    if (version == 104) {
      d.gridKind = 1;
      d.palette = {0, 1, 2};
      d.storeVertices = true;
      WriteSeed(dir, "v104-palette", kit::BuildTerrainBlock(d));
    }
  }
  return 0;
}
