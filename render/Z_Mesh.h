#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"

class Z_ByteReader;
class Z_String;
class Z_Archive;

// Arrays of one set of stream values: a mesh animation's replacement arrays
// for key 0 and the arrays of each later key. An empty array is absent.
struct Z_MeshStreamArrays {
  std::vector<Z_Vector> positions;
  std::vector<Z_Vector> normals;
  std::vector<uint32_t> diffuse;
  std::vector<uint32_t> specular;
  std::vector<float> sets[8];
};

// One vertex animation of a mesh: whole streams replaced per key.
struct Z_MeshAnimation {
  std::u16string name;
  uint32_t keyCount = 0;
  uint32_t flags = 0;
  float duration = 0.0f;
  std::vector<float> keyTimes;
  uint8_t flag = 0;
  uint32_t counts[12] = {};  // positions, normals, diffuse, specular, sets 0..7
  Z_MeshStreamArrays replacement;
  std::vector<Z_MeshStreamArrays> keys;  // keys 1 .. keyCount - 1
};

struct Z_MeshTriangle {
  int32_t number = 0;
  uint32_t value = 0;
  int32_t neighbourCount = 0;
  int32_t neighbours[3] = {-1, -1, -1};
  uint32_t vertices[3] = {};
  Z_Vector centroid{0, 0, 0, 1};
};

// Indexed triangles over vertices whose components live in separate value
// streams (stored once per distinct value, scattered to the vertices), with
// optional vertex animations. Read from "0ZMS" engine files.
class Z_Mesh {
 public:
  enum Stream : int { kPositions = 0, kNormals = 1, kDiffuse = 2, kSpecular = 3, kSet0 = 4, kStreamCount = 12 };
  // Mesh flag bits.
  static constexpr uint32_t kSkinned = 0x1;
  static constexpr uint32_t kRewritten = 0x3;
  static constexpr uint32_t kNoBuffers = 0x10;
  // The mesh units walk on (a bridge deck, a ramp): its triangle values are
  // the triangles' movement masks, and the route tables of the surface lie
  // beside the model definition.
  static constexpr uint32_t kWalkable = 0x100;
  // Animation flag bits: per-key streams, interpolation, key-0 replacements.
  static constexpr uint32_t kKeyPositions = 0x1, kKeyNormals = 0x2, kKeyDiffuse = 0x4, kKeySets = 0x8,
                            kKeySpecular = 0x10;
  static constexpr uint32_t kReplacePositions = 0x10000, kReplaceNormals = 0x20000, kReplaceDiffuse = 0x40000,
                            kReplaceSets = 0x80000, kReplaceSpecular = 0x100000;
  // Buffer slots: the twelve streams, then the index buffer.
  static constexpr int kIndexBuffer = 12;

  Z_Mesh() = default;
  ~Z_Mesh();
  Z_Mesh(const Z_Mesh&) = delete;
  Z_Mesh& operator=(const Z_Mesh&) = delete;

  // Reads a whole file from memory. maxVertexCount (0: no limit) is the
  // capacity of the staging arrays the mesh will be skinned through; fvf (0:
  // none) is the vertex format to build buffers for.
  bool LoadFromMemory(const void* data, uint64_t size, uint32_t fvf = 0, uint32_t maxVertexCount = 0);
  // The same from a disk file or from entry n of an archive.
  bool Load(const Z_String& path, uint32_t fvf = 0, uint32_t maxVertexCount = 0);
  bool LoadFromArchive(Z_Archive* archive, uint32_t n, uint32_t fvf = 0, uint32_t maxVertexCount = 0);
  void Release();
  const std::string& LastError() const { return error_; }

  bool IsLoaded() const { return loaded_; }
  uint32_t GetAnimationCount() const { return animationCount_; }
  uint32_t GetTriangleCount() const { return triangleCount_; }
  uint32_t GetVertexCount() const { return vertexCount_; }
  uint32_t GetFlags() const { return flags_; }
  uint32_t GetSetCount() const { return setCount_; }
  uint32_t GetSetDimension(uint32_t set) const { return set < 8 ? dims_[set] : 0; }
  const std::u16string& GetName() const { return name_; }
  // Value count of a stream (Stream index).
  uint32_t GetValueCount(int stream) const { return stream >= 0 && stream < kStreamCount ? counts_[stream] : 0; }
  const std::vector<Z_Vector>& GetPositions() const { return own_.positions; }
  const std::vector<Z_Vector>& GetNormals() const { return own_.normals; }
  const std::vector<uint32_t>& GetDiffuse() const { return own_.diffuse; }
  const std::vector<uint32_t>& GetSpecular() const { return own_.specular; }
  const std::vector<float>& GetSetValues(uint32_t set) const { return own_.sets[set & 7]; }
  const std::vector<uint16_t>& GetIndices() const { return indices_; }
  const std::vector<uint32_t>& GetVertexIndices(int stream) const { return vertexIndex_[stream]; }
  const std::vector<uint32_t>& GetScatterCounts(int stream) const { return scatterCounts_[stream]; }
  const std::vector<uint32_t>& GetScatterList(int stream) const { return scatterList_[stream]; }
  const Z_MeshAnimation* GetAnimation(uint32_t a) const { return a < animations_.size() ? &animations_[a] : nullptr; }

  // Stream values of animation a at key k: the key's array when the animation
  // animates the stream per key and k > 0, else its replacement array, else
  // the mesh's own values. Sets fall back to the mesh's own values at a key
  // without an array. Returns the values and their count.
  const void* GetStreamData(uint32_t a, uint32_t k, int stream, uint32_t& count) const;

  // Triangle records with neighbours across shared edges; built once.
  void BuildTriangles(const uint32_t* values = nullptr);
  const std::vector<Z_MeshTriangle>& GetTriangles() const { return triangles_; }
  bool HasTriangleValues() const { return !triangleValues_.empty(); }

  // Axis-aligned bounds of every position the mesh and its animations hold.
  void GetBounds(Z_Vector& min, Z_Vector& max) const;

  // Which buffers (bit per slot) the mesh wants for a vertex format.
  uint32_t WantedBuffers(uint32_t fvf) const;
  // Bytes of one vertex buffer for the format: each value copied to every
  // vertex of its scatter range; zeros for a stream without values.
  bool BuildBufferBytes(int slot, uint32_t fvf, std::vector<uint8_t>& out) const;
  // Makes the wanted buffers through the rasterizer's pools: dynamic
  // write-only vertex buffers, one per stream, and a static 16-bit index
  // buffer. Without a rasterizer device only the wish is recorded (tools and
  // tests that read meshes without drawing them). False when a pool refuses.
  bool CreateBuffers(uint32_t fvf);
  // Locks each buffer the mesh holds whole with discard and writes it; also
  // the refill after a device re-creation, which leaves the buffers empty.
  bool FillBuffers();
  uint32_t GetBufferMask() const { return bufferMask_; }
  // The pool handle of a buffer slot (Stream, or kIndexBuffer); 0 when none.
  uint32_t GetBuffer(int slot) const { return slot >= 0 && slot <= kIndexBuffer ? buffers_[slot] : 0; }
  uint32_t GetIndexBuffer() const { return buffers_[kIndexBuffer]; }

  // Set dimension for an FVF's texture set (1..4; 0 when the format lacks it).
  static uint32_t FormatSetDimension(uint32_t fvf, uint32_t set);

 private:
  bool Read(Z_ByteReader& r, uint32_t maxVertexCount);
  bool ReadAnimation(Z_ByteReader& r, Z_MeshAnimation& a, const uint32_t* legacyCounts);
  bool ReadArrays(Z_ByteReader& r, Z_MeshStreamArrays& arrays, const uint32_t* counts, uint32_t posBit,
                  uint32_t norBit, uint32_t difBit, uint32_t specBit, uint32_t setBit, uint32_t flags);
  bool Fail(const char* reason);
  uint32_t StreamElementBytes(int stream) const;
  void ReleaseBuffers();

  bool loaded_ = false;
  uint32_t animationCount_ = 0;
  uint32_t triangleCount_ = 0;
  uint32_t vertexCount_ = 0;
  uint32_t flags_ = 0;
  uint32_t setCount_ = 0;
  std::u16string name_;
  uint32_t unnamed_[2] = {};
  uint32_t dims_[8] = {};
  uint32_t counts_[kStreamCount] = {};
  float version_ = 0.0f;
  Z_MeshStreamArrays own_;
  std::vector<uint16_t> indices_;
  std::vector<uint32_t> triangleValues_;
  std::vector<Z_MeshTriangle> triangles_;
  std::vector<uint32_t> vertexIndex_[kStreamCount];
  std::vector<uint32_t> scatterCounts_[kStreamCount];
  std::vector<uint32_t> scatterList_[kStreamCount];
  std::vector<Z_MeshAnimation> animations_;
  uint32_t fvf_ = 0;
  uint32_t bufferMask_ = 0;
  uint32_t buffers_[kIndexBuffer + 1] = {};
  std::string error_;
};
