#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/Z_AnimationTimeline.h"

class Z_Archive;
class Z_Material;
class Z_Mesh;
class Z_MeshCache;
class Z_MeshDrawTarget;
class Z_SkeletonInstance;
class Z_SkinWeightsRef;
struct Z_MeshAnimation;
struct Z_Matrix;
struct Z_Vector;

// The per-instance side of one mesh of a model instance: which mesh
// animation plays, dynamic vertex buffers for the components that change
// from frame to frame, per-vertex colour and texture-coordinate overrides,
// skinning of the positions on the processor through a bound skeleton
// instance and skin weights, and the submission to the draw queue.
//
// Only distinct values are computed; each is then scattered to the vertices
// that share it. Skinning is one exact code path: the same inputs give the
// same bits on every processor.
class Z_SkinnedMesh {
 public:
  enum Slot : int { kPositions = 0, kNormals = 1, kDiffuse = 2, kSpecular = 3, kSet0 = 4, kSlotCount = 12 };
  static constexpr uint32_t kLockDiscard = 0x2000;

  Z_SkinnedMesh();
  ~Z_SkinnedMesh();
  Z_SkinnedMesh(const Z_SkinnedMesh&) = delete;
  Z_SkinnedMesh& operator=(const Z_SkinnedMesh&) = delete;

  void Reset();
  bool Init(const std::u16string& path, Z_MeshCache* cache);
  bool InitFromArchive(uint32_t entry, Z_MeshCache* cache, Z_Archive* archive);
  void Release();

  // Animation.
  void SetAnimation(uint32_t animation, uint32_t time, float position, bool reset);
  void StartTimelines(uint32_t time, bool looping);
  void RequestStop();
  void Update(uint32_t time);
  void AdvanceTimelines(uint32_t time);
  void BindSkeleton(const Z_SkeletonInstance* skeleton, const Z_SkinWeightsRef* weights, bool enabled);

  // Overrides: the arrays are written by the owner, then turned on.
  void EnableDiffuseOverride();
  void EnableSpecularOverride();
  void EnableTexCoordOverride(uint32_t set);
  bool SetDiffuseOverrideOn(bool on);
  bool SetSpecularOverrideOn(bool on);
  bool SetTexCoordOverrideOn(uint32_t set, bool on);
  uint32_t* GetDiffuseOverride() { return diffuseOverride_.empty() ? nullptr : diffuseOverride_.data(); }
  uint32_t* GetSpecularOverride() { return specularOverride_.empty() ? nullptr : specularOverride_.data(); }
  // The components of a texture-coordinate set in the mesh's format (0: none).
  uint32_t SetDimension(uint32_t set) const;
  float* GetTexCoordOverride(uint32_t set) {
    return set < 8 && !setOverride_[set].empty() ? setOverride_[set].data() : nullptr;
  }

  // Drawing.
  void Draw(const Z_Matrix& world, const Z_Material* material, float fogScale, uint32_t textureFactor, bool refill);
  void FreezePose();
  // Rewrites the dynamic buffers (not the skinned positions) and releases
  // the locks it took.
  void FillStreams();
  // Current positions, skinned when skinning applies, one per distinct
  // position of the mesh; touches no buffer.
  void ComputePositions(Z_Vector* out);

  bool IsInitialised() const { return initialised_ != 0; }
  bool IsPoseFrozen() const { return poseFrozen_ != 0; }
  bool IsSkinningEnabled() const { return skinningEnabled_ != 0; }
  bool SkinningApplies() const;
  const Z_Mesh* GetMesh() const { return mesh_; }
  uint32_t GetAnimation() const { return currentAnimation_; }
  uint32_t GetOwnBuffer(int slot) const { return slot >= 0 && slot < kSlotCount ? buffers_[slot] : 0; }
  Z_AnimationTimeline& GetPhaseTimeline() { return phase_; }
  Z_AnimationTimeline& GetKeyTimeline() { return key_; }

 // Asks for the cache lines Draw reads, ahead of the draw.
  void PrefetchForDraw() const {
    const char* from = reinterpret_cast<const char*>(&cache_);
    const char* to = reinterpret_cast<const char*>(&currentAnimation_ + 1);
    for (const char* p = from; p < to; p += 64) __builtin_prefetch(p);
    __builtin_prefetch(to - 1);
  }

 private:
  bool Attach(Z_Mesh* mesh, Z_MeshCache* cache);
  Z_MeshDrawTarget* Target() const;
  uint32_t Format() const;
  uint32_t CreateBuffer(int slot);
  const Z_MeshAnimation* CurrentRecord() const;
  void FillStreamsLocked();
  void FillStream(int slot);
  void CopyOverrides();
  void Skin(uint8_t* positions, uint32_t stride);
  void SkinPoint(const Z_Vector& p, uint32_t distinct, float out[3]) const;
  void* LockSlot(int slot);
  void UnlockAll();

  // What Draw reads leads the mesh, in as few cache lines as it fits (the
  // frame draws long after it updated): the stream picks first, then what a
  // refill adds (the locks and the skinning sources).
  Z_MeshCache* cache_ = nullptr;
  Z_Mesh* mesh_ = nullptr;
  uint8_t setOverrideOn_[8] = {};
  uint8_t diffuseOverrideOn_ = 0;
  uint8_t specularOverrideOn_ = 0;
  uint8_t poseFrozen_ = 0;
  uint8_t skinningEnabled_ = 1;
  uint8_t initialised_ = 0;
  uint32_t buffers_[kSlotCount] = {};
  uint8_t scratch_[kSlotCount] = {};
  void* locked_[kSlotCount] = {};
  const Z_SkeletonInstance* skeleton_ = nullptr;
  const Z_SkinWeightsRef* weights_ = nullptr;
  uint32_t currentAnimation_ = 0;
  Z_AnimationTimeline phase_;
  Z_AnimationTimeline key_;
  std::vector<uint32_t> diffuseOverride_;
  std::vector<uint32_t> specularOverride_;
  std::vector<float> setOverride_[8];
};
