/*
 * Cuts a rectangle of terrain cells into tiles, hangs them on a quadtree for visibility, and keeps
 * their vertices and indices in dynamic buffers. Init builds the tree, tiles and bounds;
 * BuildBuffers then creates the buffers and has FillBuffers write them. Later colour changes can
 * go through RefillDiffuse or RefillSpecular alone. The order of tiles_ fixes where each tile's
 * vertices sit, so the filling and refilling loops must walk it alike.
 */
#include "terrain/Z_TerrainPatch.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "render/Z_IndexBuffer.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "terrain/Z_Terrain.h"
#include "terrain/Z_TerrainTileTargets.h"

namespace {

constexpr uint32_t kDiscard = 0x2000;

// Asks for the patch's vertices (its cells' corners) ahead of a walk that
// takes them tile by tile: the rows are then read from the cache, not one
// short run at a time from memory.
void PrefetchVertices(const Z_Terrain& t, uint32_t x0, uint32_t y0, uint32_t width, uint32_t height) {
  if (t.VertexCount() == 0) return;
  // A run of width cells has width + 1 corners, so x0 + width is itself a column to fetch, unless
  // the terrain ends before it.
  const uint32_t lastCol = std::min(x0 + width, t.VertsX() - 1), lastRow = std::min(y0 + height, t.VertsY() - 1);
  if (x0 > lastCol || y0 > lastRow) return;
  for (uint32_t row = y0; row <= lastRow; ++row) {
    const char* first = reinterpret_cast<const char*>(&t.Vertex(row * t.VertsX() + x0));
    const char* last = reinterpret_cast<const char*>(&t.Vertex(row * t.VertsX() + lastCol) + 1);
    // A prefetch is only a hint: a step that does not suit the cache costs speed and changes no
    // result.
    for (const char* at = first; at < last; at += 64) __builtin_prefetch(at);
  }
}

}  // namespace

Z_TerrainPatch::~Z_TerrainPatch() { ReleaseBuffers(); }

// Drops the old buffers, so BuildBuffers has to follow before the patch has geometry again. The
// terrain's tile size must not be 0, as it divides here. The tree comes before the tiles and the
// tiles before the bounds, since each step reads the one before.
void Z_TerrainPatch::Init(Z_Terrain& terrain, uint32_t x0, uint32_t y0, uint32_t width, uint32_t height) {
  ReleaseBuffers();
  terrain_ = &terrain;
  x0_ = x0;
  y0_ = y0;
  width_ = width;
  height_ = height;
  tileSize_ = terrain.TileSize();
  // Rounds up so that leftover cells get a tile: a width of 10 with tiles of 4 gives 3, the last
  // covering 2 cells.
  tilesX_ = (width + tileSize_ - 1) / tileSize_;
  tilesY_ = (height + tileSize_ - 1) / tileSize_;
  tree_.Build(tilesX_, tilesY_);
  tiles_.clear();
  tiles_.resize(static_cast<size_t>(tilesX_) * tilesY_);
  uint32_t next = 0;
  // Numbers the tiles in the tree's depth-first order, so tiles close in the tree are also close
  // in tiles_ and in the buffers. A leaf's a and b count tiles; multiplied by the tile size they
  // become cells relative to the patch.
  tree_.ForEachLeafDepthFirst([&](Z_TerrainQuadTree::Node& leaf) {
    leaf.index = static_cast<int32_t>(next);
    tiles_[next++].Init(this, leaf.a * tileSize_, leaf.b * tileSize_);
  });
  // The old pointers led into the previous contents of tiles_.
  visible_.clear();
  ComputeBounds();
}

// Gives each leaf a sphere around its tile's corners and gathers the patch's height range on the
// way. It reads tile positions through node.index, so the leaves must already be numbered.
void Z_TerrainPatch::ComputeBounds() {
  minHeight_ = FLT_MAX;
  maxHeight_ = -FLT_MAX;
  const Z_Terrain& t = *terrain_;
  const float cs = t.CellSize();
  const uint32_t stride = t.VertsX();
  // The compact heights: a tile's corner rows are short runs of one array.
  const float* heights = t.Heights();
  for (Z_TerrainQuadTree::Node& node : tree_.nodes) {
    if (node.flags != Z_TerrainQuadTree::kLeaf) continue;
    const Z_TerrainTile& tile = tiles_[static_cast<size_t>(node.index)];
    // Only the tile's own corners: the last tiles of a narrow patch stop at its edge.
    const uint32_t cx = tile.LocalCellX(), cy = tile.LocalCellY();
    const uint32_t firstX = cx + x0_, firstY = cy + y0_;
    // Corner ranges include both ends. In a patch 10 wide with tiles of 4, the tile at cx = 8
    // stops at 10 and not 12, so it takes columns 8, 9 and 10, offset by x0_.
    const uint32_t lastX = (cx + tileSize_ < width_ ? cx + tileSize_ : width_) + x0_;
    const uint32_t lastY = (cy + tileSize_ < height_ ? cy + tileSize_ : height_) + y0_;
    // The corners' centre, then the farthest corner from it (BoundingRadius's
    // steps, the corners taken again in the same order rather than stored).
    Z_Vector sum{0.0f, 0.0f, 0.0f, 0.0f};
    for (uint32_t row = firstY; row <= lastY; ++row) {
      const float* line = heights + size_t(row) * stride;
      const float y = static_cast<float>(row) * cs;
      for (uint32_t col = firstX; col <= lastX; ++col) {
        const float z = line[col];
        if (z < minHeight_) minHeight_ = z;
        if (z > maxHeight_) maxHeight_ = z;
        sum.x += static_cast<float>(col) * cs;
        sum.y += y;
        sum.z += z;
      }
    }
    // Not 0 here: even a tile of a single cell has 2 * 2 = 4 corners.
    const uint32_t count = (lastX - firstX + 1) * (lastY - firstY + 1);
    const float k = 1.0f / static_cast<float>(count);
    node.centre = Z_Vector{sum.x * k, sum.y * k, sum.z * k, 1.0f};
    float best = 0.0f;
    for (uint32_t row = firstY; row <= lastY; ++row) {
      const float* line = heights + size_t(row) * stride;
      const float dy = static_cast<float>(row) * cs - node.centre.y;
      for (uint32_t col = firstX; col <= lastX; ++col) {
        const float dx = static_cast<float>(col) * cs - node.centre.x, dz = line[col] - node.centre.z;
        // Squared distances are enough to find the farthest corner; the root is taken once, after
        // the loops.
        const float d = dx * dx + dy * dy + dz * dz;
        if (d > best) best = d;
      }
    }
    node.radius = std::sqrt(best);
    // A flat tile of one cell still needs a radius above 0 to be walked.
    if (node.radius <= 0.0f) node.radius = 1e-3f;
  }
  // Has to come last: the loop above sets only the leaves and skips the other nodes.
  tree_.MergeBounds();
}

// Takes cells relative to the patch, not the terrain, and returns an index into tiles_. With tiles
// of 4, cell (9, 2) asks for leaf (2, 0). The result is -1 before Init or when the tree has no
// such leaf.
int32_t Z_TerrainPatch::FindTile(uint32_t x, uint32_t y) const {
  if (!tileSize_) return -1;
  const int32_t n = tree_.FindLeaf(x / tileSize_, y / tileSize_);
  return n < 0 ? -1 : tree_.nodes[static_cast<size_t>(n)].index;
}

// Zeroing the handles makes a repeated call harmless, and the flags fall with the buffers they
// describe.
void Z_TerrainPatch::ReleaseBuffers() {
  for (HZVERTEXBUFFER& b : vertexBuffers_) {
    if (b) Z_VertexBufferManager::DeleteVertexBuffer(b);
    b = 0;
  }
  if (indexBuffer_) Z_IndexBufferManager::DeleteIndexBuffer(indexBuffer_);
  indexBuffer_ = 0;
  geometryOk_ = diffuseOk_ = specularOk_ = false;
}

// A failure part way returns at once and keeps the buffers made so far; the next ReleaseBuffers,
// at the latest in the destructor, deletes them.
bool Z_TerrainPatch::BuildBuffers() {
  ReleaseBuffers();
  const Z_Terrain& t = *terrain_;
  const uint32_t count = t.VerticesPerPatch();
  const Z_VertexFormat& position = t.PositionFormat();
  const Z_VertexFormat& texCoords = t.TexCoordFormat();
  vertexBuffers_[kPositionStream] = Z_VertexBufferManager::CreateDynamic(position.format, position.stride, count, true);
  if (!vertexBuffers_[kPositionStream]) return false;
  // A stride of 0 means the terrain has no texture coordinate stream. The handle then stays 0,
  // which FillBuffers accepts.
  if (texCoords.stride) {
    vertexBuffers_[kTexCoordStream] = Z_VertexBufferManager::CreateDynamic(texCoords.format, texCoords.stride, count, true);
    if (!vertexBuffers_[kTexCoordStream]) return false;
  }
  vertexBuffers_[kDiffuseStream] = Z_VertexBufferManager::CreateDynamic(0x040, 4, count, true);
  if (!vertexBuffers_[kDiffuseStream]) return false;
  vertexBuffers_[kSpecularStream] = Z_VertexBufferManager::CreateDynamic(0x080, 4, count, true);
  if (!vertexBuffers_[kSpecularStream]) return false;
  indexBuffer_ = Z_IndexBufferManager::CreateIndexBuffer(t.IndicesPerPatch(), true);
  if (!indexBuffer_) return false;
  return FillBuffers();
}

namespace {

// Locks a patch buffer whole with discard; null for no buffer or a refused lock.
void* LockWhole(HZVERTEXBUFFER handle, uint32_t count) {
  Z_VertexBuffer* b = handle ? Z_VertexBufferManager::Get(handle) : nullptr;
  return b ? b->Lock(kDiscard, 0, count) : nullptr;
}

// A null pointer means the lock was not obtained, so there is nothing to unlock.
void UnlockIf(HZVERTEXBUFFER handle, void* data) {
  if (!data) return;
  if (Z_VertexBuffer* b = Z_VertexBufferManager::Get(handle)) b->Unlock();
}

}  // namespace

// Writes all streams or none: it tries every lock, fills only if each needed one succeeded, and in
// both cases releases those it holds. The flags are cleared first so that the early return also
// leaves them false.
bool Z_TerrainPatch::FillBuffers() {
  geometryOk_ = diffuseOk_ = specularOk_ = false;
  const Z_Terrain& t = *terrain_;
  if (!vertexBuffers_[kPositionStream] || !indexBuffer_) return false;
  const uint32_t count = t.VerticesPerPatch();
  void* data[kStreamCount] = {};
  for (uint32_t s = 0; s < kStreamCount; ++s) data[s] = LockWhole(vertexBuffers_[s], count);
  Z_IndexBuffer* ib = Z_IndexBufferManager::Get(indexBuffer_);
  uint16_t* indices = ib ? ib->Lock(kDiscard, 0, t.IndicesPerPatch()) : nullptr;
  // A missing texture coordinate pointer is a failure only if that buffer exists.
  const bool locked = data[kPositionStream] && data[kDiffuseStream] && data[kSpecularStream] && indices &&
                      (data[kTexCoordStream] || !vertexBuffers_[kTexCoordStream]);
  if (locked) {
    PrefetchVertices(t, x0_, y0_, width_, height_);
    Z_TerrainTileTargets targets;
    targets.position = data[kPositionStream];
    targets.positionFormat = &t.PositionFormat();
    targets.diffuse = data[kDiffuseStream];
    targets.diffuseFormat = &Z_Terrain::DiffuseStreamFormat();
    targets.specular = data[kSpecularStream];
    targets.specularFormat = &Z_Terrain::SpecularStreamFormat();
    targets.texCoords = data[kTexCoordStream];
    targets.texCoordFormat = &t.TexCoordFormat();
    uint32_t vertex = 0, index = 0;
    // Vertices advance by a fixed amount per tile, so tile n starts at n * VerticesPerTile(),
    // while indices are packed by what was written. If the first tile writes 96 indices, it has 32
    // triangles and the second starts at index 96.
    for (Z_TerrainTile& tile : tiles_) {
      tile.startIndex = index;
      const uint32_t written = t.WriteTile(tile, targets, vertex, indices + index);
      tile.triangleCount = written / 3;
      index += written;
      vertex += t.VerticesPerTile();
    }
  }
  for (uint32_t s = 0; s < kStreamCount; ++s) UnlockIf(vertexBuffers_[s], data[s]);
  if (indices) ib->Unlock();
  geometryOk_ = diffuseOk_ = specularOk_ = locked;
  return locked;
}

// The lock discards the old contents, so every tile is written again, even if only one changed.
// Stepping by VerticesPerTile() as FillBuffers does puts each colour on its own vertex.
bool Z_TerrainPatch::RefillColor(Stream stream) {
  const Z_Terrain& t = *terrain_;
  void* data = LockWhole(vertexBuffers_[stream], t.VerticesPerPatch());
  if (!data) return false;
  const bool specular = stream == kSpecularStream;
  const Z_VertexFormat& format = specular ? Z_Terrain::SpecularStreamFormat() : Z_Terrain::DiffuseStreamFormat();
  uint32_t vertex = 0;
  for (const Z_TerrainTile& tile : tiles_) {
    t.WriteTileColors(tile, data, format, vertex, specular);
    vertex += t.VerticesPerTile();
  }
  UnlockIf(vertexBuffers_[stream], data);
  return true;
}

// The assignment is intended: the flag keeps the result, so a refused lock marks the stream as not
// filled.
bool Z_TerrainPatch::RefillDiffuse() { return diffuseOk_ = RefillColor(kDiffuseStream); }

bool Z_TerrainPatch::RefillSpecular() { return specularOk_ = RefillColor(kSpecularStream); }

// Rebuilds the list from nothing on each call and hands every tile reached to the terrain as well.
// The stored pointers hold until Init rebuilds tiles_.
void Z_TerrainPatch::CollectVisible(bool inside) {
  visible_.clear();
  tree_.Walk(inside, [&](const Z_TerrainQuadTree::Node& leaf, bool) {
    Z_TerrainTile* tile = &tiles_[static_cast<size_t>(leaf.index)];
    visible_.push_back(tile);
    terrain_->AddVisibleTile(*tile);
  });
}
