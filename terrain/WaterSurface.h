#pragma once
// One water surface of the world: a regular grid of vertices at one water
// height, its texture layers, waves and ripple simulation, the flat-water hit
// tests, and the cut into blocks and patches by which it is culled and drawn.
// Surfaces come from the pool WaterSurfaces.
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Z_List.h"
#include "foundation/Z_Plane.h"
#include "foundation/Z_Vector.h"
#include "render/Z_VertexFormat.h"
#include "terrain/WaterAuxRecord.h"
#include "terrain/WaterBatch.h"
#include "terrain/WaterBlock.h"
#include "terrain/WaterLayer.h"
#include "terrain/WaterRipples.h"
#include "terrain/WaterSphereTree.h"
#include "terrain/WaterVertex.h"
#include "terrain/WaterWave.h"

class Z_ByteReader;
struct Z_Frustum;
struct Z_LineSegment;
using HZMATERIAL = uint32_t;
using HZVERTEXBUFFER = uint32_t;
using HZINDEXBUFFER = uint32_t;

class WaterSurface {
 public:
  static constexpr uint32_t kMaxCells = 4096;
  static constexpr uint32_t kBatchCount = 100;
  static constexpr uint32_t kMaxCoordinateLayers = 8;
  static constexpr uint32_t kBufferVertices = 1200;

  WaterSurface();
  ~WaterSurface();
  WaterSurface(const WaterSurface&) = delete;
  WaterSurface& operator=(const WaterSurface&) = delete;

  // ---- Loading ----
  // Reads a surface record of version 100 or 101 from the reader's position
  // and builds everything; false (LoadError names why) on any fault. Frees first.
  bool Load(Z_ByteReader& in);
  const char* LoadError() const { return loadError_; }
  // Releases everything and returns every count and size to 0.
  void Free();
  bool IsLoaded() const { return cols_ != 0; }

  // ---- Animation ----
  // Ripples, waves, the ground limit and the normals of the visible vertices.
  void Update(uint32_t nowMs);
  // Pushes the ripples down within radius of (x, y); nothing for a radius <= 0.
  void Splash(float x, float y, float radius, float strength);
  float GetRippleHeightAt(float x, float y) const;
  float GetRippleVelocityAt(float x, float y) const;
  void UpdateNormals();

  // ---- Queries ----
  Z_Vector GetVertexPosition(uint32_t col, uint32_t row) const;
  void SetVertexSpecular(uint32_t index, uint32_t colour);
  // The flags of the vertex of the cell under the point; dry off the grid.
  uint32_t GetFlagsAt(float x, float y) const;
  // The depth callback's value (0 without one), the level factor's (0.5 without one).
  float GetDepthAt(float x, float y) const;
  float GetLevelFactor() const;
  // Water height plus the vertex's offset; the plain water height off the grid.
  float GetHeightAt(float x, float y) const;
  float GetGridHeight(uint32_t col, uint32_t row) const;

  // ---- Flat-water hit tests (only wet cells; outNormal may be null) ----
  bool IntersectRay(const Z_Vector& origin, const Z_Vector& direction, Z_Vector& outPoint, Z_Vector* outNormal) const;
  bool IntersectSegment(const Z_LineSegment& segment, Z_Vector& outPoint, Z_Vector* outNormal) const;
  bool IntersectSphere(const Z_Vector& centre, float radius, Z_Vector& outPoint, Z_Vector* outNormal) const;

  // ---- Visibility and drawing ----
  // The visible patches under the rasterizer's current frustum, or the one given.
  void RebuildVisible();
  void RebuildVisible(const Z_Frustum& frustum);
  void Draw();
  // The vertex format from the layers, and both buffers made anew.
  bool CreateBuffers();

  // ---- Layers (an index at or past the layer count does nothing) ----
  uint32_t GetLayerComponentCount(uint32_t layer) const;
  void SetLayerComponentCount(uint32_t layer, uint32_t n);
  void SetLayerTexture(uint32_t layer, uint32_t texture);
  void SetLayerEnabled(uint32_t layer, bool enabled);
  void SwapLayers(uint32_t a, uint32_t b);
  void SetLayerCoordinateU(uint32_t col, uint32_t row, uint32_t layer, float value);
  void SetLayerCoordinateV(uint32_t col, uint32_t row, uint32_t layer, float value);

  // ---- State ----
  float CellSize() const { return cellSize_; }
  float InvCellSize() const { return invCellSize_; }
  float Width() const { return width_; }
  float Depth() const { return depth_; }
  uint32_t CellsX() const { return cellsX_; }
  uint32_t CellsY() const { return cellsY_; }
  uint32_t Cols() const { return cols_; }
  uint32_t Rows() const { return rows_; }
  const Z_Vector& Origin() const { return origin_; }
  float WaterHeight() const { return origin_.z; }
  uint32_t BlockCellsX() const { return blockCells_[0]; }
  uint32_t BlockCellsY() const { return blockCells_[1]; }
  uint32_t PatchCells() const { return patchCells_; }
  uint32_t PatchVerts() const { return patchVerts_; }
  uint32_t VerticesPerPatch() const { return vertsPerPatch_; }
  uint32_t VerticesPerBuffer() const { return vertsPerBuffer_; }
  uint32_t IndicesPerBuffer() const { return indicesPerBuffer_; }
  uint32_t LayerCount() const { return static_cast<uint32_t>(layers_.size()); }
  uint32_t TiledLayerCount() const { return tiledLayers_; }
  const WaterLayer& Layer(uint32_t i) const { return layers_[i]; }
  uint32_t WaveCount() const { return static_cast<uint32_t>(waves_.size()); }
  WaterWave& Wave(uint32_t i) { return waves_[i]; }
  uint32_t AuxCount() const { return static_cast<uint32_t>(aux_.size()); }
  const WaterAuxRecord& Aux(uint32_t i) const { return aux_[i]; }
  float CalmFactor() const { return calm_; }
  void SetCalmFactor(float w) { calm_ = w; }
  WaterRipples& Ripples() { return ripples_; }
  const WaterRipples& Ripples() const { return ripples_; }
  WaterVertex& Vertex(uint32_t index) { return vertices_[index]; }
  const WaterVertex& Vertex(uint32_t index) const { return vertices_[index]; }
  const WaterCellPlanes& CellPlanes(uint32_t index) const { return planes_[index]; }
  const Z_Plane& WaterPlane() const { return plane_; }
  HZMATERIAL Material() const { return material_; }
  uint32_t VertexFormatCode() const { return fvf_; }
  const Z_VertexFormat& VertexFormat() const { return vertexFormat_; }
  HZVERTEXBUFFER VertexBuffer() const { return vertexBuffer_; }
  HZINDEXBUFFER IndexBuffer() const { return indexBuffer_; }
  const WaterSphereTree& BlockTree() const { return blockTree_; }
  uint32_t BlockCount() const { return static_cast<uint32_t>(blocks_.size()); }
  const WaterBlock& Block(uint32_t i) const { return blocks_[i]; }
  Z_List<WaterPatch>& VisiblePatches() { return visible_; }
  // The vertices of the visible patches, each once, in patch order.
  struct VisibleVertex {
    uint32_t index;
    uint16_t col, row;
  };
  const std::vector<VisibleVertex>& VisibleVertices() const { return visibleVertices_; }
  // The same vertices as runs along the rows (each once, rows ascending): the
  // walks whose result does not depend on the order go through these.
  struct VisibleRun {
    uint32_t first;  // index of the run's first vertex
    uint16_t col, row, count;
  };
  const std::vector<VisibleRun>& VisibleRuns() const { return visibleRuns_; }
  const WaterVertex* Vertices() const { return vertices_.data(); }
  WaterVertex* Vertices() { return vertices_.data(); }
  uint32_t LastBatchCount() const { return batchCount_; }

  // The real vertex extent of a patch (clamped to the grid), in vertices.
  void PatchExtent(const WaterPatch& p, uint32_t& vertsX, uint32_t& vertsY) const;

 private:
  friend class WaterBlock;

  bool Fail(const char* reason);
  bool ReadGrid(Z_ByteReader& in);
  bool ReadVertices(Z_ByteReader& in);
  bool ReadLayers(Z_ByteReader& in);
  bool ReadWaves(Z_ByteReader& in);
  bool ReadAux(Z_ByteReader& in);
  bool ReadSizes(Z_ByteReader& in);
  bool ReadMaterial(Z_ByteReader& in);
  void BuildGeometry();
  bool BuildBlockTree();
  void CollectVisibleVertices();
  // The normals of visible runs [firstRun, endRun).
  void NormalsOf(size_t firstRun, size_t endRun);
  // The vertex of the cell under the point, the point clamped into the surface.
  void RippleVertexAt(float x, float y, uint32_t& col, uint32_t& row) const;
  void ReleaseBuffers();
  bool FlatCellHitSegment(uint32_t c, uint32_t r, const Z_Vector& a, const Z_Vector& b, Z_Vector& out) const;
  bool FlatCellHitSphere(uint32_t c, uint32_t r, const Z_Vector& centre, float radius, Z_Vector& out) const;
  bool IsWetCell(uint32_t c, uint32_t r) const {
    return c < cellsX_ && r < cellsY_ && (vertices_[size_t(r) * cols_ + c].flags & WaterVertex::kDry) == 0;
  }
  // Writes one pass of the visible list from node; answers the node to go on from.
  void DrawPass(Z_List<WaterPatch>::Node*& node);
  // The patch's strip over its wet cells, in patch-local vertex numbers,
  // without the opening repeat a continued strip adds.
  void BuildPatchStrip(WaterPatch& p) const;

  const char* loadError_ = nullptr;
  Z_List<WaterPatch> visible_;
  float cellSize_ = 0.0f, invCellSize_ = 0.0f, width_ = 0.0f, depth_ = 0.0f;
  uint32_t cellsX_ = 0, cellsY_ = 0, cols_ = 0, rows_ = 0;
  uint32_t blockCells_[2] = {0, 0};
  uint32_t patchCells_ = 0, patchVerts_ = 0, vertsPerPatch_ = 0;
  Z_Vector origin_{0.0f, 0.0f, 0.0f, 1.0f};
  std::vector<WaterLayer> layers_;
  uint32_t tiledLayers_ = 0;
  WaterSphereTree blockTree_;
  uint32_t blocksX_ = 0, blocksY_ = 0;
  std::vector<WaterBlock> blocks_;
  std::vector<WaterWave> waves_;
  float calm_ = 0.0f;
  uint32_t lastUpdate_ = 0;
  WaterRipples ripples_;
  std::vector<WaterAuxRecord> aux_;
  HZMATERIAL material_ = 0;
  uint32_t fvf_ = 0;
  Z_VertexFormat vertexFormat_;
  HZVERTEXBUFFER vertexBuffer_ = 0;
  HZINDEXBUFFER indexBuffer_ = 0;
  uint32_t vertsPerBuffer_ = 0, indicesPerBuffer_ = 0;
  std::vector<WaterBatch> batches_;
  uint32_t batchCount_ = 0;
  std::vector<WaterVertex> vertices_;
  std::vector<WaterCellPlanes> planes_;  // one per vertex
  Z_Plane plane_ = WaterVertex::Horizontal();
  std::vector<uint32_t> tileOffsetX_, tileOffsetY_;
  std::vector<VisibleVertex> visibleVertices_;
  std::vector<VisibleRun> visibleRuns_;
  std::vector<uint16_t> dips_;  // scratch of Update: one row's dipping vertices
  std::vector<uint32_t> stamp_;
  uint32_t stampValue_ = 0;
};
