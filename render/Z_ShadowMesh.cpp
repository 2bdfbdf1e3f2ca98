/*
 * Turns a triangle list into the adjacency that shadow volumes are built from. BuildFromMesh maps
 * vertex indices to distinct-position numbers and hands them to Build, which checks them, has
 * FindNeighbours link triangles across shared edges and accepts only a closed mesh. Results are
 * stored after the last check, so a failed build leaves the geometry empty.
 */
#include "render/Z_ShadowMesh.h"

#include <algorithm>

#include "render/Z_Mesh.h"

void Z_ShadowMesh::Clear() {
  vertexCount = triangleCount = 0;
  triangles.clear();
  triangles.shrink_to_fit();
  restPositions.clear();
  restPositions.shrink_to_fit();
}

void Z_ShadowMesh::FindNeighbours(std::vector<Triangle>& tris) {
  struct Edge {
    uint32_t key;  // low position << 16 | high position
    uint32_t triangle;
  };
  std::vector<Edge> edges;
  edges.reserve(tris.size() * 3);
  // Ordering the pair makes both directions of an edge equal: corners 7 and 3, or 3 and 7, give 3
  // << 16 | 7 = 196615.
  auto keyOf = [](uint16_t a, uint16_t b) { return a < b ? (uint32_t(a) << 16 | b) : (uint32_t(b) << 16 | a); };
  for (uint32_t t = 0; t < tris.size(); ++t)
    for (int e = 0; e < 3; ++e) edges.push_back({keyOf(tris[t].corners[e], tris[t].corners[(e + 1) % 3]), t});
  // Triangle order within equal keys makes the lookup below find the lowest-numbered neighbour.
  // Where triangles 2, 5 and 9 share an edge, 2 gets 5 while 5 and 9 both get 2.
  std::sort(edges.begin(), edges.end(),
            [](const Edge& a, const Edge& b) { return a.key != b.key ? a.key < b.key : a.triangle < b.triangle; });
  for (uint32_t t = 0; t < tris.size(); ++t) {
    for (int e = 0; e < 3; ++e) {
      const uint32_t key = keyOf(tris[t].corners[e], tris[t].corners[(e + 1) % 3]);
      auto it = std::lower_bound(edges.begin(), edges.end(), key, [](const Edge& x, uint32_t k) { return x.key < k; });
      // Entries of one key run in triangle order: the first that is not t.
      while (it != edges.end() && it->key == key && it->triangle == t) ++it;
      tris[t].neighbours[e] = (it != edges.end() && it->key == key) ? int32_t(it->triangle) : -1;
    }
  }
}

void Z_ShadowMesh::FindNeighboursBySearch(std::vector<Triangle>& tris) {
  for (size_t i = 0; i < tris.size(); ++i)
    for (int e = 0; e < 3; ++e) {
      const uint16_t a = tris[i].corners[e], b = tris[i].corners[(e + 1) % 3];
      tris[i].neighbours[e] = -1;
      for (size_t k = 0; k < tris.size() && tris[i].neighbours[e] < 0; ++k) {
        if (k == i) continue;
        for (int f = 0; f < 3; ++f) {
          const uint16_t c = tris[k].corners[f], d = tris[k].corners[(f + 1) % 3];
          if ((a == c && b == d) || (a == d && b == c)) {
            tris[i].neighbours[e] = int32_t(k);
            break;
          }
        }
      }
    }
}

bool Z_ShadowMesh::Build(const std::vector<uint16_t>& corners, const std::vector<Z_Vector>& positions) {
  Clear();
  if (corners.empty() || corners.size() % 3 != 0 || positions.size() > kMaxPositions) return false;
  const uint32_t count = uint32_t(corners.size() / 3);
  std::vector<Triangle> tris(count);
  for (uint32_t t = 0; t < count; ++t) {
    for (int c = 0; c < 3; ++c) {
      if (corners[t * 3 + c] >= positions.size()) return false;
      tris[t].corners[c] = corners[t * 3 + c];
    }
  }
  FindNeighbours(tris);
  for (const Triangle& t : tris)
    for (int32_t n : t.neighbours)
      if (n < 0) return false;
  vertexCount = uint32_t(positions.size());
  triangleCount = count;
  triangles = std::move(tris);
  restPositions = positions;
  return true;
}

bool Z_ShadowMesh::BuildFromMesh(const Z_Mesh& mesh) {
  const std::vector<uint16_t>& indices = mesh.GetIndices();
  const std::vector<uint32_t>& positionOf = mesh.GetVertexIndices(Z_Mesh::kPositions);
  const uint32_t triangleTotal = mesh.GetTriangleCount();
  // The product is taken in 64 bits, since a large triangle count times three could wrap in 32
  // bits and pass the test.
  if (uint64_t(triangleTotal) * 3 > indices.size()) {
    Clear();
    return false;
  }
  std::vector<uint16_t> corners(size_t(triangleTotal) * 3);
  for (size_t i = 0; i < corners.size(); ++i) {
    const uint16_t v = indices[i];
    // A position number above 0xFFFF would be cut to a different corner by the cast below: 65537
    // would become 1.
    if (v >= positionOf.size() || positionOf[v] > 0xFFFF) {
      Clear();
      return false;
    }
    corners[i] = uint16_t(positionOf[v]);
  }
  std::vector<Z_Vector> positions = mesh.GetPositions();
  // Brings the list to the mesh's stated count, filling missing entries with the origin, so Build
  // tests corners against that count.
  positions.resize(mesh.GetValueCount(Z_Mesh::kPositions), Z_Vector{0, 0, 0, 1});
  return Build(corners, positions);
}
