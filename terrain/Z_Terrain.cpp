/*
 * Keeps a height-mapped terrain as a row-major array of vertices, each of which also holds the
 * planes of the two triangles in the cell that starts at it, and answers position queries from
 * that array. Load frees the old terrain, checks the version and lets Z_TerrainReader fill in the
 * rest. Queries turn a position into a column and row through invCellSize_ and read the vertex
 * there. The planes and normals come from ComputeNormals, which needs heights_ filled first.
 * BuildShadeTable goes before ApplyShade, and BuildVertexFormat follows the choice of layers and
 * coordinate sets, whose slots it assigns.
 */
#include "terrain/Z_Terrain.h"

#include <emmintrin.h>

#include <bit>
#include <cmath>
#include <utility>
#include <vector>

#include "foundation/Z_Archive.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_File.h"
#include "foundation/Z_Truncate.h"
#include "render/Z_MaterialManager.h"
#include "platform/GfxTypes.h"
#include "render/Z_Rasterizer.h"
#include "terrain/TerrainPool.h"
#include "terrain/Z_TerrainPatchTree.h"
#include "terrain/Z_TerrainPaletteGrid.h"
#include "terrain/Z_TerrainReader.h"
#include "terrain/Z_TerrainTextureCoordinateSet.h"
#include "terrain/Z_TerrainTextureGrid.h"

namespace {

// The default darkest shade: a quarter of full brightness, opaque.
const Z_Color kDefaultShade(0.25f, 0.25f, 0.25f, 1.0f);

// A terrain-set entry larger than this is not a terrain set.
constexpr uint64_t kMaxTerrainSetBytes = 1u << 20;

// Z_Vector::NormalizeInPlace with its fast inverse square root, step for step
// (the same bits), inlined for the normals of a whole map.
inline void NormalizeInline(float& x, float& y, float& z) {
  const float s = x * x + y * y + z * z;
  if (s == 0.0f) return;
  uint32_t i = std::bit_cast<uint32_t>(s);
  // Shifting the bits halves the exponent, so the subtraction gives a first guess at 1 / sqrt(s),
  // and the two Newton steps below refine it. For s = 4 the guess is about 0.483, then 0.4992,
  // then almost exactly 0.5.
  i = 0x5F3759DFu - (i >> 1);
  float k = std::bit_cast<float>(i);
  k = k * (1.5f - 0.5f * s * k * k);
  k = k * (1.5f - 0.5f * s * k * k);
  x *= k;
  y *= k;
  z *= k;
}

// The same on four vectors at once, lane by lane; a lane whose squared length
// is 0 keeps its values.
inline void NormalizeLanes(__m128& x, __m128& y, __m128& z) {
  const __m128 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
  const __m128i i = _mm_sub_epi32(_mm_set1_epi32(0x5F3759DF), _mm_srli_epi32(_mm_castps_si128(s), 1));
  __m128 k = _mm_castsi128_ps(i);
  const __m128 half = _mm_set1_ps(0.5f), threeHalves = _mm_set1_ps(1.5f);
  // The products nest in the order in which 0.5f * s * k * k is evaluated, left to right. Grouping
  // them otherwise could round differently and lose the match with NormalizeInline.
  k = _mm_mul_ps(k, _mm_sub_ps(threeHalves, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(half, s), k), k)));
  k = _mm_mul_ps(k, _mm_sub_ps(threeHalves, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(half, s), k), k)));
  // The mask is all ones in a lane where s is 0 and picks the old value there, like the early
  // return of the scalar version. That includes components so small that their squares underflow
  // to 0.
  const __m128 zero = _mm_cmpeq_ps(s, _mm_setzero_ps());
  x = _mm_or_ps(_mm_and_ps(zero, x), _mm_andnot_ps(zero, _mm_mul_ps(x, k)));
  y = _mm_or_ps(_mm_and_ps(zero, y), _mm_andnot_ps(zero, _mm_mul_ps(y, k)));
  z = _mm_or_ps(_mm_and_ps(zero, z), _mm_andnot_ps(zero, _mm_mul_ps(z, k)));
}

// A plane held as (x, y, z, d) in one vector into a Z_Plane (its w kept).
inline void StorePlane(Z_Plane& p, __m128 v) {
  // x and y go out in one eight-byte store, so they must be adjacent. z and d are stored singly,
  // since a single 16-byte store would put d into the normal's w.
  _mm_storel_pi(reinterpret_cast<__m64*>(&p.normal.x), v);
  _mm_store_ss(&p.normal.z, _mm_movehl_ps(v, v));
  _mm_store_ss(&p.d, _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)));
}

}  // namespace

// The patch tree must exist before the body runs, because Free clears it without a null check.
Z_Terrain::Z_Terrain() : patchTree_(std::make_unique<Z_TerrainPatchTree>()) {
  for (int16_t& t : surfaceTable_) t = -1;
  for (int32_t& s : slotTable_) s = -1;
  Free();
}

Z_Terrain::~Z_Terrain() { Free(); }

// Returns false so that a failing step can record its reason and leave in one statement.
bool Z_Terrain::Fail(const char* reason) {
  loadError_ = reason;
  return false;
}

// The old terrain is freed before anything is read, so a short read or a version outside 100 to
// 104 leaves an empty terrain and not the previous one.
bool Z_Terrain::Load(Z_ByteReader& in) {
  Free();
  loadError_ = nullptr;
  // The buffer layout follows the device: static four-stream patch buffers
  // need draws from an offset into a stream.
  streamOffsets_ = (Z_Rasterizer::GetCaps().devCaps2 & platform::GfxDevCaps2::StreamOffset) != 0;
  uint32_t version = 0;
  if (!in.ReadU32(version)) return Fail("terrain block: short read");
  if (version < 100 || version > 104) return Fail("Invalid version in Z_Terrain::Load()");
  return Z_TerrainReader::Read(*this, in, version);
}

void Z_Terrain::ClearGrids() {
  textureGrids_.clear();  // each grid gives its textures back as it goes
  paletteGrids_.clear();
  palette_.Clear();
}

void Z_Terrain::ClearSets() { sets_.clear(); }

// Goes through the whole of layers_ and not just the first layerCount_, so a material set before
// the count was lowered is deleted too. Zeroing the handle keeps a second call from deleting it
// again.
void Z_Terrain::DeleteLayerMaterials() {
  for (Z_TerrainLayer& layer : layers_) {
    if (layer.material) Z_MaterialManager::DeleteMaterial(layer.material);
    layer.material = 0;
    layer.ResetStages();
  }
}

void Z_Terrain::Free() {
  ReleaseBuffers();
  patchTree_->Clear();
  visibleTiles_.clear();
  visiblePatches_.clear();
  minCol_ = minRow_ = -1;
  maxCol_ = maxRow_ = 0;
  EmptyBatches();
  tileVerts_ = verticesPerTile_ = indicesPerTile_ = verticesPerPatch_ = indicesPerPatch_ = 0;
  batchVertexCapacity_ = batchIndexCapacity_ = 0;
  DeleteLayerMaterials();
  layerCount_ = 0;
  ClearGrids();
  ClearSets();
  spareValue_ = 0;
  surfaceGrid_.Clear();
  blockValueGrid_.Clear();
  surfaceTypes_.clear();
  for (int16_t& t : surfaceTable_) t = -1;
  // clear keeps the capacity, so shrink_to_fit follows to ask for the memory of the large
  // per-vertex arrays back.
  vertices_.clear();
  vertices_.shrink_to_fit();
  heights_.clear();
  heights_.shrink_to_fit();
  heightPlanes_.clear();
  heightPlanes_.shrink_to_fit();
  cellSize_ = invCellSize_ = width_ = depth_ = 0.0f;
  cellsX_ = cellsY_ = vertsX_ = vertsY_ = 0;
  patchCellsX_ = patchCellsY_ = 0;
  tileSize_[0] = tileSize_[1] = 0;
  referenceVector_ = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
  terrainSetName_.Clear();
  terrainSetEntry_ = -1;
  shadeColor_ = kDefaultShade;
  shadePending_ = 1;
  for (Z_Color& c : shadeTable_) c = Z_Color(0xFFFFFFFFu);
  for (int32_t& s : slotTable_) s = -1;
  slotCount_ = 0;
  vertexFormat_.Reset();
  positionFormat_.Reset();
  texCoordFormat_.Reset();
  for (uint32_t& f : streamFvf_) f = 0;
}

// ---- Geometry ----

float Z_Terrain::GetHeightAndNormal(float x, float y, Z_Vector& outNormal) const {
  // With no vertices, or outside the map, the height is 0 and outNormal keeps whatever the caller
  // had in it.
  if (vertices_.empty()) return 0.0f;
  const uint32_t c = TruncateToIndex(x * invCellSize_);
  const uint32_t r = TruncateToIndex(y * invCellSize_);
  // An index equal to cellsX_ or cellsY_ is let through: the vertices on the far edges hold planes
  // too, those of the virtual cells made in ComputeNormals.
  if (c > cellsX_ || r > cellsY_) return 0.0f;
  // The cell's diagonal runs where fx + fy equals the cell size. With a cell size of 8, the point
  // (10, 13) has offsets 2 and 5, and 7 is below 8, so the near plane applies; (10, 15) gives 2 +
  // 7 = 9 and the far plane. A point on the diagonal takes the far one.
  const float fx = std::fmod(x, cellSize_), fy = std::fmod(y, cellSize_);
  const Z_TerrainVertex& v = vertices_[r * vertsX_ + c];
  const Z_Plane& plane = fx + fy < cellSize_ ? v.nearPlane : v.farPlane;
  outNormal = plane.normal;
  return plane.GetZAt(x, y);
}

// Chooses between the two triangles by the same diagonal test as GetHeightAndNormal, but gives
// only the flat normal of the triangle. On an empty terrain outNormal is left alone.
void Z_Terrain::GetTrianglePlane(float x, float y, Z_Vector& outNormal) const {
  if (vertices_.empty()) return;
  uint32_t c, r;
  ClampedCell(x, y, c, r);
  const float fx = std::fmod(x, cellSize_), fy = std::fmod(y, cellSize_);
  const Z_TerrainVertex& v = vertices_[r * vertsX_ + c];
  outNormal = (fx + fy < cellSize_ ? v.nearPlane : v.farPlane).normal;
}

// Gives the averaged normal of the vertex at the cell's low corner, without blending towards the
// other corners, so the result jumps from one cell to the next.
void Z_Terrain::GetNormal(float x, float y, Z_Vector& outNormal) const {
  if (vertices_.empty()) return;
  uint32_t c, r;
  GetCellIndex(x, y, c, r);
  outNormal = vertices_[r * vertsX_ + c].normal;
}

void Z_Terrain::GetCellIndex(float x, float y, uint32_t& outCol, uint32_t& outRow) const {
  outCol = TruncateToIndex(x * invCellSize_);
  outRow = TruncateToIndex(y * invCellSize_);
  // Needs at least one cell each way: the counts are unsigned, so cellsX_ - 1 would wrap to the
  // largest value at 0 and clamp nothing. GetNormal checks for an empty terrain before it calls
  // this.
  if (outCol > cellsX_ - 1) outCol = cellsX_ - 1;
  if (outRow > cellsY_ - 1) outRow = cellsY_ - 1;
}

// Clamps to the last cell and not the last vertex, so the corner given is never on the far edge.
// With 4 cells of size 8, column 4 or above gives 24.
void Z_Terrain::GetCellCorner(uint32_t col, uint32_t row, float& outX, float& outY) const {
  outX = static_cast<float>(col < cellsX_ - 1 ? col : cellsX_ - 1) * cellSize_;
  outY = static_cast<float>(row < cellsY_ - 1 ? row : cellsY_ - 1) * cellSize_;
}

// Unlike GetCellIndex, this can reach the far edge. With 4 cells of size 8, x = 32 gives vertex
// column 4 here but cell column 3 there.
void Z_Terrain::GetVertexIndex(float x, float y, uint32_t& outCol, uint32_t& outRow) const {
  outCol = TruncateToIndex(x * invCellSize_);
  outRow = TruncateToIndex(y * invCellSize_);
  if (outCol > vertsX_ - 1) outCol = vertsX_ - 1;
  if (outRow > vertsY_ - 1) outRow = vertsY_ - 1;
}

uint32_t Z_Terrain::GetVertexIndexAt(float x, float y) const {
  uint32_t c, r;
  GetVertexIndex(x, y, c, r);
  return r * vertsX_ + c;
}

// Adding half a cell makes the truncation round to the nearest vertex. With a cell size of 8, x =
// 11 becomes 15 / 8 and gives column 1, while x = 12 becomes 16 / 8 and gives column 2.
void Z_Terrain::GetNearestVertex(float x, float y, uint32_t& outCol, uint32_t& outRow) const {
  const float half = cellSize_ / 2.0f;
  outCol = TruncateToIndex((x + half) * invCellSize_);
  outRow = TruncateToIndex((y + half) * invCellSize_);
  if (outCol > vertsX_ - 1) outCol = vertsX_ - 1;
  if (outRow > vertsY_ - 1) outRow = vertsY_ - 1;
}

uint32_t Z_Terrain::GetNearestVertexIndex(float x, float y) const {
  uint32_t c, r;
  GetNearestVertex(x, y, c, r);
  return r * vertsX_ + c;
}

// The column and row are used as they come, so the caller must keep them below vertsX_ and
// vertsY_.
void Z_Terrain::GetCornerPosition(uint32_t col, uint32_t row, Z_Vector& outPoint) const {
  outPoint.x = static_cast<float>(col) * cellSize_;
  outPoint.y = static_cast<float>(row) * cellSize_;
  outPoint.z = vertices_[row * vertsX_ + col].height;
}

// The value belongs to the vertex at or before the position, clamped to the map's edge by
// GetVertexIndex; an empty terrain gives 0.
uint32_t Z_Terrain::GetCellValue(float x, float y) const {
  if (vertices_.empty()) return 0;
  return vertices_[GetVertexIndexAt(x, y)].cellValue;
}

// ---- Colours ----

Z_Color Z_Terrain::GetColor(float x, float y) const {
  const uint32_t c = TruncateToIndex(x * invCellSize_);
  const uint32_t r = TruncateToIndex(y * invCellSize_);
  return vertices_[r * vertsX_ + c].color;
}

void Z_Terrain::SetVertexAlpha(uint32_t index, float alpha) {
  if (!(alpha > 0.0f)) alpha = 0.0f;  // NaN too
  if (alpha > 1.0f) alpha = 1.0f;
  // The fraction is cut off and not rounded: an alpha of 0.5 is 127.5 and becomes 127. Only 1.0
  // reaches 255, and the clamping above keeps the value within one byte for the shift.
  const uint32_t a = static_cast<uint32_t>(TruncateToInt(alpha * 255.0f));
  Z_Color& c = vertices_[index].color;
  c.argb = (c.argb & 0x00FFFFFFu) | (a << 24);
}

float Z_Terrain::GetVertexAlpha(uint32_t index) const { return ByteToUnitFloat(vertices_[index].color.Alpha()); }

// ---- Planes and normals ----

void Z_Terrain::ComputeNormals() {
  if (vertices_.empty()) return;
  // The load's largest step after the unpacking. The heights come from the
  // compact array the reader fills; each row's two triangle planes are worked out
  // four columns at a time with SSE, and each vertex's normal, the mean of the
  // triangle normals around it, follows one row behind. Every lane does the
  // scalar steps of Z_Vector::NormalizeInPlace and Z_Plane::Set in their order
  // (packed single-precision operations round as the scalar ones do), so the
  // results are the same bits as one vertex at a time; the edges take the
  // scalar path.
  const float cs = cellSize_;
  // The cross product of two cell edges has this z in both triangles, so the normals point up
  // whatever the heights are.
  const float cs2 = cs * cs;
  const uint32_t w = vertsX_, h = vertsY_;
  Z_TerrainVertex* const verts = vertices_.data();
  const std::vector<float>& heights = heights_;
  heightPlanes_.resize(vertices_.size());
  HeightPlanes* const planes = heightPlanes_.data();
  // The triangle normals of two rows (this one and the one before), by
  // component: near x, y, z, then far x, y, z.
  std::vector<float> rows(size_t(12) * w);
  // Each row is six runs of w floats, so component k of column c is at k * w + c. With w = 5, the
  // far y (k = 4) of column 2 is at 22.
  float* cur = rows.data();
  float* prev = cur + size_t(6) * w;

  // Each plane is kept twice, in the vertex and in the compact heightPlanes_, and the two copies
  // must agree. Code that changes one has to write the other, as normalAt does.
  auto storePlanes = [&](uint32_t i, const float* n, float nd, const float* f, float fd) {
    Z_TerrainVertex& v = verts[i];
    v.nearPlane.normal.x = n[0];
    v.nearPlane.normal.y = n[1];
    v.nearPlane.normal.z = n[2];
    v.nearPlane.d = nd;
    v.farPlane.normal.x = f[0];
    v.farPlane.normal.y = f[1];
    v.farPlane.normal.z = f[2];
    v.farPlane.d = fd;
    planes[i].plane[0] = HeightPlane{n[0], n[1], n[2], nd};
    planes[i].plane[1] = HeightPlane{f[0], f[1], f[2], fd};
  };
  // One vertex's planes, any column and row.
  auto planesAt = [&](uint32_t c, uint32_t r) {
    const float* line = heights.data() + size_t(r) * w;
    // There is no height beyond the far edges, so the vertex's own height is used there. Reading
    // on would give the first height of the next row or run past the end of the array.
    const bool lastCol = c == cellsX_, lastRow = r == cellsY_;
    const float h00 = line[c];
    const float h10 = lastCol ? h00 : line[c + 1];
    const float h01 = lastRow ? h00 : line[c + w];
    const float h11 = (lastCol || lastRow) ? h00 : line[c + w + 1];
    const float X = static_cast<float>(c) * cs, Y = static_cast<float>(r) * cs;
    // The cross product of the edges from the h00 corner to h10 and h01. With a cell size of 2 and
    // heights h00 = 1, h10 = 3 and h01 = 1 it is (-4, 0, 4), which normalises to about (-0.707, 0,
    // 0.707): the normal leans away from the rise.
    float n[3] = {-cs * (h10 - h00), -cs * (h01 - h00), cs2};
    NormalizeInline(n[0], n[1], n[2]);
    // d makes the plane pass through the h00 corner. In the example above, at column 0 and row 0,
    // it is about -0.707, so the height there comes out as 1 again.
    const float nd = -(n[0] * X + n[1] * Y + n[2] * h00);
    float f[3] = {cs * (h01 - h11), -cs * (h11 - h10), cs2};
    NormalizeInline(f[0], f[1], f[2]);
    // The far triangle doesn't touch the h00 corner, so its d is taken at the opposite one, a cell
    // further in x and y.
    const float fd = -(f[0] * (X + cs) + f[1] * (Y + cs) + f[2] * h11);
    for (int k = 0; k < 3; ++k) {
      cur[size_t(k) * w + c] = n[k];
      cur[size_t(3 + k) * w + c] = f[k];
    }
    storePlanes(r * w + c, n, nd, f, fd);
  };
  // One vertex's normal from the planes around it (the sums in a fixed order),
  // and the planes of the virtual cells beyond the far edges.
  auto normalAt = [&](uint32_t c, uint32_t r) {
    Z_TerrainVertex& v = verts[size_t(r) * w + c];
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    uint32_t n = 0;
    auto add = [&](const float* from, uint32_t col) {
      sx += from[col];
      sy += from[size_t(w) + col];
      sz += from[size_t(2) * w + col];
      ++n;
    };
    const float* curFar = cur + size_t(3) * w;
    const float* prevFar = prev + size_t(3) * w;
    // A vertex touches one triangle of its own cell, both of the cell before it in the row, one of
    // the cell diagonally before, and both of the cell in the row before. That makes six inside
    // the map, three along column 0 and one at the first corner.
    if (c < cellsX_ && r < cellsY_) add(cur, c);
    if (c > 0 && r < cellsY_) {
      add(cur, c - 1);
      add(curFar, c - 1);
    }
    if (c > 0 && r > 0) add(prevFar, c - 1);
    if (c < cellsX_ && r > 0) {
      add(prev, c);
      add(prevFar, c);
    }
    // With no cells at all there is no triangle to average, and the test avoids a division by 0.
    if (n) {
      const float k = static_cast<float>(n);
      float x = sx / k, y = sy / k, z = sz / k;
      NormalizeInline(x, y, z);
      v.normal.x = x;
      v.normal.y = y;
      v.normal.z = z;
    }
    // The virtual cells beyond the edges continue the slope of the last real triangle.
    if ((c == cellsX_ && c > 0) || (r == cellsY_ && r > 0)) {
      const Z_Vector point{static_cast<float>(c) * cs, static_cast<float>(r) * cs, v.height, 1.0f};
      // On the far corner both lines apply and the second one wins. Both read far planes, which
      // are already stored, since a row's planes are finished before its normals begin.
      if (c == cellsX_ && c > 0) Z_Plane::Set(verts[size_t(r) * w + c - 1].farPlane.normal, point, v.nearPlane);
      if (r == cellsY_ && r > 0) Z_Plane::Set(verts[size_t(r - 1) * w + c].farPlane.normal, point, v.nearPlane);
      // The near plane has changed since storePlanes wrote it, so its compact copy is written
      // again.
      const Z_Plane& p = v.nearPlane;
      planes[size_t(r) * w + c].plane[0] = HeightPlane{p.normal.x, p.normal.y, p.normal.z, p.d};
    }
  };

  const __m128 vcs = _mm_set1_ps(cs), vnegCs = _mm_set1_ps(-cs), vcs2 = _mm_set1_ps(cs2);
  // Flipping the sign bit is what the scalar minus does. Subtracting from 0 would give +0 where
  // the scalar path gives -0.
  const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(0x80000000u)));
  const __m128 six = _mm_set1_ps(6.0f);
  for (uint32_t r = 0; r < h; ++r) {
    // The row just finished becomes prev and the older one is overwritten. On row 0 prev holds
    // nothing useful, which is why normalAt reads it only when r > 0.
    std::swap(cur, prev);
    // The planes of this row: four interior columns at a time.
    uint32_t c = 0;
    // The last row has no row after it to load h01 and h11 from, so it goes wholly through
    // planesAt.
    if (r < cellsY_) {
      const float* line = heights.data() + size_t(r) * w;
      const __m128 Y = _mm_set1_ps(static_cast<float>(r) * cs);
      const __m128 Ycs = _mm_add_ps(Y, vcs);
      // The limit keeps the load at c + 1 within the row, whose last column is cellsX_. With 10
      // cells the blocks start at columns 0 and 4, and planesAt does columns 8 to 10.
      for (; c + 4 <= cellsX_; c += 4) {
        const __m128 h00 = _mm_loadu_ps(line + c), h10 = _mm_loadu_ps(line + c + 1);
        const __m128 h01 = _mm_loadu_ps(line + w + c), h11 = _mm_loadu_ps(line + w + c + 1);
        const __m128 X = _mm_mul_ps(
            _mm_cvtepi32_ps(_mm_setr_epi32(int(c), int(c + 1), int(c + 2), int(c + 3))), vcs);
        __m128 nx = _mm_mul_ps(vnegCs, _mm_sub_ps(h10, h00)), ny = _mm_mul_ps(vnegCs, _mm_sub_ps(h01, h00)),
               nz = vcs2;
        NormalizeLanes(nx, ny, nz);
        const __m128 nd = _mm_xor_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, X), _mm_mul_ps(ny, Y)), _mm_mul_ps(nz, h00)), sign);
        __m128 fx = _mm_mul_ps(vcs, _mm_sub_ps(h01, h11)), fy = _mm_mul_ps(vnegCs, _mm_sub_ps(h11, h10)),
               fz = vcs2;
        NormalizeLanes(fx, fy, fz);
        const __m128 fd = _mm_xor_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(fx, _mm_add_ps(X, vcs)), _mm_mul_ps(fy, Ycs)),
                                                _mm_mul_ps(fz, h11)),
                                     sign);
        _mm_storeu_ps(cur + c, nx);
        _mm_storeu_ps(cur + size_t(w) + c, ny);
        _mm_storeu_ps(cur + size_t(2) * w + c, nz);
        _mm_storeu_ps(cur + size_t(3) * w + c, fx);
        _mm_storeu_ps(cur + size_t(4) * w + c, fy);
        _mm_storeu_ps(cur + size_t(5) * w + c, fz);
        // Each vertex's two planes as one vector each (x, y, z, d): whole
        // stores into the height planes, the pieces into the vertex's planes.
        __m128 n0 = nx, n1 = ny, n2 = nz, n3 = nd;
        // Before the transpose each vector holds one component of four vertices; after it, each
        // holds the x, y, z and d of one vertex.
        _MM_TRANSPOSE4_PS(n0, n1, n2, n3);
        __m128 f0 = fx, f1 = fy, f2 = fz, f3 = fd;
        _MM_TRANSPOSE4_PS(f0, f1, f2, f3);
        const __m128 nearOf[4] = {n0, n1, n2, n3}, farOf[4] = {f0, f1, f2, f3};
        for (uint32_t i = 0; i < 4; ++i) {
          const size_t at = size_t(r) * w + c + i;
          _mm_storeu_ps(&planes[at].plane[0].nx, nearOf[i]);
          _mm_storeu_ps(&planes[at].plane[1].nx, farOf[i]);
          Z_TerrainVertex& v = verts[at];
          StorePlane(v.nearPlane, nearOf[i]);
          StorePlane(v.farPlane, farOf[i]);
        }
      }
    }
    for (; c < w; ++c) planesAt(c, r);
    // The normals of this row: the interior ones, which take all six
    // triangles, four at a time.
    c = 0;
    // Rows on the edge lack some of the six triangles and are left to normalAt, as is column 0,
    // which has no cell before it. With 10 cells the blocks cover columns 1 to 4 and 5 to 8, and
    // normalAt finishes 9 and 10.
    if (r > 0 && r < cellsY_) {
      normalAt(0, r);
      c = 1;
      for (; c + 4 <= cellsX_; c += 4) {
        __m128 sum[3];
        for (int k = 0; k < 3; ++k) {
          const float* curN = cur + size_t(k) * w;
          const float* curF = cur + size_t(3 + k) * w;
          const float* prevN = prev + size_t(k) * w;
          const float* prevF = prev + size_t(3 + k) * w;
          // The terms come in the same order as in normalAt, and start from 0 as there, because
          // floating-point sums depend on their order. A change to one order needs the same change
          // in the other.
          __m128 s = _mm_add_ps(_mm_setzero_ps(), _mm_loadu_ps(curN + c));
          s = _mm_add_ps(s, _mm_loadu_ps(curN + c - 1));
          s = _mm_add_ps(s, _mm_loadu_ps(curF + c - 1));
          s = _mm_add_ps(s, _mm_loadu_ps(prevF + c - 1));
          s = _mm_add_ps(s, _mm_loadu_ps(prevN + c));
          s = _mm_add_ps(s, _mm_loadu_ps(prevF + c));
          sum[k] = _mm_div_ps(s, six);
        }
        NormalizeLanes(sum[0], sum[1], sum[2]);
        alignas(16) float lanes[3][4];
        for (int k = 0; k < 3; ++k) _mm_store_ps(lanes[k], sum[k]);
        for (uint32_t i = 0; i < 4; ++i) {
          Z_Vector& n = verts[size_t(r) * w + c + i].normal;
          n.x = lanes[0][i];
          n.y = lanes[1][i];
          n.z = lanes[2][i];
        }
      }
    }
    // The last column always ends up here, so its near plane gets the continued slope that the
    // block above doesn't compute.
    for (; c < w; ++c) normalAt(c, r);
  }
}

// ---- Shading ----

void Z_Terrain::BuildShadeTable() {
  const Z_Color white(0xFFFFFFFFu);
  // The factor is close to 1/63, so level 0 has a weight of 0, level 21 about a third and level 63
  // about 1.
  for (uint32_t i = 0; i < kShadeLevels; ++i)
    Z_Color::Lerp(white, shadeColor_, shadeTable_[i], static_cast<float>(i) * 0.015873017f);
}

void Z_Terrain::ApplyShade() {
  // Works on the stored vertex colours in place, so a second call shades them a second time. The
  // table must be built first; after Free it holds plain white.
  for (Z_TerrainVertex& v : vertices_) v.color.Modulate(shadeTable_[v.ShadeLevel()]);
}

// ---- Surface types ----

void Z_Terrain::LoadSurfaceTypes() {
  // The old types go first, so each early return below leaves an empty table, in which
  // GetSurfaceType finds nothing.
  surfaceTypes_.clear();
  for (int16_t& t : surfaceTable_) t = -1;
  if (terrainSetEntry_ == -1) return;
  Z_Archive* archive = Z_Archive::FromHandle(TerrainPool::Archive(TerrainPool::kTerrainSets));
  Z_File file;
  if (!archive || !file.OpenArchiveEntry(terrainSetEntry_, archive)) return;
  uint64_t size = 0;
  // The size is checked before the buffer is made, so a damaged entry can't ask for a huge
  // allocation. It also keeps the cast to 32 bits below exact.
  if (!file.GetSize(size) || size > kMaxTerrainSetBytes) return;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!file.Read(bytes.data(), static_cast<uint32_t>(size), 1)) return;
  Z_ByteReader in(bytes.data(), size);
  ReadSurfaceTypes(in);
}

void Z_Terrain::ReadSurfaceTypes(Z_ByteReader& in) {
  surfaceTypes_.clear();
  for (int16_t& t : surfaceTable_) t = -1;
  uint32_t ignored = 0, count = 0;
  Z_String text;
  // The two leading values and the string are read only to move past them to the count.
  if (!in.ReadU32(ignored) || !in.ReadU32(ignored) || !text.Load(in) || !in.ReadU32(count)) return;
  // A record takes at least 19 bytes (two empty strings, the id, two values).
  const uint64_t most = in.Remaining() / 19;
  // The count comes from the data, so the reservation is held to what the remaining bytes could
  // contain: with 190 bytes left it is at most 10, whatever the count says.
  surfaceTypes_.reserve(static_cast<size_t>(count < most ? count : most));
  for (uint32_t i = 0; i < count; ++i) {
    Z_TerrainSurfaceType t;
    // Data that ends in the middle of a record stops the reading, and the complete records before
    // it stay usable.
    if (!text.Load(in) || !in.ReadU8(t.id) || !text.Load(in) || !in.ReadU32(t.value) || !in.ReadU32(t.secondValue))
      return;
    if (surfaceTypes_.size() >= 256) return;  // more than every id can name
    surfaceTypes_.push_back(t);
    // When an id occurs twice, both records are kept but the table points to the later one. The
    // limit of 256 records keeps the index well inside int16_t.
    surfaceTable_[t.id] = static_cast<int16_t>(surfaceTypes_.size() - 1);
  }
}

// The pointer leads into surfaceTypes_, so it must not be kept across a reload of the types or a
// call to Free.
const Z_TerrainSurfaceType* Z_Terrain::GetSurfaceType(uint8_t id) const {
  const int16_t i = surfaceTable_[id];
  return i < 0 ? nullptr : &surfaceTypes_[static_cast<size_t>(i)];
}

int32_t Z_Terrain::GetGroundTypeAt(float x, float y) const {
  // Id 0 means no surface type here, so the result is 0 even if a record with that id was read. An
  // id without a record gives 0 as well.
  const uint8_t id = surfaceGrid_.GetTypeAt(x, y);
  const Z_TerrainSurfaceType* t = id ? GetSurfaceType(id) : nullptr;
  return t ? static_cast<int32_t>(t->value) : 0;
}

uint32_t Z_Terrain::GetSurfaceValue(uint32_t col, uint32_t row) const {
  const uint8_t id = surfaceGrid_.GetType(col, row);
  if (id == 0) return 0;
  const Z_TerrainSurfaceType* t = GetSurfaceType(id);
  return t ? t->value : 0;
}

// ---- Texture grids ----

uint32_t Z_Terrain::GridCount() const {
  return static_cast<uint32_t>(gridKind_ == 1 ? paletteGrids_.size() : textureGrids_.size());
}

// Gives null for an index out of range or when the terrain has the other kind of grid. At most one
// of TextureGrid and PaletteGrid is non-null for an index, so the methods below can try both, and
// the setters do nothing when neither fits.
Z_TerrainTextureGrid* Z_Terrain::TextureGrid(uint32_t grid) const {
  return gridKind_ == 0 && grid < textureGrids_.size() ? textureGrids_[grid].get() : nullptr;
}

Z_TerrainPaletteGrid* Z_Terrain::PaletteGrid(uint32_t grid) const {
  return gridKind_ == 1 && grid < paletteGrids_.size() ? paletteGrids_[grid].get() : nullptr;
}

HZTEXTURE Z_Terrain::GetTextureAt(uint32_t grid, uint32_t x, uint32_t y) const {
  if (Z_TerrainTextureGrid* g = TextureGrid(grid)) return g->GetTextureAt(x, y);
  if (Z_TerrainPaletteGrid* g = PaletteGrid(grid)) return g->GetTextureAt(x, y);
  return 0;
}

uint32_t Z_Terrain::GetGridBlockWidth(uint32_t grid) const {
  if (Z_TerrainTextureGrid* g = TextureGrid(grid)) return g->BlockWidth();
  if (Z_TerrainPaletteGrid* g = PaletteGrid(grid)) return g->BlockWidth();
  return 0;
}

uint32_t Z_Terrain::GetGridBlockHeight(uint32_t grid) const {
  if (Z_TerrainTextureGrid* g = TextureGrid(grid)) return g->BlockHeight();
  if (Z_TerrainPaletteGrid* g = PaletteGrid(grid)) return g->BlockHeight();
  return 0;
}

uint8_t Z_Terrain::GetGridValue(uint32_t grid) const {
  if (Z_TerrainTextureGrid* g = TextureGrid(grid)) return g->Value();
  if (Z_TerrainPaletteGrid* g = PaletteGrid(grid)) return g->Value();
  return 0;
}

void Z_Terrain::SetGridTextureAt(uint32_t grid, uint32_t x, uint32_t y, int32_t number) {
  if (Z_TerrainTextureGrid* g = TextureGrid(grid)) g->SetTextureAt(x, y, number);
  if (Z_TerrainPaletteGrid* g = PaletteGrid(grid)) g->SetTextureAt(x, y, number);
}

void Z_Terrain::SetGridAllTextures(uint32_t grid, HZTEXTURE texture) {
  if (Z_TerrainTextureGrid* g = TextureGrid(grid)) g->SetAllTextures(texture);
  if (Z_TerrainPaletteGrid* g = PaletteGrid(grid)) g->SetAllTextures(texture);
}

void Z_Terrain::RefreshTileAt(uint32_t x, uint32_t y) { patchTree_->RefreshTileAt(x, y); }

// ---- Texture-coordinate sets ----

Z_TerrainTextureCoordinateSet* Z_Terrain::CoordinateSet(uint32_t set) const {
  return set < sets_.size() ? sets_[set].get() : nullptr;
}

// The index runs over the set's own columns, not the terrain's. The set number isn't checked here
// as it is in CoordinateSet, so the caller must pass one that exists.
float Z_Terrain::GetTextureCoordinateU(uint32_t col, uint32_t row, uint32_t set) const {
  const Z_TerrainTextureCoordinateSet& s = *sets_[set];
  return s.GetComponent(col + row * s.Columns(), 0);
}

float Z_Terrain::GetTextureCoordinateV(uint32_t col, uint32_t row, uint32_t set) const {
  const Z_TerrainTextureCoordinateSet& s = *sets_[set];
  return s.GetComponent(col + row * s.Columns(), 1);
}

void Z_Terrain::GenerateTextureCoordinates() {
  for (auto& s : sets_) s->Generate();
}

// ---- Layers ----

void Z_Terrain::SetLayerCount(uint32_t count) {
  // A count above kMaxLayers is ignored and not cut down, so the previous count stays.
  if (count <= kMaxLayers) layerCount_ = count;
}

HZMATERIAL Z_Terrain::GetLayerMaterial(uint32_t i) const { return i < layerCount_ ? layers_[i].material : 0; }

void Z_Terrain::SetLayerTextureGrid(uint32_t i, uint32_t stage, uint32_t grid) {
  if (i < layerCount_ && stage < kMaxStages && grid < GridCount())
    layers_[i].gridIndex[stage] = static_cast<int32_t>(grid);
}

void Z_Terrain::SetLayerTextureCoordinateSet(uint32_t i, uint32_t stage, uint32_t set) {
  if (i >= layerCount_ || stage >= kMaxStages || set >= SetCount()) return;
  // Counts as if the change were already made and refuses it when the layers would then need more
  // than kMaxSlots different sets. The stage keeps its old set in that case.
  if (CountSlotsWith(i, stage, static_cast<int32_t>(set)) > kMaxSlots) return;
  layers_[i].setIndex[stage] = static_cast<int32_t>(set);
}

void Z_Terrain::SetLayerStageCount(uint32_t i, uint32_t count) {
  if (i < layerCount_ && count < kMaxStages) layers_[i].stageCount = count;
}

// Counts the different sets in use, with the given stage taken as already holding the new one. If
// three stages use sets 0, 1 and 0, changing the second to 2 gives 2, and changing it to 0 gives
// 1. Stages beyond a layer's stageCount are counted too.
uint32_t Z_Terrain::CountSlotsWith(uint32_t layer, uint32_t stage, int32_t set) const {
  std::vector<bool> seen(sets_.size(), false);
  uint32_t n = 0;
  for (uint32_t i = 0; i < layerCount_; ++i) {
    for (uint32_t s = 0; s < kMaxStages; ++s) {
      const int32_t k = (i == layer && s == stage) ? set : layers_[i].setIndex[s];
      if (k < 0 || static_cast<uint32_t>(k) >= sets_.size() || seen[static_cast<size_t>(k)]) continue;
      seen[static_cast<size_t>(k)] = true;
      ++n;
    }
  }
  return n;
}

// ---- Vertex format ----

void Z_Terrain::BuildVertexFormat() {
  // Slots are numbered by first use, layer by layer and stage by stage, and a set used again
  // shares its slot. If one layer uses sets 2 and 0 and the next uses 2 and 1, slots 0, 1 and 2
  // hold sets 2, 0 and 1.
  for (int32_t& s : slotTable_) s = -1;
  slotCount_ = 0;
  std::vector<bool> seen(sets_.size(), false);
  for (uint32_t i = 0; i < layerCount_; ++i) {
    const Z_TerrainLayer& layer = layers_[i];
    for (uint32_t s = 0; s < layer.stageCount && s < kMaxStages; ++s) {
      const int32_t k = layer.setIndex[s];
      if (k < 0 || static_cast<uint32_t>(k) >= sets_.size() || seen[static_cast<size_t>(k)]) continue;
      seen[static_cast<size_t>(k)] = true;
      // Slots past kMaxStages are still counted but not stored, which keeps the write inside
      // slotTable_.
      if (slotCount_ < kMaxStages) {
        sets_[static_cast<size_t>(k)]->SetSlot(slotCount_);
        slotTable_[slotCount_] = k;
      }
      ++slotCount_;
    }
  }
  uint32_t texBits = slotCount_ <= kMaxSlots ? slotCount_ << 8 : 0;
  for (uint32_t k = 0; k < slotCount_ && k < kMaxSlots; ++k) {
    // Indexed by the number of components, and put in two bits per slot from bit 16 up, with the
    // slot count at bit 8. Two slots of 2 and 3 components give 0x200 | 0 << 16 | 1 << 18, which
    // is 0x40200.
    static constexpr uint32_t kSizeBits[5] = {0, 3, 0, 1, 2};
    const uint32_t comps = sets_[static_cast<size_t>(slotTable_[k])]->Components();
    texBits |= kSizeBits[comps <= 4 ? comps : 0] << (16 + 2 * k);
  }
  // The four streams are the parts of the whole vertex: 0x012, 0x040 and 0x080 combine to the
  // 0x0D2 below. A change to a stream's format needs the same change in vertexFormat_.
  streamFvf_[0] = 0x012;
  streamFvf_[1] = 0x040;
  streamFvf_[2] = 0x080;
  streamFvf_[3] = texBits;
  vertexFormat_.SetFormat(0x0D2 | texBits);
  positionFormat_.SetFormat(0x012);
  texCoordFormat_.SetFormat(texBits);
}
