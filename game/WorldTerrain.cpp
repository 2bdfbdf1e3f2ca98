// The world's calls into its terrain. No terrain reader exists yet, so no
// world has a terrain: every query gives its neutral answer.
#include "game/World.h"

bool World::TerrainCellValue(float, float, uint32_t& value) const {
  value = 0;
  return false;
}

float World::TerrainHeight(float, float) const { return 0.0f; }

bool World::TerrainExtent(float& width, float& depth) const {
  width = depth = 0;
  return false;
}

void World::TerrainSetOverlay(uint32_t) {}

void World::TerrainPanClouds() {}

void World::TerrainShade(uint32_t) {}
