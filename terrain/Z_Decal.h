#pragma once
// A textured patch laid over the terrain: a grid that follows the terrain's
// cells over the decal's square, every vertex at the ground's height (lifted
// onto the water where asked). A decal fades in, lives, fades out and can
// grow from a start scale to an end scale. Its placement on the grid is
// recomputed only when its position, rotation, scale or size changed; its
// vertices are written every draw, clipped to the cells the terrain drew.
#include <cstdint>

#include "foundation/Z_Color.h"
#include "foundation/Z_Vector.h"

class Z_ByteReader;
class Z_ByteWriter;
class Z_DecalBatch;
class Z_Material;
class Z_Terrain;
class Z_VertexFormat;
using HZMATERIAL = uint32_t;
using HZTEXTURE = uint32_t;

class Z_Decal {
 public:
  static constexpr int kTextureSlots = 16;
  static constexpr int kGenerators = 8;
  static constexpr uint32_t kForever = 0xFFFFFFFFu;
  static constexpr uint32_t kSavedVersion = 3;
  // The saved record's size by version (index 1..3).
  static constexpr uint32_t kSavedSize[4] = {0, 282, 283, 284};
  // The unrotated angles: exactly 0 and exactly one turn.
  static constexpr float kFullTurn = 6.2831855f;

  // Writes the texture coordinates of one stage for the grid vertex over
  // terrain vertex (column, row) into `vertex` of the locked buffer.
  using TexCoordGenerator = void (*)(const Z_Decal& decal, float column, float row, int stage,
                                     const Z_VertexFormat& format, void* buffer, uint32_t vertex, uintptr_t user);
  using PreDrawCallback = void (*)(Z_Decal& decal, uintptr_t user);
  // A vertex colour (packed ARGB) at a world point.
  using ColorCallback = uint32_t (*)(const Z_Decal& decal, float x, float y, uintptr_t user);
  using WaterTest = bool (*)(float x, float y);
  using WaterDepth = float (*)(float x, float y);
  // Adds more of the decal to the batch (surfaces other than the terrain);
  // true turns on the height check of the decal's own terrain vertices.
  using FillHook = bool (*)(Z_Decal& decal, Z_DecalBatch& batch);

  struct GridPlacement {
    int32_t firstColumn = -1, firstRow = -1;
    int32_t clippedBefore = 0, clippedAfter = 0;  // columns before, rows after
    int32_t columns = 0, rows = 0;
  };
  struct VisibleWindow {
    int32_t firstColumn = -1, firstRow = -1;
    int32_t columnOffset = 0, rowOffset = 0;
    int32_t columns = 0, rows = 0;
  };

  Z_Decal();
  virtual ~Z_Decal();
  Z_Decal(const Z_Decal&) = delete;
  Z_Decal& operator=(const Z_Decal&) = delete;

  // ---- virtual operations, in slot order ----
  // Releases the owned material and textures, then every field to its start value.
  virtual void Reset();
  // The saved record of the current version.
  virtual bool Save(Z_ByteWriter& out) const;
  // A record of version 1..3. Resources, callbacks and the terrain are not in
  // it: the owner restores them. On failure the decal is left reset.
  virtual bool Load(Z_ByteReader& in);
  // Timing at game time `time`, then the placement when something moved.
  virtual void Update(uint32_t time);
  virtual void SetBaseSize(const Z_Vector& size);
  virtual void SetPosition(const Z_Vector& position);

  // ---- setters: base plus a random variation (none when the variation is 0) ----
  void SetAlpha(float base, float variation);
  void SetStartScaleX(float base, float variation);
  void SetStartScaleY(float base, float variation);
  void SetEndScaleX(float base, float variation);
  void SetEndScaleY(float base, float variation);
  void SetFadeInDelay(int32_t base, int32_t variation);
  void SetFadeInTime(int32_t base, int32_t variation);
  // -1 stays -1: forever.
  void SetLifetime(int32_t base, int32_t variation);
  void SetFadeOutTime(int32_t base, int32_t variation);
  void SetGrowDelay(int32_t base, int32_t variation);
  void SetGrowTime(int32_t base, int32_t variation);
  void SetRotation(float radians) { rotation = radians; }
  // Start and end scales alike, without variation: a decal that keeps its size.
  void SetFixedScale(float x, float y);
  // At the point's ground height on the decal's own terrain (a point on a
  // walkable surface may stand above it); the point as given without terrain.
  void SetPositionOnGround(const Z_Vector& at);

  // ---- resources ----
  void SetMaterial(HZMATERIAL material);
  void SetIndexedMaterial(uint32_t index);
  void SetTexture(HZTEXTURE texture, int slot);
  void SetIndexedTexture(int32_t index, int slot);
  void SetTexCoordGenerator(TexCoordGenerator generator, int stage, uintptr_t user);

  // ---- the standard callbacks ----
  static void PlanarTexCoords(const Z_Decal& decal, float column, float row, int stage, const Z_VertexFormat& format,
                              void* buffer, uint32_t vertex, uintptr_t user);
  static void TerrainTexCoords(const Z_Decal& decal, float column, float row, int stage, const Z_VertexFormat& format,
                               void* buffer, uint32_t vertex, uintptr_t user);
  static void SyncTerrainTexturePan(Z_Decal& decal, uintptr_t user);

  // ---- geometry and drawing ----
  void Rebuild();
  void ComputeBounds();
  void ClipToTerrainWindow();
  void Draw(Z_DecalBatch& batch);
  // The half-extents of the square the decal covers at its current scale.
  void GetHalfExtents(float& ex, float& ey) const;
  // (p, q) turned by the decal's rotation matrix.
  void Rotate(float p, float q, float& outP, float& outQ) const;
  // The colours a vertex at (x, y) over terrain vertex (column, row) takes,
  // before the alpha rules.
  Z_Color DiffuseAt(float x, float y, uint32_t column, uint32_t row) const;
  Z_Color SpecularAt(float x, float y, uint32_t column, uint32_t row) const;

  // ---- the decal system's globals ----
  static void SetWaterFunctions(WaterTest test, WaterDepth depth);
  static WaterTest GetWaterTest();
  static WaterDepth GetWaterDepth();
  static void SetFillHook(FillHook hook);
  static FillHook GetFillHook();
  // The material of the decal being drawn (null: the default), for the fill hook.
  static const Z_Material* DrawMaterial();
  // The next draw refills the scratch material from its source: materials
  // may have changed since the last draw pass (texture scrolling).
  static void ForgetDrawMaterial();

  // ---- fields ----
  HZMATERIAL borrowedMaterial = 0;  // a plain material, not owned
  HZMATERIAL ownedMaterial = 0;     // an indexed material, released on change
  HZTEXTURE textures[kTextureSlots] = {};
  uint8_t ownsTexture[kTextureSlots] = {};
  TexCoordGenerator generators[kGenerators] = {};
  PreDrawCallback preDraw = nullptr;
  ColorCallback diffuseCallback = nullptr;
  ColorCallback specularCallback = nullptr;
  uintptr_t generatorUser[kGenerators] = {};
  uintptr_t preDrawUser = 0, diffuseUser = 0, specularUser = 0;
  Z_Vector boundsHalfExtents{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector boundsCentre{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector baseSize{1.0f, 1.0f, 1.0f, 1.0f};
  Z_Vector builtBaseSize{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector builtPosition{0.0f, 0.0f, 0.0f, 1.0f};
  float rotation = 0.0f, builtRotation = 0.0f;
  const Z_Terrain* terrain = nullptr;
  float rotationMatrix[4] = {1.0f, 0.0f, -0.0f, 1.0f};  // cos r, sin r, -sin r, cos r
  float alpha = 0.0f, maxAlpha = 0.0f;
  float scaleX = 0.0f, scaleY = 0.0f;
  float builtScaleX = 0.0f, builtScaleY = 0.0f;
  float startScaleX = 0.0f, startScaleY = 0.0f;
  float endScaleX = 0.0f, endScaleY = 0.0f;
  uint32_t startTime = 0;
  uint32_t fadeInDelay = 0, fadeInTime = 0, lifetime = kForever, fadeOutTime = 0;
  uint32_t growDelay = 0, growTime = 0;
  Z_Color diffuse{0xFFFFFFFFu}, specular{0xFFFFFFFFu};
  int32_t sortValue = 0, layer = 0;
  uint8_t alwaysVisible = 1;
  uint8_t storedFlag = 0;  // kept in the saved record only
  uint8_t finished = 0;
  uint8_t fadeOutNow = 0;
  uint8_t diffuseFromTerrain = 1;
  uint8_t specularFromTerrain = 1;
  uint8_t allowedOverWater = 0;
  uint8_t followWater = 0;
  uint8_t matureContent = 0;
  uint8_t noHeightCheck = 0;
  uint8_t geometryDirty = 1;
  uint8_t geometryValid = 1;
  GridPlacement grid;
  VisibleWindow window;
  float uSize = 0.0f, vSize = 0.0f, uOffset = 0.0f, vOffset = 0.0f, uStep = 0.0f, vStep = 0.0f;
  float halfHeight = 0.0f;
  uint8_t active = 1, enabled = 1, visibleThisFrame = 0, additive = 0;

  // False from a load until the placement was rebuilt on this terrain.
  bool PlacementChecked() const { return placementChecked_ != 0; }

 private:
  void ResetFields();
  void BuildRotationMatrix();
  bool ReadRecord(Z_ByteReader& in);
  // The height a grid vertex takes: ground + 0.01, on the water when followed.
  float SurfaceHeight(float x, float y, float ground) const;
  void FillGridVertices(const Z_DecalBatch& batch, void* buffer, uint32_t base, bool heightCheck) const;
  void WriteGridIndices(uint16_t* indices, uint32_t base) const;
  void PreparePlanarMapping();

  uint8_t placementChecked_ = 1;
  // The per-draw terms of the planar texture mapping.
  float planar_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
