#pragma once
// The unit of terrain drawing: a square of cells inside a patch that caches,
// for every layer and stage, the texture at its first cell and knows which
// layers it can draw (those whose every stage has a texture there).
#include <cstdint>

class Z_TerrainPatch;
using HZTEXTURE = uint32_t;

class Z_TerrainTile {
 public:
  static constexpr uint32_t kMaxLayers = 10;
  static constexpr uint32_t kMaxStages = 16;

  // cellX, cellY: the tile's first cell inside its patch.
  void Init(const Z_TerrainPatch* patch, uint32_t cellX, uint32_t cellY);
  // Fetches every stage texture again and rebuilds the drawable bits; takes
  // the terrain's current layer and stage counts.
  void Refresh();
  // Ignored out of range.
  void SetTexture(uint32_t layer, uint32_t stage, HZTEXTURE texture);
  void Clear();

  HZTEXTURE Texture(uint32_t layer, uint32_t stage) const { return textures_[layer][stage]; }
  uint32_t LayerCount() const { return layerCount_; }
  uint32_t StageCount(uint32_t layer) const { return stageCounts_[layer]; }
  bool IsDrawable(uint32_t layer) const { return layer < kMaxLayers && ((drawable_ >> layer) & 1u) != 0; }
  // The tile's first cell on the map.
  uint32_t GetCellX() const;
  uint32_t GetCellY() const;
  uint32_t LocalCellX() const { return cellX_; }
  uint32_t LocalCellY() const { return cellY_; }
  const Z_TerrainPatch* Patch() const { return patch_; }

  // Three-way order of the textures, handle by handle over every stage of
  // every layer: tiles that share all their textures compare equal.
  static int Compare(const Z_TerrainTile& a, const Z_TerrainTile& b);
  bool SameTextures(const Z_TerrainTile& other) const { return Compare(*this, other) == 0; }

  // Where the tile's geometry sits in its patch's buffers.
  uint32_t startIndex = 0;
  uint32_t triangleCount = 0;

 private:
  HZTEXTURE textures_[kMaxLayers][kMaxStages] = {};
  uint32_t stageCounts_[kMaxLayers] = {};
  uint32_t layerCount_ = 0;
  uint32_t cellX_ = 0, cellY_ = 0;
  const Z_TerrainPatch* patch_ = nullptr;
  uint32_t drawable_ = 0;
};
