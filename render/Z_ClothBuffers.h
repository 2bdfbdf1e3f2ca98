#pragma once
#include <cstdint>
#include <vector>

struct Z_StreamSet;
class Z_VertexFormat;

// The vertex streams and the index list of one cloth. The cloth writes every
// vertex and index into the in-memory copies here; Upload* hands them to the
// dynamic vertex and index buffers made through the rasterizer's pools (none
// while the rasterizer is down: the copies are then all there is). The
// copies also let a re-created device get its contents back.
class Z_ClothBuffers {
 public:
  static constexpr int kStages = 8;
  // Positions, normals and the two 4-byte streams.
  static constexpr int kFixedStreams = 4;

  // Sizes every stream for vertexCount vertices: positions and (with
  // hasNormals) normals of three floats, the two 4-byte streams when asked,
  // and texCoordFloats[s] floats per vertex for each stage s (0 = none); then
  // makes the device buffers for them and for the indices.
  void Create(uint32_t vertexCount, uint32_t indexCount, bool hasNormals, bool hasColour0, bool hasColour1,
              const int32_t texCoordFloats[kStages]);
  // Frees the streams in order: positions, normals, the two 4-byte streams,
  // the eight texture-coordinate streams, then the indices.
  void Release();
  bool IsCreated() const { return created_; }

  uint32_t VertexCount() const { return vertexCount_; }
  uint32_t IndexCount() const { return uint32_t(indices.size()); }

  // Copy the in-memory positions and normals (and the 4-byte streams), the
  // texture coordinates, or the indices into their device buffers.
  void UploadVertices();
  void UploadTexCoords();
  void UploadIndices();
  // The device streams by the description's element numbers (positions 0,
  // normals 1, stage 0 coordinates 2 without one); false when a stream the
  // cloth has has no device buffer.
  bool FillStreamSet(Z_StreamSet& set, const Z_VertexFormat* description) const;

  std::vector<float> positions;  // 3 per vertex
  std::vector<float> normals;    // 3 per vertex, empty without normals
  std::vector<uint32_t> colour0;
  std::vector<uint32_t> colour1;
  std::vector<float> texCoords[kStages];
  int32_t texCoordFloats[kStages] = {};
  std::vector<uint16_t> indices;

  // Device buffer handles, 0 when not made.
  uint32_t vertexBuffers[kFixedStreams] = {};
  uint32_t texCoordBuffers[kStages] = {};
  uint32_t indexBuffer = 0;

 private:
  uint32_t vertexCount_ = 0;
  bool created_ = false;
};
