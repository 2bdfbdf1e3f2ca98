// Any bytes given to the terrain loader load or fail cleanly; a loaded
// terrain answers its queries within its arrays.
#include <cstddef>
#include <cstdint>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_LineSegment.h"
#include "fuzz/RecordingDevice.h"
#include "terrain/Z_Terrain.h"

// Layer materials come from the material pool: a recording device provides it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // libFuzzer calls this once before the first input, so the device is there before any terrain
  // loads its layers.
  StartRecordingDevice();
  return 0;
}

// The terrain is static, so each input loads over what the previous one left; the queries run only
// after a successful load.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Z_Terrain terrain;
  Z_ByteReader in(data, size);
  if (!terrain.Load(in)) return 0;
  const float w = terrain.Width(), d = terrain.Depth();
  // Samples from a quarter of the size before the terrain to a quarter past it, in steps of a
  // tenth, so queries also land outside on all sides. With a depth of 40, y runs from -10 towards
  // 50 in steps of 4. A zero width or depth gives no samples.
  for (float y = -d * 0.25f; y < d * 1.25f; y += d * 0.1f)
    for (float x = -w * 0.25f; x < w * 1.25f; x += w * 0.1f) {
      Z_Vector n{0, 0, 1, 1}, p{0, 0, 0, 1};
      volatile float h = terrain.GetHeight(x, y) + terrain.GetHeightAndNormal(x, y, n);
      (void)h;
      terrain.GetTrianglePlane(x, y, n);
      terrain.GetNormal(x, y, n);
      (void)terrain.GetCellValue(x, y);
      (void)terrain.SurfaceGrid().GetTypeAt(x, y);
      (void)terrain.IntersectSegment(Z_LineSegment(x, y, 1000.0f, w - x, d - y, -1000.0f), p, &n);
      (void)terrain.IntersectSphere(Z_Vector{x, y, 0.0f, 1.0f}, terrain.CellSize() * 1.5f, p, &n);
      for (uint32_t g = 0; g < terrain.GridCount(); ++g) (void)terrain.GetTextureAt(g, uint32_t(x), uint32_t(y));
    }
  // These take vertex indices, not positions; a step of 7 keeps large grids quick.
  for (uint32_t c = 0; c < terrain.VertsX(); c += 7)
    for (uint32_t r = 0; r < terrain.VertsY(); r += 7) {
      (void)terrain.GetSurfaceValue(c, r);
      (void)terrain.SurfaceGrid().GetTypeQuad(c, r);
    }
  for (uint32_t s = 0; s < terrain.SetCount(); ++s) (void)terrain.GetTextureCoordinateU(0, 0, s);
  terrain.ApplyShade();
  terrain.BuildVertexFormat();
  return 0;
}
