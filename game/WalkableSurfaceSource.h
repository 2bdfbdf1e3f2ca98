#pragma once
#include <vector>

#include "foundation/Z_Vector.h"

// Where ground decals find the walkable surfaces of placed objects (bridges,
// platforms): the owner of the map objects installs one, and the decal draw
// projects every decal onto the triangles it reports.
class WalkableSurfaceSource {
 public:
  struct Triangle {
    Z_Vector corners[3];  // world space
    bool walkable = true;
  };

  // The triangles of the walkable-surface grids of the objects whose footprint
  // meets the rectangle, each once, in world space.
  virtual void CollectTriangles(float minX, float minY, float maxX, float maxY, std::vector<Triangle>& out) = 0;

 protected:
  ~WalkableSurfaceSource() = default;
};
