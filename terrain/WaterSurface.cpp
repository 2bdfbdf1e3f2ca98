/*
 * Reads a water surface from a byte stream, derives the data the rest of the class works on, and
 * answers point queries about it. Load runs the readers in the order the record stores its parts,
 * and later parts lean on earlier ones: vertices and layers are checked against the grid, the
 * patch sizes against the layers. Planes, normals, block tree, buffers and batches are then built
 * from the members the readers filled. Free returns those members to their empty state, so one
 * object can be loaded repeatedly.
 */
#include "terrain/WaterSurface.h"

#include <cmath>

#include "foundation/CompressedBlockHeader.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_Truncate.h"
#include "render/Z_Material.h"
#include "render/Z_MaterialManager.h"
#include "terrain/WaterSurfaces.h"

namespace {

constexpr const char* kShort = "water surface: short read";

bool Finite(float f) { return std::isfinite(f); }

}  // namespace

WaterSurface::WaterSurface() { visible_.Init(64, 64); }

WaterSurface::~WaterSurface() { Free(); }

// Keeps the pointer and not a copy, so a reason has to outlive the surface, as a string literal
// does. The constant false lets a reader fail in one return statement.
bool WaterSurface::Fail(const char* reason) {
  loadError_ = reason;
  return false;
}

// The version is checked before Free, so a short read or an unknown version leaves the surface
// loaded earlier as it was. Any later failure has already discarded it.
bool WaterSurface::Load(Z_ByteReader& in) {
  loadError_ = nullptr;
  uint32_t version = 0;
  if (!in.ReadU32(version)) return Fail(kShort);
  if (version != 100 && version != 101) return Fail("water surface: unknown version");
  Free();
  if (!ReadGrid(in)) return false;
  // The plane through the origin at the water height, facing up (exactly).
  Z_Plane::Set(Z_Vector{0.0f, 0.0f, 1.0f, 1.0f}, origin_, plane_);
  if (!ReadVertices(in) || !ReadLayers(in) || !ReadWaves(in)) return false;
  // Version 100 carries no ripple record, so the ripples are set up from the surface itself.
  // Version 101 stores one here, between the waves and the auxiliary records, and it must be
  // consumed at this point to keep the reader in step.
  if (version == 100) {
    if (!ripples_.Init(this)) return Fail("water surface: no memory for the ripples");
  } else if (!ripples_.Read(in, this)) {
    return Fail("water surface: bad ripple record");
  }
  if (!ReadAux(in) || !ReadSizes(in) || !ReadMaterial(in)) return false;
  BuildGeometry();
  if (!BuildBlockTree()) return Fail("water surface: block tree too large");
  if (!CreateBuffers()) return Fail("water surface: buffers cannot be made");
  // Each batch gets one texture slot per layer, so this has to follow ReadLayers.
  batches_.assign(kBatchCount, WaterBatch());
  for (WaterBatch& b : batches_) b.textures.assign(layers_.size(), 0);
  return true;
}

bool WaterSurface::ReadGrid(Z_ByteReader& in) {
  // Values are read into locals and reach the members only after all checks pass. A rejected grid
  // therefore leaves cols_ at the 0 set by Free, and IsLoaded stays false.
  float s = 0, inv = 0, w = 0, d = 0, o[4] = {};
  uint32_t cx = 0, cy = 0, c = 0, r = 0;
  if (!in.ReadF32(s) || !in.ReadF32(inv) || !in.ReadF32(w) || !in.ReadF32(d) || !in.ReadU32(cx) || !in.ReadU32(cy) ||
      !in.ReadU32(c) || !in.ReadU32(r))
    return Fail(kShort);
  for (float& f : o)
    if (!in.ReadF32(f)) return Fail(kShort);
  if (!Finite(s) || !(s > 0.0f) || !Finite(inv) || !(inv > 0.0f))
    return Fail("water surface: cell size or its inverse not positive and finite");
  if (!Finite(w) || !Finite(d) || !Finite(o[0]) || !Finite(o[1]) || !Finite(o[2]))
    return Fail("water surface: extent or origin not finite");
  // The limit bounds what follows: at most 4097 * 4097 = 16785409 vertices, which fits 32-bit
  // indices, and column and row numbers that fit the 16-bit fields of the visible lists.
  if (cx < 1 || cy < 1 || cx > kMaxCells || cy > kMaxCells) return Fail("water surface: cells outside 1..4096");
  if (c != cx + 1 || r != cy + 1) return Fail("water surface: vertex counts do not match the cell counts");
  cellSize_ = s;
  invCellSize_ = inv;
  width_ = w;
  depth_ = d;
  cellsX_ = cx;
  cellsY_ = cy;
  cols_ = c;
  rows_ = r;
  origin_ = Z_Vector{o[0], o[1], o[2], o[3]};
  return true;
}

bool WaterSurface::ReadVertices(Z_ByteReader& in) {
  CompressedBlockHeader header;
  if (!header.Read(in)) return Fail(kShort);
  // The unpacked size must match the grid exactly before anything is allocated, so the already
  // limited cell counts also bound the buffer.
  const uint64_t count = uint64_t(cols_) * rows_;
  if (uint64_t(header.unpackedSize) != count * WaterVertex::kStoredSize)
    return Fail("water surface: vertex block size does not match the grid");
  const uint8_t* packed = in.Take(header.packedSize);
  if (!packed) return Fail(kShort);
  std::vector<uint8_t> bytes(header.unpackedSize);
  if (ExplodeBlock(packed, header.packedSize, bytes.data(), header.unpackedSize, header) != header.unpackedSize)
    return Fail("water surface: vertex block does not unpack");
  vertices_.assign(static_cast<size_t>(count), WaterVertex());
  Z_ByteReader v(bytes.data(), bytes.size());
  // The read results need no test, since the buffer was checked to hold count stored records. The
  // normal is not part of a record; BuildGeometry fills it in.
  for (WaterVertex& vertex : vertices_) {
    v.ReadF32(vertex.heightOffset);
    v.ReadU32(vertex.diffuse);
    v.ReadU32(vertex.specular);
    v.ReadU32(vertex.flags);
    v.ReadU32(vertex.extra);
  }
  return true;
}

bool WaterSurface::ReadLayers(Z_ByteReader& in) {
  uint32_t count = 0, tiledInFile = 0;
  if (!in.ReadU32(count) || !in.ReadU32(tiledInFile)) return Fail(kShort);
  // A layer record is at least 21 bytes.
  if (!in.CanRead(count, 21)) return Fail(kShort);
  layers_.resize(count);
  uint32_t withCoordinates = 0;
  tiledLayers_ = 0;
  for (WaterLayer& layer : layers_) {
    const char* reason = nullptr;
    if (!layer.Read(in, cellsX_, cellsY_, reason)) return Fail(reason);
    // Layers with three components do not count towards the limit: ten layers pass if two of them
    // have three components, since 10 - 2 = 8.
    if (layer.components != 3) ++withCoordinates;
    // The patches' texture lists follow the layers' own flags.
    if (!layer.uniform) ++tiledLayers_;
  }
  if (withCoordinates > kMaxCoordinateLayers) return Fail("water surface: more than 8 layers with coordinates");
  tileOffsetX_.assign(count, 0);
  tileOffsetY_.assign(count, 0);
  return true;
}

bool WaterSurface::ReadWaves(Z_ByteReader& in) {
  uint32_t count = 0;
  if (!in.ReadU32(count) || !in.ReadF32(calm_)) return Fail(kShort);
  if (!in.CanRead(count, WaterWave::kStoredSizeMin)) return Fail(kShort);
  waves_.resize(count);
  for (WaterWave& wave : waves_) {
    // The back pointer is set before Read and stays valid because a surface can be neither copied
    // nor moved.
    wave.surface = this;
    if (!wave.Read(in)) return Fail("water surface: bad wave record");
  }
  return true;
}

bool WaterSurface::ReadAux(Z_ByteReader& in) {
  uint32_t count = 0;
  if (!in.ReadU32(count)) return Fail(kShort);
  // Testing the count against the remaining bytes before the resize keeps a damaged count from
  // causing a huge allocation.
  if (!in.CanRead(count, 4 + WaterAuxRecord::kStoredSize)) return Fail(kShort);
  aux_.resize(count);
  for (WaterAuxRecord& a : aux_)
    if (!a.Read(in)) return Fail("water surface: bad auxiliary record");
  return true;
}

bool WaterSurface::ReadSizes(Z_ByteReader& in) {
  // Ten values are stored; the last three are read only to bring the reader to the material.
  uint32_t v[7] = {}, ignored[3] = {};
  for (uint32_t& x : v)
    if (!in.ReadU32(x)) return Fail(kShort);
  for (uint32_t& x : ignored)
    if (!in.ReadU32(x)) return Fail(kShort);
  const uint32_t bx = v[0], by = v[1], px = v[2], py = v[3], perRow = v[4], perCol = v[5], perPatch = v[6];
  if (bx == 0 || by == 0 || px == 0 || py == 0) return Fail("water surface: block or patch size 0");
  // The strip writer and the index count take one count for both sides.
  if (px != py) return Fail("water surface: patches are not square");
  // For patches of 8 cells this demands 9 vertices a side and 81 in all. The largest side that
  // passes is 254 cells (255 * 255 = 65025), so a vertex number within a patch fits 16 bits. The
  // 64-bit sums keep a patch size of 0xFFFFFFFF from wrapping to 0.
  if (uint64_t(perRow) != uint64_t(px) + 1 || uint64_t(perCol) != uint64_t(py) + 1 ||
      uint64_t(perPatch) != uint64_t(perRow) * perCol || perPatch >= 65536)
    return Fail("water surface: patch vertex counts do not match the patch size");
  if (bx % px != 0 || by % px != 0) return Fail("water surface: block size not a multiple of the patch size");
  // Layer tiles can be checked only now, because the layers come before the patch size in the
  // record.
  for (const WaterLayer& layer : layers_)
    if (layer.tileWidth % px != 0 || layer.tileHeight % px != 0)
      return Fail("water surface: layer tile size not a multiple of the patch size");
  blockCells_[0] = bx;
  blockCells_[1] = by;
  patchCells_ = px;
  patchVerts_ = perRow;
  vertsPerPatch_ = perPatch;
  return true;
}

bool WaterSurface::ReadMaterial(Z_ByteReader& in) {
  // The handle goes into the member before the material is read, so Free deletes it even when
  // reading fails.
  material_ = Z_MaterialManager::CreateMaterial();
  if (!material_) return Fail("water surface: no material free");
  Z_Material* m = Z_MaterialManager::GetMaterial(material_);
  if (!m || !m->Load(in)) return Fail("water surface: material cannot be read");
  return true;
}

void WaterSurface::Free() {
  visible_.Clear();
  visible_.Init(64, 64);
  visibleVertices_.clear();
  // The runs index the old vertices: a reloaded surface must not walk them.
  visibleRuns_.clear();
  // Stamps and stamp value are reset together. If old stamps of 1 survived while the value
  // restarted, the next collection would count up to 1 and skip those vertices as already taken.
  stamp_.clear();
  stampValue_ = 0;
  layers_.clear();
  tiledLayers_ = 0;
  blocks_.clear();
  blockTree_.Clear();
  blocksX_ = blocksY_ = 0;
  waves_.clear();
  aux_.clear();
  ripples_.Reset();
  ReleaseBuffers();
  if (material_) Z_MaterialManager::DeleteMaterial(material_);
  material_ = 0;
  batches_.clear();
  batchCount_ = 0;
  vertices_.clear();
  vertices_.shrink_to_fit();
  planes_.clear();
  planes_.shrink_to_fit();
  tileOffsetX_.clear();
  tileOffsetY_.clear();
  cellSize_ = invCellSize_ = width_ = depth_ = 0.0f;
  cellsX_ = cellsY_ = cols_ = rows_ = 0;
  blockCells_[0] = blockCells_[1] = 0;
  patchCells_ = patchVerts_ = vertsPerPatch_ = 0;
  origin_ = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  plane_ = WaterVertex::Horizontal();
  calm_ = 0.0f;
  lastUpdate_ = 0;
}

// The first pass makes two planes for each vertex, for the cell that has it as first corner. The
// second needs all of them, since a vertex normal sums planes of the neighbouring cells too.
void WaterSurface::BuildGeometry() {
  planes_.assign(vertices_.size(), WaterCellPlanes());
  const float s = cellSize_, h = origin_.z;
  auto corner = [&](uint32_t c, uint32_t r, uint32_t ownC, uint32_t ownR) {
    // Past the last column or row the corner takes the vertex's own height.
    const float off =
        (c < cols_ && r < rows_) ? vertices_[size_t(r) * cols_ + c].heightOffset : vertices_[size_t(ownR) * cols_ + ownC].heightOffset;
    return Z_Vector{origin_.x + c * s, origin_.y + r * s, h + off, 1.0f};
  };
  for (uint32_t r = 0; r < rows_; ++r)
    for (uint32_t c = 0; c < cols_; ++c) {
      WaterCellPlanes& v = planes_[size_t(r) * cols_ + c];
      const Z_Vector p00 = corner(c, r, c, r), p10 = corner(c + 1, r, c, r), p01 = corner(c, r + 1, c, r),
                     p11 = corner(c + 1, r + 1, c, r);
      // The cell is split along the diagonal from p10 to p01. Both triangles list their corners in
      // the same turning direction, so their normals face the same side and add up instead of
      // cancelling.
      Z_Plane::FromPoints(p10, p11, p01, v.upperRight);
      Z_Plane::FromPoints(p00, p10, p01, v.lowerLeft);
    }
  for (uint32_t r = 0; r < rows_; ++r)
    for (uint32_t c = 0; c < cols_; ++c) {
      Z_Vector sum{0.0f, 0.0f, 0.0f, 1.0f};
      auto add = [&](uint32_t cc, uint32_t rr, bool upper) {
        const Z_Plane& p = upper ? planes_[size_t(rr) * cols_ + cc].upperRight : planes_[size_t(rr) * cols_ + cc].lowerLeft;
        sum.x += p.normal.x;
        sum.y += p.normal.y;
        sum.z += p.normal.z;
      };
      // An inner vertex touches six triangles: one here, two to the left, one below left, two
      // below. The diagonal ends at the vertex in the left and lower cells, hence both halves
      // there. The tests leave out the planes made past the last column and row; the vertex at (0,
      // 0) gets just one triangle.
      const bool cellHere = c < cellsX_ && r < cellsY_;
      const bool cellLeft = c > 0 && r < cellsY_;
      const bool cellBelowLeft = c > 0 && r > 0;
      const bool cellBelow = r > 0 && c < cellsX_;
      if (cellHere) add(c, r, false);
      if (cellLeft) {
        add(c - 1, r, true);
        add(c - 1, r, false);
      }
      if (cellBelowLeft) add(c - 1, r - 1, true);
      if (cellBelow) {
        add(c, r - 1, true);
        add(c, r - 1, false);
      }
      sum.NormalizeInPlace();
      vertices_[size_t(r) * cols_ + c].normal = WaterNormal{sum.x, sum.y, sum.z};
    }
}

bool WaterSurface::BuildBlockTree() {
  // Rounds up so that a partial block counts: 100 cells in blocks of 32 give 131 / 32 = 4 blocks,
  // the last one taking 100 - 96 = 4 cells. The sum is 64-bit because the block size has no upper
  // limit.
  const uint64_t bx = (uint64_t(cellsX_) + blockCells_[0] - 1) / blockCells_[0];
  const uint64_t by = (uint64_t(cellsY_) + blockCells_[1] - 1) / blockCells_[1];
  blocksX_ = static_cast<uint32_t>(bx);
  blocksY_ = static_cast<uint32_t>(by);
  if (!blockTree_.Build(blocksX_, blocksY_)) return false;
  blocks_.resize(size_t(bx * by));
  for (uint32_t i = 0; i < blocksY_; ++i)
    for (uint32_t j = 0; j < blocksX_; ++j) {
      const uint32_t x = j * blockCells_[0], y = i * blockCells_[1];
      const uint32_t w = j + 1 < blocksX_ ? blockCells_[0] : cellsX_ - x;
      const uint32_t h = i + 1 < blocksY_ ? blockCells_[1] : cellsY_ - y;
      if (!blocks_[size_t(i) * blocksX_ + j].Init(*this, x, y, w, h)) return false;
    }
  // Runs after the loop, because each item's sphere is the root sphere of a block's own tree,
  // which must be built first.
  blockTree_.ComputeSpheres([this](int32_t item, Z_Vector& centre, float& radius) {
    const WaterSphereTree& t = blocks_[size_t(item)].tree;
    centre = t.RootCentre();
    radius = t.RootRadius();
  });
  return true;
}

void WaterSurface::PatchExtent(const WaterPatch& p, uint32_t& vx, uint32_t& vy) const {
  // With 20 cells and patches of 8, the patch at cell 16 has 4 cells left and so 5 vertices
  // instead of 9. The patch must start inside the grid, or the unsigned subtraction wraps.
  vx = cellsX_ - p.cellX < patchCells_ ? cellsX_ - p.cellX + 1 : patchVerts_;
  vy = cellsY_ - p.cellY < patchCells_ ? cellsY_ - p.cellY + 1 : patchVerts_;
}

// ---- Queries ----

Z_Vector WaterSurface::GetVertexPosition(uint32_t col, uint32_t row) const {
  // Gives the plain water height; the vertex's own offset is left out, unlike in GetGridHeight.
  return Z_Vector{origin_.x + static_cast<float>(col) * cellSize_, origin_.y + static_cast<float>(row) * cellSize_,
                  origin_.z, 1.0f};
}

void WaterSurface::SetVertexSpecular(uint32_t index, uint32_t colour) {
  if (index < vertices_.size()) vertices_[index].specular = colour;
}

uint32_t WaterSurface::GetFlagsAt(float x, float y) const {
  const uint32_t c = TruncateToIndex((x - origin_.x) * invCellSize_);
  const uint32_t r = TruncateToIndex((y - origin_.y) * invCellSize_);
  // Compares with vertex counts, not cell counts, so the last column and row still answer for
  // points up to one cell beyond the final cell.
  if (c >= cols_ || r >= rows_) return WaterVertex::kDry;
  return vertices_[size_t(r) * cols_ + c].flags;
}

float WaterSurface::GetDepthAt(float x, float y) const { return WaterSurfaces::DepthAt(x, y); }

float WaterSurface::GetLevelFactor() const { return WaterSurfaces::LevelFactor(); }

float WaterSurface::GetHeightAt(float x, float y) const {
  // Takes the height of the cell's first corner without interpolating: a point 3.7 cells along
  // uses column 3.
  return GetGridHeight(TruncateToIndex((x - origin_.x) * invCellSize_), TruncateToIndex((y - origin_.y) * invCellSize_));
}

float WaterSurface::GetGridHeight(uint32_t col, uint32_t row) const {
  if (col >= cols_ || row >= rows_) return origin_.z;
  return origin_.z + vertices_[size_t(row) * cols_ + col].heightOffset;
}

// ---- Layers ----

uint32_t WaterSurface::GetLayerComponentCount(uint32_t layer) const {
  return layer < layers_.size() ? layers_[layer].components : 0;
}

void WaterSurface::SetLayerComponentCount(uint32_t layer, uint32_t n) {
  if (layer < layers_.size()) layers_[layer].SetComponentCount(n);
}

void WaterSurface::SetLayerTexture(uint32_t layer, uint32_t texture) {
  if (layer < layers_.size()) layers_[layer].SetTexture(texture);
}

void WaterSurface::SetLayerEnabled(uint32_t layer, bool enabled) {
  if (layer < layers_.size()) layers_[layer].enabled = enabled ? 1 : 0;
}

void WaterSurface::SwapLayers(uint32_t a, uint32_t b) {
  // A swap only reorders the layers, so the tiled layer count needs no update.
  if (a >= layers_.size() || b >= layers_.size() || a == b) return;
  const WaterLayer copy(layers_[a]);
  layers_[a] = layers_[b];
  layers_[b] = copy;
}

void WaterSurface::SetLayerCoordinateU(uint32_t col, uint32_t row, uint32_t layer, float value) {
  // Coordinate 0 is U and 1 is V.
  if (layer < layers_.size()) layers_[layer].SetCoordinate(col, row, 0, value);
}

void WaterSurface::SetLayerCoordinateV(uint32_t col, uint32_t row, uint32_t layer, float value) {
  if (layer < layers_.size()) layers_[layer].SetCoordinate(col, row, 1, value);
}
