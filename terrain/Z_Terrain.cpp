#include "terrain/Z_Terrain.h"

#include "foundation/Z_ByteReader.h"
#include "terrain/Z_TerrainPaletteGrid.h"
#include "terrain/Z_TerrainTextureCoordinateSet.h"
#include "terrain/Z_TerrainTextureGrid.h"

Z_Terrain::Z_Terrain() { Free(); }

Z_Terrain::~Z_Terrain() { Free(); }

bool Z_Terrain::Fail(const char* reason) {
  loadError_ = reason;
  return false;
}

void Z_Terrain::Free() {
  vertices_.clear();
  cellSize_ = invCellSize_ = width_ = depth_ = 0.0f;
  cellsX_ = cellsY_ = vertsX_ = vertsY_ = 0;
}

bool Z_Terrain::Load(Z_ByteReader& in) {
  Free();
  uint32_t version = 0;
  if (!in.ReadU32(version)) return Fail("terrain block: short read");
  return Fail("Invalid version in Z_Terrain::Load()");
}
