/*
 * Loads a skeleton from the engine's binary format. Load and LoadFromArchive fetch the bytes and
 * pass them to LoadFromMemory, which clears the old content and runs Read. Read goes through the
 * data in stored order: counts, rest values, bones, then animations, with older files converted on
 * the way. A failed parse releases what was read and leaves the reason in error_.
 */
#include "render/Z_Skeleton.h"

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_String.h"
#include "render/Z_ModelFile.h"


// Keeps the first reason given and returns false, so a caller can fail in one statement.
bool Z_Skeleton::Fail(const char* reason) {
  if (error_.empty()) error_ = reason;
  return false;
}

// Leaves error_ alone, so the reason survives the release after a failed read.
void Z_Skeleton::Release() {
  version_ = 0.0f;
  rootCount_ = maxDepth_ = 0;
  rest_.clear();
  secondTranslation_.clear();
  secondRotation_.clear();
  bones_.clear();
  depth_.clear();
  animations_.clear();
}

bool Z_Skeleton::LoadFromMemory(const void* data, uint64_t size) {
  Release();
  error_.clear();
  Z_ByteReader r(data, size);
  if (!Read(r)) {
    if (error_.empty()) error_ = "short read";
    Release();
    return false;
  }
  return true;
}

bool Z_Skeleton::Read(Z_ByteReader& r) {
  if (!Z_ModelFile::ReadHeader(r, "0ZSK", version_, error_)) return false;
  uint32_t boneCount = 0, animationCount = 0, extra = 0;
  if (!r.ReadU32(boneCount)) return false;
  if (boneCount == 0) return Fail("skeleton has no bones");
  if (version_ < 1.1f && !r.ReadU32(extra)) return false;
  if (!r.ReadU32(animationCount)) return false;
  if (version_ < 1.1f) {
    uint32_t check = 1;
    if (!r.ReadU32(check)) return false;
    if (check != 0) return Fail("check word not 0");
    if (!r.Skip(uint64_t(extra) * 4)) return false;
  }
  if (!Z_ModelFile::ReadVectors(r, boneCount, rest_) || !Z_ModelFile::ReadVectors(r, boneCount, secondTranslation_) ||
      !Z_ModelFile::ReadQuaternions(r, boneCount, secondRotation_))
    return false;

  // Bones: every name at least 5 bytes, every record 21.
  if (!r.CanRead(boneCount, 21)) return false;
  // Sized only after the check above, so that a damaged count cannot cause a huge allocation.
  bones_.resize(boneCount);
  depth_.assign(boneCount, 0);
  for (uint32_t i = 0; i < boneCount; ++i) {
    if (!bones_[i].Read(r)) return false;
    const int32_t p = bones_[i].parent;
    // A parent must come before its bone: depths are then one pass, and
    // the pose is computed parents first.
    if (p != -1 && (p < 0 || uint32_t(p) >= i)) return Fail("bone parent not an earlier bone");
    if (p == -1) {
      ++rootCount_;
    } else {
      // Parents -1, 0, 1 give depths 0, 1, 2 and a maxDepth_ of 2.
      depth_[i] = depth_[uint32_t(p)] + 1;
      if (depth_[i] > maxDepth_) maxDepth_ = depth_[i];
    }
  }

  // Files before 2.0 store every further root relative to bone 0.
  const bool convert = version_ < 2.0f && rootCount_ >= 2;
  if (convert) {
    // The loop does not change bone 0, so the further roots are converted against the same base.
    // Its range, 1 to rootCount_ - 1, counts on the roots being stored ahead of the other bones.
    const Z_Matrix base(secondTranslation_[0], secondRotation_[0]);
    for (uint32_t i = 1; i < rootCount_ && i < boneCount; ++i) {
      rest_[i].x += rest_[0].x;
      rest_[i].y += rest_[0].y;
      rest_[i].z += rest_[0].z;
      Z_Matrix m(secondTranslation_[i], secondRotation_[i]);
      Z_Matrix::Multiply(m, m, base);
      Z_Matrix::GetRotation(m, secondRotation_[i]);
      secondTranslation_[i] = {m.m[3][0], m.m[3][1], m.m[3][2], secondTranslation_[i].w};
    }
  }

  // Each animation holds at least its name, duration and 6 bytes a bone.
  if (!r.CanRead(animationCount, 9 + 6 * uint64_t(boneCount))) return false;
  animations_.resize(animationCount);
  for (auto& a : animations_) {
    if (!Z_ModelFile::ReadString(r, a.name) || !r.ReadF32(a.duration)) return false;
    a.tracks.resize(boneCount);
    for (auto& t : a.tracks) {
      if (!t.Read(r)) return false;
      if (!Z_ModelFile::KeyTimesValid(t.keyTimes.data(), t.keyCount)) return Fail("bone key times not 0..1");
    }
    // Done before ComputeRootDeltas, which reads the first and last keys and must see the
    // converted ones.
    if (convert)
      for (uint32_t i = 1; i < rootCount_ && i < boneCount; ++i)
        if (!a.tracks[i].ComposeWith(a.tracks[0])) return Fail("bone 0 has fewer keys than a root it converts");
    a.ComputeRootDeltas();
  }
  return r.Ok();
}

bool Z_Skeleton::Load(const Z_String& path) {
  std::vector<uint8_t> bytes;
  // If the file cannot be read, a skeleton loaded earlier stays in place, as LoadFromMemory is not
  // reached.
  if (!Z_ModelFile::Files().ReadPath(std::u16string(path.GetWide(), size_t(path.GetLength())), bytes)) {
    error_ = "cannot read the file";
    return false;
  }
  return LoadFromMemory(bytes.data(), bytes.size());
}

bool Z_Skeleton::LoadFromArchive(Z_Archive* archive, uint32_t n) {
  std::vector<uint8_t> bytes;
  if (!Z_ModelFile::Files().ReadEntry(archive, n, bytes)) {
    error_ = "cannot read the archive entry";
    return false;
  }
  return LoadFromMemory(bytes.data(), bytes.size());
}
