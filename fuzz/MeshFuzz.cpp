// Any bytes given to the mesh reader load or fail cleanly; a loaded mesh
// answers every query within its arrays.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/Z_Mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Z_Mesh mesh;
  const uint32_t fvf = 0x2 | 0x10 | 0x40 | 0x80 | 0x200 | 0x10000;  // two sets, the first of 3 floats
  if (!mesh.LoadFromMemory(data, size, fvf, 5000)) return 0;
  std::vector<uint8_t> bytes;
  for (int slot = 0; slot <= Z_Mesh::kIndexBuffer; ++slot) mesh.BuildBufferBytes(slot, fvf, bytes);
  mesh.BuildTriangles();
  Z_Vector lo, hi;
  mesh.GetBounds(lo, hi);
  for (uint32_t a = 0; a < mesh.GetAnimationCount(); ++a) {
    const Z_MeshAnimation* anim = mesh.GetAnimation(a);
    for (uint32_t k = 0; k < anim->keyCount && k < 64; ++k)
      for (int s = 0; s < Z_Mesh::kStreamCount; ++s) {
        uint32_t n = 0;
        const void* p = mesh.GetStreamData(a, k, s, n);
        if (p && n > 0) {
          volatile uint8_t last = static_cast<const uint8_t*>(p)[0];
          (void)last;
        }
      }
  }
  return 0;
}
