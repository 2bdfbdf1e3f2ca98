// Any bytes given to the map reader load or fail cleanly, the full read and
// the header-only read alike; a loaded map's name lookups stay in the table.
#include <cstddef>
#include <cstdint>

#include "game/World.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World header;
  header.LoadHeaderFromMemory(data, size);
  World world;
  if (!world.LoadFromMemory(data, size)) return 0;
  for (const World::Placement& p : world.placements) (void)world.Name(p.name).GetLength();
  uint64_t points = 0;
  for (const World::MapSound& s : world.sounds) points += s.pointCount;
  if (points > world.soundPoints.size()) __builtin_trap();
  for (const World::ScriptMarker& m : world.scriptMarkers)
    if (m.markerParamCount > 5) __builtin_trap();
  return 0;
}
