// fuzz-routetables-corpus <folder>: writes kit route tables of the fuzz
// target's strip of eight triangles into folder/routetables.
#include <cstdio>
#include <string>

#include "fuzz/CorpusFile.h"
#include "tools/kit/KitRouteTables.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-routetables-corpus <folder>\n");
    return 2;
  }
  kit::SurfaceMeshDesc strip;
  for (int i = 0; i < 5; ++i) strip.positions.insert(strip.positions.end(), {10.0f * float(i), 0, 1, 10.0f * float(i), 10, 1});
  for (uint32_t q = 0; q < 4; ++q) {
    const uint32_t a = 2 * q, b = 2 * q + 2, c = 2 * q + 3, d = 2 * q + 1;
    strip.corners.insert(strip.corners.end(), {a, b, c, a, c, d});
    // The third quad takes only movement mask 7.
    const uint32_t mask = q == 2 ? 1u << 7 : 1u << 9;
    strip.masks.insert(strip.masks.end(), {mask, mask});
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "routetables";
  WriteSeed(dir, "both.bin", kit::WriteRouteTablesFor(strip, {9, 7}));
  WriteSeed(dir, "one.bin", kit::WriteRouteTablesFor(strip, {9}));
  WriteSeed(dir, "none.bin", kit::WriteRouteTablesFor(strip, {}));
  return 0;
}
