#pragma once
#include <cstdint>
#include <vector>

using HZTEXTURE = uint32_t;
using HZMATERIAL = uint32_t;

// The battle's minimap: a 128 x 128 picture of the map from the preview
// colours the map file carries, a greyed copy of it for fogged ground, and
// the display texture rebuilt from the two (every fifth unforced call) with
// the fog of war and the player-coloured squares of visible units and
// remembered buildings painted over. The HUD shows the display texture on its
// minimap frame; the HUD and the game mouse turn frame points into world
// points and back through the two mappings. One global object.
//
// The pictures are kept in memory as well as in the textures (ARGB words,
// row-major, row 0 the map's far edge): the textures are rewritten from them
// row by row with the lock's pitch.
class Minimap {
 public:
  static constexpr uint32_t kSize = 128;
  static constexpr uint32_t kTexels = kSize * kSize;

  // What the minimap reads of the battle, which the shell installs. Each may
  // be missing: a missing map gives no minimap, a missing fog reads as seen,
  // missing squares paint nothing.
  struct MapInfo {
    uint32_t cellsX = 0, cellsY = 0;
    float worldWidth = 0.0f, worldHeight = 0.0f, cellSize = 0.0f;
    const uint16_t* preview = nullptr;  // 5-6-5 colours, row-major
    uint32_t previewCount = 0;
  };
  struct Square {
    float x, y;
    uint32_t colour;  // ARGB
  };
  enum Fog : int32_t { kSeen = 0, kFogged = 1, kShrouded = 2 };
  struct Services {
    bool (*mapInfo)(MapInfo& out) = nullptr;  // false: no terrain
    bool (*fogEnabled)() = nullptr;
    // The local player's fog at a world position.
    int32_t (*fogAt)(float x, float y) = nullptr;
    uint32_t (*shroudColour)() = nullptr;
    // The remembered buildings and the units the local player may see, with
    // their owners' colours (the owner's rules are the battle's).
    void (*buildings)(std::vector<Square>& out) = nullptr;
    void (*units)(std::vector<Square>& out) = nullptr;
  };
  static Services services;

  static Minimap& Global();

  Minimap() = default;
  ~Minimap();
  Minimap(const Minimap&) = delete;
  Minimap& operator=(const Minimap&) = delete;

  // The pictures from the installed map and the camera boundary's margins
  // {left, top, right, bottom} (world units); false without a map or when a
  // texture cannot be made or written (the minimap then has no picture).
  bool Init(const float margins[4]);
  // The textures and the material go; every field back to its start.
  void Release();
  // Forced: at once. Otherwise on every fifth call (four skipped after each
  // rebuild). False when nothing was rebuilt or the upload failed.
  bool Refresh(bool force);
  // A new boundary for the mappings (the pictures stay).
  void SetBoundary(const float margins[4]);

  // World (x, y) to frame (u, v) in 0..1, v growing downwards, and back.
  // Points outside the playable area map to its edge.
  void WorldToMinimap(float x, float y, float& u, float& v) const;
  bool MinimapToWorld(float u, float v, float& x, float& y) const;
  // The texture coordinates of the frame's corner i (0..3: top-left,
  // top-right, bottom-left, bottom-right).
  void GetCorner(int32_t i, float& u, float& v) const;

  bool HasMap() const { return hasMap_; }
  HZTEXTURE DisplayTexture() const { return display_; }
  HZMATERIAL Material() const { return material_; }
  // The playable area inside the unit square {uMin, vMin, uMax, vMax}.
  const float* PlayRect() const { return playRect_; }
  const uint32_t* DisplayTexels() const { return displayTexels_.data(); }
  const uint32_t* FogTexels() const { return fogTexels_.data(); }
  const uint32_t* BaseTexels() const { return baseTexels_.data(); }
  uint32_t Rebuilds() const { return rebuilds_; }
  // Forced refreshes asked for (with or without a map), for the game's flow.
  uint32_t ForcedRequests() const { return forcedRequests_; }

 private:
  bool Upload(HZTEXTURE texture, const std::vector<uint32_t>& texels);
  void PaintSquare(float x, float y, uint32_t colour, uint32_t size);
  bool InPlayableArea(float x, float y) const;

  bool hasMap_ = false;
  MapInfo map_{};
  float halfWidth_ = 0.0f, halfHeight_ = 0.0f;
  float margins_[4] = {};  // left, top, right, bottom
  float playWidth_ = 0.0f, playHeight_ = 0.0f;
  float playRect_[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  float corners_[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  uint32_t countdown_ = 0;
  uint32_t rebuilds_ = 0, forcedRequests_ = 0;
  HZTEXTURE display_ = 0, base_ = 0, fog_ = 0;
  HZMATERIAL material_ = 0;
  std::vector<uint32_t> baseTexels_, fogTexels_, displayTexels_;
  std::vector<Square> squares_;
};
