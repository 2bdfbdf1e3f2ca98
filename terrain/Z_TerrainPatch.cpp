#include "terrain/Z_TerrainPatch.h"

#include <cfloat>
#include <cmath>

#include "foundation/Z_Geometry.h"
#include "render/Z_IndexBuffer.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "terrain/Z_Terrain.h"
#include "terrain/Z_TerrainTileTargets.h"

namespace {

constexpr uint32_t kDiscard = 0x2000;

}  // namespace

Z_TerrainPatch::~Z_TerrainPatch() { ReleaseBuffers(); }

void Z_TerrainPatch::Init(Z_Terrain& terrain, uint32_t x0, uint32_t y0, uint32_t width, uint32_t height) {
  ReleaseBuffers();
  terrain_ = &terrain;
  x0_ = x0;
  y0_ = y0;
  width_ = width;
  height_ = height;
  tileSize_ = terrain.TileSize();
  tilesX_ = (width + tileSize_ - 1) / tileSize_;
  tilesY_ = (height + tileSize_ - 1) / tileSize_;
  tree_.Build(tilesX_, tilesY_);
  tiles_.clear();
  tiles_.resize(static_cast<size_t>(tilesX_) * tilesY_);
  uint32_t next = 0;
  tree_.ForEachLeafDepthFirst([&](Z_TerrainQuadTree::Node& leaf) {
    leaf.index = static_cast<int32_t>(next);
    tiles_[next++].Init(this, leaf.a * tileSize_, leaf.b * tileSize_);
  });
  visible_.clear();
  ComputeBounds();
}

void Z_TerrainPatch::ComputeBounds() {
  minHeight_ = FLT_MAX;
  maxHeight_ = -FLT_MAX;
  const Z_Terrain& t = *terrain_;
  std::vector<Z_Vector> points;
  for (Z_TerrainQuadTree::Node& node : tree_.nodes) {
    if (node.flags != Z_TerrainQuadTree::kLeaf) continue;
    const Z_TerrainTile& tile = tiles_[static_cast<size_t>(node.index)];
    // Only the tile's own corners: the last tiles of a narrow patch stop at its edge.
    const uint32_t cx = tile.LocalCellX(), cy = tile.LocalCellY();
    const uint32_t lastX = (cx + tileSize_ < width_ ? cx + tileSize_ : width_) + x0_;
    const uint32_t lastY = (cy + tileSize_ < height_ ? cy + tileSize_ : height_) + y0_;
    points.clear();
    Z_Vector sum{0.0f, 0.0f, 0.0f, 0.0f};
    for (uint32_t row = cy + y0_; row <= lastY; ++row) {
      for (uint32_t col = cx + x0_; col <= lastX; ++col) {
        Z_Vector p{0.0f, 0.0f, 0.0f, 1.0f};
        t.GetCornerPosition(col, row, p);
        if (p.z < minHeight_) minHeight_ = p.z;
        if (p.z > maxHeight_) maxHeight_ = p.z;
        sum.x += p.x;
        sum.y += p.y;
        sum.z += p.z;
        points.push_back(p);
      }
    }
    const float k = 1.0f / static_cast<float>(points.size());
    node.centre = Z_Vector{sum.x * k, sum.y * k, sum.z * k, 1.0f};
    node.radius = BoundingRadius(points.data(), node.centre, static_cast<uint32_t>(points.size()));
    // A flat tile of one cell still needs a radius above 0 to be walked.
    if (node.radius <= 0.0f) node.radius = 1e-3f;
  }
  tree_.MergeBounds();
}

int32_t Z_TerrainPatch::FindTile(uint32_t x, uint32_t y) const {
  if (!tileSize_) return -1;
  const int32_t n = tree_.FindLeaf(x / tileSize_, y / tileSize_);
  return n < 0 ? -1 : tree_.nodes[static_cast<size_t>(n)].index;
}

void Z_TerrainPatch::ReleaseBuffers() {
  for (HZVERTEXBUFFER& b : vertexBuffers_) {
    if (b) Z_VertexBufferManager::DeleteVertexBuffer(b);
    b = 0;
  }
  if (indexBuffer_) Z_IndexBufferManager::DeleteIndexBuffer(indexBuffer_);
  indexBuffer_ = 0;
  geometryOk_ = diffuseOk_ = specularOk_ = false;
}

bool Z_TerrainPatch::BuildBuffers() {
  ReleaseBuffers();
  const Z_Terrain& t = *terrain_;
  const uint32_t count = t.VerticesPerPatch();
  const Z_VertexFormat& position = t.PositionFormat();
  const Z_VertexFormat& texCoords = t.TexCoordFormat();
  vertexBuffers_[kPositionStream] = Z_VertexBufferManager::CreateDynamic(position.format, position.stride, count, true);
  if (!vertexBuffers_[kPositionStream]) return false;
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

void UnlockIf(HZVERTEXBUFFER handle, void* data) {
  if (!data) return;
  if (Z_VertexBuffer* b = Z_VertexBufferManager::Get(handle)) b->Unlock();
}

}  // namespace

bool Z_TerrainPatch::FillBuffers() {
  geometryOk_ = diffuseOk_ = specularOk_ = false;
  const Z_Terrain& t = *terrain_;
  if (!vertexBuffers_[kPositionStream] || !indexBuffer_) return false;
  const uint32_t count = t.VerticesPerPatch();
  void* data[kStreamCount] = {};
  for (uint32_t s = 0; s < kStreamCount; ++s) data[s] = LockWhole(vertexBuffers_[s], count);
  Z_IndexBuffer* ib = Z_IndexBufferManager::Get(indexBuffer_);
  uint16_t* indices = ib ? ib->Lock(kDiscard, 0, t.IndicesPerPatch()) : nullptr;
  const bool locked = data[kPositionStream] && data[kDiffuseStream] && data[kSpecularStream] && indices &&
                      (data[kTexCoordStream] || !vertexBuffers_[kTexCoordStream]);
  if (locked) {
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

bool Z_TerrainPatch::RefillDiffuse() { return diffuseOk_ = RefillColor(kDiffuseStream); }

bool Z_TerrainPatch::RefillSpecular() { return specularOk_ = RefillColor(kSpecularStream); }

void Z_TerrainPatch::CollectVisible(bool inside) {
  visible_.clear();
  tree_.Walk(inside, [&](const Z_TerrainQuadTree::Node& leaf, bool) {
    Z_TerrainTile* tile = &tiles_[static_cast<size_t>(leaf.index)];
    visible_.push_back(tile);
    terrain_->AddVisibleTile(*tile);
  });
}
