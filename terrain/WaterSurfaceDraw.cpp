// Culling of a water surface's patches and their drawing as triangle strips.
#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "foundation/Z_Frustum.h"
#include "foundation/Z_Matrix.h"
#include "render/Z_IndexBuffer.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_Material.h"
#include "render/Z_MaterialManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "terrain/WaterSurface.h"

namespace {

constexpr uint32_t kFvfBase = 0x002 | 0x010 | 0x040 | 0x080;  // position, normal, diffuse, specular
constexpr uint32_t kLockDiscard = 0x2000;

// Patches whose texture lists are equal sort next to each other: the lists
// compare entry by entry, as unsigned handles, then by length.
int CompareTextures(const WaterPatch* a, const WaterPatch* b) {
  const size_t n = a->textures.size() < b->textures.size() ? a->textures.size() : b->textures.size();
  for (size_t i = 0; i < n; ++i)
    if (a->textures[i] != b->textures[i]) return a->textures[i] < b->textures[i] ? -1 : 1;
  if (a->textures.size() != b->textures.size()) return a->textures.size() < b->textures.size() ? -1 : 1;
  return 0;
}

static_assert(offsetof(WaterVertex, diffuse) == offsetof(WaterVertex, normal) + 12 &&
                  offsetof(WaterVertex, specular) == offsetof(WaterVertex, diffuse) + 4,
              "the draw copies normal, diffuse and specular in one piece");

// A layer's 1..4 coordinates, with sizes the compiler can see.
void CopyCoordinates(uint8_t* out, const float* in, uint32_t components) {
  switch (components) {
    case 1: std::memcpy(out, in, 4); break;
    case 2: std::memcpy(out, in, 8); break;
    case 3: std::memcpy(out, in, 12); break;
    default: std::memcpy(out, in, 16); break;
  }
}

}  // namespace

void WaterSurface::RebuildVisible() { RebuildVisible(Z_Rasterizer::GetFrustum()); }

void WaterSurface::RebuildVisible(const Z_Frustum& frustum) {
  visible_.RemoveAll();
  if (IsLoaded()) {
    blockTree_.Walk(frustum, false, [&](int32_t b, bool inside) {
      WaterBlock& block = blocks_[size_t(b)];
      block.tree.Walk(frustum, inside, [&](int32_t p, bool) {
        WaterPatch& patch = block.patches[size_t(p)];
        if (!patch.allDry) visible_.Add(&patch);
      });
    });
    visible_.SetCompare(CompareTextures);
    visible_.Sort(true);
  }
  CollectVisibleVertices();
}

void WaterSurface::ReleaseBuffers() {
  if (vertexBuffer_) Z_VertexBufferManager::DeleteVertexBuffer(vertexBuffer_);
  if (indexBuffer_) Z_IndexBufferManager::DeleteIndexBuffer(indexBuffer_);
  vertexBuffer_ = indexBuffer_ = 0;
  vertexFormat_.Reset();
  fvf_ = 0;
  vertsPerBuffer_ = indicesPerBuffer_ = 0;
}

bool WaterSurface::CreateBuffers() {
  ReleaseBuffers();
  if (vertsPerPatch_ == 0) return false;
  uint32_t sets = 0, sizeBits = 0;
  for (const WaterLayer& l : layers_) {
    if (l.components == 3) continue;
    if (sets < kMaxCoordinateLayers) {
      const uint32_t code = l.components == 1 ? 3u : (l.components == 4 ? 2u : 0u);
      sizeBits |= code << (16 + 2 * sets);
    }
    ++sets;
  }
  // More sets than the format can carry: none are declared.
  fvf_ = sets <= kMaxCoordinateLayers ? kFvfBase | (sets << 8) | sizeBits : kFvfBase;
  vertexFormat_.SetFormat(fvf_);
  uint32_t patches = kBufferVertices / vertsPerPatch_;
  if (patches < 1) patches = 1;
  vertsPerBuffer_ = vertsPerPatch_ * patches;
  indicesPerBuffer_ = (patchCells_ / 2 + patchCells_ % 2 + patchVerts_) * patchCells_ * patches * 2;
  vertexBuffer_ = Z_VertexBufferManager::CreateDynamic(fvf_, vertexFormat_.stride, vertsPerBuffer_, true);
  indexBuffer_ = Z_IndexBufferManager::CreateIndexBuffer(indicesPerBuffer_, true);
  return vertexBuffer_ != 0 && indexBuffer_ != 0;
}

void WaterSurface::BuildPatchStrip(WaterPatch& p) const {
  const uint32_t L = patchVerts_;
  uint32_t vx = 0, vy = 0;
  PatchExtent(p, vx, vy);
  p.strip.clear();
  uint32_t prevS = 0;
  int64_t prevCol = -1, prevRow = -1;
  auto put = [&](uint32_t v) { p.strip.push_back(static_cast<uint16_t>(v)); };
  for (uint32_t cx = 0; cx + 1 < vx; ++cx)
    for (uint32_t cy = 0; cy + 1 < vy; ++cy) {
      if (!IsWetCell(p.cellX + cx, p.cellY + cy)) continue;
      const uint32_t S = cy * L + cx;
      if (p.strip.empty()) {
        put(S);
        put(S + 1);
        put(S + L);
        put(S + L + 1);
      } else if (prevCol == cx && prevRow + 1 == cy) {
        put(S + L);
        put(S + L + 1);
      } else {
        put(prevS + L + 1);
        put(S);
        put(S);
        put(S + 1);
        put(S + L);
        put(S + L + 1);
      }
      prevS = S;
      prevCol = cx;
      prevRow = cy;
    }
  if (!p.strip.empty()) put(prevS + L + 1);
}

void WaterSurface::DrawPass(Z_List<WaterPatch>::Node*& node) {
  Z_VertexBuffer* vb = Z_VertexBufferManager::Get(vertexBuffer_);
  Z_IndexBuffer* ib = Z_IndexBufferManager::Get(indexBuffer_);
  uint8_t* vertices = vb ? static_cast<uint8_t*>(vb->Lock(kLockDiscard, 0, vertsPerBuffer_)) : nullptr;
  uint16_t* indices = vertices && ib ? ib->Lock(kLockDiscard, 0, indicesPerBuffer_) : nullptr;
  if (!vertices || !indices) {
    if (vertices) vb->Unlock();
    node = nullptr;
    return;
  }
  // Each patch's share of the index buffer is the most a square patch can
  // need (columns of cells alternating wet and dry), so a patch never passes
  // the buffer's end.
  const uint32_t perPatch = indicesPerBuffer_ / (vertsPerBuffer_ / vertsPerPatch_);
  const float s = cellSize_;
  // The format's offsets, and which layers write coordinates into which set:
  // enabled layers whose set still has their component count (a layer
  // changed since the buffers were made writes nothing until CreateBuffers
  // catches up).
  const uint32_t stride = vertexFormat_.stride;
  const int32_t normalAt = vertexFormat_.normalOffset[0], diffuseAt = vertexFormat_.diffuseOffset,
                specularAt = vertexFormat_.specularOffset;
  // Everything the vertex loop reads lives in locals: its stores go through a
  // byte pointer, which the compiler must assume could change any member.
  struct CoordinateWrite {
    uint32_t layer;
    int32_t offset;
    uint32_t components;
    uint32_t tileVertsX;
    const float* coordinates;
    const float* row;  // the current patch row's first coordinates
  };
  CoordinateWrite writes[kMaxCoordinateLayers];
  uint32_t coordinateLayers = 0;
  for (uint32_t j = 0, set = 0; j < layers_.size(); ++j) {
    const WaterLayer& l = layers_[j];
    if (l.components == 3) continue;
    const uint32_t slot = set++;
    if (!l.enabled || slot >= kMaxCoordinateLayers || vertexFormat_.texCoordFloats[slot] != int32_t(l.components))
      continue;
    writes[coordinateLayers++] = {j, vertexFormat_.texCoordOffset[slot], l.components, l.tileVertsX,
                                  l.coordinates.data(), nullptr};
  }
  // Normal, diffuse and specular follow each other in the drawn vertex as they do in ours.
  const bool packed = diffuseAt == normalAt + 12 && specularAt == diffuseAt + 4;
  // And right after the position: a drawn vertex's first 32 bytes are x, y
  // and our vertex's first 24.
  const bool straight = packed && normalAt == 12;
  static_assert(offsetof(WaterVertex, heightOffset) == 0 && offsetof(WaterVertex, normal) == 4,
                "the straight copy takes the height and normal in one piece");
  std::vector<float> columnX(straight ? patchVerts_ : 0);
  float* const xs = columnX.data();
  uint32_t vw = 0, iw = 0;
  batchCount_ = 0;
  while (node && batchCount_ < kBatchCount && vw + vertsPerPatch_ <= vertsPerBuffer_ && iw + perPatch <= indicesPerBuffer_) {
    const WaterPatch* head = node->value;
    WaterBatch& batch = batches_[batchCount_];
    batch.firstIndex = iw;
    bool continueStrip = false;
    uint32_t took = 0;
    while (node && vw + vertsPerPatch_ <= vertsPerBuffer_ && iw + perPatch <= indicesPerBuffer_ &&
           CompareTextures(node->value, head) == 0) {
      const WaterPatch& p = *node->value;
      for (uint32_t j = 0; j < layers_.size(); ++j) {
        tileOffsetX_[j] = layers_[j].tileWidth ? p.cellX % layers_[j].tileWidth : 0;
        tileOffsetY_[j] = layers_[j].tileHeight ? p.cellY % layers_[j].tileHeight : 0;
      }
      const uint32_t cols = cols_, rows = rows_, side = patchVerts_, cellX = p.cellX, cellY = p.cellY;
      const WaterVertex* grid = vertices_.data();
      // The patch's column positions, the same in every row.
      if (straight && cellX + side <= cols)
        for (uint32_t c = 0; c < side; ++c) xs[c] = static_cast<float>(cellX + c) * s;
      for (uint32_t r = 0; r < side; ++r) {
        const uint32_t row = cellY + r < rows ? cellY + r : rows - 1;
        const WaterVertex* source = &grid[size_t(row) * cols];
        const float y = static_cast<float>(row) * s;
        uint8_t* out = vertices + size_t(vw + r * side) * stride;
        for (uint32_t k = 0; k < coordinateLayers; ++k) {
          CoordinateWrite& w = writes[k];
          const uint32_t tv = (tileOffsetY_[w.layer] + r) * w.tileVertsX + tileOffsetX_[w.layer];
          w.row = &w.coordinates[size_t(tv) * w.components];
        }
        if (straight && coordinateLayers == 1 && writes[0].components == 2 && cellX + side <= cols) {
          // The common shape (one two-component layer, a patch inside the grid,
          // the normal right after the position): x and y, then our vertex's
          // height, normal, diffuse and specular as they lie, then the
          // coordinates.
          const float* uv = writes[0].row;
          const int32_t uvAt = writes[0].offset;
          const __m128 yy = _mm_set1_ps(y);
          for (uint32_t c = 0; c < side; ++c, out += stride) {
            const WaterVertex& v = source[cellX + c];
            const uint8_t* from = reinterpret_cast<const uint8_t*>(&v);
            _mm_storel_pi(reinterpret_cast<__m64*>(out), _mm_unpacklo_ps(_mm_set_ss(xs[c]), yy));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 24),
                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + 16)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + uvAt),
                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(uv + 2 * size_t(c))));
          }
          continue;
        }
        if (packed && coordinateLayers == 1 && writes[0].components == 2 && cellX + side <= cols) {
          // The same with the normal elsewhere.
          const float* uv = writes[0].row;
          const int32_t uvAt = writes[0].offset;
          for (uint32_t c = 0; c < side; ++c, out += stride) {
            const WaterVertex& v = source[cellX + c];
            const float position[3] = {static_cast<float>(cellX + c) * s, y, v.heightOffset};
            std::memcpy(out, position, 12);
            std::memcpy(out + normalAt, &v.normal, 20);
            std::memcpy(out + uvAt, uv + 2 * size_t(c), 8);
          }
          continue;
        }
        for (uint32_t c = 0; c < side; ++c, out += stride) {
          const uint32_t col = cellX + c < cols ? cellX + c : cols - 1;
          const WaterVertex& v = source[col];
          const float position[3] = {static_cast<float>(col) * s, y, v.heightOffset};
          std::memcpy(out, position, 12);
          if (packed) {
            std::memcpy(out + normalAt, &v.normal, 20);
          } else {
            std::memcpy(out + normalAt, &v.normal, 12);
            std::memcpy(out + diffuseAt, &v.diffuse, 4);
            std::memcpy(out + specularAt, &v.specular, 4);
          }
          for (uint32_t k = 0; k < coordinateLayers; ++k) {
            const CoordinateWrite& w = writes[k];
            CopyCoordinates(out + w.offset, w.row + size_t(c) * w.components, w.components);
          }
        }
      }
      // A strip that already holds patches repeats the first vertex of the next.
      if (continueStrip && !p.strip.empty()) indices[iw++] = static_cast<uint16_t>(vw + p.strip[0]);
      // The patch's strip moved to its vertices, eight indices at a time.
      const uint16_t* strip = p.strip.data();
      uint16_t* into = indices + iw;
      const size_t stripLength = p.strip.size();
      const __m128i moved = _mm_set1_epi16(static_cast<int16_t>(vw));
      size_t k = 0;
      for (; k + 8 <= stripLength; k += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(into + k),
                         _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(strip + k)), moved));
      for (; k < stripLength; ++k) into[k] = static_cast<uint16_t>(vw + strip[k]);
      iw += static_cast<uint32_t>(stripLength);
      continueStrip = true;
      vw += vertsPerPatch_;
      ++took;
      node = node->next;
    }
    if (took == 0) break;
    batch.primitiveCount = iw - batch.firstIndex - 2;
    for (uint32_t j = 0; j < layers_.size() && j < batch.textures.size(); ++j)
      batch.textures[j] = layers_[j].enabled ? layers_[j].TextureAtCell(head->cellX, head->cellY) : 0;
    ++batchCount_;
  }
  ib->Unlock();
  vb->Unlock();
  if (batchCount_ == 0) node = nullptr;
  Z_Material* m = Z_MaterialManager::GetMaterial(material_);
  for (uint32_t i = 0; i < batchCount_; ++i) {
    WaterBatch& b = batches_[i];
    if (m)
      for (uint32_t j = 0; j < b.textures.size() && j < uint32_t(Z_Material::kSamplers); ++j) m->samplers[j].texture = b.textures[j];
    if (m) m->SetAsCurrentMaterial();
    Z_Rasterizer::DrawTriangleStrip(vertexBuffer_, indexBuffer_, b.firstIndex, b.primitiveCount);
    b.firstIndex = b.primitiveCount = 0;
    std::fill(b.textures.begin(), b.textures.end(), 0);
  }
}

void WaterSurface::Draw() {
  if (visible_.IsEmpty() || !vertexBuffer_ || !indexBuffer_) return;
  const bool normalising = Z_Rasterizer::EnableNormalizingNormals(true);
  Z_Matrix world;
  world.Identity();
  world.m[3][0] = origin_.x;
  world.m[3][1] = origin_.y;
  world.m[3][2] = origin_.z;
  Z_Rasterizer::SetWorldMatrix(world);
  Z_List<WaterPatch>::Node* node = visible_.Head();
  while (node) DrawPass(node);
  Z_Rasterizer::EnableNormalizingNormals(normalising);
}
