#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_Vector.h"
#include "terrain/WaterPatch.h"
#include "terrain/WaterSphereTree.h"

class WaterSurface;

// A rectangle of a water surface's cells with its own tree of patches.
class WaterBlock {
 public:
  // Lays out the patches of the block at cell (x, y) of w x h cells and
  // computes their textures, dry flags and spheres; false when the tree
  // cannot be built.
  bool Init(WaterSurface& surface, uint32_t x, uint32_t y, uint32_t w, uint32_t h);
  void Free();
  // Refreshes patch textures from the surface's tiled layers.
  void RefreshTextures();

  WaterSurface* surface = nullptr;
  uint32_t originX = 0, originY = 0, sizeX = 0, sizeY = 0;
  uint32_t patchCells = 0;
  float invPatchCells = 0.0f;
  uint32_t patchesX = 0, patchesY = 0;
  std::vector<WaterPatch> patches;
  WaterSphereTree tree;
  float lowest = 3.402823466e+38f, highest = -3.402823466e+38f;

 private:
  void PatchSphere(WaterPatch& p, Z_Vector& centre, float& radius);
  std::vector<Z_Vector> scratch_;
};
