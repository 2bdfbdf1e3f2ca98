#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kit/KitMaterial.h"

class Z_ByteWriter;

namespace kit {

// A water surface record of version 100 or 101, as a water body of a map
// carries it after its presence flag. Lists left empty are written with
// defaults of the size the sizes call for (offset 0, white, no specular, wet);
// filled lists are written as they stand, so a fixture can carry a wrong count
// on purpose. Counts and sizes that the engine checks can be overridden.
struct WaterDesc {
  uint32_t version = 101;
  float cellSize = 2.0f;
  uint32_t cellsX = 8, cellsY = 8;
  float origin[4] = {0, 0, 0, 1};  // x, y, water height, w
  // Written instead of the computed values when set.
  int64_t colsOverride = -1, rowsOverride = -1;
  float inverseOverride = 0.0f, widthOverride = 0.0f, depthOverride = 0.0f;

  // Per vertex, row by row ((cellsX + 1) x (cellsY + 1)).
  std::vector<float> offsets;
  std::vector<uint32_t> diffuse, specular, flags, extra;
  bool storeVertices = false;  // stored as they are instead of imploded
  int64_t packedSizeOverride = -1, unpackedSizeOverride = -1;

  struct Layer {
    uint32_t version = 102;
    uint32_t components = 2;
    uint32_t tileW = 8, tileH = 8;
    uint8_t uniform = 0, spareFlag = 0, enabled = 1;
    std::vector<int32_t> textures;   // per tile; -1 for every tile when empty
    std::vector<float> coordinates;  // the engine's defaults when empty
  };
  std::vector<Layer> layers;
  int64_t tiledLayersOverride = -1;  // otherwise the count of non-uniform layers

  struct Wave {
    uint32_t version = 101;
    float amplitude = 0.2f;
    uint8_t levelScaled = 0, depthLimited = 0;
    float wavelength = 4.0f;
    float direction[4] = {1, 0, 0, 0};
    float speed = 1.0f;  // 101
  };
  float calmFactor = 0.0f;
  std::vector<Wave> waves;

  // Version 101 surfaces carry it.
  struct Ripples {
    uint32_t version = 101;
    uint8_t enabled = 1;
    float damping = 0.05f;
    uint32_t stepInterval = 66;  // 101 from here on
    uint8_t drops = 0;
    float dropMin = 0.006f, dropMax = 0.05f;
    uint32_t dropInterval = 500;
    float skipFraction = 0.95f;
  } ripples;

  struct Aux {
    uint32_t version = 100;
    int32_t index = -1;
    float values[6] = {0.5f, 0.5f, 0.0f, 1.0e30f, 0.0f, 180.0f};
    uint8_t flags[3] = {0, 0, 0};
    int32_t second = -1;
    uint8_t lastFlag = 0;
    float lastValue = 30.0f;
  };
  std::vector<Aux> aux;

  uint32_t blockX = 8, blockY = 8, patchCells = 4;
  // Written instead of the computed values when set (patch cells x and y,
  // vertices per row, per column, per patch).
  int64_t patchCellsYOverride = -1, perRowOverride = -1, perColOverride = -1, perPatchOverride = -1;
  MaterialDesc material;
  float materialVersion = 3.0f;

  uint32_t Cols() const { return cellsX + 1; }
  uint32_t Rows() const { return cellsY + 1; }
};

// Writes the record, version first.
bool WriteWaterSurface(Z_ByteWriter& out, const WaterDesc& d);
std::vector<uint8_t> BuildWaterSurface(const WaterDesc& d);

// One body of a map's water section. Fields a variant lacks are not written.
struct WaterBodyDesc {
  uint32_t id = 1;
  std::u16string name;
  float surfaceHeight = 0;
  uint32_t textureAnimationId = 0xFFFFFFFF;  // kept only from variant 4 on
  uint32_t uvAnimationId = 0xFFFFFFFF;       // variant 2 on
  uint32_t valueA = 0, valueB = 0, valueC = 0;
  float opacity = 0.5f;  // variant 2 on
  uint8_t flag = 1;      // variant 2 on
  std::array<uint32_t, 9> values{};
  uint32_t valueM = 1, valueN = 1;  // variant 4
  bool hasSurface = false;
  WaterDesc surface;
};

// The water section: presence byte, count, the bodies and, in variants 3
// and 4, a last word. A count override writes that count over the bodies.
struct WaterSectionDesc {
  uint8_t presence = 1;
  std::vector<WaterBodyDesc> bodies;
  int64_t countOverride = -1;
  uint32_t lastWord = 0;
};

// The section in variant 1 (map versions 100..107), 2 (108), 3 (109..117)
// or 4 (118..125).
std::vector<uint8_t> BuildWaterSection(const WaterSectionDesc& d, uint8_t variant);
uint8_t WaterSectionVariant(uint32_t mapVersion);

class QvxWriter;

// The demo's water textures (deep and shallow water) follow the ground
// textures in the textures archive, from this entry number on.
constexpr int32_t kDemoWaterTextureBase = 6;
void AddDemoWaterTextures(QvxWriter& writer);

// The water materials the world reloads a surface's material from, by
// quality: entry 8 the sky cube reflection (stage 1 reads generated
// reflection vectors), 9 the plain water, 10 the bump-mapped 2D reflection
// (stage 1 perturbs stage 2's lookups). The texture factor's alpha, the
// body's opacity, mixes the reflection over the water.
constexpr uint32_t kWaterCubeMaterial = 8, kWaterPlainMaterial = 9, kWaterBumpMaterial = 10;
void AddDemoWaterMaterials(QvxWriter& writer);

// The demo map's lake: a surface over the river basin of the demo terrain
// with four layers (layer 1 of three components, for the reflection the
// water body sets up) and a dry island; layer 0 alternates the two water
// textures tile by tile.
WaterDesc DemoLake();

}  // namespace kit
