#pragma once
#include <cstdint>
#include <vector>

#include "render/Z_Mesh.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "render/Z_ResourceCache.h"
#include "render/Z_VertexFormat.h"

class Z_MeshDrawTarget;

// The mesh cache: every mesh is loaded against the draw queue's vertex
// format, and no mesh may have more vertices than the shared staging arrays
// the skinning writes through.
class Z_MeshCache : public Z_ResourceCache<Z_Mesh> {
 public:
  // Stores the format, sizes the staging arrays and empties the cache.
  void Init(uint32_t fvf, uint32_t maxVertexCount);
  // Rewrites every cached mesh's buffers (after a device reset).
  void RefreshMeshBuffers();

  // The render context's draw queue, which also hands out the skinned
  // meshes' dynamic vertex buffers.
  void SetDrawTarget(Z_MeshDrawTarget* target) { drawTarget_ = target; }
  Z_MeshDrawTarget* GetDrawTarget() const { return drawTarget_; }

  uint32_t GetFormat() const { return fvf_; }
  // The same format as a vertex description, for what is drawn beside the
  // meshes in their format (the cloths a model hangs).
  const Z_VertexFormat& GetDescription() const { return description_; }
  uint32_t GetMaxVertexCount() const { return maxVertexCount_; }

  // Staging arrays, maxVertexCount entries each where the format has the component.
  std::vector<Z_Vector> positions;
  std::vector<Z_Vector> normals;
  std::vector<uint32_t> diffuse;
  std::vector<uint32_t> specular;
  std::vector<float> sets[8];

 protected:
  bool LoadResource(Z_Mesh& mesh, const std::vector<uint8_t>& bytes) override;

 private:
  uint32_t fvf_ = 0;
  Z_VertexFormat description_;
  uint32_t maxVertexCount_ = 0;
  Z_MeshDrawTarget* drawTarget_ = nullptr;
};
