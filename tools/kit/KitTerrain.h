#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kit/KitMaterial.h"

class Z_ByteWriter;

namespace kit {

// A terrain block of any layout version 100..104. Lists left empty are
// written with defaults of the size the sizes call for (heights 0, white,
// no texture, surface id 0); lists that are filled are written as they
// stand, so a fixture can carry a wrong count on purpose.
struct TerrainDesc {
  uint32_t version = 104;
  float cellSize = 8.0f, width = 64.0f, depth = 64.0f;
  float reference[4] = {0, 0, 0, 0};
  std::u16string terrainSetName;
  int32_t terrainSetEntry = -1;
  uint32_t shadeColor = 0xFF404040u;  // 102..104

  // Per vertex, row by row (vertsX x vertsY).
  std::vector<float> heights;
  std::vector<uint32_t> colors, secondColors, flags, cellValues;
  bool storeVertices = false;  // stored as they are instead of imploded
  // The header's sizes and CRC are computed unless these are set.
  int64_t packedSizeOverride = -1, unpackedSizeOverride = -1;

  uint32_t discardedRecords = 0;  // 101, 102: records of the discarded list

  // 103, 104 grids; kind 1 (104 only) writes the palette and palette grids.
  struct Grid {
    uint32_t version = 102;   // handle grids 100..102; palette grids always 100
    uint32_t components = 1;  // handle grids 100, 101
    uint32_t blockW = 4, blockH = 4;
    uint8_t value = 0, flag = 1;
    std::vector<int32_t> numbers;  // kind 0
    std::vector<uint8_t> slots;    // kind 1
  };
  uint8_t gridKind = 0;
  uint32_t spareValue = 0;
  std::vector<int32_t> palette;  // 256 numbers; -1 for the rest
  uint32_t paletteVersion = 100;
  std::vector<Grid> grids;

  // 100..102 legacy grid section.
  struct LegacyRecord {
    uint32_t version = 101, components = 1, blockW = 4, blockH = 4;
    uint8_t value = 0, flag = 1;
    std::vector<int32_t> numbers;
  };
  std::vector<LegacyRecord> legacy;

  // 103, 104 texture-coordinate sets.
  struct Set {
    uint32_t version = 101;
    uint32_t tileW = 4, tileH = 4, components = 2, slot = 0;
    std::vector<float> coordinates;  // generated like the engine's default when empty
    bool hasOffsets = false;
    std::vector<float> uOffsets, vOffsets;
  };
  std::vector<Set> sets;

  uint32_t surfaceVersion = 101, surfaceBlockW = 8, surfaceBlockH = 8;
  std::vector<uint8_t> surfaceIds;
  uint32_t blockValueVersion = 100, blockValueW = 16, blockValueH = 16;
  std::vector<int32_t> blockValues;
  uint32_t patchCellsX = 16, patchCellsY = 16, tileSize[2] = {4, 4};

  // 103, 104 layers; 100..102 write the first layer's material only.
  struct Layer {
    std::vector<std::pair<uint32_t, uint32_t>> stages;  // {grid, set}
    MaterialDesc material;
    float materialVersion = 3.0f;
  };
  std::vector<Layer> layers;
  // Written as the layer count when not -1 (for fixtures of a wrong count).
  int64_t layerCountOverride = -1;

  uint32_t CellsX() const;
  uint32_t CellsY() const;
  uint32_t VertsX() const { return CellsX() + 1; }
  uint32_t VertsY() const { return CellsY() + 1; }
};

// Writes the block, version first, as the map file carries it.
bool WriteTerrainBlock(Z_ByteWriter& out, const TerrainDesc& d, std::string& error);
std::vector<uint8_t> BuildTerrainBlock(const TerrainDesc& d);

// One entry of the terrain-set archive.
struct TerrainSetDesc {
  struct Surface {
    std::u16string name;
    uint8_t id = 0;
    std::u16string material;
    uint32_t value = 0, secondValue = 0;
  };
  std::u16string name = u"Demo";
  std::vector<Surface> surfaces;
};
std::vector<uint8_t> BuildTerrainSet(const TerrainSetDesc& d);

class QvxWriter;

// The demo's ground textures (grass, rock, road) follow the other demo
// textures in the textures archive, from this entry number on.
constexpr int32_t kDemoGroundTextureBase = 3;
void AddDemoGroundTextures(QvxWriter& writer);
// The demo's terrain set: grass, rock and road surface types.
TerrainSetDesc DemoTerrainSet();
// The demo map's terrain: 129 x 129 vertices over 64 x 64 units, hills on
// both sides of a river basin, a grass layer everywhere and a road layer
// only along the road that fords the river. Its terrain set is entry 0 of
// the terrain-set archive. Other sizes (a multiple of 32 cells) continue the
// same ground beyond the valley.
TerrainDesc DemoTerrain(uint32_t cells = 128);
// The demo terrain's height at a point, as its vertices sample it.
float DemoTerrainHeight(float x, float y);

}  // namespace kit
