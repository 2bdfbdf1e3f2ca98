/*
 * Loads a mesh from a binary file into one value array per stream, checks counts and indexes on
 * the way in, and expands the mesh's own values into vertex and index buffers. A load runs
 * Release, Read and, when a vertex format is given, CreateBuffers and FillBuffers; a failure in
 * these steps leaves the mesh empty with the first reason in error_. Values reach the vertices
 * through two tables: an index per vertex, and a scatter list that names, value by value, the
 * vertices that take it. BuildTriangles and BuildBufferBytes index with these tables directly and
 * depend on the range checks in Read.
 */
#include "render/Z_Mesh.h"

#include <cstring>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_String.h"
#include "render/Z_IndexBuffer.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_ModelFile.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "render/Z_VertexFormat.h"

namespace {
constexpr uint32_t kFvfPosition = 0x2, kFvfNormal = 0x10, kFvfDiffuse = 0x40, kFvfSpecular = 0x80;
constexpr uint32_t kLockDiscard = 0x2000;

bool HasStream(const uint32_t* counts, int s) { return counts[s] != 0; }
}  // namespace

Z_Mesh::~Z_Mesh() { Release(); }

bool Z_Mesh::Fail(const char* reason) {
  // The first reason wins, so a precise message from CreateBuffers is not replaced by the general
  // one LoadFromMemory adds afterwards.
  if (error_.empty()) error_ = reason;
  return false;
}

// Returns the mesh to its empty state and gives back its buffers. error_ is left alone, so the
// reason for a failed load outlives the cleanup.
void Z_Mesh::Release() {
  loaded_ = false;
  animationCount_ = triangleCount_ = vertexCount_ = flags_ = setCount_ = 0;
  name_.clear();
  unnamed_[0] = unnamed_[1] = 0;
  std::memset(dims_, 0, sizeof dims_);
  std::memset(counts_, 0, sizeof counts_);
  own_ = Z_MeshStreamArrays();
  indices_.clear();
  triangleValues_.clear();
  triangles_.clear();
  for (int s = 0; s < kStreamCount; ++s) {
    vertexIndex_[s].clear();
    scatterCounts_[s].clear();
    scatterList_[s].clear();
  }
  animations_.clear();
  ReleaseBuffers();
  fvf_ = 0;
  bufferMask_ = 0;
}

bool Z_Mesh::LoadFromMemory(const void* data, uint64_t size, uint32_t fvf, uint32_t maxVertexCount) {
  Release();
  error_.clear();
  Z_ByteReader r(data, size);
  if (!Read(r, maxVertexCount)) {
    // Read gives no reason when a plain read fails, so an empty error_ here stands for data that
    // ended too soon.
    if (error_.empty()) error_ = "short read";
    Release();
    return false;
  }
  // A format of 0 loads the arrays only and makes no buffers.
  if (fvf != 0 && (!CreateBuffers(fvf) || !FillBuffers())) {
    Release();
    return Fail("buffers could not be made");
  }
  loaded_ = true;
  return true;
}

// Bytes of one value as held in the arrays, not in a vertex buffer: a position takes 16 here but
// 12 in its buffer. A texture set of dimension 2 gives 8.
uint32_t Z_Mesh::StreamElementBytes(int stream) const {
  if (stream <= kNormals) return 16;
  if (stream <= kSpecular) return 4;
  return 4 * dims_[stream - kSet0];
}

bool Z_Mesh::Read(Z_ByteReader& r, uint32_t maxVertexCount) {
  if (!Z_ModelFile::ReadHeader(r, "0ZMS", version_, error_)) return false;
  // Files below version 2.0 carry a second count per stream next to the mesh's own, and those
  // counts then serve all the animations. From 2.0 on, each animation states its own counts.
  const bool old = version_ < 2.0f;
  if (!r.ReadU32(animationCount_) || !r.ReadU32(triangleCount_) || !r.ReadU32(vertexCount_) || !r.ReadU32(flags_) ||
      !r.ReadU32(setCount_))
    return false;
  if (animationCount_ == 0) return Fail("mesh has no animation");
  if (triangleCount_ == 0) return Fail("mesh has no triangles");
  if (vertexCount_ == 0) return Fail("mesh has no vertices");
  // This must come before the loop below, which writes one dims_ element per set.
  if (setCount_ > 8) return Fail("more than 8 texture sets");
  // A limit of 0 means no limit.
  if (maxVertexCount != 0 && vertexCount_ > maxVertexCount) return Fail("vertex count above the staging capacity");
  for (uint32_t i = 0; i < setCount_; ++i) {
    if (!r.ReadU32(dims_[i])) return false;
    if (dims_[i] < 1 || dims_[i] > 4) return Fail("texture set dimension outside 1..4");
  }
  if (!Z_ModelFile::ReadString(r, name_)) return false;

  // Values.
  uint32_t legacy[kStreamCount] = {};
  for (int s = 0; s < 4; ++s)
    if (!r.ReadU32(counts_[s])) return false;
  if (old)
    for (int s = 0; s < 4; ++s)
      if (!r.ReadU32(legacy[s])) return false;
  for (uint32_t i = 0; i < setCount_; ++i) {
    if (!r.ReadU32(counts_[kSet0 + i])) return false;
    if (old && !r.ReadU32(legacy[kSet0 + i])) return false;
  }
  if (!Z_ModelFile::ReadVectors(r, counts_[kPositions], own_.positions) ||
      !Z_ModelFile::ReadVectors(r, counts_[kNormals], own_.normals) ||
      !Z_ModelFile::ReadU32s(r, counts_[kDiffuse], own_.diffuse) ||
      !Z_ModelFile::ReadU32s(r, counts_[kSpecular], own_.specular))
    return false;
  for (uint32_t i = 0; i < setCount_; ++i)
    if (!Z_ModelFile::ReadF32s(r, uint64_t(counts_[kSet0 + i]) * dims_[i], own_.sets[i])) return false;

  // Triangles and per-vertex indexes.
  if (!r.CanRead(uint64_t(triangleCount_) * 3, 2)) return false;
  // The data has already been found long enough for this many indexes, so a corrupt triangle count
  // is refused before it sizes the array. The 64-bit product keeps the count times 3 from
  // wrapping.
  indices_.resize(uint64_t(triangleCount_) * 3);
  for (auto& v : indices_) {
    if (!r.ReadU16(v)) return false;
    // BuildTriangles uses these numbers to index the per-vertex tables without checking them
    // again.
    if (v >= vertexCount_) return Fail("triangle vertex index out of range");
  }
  for (int s = 0; s < kStreamCount; ++s) {
    // A stream without values has no table in the file; reading one anyway would shift everything
    // after it.
    if (!HasStream(counts_, s)) continue;
    if (!Z_ModelFile::ReadU32s(r, vertexCount_, vertexIndex_[s])) return false;
    for (uint32_t v : vertexIndex_[s])
      if (v >= counts_[s]) return Fail("vertex value index out of range");
  }
  // Scatter tables: the counts must cover every vertex once, and the list
  // must name real vertices, so filling a buffer stays inside it.
  for (int s = 0; s < kStreamCount; ++s) {
    if (!HasStream(counts_, s)) continue;
    if (!Z_ModelFile::ReadU32s(r, counts_[s], scatterCounts_[s]) ||
        !Z_ModelFile::ReadU32s(r, vertexCount_, scatterList_[s]))
      return false;
    // Counts of 2, 1 and 3 cover a mesh of 6 vertices. The sum is 64 bits wide so that huge counts
    // cannot wrap round to the right total.
    uint64_t sum = 0;
    for (uint32_t c : scatterCounts_[s]) sum += c;
    if (sum != vertexCount_) return Fail("scatter counts do not cover the vertices");
    for (uint32_t v : scatterList_[s])
      if (v >= vertexCount_) return Fail("scatter list vertex out of range");
  }

  // Mesh animations.
  if (!r.CanRead(animationCount_, 4 + 1 + 4 + 4 + 4)) return false;
  // The check above reckons at least 17 bytes per animation, which bounds the count by the data
  // that is left before anything is allocated.
  animations_.resize(animationCount_);
  for (auto& a : animations_)
    if (!ReadAnimation(r, a, old ? legacy : nullptr)) return false;

  // Per-triangle values exist from version 1.1 on, behind a byte that says whether they follow.
  // Loading builds the triangle table only when they do.
  if (version_ >= 1.1f) {
    uint8_t hasValues = 0;
    if (!r.ReadU8(hasValues)) return false;
    if (hasValues) {
      if (!Z_ModelFile::ReadU32s(r, triangleCount_, triangleValues_)) return false;
      BuildTriangles(triangleValues_.data());
    }
  }
  return r.Ok();
}

// Reads the arrays whose bits are set in flags, in file order. The caller passes the bits, so the
// same code serves an animation's replacement arrays and its key arrays. An array that is not read
// stays empty, which GetStreamData takes as a sign to look further.
bool Z_Mesh::ReadArrays(Z_ByteReader& r, Z_MeshStreamArrays& arrays, const uint32_t* counts, uint32_t posBit,
                        uint32_t norBit, uint32_t difBit, uint32_t specBit, uint32_t setBit, uint32_t flags) {
  if ((flags & posBit) && !Z_ModelFile::ReadVectors(r, counts[kPositions], arrays.positions)) return false;
  if ((flags & norBit) && !Z_ModelFile::ReadVectors(r, counts[kNormals], arrays.normals)) return false;
  if ((flags & difBit) && !Z_ModelFile::ReadU32s(r, counts[kDiffuse], arrays.diffuse)) return false;
  if ((flags & specBit) && !Z_ModelFile::ReadU32s(r, counts[kSpecular], arrays.specular)) return false;
  if (flags & setBit)
    for (uint32_t i = 0; i < setCount_; ++i)
      if (counts[kSet0 + i] != 0 &&
          !Z_ModelFile::ReadF32s(r, uint64_t(counts[kSet0 + i]) * dims_[i], arrays.sets[i]))
        return false;
  // The animated values are scattered through the mesh's own tables, so an
  // array must hold at least as many values as the stream it stands for.
  const size_t sizes[kStreamCount] = {arrays.positions.size(), arrays.normals.size(), arrays.diffuse.size(),
                                      arrays.specular.size()};
  // An empty array passes, since lookups fall back to other values. For a stream of 100 values, an
  // array of 80 is refused and one of 120 is accepted.
  for (int s = 0; s < 4; ++s)
    if (sizes[s] != 0 && sizes[s] < counts_[s]) return Fail("animation array shorter than its stream");
  for (uint32_t i = 0; i < setCount_; ++i)
    if (!arrays.sets[i].empty() && arrays.sets[i].size() < uint64_t(counts_[kSet0 + i]) * dims_[i])
      return Fail("animation array shorter than its stream");
  return true;
}

// Reads one animation: name, keys and their times, counts, replacement arrays, then the arrays of
// the later keys. The legacy counts are null for files that store counts per animation.
bool Z_Mesh::ReadAnimation(Z_ByteReader& r, Z_MeshAnimation& a, const uint32_t* legacyCounts) {
  if (!Z_ModelFile::ReadString(r, a.name) || !r.ReadU32(a.keyCount)) return false;
  if (a.keyCount == 0) return Fail("mesh animation has no keys");
  if (!r.ReadU32(a.flags) || !r.ReadF32(a.duration) || !Z_ModelFile::ReadF32s(r, a.keyCount, a.keyTimes))
    return false;
  if (!Z_ModelFile::KeyTimesValid(a.keyTimes.data(), a.keyCount)) return Fail("mesh animation key times not 0..1");
  if (legacyCounts) {
    std::memcpy(a.counts, legacyCounts, sizeof a.counts);
  } else {
    for (int s = 0; s < 4; ++s)
      if (!r.ReadU32(a.counts[s])) return false;
    for (uint32_t i = 0; i < setCount_; ++i)
      if (!r.ReadU32(a.counts[kSet0 + i])) return false;
  }
  if (!ReadArrays(r, a.replacement, a.counts, kReplacePositions, kReplaceNormals, kReplaceDiffuse, kReplaceSpecular,
                  kReplaceSets, a.flags))
    return false;
  // Bytes of one key's arrays; keys that hold nothing are not kept, and key
  // counts the rest of the file cannot hold are refused before allocating.
  uint64_t keyBytes = 0;
  if (a.flags & kKeyPositions) keyBytes += uint64_t(a.counts[kPositions]) * 16;
  if (a.flags & kKeyNormals) keyBytes += uint64_t(a.counts[kNormals]) * 16;
  if (a.flags & kKeyDiffuse) keyBytes += uint64_t(a.counts[kDiffuse]) * 4;
  if (a.flags & kKeySpecular) keyBytes += uint64_t(a.counts[kSpecular]) * 4;
  if (a.flags & kKeySets)
    for (uint32_t i = 0; i < setCount_; ++i) keyBytes += uint64_t(a.counts[kSet0 + i]) * 4 * dims_[i];
  if (keyBytes == 0) return true;
  // With 100 positions and 100 normals per key, a key takes 3200 bytes, so 5 keys need 12800 more
  // bytes in the data.
  if (!r.CanRead(a.keyCount - 1, keyBytes)) return false;
  // The first key has no arrays of its own, so key k is held in keys[k - 1] and 5 keys give 4
  // elements. keyCount is at least 1 here, so the subtraction cannot wrap.
  a.keys.resize(a.keyCount - 1);
  for (auto& k : a.keys)
    if (!ReadArrays(r, k, a.counts, kKeyPositions, kKeyNormals, kKeyDiffuse, kKeySpecular, kKeySets, a.flags))
      return false;
  return true;
}

// Finds a stream's values for animation a at key k by trying the key's array, then the animation's
// replacement array, then the mesh's own values. count receives values, not floats or bytes, and
// is 0 when the result is null. The pointer leads into the mesh's arrays, so it does not survive a
// Release or a new load.
const void* Z_Mesh::GetStreamData(uint32_t a, uint32_t k, int stream, uint32_t& count) const {
  count = 0;
  if (stream < 0 || stream >= kStreamCount) return nullptr;
  const Z_MeshAnimation* anim = GetAnimation(a);
  auto pick = [&](const Z_MeshStreamArrays& arr, bool& found) -> const void* {
    found = true;
    switch (stream) {
      case kPositions: count = uint32_t(arr.positions.size()); return arr.positions.empty() ? (found = false, nullptr) : arr.positions.data();
      case kNormals: count = uint32_t(arr.normals.size()); return arr.normals.empty() ? (found = false, nullptr) : arr.normals.data();
      case kDiffuse: count = uint32_t(arr.diffuse.size()); return arr.diffuse.empty() ? (found = false, nullptr) : arr.diffuse.data();
      case kSpecular: count = uint32_t(arr.specular.size()); return arr.specular.empty() ? (found = false, nullptr) : arr.specular.data();
      default: {
        const uint32_t set = uint32_t(stream - kSet0);
        const auto& v = arr.sets[set];
        // Set arrays hold loose floats: 300 floats of dimension 2 are 150 values. A set the mesh
        // lacks has dimension 0 and must not be divided by.
        count = dims_[set] ? uint32_t(v.size() / dims_[set]) : 0;
        return v.empty() ? (found = false, nullptr) : v.data();
      }
    }
  };
  if (anim) {
    static const uint32_t keyBit[kStreamCount] = {kKeyPositions, kKeyNormals, kKeyDiffuse, kKeySpecular, kKeySets,
                                                  kKeySets, kKeySets, kKeySets, kKeySets, kKeySets, kKeySets, kKeySets};
    static const uint32_t replBit[kStreamCount] = {kReplacePositions, kReplaceNormals, kReplaceDiffuse,
                                                   kReplaceSpecular, kReplaceSets, kReplaceSets, kReplaceSets,
                                                   kReplaceSets, kReplaceSets, kReplaceSets, kReplaceSets,
                                                   kReplaceSets};
    bool found = false;
    // Key 3 reads keys[2]. Testing k > 0 first keeps k - 1 from wrapping at key 0, which goes on
    // to the replacement array.
    const bool perKey = (anim->flags & keyBit[stream]) && k > 0 && k - 1 < anim->keys.size();
    if (perKey) {
      const void* p = pick(anim->keys[k - 1], found);
      if (found) return p;
    }
    // A set without an array at its key shows the mesh's own values.
    if (!(perKey && stream >= kSet0) && (anim->flags & replBit[stream])) {
      const void* p = pick(anim->replacement, found);
      if (found) return p;
    }
  }
  bool found = false;
  const void* p = pick(own_, found);
  if (!found) count = 0;
  return p;
}

// Fills the table with vertices, value, centroid and the neighbour across each edge. A table that
// is already filled is kept until Release empties it. Null values give each triangle the value 0.
void Z_Mesh::BuildTriangles(const uint32_t* values) {
  if (!triangles_.empty()) return;
  triangles_.resize(triangleCount_);
  const auto& pos = vertexIndex_[kPositions];
  // Edges are compared by position index, so vertices that share a position but differ in normal
  // or texture coordinates still join their triangles. Without positions the vertex number itself
  // is compared.
  auto key = [&](uint32_t v) { return pos.empty() ? v : pos[v]; };
  for (uint32_t t = 0; t < triangleCount_; ++t) {
    Z_MeshTriangle& tri = triangles_[t];
    tri.number = int32_t(t);
    tri.value = values ? values[t] : 0;
    for (int e = 0; e < 3; ++e) tri.vertices[e] = indices_[3 * t + e];
    for (int e = 0; e < 3; ++e) {
      if (tri.neighbours[e] != -1) continue;
      const uint32_t a = key(tri.vertices[e]), b = key(tri.vertices[(e + 1) % 3]);
      bool done = false;
      // Only earlier triangles are searched, nearest first, and a match writes both sides, so a
      // pair is linked when its later triangle is reached. The work grows with the square of the
      // triangle count.
      for (int64_t j = int64_t(t) - 1; j >= 0 && !done; --j) {
        Z_MeshTriangle& other = triangles_[size_t(j)];
        for (int f = 0; f < 3; ++f) {
          // Triangles of the same winding run along a shared edge in opposite directions: edge 4
          // to 7 of one matches edge 7 to 4 of the other. Two that run the same way are not
          // linked.
          if (key(other.vertices[f]) == b && key(other.vertices[(f + 1) % 3]) == a) {
            tri.neighbours[e] = int32_t(j);
            other.neighbours[f] = int32_t(t);
            done = true;
            break;
          }
        }
      }
    }
    float sx = 0, sy = 0, sz = 0;
    for (int e = 0; e < 3; ++e) {
      const uint32_t pi = key(tri.vertices[e]);
      if (!pos.empty() && pi < own_.positions.size()) {
        sx += own_.positions[pi].x;
        sy += own_.positions[pi].y;
        sz += own_.positions[pi].z;
      }
    }
    // The mean of the three corners; corners at x 0, 3 and 6 give about 3. Without positions the
    // sums stay 0 and the centroid is the origin.
    tri.centroid = {sx * 0.33333334f, sy * 0.33333334f, sz * 0.33333334f, 1.0f};
  }
  // Counting waits until all triangles are linked, because a later triangle can still fill in a
  // neighbour of an earlier one.
  for (auto& tri : triangles_) {
    tri.neighbourCount = 0;
    for (int e = 0; e < 3; ++e) tri.neighbourCount += tri.neighbours[e] != -1;
  }
}

// The box takes in the mesh's own positions and those of each animation's replacement and key
// arrays, so it does not depend on which key is shown.
void Z_Mesh::GetBounds(Z_Vector& min, Z_Vector& max) const {
  const float big = 3.4028235e38f;
  // Starting from the largest float and its negative lets the first point replace both corners.
  min = {big, big, big, 1.0f};
  max = {-big, -big, -big, 1.0f};
  bool any = false;
  auto add = [&](const std::vector<Z_Vector>& arr) {
    for (const auto& p : arr) {
      any = true;
      if (p.x < min.x) min.x = p.x;
      if (p.y < min.y) min.y = p.y;
      if (p.z < min.z) min.z = p.z;
      if (p.x > max.x) max.x = p.x;
      if (p.y > max.y) max.y = p.y;
      if (p.z > max.z) max.z = p.z;
    }
  };
  add(own_.positions);
  for (const auto& a : animations_) {
    add(a.replacement.positions);
    for (const auto& k : a.keys) add(k.positions);
  }
  // Without a single point the inverted start values would remain, so the box collapses to the
  // origin instead.
  if (!any) min = max = {0.0f, 0.0f, 0.0f, 1.0f};
}

// Floats per coordinate of a set in the vertex format: 8 bytes give 2. WantedBuffers reads 0 as a
// set that needs no buffer.
uint32_t Z_Mesh::FormatSetDimension(uint32_t fvf, uint32_t set) {
  if (set >= 8) return 0;
  return uint32_t(Z_VertexFormat(fvf).GetTexCoordSize(int(set)) / 4);
}

// Gives one bit per buffer slot. The buffers hold only the mesh's own values, so a stream that any
// animation changes per key gets none, and neither do the positions of a skinned mesh. For a
// format with normals and set 0, no keyed streams and no skinning, the bits are index, positions,
// normals and set 0.
uint32_t Z_Mesh::WantedBuffers(uint32_t fvf) const {
  if (flags_ & kNoBuffers) return 0;
  uint32_t animated = 0;
  for (const auto& a : animations_) animated |= a.flags;
  uint32_t mask = 1u << kIndexBuffer;
  if (!(animated & kKeyPositions) && !(flags_ & kSkinned)) mask |= 1u << kPositions;
  if ((fvf & kFvfNormal) && !(animated & kKeyNormals)) mask |= 1u << kNormals;
  if ((fvf & kFvfDiffuse) && !(animated & kKeyDiffuse)) mask |= 1u << kDiffuse;
  if ((fvf & kFvfSpecular) && !(animated & kKeySpecular)) mask |= 1u << kSpecular;
  if (!(animated & kKeySets))
    for (uint32_t i = 0; i < 8; ++i)
      if (FormatSetDimension(fvf, i)) mask |= 1u << (kSet0 + i);
  return mask;
}

// Expands a stream to one element per vertex, so that the same triangle indexes fit each vertex
// buffer. Animation arrays are not used here.
bool Z_Mesh::BuildBufferBytes(int slot, uint32_t fvf, std::vector<uint8_t>& out) const {
  out.clear();
  if (slot == kIndexBuffer) {
    out.resize(indices_.size() * 2);
    for (size_t i = 0; i < indices_.size(); ++i) {
      // The low byte goes first: index 300 becomes 44, 1.
      out[2 * i] = uint8_t(indices_[i]);
      out[2 * i + 1] = uint8_t(indices_[i] >> 8);
    }
    return true;
  }
  if (slot < 0 || slot >= kStreamCount) return false;
  uint32_t stride = 0;
  if (slot <= kNormals) stride = 12;
  else if (slot <= kSpecular) stride = 4;
  else stride = 4 * FormatSetDimension(fvf, uint32_t(slot - kSet0));
  // A set the format lacks has stride 0 and cannot be laid out.
  if (stride == 0) return false;
  out.assign(uint64_t(vertexCount_) * stride, 0);
  if (counts_[slot] == 0) return true;  // no values: the buffer stays zero
  const uint32_t valueBytes = slot <= kNormals ? 12 : slot <= kSpecular ? 4 : 4 * dims_[slot - kSet0];
  // File and format may disagree on a set's dimension. With 3 floats in the file and 2 in the
  // format, 8 of the 12 bytes are copied; with 2 and 3, 8 bytes are copied and the last 4 stay
  // zero.
  const uint32_t copy = valueBytes < stride ? valueBytes : stride;
  const auto& counts = scatterCounts_[slot];
  const auto& list = scatterList_[slot];
  // The position in the list runs on from value to value. With counts 2, 1 and list 0, 3, 1, value
  // 0 goes to vertices 0 and 3 and value 1 to vertex 1. It stays inside the list because Read made
  // the counts add up to the list's length.
  uint64_t at = 0;
  for (uint32_t value = 0; value < counts_[slot]; ++value) {
    const uint8_t* src;
    if (slot == kPositions) src = reinterpret_cast<const uint8_t*>(&own_.positions[value]);
    else if (slot == kNormals) src = reinterpret_cast<const uint8_t*>(&own_.normals[value]);
    else if (slot == kDiffuse) src = reinterpret_cast<const uint8_t*>(&own_.diffuse[value]);
    else if (slot == kSpecular) src = reinterpret_cast<const uint8_t*>(&own_.specular[value]);
    else src = reinterpret_cast<const uint8_t*>(&own_.sets[slot - kSet0][uint64_t(value) * dims_[slot - kSet0]]);
    for (uint32_t n = 0; n < counts[value]; ++n, ++at) std::memcpy(&out[uint64_t(list[at]) * stride], src, copy);
  }
  return true;
}

void Z_Mesh::ReleaseBuffers() {
  for (int slot = 0; slot < kIndexBuffer; ++slot)
    if (buffers_[slot]) Z_VertexBufferManager::DeleteVertexBuffer(buffers_[slot]);
  if (buffers_[kIndexBuffer]) Z_IndexBufferManager::DeleteIndexBuffer(buffers_[kIndexBuffer]);
  // Clearing the handles keeps a second call from deleting the same buffers again.
  std::memset(buffers_, 0, sizeof buffers_);
}

bool Z_Mesh::CreateBuffers(uint32_t fvf) {
  ReleaseBuffers();
  // FillBuffers takes the layout from this stored format, so it must follow a CreateBuffers call.
  fvf_ = fvf;
  bufferMask_ = WantedBuffers(fvf);
  // With nothing wanted or no device this is still a success: the handles stay 0, FillBuffers
  // skips them, and the mesh keeps its arrays.
  if (bufferMask_ == 0 || !Z_Rasterizer::GetDevice()) return true;
  const Z_VertexFormat vf(fvf);
  for (int slot = 0; slot < kIndexBuffer; ++slot) {
    if (!(bufferMask_ & (1u << slot)) || vertexCount_ == 0) continue;
    uint32_t format = 0, stride = 0;
    switch (slot) {
      case kPositions: format = kFvfPosition, stride = 12; break;
      case kNormals: format = kFvfNormal, stride = 12; break;
      case kDiffuse: format = kFvfDiffuse, stride = 4; break;
      case kSpecular: format = kFvfSpecular, stride = 4; break;
      default:
        format = vf.GetTexCoordFormat(slot - kSet0);
        stride = uint32_t(vf.GetTexCoordSize(slot - kSet0));
    }
    // Each stream has a buffer to itself, so format and stride describe that stream alone.
    buffers_[slot] = Z_VertexBufferManager::CreateDynamic(format, stride, vertexCount_, true);
    if (!buffers_[slot]) {
      // A partial set is not kept; the buffers made so far are given back.
      ReleaseBuffers();
      return Fail("a vertex buffer could not be made");
    }
  }
  // The mask needs no test here, because WantedBuffers sets the index bit whenever it returns
  // anything but 0.
  if (!indices_.empty()) {
    // The index count of a mesh is bounded by the file's 16-bit-index triangles.
    buffers_[kIndexBuffer] = Z_IndexBufferManager::CreateStaticIndexBuffer(uint32_t(indices_.size()), true);
    if (!buffers_[kIndexBuffer]) {
      ReleaseBuffers();
      return Fail("the index buffer could not be made");
    }
  }
  return true;
}

// Copies the mesh's own values into the buffers that exist. A vertex buffer that fails is skipped
// and the rest are still filled, but the result is then false.
bool Z_Mesh::FillBuffers() {
  std::vector<uint8_t> bytes;
  bool ok = true;
  for (int slot = 0; slot < kIndexBuffer; ++slot) {
    Z_VertexBuffer* b = buffers_[slot] ? Z_VertexBufferManager::Get(buffers_[slot]) : nullptr;
    if (!b) continue;
    // The size must match exactly, because the copy below writes all of these bytes into a lock of
    // count elements.
    if (!BuildBufferBytes(slot, fvf_, bytes) || bytes.size() != uint64_t(b->count) * b->stride) {
      ok = false;
      continue;
    }
    void* p = b->Lock(kLockDiscard, 0, b->count);
    if (!p) {
      ok = false;
      continue;
    }
    std::memcpy(p, bytes.data(), bytes.size());
    b->Unlock();
  }
  if (Z_IndexBuffer* ib = buffers_[kIndexBuffer] ? Z_IndexBufferManager::Get(buffers_[kIndexBuffer]) : nullptr) {
    // Here too a different count would make the copy miss or overrun the locked range.
    if (ib->count != indices_.size()) return false;
    uint16_t* p = ib->Lock(kLockDiscard, 0, ib->count);
    if (!p) return false;
    std::memcpy(p, indices_.data(), indices_.size() * 2);
    ib->Unlock();
  }
  return ok;
}

bool Z_Mesh::Load(const Z_String& path, uint32_t fvf, uint32_t maxVertexCount) {
  std::vector<uint8_t> bytes;
  // A file that cannot be read leaves the loaded mesh as it was, since the old contents go only
  // once LoadFromMemory starts.
  if (!Z_ModelFile::Files().ReadPath(std::u16string(path.GetWide(), size_t(path.GetLength())), bytes)) {
    error_ = "cannot read the file";
    return false;
  }
  return LoadFromMemory(bytes.data(), bytes.size(), fvf, maxVertexCount);
}

bool Z_Mesh::LoadFromArchive(Z_Archive* archive, uint32_t n, uint32_t fvf, uint32_t maxVertexCount) {
  std::vector<uint8_t> bytes;
  if (!Z_ModelFile::Files().ReadEntry(archive, n, bytes)) {
    error_ = "cannot read the archive entry";
    return false;
  }
  // The bytes are needed only during this call, because Read copies what it keeps into the mesh's
  // own arrays.
  return LoadFromMemory(bytes.data(), bytes.size(), fvf, maxVertexCount);
}
