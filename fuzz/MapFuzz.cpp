// Any bytes given to the map reader load or fail cleanly, the full read and
// the header-only read alike; a loaded map's name lookups stay in the table.
// A terrain block loads into a terrain of the pool (its layer materials and
// buffers from a recording device), so the sections after it are read too.
// Every camera path the map holds is built and flown, as a battle would.
#include <cstddef>
#include <cstdint>

#include "control/CameraPath.h"
#include "fuzz/RecordingDevice.h"
#include "game/LevelCameraPaths.h"
#include "game/World.h"
#include "terrain/TerrainPool.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartRecordingDevice();
  TerrainPool::Init(nullptr);
  return 0;
}

namespace {
// The world gives its terrain back to the pool after every input.
struct Unloaded {
  World& world;
  ~Unloaded() { world.Unload(); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World header;
  header.LoadHeaderFromMemory(data, size);
  static World world;
  const Unloaded unload{world};
  if (!world.LoadFromMemory(data, size)) return 0;
  for (const World::Placement& p : world.placements) (void)world.Name(p.name).GetLength();
  uint64_t points = 0;
  for (const World::MapSound& s : world.sounds) points += s.pointCount;
  if (points > world.soundPoints.size()) __builtin_trap();
  for (const World::ScriptMarker& m : world.scriptMarkers)
    if (m.markerParamCount > 5) __builtin_trap();
  CameraPath path;
  for (const auto& record : world.cameraPaths) {
    if (!LevelCameraPaths::Build(world, *record, path)) continue;
    for (float t : {-0.5f, 0.0f, 0.37f, 0.5f, 1.0f, 2.0f}) {
      Z_Vector at{0.0f, 0.0f, 0.0f, 1.0f};
      Z_Quaternion turn;
      path.Evaluate(t, at, turn);
      const float along = path.TimeToPathFraction(t);
      if (!(along >= 0.0f && along <= 1.0f)) __builtin_trap();
    }
    const CameraPath copy(path);
    if (copy.TimingSampleCount() != path.TimingSampleCount()) __builtin_trap();
  }
  return 0;
}
