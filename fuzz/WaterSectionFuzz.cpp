// Any bytes given to the map's water section reader load or fail cleanly; the
// bodies of a loaded section then go through every water quality, their
// per-frame update and their draw, and give every surface back.
// Input: the variant (first byte, taken modulo 4, plus 1), then the section.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/Z_ByteReader.h"
#include "fuzz/RecordingDevice.h"
#include "game/World.h"
#include "terrain/WaterSurfaces.h"

// Surfaces, the reflection map and the bump texture come from the device pools.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartRecordingDevice();
  const uint32_t archives[WaterSurfaces::kArchiveCount] = {};
  WaterSurfaces::Init(archives, nullptr, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  if (size < 1) return 0;
  const uint8_t variant = uint8_t(data[0] % 4 + 1);
  Z_ByteReader in(data + 1, size - 1);
  if (world.ReadWaterBodies(in, variant)) {
    for (int32_t quality : {2, 0, 1, 2, 1, 0}) {
      world.SetWaterQuality(quality);
      world.UpdateWaterBodies(uint32_t(100 * (quality + 1)));
      world.RenderReflectionMap();
      world.DrawWaterBodies();
    }
  }
  world.ReleaseWaterBodies();
  world.ReleaseReflectionMap();
  world.waterQuality = -1;
  if (WaterSurfaces::ActiveCount() != 0) std::abort();  // a surface was kept
  return 0;
}
