#pragma once
// The ground of a battle map: a regular grid of height samples split into
// square cells of two triangles each, the queries the game asks of it, and
// the painting data of its draw (texture grids, coordinate sets, layers).
// There is one terrain in the program, handed out by TerrainPool.
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Z_Color.h"
#include "foundation/Z_Plane.h"
#include "foundation/Z_String.h"
#include "foundation/Z_Truncate.h"
#include "foundation/Z_Vector.h"
#include "render/Z_VertexFormat.h"
#include "render/Z_StreamSet.h"
#include "terrain/Z_TerrainBlockValueGrid.h"
#include "terrain/Z_TerrainDrawBatch.h"
#include "terrain/Z_TerrainLayer.h"
#include "terrain/Z_TerrainSurfaceGrid.h"
#include "terrain/Z_TerrainSurfaceType.h"
#include "terrain/Z_TerrainTexturePalette.h"
#include "terrain/Z_TerrainVertex.h"

class Z_ByteReader;
struct Z_LineSegment;
class Z_TerrainTextureGrid;
class Z_TerrainPaletteGrid;
class Z_TerrainTextureCoordinateSet;
class Z_TerrainPatch;
class Z_TerrainPatchTree;
class Z_TerrainTile;
struct Z_TerrainTileTargets;
using HZINDEXBUFFER = uint32_t;
using HZTEXTURE = uint32_t;
using HZMATERIAL = uint32_t;

class Z_Terrain {
 public:
  static constexpr uint32_t kMaxLayers = 10;
  static constexpr uint32_t kMaxStages = Z_TerrainLayer::kMaxStages;
  // Texture-coordinate slots of the vertex format that carry coordinates.
  static constexpr uint32_t kMaxSlots = 8;
  static constexpr uint32_t kShadeLevels = 64;
  // Widest and deepest map, in cells.
  static constexpr uint32_t kMaxCells = 4096;
  static constexpr uint32_t kMaxBatches = 100;
  // Vertices a fill of the dynamic buffers aims at (at least two tiles).
  static constexpr uint32_t kBatchVertices = 1200;

  Z_Terrain();
  ~Z_Terrain();
  Z_Terrain(const Z_Terrain&) = delete;
  Z_Terrain& operator=(const Z_Terrain&) = delete;

  // ---- Loading ----
  // Reads a terrain block of version 100..104 from the reader's position
  // (the reader is left after the block). False on any fault of the block;
  // LoadError() then names it. Begins with Free.
  bool Load(Z_ByteReader& in);
  // The reason of the last failed Load: a version text for an unknown block
  // or sub-block version, otherwise a short description; null after success.
  const char* LoadError() const { return loadError_; }
  // Records the reason and answers false (for the sub-block readers).
  bool Fail(const char* reason);
  // Releases everything loaded and returns every field to its empty value.
  void Free();

  // ---- Sizes ----
  float CellSize() const { return cellSize_; }
  float InvCellSize() const { return invCellSize_; }
  float Width() const { return width_; }
  float Depth() const { return depth_; }
  uint32_t CellsX() const { return cellsX_; }
  uint32_t CellsY() const { return cellsY_; }
  uint32_t VertsX() const { return vertsX_; }
  uint32_t VertsY() const { return vertsY_; }
  uint32_t PatchCellsX() const { return patchCellsX_; }
  uint32_t PatchCellsY() const { return patchCellsY_; }
  const Z_Vector& ReferenceVector() const { return referenceVector_; }
  const Z_String& TerrainSetName() const { return terrainSetName_; }
  int32_t TerrainSetEntry() const { return terrainSetEntry_; }
  uint32_t SpareValue() const { return spareValue_; }
  const Z_TerrainBlockValueGrid& BlockValueGrid() const { return blockValueGrid_; }
  bool HasStreamOffsets() const { return streamOffsets_; }

  // ---- Height and geometry queries (world coordinates) ----
  // Inline: placement searches ask it for nearly every spot they try. It
  // reads the vertices' two planes from their own compact table (a quarter of
  // the vertices' size, so a search's reads stay in the cache); the planes'
  // own values, so the same heights.
  float GetHeight(float x, float y) const {
    if (heightPlanes_.empty()) return 0.0f;
    uint32_t c, r;
    ClampedCell(x, y, c, r);
    const float x0 = static_cast<float>(c) * cellSize_;
    const float y0 = static_cast<float>(r) * cellSize_;
    const float ax = x - x0, ay = y - y0;
    const float bx = ax - cellSize_, by = ay - cellSize_;
    const float d00 = ax * ax + ay * ay;
    const float d11 = bx * bx + by * by;
    const HeightPlane& p = heightPlanes_[r * vertsX_ + c].plane[d11 <= d00 ? 1 : 0];
    if (p.nz == 0.0f) return 0.0f;
    return -(p.nx * x + p.ny * y + p.d) / p.nz;
  }
  // 0 and the normal untouched when the point's column exceeds cellsX or its row cellsY.
  float GetHeightAndNormal(float x, float y, Z_Vector& outNormal) const;
  void GetTrianglePlane(float x, float y, Z_Vector& outNormal) const;
  void GetNormal(float x, float y, Z_Vector& outNormal) const;
  void GetCellIndex(float x, float y, uint32_t& outCol, uint32_t& outRow) const;
  void GetCellCorner(uint32_t col, uint32_t row, float& outX, float& outY) const;
  void GetVertexIndex(float x, float y, uint32_t& outCol, uint32_t& outRow) const;
  uint32_t GetVertexIndexAt(float x, float y) const;
  void GetNearestVertex(float x, float y, uint32_t& outCol, uint32_t& outRow) const;
  uint32_t GetNearestVertexIndex(float x, float y) const;
  // No clamping: col and row must lie on the grid.
  void GetCornerPosition(uint32_t col, uint32_t row, Z_Vector& outPoint) const;
  float GetVertexHeight(uint32_t index) const { return vertices_[index].height; }
  float GetVertexHeightAt(uint32_t col, uint32_t row) const { return vertices_[row * vertsX_ + col].height; }
  // The cell value of the vertex under the point (clamped to the grid).
  uint32_t GetCellValue(float x, float y) const;
  uint32_t VertexCount() const { return static_cast<uint32_t>(vertices_.size()); }
  const Z_TerrainVertex& Vertex(uint32_t index) const { return vertices_[index]; }
  // Every vertex's height in one compact row-major array (the load's walks
  // read it in place of the whole vertices); null without vertices.
  const float* Heights() const { return heights_.empty() ? nullptr : heights_.data(); }

  // ---- Vertex colours (indices and positions must lie on the grid) ----
  Z_Color GetColor(float x, float y) const;
  Z_Color GetColorAt(uint32_t col, uint32_t row) const { return vertices_[row * vertsX_ + col].color; }
  void SetVertexAlpha(uint32_t index, float alpha);
  float GetVertexAlpha(uint32_t index) const;
  void SetSecondColor(uint32_t index, Z_Color color) { vertices_[index].secondColor = color; }
  Z_Color GetSecondColorAt(uint32_t col, uint32_t row) const { return vertices_[row * vertsX_ + col].secondColor; }

  // ---- Intersections; outNormal may be null ----
  // The segment from origin to origin + 1000 x direction.
  bool IntersectRay(const Z_Vector& origin, const Z_Vector& direction, Z_Vector& outPoint, Z_Vector* outNormal) const;
  // The first point from the segment's start where it meets the ground.
  bool IntersectSegment(const Z_LineSegment& segment, Z_Vector& outPoint, Z_Vector* outNormal) const;
  bool IntersectSphere(const Z_Vector& center, float radius, Z_Vector& outPoint, Z_Vector* outNormal) const;

  // ---- Surface types ----
  // Fills the surface types from the terrain set entry of the terrain-set archive.
  void LoadSurfaceTypes();
  // Reads the surface types from the bytes of a terrain-set entry; the types
  // read before a short read stay.
  void ReadSurfaceTypes(Z_ByteReader& in);
  // The value of the surface type under vertex (col, row); 0 for id 0 and for an id without an entry.
  uint32_t GetSurfaceValue(uint32_t col, uint32_t row) const;
  // The surface type of an id, null when the set has none.
  const Z_TerrainSurfaceType* GetSurfaceType(uint8_t id) const;
  // The ground type painted under a point: 0 for surface id 0 and for an id
  // without an entry, else the value of its surface type.
  int32_t GetGroundTypeAt(float x, float y) const;
  uint32_t SurfaceTypeCount() const { return static_cast<uint32_t>(surfaceTypes_.size()); }
  const Z_TerrainSurfaceGrid& SurfaceGrid() const { return surfaceGrid_; }

  // ---- Shading ----
  void BuildShadeTable();
  // Multiplies every vertex colour by the shade of its level.
  void ApplyShade();
  bool IsShadePending() const { return shadePending_ != 0; }
  void ClearShadePending() { shadePending_ = 0; }
  Z_Color ShadeColor() const { return shadeColor_; }
  Z_Color ShadeTableEntry(uint32_t level) const { return shadeTable_[level & 63u]; }

  // Triangle planes and smoothed vertex normals from the heights.
  void ComputeNormals();

  // ---- Texture grids (by grid index, of the terrain's grid kind) ----
  uint8_t GridKind() const { return gridKind_; }
  uint32_t GridCount() const;
  HZTEXTURE GetTextureAt(uint32_t grid, uint32_t x, uint32_t y) const;
  uint32_t GetGridBlockWidth(uint32_t grid) const;
  uint32_t GetGridBlockHeight(uint32_t grid) const;
  uint8_t GetGridValue(uint32_t grid) const;
  void SetGridTextureAt(uint32_t grid, uint32_t x, uint32_t y, int32_t number);
  void SetGridAllTextures(uint32_t grid, HZTEXTURE texture);
  Z_TerrainTexturePalette& Palette() { return palette_; }
  Z_TerrainTextureGrid* TextureGrid(uint32_t grid) const;
  Z_TerrainPaletteGrid* PaletteGrid(uint32_t grid) const;
  // Refreshes the textures of the tile holding cell (x, y) after a grid
  // change; every tile when asked for all.
  void RefreshTileAt(uint32_t x, uint32_t y);

  // ---- Texture-coordinate sets ----
  uint32_t SetCount() const { return static_cast<uint32_t>(sets_.size()); }
  Z_TerrainTextureCoordinateSet* CoordinateSet(uint32_t set) const;
  float GetTextureCoordinateU(uint32_t col, uint32_t row, uint32_t set) const;
  float GetTextureCoordinateV(uint32_t col, uint32_t row, uint32_t set) const;
  void GenerateTextureCoordinates();

  // ---- Layers (no tile refresh; the caller rebuilds and refreshes) ----
  uint32_t LayerCount() const { return layerCount_; }
  // The world rearranges the layers by setting the count directly (at most kMaxLayers).
  void SetLayerCount(uint32_t count);
  const Z_TerrainLayer& Layer(uint32_t i) const { return layers_[i]; }
  HZMATERIAL GetLayerMaterial(uint32_t i) const;
  void SetLayerTextureGrid(uint32_t i, uint32_t stage, uint32_t grid);
  // Refused when the set would need a ninth coordinate slot.
  void SetLayerTextureCoordinateSet(uint32_t i, uint32_t stage, uint32_t set);
  void SetLayerStageCount(uint32_t i, uint32_t count);

  // ---- Vertex format ----
  // Derives the slot table and the vertex formats from the layers.
  void BuildVertexFormat();
  uint32_t SlotCount() const { return slotCount_; }
  int32_t SlotSet(uint32_t slot) const { return slot < kMaxStages ? slotTable_[slot] : -1; }
  // The one-stream layout, and the four streams of the stream-offset layout
  // (position and normal, diffuse, specular, texture coordinates).
  const Z_VertexFormat& VertexFormat() const { return vertexFormat_; }
  uint32_t StreamFormat(uint32_t stream) const { return streamFvf_[stream & 3u]; }
  const Z_VertexFormat& PositionFormat() const { return positionFormat_; }
  const Z_VertexFormat& TexCoordFormat() const { return texCoordFormat_; }
  // The layouts of the two colour streams (one u32 each).
  static const Z_VertexFormat& DiffuseStreamFormat();
  static const Z_VertexFormat& SpecularStreamFormat();

  // ---- Patches, tiles and buffers ----
  // The tile size from the grids of value 0 (else the larger patch side) and
  // the sizes that follow; false when a patch side is 0 or a patch needs
  // more vertices than 16-bit indices reach.
  bool DeriveTileSize();
  uint32_t TileSize() const { return tileSize_[0]; }
  uint32_t TileVerts() const { return tileVerts_; }
  uint32_t VerticesPerTile() const { return verticesPerTile_; }
  uint32_t IndicesPerTile() const { return indicesPerTile_; }
  uint32_t VerticesPerPatch() const { return verticesPerPatch_; }
  uint32_t IndicesPerPatch() const { return indicesPerPatch_; }
  uint32_t BatchVertexCapacity() const { return batchVertexCapacity_; }
  uint32_t BatchIndexCapacity() const { return batchIndexCapacity_; }
  Z_TerrainPatchTree& PatchTree() { return *patchTree_; }
  // Releases every buffer, builds the vertex format and the buffers of the
  // layout in use (with stream offsets every patch's, filled).
  void RebuildBuffers();
  // Writes every patch's buffers again (their contents were lost with the device).
  void RefillAllPatches();
  void RefreshDiffuseColors();
  void RefreshSpecularColors();
  void RefreshAllTiles();
  void EmptyBatches();
  HZVERTEXDECLARATION Declaration() const { return declaration_; }
  HZVERTEXBUFFER DynamicVertexBuffer() const { return dynamicVertices_; }
  HZINDEXBUFFER DynamicIndexBuffer() const { return dynamicIndices_; }
  // Test switch: the layout for a device without stream offsets, as chosen at load.
  void SetStreamOffsets(bool on) { streamOffsets_ = on; }

  // Writes a tile's tileVerts x tileVerts vertices from vertex `base` on and,
  // when indices is not null, two triangles for every cell of the tile inside
  // its patch that is not a hole; answers the indices written.
  uint32_t WriteTile(const Z_TerrainTile& tile, const Z_TerrainTileTargets& to, uint32_t base,
                     uint16_t* indices) const;
  // The vertex colours (with the shade while pending) or the second colours.
  void WriteTileColors(const Z_TerrainTile& tile, void* buffer, const Z_VertexFormat& format, uint32_t base,
                       bool specular) const;

  // ---- Visibility and drawing ----
  // Collects the tiles in the current view frustum, sorted by their textures.
  void Reset();
  void AddVisibleTile(Z_TerrainTile& tile);
  const std::vector<Z_TerrainTile*>& VisibleTiles() const { return visibleTiles_; }
  const std::vector<Z_TerrainPatch*>& VisiblePatches() const { return visiblePatches_; }
  // The cell window of the visible tiles: (-1, -1, 0, 0) with nothing in view.
  int32_t VisibleMinCol() const { return minCol_; }
  int32_t VisibleMinRow() const { return minRow_; }
  uint32_t VisibleMaxCol() const { return maxCol_; }
  uint32_t VisibleMaxRow() const { return maxRow_; }
  // Sets the window directly, as a draw of those cells would (for code that
  // lays things over the drawn cells without drawing the terrain).
  void SetVisibleWindow(int32_t minCol, int32_t minRow, uint32_t maxCol, uint32_t maxRow) {
    minCol_ = minCol;
    minRow_ = minRow;
    maxCol_ = maxCol;
    maxRow_ = maxRow;
  }
  // One pass per layer over the visible tiles.
  void Draw();

 private:
  friend class Z_TerrainReader;

  // Sets of coordinates the layers would use after setting layer i's stage s to set.
  uint32_t CountSlotsWith(uint32_t layer, uint32_t stage, int32_t set) const;
  void ClearGrids();
  void ClearSets();
  void DeleteLayerMaterials();
  // Column and row of the cell under the point, clamped to cellsX and cellsY.
  void ClampedCell(float x, float y, uint32_t& col, uint32_t& row) const {
    col = TruncateToIndex(x * invCellSize_);
    row = TruncateToIndex(y * invCellSize_);
    if (col > cellsX_) col = cellsX_;
    if (row > cellsY_) row = cellsY_;
  }
  void ReleaseBuffers();
  void DrawStatic();
  void DrawBatched();
  // Writes visible tiles from `next` into the dynamic buffers as batches;
  // answers how many tiles it took.
  size_t FillBatches(size_t next, void* vertices, uint16_t* indices);
  // Puts textures into a layer's material and makes it current (all states
  // with several layers, only the textures with one).
  void BindLayer(uint32_t layer, const HZTEXTURE* textures, uint32_t stageCount) const;

  float cellSize_ = 0.0f, invCellSize_ = 0.0f;
  float width_ = 0.0f, depth_ = 0.0f;
  uint32_t cellsX_ = 0, cellsY_ = 0, vertsX_ = 0, vertsY_ = 0;
  uint32_t patchCellsX_ = 0, patchCellsY_ = 0;
  uint32_t tileSize_[2] = {0, 0};
  uint32_t tileVerts_ = 0, verticesPerTile_ = 0, indicesPerTile_ = 0;
  uint32_t verticesPerPatch_ = 0, indicesPerPatch_ = 0;
  uint32_t batchVertexCapacity_ = 0, batchIndexCapacity_ = 0;
  std::unique_ptr<Z_TerrainPatchTree> patchTree_;
  HZVERTEXDECLARATION declaration_ = 0;
  HZVERTEXBUFFER dynamicVertices_ = 0;
  HZINDEXBUFFER dynamicIndices_ = 0;
  std::vector<Z_TerrainTile*> visibleTiles_;
  std::vector<Z_TerrainPatch*> visiblePatches_;
  int32_t minCol_ = -1, minRow_ = -1;
  uint32_t maxCol_ = 0, maxRow_ = 0;
  Z_TerrainDrawBatch batches_[kMaxBatches];
  uint32_t batchCount_ = 0;
  Z_StreamSet streamSet_;
  Z_Vector referenceVector_{0.0f, 0.0f, 0.0f, 0.0f};

  Z_TerrainTexturePalette palette_;
  uint32_t spareValue_ = 0;
  uint8_t gridKind_ = 0;
  std::vector<std::unique_ptr<Z_TerrainTextureGrid>> textureGrids_;
  std::vector<std::unique_ptr<Z_TerrainPaletteGrid>> paletteGrids_;
  std::vector<std::unique_ptr<Z_TerrainTextureCoordinateSet>> sets_;

  Z_TerrainSurfaceGrid surfaceGrid_;
  Z_TerrainBlockValueGrid blockValueGrid_;
  Z_String terrainSetName_;
  int32_t terrainSetEntry_ = -1;
  std::vector<Z_TerrainSurfaceType> surfaceTypes_;
  int16_t surfaceTable_[256];

  Z_Color shadeColor_;
  uint8_t shadePending_ = 1;
  bool streamOffsets_ = false;

  Z_VertexFormat vertexFormat_, positionFormat_, texCoordFormat_;
  uint32_t streamFvf_[4] = {0, 0, 0, 0};

  Z_TerrainLayer layers_[kMaxLayers];
  uint32_t layerCount_ = 0;
  int32_t slotTable_[kMaxStages];
  uint32_t slotCount_ = 0;

  std::vector<Z_TerrainVertex> vertices_;
  std::vector<float> heights_;  // the vertices' heights, set with them
  // The near (0) and far (1) planes of each vertex's cell as GetHeight reads
  // them: filled by ComputeNormals, emptied with the vertices.
  struct HeightPlane {
    float nx, ny, nz, d;
  };
  struct HeightPlanes {
    // Left unset: ComputeNormals writes every entry, so sizing the array need not clear it.
    HeightPlanes() {}
    HeightPlane plane[2];
  };
  std::vector<HeightPlanes> heightPlanes_;
  Z_Color shadeTable_[kShadeLevels];

  const char* loadError_ = nullptr;
};
