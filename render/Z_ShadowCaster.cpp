/*
 * Builds a mesh's shadow volume on the CPU: every vertex is stored once in place and once pushed
 * away from the light, and the indices join both sets with silhouette sides and two caps. Init
 * sizes the arrays for one mesh, and the setters and a changed animation call Invalidate.
 * BuildVolume then classifies the triangles, collects the silhouette and writes vertices and
 * indices. The finished volume is kept and reused until it is invalidated.
 */
#include "render/Z_ShadowCaster.h"

#include "render/Z_ModelInstance.h"
#include "render/Z_ShadowMesh.h"
#include "render/Z_SkinnedMesh.h"

// A factor on the direction away from the light, not a distance. For a point light that vector is
// not normalised: a vertex 2 units from the light moves 60 further, to 62.
float Z_ShadowCaster::extrusionLength = 30.0f;

void Z_ShadowCaster::Release() {
  volumeVertices = {};
  positions = {};
  volumeIndices = {};
  silhouetteEdges = {};
  triangleRecords = {};
  *this = Z_ShadowCaster{};
}

void Z_ShadowCaster::Init(Z_ShadowMesh* mesh, Z_ModelInstance* modelInstance, Z_SkinnedMesh* skinned) {
  // This also puts position, orientation and scale back to their defaults, so they must be set
  // after Init.
  Release();
  shadowMesh = mesh;
  instance = modelInstance;
  skinnedMesh = skinned;
  if (!mesh) return;
  vertexCount = mesh->vertexCount;
  volumeVertices.resize(size_t(vertexCount) * 2 * 3);
  positions = mesh->restPositions;
  // Makes the array exactly vertexCount long, filling any gap with points at the origin.
  positions.resize(vertexCount, Z_Vector{0, 0, 0, 1});
  // A closed mesh has up to 1.5 silhouette edges per triangle: 6 indices per
  // edge and 3 for the cap make 12 per triangle at worst.
  volumeIndices.resize(size_t(mesh->triangleCount) * 12);
  // Room for all three edges of every triangle at two indices each, so the silhouette loop cannot
  // run past the end.
  silhouetteEdges.resize(size_t(mesh->triangleCount) * 3 * 2);
  triangleRecords.resize(mesh->triangleCount);
}

void Z_ShadowCaster::SetPosition(const Z_Vector& p) {
  if (p.x == position.x && p.y == position.y && p.z == position.z) return;
  position = p;
  Invalidate();
}

void Z_ShadowCaster::SetOrientation(const Z_Quaternion& q) {
  if (q == orientation) return;
  orientation = q;
  Invalidate();
}

void Z_ShadowCaster::SetScale(const Z_Vector& s) {
  if (s.x == scale.x && s.y == scale.y && s.z == scale.z) return;
  scale = s;
  Invalidate();
}

namespace {
Z_Vector Sub(const Z_Vector& a, const Z_Vector& b) { return Z_Vector{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
}  // namespace

void Z_ShadowCaster::BuildVolume(const Z_Vector& lightVector, bool directional) {
  if (!shadowMesh) return;
  if (instance && skinnedMesh) {
    const float animPos = instance->GetAnimationPosition();
    const int32_t animIndex = instance->GetAnimationSet();
    // Skinning is repeated only when the animation has moved or changed; a paused model keeps its
    // positions and its volume.
    if (animPos != animationPosition || animIndex != animationIndex) {
      skinnedMesh->ComputePositions(positions.data());
      Invalidate();
      animationPosition = animPos;
      animationIndex = animIndex;
    }
  }
  // The light is not compared: a different lightVector alone does not cause a rebuild.
  if (volumeBuilt) return;

  Z_Vector L = lightVector;
  // A point light becomes an offset from the caster, while a directional vector is used as it is
  // and points the way the light travels.
  if (!directional) L = Sub(lightVector, position);
  // Into model space: rotate by the inverse of the orientation.
  Z_Vector axis{0, 0, 1, 0};
  float angle = 0.0f;
  Z_Quaternion::ToAxisAngle(orientation, axis, angle);
  Z_Quaternion inverse;
  // The same axis with the opposite angle undoes the orientation.
  Z_Quaternion::FromAxisAngle(axis, inverse, -angle);
  Z_Quaternion::RotateVector(inverse, L);

  const auto& tris = shadowMesh->triangles;
  const uint32_t triCount = shadowMesh->triangleCount;
  const Z_Vector* P = positions.data();
  if (!trianglePlanesBuilt) {
    for (uint32_t t = 0; t < triCount; ++t) {
      const uint16_t* c = tris[t].corners;
      Z_Vector n;
      Z_Vector::Cross(Sub(P[c[2]], P[c[0]]), Sub(P[c[1]], P[c[0]]), n);
      triangleRecords[t].normal = Z_Vector{n.x, n.y, n.z, 0.0f};
      triangleRecords[t].centroid = Z_Vector{(P[c[0]].x + P[c[1]].x + P[c[2]].x) * 0.3333f,
                                             (P[c[0]].y + P[c[1]].y + P[c[2]].y) * 0.3333f,
                                             (P[c[0]].z + P[c[1]].z + P[c[2]].z) * 0.3333f, 1.0f};
    }
    trianglePlanesBuilt = 1;
  }
  for (uint32_t t = 0; t < triCount; ++t) {
    TriangleRecord& r = triangleRecords[t];
    const float d = directional ? Z_Vector::Dot(r.normal, L) : Z_Vector::Dot(Sub(r.centroid, L), r.normal);
    // Negative means the triangle faces the light: light along (0, 0, -1) on a normal of (0, 0, 1)
    // gives -1. The small margin counts edge-on triangles, at 0, as lit.
    r.lit = d < 0.001f;
  }
  // Silhouette: lit edges whose neighbour is dark, reversed.
  uint32_t edges = 0;
  for (uint32_t t = 0; t < triCount; ++t) {
    if (!triangleRecords[t].lit) continue;
    const uint16_t* c = tris[t].corners;
    for (int e = 0; e < 3; ++e) {
      const int32_t n = tris[t].neighbours[e];
      // A negative neighbour marks an open border, which counts as silhouette like an edge to a
      // dark triangle.
      if (n >= 0 && triangleRecords[uint32_t(n)].lit) continue;
      // The corners are swapped so that the side runs along the edge against the lit triangle's
      // direction, which keeps the winding of cap and side consistent.
      silhouetteEdges[edges * 2] = c[(e + 1) % 3];
      silhouetteEdges[edges * 2 + 1] = c[e];
      ++edges;
    }
  }
  const uint32_t n = vertexCount;
  volumeVertexCount = 2 * n;
  silhouetteEdgeCount = edges;
  // Set before the size check, so a volume that does not fit stays empty instead of being tried
  // again on every call.
  volumeBuilt = 1;
  ++buildCount;
  // Only a mesh whose edges join more than two triangles can pass 12 indices
  // per triangle; such a volume is left empty rather than overrun.
  if (size_t(edges) * 6 + size_t(triCount) * 3 > volumeIndices.size()) {
    volumeIndexCount = 0;
    return;
  }
  const float k = extrusionLength;
  for (uint32_t i = 0; i < n; ++i) {
    float* near = &volumeVertices[size_t(i) * 3];
    float* far = &volumeVertices[size_t(n + i) * 3];
    near[0] = P[i].x;
    near[1] = P[i].y;
    near[2] = P[i].z;
    const Z_Vector away = directional ? L : Sub(P[i], L);
    far[0] = P[i].x + k * away.x;
    far[1] = P[i].y + k * away.y;
    far[2] = P[i].z + k * away.z;
  }
  uint16_t* out = volumeIndices.data();
  uint32_t count = 0;
  for (uint32_t e = 0; e < edges; ++e) {
    const uint16_t a = silhouetteEdges[e * 2], b = silhouetteEdges[e * 2 + 1];
    // The far copy of vertex i is n + i. Indices are 16 bits wide, so 2 * n must not exceed 65536.
    const uint16_t na = uint16_t(n + a), nb = uint16_t(n + b);
    // Two triangles per side: with n = 8, a = 1 and b = 0 they are 1, 0, 9 and 0, 8, 9.
    const uint16_t six[6] = {a, b, na, b, nb, na};
    for (uint16_t v : six) out[count++] = v;
  }
  for (uint32_t t = 0; t < triCount; ++t) {
    const uint16_t* c = tris[t].corners;
    // Lit triangles form the near cap and dark ones, moved to the far copies, the far cap: with n
    // = 8 a dark 2, 3, 4 becomes 10, 11, 12.
    const uint16_t base = triangleRecords[t].lit ? 0 : uint16_t(n);
    for (int i = 0; i < 3; ++i) out[count++] = uint16_t(base + c[i]);
  }
  volumeIndexCount = count;
}
