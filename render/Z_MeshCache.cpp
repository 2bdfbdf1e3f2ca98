/*
 * Sizes the staging arrays from a vertex format and capacity, then loads meshes against that same
 * pair, so Init has to come before the first load.
 */
#include "render/Z_MeshCache.h"

void Z_MeshCache::Init(uint32_t fvf, uint32_t maxVertexCount) {
  Clear();
  fvf_ = fvf;
  description_.SetFormat(fvf);
  maxVertexCount_ = maxVertexCount;
  positions.assign(maxVertexCount, Z_Vector{0, 0, 0, 1});
  normals.assign((fvf & 0x10) ? maxVertexCount : 0, Z_Vector{0, 0, 0, 0});
  diffuse.assign((fvf & 0x40) ? maxVertexCount : 0, 0);
  specular.assign((fvf & 0x80) ? maxVertexCount : 0, 0);
  // A set the format lacks has dimension 0 and gets an empty array; 1000 vertices of a
  // two-component set take 2000 floats.
  for (uint32_t i = 0; i < 8; ++i) sets[i].assign(uint64_t(maxVertexCount) * Z_Mesh::FormatSetDimension(fvf, i), 0.0f);
}

bool Z_MeshCache::LoadResource(Z_Mesh& mesh, const std::vector<uint8_t>& bytes) {
  // A zero capacity would refuse everything; it means the cache was never set up.
  return mesh.LoadFromMemory(bytes.data(), bytes.size(), fvf_, maxVertexCount_ ? maxVertexCount_ : 1);
}

void Z_MeshCache::RefreshMeshBuffers() {
  for (auto& e : MutableEntries()) e.resource->FillBuffers();
}
