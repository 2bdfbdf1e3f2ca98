#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/Z_AnimationEvent.h"

#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"

// The small records of a model definition file.

// An archive entry number or a path, chosen by the governing flag.
struct Z_ResourceRef {
  uint32_t entry = 0;
  std::u16string path;
};

struct Z_ResourceRefList {
  uint8_t byEntry = 0;
  std::vector<int32_t> levels;  // reference index per detail level, -1 = none
  std::vector<Z_ResourceRef> refs;
  uint32_t mask1 = 0;
  uint32_t mask2 = 0;

  int32_t GetLevelReference(uint32_t level) const { return level < levels.size() ? levels[level] : -1; }
  bool MatchesFlags(uint32_t m1, uint32_t m2) const { return (mask1 & m1) == m1 && (mask2 & m2) == m2; }
};

// A mesh reference list and its skin-weight references, one per mesh.
struct Z_ModelMeshEntry {
  Z_ResourceRefList meshes;
  std::vector<Z_ResourceRef> weights;
};

struct Z_ModelTextureRecord {
  Z_ResourceRefList textures;
  uint8_t slots[16] = {};
  bool HasSlot(uint32_t s) const { return s < 16 && slots[s] != 0; }
};

struct Z_IndexSet {
  std::vector<uint32_t> indexes;
  std::u16string name;  // at most 31 characters
  uint8_t extra[8] = {};
};

struct Z_PlainRecord {
  uint32_t values[4] = {0, 0, 0, 0x3F800000u};  // the fourth is 1.0f
};

// Bits in their stored form: u32 set-bit count, u32 bit count, the words.
struct Z_ModelBits {
  uint32_t setCount = 0;
  uint32_t bitCount = 0;
  std::vector<uint32_t> words;
  bool Test(uint32_t i) const { return i < bitCount && (words[i >> 5] >> (i & 31)) & 1u; }
};

struct Z_AttachmentHead {
  uint8_t byEntry = 0;
  uint8_t flag = 0;
  uint32_t placement = 0;
  int32_t bone = -1;  // bone, or for cloths the bone set of list A
  Z_ResourceRef ref;
  Z_Quaternion rotation;
  Z_Vector offset{0, 0, 0, 1};
  Z_ModelBits bits;
  uint32_t mask1 = 0;
  uint32_t mask2 = 0;
};

struct Z_SubModelAttachment {
  Z_AttachmentHead head;
  uint32_t subPlacement = 0;
  int32_t subBone = -1;
  int32_t initialSet = -1;
  uint8_t keepsOwnAnimation = 0;
  uint8_t copiedByte = 0;
  uint8_t sharesSkeleton = 0;
};

struct Z_EffectAttachment {
  Z_AttachmentHead head;
};

struct Z_ClothAttachment {
  Z_AttachmentHead head;
  int32_t colliderSet = -1;
};

struct Z_AnimationProperty {
  int32_t key = 0;
  int32_t value = 0;
};

// Half extents, centre and orientation of an oriented box.
struct Z_AttachmentPoint {
  Z_Vector halfExtents{0, 0, 0, 0};
  Z_Vector centre{0, 0, 0, 1};
  Z_Quaternion orientation;
  int32_t kind = -1;
  int32_t bone = -1;
  uint8_t flags = 0;
  void SetBone(int32_t k, int32_t b) {
    kind = k;
    bone = b;
  }
};
