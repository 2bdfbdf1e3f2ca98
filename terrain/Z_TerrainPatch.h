#pragma once
// A rectangle of terrain cells cut into square tiles that sit in a quadtree
// of bounding spheres. With stream offsets it owns static buffers for all its
// tiles: position and normal, texture coordinates, diffuse and specular
// colour streams and 16-bit indices.
#include <cstdint>
#include <vector>

#include "terrain/Z_TerrainQuadTree.h"
#include "terrain/Z_TerrainTile.h"

class Z_Terrain;
struct GroundCoverPatch;
using HZVERTEXBUFFER = uint32_t;
using HZINDEXBUFFER = uint32_t;

class Z_TerrainPatch {
 public:
  enum Stream : uint32_t { kPositionStream, kTexCoordStream, kDiffuseStream, kSpecularStream, kStreamCount };

  Z_TerrainPatch() = default;
  ~Z_TerrainPatch();
  Z_TerrainPatch(const Z_TerrainPatch&) = delete;
  Z_TerrainPatch& operator=(const Z_TerrainPatch&) = delete;

  // Cuts the patch at (x0, y0) of width x height cells into tiles of the
  // terrain's tile size and builds its tile tree and bounds.
  void Init(Z_Terrain& terrain, uint32_t x0, uint32_t y0, uint32_t width, uint32_t height);
  void ComputeBounds();
  // The tile holding cell (x, y) of the patch, -1 for none.
  int32_t FindTile(uint32_t x, uint32_t y) const;

  // Stream-offset layout: (re)creates the five buffers and fills them; false
  // when a buffer could not be made or locked (the patch is then not drawn).
  bool BuildBuffers();
  bool FillBuffers();
  bool RefillDiffuse();
  bool RefillSpecular();
  void ReleaseBuffers();
  // Buffers made and every stream written for this frame.
  bool IsDrawable() const { return geometryOk_ && diffuseOk_ && specularOk_; }

  // Empties the visible list and walks the tile tree (inside: the patch is wholly in view).
  void CollectVisible(bool inside);
  std::vector<Z_TerrainTile*>& VisibleTiles() { return visible_; }

  const Z_Terrain& Terrain() const { return *terrain_; }
  uint32_t X0() const { return x0_; }
  uint32_t Y0() const { return y0_; }
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  uint32_t TilesX() const { return tilesX_; }
  uint32_t TilesY() const { return tilesY_; }
  uint32_t TileCount() const { return static_cast<uint32_t>(tiles_.size()); }
  Z_TerrainTile& Tile(uint32_t i) { return tiles_[i]; }
  const Z_TerrainTile& Tile(uint32_t i) const { return tiles_[i]; }
  const Z_TerrainQuadTree& Tree() const { return tree_; }
  float MinHeight() const { return minHeight_; }
  float MaxHeight() const { return maxHeight_; }
  HZVERTEXBUFFER VertexBuffer(Stream s) const { return vertexBuffers_[s]; }
  HZINDEXBUFFER IndexBuffer() const { return indexBuffer_; }
  // The grass state the ground cover keeps for this patch while it is near the camera.
  GroundCoverPatch* GroundCoverBuffer() const { return groundCover_; }
  void SetGroundCoverBuffer(GroundCoverPatch* buffer) { groundCover_ = buffer; }

 private:
  bool RefillColor(Stream stream);

  Z_Terrain* terrain_ = nullptr;
  uint32_t x0_ = 0, y0_ = 0, width_ = 0, height_ = 0;
  uint32_t tileSize_ = 0, tilesX_ = 0, tilesY_ = 0;
  Z_TerrainQuadTree tree_;
  std::vector<Z_TerrainTile> tiles_;
  float minHeight_ = 0.0f, maxHeight_ = 0.0f;
  HZVERTEXBUFFER vertexBuffers_[kStreamCount] = {};
  HZINDEXBUFFER indexBuffer_ = 0;
  bool geometryOk_ = false, diffuseOk_ = false, specularOk_ = false;
  std::vector<Z_TerrainTile*> visible_;
  GroundCoverPatch* groundCover_ = nullptr;
};
