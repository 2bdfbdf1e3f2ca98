#include "game/WalkableSurfaceTriangles.h"

#include <algorithm>

#include "foundation/Z_List.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Rect.h"
#include "game/Object.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "render/MeshTriangleGrid.h"
#include "render/SurfaceTriangle.h"
#include "scene/HandleLookups.h"

namespace {

// The bit of a triangle's movement mask that lets ordinary movers walk it:
// the triangles a mark on the ground may lie on.
constexpr uint32_t kOrdinaryMovers = 1u << 9;
constexpr uint32_t kNoOwner = 0xFFFFFFFFu;

}  // namespace

WalkableSurfaceTriangles& WalkableSurfaceTriangles::Instance() {
  static WalkableSurfaceTriangles instance;
  return instance;
}

void WalkableSurfaceTriangles::CollectTriangles(float minX, float minY, float maxX, float maxY,
                                                std::vector<Triangle>& out) {
  if (!(minX <= maxX) || !(minY <= maxY)) return;
  const Z_Rect area(minX, minY, maxX, maxY);
  // Surface sets hold their grids in world space: the pose is the identity.
  const Z_Vector atRest{0.0f, 0.0f, 0.0f, 1.0f};
  const Z_Quaternion noTurn{};
  Z_List<TriangleGridCell> cells;
  cells.Init(64, 64);
  for (const WalkableSurfaceSet* set : WalkableSurfaceManager::ActiveSets()) {
    if (!set || set->TriangleCount() == 0) continue;
    // An object's surface counts while the object holds it (a released
    // object's walkable collision is gone); a set without an owner always.
    if (set->ownerHandle != kNoOwner) {
      const Object* owner = GetObjectByHandle(set->ownerHandle);
      if (!owner || owner->GetWalkableSurfaceId() != set->id) continue;
    }
    const MeshTriangleGrid& grid = set->Grid();
    if (!grid.HasCells()) continue;
    grid.CellsInRectangle(area, atRest, noTurn, cells, false);
    if (cells.Count() == 0) continue;
    // A triangle reaches into several cells: a stamp per query keeps it once.
    if (seen_.size() < set->TriangleCount()) seen_.resize(set->TriangleCount(), 0);
    if (++stamp_ == 0) {
      std::fill(seen_.begin(), seen_.end(), 0);
      stamp_ = 1;
    }
    const std::vector<Z_Vector>& vertices = set->Vertices();
    // The list runs from the last cell visited back to the first: walk it
    // from its tail so that triangles come out in cell order.
    std::vector<const TriangleGridCell*> order;
    for (auto* n = cells.Head(); n; n = n->next) order.push_back(n->value);
    for (auto c = order.rbegin(); c != order.rend(); ++c) {
      const TriangleGridCell& cell = **c;
      for (uint32_t i = 0; i < cell.count; ++i) {
        const uint32_t index = cell.triangles[i];
        if (index >= set->TriangleCount() || seen_[index] == stamp_) continue;
        seen_[index] = stamp_;
        const SurfaceTriangle* t = set->Triangle(index);
        if (!t) continue;
        Triangle found;
        bool valid = true;
        float loX = 0, hiX = 0, loY = 0, hiY = 0;
        for (int k = 0; k < 3; ++k) {
          if (t->vertices[k] >= vertices.size()) {
            valid = false;
            break;
          }
          const Z_Vector& v = vertices[t->vertices[k]];
          found.corners[k] = v;
          loX = k == 0 ? v.x : std::min(loX, v.x);
          hiX = k == 0 ? v.x : std::max(hiX, v.x);
          loY = k == 0 ? v.y : std::min(loY, v.y);
          hiY = k == 0 ? v.y : std::max(hiY, v.y);
        }
        // Cells are tested grown by half a cell: a triangle that stays clear
        // of the rectangle is not under the mark.
        if (!valid || hiX < minX || loX > maxX || hiY < minY || loY > maxY) continue;
        found.walkable = (t->flags & kOrdinaryMovers) != 0;
        out.push_back(found);
      }
    }
  }
}
