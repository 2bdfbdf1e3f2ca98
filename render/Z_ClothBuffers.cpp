#include "render/Z_ClothBuffers.h"

void Z_ClothBuffers::Create(uint32_t vertexCount, uint32_t indexCount, bool hasNormals, bool hasColour0,
                            bool hasColour1, const int32_t floats[kStages]) {
  Release();
  vertexCount_ = vertexCount;
  positions.assign(uint64_t(vertexCount) * 3, 0.0f);
  if (hasNormals) normals.assign(uint64_t(vertexCount) * 3, 0.0f);
  if (hasColour0) colour0.assign(vertexCount, 0xFFFFFFFFu);
  if (hasColour1) colour1.assign(vertexCount, 0xFFFFFFFFu);
  for (int s = 0; s < kStages; ++s) {
    texCoordFloats[s] = floats[s] > 0 && floats[s] <= 4 ? floats[s] : 0;
    if (texCoordFloats[s]) texCoords[s].assign(uint64_t(vertexCount) * uint32_t(texCoordFloats[s]), 0.0f);
  }
  indices.assign(indexCount, 0);
  created_ = true;
}

void Z_ClothBuffers::Release() {
  positions = {};
  normals = {};
  colour0 = {};
  colour1 = {};
  for (int s = 0; s < kStages; ++s) {
    texCoords[s] = {};
    texCoordFloats[s] = 0;
  }
  indices = {};
  vertexCount_ = 0;
  created_ = false;
}
