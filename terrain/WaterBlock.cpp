/*
 * Cuts a rectangle of surface cells into square patches and prepares what is needed to cull and
 * draw them. Init sizes the grid and the tree, then gives each patch its place, sphere, dry flag
 * and strip, and finally its textures. The tree takes its leaf spheres from those patch spheres
 * and merges them upwards. The block borrows the surface, which must outlive its use here.
 */
#include "terrain/WaterBlock.h"

#include "foundation/Z_Geometry.h"
#include "terrain/WaterSurface.h"

bool WaterBlock::Init(WaterSurface& s, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  Free();
  surface = &s;
  originX = x;
  originY = y;
  sizeX = w;
  sizeY = h;
  patchCells = s.PatchCells();
  invPatchCells = 1.0f / static_cast<float>(patchCells);
  // Patches over the block's own cells only, so a partial block draws its real cells.
  patchesX = (w + patchCells - 1) / patchCells;
  // Rounds up: 10 cells in patches of 4 give (10 + 3) / 4 = 3 patches, the last with 2 real cells.
  patchesY = (h + patchCells - 1) / patchCells;
  if (!tree.Build(patchesX, patchesY)) return false;
  scratch_.resize(s.VerticesPerPatch());
  patches.resize(size_t(patchesX) * patchesY);
  std::vector<Z_Vector> centres(patches.size());
  std::vector<float> radii(patches.size());
  for (uint32_t b = 0; b < patchesY; ++b)
    for (uint32_t a = 0; a < patchesX; ++a) {
      const size_t i = size_t(b) * patchesX + a;
      WaterPatch& p = patches[i];
      // A raw pointer back to this block, so copying or moving the block after Init would leave
      // its patches pointing at the old one.
      p.block = this;
      p.originX = a * patchCells;
      p.originY = b * patchCells;
      p.cellX = originX + p.originX;
      p.cellY = originY + p.originY;
      PatchSphere(p, centres[i], radii[i]);
      s.BuildPatchStrip(p);
    }
  RefreshTextures();
  // The tree numbers its items a + b * patchesX, the same as the patches, so an item indexes these
  // arrays directly.
  tree.ComputeSpheres([&](int32_t item, Z_Vector& centre, float& radius) {
    centre = centres[size_t(item)];
    radius = radii[size_t(item)];
  });
  return true;
}

void WaterBlock::Free() {
  patches.clear();
  tree.Clear();
  scratch_.clear();
  surface = nullptr;
  originX = originY = sizeX = sizeY = patchCells = patchesX = patchesY = 0;
  invPatchCells = 0.0f;
  lowest = 3.402823466e+38f;
  highest = -3.402823466e+38f;
}

void WaterBlock::RefreshTextures() {
  for (WaterPatch& p : patches) {
    p.textures.clear();
    // Uniform layers add no entry, so a position in p.textures is not a layer number.
    for (uint32_t l = 0; l < surface->LayerCount(); ++l)
      if (!surface->Layer(l).uniform) p.textures.push_back(surface->Layer(l).TextureAtCell(p.cellX, p.cellY));
  }
}

void WaterBlock::PatchSphere(WaterPatch& p, Z_Vector& centre, float& radius) {
  const WaterSurface& s = *surface;
  uint32_t vx = 0, vy = 0;
  s.PatchExtent(p, vx, vy);
  uint32_t n = 0;
  Z_Vector sum{0.0f, 0.0f, 0.0f, 1.0f};
  bool wet = false;
  for (uint32_t r = 0; r < vy; ++r)
    for (uint32_t c = 0; c < vx; ++c) {
      const Z_Vector v = s.GetVertexPosition(p.cellX + c, p.cellY + r);
      scratch_[n++] = v;
      sum.x += v.x;
      sum.y += v.y;
      sum.z += v.z;
      // The range is never reset between patches, so after Init it covers the whole block.
      if (v.z < lowest) lowest = v.z;
      if (v.z > highest) highest = v.z;
      // There is one cell fewer than vertices each way: 5 columns of vertices bound 4 cells, so
      // the last row and column start none.
      if (c + 1 < vx && r + 1 < vy && s.IsWetCell(p.cellX + c, p.cellY + r)) wet = true;
    }
  const float inv = 1.0f / static_cast<float>(n);
  centre = Z_Vector{sum.x * inv, sum.y * inv, sum.z * inv, 1.0f};
  // Room for the animated offsets, which stay within -2..2.
  radius = BoundingRadiusVertical(scratch_.data(), centre, n, 2.0f);
  p.allDry = wet ? 0 : 1;
}
