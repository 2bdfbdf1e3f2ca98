#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class WaterSurface;
class Z_ByteReader;
using HZTEXTURE = uint32_t;

// One texture stage of a water surface: a grid of tiles, each with its own
// texture, and one set of texture coordinates that every tile shares.
class WaterLayer {
 public:
  WaterLayer() = default;
  ~WaterLayer() { Free(); }
  WaterLayer(const WaterLayer& other) { CopyFrom(other); }
  WaterLayer& operator=(const WaterLayer& other);

  // Reads a layer record of version 100..102 for a surface of cellsX x
  // cellsY cells; false (with a reason) on a short read, an unknown version,
  // a component count outside 1..4 or a tile size of 0. Textures named by
  // index are taken from the texture cache.
  bool Read(Z_ByteReader& in, uint32_t cellsX, uint32_t cellsY, const char*& reason);
  // Releases the textures owned by index and empties the layer.
  void Free();
  // Deep copy: a tile with an index takes one more use of its texture.
  void CopyFrom(const WaterLayer& other);

  // Replaces the coordinates by the defaults of n components (1..4).
  bool SetComponentCount(uint32_t n);
  // Every tile lets go of its own texture and borrows this one.
  void SetTexture(HZTEXTURE texture);
  // The texture of the tile holding cell (cx, cy) (clamped to the last tile).
  HZTEXTURE TextureAtCell(uint32_t cx, uint32_t cy) const;
  // Coordinate `component` of tile vertex (col, row); nothing when out of range.
  void SetCoordinate(uint32_t col, uint32_t row, uint32_t component, float value);
  const float* CoordinatesOf(uint32_t tileVertex) const { return &coordinates[size_t(tileVertex) * components]; }

  uint8_t enabled = 1;
  uint8_t uniform = 0;
  uint8_t spareFlag = 0;  // version 102, kept
  uint32_t components = 0;
  uint32_t tileWidth = 0, tileHeight = 0;
  float invTileWidth = 0.0f, invTileHeight = 0.0f;
  uint32_t tileVertsX = 0, tileVertsY = 0;
  uint32_t tilesX = 0, tilesY = 0;
  std::vector<int32_t> textureIndex;  // per tile, -1 when borrowed or absent
  std::vector<HZTEXTURE> textures;    // per tile
  std::vector<float> coordinates;     // per tile vertex, `components` floats
};
