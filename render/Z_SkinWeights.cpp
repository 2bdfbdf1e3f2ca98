/*
 * Loads the weights that tie each position of a mesh to bones and checks them for consistency.
 * Load and LoadFromArchive fetch bytes and hand them to LoadFromMemory, which reads the header,
 * three counts, the ranges, the pairs and the bind positions in that order. Indices are checked
 * once at load, so the accessors can index without checks; CheckBinding then tests the fit with a
 * particular mesh and skeleton.
 */
#include "render/Z_SkinWeights.h"

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_String.h"
#include "render/Z_Mesh.h"
#include "render/Z_ModelFile.h"
#include "render/Z_Skeleton.h"

// The first reason wins, so a message that ReadHeader has put in error_ survives the general one
// given here. Releasing everything means a failed load leaves no half-read arrays.
bool Z_SkinWeights::Fail(const char* reason) {
  if (error_.empty()) error_ = reason;
  Release();
  return false;
}

void Z_SkinWeights::Release() {
  ranges_.clear();
  pairs_.clear();
  bind_.clear();
}

bool Z_SkinWeights::LoadFromMemory(const void* data, uint64_t size) {
  Release();
  error_.clear();
  Z_ByteReader r(data, size);
  float version = 0.0f;
  if (!Z_ModelFile::ReadHeader(r, "0ZWT", version, error_)) return Fail("short read");
  // Written as a negated comparison so that a NaN version is rejected too.
  if (!(version >= 1.0f)) return Fail("weights version below 1.0");
  uint32_t rangeCount = 0, pairCount = 0, bindCount = 0;
  if (!r.ReadU32(rangeCount) || !r.ReadU32(pairCount) || !r.ReadU32(bindCount)) return Fail("short read");
  // Each count is checked against the remaining bytes before its resize, so a corrupt count fails
  // here instead of asking for a huge allocation.
  if (!r.CanRead(rangeCount, 8)) return Fail("short read");
  ranges_.resize(rangeCount);
  for (auto& g : ranges_)
    if (!r.ReadI32(g.first) || !r.ReadI32(g.count)) return Fail("short read");
  if (!r.CanRead(pairCount, 8)) return Fail("short read");
  pairs_.resize(pairCount);
  for (auto& p : pairs_)
    if (!r.ReadI32(p.bone) || !r.ReadF32(p.weight)) return Fail("short read");
  if (!Z_ModelFile::ReadVectors(r, bindCount, bind_)) return Fail("short read");
  // The sum is made in 64 bits: first 2147483647 with count 1 would overflow an int32_t.
  for (const auto& g : ranges_)
    if (g.first < 0 || g.count < 0 || int64_t(g.first) + g.count > int64_t(pairCount))
      return Fail("weight range outside the pairs");
  // One bind position per bone: a pair's bone must have one.
  for (const auto& p : pairs_)
    if (p.bone < 0 || uint32_t(p.bone) >= bindCount) return Fail("weight bone index out of range");
  return true;
}

bool Z_SkinWeights::CheckBinding(const Z_Mesh& mesh, const Z_Skeleton* skeleton, std::string& reason) const {
  if (ranges_.size() != mesh.GetValueCount(Z_Mesh::kPositions)) {
    reason = "weights do not match the mesh's position count";
    return false;
  }
  if (skeleton)
    for (const auto& p : pairs_)
      if (uint32_t(p.bone) >= skeleton->GetBoneCount()) {
        reason = "weights name a bone the skeleton lacks";
        return false;
      }
  return true;
}

bool Z_SkinWeights::Load(const Z_String& path) {
  std::vector<uint8_t> bytes;
  if (!Z_ModelFile::Files().ReadPath(std::u16string(path.GetWide(), size_t(path.GetLength())), bytes)) {
    error_ = "cannot read the file";
    return false;
  }
  return LoadFromMemory(bytes.data(), bytes.size());
}

bool Z_SkinWeights::LoadFromArchive(Z_Archive* archive, uint32_t n) {
  std::vector<uint8_t> bytes;
  if (!Z_ModelFile::Files().ReadEntry(archive, n, bytes)) {
    error_ = "cannot read the archive entry";
    return false;
  }
  return LoadFromMemory(bytes.data(), bytes.size());
}
