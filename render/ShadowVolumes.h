#pragma once
// Stencil shadow volumes: fixed pools of shadow lights, casters and shadow
// meshes, and one shared pair of dynamic buffers every light draws through.
// Volumes go into the stencil buffer by the depth-fail method (back faces
// increment, front faces decrement, no colour); the light's owner then
// darkens the pixels whose count is not zero.
#include <cstdint>

#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"

class Z_Mesh;
class Z_ModelInstance;
class Z_ShadowCaster;
class Z_ShadowMesh;
class Z_SkinnedMesh;
struct Z_ShadowLight;
using HZLIGHT = uint32_t;

class ShadowVolumes {
 public:
  static constexpr uint32_t kMaxCasters = 512;
  static constexpr uint32_t kMaxLights = 128;
  static constexpr uint32_t kMaxMeshes = 1024;
  static constexpr uint32_t kMaxVertices = 5460;
  static constexpr uint32_t kMaxIndices = 32768;
  static constexpr uint32_t kMaxRecords = 512;

  // Pools and shared buffers; true when both buffers exist.
  static bool Init();
  static void Shutdown();

  static Z_ShadowLight* CreateShadowLight(HZLIGHT light, uint32_t casterCapacity);
  static void ReleaseShadowLight(Z_ShadowLight* light);
  static void UpdateShadowLight(Z_ShadowLight* light);
  static void DrawShadowLight(Z_ShadowLight* light);

  static Z_ShadowCaster* AddShadowCaster(Z_ShadowLight* light, Z_ShadowMesh* mesh, Z_ModelInstance* instance,
                                         Z_SkinnedMesh* skinned);
  static void RemoveShadowCaster(Z_ShadowCaster* caster, Z_ShadowLight* light);

  static Z_ShadowMesh* AcquireShadowMesh();
  static void ReleaseShadowMesh(Z_ShadowMesh* mesh);

  // Free records left in each pool.
  static uint32_t FreeCasterCount();
  static uint32_t FreeLightCount();
  static uint32_t FreeMeshCount();
};
