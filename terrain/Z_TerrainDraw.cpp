// The terrain's patches, tiles and buffers, its visibility pass and its draw.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "foundation/NumberHelpers.h"
#include "foundation/Z_Matrix.h"
#include "render/Z_IndexBuffer.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_Material.h"
#include "render/Z_MaterialManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "render/Z_VertexDeclarationManager.h"
#include "terrain/Z_Terrain.h"
#include "terrain/Z_TerrainPatch.h"
#include "terrain/Z_TerrainPatchTree.h"
#include "terrain/Z_TerrainTextureCoordinateSet.h"
#include "terrain/Z_TerrainTile.h"
#include "terrain/Z_TerrainTileTargets.h"

namespace {

constexpr uint32_t kDiscard = 0x2000;

bool TileBefore(const Z_TerrainTile* a, const Z_TerrainTile* b) { return Z_TerrainTile::Compare(*a, *b) < 0; }

// Where one value of every vertex goes in a locked buffer: at vertex x stride
// + offset. A null buffer writes nothing.
struct VertexStore {
  void* buffer;
  uint32_t stride;
  int32_t offset;
  char* At(uint32_t vertex) const {
    return static_cast<char*>(buffer) + uint64_t(vertex) * stride + static_cast<uint32_t>(offset);
  }
};

// The widest tile row the writers keep its grid columns for (longer rows
// work them out as they go).
constexpr uint32_t kMaxTileVerts = 257;

void PutFloat(char* at, float v) { std::memcpy(at, &v, 4); }
void PutWord(char* at, uint32_t v) { std::memcpy(at, &v, 4); }

// Z_Color::Modulate's rounded byte products (the same bits), inlined for the
// vertex writers.
// Each byte (a * b + 255) >> 8, the four at once in 16-bit lanes (the
// largest, 255 * 255 + 255, still fits one).
inline uint32_t MulColourBytes(uint32_t a, uint32_t b) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i wa = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(a)), zero);
  const __m128i wb = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(b)), zero);
  const __m128i product = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(wa, wb), _mm_set1_epi16(255)), 8);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(product, zero)));
}

// Every stage of the layer has a texture.
bool AllStagesTextured(const HZTEXTURE* textures, uint32_t stageCount) {
  for (uint32_t s = 0; s < stageCount; ++s)
    if (!textures[s]) return false;
  return true;
}

}  // namespace

const Z_VertexFormat& Z_Terrain::DiffuseStreamFormat() {
  static const Z_VertexFormat format(0x040);
  return format;
}

const Z_VertexFormat& Z_Terrain::SpecularStreamFormat() {
  static const Z_VertexFormat format(0x080);
  return format;
}

// ---- Sizes ----

bool Z_Terrain::DeriveTileSize() {
  if (!patchCellsX_ || !patchCellsY_) return Fail("terrain block: patch size 0");
  uint32_t size = 0;
  bool any = false;
  for (uint32_t g = 0; g < GridCount(); ++g) {
    if (GetGridValue(g) != 0) continue;
    const uint32_t w = GetGridBlockWidth(g);
    size = any ? GreatestCommonDivisor(size, w) : w;
    any = true;
  }
  if (!any) size = patchCellsX_ > patchCellsY_ ? patchCellsX_ : patchCellsY_;
  if (!size) return Fail("terrain block: tile size 0");
  const uint64_t verts = uint64_t(size) + 1;
  const uint64_t perTile = verts * verts;
  const uint64_t tiles = ((uint64_t(patchCellsX_) + size - 1) / size) * ((uint64_t(patchCellsY_) + size - 1) / size);
  const uint64_t perPatch = perTile * tiles;
  // Patch buffers are indexed with 16 bits; the map fails alike on every device.
  if (perPatch >= 65536) return Fail("terrain block: a patch holds more vertices than 16-bit indices reach");
  tileSize_[0] = tileSize_[1] = size;
  tileVerts_ = static_cast<uint32_t>(verts);
  verticesPerTile_ = static_cast<uint32_t>(perTile);
  indicesPerTile_ = 6 * size * size;
  verticesPerPatch_ = static_cast<uint32_t>(perPatch);
  indicesPerPatch_ = static_cast<uint32_t>(tiles * indicesPerTile_);
  // At least two tiles, so that the strict capacity test of a fill admits one.
  uint32_t tilesPerFill = kBatchVertices / verticesPerTile_;
  if (tilesPerFill < 2) tilesPerFill = 2;
  batchVertexCapacity_ = verticesPerTile_ * tilesPerFill;
  batchIndexCapacity_ = indicesPerTile_ * tilesPerFill;
  return true;
}

// ---- Buffers ----

void Z_Terrain::ReleaseBuffers() {
  if (dynamicVertices_) Z_VertexBufferManager::DeleteVertexBuffer(dynamicVertices_);
  if (dynamicIndices_) Z_IndexBufferManager::DeleteIndexBuffer(dynamicIndices_);
  if (declaration_) Z_VertexDeclarationManager::DeleteVertexDeclaration(declaration_);
  dynamicVertices_ = dynamicIndices_ = declaration_ = 0;
  for (uint32_t i = 0; i < patchTree_->PatchCount(); ++i) patchTree_->Patch(i).ReleaseBuffers();
}

void Z_Terrain::RebuildBuffers() {
  ReleaseBuffers();
  BuildVertexFormat();
  if (!verticesPerTile_) return;
  if (streamOffsets_) {
    const uint32_t codes[5] = {streamFvf_[0], streamFvf_[1], streamFvf_[2], streamFvf_[3], 0};
    declaration_ = Z_VertexDeclarationManager::CreateVertexDeclaration(codes);
    for (uint32_t i = 0; i < patchTree_->PatchCount(); ++i) patchTree_->Patch(i).BuildBuffers();
    return;
  }
  dynamicVertices_ =
      Z_VertexBufferManager::CreateDynamic(vertexFormat_.format, vertexFormat_.stride, batchVertexCapacity_, true);
  if (!dynamicVertices_) return;
  dynamicIndices_ = Z_IndexBufferManager::CreateIndexBuffer(batchIndexCapacity_, true);
}

void Z_Terrain::RefillAllPatches() {
  if (!streamOffsets_) return;
  for (uint32_t i = 0; i < patchTree_->PatchCount(); ++i) patchTree_->Patch(i).FillBuffers();
}

void Z_Terrain::RefreshDiffuseColors() {
  if (!streamOffsets_) return;
  for (Z_TerrainPatch* p : visiblePatches_) p->RefillDiffuse();
}

void Z_Terrain::RefreshSpecularColors() {
  if (!streamOffsets_) return;
  for (Z_TerrainPatch* p : visiblePatches_) p->RefillSpecular();
}

void Z_Terrain::RefreshAllTiles() {
  // Every tile of every patch: where the tile size does not divide the patch
  // size, stepping over the map by the tile size would miss some.
  for (uint32_t i = 0; i < patchTree_->PatchCount(); ++i) {
    Z_TerrainPatch& p = patchTree_->Patch(i);
    for (uint32_t t = 0; t < p.TileCount(); ++t) p.Tile(t).Refresh();
  }
}

void Z_Terrain::EmptyBatches() {
  for (Z_TerrainDrawBatch& b : batches_) b.Clear();
  batchCount_ = 0;
}

// ---- Vertices ----

uint32_t Z_Terrain::WriteTile(const Z_TerrainTile& tile, const Z_TerrainTileTargets& to, uint32_t base,
                              uint16_t* indices) const {
  const uint32_t tx = tile.GetCellX(), ty = tile.GetCellY();
  const uint32_t size = tileSize_[0], w = tileVerts_;
  // The cells the tile owns: the last tiles of a narrow patch stop at its edge.
  uint32_t across = size, down = size;
  if (const Z_TerrainPatch* patch = tile.Patch()) {
    if (patch->Width() - tile.LocalCellX() < across) across = patch->Width() - tile.LocalCellX();
    if (patch->Height() - tile.LocalCellY() < down) down = patch->Height() - tile.LocalCellY();
  }
  // Every map load writes every tile: the layouts are read once here and the
  // values stored straight at their offsets, as the format's writers would
  // (a value the format lacks, or a coordinate beyond its set's size, is not
  // written). Everything the loop reads is in locals: the stores go through
  // byte pointers, which the compiler must assume could change any member.
  const Z_VertexFormat* pf = to.position ? to.positionFormat : nullptr;
  const VertexStore position{pf && pf->positionElement >= 0 ? to.position : nullptr, pf ? pf->stride : 0, 0};
  const VertexStore normal{pf && pf->normalElement >= 0 ? to.position : nullptr, pf ? pf->stride : 0,
                           pf ? pf->normalOffset[0] : 0};
  const int32_t normalY = pf ? pf->normalOffset[1] : 0, normalZ = pf ? pf->normalOffset[2] : 0;
  const Z_VertexFormat* df = to.diffuse ? to.diffuseFormat : nullptr;
  const VertexStore diffuse{df && df->diffuseElement >= 0 ? to.diffuse : nullptr, df ? df->stride : 0,
                            df ? df->diffuseOffset : 0};
  const Z_VertexFormat* sf = to.specular ? to.specularFormat : nullptr;
  const VertexStore specular{sf && sf->specularElement >= 0 ? to.specular : nullptr, sf ? sf->stride : 0,
                             sf ? sf->specularOffset : 0};
  struct Slot {
    const float* coordinates;
    uint32_t columns, lastColumn, lastRow, comps, offX, offY;
    float uOffset, vOffset;
    bool offsets;
    VertexStore store;
    uint32_t floats;  // how many of the four values the format's set holds
  } slots[kMaxSlots];
  const uint32_t slotCount = to.texCoords ? (slotCount_ < kMaxSlots ? slotCount_ : kMaxSlots) : 0;
  const Z_VertexFormat* tf = to.texCoordFormat;
  for (uint32_t k = 0; k < slotCount; ++k) {
    const Z_TerrainTextureCoordinateSet* set = sets_[static_cast<size_t>(slotTable_[k])].get();
    const uint32_t bx = std::min(tx / set->TileWidth(), set->BlocksX() - 1);
    const uint32_t by = std::min(ty / set->TileHeight(), set->BlocksY() - 1);
    const uint32_t block = bx + set->BlocksX() * by;
    Slot& sl = slots[k];
    sl.coordinates = set->Coordinates();
    sl.columns = set->Columns();
    sl.lastColumn = set->Columns() - 1;
    sl.lastRow = set->Rows() - 1;
    sl.comps = set->Components();
    sl.offX = tx % set->TileWidth();
    sl.offY = ty % set->TileHeight();
    sl.offsets = set->HasOffsets() && sl.comps <= 2;
    sl.uOffset = sl.offsets ? set->GetUOffset(block) : 0.0f;
    sl.vOffset = sl.offsets && sl.comps == 2 ? set->GetVOffset(block) : 0.0f;
    const int32_t floats = k < 8 ? tf->texCoordFloats[k] : 0;
    sl.floats = floats < 0 ? 0u : floats > 4 ? 4u : static_cast<uint32_t>(floats);
    sl.store = VertexStore{to.texCoords, tf->stride, k < 8 ? tf->texCoordOffset[k] : 0};
  }
  const bool shade = shadePending_;
  const Z_Color* shades = shadeTable_;
  const Z_TerrainVertex* vertices = vertices_.data();
  const float* heights = heights_.data();
  const uint32_t lastCol = vertsX_ - 1, lastRow = vertsY_ - 1, cols = vertsX_;
  const float cs = cellSize_;
  // The row's columns on the grid: the reads stay on it, and the vertices
  // beyond it are written but never indexed.
  uint32_t colOf[kMaxTileVerts];
  const uint32_t rowVerts = std::min(w, kMaxTileVerts);
  for (uint32_t c = 0; c < rowVerts; ++c) colOf[c] = std::min(tx + c, lastCol);
  // A tile inside the grid reads its columns straight; one at the far edges
  // through the clamped table.
  auto writeRows = [&](auto colAt, auto width) {
    // The tile's side: a constant for the usual four-cell tile, so its short
    // rows are written without a loop.
    const uint32_t w = width;
    uint32_t written = 0;
    for (uint32_t r = 0; r < w; ++r) {
      const uint32_t row = std::min(ty + r, lastRow);
      const Z_TerrainVertex* line = vertices + static_cast<size_t>(row) * cols;
      const uint32_t first = base + r * w;
      // One tight loop per value written, each walking its own stream.
      if (position.buffer) {
        const float y = static_cast<float>(row) * cs;
        const float* heightLine = heights + static_cast<size_t>(row) * cols;
        char* at = position.At(first);
        for (uint32_t c = 0; c < w; ++c, at += position.stride) {
          const uint32_t col = colAt(c);
          PutFloat(at, static_cast<float>(col) * cs);
          PutFloat(at + 4, y);
          PutFloat(at + 8, heightLine[col]);
        }
      }
      if (normal.buffer) {
        char* at = normal.At(first);
        const int32_t toY = normalY - normal.offset, toZ = normalZ - normal.offset;
        for (uint32_t c = 0; c < w; ++c, at += normal.stride) {
          const Z_Vector& n = line[colAt(c)].normal;
          PutFloat(at, n.x);
          PutFloat(at + toY, n.y);
          PutFloat(at + toZ, n.z);
        }
      }
      if (diffuse.buffer) {
        char* at = diffuse.At(first);
        for (uint32_t c = 0; c < w; ++c, at += diffuse.stride) {
          const Z_TerrainVertex& v = line[colAt(c)];
          PutWord(at, shade ? MulColourBytes(v.color.argb, shades[v.ShadeLevel()].argb) : v.color.argb);
        }
      }
      if (specular.buffer) {
        char* at = specular.At(first);
        for (uint32_t c = 0; c < w; ++c, at += specular.stride)
          PutWord(at, line[colAt(c)].secondColor.argb);
      }
      for (uint32_t k = 0; k < slotCount; ++k) {
        const Slot& sl = slots[k];
        const uint32_t sr = std::min(sl.offY + r, sl.lastRow);
        const float* entries = sl.coordinates + static_cast<uint64_t>(sr * sl.columns) * sl.comps;
        char* at = sl.store.At(first);
        if (sl.comps == 2 && sl.floats == 2 && !sl.offsets && sl.offX + w <= sl.columns) {
          // The usual set and a row inside it: the pairs copied as they lie.
          const float* from = entries + static_cast<uint64_t>(sl.offX) * 2;
          for (uint32_t c = 0; c < w; ++c, at += sl.store.stride) std::memcpy(at, from + 2 * size_t(c), 8);
          continue;
        }
        if (sl.comps == 2 && sl.floats == 2) {
          // The usual set: two coordinates, both written.
          for (uint32_t c = 0; c < w; ++c, at += sl.store.stride) {
            const float* entry = entries + static_cast<uint64_t>(std::min(sl.offX + c, sl.lastColumn)) * 2;
            float u = entry[0], v = entry[1];
            if (sl.offsets) {
              u += sl.uOffset;
              v += sl.vOffset;
            }
            PutFloat(at, u);
            PutFloat(at + 4, v);
          }
          continue;
        }
        const uint32_t comps = sl.comps < 4 ? sl.comps : 4;
        for (uint32_t c = 0; c < w; ++c, at += sl.store.stride) {
          const float* entry = entries + static_cast<uint64_t>(std::min(sl.offX + c, sl.lastColumn)) * sl.comps;
          float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
          switch (comps) {
            case 4: values[3] = entry[3]; [[fallthrough]];
            case 3: values[2] = entry[2]; [[fallthrough]];
            case 2: values[1] = entry[1]; [[fallthrough]];
            case 1: values[0] = entry[0]; break;
            default: break;
          }
          if (sl.offsets) {
            values[0] += sl.uOffset;
            if (sl.comps == 2) values[1] += sl.vOffset;
          }
          for (uint32_t i = 0; i < sl.floats; ++i) PutFloat(at + 4 * i, values[i]);
        }
      }
      if (!indices || r == 0 || r > down) continue;
      // The cells whose upper corners this row's vertices are, but those whose
      // lower-left corner marks a hole.
      const Z_TerrainVertex* cellsBelow = vertices + static_cast<size_t>(ty + r - 1) * cols + tx;
      const uint32_t last = std::min(across, w - 1);
      for (uint32_t c = 1; c <= last; ++c) {
        if (cellsBelow[c - 1].flags & 1u) continue;
        const uint32_t n = first + c;
        uint16_t* out = indices + written;
        out[0] = static_cast<uint16_t>(n - w - 1);
        out[1] = static_cast<uint16_t>(n - w);
        out[2] = static_cast<uint16_t>(n - 1);
        out[3] = static_cast<uint16_t>(n - w);
        out[4] = static_cast<uint16_t>(n);
        out[5] = static_cast<uint16_t>(n - 1);
        written += 6;
      }
    }
    return written;
  };
  if (w <= kMaxTileVerts && tx + w - 1 <= lastCol && ty + w - 1 <= lastRow) {
    auto straight = [tx](uint32_t c) { return tx + c; };
    if (w == 5) return writeRows(straight, std::integral_constant<uint32_t, 5>());
    return writeRows(straight, w);
  }
  return writeRows([&](uint32_t c) { return c < rowVerts ? colOf[c] : std::min(tx + c, lastCol); }, w);
}

void Z_Terrain::WriteTileColors(const Z_TerrainTile& tile, void* buffer, const Z_VertexFormat& format,
                                uint32_t base, bool specular) const {
  // Rewritten every frame: a plain walk over the tile's rows, the reads kept on
  // the grid. Everything the loop reads is in locals: the stores go through a
  // byte pointer, which the compiler must assume could change any member.
  const uint32_t tx = tile.GetCellX(), ty = tile.GetCellY(), w = tileVerts_;
  const uint32_t stride = format.stride, lastCol = vertsX_ - 1, lastRow = vertsY_ - 1, cols = vertsX_;
  const Z_TerrainVertex* vertices = vertices_.data();
  const bool shade = !specular && shadePending_;
  const Z_Color* shades = shadeTable_;
  char* out = static_cast<char*>(buffer) + size_t(base) * stride +
              static_cast<uint32_t>(specular ? format.specularOffset : format.diffuseOffset);
  // One loop per kind of colour, each with only its own work per vertex.
  auto walk = [&](auto colourOf) {
    for (uint32_t r = 0; r < w; ++r) {
      const Z_TerrainVertex* line = &vertices[size_t(std::min(ty + r, lastRow)) * cols];
      for (uint32_t c = 0; c < w; ++c, out += stride) {
        const uint32_t argb = colourOf(line[std::min(tx + c, lastCol)]);
        std::memcpy(out, &argb, 4);
      }
    }
  };
  if (specular) {
    walk([](const Z_TerrainVertex& v) { return v.secondColor.argb; });
  } else if (shade) {
    walk([shades](const Z_TerrainVertex& v) {
      Z_Color color = v.color;
      color.Modulate(shades[v.ShadeLevel()]);
      return color.argb;
    });
  } else {
    walk([](const Z_TerrainVertex& v) { return v.color.argb; });
  }
}

// ---- Visibility ----

void Z_Terrain::AddVisibleTile(Z_TerrainTile& tile) {
  visibleTiles_.push_back(&tile);
  const uint32_t x = tile.GetCellX(), y = tile.GetCellY();
  // -1 counts as the largest value, so the first tile sets the minimum.
  if (x < static_cast<uint32_t>(minCol_)) minCol_ = static_cast<int32_t>(x);
  if (y < static_cast<uint32_t>(minRow_)) minRow_ = static_cast<int32_t>(y);
  if (x + tileSize_[0] > maxCol_) maxCol_ = x + tileSize_[0];
  if (y + tileSize_[1] > maxRow_) maxRow_ = y + tileSize_[1];
}

void Z_Terrain::Reset() {
  for (Z_TerrainPatch* p : visiblePatches_) p->VisibleTiles().clear();
  visibleTiles_.clear();
  visiblePatches_.clear();
  minCol_ = minRow_ = -1;
  maxCol_ = maxRow_ = 0;
  patchTree_->CollectVisible(visiblePatches_);
  for (Z_TerrainPatch* p : visiblePatches_)
    std::stable_sort(p->VisibleTiles().begin(), p->VisibleTiles().end(), TileBefore);
  std::stable_sort(visibleTiles_.begin(), visibleTiles_.end(), TileBefore);
}

// ---- Drawing ----

void Z_Terrain::BindLayer(uint32_t layer, const HZTEXTURE* textures, uint32_t stageCount) const {
  Z_Material* m = Z_MaterialManager::GetMaterial(layers_[layer].material);
  if (!m) return;
  // A pixel shader reads coordinate slot k on stage k.
  if (m->pixelShader)
    for (uint32_t k = 0; k < kMaxSlots; ++k) m->stages[k].texCoordIndex = k;
  for (uint32_t s = 0; s < stageCount && s < kMaxStages; ++s) m->samplers[s].texture = textures[s];
  if (layerCount_ == 1) {
    for (uint32_t s = 0; s < stageCount && s < kMaxStages; ++s) m->SetAsCurrentMaterialTextureOnly(static_cast<int>(s));
  } else {
    m->SetAsCurrentMaterial();
  }
}

void Z_Terrain::Draw() {
  if (layerCount_ == 0) return;
  if (streamOffsets_) {
    DrawStatic();
  } else {
    DrawBatched();
  }
}

void Z_Terrain::DrawStatic() {
  if (visiblePatches_.empty() || !declaration_) return;
  if (layerCount_ == 1) Z_Rasterizer::SetMaterial(layers_[0].material);
  RefreshSpecularColors();
  Z_Matrix identity;
  identity.Identity();
  Z_Rasterizer::SetWorldMatrix(identity);
  for (Z_TerrainPatch* patch : visiblePatches_) {
    // A patch without buffers, or whose streams could not be written, sits this frame out.
    if (!patch->IsDrawable()) continue;
    const Z_VertexBuffer* positions = Z_VertexBufferManager::Get(patch->VertexBuffer(Z_TerrainPatch::kPositionStream));
    const uint32_t vertexCount = positions ? positions->count : 0;
    streamSet_.Clear();
    streamSet_.declaration = declaration_;
    streamSet_.streams[0] = patch->VertexBuffer(Z_TerrainPatch::kPositionStream);
    streamSet_.streams[1] = patch->VertexBuffer(Z_TerrainPatch::kDiffuseStream);
    streamSet_.streams[2] = patch->VertexBuffer(Z_TerrainPatch::kSpecularStream);
    streamSet_.streams[3] = patch->VertexBuffer(Z_TerrainPatch::kTexCoordStream);
    for (const Z_TerrainTile* tile : patch->VisibleTiles()) {
      if (!tile->triangleCount) continue;
      for (uint32_t i = 0; i < layerCount_ && i < tile->LayerCount(); ++i) {
        if (!tile->IsDrawable(i)) continue;
        HZTEXTURE textures[kMaxStages];
        for (uint32_t s = 0; s < tile->StageCount(i); ++s) textures[s] = tile->Texture(i, s);
        BindLayer(i, textures, tile->StageCount(i));
        Z_Rasterizer::DrawTriangleList(streamSet_, patch->IndexBuffer(), tile->startIndex, tile->triangleCount, 0,
                                       vertexCount);
      }
    }
  }
}

size_t Z_Terrain::FillBatches(size_t next, void* vertices, uint16_t* indices) {
  Z_TerrainTileTargets to;
  to.position = to.diffuse = to.specular = to.texCoords = vertices;
  to.positionFormat = to.diffuseFormat = to.specularFormat = to.texCoordFormat = &vertexFormat_;
  const size_t count = visibleTiles_.size();
  uint32_t written = 0, indexCount = 0;
  size_t i = next;
  while (i < count && batchCount_ < kMaxBatches && written + verticesPerTile_ < batchVertexCapacity_) {
    const Z_TerrainTile& first = *visibleTiles_[i];
    const uint32_t runStart = indexCount;
    while (i < count && written + verticesPerTile_ < batchVertexCapacity_ && visibleTiles_[i]->SameTextures(first)) {
      indexCount += WriteTile(*visibleTiles_[i], to, written, indices + indexCount);
      written += verticesPerTile_;
      ++i;
    }
    if (indexCount == runStart) continue;
    Z_TerrainDrawBatch& b = batches_[batchCount_++];
    b.startIndex = runStart;
    b.triangleCount = (indexCount - runStart) / 3;
    for (uint32_t l = 0; l < first.LayerCount(); ++l) {
      b.stageCounts[l] = first.StageCount(l);
      for (uint32_t s = 0; s < first.StageCount(l); ++s) b.textures[l][s] = first.Texture(l, s);
    }
  }
  return i - next;
}

void Z_Terrain::DrawBatched() {
  if (visibleTiles_.empty() || !dynamicVertices_ || !dynamicIndices_) return;
  Z_VertexBuffer* vb = Z_VertexBufferManager::Get(dynamicVertices_);
  Z_IndexBuffer* ib = Z_IndexBufferManager::Get(dynamicIndices_);
  if (!vb || !ib) return;
  if (layerCount_ == 1) Z_Rasterizer::SetMaterial(layers_[0].material);
  Z_Matrix identity;
  identity.Identity();
  Z_Rasterizer::SetWorldMatrix(identity);
  size_t next = 0;
  while (next < visibleTiles_.size()) {
    void* vertices = vb->Lock(kDiscard, 0, batchVertexCapacity_);
    uint16_t* indices = ib->Lock(kDiscard, 0, batchIndexCapacity_);
    size_t taken = 0;
    if (vertices && indices) taken = FillBatches(next, vertices, indices);
    if (vertices) vb->Unlock();
    if (indices) ib->Unlock();
    // A refused lock leaves nothing worth drawing this frame; a fill that
    // takes no tile would never end.
    if (!vertices || !indices || taken == 0) break;
    for (uint32_t b = 0; b < batchCount_; ++b) {
      const Z_TerrainDrawBatch& batch = batches_[b];
      for (uint32_t i = 0; i < layerCount_; ++i) {
        // The batch's tiles share their textures: a layer without one here is not drawn.
        if (!AllStagesTextured(batch.textures[i], batch.stageCounts[i])) continue;
        BindLayer(i, batch.textures[i], batch.stageCounts[i]);
        Z_Rasterizer::DrawTriangleListFromBuffers(dynamicVertices_, dynamicIndices_, batch.startIndex,
                                                  batch.triangleCount);
      }
    }
    EmptyBatches();
    next += taken;
  }
  EmptyBatches();
}
