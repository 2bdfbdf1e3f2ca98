#include "terrain/Z_TerrainTextureGrid.h"

Z_TerrainTextureGrid::~Z_TerrainTextureGrid() {}
