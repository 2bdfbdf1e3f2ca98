#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/Z_Animation.h"
#include "render/Z_AttachmentPointTable.h"
#include "render/Z_ClothColliderDef.h"
#include "render/Z_ModelRecords.h"

class Z_ByteReader;
class Z_String;
class Z_Archive;
class Z_Skeleton;

// One kind of animated model: what it is made of per detail level, its
// attachments and attachment points, and its animation sets. Read from
// "0ZMD" engine files, versions 1.0 to 1.7.
class Z_ModelData {
 public:
  Z_ModelData() { Reset(); }
  // Gives its resolved effect definitions back.
  ~Z_ModelData() { ReleaseEffectDefinitions(); }

  // How effect attachments get their definitions: by archive entry (counted
  // by the effects' definition cache) or, for a path, a fresh empty one. The
  // effects subsystem installs them at start-up (the renderer does not know
  // effect definitions); without them the resolved entries stay null.
  struct EffectDefinitionHooks {
    void* (*acquireByEntry)(uint32_t entry) = nullptr;
    void* (*createForPath)() = nullptr;
    void (*release)(void* definition) = nullptr;
  };
  static void SetEffectDefinitionHooks(const EffectDefinitionHooks& hooks);

  bool LoadFromMemory(const void* data, uint64_t size);
  bool Load(const Z_String& path);
  bool LoadFromArchive(Z_Archive* archive, uint32_t n);
  void Reset();
  const std::string& LastError() const { return error_; }
  float GetVersion() const { return version_; }

  // Checks made once the referenced files are loaded: every animation's
  // mesh-animation index for mesh slot `mesh` against that mesh's animation
  // count, and skeletal animations and bones against the skeleton.
  bool CheckMeshAnimations(uint32_t mesh, uint32_t meshAnimationCount, std::string& reason) const;
  bool CheckSkeleton(const Z_Skeleton& skeleton, std::string& reason) const;

  const Z_AnimationSet* GetAnimationSet(uint32_t number) const;
  bool HasAnimation(uint32_t number) const;
  int32_t GetFirstAnimation() const;
  // Skeleton reference 0, or null when there is none.
  const Z_ResourceRef* GetSkeletonReference() const { return skeletons.empty() ? nullptr : &skeletons[0]; }

  uint8_t byEntry;
  uint8_t secondFlag;
  uint32_t identifier;
  uint8_t defaultMeshVisibility[12];
  int32_t defaultMaterialSet;
  int32_t defaultTextures[16];
  int32_t furtherIndex;
  uint32_t slotValues[16];
  uint32_t bytePoolSize;

  std::vector<Z_AnimationSet> animationSets;
  std::vector<Z_ResourceRef> skeletons;
  std::vector<Z_IndexSet> boneSets;      // list A
  std::vector<Z_PlainRecord> plainRecords;
  std::vector<Z_ModelMeshEntry> meshes;
  std::vector<Z_ResourceRefList> materialSets;
  std::vector<Z_ModelTextureRecord> textures;
  std::vector<Z_ResourceRefList> extraLists;
  std::vector<Z_SubModelAttachment> subModels;
  std::vector<Z_EffectAttachment> effects;
  // One resolved effect definition per effect attachment, through the
  // installed hooks; null where none could be had.
  std::vector<void*> effectDefinitions;
  std::vector<Z_ClothAttachment> cloths;
  std::vector<Z_ClothColliderDef> colliders;
  std::vector<Z_IndexSet> colliderSets;  // list B
  std::vector<Z_AnimationProperty> properties;
  std::vector<Z_AnimationEvent> events;
  std::vector<uint8_t> bytePool;
  Z_AttachmentPointTable attachmentPoints;
  std::vector<int32_t> remap;

 private:
  // Set on the loaded definition that took the references; a copy (the kit
  // copies descriptions) holds the pointers but gives nothing back.
  struct ReferenceOwner {
    bool owns = false;
    ReferenceOwner() = default;
    ReferenceOwner(const ReferenceOwner&) {}
    ReferenceOwner& operator=(const ReferenceOwner&) { return *this; }
  };
  ReferenceOwner effectReferences_;
  void ResolveEffectDefinitions();
  void ReleaseEffectDefinitions();
  bool Read(Z_ByteReader& r);
  bool Fail(const char* reason);
  bool ReadRef(Z_ByteReader& r, bool byEntry, Z_ResourceRef& ref);
  bool ReadRefList(Z_ByteReader& r, Z_ResourceRefList& list);
  bool ReadIndexSet(Z_ByteReader& r, Z_IndexSet& set);
  bool ReadBits(Z_ByteReader& r, Z_ModelBits& bits);
  bool ReadHead(Z_ByteReader& r, Z_AttachmentHead& head);
  bool ReadAnimation(Z_ByteReader& r, Z_Animation& a);
  template <typename Key>
  bool ReadTrack(Z_ByteReader& r, Z_AnimationTrack<Key>& track, uint64_t minKeyBytes);

  float version_ = 0.0f;
  std::string error_;
};
