// Any bytes given to the water surface reader load or fail cleanly; a loaded
// surface animates, splashes, culls, draws and answers its hit tests within
// its arrays.
#include <cstddef>
#include <cstdint>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_Frustum.h"
#include "foundation/Z_LineSegment.h"
#include "foundation/Z_Matrix.h"
#include "fuzz/RecordingDevice.h"
#include "terrain/WaterSurface.h"
#include "terrain/WaterSurfaces.h"

namespace {
float Depth(float x, float y) { return (x - y) * 0.1f; }
float Level() { return 0.7f; }
}  // namespace

// The material and the buffers come from the device pools: a recording device provides them.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartRecordingDevice();
  const uint32_t archives[WaterSurfaces::kArchiveCount] = {};
  WaterSurfaces::Init(archives, Depth, Level);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static WaterSurface surface;
  Z_ByteReader in(data, size);
  if (!surface.Load(in)) return 0;
  const Z_Vector& o = surface.Origin();
  const float w = surface.Width(), d = surface.Depth(), h = surface.WaterHeight();
  // Seen from high above the middle, wide enough for the whole surface.
  Z_Frustum f;
  Z_Matrix view;
  view.Identity();
  const float span = (w > d ? w : d) + 10.0f;
  f.BuildFromView(view, Z_Vector{o.x + w * 0.5f, o.y + d * 0.5f, h + span * 2.0f, 1.0f}, 1.0f, span * 8.0f, 1.0f, 1.0f);
  surface.RebuildVisible(f);
  surface.Ripples().dropsEnabled = 1;
  surface.Update(700);
  surface.Splash(o.x + w * 0.5f, o.y + d * 0.5f, w * 0.25f + 1.0f, 0.5f);
  surface.Update(1400);
  surface.Draw();
  // Counted steps: a float stepped by a tenth of a huge extent need not move.
  for (int j = 0; j < 16; ++j)
    for (int i = 0; i < 16; ++i) {
      const float x = o.x + w * (-0.25f + 0.1f * float(i)), y = o.y + d * (-0.25f + 0.1f * float(j));
      Z_Vector p, n;
      (void)surface.IntersectSegment(Z_LineSegment(x, y, h + 100.0f, o.x + w - x, o.y + d - y, h - 100.0f), p, &n);
      (void)surface.IntersectSphere(Z_Vector{x, y, h, 1.0f}, surface.CellSize() * 1.5f, p, &n);
      volatile float v = surface.GetRippleHeightAt(x, y) + surface.GetRippleVelocityAt(x, y) + surface.GetHeightAt(x, y);
      (void)v;
      (void)surface.GetFlagsAt(x, y);
    }
  for (uint32_t l = 0; l < surface.LayerCount(); ++l) surface.SetLayerComponentCount(l, 1 + l % 4);
  surface.SwapLayers(0, surface.LayerCount() - 1);
  surface.Draw();
  if (surface.CreateBuffers()) surface.Draw();
  return 0;
}
