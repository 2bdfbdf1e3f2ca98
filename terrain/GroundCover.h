#pragma once
// Grass near the camera on ground whose surface type is grass. Nothing is
// stored: every visible patch close enough to the camera is filled on demand
// with a fixed scatter of small upright triangles derived from positions, so
// the same tufts appear in every frame and on every machine. Each tuft bends
// back to rest, sways in the wind and gives way to units and buildings. A
// pool of patch buffers keeps the tuft states of the patches drawn last
// frame; a patch that leaves the view gives its buffer back.
//
// View code only: it reads the weather's wind and the push grid and touches
// no synchronised state.
#include <cstdint>
#include <vector>

#include "foundation/Z_Vector.h"
#include "render/UVAnimationPlayer.h"
#include "terrain/GroundCoverPatch.h"

class GroundCoverHooks;
struct GroundCoverWind;
class Z_Terrain;
class Z_TerrainPatch;
class Z_TerrainTextureCoordinateSet;
using HZMATERIAL = uint32_t;
using HZVERTEXBUFFER = uint32_t;
using HZINDEXBUFFER = uint32_t;

class GroundCover {
 public:
  static constexpr uint32_t kPatchBuffers = 100;
  // Tufts per cell along each axis: more would not fit a patch buffer or the weight grid.
  static constexpr uint32_t kMaxGridSize = 8;
  static constexpr uint32_t kWeightSide = 32;
  static constexpr uint32_t kDefaultAnimation = 119;
  static constexpr uint32_t kVertexFormat = 722;
  static constexpr uint32_t kVertexSize = 48;

  // The map's ground-cover settings.
  struct Settings {
    int32_t uvAnimation = -1;  // -1: the default grass atlas
    uint32_t gridSize = 4;
    float stiffness = 1.0f, damping = 1.0f, windResponse = 1.0f, pushStrength = 1.0f, height = 1.0f;
    uint32_t tint = 0xFFFFFFFFu;
    uint8_t enabled = 1;
  };

  GroundCover();
  ~GroundCover();
  GroundCover(const GroundCover&) = delete;
  GroundCover& operator=(const GroundCover&) = delete;

  static GroundCover& Instance();
  // Null restores the defaults (no camera: nothing is drawn).
  static void SetHooks(GroundCoverHooks* hooks);

  // Takes the terrain and the settings, derives the sizes, builds the weight
  // table and (again on a later level) the buffers, binds the grass
  // animation and makes the grass material. n of 0 leaves the grass off.
  void LevelInit(Z_Terrain* terrain, const Settings& settings);
  // Gives back everything LevelInit took; at unload and shutdown.
  void Free();
  // The "Grass" graphics option (copied at load and when options change).
  void SetGrassOption(bool on) { grassOption_ = on; }
  bool GrassOption() const { return grassOption_; }

  // The frame's draw over the terrain's visible patches.
  void Draw();
  // The same over a given list of patches (tests choose them).
  void DrawPatches(const std::vector<Z_TerrainPatch*>& patches);

  void ResetPatchBuffer(GroundCoverPatch& buffer);
  // One physics step of one tuft at (x, y, z); heightValue is kept in 0..height.
  void StepTuft(Z_Vector& bend, Z_Vector& velocity, float x, float y, float z, float focusX, float focusY,
                float& heightValue, uint32_t elapsed) const;

  // The scatter: the sine-table entry of |trunc(v)| modulo 3600 tenths of a degree.
  static float Scatter(float v);

  // Read-outs for the set-up and tests.
  const Settings& CurrentSettings() const { return settings_; }
  bool IsActive() const { return terrain_ && settings_.enabled && settings_.gridSize && grassOption_; }
  uint32_t TuftsPerPatch() const { return tuftsPerPatch_; }
  uint32_t VertexCapacity() const { return vertexCapacity_; }
  uint32_t PatchesPerBatch() const { return patchesPerBatch_; }
  // A tuft in column j and row i of a patch reads Weight(pattern, j, i): the
  // first index runs along a (the corners of bits 0 and 2 lie at its high end).
  float Weight(uint32_t pattern, uint32_t a, uint32_t b) const {
    return weights_[((pattern & 15u) * kWeightSide + a) * kWeightSide + b];
  }
  uint32_t FreeBufferCount() const { return freeCount_; }
  // Tufts and triangles written by the last draw.
  uint32_t LastTriangleCount() const { return lastTriangles_; }
  HZMATERIAL Material() const { return material_; }
  HZVERTEXBUFFER VertexBuffer() const { return vertexBuffer_; }
  uint32_t AnimationHandle() const { return animation_; }

  // The corner pattern of the patch whose first vertex is (column, row):
  // bit 0 (row, column + 4), 1 (row, column), 2 (row + 4, column + 4),
  // 3 (row + 4, column) set where the ground is grass.
  uint32_t CornerPattern(uint32_t column, uint32_t row) const;

 private:
  struct Frame {
    Z_Vector eye{}, right{};
    float focusX = 0, focusY = 0;
    uint32_t elapsed = 0;
    int32_t texSet = -1;
    bool fog = false;
    // The weather's wind for this frame's tufts.
    const GroundCoverWind* wind = nullptr;
  };

  void StepTuftIn(const GroundCoverWind& wind, Z_Vector& bend, Z_Vector& velocity, float x, float y, float z,
                  float focusX, float focusY, float& heightValue, uint32_t elapsed) const;
  void BuildWeightTable();
  void ReleaseResources();
  // Takes a buffer off the free list (null when none is left).
  GroundCoverPatch* TakeFreeBuffer();
  void ReturnBuffer(GroundCoverPatch& buffer);
  // The patch's buffer: kept, or a free one filled and settled; null to skip.
  GroundCoverPatch* BufferFor(Z_TerrainPatch& patch, uint32_t pattern, const Frame& f);
  // Writes the patch's tufts from vertex 3 x `written` on; answers the triangles written.
  uint32_t WritePatch(Z_TerrainPatch& patch, GroundCoverPatch& buffer, uint32_t pattern, const float fades[4],
                      const Frame& f, uint8_t* vertices, uint16_t* indices, uint32_t written, uint32_t room);
  // The terrain's layer coordinates of a point, from one coordinate set
  // checked once per patch; the last cell's corners are kept.
  struct LayerLookup {
    const Z_TerrainTextureCoordinateSet* set = nullptr;
    uint32_t components = 0;
    bool offsets = false;
    uint32_t column = ~0u, row = ~0u;
    float corners[2][4] = {};
    float offset[2] = {};
  };
  void PrepareLayerCoordinates(int32_t set, LayerLookup& out) const;
  void LayerCoordinates(float x, float y, LayerLookup& lookup, float out[2]) const;

  Z_Terrain* terrain_ = nullptr;
  Settings settings_;
  bool grassOption_ = true;
  bool buffersReady_ = false;
  uint32_t tuftsPerPatch_ = 0, vertexCapacity_ = 0, patchesPerBatch_ = 0, side_ = 0;
  std::vector<float> weights_;  // 16 patterns of 32 x 32
  GroundCoverPatch* buffers_ = nullptr;
  GroundCoverPatch* free_[kPatchBuffers] = {};
  uint32_t freeCount_ = 0;
  HZVERTEXBUFFER vertexBuffer_ = 0;
  HZINDEXBUFFER indexBuffer_ = 0;
  HZMATERIAL material_ = 0;
  uint32_t animation_ = 0;
  UVAnimationPlayer player_;
  // The atlas frames' corners: bottom-left, tip, bottom-right (u, v each).
  std::vector<float> frameUVs_;
  uint32_t frameCount_ = 0;
  uint32_t lastDraw_ = 0;
  bool drawnBefore_ = false;
  uint32_t lastTriangles_ = 0;
};
