#pragma once
// One mesh of one model instance as one shadow light sees it, with the
// volume built from its silhouette. The volume stays in model space and is
// rebuilt only when the caster, the light or the animation has changed.
#include <cstdint>
#include <vector>

#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"

class Z_ModelInstance;
class Z_ShadowMesh;
class Z_SkinnedMesh;

class Z_ShadowCaster {
 public:
  struct TriangleRecord {
    Z_Vector normal;
    Z_Vector centroid;
    uint8_t lit;
  };
  // How far the silhouette is pulled away from the light.
  static float extrusionLength;

  void Init(Z_ShadowMesh* mesh, Z_ModelInstance* instance, Z_SkinnedMesh* skinned);
  void Release();

  void SetPosition(const Z_Vector& p);
  void SetOrientation(const Z_Quaternion& q);
  void SetScale(const Z_Vector& s);
  void Invalidate() { volumeBuilt = trianglePlanesBuilt = 0; }

  // L: the light's direction when directional, else its world position.
  void BuildVolume(const Z_Vector& light, bool directional);

  Z_ShadowMesh* shadowMesh = nullptr;
  uint8_t enabled = 0;
  uint8_t visibleThisFrame = 0;
  uint8_t volumeBuilt = 0;
  uint8_t trianglePlanesBuilt = 0;
  Z_ModelInstance* instance = nullptr;
  Z_SkinnedMesh* skinnedMesh = nullptr;
  Z_Vector position{0, 0, 0, 1};
  Z_Quaternion orientation;
  Z_Vector scale{1, 1, 1, 1};
  float animationPosition = -1.0f;
  int32_t animationIndex = -1;
  uint32_t volumeVertexCount = 0, volumeIndexCount = 0, silhouetteEdgeCount = 0;
  uint32_t vertexCount = 0;
  std::vector<float> volumeVertices;  // x, y, z per vertex; 2 x vertexCount
  std::vector<Z_Vector> positions;
  std::vector<uint16_t> volumeIndices;
  std::vector<uint16_t> silhouetteEdges;  // pairs
  std::vector<TriangleRecord> triangleRecords;
  // Rebuilds done, for callers that check volumes are reused.
  uint32_t buildCount = 0;
};
