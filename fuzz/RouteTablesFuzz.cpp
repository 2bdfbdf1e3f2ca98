// Any bytes given to the route-table reader load or fail cleanly for a strip
// of eight triangles; loaded tables are then walked between every pair of
// triangles of both classes, and every walk ends.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/Z_Matrix.h"
#include "pathing/CombinedPathSearch.h"
#include "pathing/Path.h"
#include "pathing/PathManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "render/SurfaceTriangle.h"

namespace {

// Builds the strip on the first call and hands the same set to every later input, so tables loaded
// for one input are still there when the next begins.
WalkableSurfaceSet& Strip() {
  static WalkableSurfaceSet* set = [] {
    auto* s = new WalkableSurfaceSet;
    std::vector<Z_Vector> v;
    for (int i = 0; i < 5; ++i) {
      v.push_back(Z_Vector{10.0f * float(i), 0.0f, 1.0f, 1.0f});
      v.push_back(Z_Vector{10.0f * float(i), 10.0f, 1.0f, 1.0f});
    }
    std::vector<uint32_t> corners, masks;
    for (uint32_t q = 0; q < 4; ++q) {
      // Quad 1 gives corners 2, 4, 5, 3: triangles 2-4-5 and 2-5-3 share the diagonal 2-5, and
      // edge 4-5 joins quad 2.
      const uint32_t a = 2 * q, b = 2 * q + 2, c = 2 * q + 3, d = 2 * q + 1;
      corners.insert(corners.end(), {a, b, c, a, c, d});
      masks.insert(masks.end(), {1u << 9, 1u << 9});
    }
    Z_Matrix identity;
    identity.Identity();
    s->Build(v.data(), uint32_t(v.size()), corners.data(), masks.data(), 8, identity);
    PathManager::Init(100, 2000);
    return s;
  }();
  return *set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WalkableSurfaceSet& set = Strip();
  if (!set.LoadRouteTables(data, size)) {
    // A refused load must also drop the tables of an earlier input.
    if (set.RouteTableCount() != 0) __builtin_trap();
    return 0;
  }
  CombinedPathSearch search;
  search.SetSurface(&set);
  // Both classes are tried however many tables were loaded.
  for (int32_t c = 0; c < 2; ++c) {
    PathRequest request;
    request.movementClass = c;
    for (uint32_t f = 0; f < set.TriangleCount(); ++f)
      for (uint32_t g = 0; g < set.TriangleCount(); ++g) {
        const Z_Vector from = set.Triangle(f)->centre, to = set.Triangle(g)->centre;
        const int32_t steps = search.CountSteps(from, to, request);
        // More than eight steps means the walk revisits a triangle. The signed cast lets a
        // negative count pass.
        if (steps > int32_t(set.TriangleCount())) __builtin_trap();
        Path* path = search.FindPath(from, to, request);
        // No path is a valid result; a found one may hold nine waypoints at most.
        if (path && path->WaypointCount() > set.TriangleCount() + 1) __builtin_trap();
        PathManager::FreePath(path);
      }
  }
  // All 128 searches must have returned their paths, since the manager outlives this input.
  if (PathManager::UsedPathCount() != 0) __builtin_trap();
  return 0;
}
