/*
 * Stores animation sets as plain data: a set owns its variants, and a variant owns keyed tracks
 * for the elements it drives. Tracks are picked by element number and read through a count plus
 * two parallel arrays, times and keys. The accessors check the element number and answer with
 * zero, null or -1 when it has no entry, so callers may ask about elements a variant does not
 * animate.
 */
#pragma once
#include <cstdint>
#include <vector>

#include "render/Z_AnimationKeys.h"
#include "render/Z_ModelRecords.h"

// Key times (0..1 ascending) and the key records of one animated element.
template <typename Key>
struct Z_AnimationTrack {
  // Entry i is the time of keys[i]. The count is taken from the keys alone, so both vectors must
  // be filled to the same length.
  std::vector<float> times;
  std::vector<Key> keys;
  uint32_t Count() const { return uint32_t(keys.size()); }
};

// One variant of an animation set: the skeletal and mesh animations it
// plays, the events and properties it carries, and keyed tracks for meshes,
// track 1, sub-models, effects, cloths, material sets and textures.
class Z_Animation {
 public:
  // These values index the masks array and must stay below its size of 4.
  enum Mask { kSubModelMask = 0, kEffectMask = 1, kClothMask = 2, kTrack1Mask = 3 };

  // The result -1 covers both a mesh beyond the list and a listed mesh without an animation.
  int32_t GetMeshAnimationIndex(uint32_t mesh) const {
    return mesh < meshAnimations.size() ? meshAnimations[mesh] : -1;
  }
  bool IsMeshAnimated(uint32_t mesh) const { return GetMeshAnimationIndex(mesh) != -1; }
  uint32_t GetMeshKeyCount(uint32_t e) const { return e < meshTrack.size() ? meshTrack[e].Count() : 0; }
  uint32_t GetTrack1KeyCount(uint32_t e) const { return e < track1.size() ? track1[e].Count() : 0; }
  uint32_t GetSubModelKeyCount(uint32_t e) const { return e < subModelTrack.size() ? subModelTrack[e].Count() : 0; }
  uint32_t GetEffectKeyCount(uint32_t e) const { return e < effectTrack.size() ? effectTrack[e].Count() : 0; }
  uint32_t GetClothKeyCount(uint32_t e) const { return e < clothTrack.size() ? clothTrack[e].Count() : 0; }
  // Null means there is no such track. An empty track may give a non-null pointer that must not be
  // read, so go by the key count. The pointer goes stale once the track's vector grows.
  const float* GetMeshKeyTimes(uint32_t e) const { return e < meshTrack.size() ? meshTrack[e].times.data() : nullptr; }
  const float* GetTrack1KeyTimes(uint32_t e) const { return e < track1.size() ? track1[e].times.data() : nullptr; }
  const float* GetSubModelKeyTimes(uint32_t e) const { return e < subModelTrack.size() ? subModelTrack[e].times.data() : nullptr; }
  const float* GetEffectKeyTimes(uint32_t e) const { return e < effectTrack.size() ? effectTrack[e].times.data() : nullptr; }
  const float* GetClothKeyTimes(uint32_t e) const { return e < clothTrack.size() ? clothTrack[e].times.data() : nullptr; }
  const Z_MeshKey* GetMeshKeys(uint32_t e) const { return e < meshTrack.size() ? meshTrack[e].keys.data() : nullptr; }
  const Z_SubModelKey* GetSubModelKeys(uint32_t e) const { return e < subModelTrack.size() ? subModelTrack[e].keys.data() : nullptr; }
  const Z_EffectKey* GetEffectKeys(uint32_t e) const { return e < effectTrack.size() ? effectTrack[e].keys.data() : nullptr; }
  // Cloth tracks share the mesh key record, but are numbered by cloth.
  const Z_MeshKey* GetClothKeys(uint32_t e) const { return e < clothTrack.size() ? clothTrack[e].keys.data() : nullptr; }

  uint32_t weight = 0;
  int32_t skeletalAnimation = -1;
  std::vector<int32_t> meshAnimations;
  std::vector<uint32_t> events;
  std::vector<uint32_t> properties;
  Z_ModelBits masks[4];
  std::vector<Z_AnimationTrack<Z_MeshKey>> meshTrack;
  std::vector<Z_AnimationTrack<Z_Track1Key>> track1;
  std::vector<Z_AnimationTrack<Z_SubModelKey>> subModelTrack;
  std::vector<Z_AnimationTrack<Z_EffectKey>> effectTrack;
  std::vector<Z_AnimationTrack<Z_MeshKey>> clothTrack;
  // Materials and textures have one track for the whole variant, not one per element.
  Z_AnimationTrack<Z_MaterialVariantKey> materialKeys;
  Z_AnimationTrack<Z_TextureVariantKey> textureKeys;
};

struct Z_AnimationSet {
  uint32_t identifier = 0xFFFFFFFFu;
  uint32_t totalWeight = 0;
  uint32_t flags = 0;  // bit 0 loops, bit 1 random variant
  std::vector<Z_Animation> variants;
  // The pointer leads into the vector, so adding variants can invalidate it.
  const Z_Animation* GetAnimation(uint32_t v) const { return v < variants.size() ? &variants[v] : nullptr; }
};
