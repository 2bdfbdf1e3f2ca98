#pragma once
#include <cstdint>
#include <vector>

// The vertex streams and the index list of one cloth, kept in memory. The
// cloth writes every vertex and index here; handing them to the device's
// vertex and index buffers and to the cloth draw queue goes through this one
// class, which keeps the cloth independent of how buffers are made.
class Z_ClothBuffers {
 public:
  static constexpr int kStages = 8;

  // Sizes every stream for vertexCount vertices: positions and (with
  // hasNormals) normals of three floats, the two 4-byte streams when asked,
  // and texCoordFloats[s] floats per vertex for each stage s (0 = none).
  void Create(uint32_t vertexCount, uint32_t indexCount, bool hasNormals, bool hasColour0, bool hasColour1,
              const int32_t texCoordFloats[kStages]);
  // Frees the streams in order: positions, normals, the two 4-byte streams,
  // the eight texture-coordinate streams, then the indices.
  void Release();
  bool IsCreated() const { return created_; }

  uint32_t VertexCount() const { return vertexCount_; }
  uint32_t IndexCount() const { return uint32_t(indices.size()); }

  std::vector<float> positions;  // 3 per vertex
  std::vector<float> normals;    // 3 per vertex, empty without normals
  std::vector<uint32_t> colour0;
  std::vector<uint32_t> colour1;
  std::vector<float> texCoords[kStages];
  int32_t texCoordFloats[kStages] = {};
  std::vector<uint16_t> indices;

 private:
  uint32_t vertexCount_ = 0;
  bool created_ = false;
};
