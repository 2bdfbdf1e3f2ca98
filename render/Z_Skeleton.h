/*
 * Holds a skeleton's per-bone arrays, indexed by bone number, and its animations. A load function
 * fills them through the private Read; the getters then give read-only access, and Release empties
 * everything but the error text.
 */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/Z_Bone.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "render/Z_SkeletonAnimation.h"

class Z_ByteReader;
class Z_String;
class Z_Archive;

// The bones of a model with their rest values and all its skeletal
// animations. Read from "0ZSK" engine files; immutable afterwards.
class Z_Skeleton {
 public:
  // On failure the skeleton is empty and LastError() tells why.
  bool LoadFromMemory(const void* data, uint64_t size);
  bool Load(const Z_String& path);
  bool LoadFromArchive(Z_Archive* archive, uint32_t n);
  void Release();
  const std::string& LastError() const { return error_; }

  uint32_t GetBoneCount() const { return uint32_t(bones_.size()); }
  uint32_t GetRootCount() const { return rootCount_; }
  uint32_t GetAnimationCount() const { return uint32_t(animations_.size()); }
  uint32_t GetMaxDepth() const { return maxDepth_; }
  // The per-bone getters do not check the index, which must be below GetBoneCount().
  const Z_Bone& GetBone(uint32_t i) const { return bones_[i]; }
  uint32_t GetDepth(uint32_t i) const { return depth_[i]; }
  const Z_Vector& GetRestTranslation(uint32_t i) const { return rest_[i]; }
  const Z_Vector& GetSecondTranslation(uint32_t i) const { return secondTranslation_[i]; }
  const Z_Quaternion& GetSecondRotation(uint32_t i) const { return secondRotation_[i]; }
  // Null for an index out of range, so callers can ask without checking the count.
  const Z_SkeletonAnimation* GetAnimation(uint32_t i) const { return i < animations_.size() ? &animations_[i] : nullptr; }
  float GetVersion() const { return version_; }

 private:
  bool Read(Z_ByteReader& r);
  bool Fail(const char* reason);

  float version_ = 0.0f;
  // Number of bones whose parent is -1.
  uint32_t rootCount_ = 0;
  uint32_t maxDepth_ = 0;
  std::vector<Z_Vector> rest_;
  std::vector<Z_Vector> secondTranslation_;
  std::vector<Z_Quaternion> secondRotation_;
  std::vector<Z_Bone> bones_;
  // Steps from a bone up to its root; 0 for a root.
  std::vector<uint32_t> depth_;
  std::vector<Z_SkeletonAnimation> animations_;
  std::string error_;
};
