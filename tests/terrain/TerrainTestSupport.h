#pragma once
// Shared pieces of the terrain tests: a recording graphics device with the
// demo textures archive behind the texture cache (set up once for the whole
// program), and loading kit blocks.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "terrain/Z_Terrain.h"
#include "tools/kit/KitTerrain.h"

namespace terrain_test {

// Loads the bytes into the terrain; false with the terrain's reason on failure.
inline bool LoadBytes(Z_Terrain& t, const std::vector<uint8_t>& bytes) {
  Z_ByteReader in(bytes.data(), bytes.size());
  return t.Load(in);
}

inline bool LoadDesc(Z_Terrain& t, const kit::TerrainDesc& d) { return LoadBytes(t, kit::BuildTerrainBlock(d)); }

// The folder of the demo archives written for this run.
const std::string& DemoFolder();
// Puts the demo textures archive back behind the texture cache (after a test swapped it).
void RestoreDemoTextures();

// A small 104 block: 8 x 8 cells of 8 units, one handle grid and one set used by one layer.
kit::TerrainDesc SmallDesc();

}  // namespace terrain_test
