// A kit terrain and the level the game camera takes from it, for the camera tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "control/GameCamera.h"
#include "tools/kit/KitTerrain.h"

namespace camera_level {

// The half-resolution height grid the map keeps for a kit terrain: every
// second vertex in each direction.
struct KitLevel {
  std::vector<float> grid;
  GameCameraLevel level;
  explicit KitLevel(const kit::TerrainDesc& t, const float margins[4] = nullptr) {
    const uint32_t verts = uint32_t(t.width / t.cellSize) + 1;
    const uint32_t side = verts / 2 + 1;
    for (uint32_t j = 0; j < side; ++j)
      for (uint32_t i = 0; i < side; ++i)
        grid.push_back(t.heights[size_t(std::min(2 * j, verts - 1)) * verts + std::min(2 * i, verts - 1)]);
    level.heightGrid = grid.data();
    level.heightGridCount = grid.size();
    level.heightGridWidth = level.heightGridHeight = int32_t(side);
    level.terrainCellSize = t.cellSize;
    level.worldWidth = t.width;
    level.worldHeight = t.depth;
    level.hasTerrain = true;
    for (int i = 0; i < 4; ++i) level.boundary[i] = margins ? margins[i] : 0.0f;
  }
};

// A kit terrain of `size` × `size` with 1-unit cells, its heights rising
// `slope` per unit of x (0: flat).
inline kit::TerrainDesc KitTerrain(float size, float slope) {
  kit::TerrainDesc t;
  t.cellSize = 1.0f;
  t.width = t.depth = size;
  const uint32_t verts = uint32_t(size) + 1;
  for (uint32_t j = 0; j < verts; ++j)
    for (uint32_t i = 0; i < verts; ++i) t.heights.push_back(slope * float(i));
  return t;
}

}  // namespace camera_level
