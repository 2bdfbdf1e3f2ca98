#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_Vector.h"
#include "render/ClothParameters.h"

class Z_ClothCollider;

namespace kit {

// One particle record as the cloth files store it (neighbours by array
// position, 0xFFFF for none; the B forms derive them from the grid).
struct ClothParticleDesc {
  Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector velocity{0.0f, 0.0f, 0.0f, 0.0f};
  Z_Vector force{0.0f, 0.0f, 0.0f, 0.0f};
  Z_Vector normal{0.0f, 0.0f, 0.0f, 0.0f};
  float weight = 1.0f;
  uint8_t active = 1;
  uint32_t tag = 0;
  uint16_t neighbours[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};  // left, right, up, down
};

// Springs name their nodes by array position; the B forms write grid numbers.
struct ClothSpringDesc {
  uint32_t kind = 0;
  uint16_t a = 0, b = 0;
  float restLength = 1.0f;
  float stiffness = 1.0f;
  float damping = 0.0f;
};

// A whole cloth. Particles are row by row (array position row × W + column);
// pinned particles are named by grid number (column × H + row) and written in
// each version's own numbering.
struct ClothDesc {
  ClothParameters parameters;
  std::vector<ClothParticleDesc> particles;
  std::vector<ClothSpringDesc> springs;
  std::vector<uint32_t> pinned;
  int32_t stageAnimations[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  uint32_t materialIndex = 0;
};

// A W × H grid hanging from row 0 in the x-z plane (x = column × spacing,
// z = −row × spacing), neighbours linked, structural springs of kind 0 along
// rows and columns and shear springs of kind 1 across each cell.
ClothDesc MakeClothGrid(uint16_t columns, uint16_t rows, float spacing);

// A cloth file of version 100, 101, 102 or 103 (any other version gives just
// the version word).
std::vector<uint8_t> BuildClothFile(const ClothDesc& cloth, uint32_t version);

// A collider's saved form (base block and shape block).
std::vector<uint8_t> BuildColliderBlock(const Z_ClothCollider& collider);

// The demo's banner: a 3 x 3 grid pinned at the two corners of one edge.
std::vector<uint8_t> BuildDemoCloth();

}  // namespace kit
