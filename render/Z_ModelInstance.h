#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Z_BitArray.h"
#include "foundation/Z_Color.h"
#include "foundation/Z_ColorFloat.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "render/MeshClothAttachment.h"
#include "render/Z_AnimationTimeline.h"
#include "render/Z_MeshColorOverride.h"

class Z_Animation;
class Z_Cloth;
class Z_ClothCollider;
class Z_ClothColliderRef;
class Z_Archive;
class Z_ByteReader;
class Z_ByteWriter;
class Z_ModelData;
class Z_RenderContext;
class Z_SkeletonInstance;
class Z_SkinnedMesh;
class Z_SkinWeightsRef;
class Z_ShadowCaster;
class Z_ShadowMesh;
struct Z_ShadowLight;
class Z_Random;
struct Z_AnimationSet;
struct Z_AnimationProperty;
struct Z_OrientedBox;
struct Z_AttachmentPoint;

// The drawable, animated copy of one model definition that every visual game
// object owns. The definition, skeleton data, meshes and skin weights are
// shared through the render context's caches; the instance owns its pose,
// one skinned mesh per mesh, its sub-model instances, effect attachment ids,
// clocks, visibility masks and colour overrides.
//
// Lockstep: every random draw comes from the render context's generators (or
// the simulation's for useGameRandom instances); the number of draws per call
// is fixed: PlayAnimationSet on a random set draws twice, PlayAnimation once,
// each chaining decision once.
class alignas(16) Z_ModelInstance {
 public:
  static constexpr uint32_t kMaxMeshes = 12;
  static constexpr uint32_t kTextureSlots = 16;
  static constexpr uint32_t kStages = 8;
  static constexpr uint32_t kSavedVersion = 2;
  // Mesh data flag bits the instance reads.
  static constexpr uint32_t kMeshClothCapable = 0x8;
  static constexpr uint32_t kMeshHidden = 0x10;
  // A mesh carrying this bit of its mesh flags (the bit cloth-capable meshes
  // carry too) casts stencil shadows when it is closed.
  static constexpr uint32_t kMeshCastsShadow = 0x8;
  // Casters one instance keeps: one per casting mesh per shadow light.
  static constexpr uint32_t kMaxShadowCasters = 2 * kMaxMeshes;

  // Runs one animation event (its bytes and count) for the instance's owner
  // tag. The tag is opaque here: the event executor decodes it.
  using EventDispatcher = int32_t (*)(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static constexpr uint32_t kNoEventOwner = 0xFFFFFFFFu;
  using BoneCallback = void (*)(Z_SkeletonInstance* skeleton, uint32_t bone, void* user);

  Z_ModelInstance();
  ~Z_ModelInstance();
  Z_ModelInstance(const Z_ModelInstance&) = delete;
  Z_ModelInstance& operator=(const Z_ModelInstance&) = delete;

  // ---- build and release ----
  // skipFlags: four bytes or null; 0 meshes, 1 skin weights, 2 sub-models,
  // 3 colliders and cloth. archive null = the context's model archive.
  bool Init(int32_t modelId, Z_RenderContext* context, int32_t detailLevel, Z_Archive* archive,
            const uint8_t* skipFlags);
  bool InitFromPath(const std::u16string& path, Z_RenderContext* context, int32_t detailLevel,
                    const uint8_t* skipFlags);
  void Release();

  bool IsInitialised() const { return initialised; }
  const Z_ModelData* GetModelData() const { return model; }
  Z_SkeletonInstance* GetSkeleton() const { return skeleton; }
  Z_SkinnedMesh* GetMesh(uint32_t i) const { return i < kMaxMeshes ? meshes[i] : nullptr; }
  uint32_t GetMeshCount() const { return meshCount; }
  uint32_t GetSubModelCount() const { return subModelCount; }
  uint32_t GetEffectCount() const { return effectCount; }
  uint32_t GetClothCount() const { return clothCount; }
  Z_ModelInstance* GetSubModel(uint32_t i) { return &subModels[i]; }
  const std::vector<Z_AttachmentPoint>* GetAttachmentPointSet(uint32_t i) const;
  bool HasAnimationSet(int32_t set) const;
  // Whether a model has an animation set or an attachment point at the index.
  static bool HasModelAttachmentPoint(const Z_ModelInstance* model, int32_t index);
  static void SetInstanceOpacity(float& opacity, float value);

  // ---- playback ----
  int32_t PlayAnimationSet(int32_t set, uint32_t time, bool rootOnly, bool skipKeepers, bool force);
  void PlayAnimation(int32_t set, int32_t variant, uint32_t time, bool rootOnly, bool hold, bool skipKeepers,
                     bool force);
  void PlaySubModelAnimations(int32_t set, int32_t variant, uint32_t time, bool rootOnly, bool skipKeepers,
                              bool force);
  int32_t ChooseRandomAnimation(const Z_AnimationSet* animationSet);
  bool UpdateAnimation(uint32_t time, bool rootOnly, bool forceChanged, int32_t nextVariant, bool forcePose = false);
  void SetAnimationPosition(float position, bool skipKeepers, bool fireEvents);
  void SetAnimationTimeAndPosition(uint32_t time, float position);
  void SetAnimationSpeed(float speed, bool skipKeepers);
  void RestartAnimation(uint32_t time, bool skipKeepers);
  void StopAnimation(bool skipKeepers);
  void PauseAnimation(bool skipKeepers);
  // Lets the running animation stop at the end of its cycle.
  void FinishAnimation(bool skipKeepers);
  // Playing a cycle that will end (finishing or not looping).
  bool IsAnimationStopping() const;
  bool IsAnimationPlaying() const;
  bool IsAnimationPaused() const;
  bool HasWrapped() const;
  bool IsAnimationAtEnd() const;
  bool WillWrapAt(uint32_t time) const;
  bool WillOverlayWrapAt(uint32_t time) const;
  bool WillEndAt(uint32_t time) const;
  float GetAnimationPosition() const;
  float GetOverlayPosition() const;
  float GetAnimationPositionAt(uint32_t time, int32_t& wraps) const;
  float GetOverlayPositionAt(uint32_t time, int32_t& wraps) const;
  float GetAnimationDuration(int32_t set, int32_t variant) const;
  void SetBlendEnabled(bool on);

  // ---- attachments and masks ----
  void SetMeshVisible(uint32_t i, bool value, bool user, bool apply);
  void SetAllMeshesVisible(bool user, bool value, bool recursive);
  void SetMeshVisibleRecursive(bool user, uint32_t i, bool value, bool recursive);
  void SetAllSubModelsVisible(bool user, bool value, bool recursive);
  void SetSubModelsVisibleByFlags(bool user, uint32_t flagsA, uint32_t flagsB, bool value, bool recursive);
  void SetSubModelVisible(bool user, uint32_t i, bool value, bool recursive);
  void SetAllEffectAttachmentsEnabled(bool user, bool value);
  void SetEffectAttachmentsEnabledByFlags(bool user, uint32_t flagsA, uint32_t flagsB, bool value);
  void SetEffectAttachmentEnabled(bool user, uint32_t i, bool value);
  // Re-hangs every cloth attachment on its bone set (reference positions,
  // rotated and moved by `worldMatrix`) and steps it once.
  void UpdateCloth(const Z_Matrix& worldMatrix, uint32_t time);
  // Steps the shown cloth attachments `total` units of cloth time (the units
  // of the frame step: ten a time unit) in steps of at most `step`, hung on
  // the pose of the last Update, which places them first.
  void SettleCloth(uint32_t total, uint32_t step);
  Z_Cloth* GetCloth(uint32_t i) const { return i < clothCount && cloths ? cloths[i] : nullptr; }
  uint32_t GetColliderCount() const { return colliderCount; }
  Z_ClothCollider* GetCollider(uint32_t i) const;
  bool IsClothPresent(uint32_t i) const;
  // Per-mesh cloth: a cloth definition (owned by its caller) put in force on
  // slot 0 hangs a cloth on every cloth-capable mesh; null removes them.
  void SetMeshClothSet(int32_t slot, const void* set, bool recursive);
  // mesh -1: every mesh; slot -1: slot 0.
  void SetMeshClothEnabled(int32_t mesh, int32_t slot, bool value, bool recursive);
  bool IsMeshClothEnabled(int32_t mesh, int32_t slot, bool recursive) const;
  uint32_t GetMeshClothCount() const { return meshClothCount; }
  const MeshClothAttachment::Link* GetMeshClothLink(uint32_t mesh) const {
    return mesh < kMaxMeshes ? meshClothLinks[mesh] : nullptr;
  }
  void SetAllClothAttachmentsEnabled(bool user, bool value);
  void SetClothAttachmentEnabled(bool user, uint32_t i, bool value);
  bool IsMeshVisible(uint32_t i) const;
  bool IsSubModelVisible(uint32_t i) const;
  bool IsEffectAttachmentEnabled(uint32_t i) const;
  bool IsClothAttachmentEnabled(uint32_t i) const;
  void ApplyAnimationSubModelMask();
  void ApplyAnimationEffectMask();
  void ApplyAnimationClothMask();
  void ResetAttachmentStates();
  void StopEffectAttachment(uint32_t i);
  void StopEffectAttachments(bool recursive);
  void BindMeshesToSkeleton(Z_SkeletonInstance* skeleton, bool recursive);
  void SetLockRootTranslation(bool on);
  bool IsSubModelPresent(uint32_t i) const;
  bool IsEffectPresent(uint32_t i) const;
  uint32_t GetEffectId(uint32_t i) const { return i < effectCount ? effectIds[i] : 0; }
  bool IsSubModelShown(uint32_t i) const { return i < subModelCount && subModelShown[i]; }

  // ---- colours, materials, textures, detail ----
  void SetDiffuseColor(int32_t mode, const Z_ColorFloat& colour, bool recursive);
  void SetAmbientColor(int32_t mode, const Z_ColorFloat& colour, bool recursive);
  void SetSpecularColor(int32_t mode, const Z_ColorFloat& colour, bool recursive);
  void SetOpacity(int32_t mode, float alpha, bool recursive);
  void SetTintColor(Z_Color colour, bool recursive);
  void SetTintAlpha(float alpha, bool recursive);
  void ResetColors();
  void SetFade(float value);
  void SetMaterialSet(int32_t index, bool force, bool recursive);
  void SetTexture(int32_t id, uint32_t slot, bool force, bool recursive);
  void SetTextureEntry(int32_t id, bool force, bool recursive);
  void SetTexturesMatching(uint32_t keyA, uint32_t keyB, bool force, bool recursive);
  void SetTextureHandle(uint32_t handle, uint32_t slot);
  void SetTextureParam(uint32_t slot, int32_t value);
  void SetStageScroll(uint32_t stage, float u, float v);
  // The names other game code uses for the texture operations.
  void SetTextureVariant(int32_t variant, bool force, bool recursive) { SetTextureEntry(variant, force, recursive); }
  void SetTextureVariantPair(uint32_t first, uint32_t second, bool force, bool recursive) {
    SetTexturesMatching(first, second, force, recursive);
  }
  void SetTextureOverride(uint32_t texture, uint32_t slot) { SetTextureHandle(texture, slot); }
  void SetDetailLevel(int32_t level, uint32_t time, bool restoreAnimation, bool keepClothVisibility);
  const Z_MeshColorOverride* GetColorOverride(uint32_t mesh) const {
    return mesh < meshCount && colorOverrides ? &colorOverrides[mesh] : nullptr;
  }
  int32_t GetMaterialSet() const { return materialSet; }
  uint32_t GetOverrideMaterial() const { return overrideMaterial; }
  int32_t GetTextureId(uint32_t slot) const { return slot < kTextureSlots ? textureIds[slot] : -1; }
  uint32_t GetTexture(uint32_t slot) const { return slot < kTextureSlots ? textures[slot] : 0; }
  float GetFade() const { return fade; }
  int32_t GetDetailLevel() const { return detailLevel; }

  // ---- per-frame update and drawing ----
  void Update(uint32_t time, const Z_Matrix& worldMatrix, bool force = false);
  void AdvanceTo(uint32_t time, bool force);
  // material 0: the instance's own materials and overrides.
  void Render(uint32_t material);
  // Asks for the instance's own cache lines that Render reads first; a
  // frame's draw loop calls it some models ahead, as the draws come long
  // after the updates and the instances have left the cache.
  void PrefetchForRender() const;
  // The next links of the chain Render follows, once the instance's own
  // lines are in: its meshes' draw lines, colour overrides, sub-model masks
  // and the sub-models' own lines; then the same for each sub-model.
  void PrefetchRenderParts() const;
  void PrefetchSubModelParts() const;
  // The current animation set and variant.
  void PrefetchAnimationState() const { __builtin_prefetch(&animationSet); }
  void GetRootMotion(Z_Vector& offset, Z_Quaternion& rotation, bool scaled) const;
  void GetOverlayRootMotion(Z_Vector& offset, Z_Quaternion& rotation, bool scaled) const;
  // The transform sub-model i was last placed with.
  const Z_Matrix& GetSubModelTransform(uint32_t i) const { return subModelTransforms[i]; }

  // ---- bones, attachment points, scale, saving ----
  uint32_t GetBoneCount() const;
  int32_t FindBoneByFlags(uint32_t mask) const;
  uint32_t GetBoneFlags(uint32_t i) const;
  Z_Vector GetBoneReferencePosition(uint32_t i, bool scaled) const;
  Z_Quaternion GetBoneReferenceRotation(uint32_t i) const;
  Z_Vector GetBonePosition(uint32_t i, bool scaled) const;
  Z_Quaternion GetBoneRotation(uint32_t i) const;
  Z_Matrix GetBoneMatrix(uint32_t i, bool scaled) const;
  void SetBoneCallback(BoneCallback callback, void* userData);
  bool GetAttachmentPoint(uint32_t set, uint32_t point, Z_OrientedBox& box, bool scaled, bool fast) const;
  // Index in attachment-point set 0 of the first point whose flags contain
  // every bit of `flags`; -1 when none.
  int32_t FindAttachmentPointByFlags(uint32_t flags) const;
  // Bounds of mesh i's data as a box in model space; false without the mesh.
  bool GetMeshOrientedBox(uint32_t mesh, Z_OrientedBox& box) const;
  bool GetAnimationProperty(int32_t key, Z_AnimationProperty& out) const;
  void GetCurrentRootTranslation(Z_Vector& v, bool scaled) const;
  void GetRootTranslation(int32_t set, int32_t variant, Z_Vector& v, bool scaled) const;
  void SetScale(const Z_Vector& newScale, bool force);
  const Z_Vector& GetScale() const { return scale; }
  bool Save(Z_ByteWriter& out) const;
  // The stored form read apart from any model (a saved game's parse walk
  // reads it before the model exists), then put in place; Load is the two.
  struct Saved {
    uint8_t flags[7] = {};
    float previousPosition = 0.0f, speed = 1.0f, position = 0.0f;
    uint32_t animationTime = 0, updateTime = 0;
    bool hasUpdateTime = false;  // version 1 keeps the instance's own
    int32_t set = -1, variant = -1;
    uint8_t playing = 0, paused = 0;
    Z_BitArray masks[3];
    float rotation[4] = {}, translation[4] = {}, scale[4] = {};
  };
  static bool Read(Z_ByteReader& in, Saved& out);
  void Apply(const Saved& saved);
  bool Load(Z_ByteReader& in);

  // ---- stencil shadows ----
  // A caster for each mesh flagged kMeshCastsShadow, as the light sees it.
  // False (and no caster for this light) when a casting mesh is not closed,
  // too large, or a pool is exhausted: the instance then casts no shadow.
  bool AddShadowLight(Z_ShadowLight* light);
  // Every caster and its shadow mesh released (Release does this too).
  void RemoveShadowLights();
  uint32_t GetShadowCasterCount() const { return shadowCasterCount; }
  Z_ShadowCaster* GetShadowCaster(uint32_t i) const {
    return i < shadowCasterCount ? shadowCasters[i].caster : nullptr;
  }

  // ---- state the owner reads and sets ----
  int32_t GetAnimationSet() const { return animationSet; }
  int32_t GetAnimationVariant() const { return animationVariant; }
  int32_t GetQueuedVariant() const { return queuedVariant; }
  const Z_Animation* GetCurrentAnimation() const { return animation; }
  bool IsLooping() const { return looping; }
  bool IsHeld() const { return hold; }
  // The owner lets a held animation go (a dying object stops holding its pose).
  void SetHold(bool v) { hold = v; }
  float GetSpeed() const { return speed; }
  void SetVisible(bool v) { visible = v; }
  void SetAutoChain(bool v) { autoChain = v; }
  void SetUseGameRandom(bool v) { useGameRandom = v; }
  bool UsesGameRandom() const { return useGameRandom; }
  void SetEventsEnabled(bool v) { eventsEnabled = v; }
  void SetEventOwner(uint32_t owner) { eventOwner = owner; }
  uint32_t GetEventOwner() const { return eventOwner; }
  void SetMeshDrawFlag(uint32_t mesh, uint8_t v) {
    if (mesh < kMaxMeshes) meshDrawFlags[mesh] = v;
  }
  const Z_Matrix& GetWorld() const { return world; }
  // Places the model without advancing its animation (the next Update moves
  // it on from here).
  void SetWorldTransform(const Z_Matrix& m) { world = m; }
  uint32_t GetAnimationTime() const { return animationTime; }
  uint32_t GetUpdateTime() const { return updateTime; }
  float GetPreviousPosition() const { return previousPosition; }
  int32_t GetStatus() const { return status; }

  // The executor of animation-event commands (the effects subsystem installs it).
  static void SetEventDispatcher(EventDispatcher dispatcher);
  // The simulation's generator, used in place of a context's game generator
  // when the context has none.
  static void SetSimulationRandom(Z_Random* random);
  static Z_Random* GetSimulationRandom();

 private:
  enum ClockKind { kMeshClocks, kTrack1Clocks, kSubModelClocks, kEffectClocks, kClothClocks, kClockKinds };

  bool InitCommon(Z_ModelData* definition, Z_Archive* archive, bool definitionByPath, const uint8_t* skip);
  bool BuildMeshes();
  bool BuildWeights();
  bool BuildSubModels(Z_Archive* archive, bool byPath);
  void ReleaseMeshes();
  void ReleaseWeights();
  void ReleaseSubModels();
  void ReleaseEffects();
  void ReleaseTextures();
  bool BuildCloth();
  void ReleaseCloth();
  void UpdateClothAttachments(uint32_t time);
  void StepClothAttachments(uint32_t elapsed);
  void PlaceCollider(uint32_t i);
  void ApplyClothKey(uint32_t i);
  void CreateMeshCloths();
  void RemoveMeshCloths();
  void ApplyMeshClothVisibility(uint32_t mesh);
  void RefreshSubModelClothVisibility();
  void UpdateMeshCloths();
  // Light channel 0 diffuse, 1 ambient, 2 specular.
  void SetChannelColour(uint32_t channel, int32_t mode, const Z_ColorFloat& colour, bool recursive);
  template <typename Fn>
  void ForEachCloth(Fn fn) {
    for (uint32_t i = 0; i < clothCount; ++i)
      if (cloths[i]) fn(*cloths[i]);
  }

  const Z_AnimationSet* CurrentSet() const;
  Z_Random* Generator() const;
  Z_AnimationTimeline* MainClock();
  const Z_AnimationTimeline* MainClock() const;
  const Z_AnimationTimeline* OverlayClock() const;
  bool MeshDrawnAnimated(uint32_t i) const;
  Z_AnimationTimeline* Clocks(int kind, uint32_t& count);
  void CreateClocks(int kind, uint32_t count);
  void PrepareClocks(int kind);
  void InitElementClocks(const Z_Animation* a, float duration, uint32_t time, float position);
  void ForEachClock(void (*fn)(Z_AnimationTimeline&, void*), void* user);
  void SwitchAnimation(int32_t set, int32_t variant, uint32_t time, bool rootOnly, bool setChanged);
  bool ChainingDecision(uint32_t time, int32_t nextVariant, bool& chained, int32_t& next);
  bool CollectEvents(const Z_Animation* a, Z_BitArray& hit, Z_BitArray& fired, float from, uint32_t time,
                     bool wrap, bool overlayOnly, bool& interrupt, const Z_AnimationTimeline* clock);
  void FireEvents(const Z_Animation* a, Z_BitArray& hit, Z_BitArray& fired);
  void Dispatch(uint32_t eventIndex);
  void ReapplyMasks();
  void ApplyMeshKey(uint32_t i);
  void ApplySubModelKey(uint32_t i);
  void ApplyEffectKey(uint32_t i);
  void ApplyInstanceKeys(bool material);
  void UpdateEffectAttachments(uint32_t time);
  void UpdateSubModels(uint32_t time);
  void AttachmentTransform(bool subModel, uint32_t i, Z_Matrix& out) const;
  void AttachmentTransformAt(bool subModel, uint32_t i, float position, Z_Matrix& out) const;
  void PlaceAttachment(bool subModel, uint32_t i, Z_Matrix& stored, uint8_t& shownBefore, uint8_t shown,
                       float& keyTime, Z_Matrix& out);
  void OverlayStep(uint32_t time, bool force);
  Z_BitArray& UserMask(int kind);
  Z_BitArray& AnimMask(int kind);
  void SetMaskBit(Z_BitArray& mask, uint32_t i, bool value);
  bool BonePose(uint32_t bone, Z_Matrix& out) const;
  void LoadTextureSlot(uint32_t slot);
  void ApplyMaterialColours();

  // What Render reads comes first, in as few cache lines as it fits: a
  // frame draws its models long after updating them, so every further line
  // the draw touches is one more miss per model. The mesh pointers close the
  // block: a model with few meshes leaves the tail of the array untouched.
  bool visible = true;
  uint8_t meshDrawFlags[kMaxMeshes];
  uint8_t meshUserVisible[kMaxMeshes] = {};
  uint8_t meshAnimVisible[kMaxMeshes] = {};
  float fade = 0.0f;
  int32_t detailLevel = -1;
  uint32_t meshCount = 0;
  uint32_t subModelCount = 0;
  uint32_t clothCount = 0;
  uint32_t overrideMaterial = 0;
  uint32_t shadowCasterCount = 0;
  const Z_Animation* animation = nullptr;
  Z_ModelData* model = nullptr;
  Z_MeshColorOverride* colorOverrides = nullptr;
  Z_ModelInstance* subModels = nullptr;
  Z_Cloth** cloths = nullptr;
  Z_Vector scale{1, 1, 1, 1};
  Z_Matrix world;
  // The placement the last load read, as stored: while the world matrix is
  // still the one built from it, a save writes the stored rotation back (the
  // matrix's own rotation would differ in its last bits).
  Z_Matrix loadedWorld_;
  float loadedRotation_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool hasLoadedRotation_ = false;
  Z_BitArray subModelUserMask, subModelAnimMask;
  Z_SkinnedMesh* meshes[kMaxMeshes] = {};
  // What the animation update reads besides, on the line after.
  bool initialised = false;
  bool blendEnabled = false;
  bool autoChain = true;
  bool useGameRandom = false;
  bool eventsEnabled = true;
  bool meshSkinFlag = true;
  bool looping = false;
  bool hold = false;
  bool changed = false;
  int32_t animationSet = -1;
  int32_t animationVariant = -1;
  int32_t queuedVariant = -1;
  float speed = 1.0f;
  float previousPosition = 0.0f;
  uint32_t animationTime = 0;
  float overlayPreviousPosition = 0.0f;
  uint32_t updateTime = 0;
  int32_t materialSet = -1;
  int32_t status = 5;
  Z_SkeletonInstance* skeleton = nullptr;
  // The rest, in the order of the instance's data layout.
  int32_t textureIds[kTextureSlots];
  Z_Matrix previousWorld;
  Z_Vector rootOffset{0, 0, 0, 1}, rootOffset2{0, 0, 0, 1};
  Z_Quaternion rootRotation, rootRotation2;
  uint32_t hasSkeleton = 0;
  uint32_t track1Count = 0;
  uint32_t effectCount = 0;
  Z_BitArray effectUserMask, clothUserMask;
  Z_BitArray effectAnimMask, clothAnimMask;
  Z_RenderContext* context = nullptr;
  bool modelFromCache = false;
  Z_SkinWeightsRef* weights[kMaxMeshes] = {};
  uint32_t* effectIds = nullptr;
  uint8_t* subModelShown = nullptr;
  uint8_t* effectShown = nullptr;
  uint8_t* subModelShownBefore = nullptr;
  uint8_t* effectShownBefore = nullptr;
  float* subModelKeyTime = nullptr;
  float* effectKeyTime = nullptr;
  Z_Matrix* subModelTransforms = nullptr;
  Z_Matrix* effectTransforms = nullptr;
  uint32_t eventOwner = kNoEventOwner;
  Z_BitArray eventsHit, eventsHitNext;
  Z_BitArray eventsFired, eventsFiredNext;
  Z_AnimationTimeline* clocks[kClockKinds] = {};
  uint32_t clockCounts[kClockKinds] = {};
  Z_AnimationTimeline instanceClockA, instanceClockB;
  uint32_t textures[kTextureSlots] = {};
  uint8_t textureBorrowed[kTextureSlots] = {};
  int32_t textureParams[kTextureSlots] = {};
  float stageScrollU[kStages] = {};
  float stageScrollV[kStages] = {};
  // Each cloth's anchor (pinned) particle positions as loaded.
  std::vector<Z_Vector>* clothRest = nullptr;
  Z_ClothColliderRef* colliders = nullptr;
  uint32_t colliderCount = 0;
  uint32_t meshClothCount = 0;
  const void* meshClothSet = nullptr;
  Z_Cloth* meshClothSims[kMaxMeshes] = {};
  MeshClothAttachment::Link* meshClothLinks[kMaxMeshes] = {};
  struct ShadowCasterLink {
    Z_ShadowLight* light = nullptr;
    Z_ShadowCaster* caster = nullptr;
    Z_ShadowMesh* mesh = nullptr;
    uint32_t meshIndex = 0;
  };
  ShadowCasterLink shadowCasters[kMaxShadowCasters];
  // The world placement and scale the casters were last given.
  void ForwardShadowTransform();
  // Enabled while the mesh is shown; visible when the instance is drawn.
  void MarkShadowCastersDrawn();
};
