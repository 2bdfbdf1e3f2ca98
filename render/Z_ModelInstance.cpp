/*
 * Builds a drawable, animated model from a shared definition and carries it through time. Init
 * acquires the definition and creates the skeleton, meshes, weights, sub-models, cloths and effect
 * states; Release takes them apart again. Playback has two clocks: UpdateAnimation steps the main
 * one, with chaining, root motion and events, while Update steps the overlay one, applies the
 * animation's keys and places the attachments, and Render draws the state that this leaves.
 * Sub-models are instances of the same class, so many calls recurse into them. A part is shown
 * when both its user mask and its animation mask allow it.
 */
#include "render/Z_ModelInstance.h"

#include <cstring>

#include "foundation/Z_Archive.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Random.h"
#include "render/Z_Animation.h"
#include "render/Z_Cloth.h"
#include "render/Z_ClothColliderRef.h"
#include "render/Z_ClothCollider.h"
#include "render/Z_ClothSystem.h"
#include "render/Z_EffectSystemBase.h"
#include "render/Z_Material.h"
#include "render/Z_Mesh.h"
#include "render/Z_ModelData.h"
#include "render/Z_ModelResources.h"
#include "render/Z_RenderContext.h"
#include "render/Z_Skeleton.h"
#include "render/Z_SkeletonInstance.h"
#include "render/Z_SkinWeightsRef.h"
#include "render/Z_SkinnedMesh.h"

namespace {

// None of these three is owned here. Without a dispatcher, events are collected but not delivered;
// without resources, the instance loads no material or texture.
Z_ModelInstance::EventDispatcher g_dispatcher = nullptr;
Z_Random* g_simulationRandom = nullptr;
Z_ModelResources* g_resources = nullptr;

Z_Matrix Identity() {
  Z_Matrix m;
  m.Identity();
  return m;
}

float Clamp01(float f) { return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f); }

Z_Archive* ArchiveOf(Z_RenderContext* c, Z_RenderContext::Archive a) {
  return c ? Z_Archive::FromHandle(c->GetArchive(a)) : nullptr;
}


// Channel interpolation of one key colour part: whole colour, or white with
// the alpha interpolated.
bool KeyColour(bool full, bool alphaOnly, uint32_t c0, uint32_t c1, float f, Z_Color& out) {
  if (full) {
    Z_Color::Lerp(Z_Color(c0), Z_Color(c1), out, Clamp01(f));
    return true;
  }
  if (alphaOnly) {
    // The top byte of each word is its alpha. With alphas 255 and 0 and a fraction of 0.25 the
    // result is 1 + (0 - 1) * 0.25 = 0.75 over white.
    const float a0 = float(c0 >> 24) / 255.0f, a1 = float(c1 >> 24) / 255.0f;
    out = Z_Color(0x00FFFFFFu);
    out.SetAlpha(Clamp01(a0 + (a1 - a0) * f));
    return true;
  }
  // With neither flag set `out` is left as it was. A caller that passes a live colour keeps the
  // earlier value, and one that passes a local can skip the assignment.
  return false;
}

}  // namespace

void Z_ModelResources::Install(Z_ModelResources* r) { g_resources = r; }
Z_ModelResources* Z_ModelResources::Get() { return g_resources; }

void Z_ModelInstance::SetEventDispatcher(EventDispatcher d) { g_dispatcher = d; }
void Z_ModelInstance::SetSimulationRandom(Z_Random* r) { g_simulationRandom = r; }
Z_Random* Z_ModelInstance::GetSimulationRandom() { return g_simulationRandom; }

Z_ModelInstance::Z_ModelInstance() {
  // -1 means that the slot has no texture record, since 0 is a valid index into the definition's
  // textures.
  for (auto& t : textureIds) t = -1;
  for (auto& f : meshDrawFlags) f = 1;
  world.Identity();
  previousWorld.Identity();
  instanceClockA.Reset();
  instanceClockB.Reset();
  instanceClockA.SetSpeed(1.0f);
  instanceClockB.SetSpeed(1.0f);
}

Z_ModelInstance::~Z_ModelInstance() { Release(); }

// ---------------------------------------------------------------- build

bool Z_ModelInstance::Init(int32_t modelId, Z_RenderContext* ctx, int32_t level, Z_Archive* archive,
                           const uint8_t* skip) {
  // Release comes first because it resets `detailLevel` to -1 and `context` to null, so both must
  // be set after it. They must also be set before InitCommon, which picks references by level and
  // reaches the caches through the context.
  Release();
  detailLevel = level;
  context = ctx;
  if (!ctx) return false;
  Z_Archive* a = archive ? archive : ArchiveOf(ctx, Z_RenderContext::kModels);
  // A negative id gives a null definition, which InitCommon turns into a release and a false
  // return.
  Z_ModelData* d = modelId < 0 ? nullptr : ctx->ModelDataCache().Get(a, uint32_t(modelId));
  return InitCommon(d, a, false, skip);
}

bool Z_ModelInstance::InitFromPath(const std::u16string& path, Z_RenderContext* ctx, int32_t level,
                                   const uint8_t* skip) {
  Release();
  detailLevel = level;
  context = ctx;
  if (!ctx) return false;
  // `byPath` tells BuildSubModels that the caller named no archive, so sub-models stored by entry
  // come from the context's model archive.
  return InitCommon(ctx->ModelDataCache().Acquire(path), ArchiveOf(ctx, Z_RenderContext::kModels), true, skip);
}

// Assembles the instance in the order its parts need each other: skeleton, meshes, weights that
// tie the two together, sub-models that may share the skeleton, cloth, then effects. `skip` holds
// four flags, for meshes, weights, sub-models and cloth; a null pointer skips nothing. When one of
// these steps reports failure the whole instance is released, so the caller is left with an
// initialised model or an empty one.
bool Z_ModelInstance::InitCommon(Z_ModelData* d, Z_Archive* archive, bool byPath, const uint8_t* skip) {
  const uint8_t none[4] = {0, 0, 0, 0};
  if (!skip) skip = none;
  const int32_t level = detailLevel;
  Z_RenderContext* ctx = context;
  auto fail = [this] {
    Release();
    return false;
  };
  if (!d) return fail();
  // The definition is recorded before the steps that can fail, so that `fail` gives it back to its
  // cache through Release.
  model = d;
  modelFromCache = true;
  detailLevel = level;
  context = ctx;
  // The definition holds at most 12 meshes; a larger one cannot be built.
  if (d->meshes.size() > kMaxMeshes) return fail();

  // Skeleton.
  if (const Z_ResourceRef* ref = d->GetSkeletonReference()) {
    // The definition's `byEntry` says whether the reference is an archive entry or a path. After a
    // failed acquire the object is deleted and the pointer cleared here, so that Release does not
    // try to unbind and delete it again.
    skeleton = new Z_SkeletonInstance();
    const bool ok = d->byEntry ? skeleton->AcquireByIndex(ArchiveOf(ctx, Z_RenderContext::kSkeletons), ref->entry,
                                                          &ctx->SkeletonCache())
                               : skeleton->Acquire(ref->path, &ctx->SkeletonCache());
    if (!ok) {
      delete skeleton;
      skeleton = nullptr;
      return fail();
    }
    hasSkeleton = 1;
    skeleton->SetBlendTime(0.3f);
    skeleton->SetBlendEnabled(blendEnabled);
  }
  if (!skip[0] && !BuildMeshes()) return fail();
  if (!skip[1] && !BuildWeights()) return fail();
  if (!skip[2] && !BuildSubModels(archive, byPath)) return fail();
  if (!skip[3] && !BuildCloth()) return fail();
  // Effect attachments.
  effectCount = uint32_t(d->effects.size());
  if (effectCount) {
    // The trailing parentheses zero the ids, and 0 means that no effect exists for the attachment.
    // UpdateEffectAttachments creates it on the first update that finds the attachment enabled.
    effectIds = new uint32_t[effectCount]();
    effectShown = new uint8_t[effectCount];
    effectShownBefore = new uint8_t[effectCount];
    effectKeyTime = new float[effectCount];
    effectTransforms = new Z_Matrix[effectCount];
    for (uint32_t i = 0; i < effectCount; ++i) {
      effectShown[i] = effectShownBefore[i] = 1;
      // -1 says that no drop is waiting to be placed. PlaceAttachment tests for exactly this
      // value.
      effectKeyTime[i] = -1.0f;
      effectTransforms[i] = Identity();
    }
  }
  effectUserMask.Allocate(effectCount);
  effectUserMask.SetAll();
  effectAnimMask.Allocate(effectCount);
  effectAnimMask.ClearAll();
  CreateClocks(kEffectClocks, effectCount);
  // Colour overrides and mesh visibility.
  std::memset(meshUserVisible, 0, sizeof meshUserVisible);
  std::memset(meshAnimVisible, 0, sizeof meshAnimVisible);
  // The user mask takes the definition's default, while the animation mask starts fully on, so
  // that a model with no animation yet can show its meshes. The first switch to an animation
  // rewrites the animation mask from what that animation moves.
  for (uint32_t i = 0; i < meshCount; ++i) {
    SetMeshVisible(i, d->defaultMeshVisibility[i] != 0, true, true);
    SetMeshVisible(i, true, false, true);
  }
  // Binding waits until here because BindMeshesToSkeleton passes over a mesh whose weights are not
  // loaded.
  BindMeshesToSkeleton(skeleton, true);
  // `materialSet` is -1 after Release, so a definition whose default is -1 loads nothing here.
  // SetTexture makes the same comparison itself, against the -1 ids that Release left in the
  // slots.
  if (d->defaultMaterialSet != materialSet) SetMaterialSet(d->defaultMaterialSet, false, false);
  for (uint32_t s = 0; s < kTextureSlots; ++s) SetTexture(d->defaultTextures[s], s, false, false);
  for (uint32_t s = 0; s < kTextureSlots; ++s) textureParams[s] = int32_t(d->slotValues[s]);
  initialised = true;
  return true;
}

// Fills one slot per mesh of the definition with the mesh for the current detail level. A mesh
// that has no reference for the level, or that fails to load, leaves a null slot and the build
// goes on, which is why the other methods test `meshes[i]`. Slots keep the definition's index, so
// that weights, masks, clocks and colour overrides all line up by `i`.
bool Z_ModelInstance::BuildMeshes() {
  if (!context || detailLevel == -1) return false;
  meshCount = uint32_t(model->meshes.size());
  if (!meshCount) return true;
  // One colour override per mesh, made with the first meshes built (at Init
  // or, when Init skipped them, at a later detail change) and kept after.
  if (!colorOverrides) colorOverrides = new Z_MeshColorOverride[meshCount];
  CreateClocks(kMeshClocks, meshCount);
  for (uint32_t i = 0; i < meshCount; ++i) {
    const Z_ResourceRefList& list = model->meshes[i].meshes;
    const int32_t r = list.GetLevelReference(uint32_t(detailLevel));
    if (r < 0) continue;
    auto* m = new Z_SkinnedMesh();
    const bool ok = list.byEntry ? m->InitFromArchive(list.refs[r].entry, &context->MeshCache(),
                                                      ArchiveOf(context, Z_RenderContext::kMeshes))
                                 : m->Init(list.refs[r].path, &context->MeshCache());
    if (!ok) {
      delete m;
      continue;
    }
    meshes[i] = m;
  }
  // New clocks know nothing of a running animation. After a detail change this call puts them at
  // its position; during Init there is no animation yet and it returns at once.
  PrepareClocks(kMeshClocks);
  return true;
}

// The weights of an entry run parallel to its meshes: the reference index `r` chosen for the mesh
// also picks the weights. If that list is shorter, or the path is empty, the mesh stays without
// weights and BindMeshesToSkeleton does not bind it.
bool Z_ModelInstance::BuildWeights() {
  if (!context || detailLevel == -1) return false;
  for (uint32_t i = 0; i < meshCount; ++i) {
    const Z_ModelMeshEntry& e = model->meshes[i];
    const int32_t r = e.meshes.GetLevelReference(uint32_t(detailLevel));
    if (r < 0 || uint32_t(r) >= e.weights.size()) continue;
    const Z_ResourceRef& ref = e.weights[r];
    if (!e.meshes.byEntry && ref.path.empty()) continue;
    auto* w = new Z_SkinWeightsRef();
    const bool ok = e.meshes.byEntry ? w->AcquireByIndex(ArchiveOf(context, Z_RenderContext::kWeights), ref.entry,
                                                         &context->WeightsCache())
                                     : w->Acquire(ref.path, &context->WeightsCache());
    if (!ok) {
      delete w;
      continue;
    }
    weights[i] = w;
  }
  return true;
}

// Each attachment becomes a full instance made by the same Init functions, with sub-models of its
// own in turn. Unlike a mesh that cannot be loaded, one sub-model that cannot be built makes the
// whole build fail, and InitCommon then releases the parent.
bool Z_ModelInstance::BuildSubModels(Z_Archive* archive, bool byPath) {
  const uint32_t n = uint32_t(model->subModels.size());
  if (!n) return true;
  subModelCount = n;
  CreateClocks(kSubModelClocks, n);
  subModels = new Z_ModelInstance[n];
  subModelShown = new uint8_t[n];
  subModelShownBefore = new uint8_t[n];
  subModelKeyTime = new float[n];
  subModelTransforms = new Z_Matrix[n];
  for (uint32_t i = 0; i < n; ++i) {
    subModelShown[i] = subModelShownBefore[i] = 1;
    subModelKeyTime[i] = -1.0f;
    subModelTransforms[i] = Identity();
  }
  for (uint32_t i = 0; i < n; ++i) {
    const Z_SubModelAttachment& rec = model->subModels[i];
    Z_ModelInstance& sub = subModels[i];
    bool ok;
    // An entry number means something only within one archive. A parent built by entry hands its
    // own archive down, while one built by path lets the context's model archive be used.
    if (rec.head.byEntry)
      ok = sub.Init(int32_t(rec.head.ref.entry), context, detailLevel,
                    byPath ? ArchiveOf(context, Z_RenderContext::kModels) : archive, nullptr);
    else
      ok = sub.InitFromPath(rec.head.ref.path, context, detailLevel, nullptr);
    if (!ok) return false;
    sub.useGameRandom = rec.copiedByte != 0;
    // An initial set of -1 means none. If the set has flag 2 and two or more variants, one is
    // drawn by weight; otherwise variant 0 is taken. A failed draw gives -1, and the sub-model
    // then starts without an animation.
    if (rec.initialSet != -1 && sub.model) {
      if (sub.animationSet == rec.initialSet) {
        sub.hold = false;
      } else if (const Z_AnimationSet* s = sub.model->GetAnimationSet(uint32_t(rec.initialSet))) {
        int32_t v = 0;
        if ((s->flags & 2) && s->variants.size() >= 2) v = sub.ChooseRandomAnimation(s);
        if (v != -1) sub.PlayAnimation(rec.initialSet, v, 0, false, false, true, false);
      }
    }
    // The sub-model's Init has already bound its meshes to its own skeleton; this puts the
    // parent's in its place, so it must come after Init.
    if (rec.sharesSkeleton) sub.BindMeshesToSkeleton(skeleton, false);
  }
  subModelUserMask.Allocate(n);
  subModelUserMask.SetAll();
  subModelAnimMask.Allocate(n);
  subModelAnimMask.ClearAll();
  PrepareClocks(kSubModelClocks);
  return true;
}

// The mesh count and the colour overrides are kept, because SetDetailLevel calls this and then
// fills the same slots again.
void Z_ModelInstance::ReleaseMeshes() {
  for (auto& m : meshes) {
    delete m;
    m = nullptr;
  }
  CreateClocks(kMeshClocks, 0);
}

void Z_ModelInstance::ReleaseWeights() {
  for (auto& w : weights) {
    delete w;
    w = nullptr;
  }
}

// delete[] runs each sub-model's destructor, so Release goes down the whole tree. The count is
// cleared together with the arrays because other methods loop over it without testing the
// pointers.
void Z_ModelInstance::ReleaseSubModels() {
  delete[] subModels;
  subModels = nullptr;
  delete[] subModelShown;
  delete[] subModelShownBefore;
  delete[] subModelKeyTime;
  delete[] subModelTransforms;
  subModelShown = subModelShownBefore = nullptr;
  subModelKeyTime = nullptr;
  subModelTransforms = nullptr;
  subModelCount = 0;
  CreateClocks(kSubModelClocks, 0);
}

void Z_ModelInstance::ReleaseEffects() {
  // Stopping an effect needs its id, the count and the context. So it comes before the arrays go,
  // and Release clears `context` only after calling this function.
  for (uint32_t i = 0; i < effectCount; ++i) StopEffectAttachment(i);
  delete[] effectIds;
  delete[] effectShown;
  delete[] effectShownBefore;
  delete[] effectKeyTime;
  delete[] effectTransforms;
  effectIds = nullptr;
  effectShown = effectShownBefore = nullptr;
  effectKeyTime = nullptr;
  effectTransforms = nullptr;
  effectCount = 0;
  CreateClocks(kEffectClocks, 0);
}

void Z_ModelInstance::ReleaseTextures() {
  for (uint32_t s = 0; s < kTextureSlots; ++s) {
    // A borrowed handle came in through SetTextureHandle and is not given back here; the ones that
    // LoadTextureSlot fetched are.
    if (textures[s] && !textureBorrowed[s] && g_resources) g_resources->ReleaseTexture(textures[s]);
    textures[s] = 0;
    textureBorrowed[s] = 0;
  }
}

// Takes the instance apart and sets its playback state back to the defaults; it also works on an
// instance that was never built. The order matters. Meshes and sub-models let go of the skeleton
// before it is deleted, effects are stopped while the context is still known, and the definition
// returns to its cache before the context pointer is cleared. Both Init functions, the destructor
// and a build that failed halfway rely on this.
void Z_ModelInstance::Release() {
  RemoveShadowLights();
  if (skeleton) {
    // Sub-models may have been bound to this skeleton too.
    BindMeshesToSkeleton(nullptr, true);
    delete skeleton;
    skeleton = nullptr;
  }
  hasSkeleton = 0;
  RemoveMeshCloths();
  meshClothSet = nullptr;
  ReleaseMeshes();
  ReleaseWeights();
  ReleaseSubModels();
  ReleaseCloth();
  CreateClocks(kTrack1Clocks, 0);
  ReleaseEffects();
  delete[] colorOverrides;
  colorOverrides = nullptr;
  if (overrideMaterial && g_resources) g_resources->ReleaseMaterial(overrideMaterial);
  overrideMaterial = 0;
  ReleaseTextures();
  // A definition from the cache is shared, so the cache is told that one user is gone; otherwise
  // the instance owns it and deletes it.
  if (model) {
    if (modelFromCache && context) context->ModelDataCache().Release(model);
    else delete model;
  }
  model = nullptr;
  modelFromCache = false;

  initialised = blendEnabled = useGameRandom = looping = hold = changed = false;
  autoChain = eventsEnabled = meshSkinFlag = visible = true;
  // -1 stands for none in each of these: no set, no variant, nothing queued, no detail level. The
  // Build functions refuse to run at level -1, and CurrentSet gives null for a negative set.
  animationSet = animationVariant = queuedVariant = detailLevel = -1;
  speed = 1.0f;
  previousPosition = overlayPreviousPosition = 0.0f;
  animationTime = updateTime = 0;
  materialSet = -1;
  fade = 0.0f;
  status = 5;
  animation = nullptr;
  for (auto& t : textureIds) t = -1;
  world.Identity();
  previousWorld.Identity();
  scale = Z_Vector{1, 1, 1, 1};
  rootOffset = rootOffset2 = Z_Vector{0, 0, 0, 1};
  rootRotation = rootRotation2 = Z_Quaternion{};
  for (auto& f : meshDrawFlags) f = 1;
  meshCount = track1Count = 0;
  for (Z_BitArray* b : {&subModelUserMask, &effectUserMask, &clothUserMask, &subModelAnimMask, &effectAnimMask,
                        &clothAnimMask, &eventsHit, &eventsHitNext, &eventsFired, &eventsFiredNext})
    b->Release();
  context = nullptr;
  eventOwner = kNoEventOwner;
  std::memset(meshUserVisible, 0, sizeof meshUserVisible);
  std::memset(meshAnimVisible, 0, sizeof meshAnimVisible);
  instanceClockA.Reset();
  instanceClockB.Reset();
  instanceClockA.SetSpeed(1.0f);
  instanceClockB.SetSpeed(1.0f);
  std::memset(textureParams, 0, sizeof textureParams);
  std::memset(stageScrollU, 0, sizeof stageScrollU);
  std::memset(stageScrollV, 0, sizeof stageScrollV);
}

const std::vector<Z_AttachmentPoint>* Z_ModelInstance::GetAttachmentPointSet(uint32_t i) const {
  if (!model) return nullptr;
  auto& sets = const_cast<Z_ModelData*>(model)->attachmentPoints.Sets();
  return i < sets.size() ? &sets[i] : nullptr;
}

bool Z_ModelInstance::HasAnimationSet(int32_t set) const {
  return model && set != -1 && set >= 0 && model->GetAnimationSet(uint32_t(set)) != nullptr;
}

bool Z_ModelInstance::HasModelAttachmentPoint(const Z_ModelInstance* m, int32_t index) {
  if (!m || !m->model || index < 0) return false;
  if (m->HasAnimationSet(index)) return true;
  return m->model->attachmentPoints.GetPointCount(0) > uint32_t(index);
}

void Z_ModelInstance::SetInstanceOpacity(float& opacity, float value) { opacity = Clamp01(value); }

// ---------------------------------------------------------------- clocks

Z_AnimationTimeline* Z_ModelInstance::Clocks(int kind, uint32_t& count) {
  count = clockCounts[kind];
  return clocks[kind];
}

// Replaces the clocks of one kind. A count of 0 just frees them, which is how the Release
// functions use it. New clocks take the instance's present speed, because SetAnimationSpeed
// reaches only the clocks that exist when it is called.
void Z_ModelInstance::CreateClocks(int kind, uint32_t count) {
  delete[] clocks[kind];
  clocks[kind] = nullptr;
  clockCounts[kind] = 0;
  if (!count) return;
  clocks[kind] = new Z_AnimationTimeline[count];
  clockCounts[kind] = count;
  for (uint32_t i = 0; i < count; ++i) clocks[kind][i].SetSpeed(speed);
}

namespace {
// The case numbers must agree with the clock kinds: PrepareClocks and InitElementClocks use one
// number both to find the clocks and to ask the animation for their keys. 0 is mesh, 1 track 1, 2
// sub-model, 3 effect, and the rest cloth.
uint32_t KeyCount(const Z_Animation* a, int kind, uint32_t e) {
  switch (kind) {
    case 0: return a->GetMeshKeyCount(e);
    case 1: return a->GetTrack1KeyCount(e);
    case 2: return a->GetSubModelKeyCount(e);
    case 3: return a->GetEffectKeyCount(e);
    default: return a->GetClothKeyCount(e);
  }
}
const float* KeyTimes(const Z_Animation* a, int kind, uint32_t e) {
  switch (kind) {
    case 0: return a->GetMeshKeyTimes(e);
    case 1: return a->GetTrack1KeyTimes(e);
    case 2: return a->GetSubModelKeyTimes(e);
    case 3: return a->GetEffectKeyTimes(e);
    default: return a->GetClothKeyTimes(e);
  }
}
}  // namespace

// Brings the clocks of one kind in step with an animation that is already running, for parts built
// in the middle of it. Each clock is started, then stopped or held if the main clock is, and gets
// the position last, so that this is what it ends with.
void Z_ModelInstance::PrepareClocks(int kind) {
  if (!animation) return;
  const float d = GetAnimationDuration(animationSet, animationVariant);
  const float p = GetAnimationPosition();
  const bool playing = IsAnimationPlaying(), paused = IsAnimationPaused();
  uint32_t n = 0;
  Z_AnimationTimeline* c = Clocks(kind, n);
  for (uint32_t i = 0; i < n; ++i) {
    c[i].Init(KeyCount(animation, kind, i), d, KeyTimes(animation, kind, i));
    // Element clocks start at game time: the last animation step's time.
    c[i].Start(animationTime, looping);
    if (!playing) c[i].Stop();
    if (paused) c[i].SetHeld(true);
    c[i].SetPosition(p);
  }
}

// Gives the element clocks the key counts and key times of a new animation and starts them
// together at one position. Of the two instance clocks, A follows the material keys and B the
// texture keys; ApplyInstanceKeys reads them the same way.
void Z_ModelInstance::InitElementClocks(const Z_Animation* a, float d, uint32_t time, float p) {
  for (int kind = 0; kind < kClockKinds; ++kind) {
    uint32_t n = 0;
    Z_AnimationTimeline* c = Clocks(kind, n);
    for (uint32_t i = 0; i < n; ++i) {
      c[i].Init(KeyCount(a, kind, i), d, KeyTimes(a, kind, i));
      c[i].Start(time, looping);
      c[i].SetPosition(p);
    }
  }
  instanceClockA.Init(a->materialKeys.Count(), d, a->materialKeys.times.data());
  instanceClockA.Start(time, looping);
  instanceClockA.SetPosition(p);
  instanceClockB.Init(a->textureKeys.Count(), d, a->textureKeys.times.data());
  instanceClockB.Start(time, looping);
  instanceClockB.SetPosition(p);
}

// Visits both skeleton timelines, both timelines of each mesh that is drawn and animated, the
// element clocks and the two instance clocks. A hidden mesh is passed over, so a speed or pause
// set meanwhile does not reach its timelines. Sub-models are not visited; the callers recurse into
// them, each with its own rule for those that keep their own animation.
void Z_ModelInstance::ForEachClock(void (*fn)(Z_AnimationTimeline&, void*), void* user) {
  if (skeleton) {
    fn(skeleton->GetTimelineA(), user);
    fn(skeleton->GetTimelineB(), user);
  }
  for (uint32_t i = 0; i < meshCount; ++i)
    if (MeshDrawnAnimated(i)) {
      fn(meshes[i]->GetPhaseTimeline(), user);
      fn(meshes[i]->GetKeyTimeline(), user);
    }
  for (int kind = 0; kind < kClockKinds; ++kind)
    for (uint32_t i = 0; i < clockCounts[kind]; ++i) fn(clocks[kind][i], user);
  fn(instanceClockA, user);
  fn(instanceClockB, user);
}

// Needs a loaded mesh, both visibility masks and a track in the current animation. Because the
// masks take part, hiding a mesh also takes its timelines out of playback and out of the clock
// queries.
bool Z_ModelInstance::MeshDrawnAnimated(uint32_t i) const {
  return i < meshCount && meshes[i] && meshUserVisible[i] && meshAnimVisible[i] && animation &&
         animation->IsMeshAnimated(i);
}

// Finds the clock that stands for the whole instance: channel A of the skeleton or, without one,
// the phase timeline of the first mesh that is drawn and animated. Hiding that mesh moves the role
// to the next one. Null means that nothing can be timed, and the queries built on it then answer 0
// or false.
const Z_AnimationTimeline* Z_ModelInstance::MainClock() const {
  if (skeleton) return &skeleton->GetChannelA().timeline;
  for (uint32_t i = 0; i < meshCount; ++i)
    if (MeshDrawnAnimated(i)) return &meshes[i]->GetPhaseTimeline();
  return nullptr;
}

Z_AnimationTimeline* Z_ModelInstance::MainClock() {
  return const_cast<Z_AnimationTimeline*>(static_cast<const Z_ModelInstance*>(this)->MainClock());
}

// The overlay counterpart of MainClock: channel B, or the key timeline of the first drawn and
// animated mesh. Each clock has a previous position of its own, `previousPosition` for the main
// one and `overlayPreviousPosition` for this one, from which its event windows start.
const Z_AnimationTimeline* Z_ModelInstance::OverlayClock() const {
  if (skeleton) return &skeleton->GetChannelB().timeline;
  for (uint32_t i = 0; i < meshCount; ++i)
    if (MeshDrawnAnimated(i)) return &meshes[i]->GetKeyTimeline();
  return nullptr;
}

// ---------------------------------------------------------------- playback

const Z_AnimationSet* Z_ModelInstance::CurrentSet() const {
  return model && animationSet >= 0 ? model->GetAnimationSet(uint32_t(animationSet)) : nullptr;
}

// With `useGameRandom` the draws come from the context's game generator, or from the installed
// simulation generator when the context has none; otherwise they come from the render generator.
// Keeping the two apart means that a choice made for display does not move the game's sequence on.
Z_Random* Z_ModelInstance::Generator() const {
  if (!context) return nullptr;
  if (useGameRandom) return context->GetGameRandom() ? context->GetGameRandom() : g_simulationRandom;
  return context->GetRenderRandom();
}

// Picks a variant by weight: the draw is reduced to the range of the total, and the weights are
// summed until they reach it. A total of 0 picks variant 0. The result is -1 without a set, a
// generator or a variant, and the callers then leave the playing animation as it is.
int32_t Z_ModelInstance::ChooseRandomAnimation(const Z_AnimationSet* s) {
  Z_Random* g = Generator();
  if (!s || !g) return -1;
  const uint32_t next = g->Next();  // exactly one draw, whatever the total
  const uint32_t r = s->totalWeight ? next % s->totalWeight : 0;
  uint64_t sum = 0;
  for (size_t v = 0; v < s->variants.size(); ++v) {
    sum += s->variants[v].weight;
    if (sum >= r) return int32_t(v);
  }
  return -1;
}

// Starts a set without naming a variant: one is drawn if the set has flag 2 and at least two
// variants, otherwise variant 0 is taken. Asking for the set that already plays does not restart
// it but lifts `hold`, so that chaining may go on. The result is -1 without a model or after a
// failed draw, and otherwise 0, even when the set does not exist and PlayAnimation ignores the
// request.
int32_t Z_ModelInstance::PlayAnimationSet(int32_t set, uint32_t time, bool rootOnly, bool skipKeepers, bool force) {
  if (!model) return -1;
  if (set != animationSet || force) {
    const Z_AnimationSet* s = set >= 0 ? model->GetAnimationSet(uint32_t(set)) : nullptr;
    int32_t v = 0;
    if (s && (s->flags & 2) && s->variants.size() >= 2) {
      v = ChooseRandomAnimation(s);
      if (v == -1) return -1;
    }
    PlayAnimation(set, v, time, rootOnly, false, skipKeepers, force);
  } else {
    hold = false;
  }
  return 0;
}

void Z_ModelInstance::PlayAnimation(int32_t set, int32_t variant, uint32_t time, bool rootOnly, bool holdFlag,
                                    bool skipKeepers, bool force) {
  if (!model) return;
  // Taken over even when the same animation already plays and the call returns on the next line.
  // While `hold` is set, ChainingDecision does not move on to another variant.
  hold = holdFlag;
  if (set == animationSet && variant == animationVariant && !force) return;
  const Z_AnimationSet* s = set >= 0 ? model->GetAnimationSet(uint32_t(set)) : nullptr;
  if (!s || variant < 0 || size_t(variant) >= s->variants.size()) return;
  // The queue draw comes before anything changes: a failed draw leaves the
  // instance exactly as it was.
  int32_t queued = 0;
  if ((s->flags & 2) && s->variants.size() >= 2) {
    queued = ChooseRandomAnimation(s);
    if (queued == -1) return;
  }
  queuedVariant = queued;
  const bool setChanged = set != animationSet || force;
  // From here the switch is committed. These members are set before SwitchAnimation because that
  // function and the clock queries read `animation`, and because `looping` is handed to each
  // timeline it starts.
  animation = s->GetAnimation(uint32_t(variant));
  animationVariant = variant;
  animationSet = set;
  looping = (s->flags & 1) != 0;
  SwitchAnimation(set, variant, time, rootOnly, setChanged);
  PlaySubModelAnimations(set, variant, time, rootOnly, skipKeepers, force);
  int32_t w = 0;
  const float d = GetAnimationDuration(set, variant);
  // The element clocks come last, since their start position is asked of the main clock, which
  // SwitchAnimation has just set up.
  InitElementClocks(animation, d, time, GetAnimationPositionAt(time, w));
}

// Steps 5 to 8 of a switch: skeleton, meshes, masks, colours, attachment
// states and the fired-event masks.
void Z_ModelInstance::SwitchAnimation(int32_t, int32_t, uint32_t time, bool rootOnly, bool setChanged) {
  int32_t w = 0;
  // Asked before the skeleton switches, so that the mesh animations get the position the clock had
  // reached and not one from the animation about to start.
  const float p = GetAnimationPositionAt(time, w);
  // An index outside the skeleton's animations leaves the skeleton with the one it has. The meshes
  // below follow the same rule, each with its own index.
  if (skeleton && skeleton->GetSkeleton() && animation->skeletalAnimation >= 0 &&
      uint32_t(animation->skeletalAnimation) < skeleton->GetSkeleton()->GetAnimationCount()) {
    skeleton->SetAnimation(animation->skeletalAnimation, time, setChanged, -1, rootOnly);
    skeleton->StartTimelines(time, looping);
  }
  for (uint32_t i = 0; i < meshCount; ++i) {
    // The mask is written before the next test reads it, so a mesh that this animation does not
    // move is hidden and then passed over.
    SetMeshVisible(i, animation->IsMeshAnimated(i), false, true);
    Z_SkinnedMesh* m = meshes[i];
    if (!m || !meshUserVisible[i] || !meshAnimVisible[i] || !m->GetMesh()) continue;
    const int32_t a = animation->GetMeshAnimationIndex(i);
    if (a < 0 || uint32_t(a) >= m->GetMesh()->GetAnimationCount()) continue;
    m->SetAnimation(uint32_t(a), time, p, setChanged);
    m->StartTimelines(time, looping);
  }
  ApplyAnimationSubModelMask();
  ApplyAnimationEffectMask();
  ApplyAnimationClothMask();
  ResetColors();
  ResetAttachmentStates();
  // The marks belong to one pass of one animation. One left over here would stop an event of the
  // new animation from firing.
  eventsFired.ClearAll();
  eventsFiredNext.ClearAll();
}

// Passes the animation on to sub-models whose definition has the same identifier as the parent's.
// One that has the set but not the variant chooses a variant itself, and one that lacks the set is
// given its initial set instead. With `skipKeepers`, attachments that keep their own animation are
// left out.
void Z_ModelInstance::PlaySubModelAnimations(int32_t set, int32_t variant, uint32_t time, bool rootOnly,
                                             bool skipKeepers, bool force) {
  const uint32_t key = model ? model->identifier : 0xFFFFFFFFu;
  const float x = GetAnimationPosition();
  for (uint32_t i = 0; i < subModelCount; ++i) {
    const Z_SubModelAttachment& rec = model->subModels[i];
    Z_ModelInstance& sub = subModels[i];
    if (skipKeepers && rec.keepsOwnAnimation) continue;
    const uint32_t subKey = sub.model ? sub.model->identifier : 0xFFFFFFFFu;
    if (subKey != key) continue;
    const Z_AnimationSet* s = sub.model && set >= 0 ? sub.model->GetAnimationSet(uint32_t(set)) : nullptr;
    if (s && !s->variants.empty()) {
      if (variant >= 0 && size_t(variant) < s->variants.size())
        sub.PlayAnimation(set, variant, time, rootOnly, false, skipKeepers, force);
      else
        sub.PlayAnimationSet(set, time, rootOnly, skipKeepers, force);
    } else {
      sub.PlayAnimationSet(rec.initialSet, time, rootOnly, skipKeepers, force);
    }
    // Moves the sub-model to the parent's position, so that both show the same moment even if the
    // parent is not at its start.
    if (!rec.keepsOwnAnimation) sub.SetAnimationPosition(x, true, true);
  }
}

// Decides whether the playing variant gives way to the queued one by `time`. Nothing is queued or
// changed unless the set is random and the clock wraps, or ends when not looping. The variant
// queued earlier becomes `next` and the fresh draw takes its place: with 0 playing, 2 queued and 1
// drawn, 2 starts now and 1 waits. If the queued variant is the one playing, there is no switch.
// False means no set or a failed draw, and UpdateAnimation then abandons the step.
bool Z_ModelInstance::ChainingDecision(uint32_t time, int32_t nextVariant, bool& chained, int32_t& next) {
  chained = false;
  next = -1;
  const Z_AnimationSet* s = CurrentSet();
  if (!model || !s) return false;
  if (!hold && IsAnimationPlaying() && !IsAnimationPaused() && (s->flags & 2) && s->variants.size() >= 2 &&
      (looping ? WillWrapAt(time) : WillEndAt(time))) {
    int32_t v = nextVariant;
    if (v == -1) {
      v = ChooseRandomAnimation(s);
      if (v == -1) return false;
    }
    // UpdateAnimation passes a parent's variant down as `nextVariant`, and the sub-model's set may
    // have fewer variants; 0 then stands in.
    if (size_t(v) >= s->variants.size()) v = 0;
    if (queuedVariant != animationVariant) {
      chained = true;
      next = queuedVariant;
    }
    queuedVariant = v;
  }
  return true;
}

// Undoes what visibility keys did to the animation masks during a pass, by copying the animation's
// own bits again. Without this, an attachment hidden by a late key would still be hidden when the
// next pass begins. The user masks are not touched.
void Z_ModelInstance::ReapplyMasks() {
  ApplyAnimationSubModelMask();
  ApplyAnimationEffectMask();
  ApplyAnimationClothMask();
}

// Steps the main clock to `time`. Wraps and chaining are predicted first and the events of the
// step collected; then the skeleton moves or switches animation, the mesh timelines advance, and
// the events fire before the sub-models are updated. Collecting must come before the move, because
// the window runs from the old position to one predicted by the clock. Firing comes after it, so
// that the dispatcher is called with the step already made.
bool Z_ModelInstance::UpdateAnimation(uint32_t time, bool rootOnly, bool forceChanged, int32_t nextVariant,
                                      bool forcePose) {
  if (!model) return false;
  changed = false;
  // Start of the event window. PlaceAttachment also reads it when it has to find a point inside
  // this step.
  previousPosition = GetAnimationPosition();
  animationTime = time;
  // A new pass begins, in which each event may fire again. `forceChanged` lets the caller ask for
  // the same without a wrap.
  if (WillWrapAt(time) || forceChanged) {
    eventsFired.ClearAll();
    eventsFiredNext.ClearAll();
    ReapplyMasks();
  }
  const int32_t oldSet = animationSet;
  bool chained = false;
  int32_t next = -1;
  if (autoChain && !ChainingDecision(time, nextVariant, chained, next)) return false;
  const Z_AnimationSet* s = oldSet >= 0 ? model->GetAnimationSet(uint32_t(oldSet)) : nullptr;
  const Z_Animation* oldAnimation = animation;
  const Z_Animation* nextAnimation = chained && s ? s->GetAnimation(uint32_t(next)) : nullptr;
  bool interrupt = false;
  bool foundB = false, foundA = false;
  // The next animation begins at 0, so its events are collected from there. They go into masks of
  // their own, because those of the old animation are still needed for the rest of its pass.
  if (nextAnimation)
    foundB = CollectEvents(nextAnimation, eventsHitNext, eventsFiredNext, 0.0f, time, false, false, interrupt,
                           MainClock());
  foundA = CollectEvents(oldAnimation, eventsHit, eventsFired, previousPosition, time, !chained, false, interrupt,
                         MainClock());
  if (skeleton) {
    // An event with `flag1` inside the step calls for the whole skeleton, even if the caller asked
    // for the roots alone.
    const bool roots = rootOnly && !interrupt;
    if (chained && next != animationVariant) {
      hold = false;
      const Z_Animation* a = s->GetAnimation(uint32_t(next));
      animation = a;
      animationVariant = next;
      // `setChanged` is false because chaining stays within one set. SwitchAnimation clears the
      // fired masks but not the hit masks, so the events collected above are still there to be
      // fired below.
      SwitchAnimation(oldSet, next, time, roots, false);
      PlaySubModelAnimations(oldSet, next, time, roots, false, false);
      int32_t w = 0;
      InitElementClocks(a, GetAnimationDuration(oldSet, next), time, GetAnimationPositionAt(time, w));
    } else if (!chained) {
      if (roots) skeleton->UpdateRoots(time, forcePose);
      else skeleton->Update(time, forcePose);
    }
    rootOffset = skeleton->GetChannelA().rootStepPosition;
    rootRotation = skeleton->GetChannelA().rootStepRotation;
    rootOffset2 = skeleton->GetChannelB().rootStepPosition;
    rootRotation2 = skeleton->GetChannelB().rootStepRotation;
  }
  for (uint32_t i = 0; i < meshCount; ++i)
    if (MeshDrawnAnimated(i)) meshes[i]->AdvanceTimelines(time);
  changed = GetAnimationPosition() != previousPosition || forceChanged;
  // `oldAnimation` and not `animation`: after a chained switch the member already names the next
  // one, and the hit bits count places in the old list.
  if (foundA) FireEvents(oldAnimation, eventsHit, eventsFired);
  if (foundB) {
    // FireEvents clears `changed` when it is done and does nothing while it is false, so the flag
    // must be raised again before the second call.
    changed = true;
    FireEvents(nextAnimation, eventsHitNext, eventsFiredNext);
  }
  // Runs after the parent's own switch, so `animationVariant` is already the new one, and a
  // sub-model that reaches its own wrap queues that variant instead of drawing one. Hidden
  // sub-models and those absent at this detail level are not stepped.
  for (uint32_t i = 0; i < subModelCount; ++i)
    if (IsSubModelPresent(i) && IsSubModelVisible(i))
      subModels[i].UpdateAnimation(time, rootOnly, false, animationVariant, forcePose);
  // The next animation is now the current one, and its marks move over with it. Without the copy,
  // an event fired in its first stretch would look unfired to the following step.
  if (chained) {
    eventsFired.Release();
    eventsFired.Allocate(eventsFiredNext.BitCount());
    eventsFired.CopyBits(eventsFiredNext);
  }
  return true;
}

// Marks in `hit` the events that the step from `from` to the predicted position passes, and
// returns whether there are any. The bits count places in the animation's own event list, not in
// the definition's events. An event already in `fired` is passed over for the rest of the pass.
// `interrupt` is raised here but not lowered, so the caller sets it to false once and can share it
// between two calls.
bool Z_ModelInstance::CollectEvents(const Z_Animation* a, Z_BitArray& hit, Z_BitArray& fired, float from,
                                    uint32_t time, bool wrap, bool overlayOnly, bool& interrupt,
                                    const Z_AnimationTimeline* clock) {
  if (!eventsEnabled || !a || a->events.empty() || !model) return false;
  const uint32_t n = uint32_t(a->events.size());
  if (hit.BitCount() < n) hit.Resize(n, false);
  if (fired.BitCount() < n) fired.Resize(n, false);
  hit.ClearAll();
  int32_t wraps = 0;
  const float to = clock ? clock->PredictPosition(time, wraps) : 0.0f;
  const bool reverse = speed < 0.0f;
  bool any = false;
  for (uint32_t i = 0; i < n; ++i) {
    if (fired.Test(i)) continue;
    const Z_AnimationEvent& e = model->events[a->events[i]];
    // The overlay step handles just the events with `flag2`; the main step takes events whatever
    // this flag says.
    if (overlayOnly && !e.flag2) continue;
    if (!e.IsInWindow(from, to, reverse, wrap && wraps != 0)) continue;
    hit.Set(i, true);
    if (e.flag1) interrupt = true;
    any = true;
  }
  return any;
}

void Z_ModelInstance::Dispatch(uint32_t eventIndex) {
  const Z_AnimationEvent& e = model->events[eventIndex];
  // `parameter2` is the offset of the event's data in the byte pool and `parameter1` its length.
  // In a pool of 100 bytes, offset 90 with length 10 ends at 100 and passes, while length 11 is
  // refused. The sum is made in 64 bits so that large values cannot wrap round to a small end.
  const uint64_t end = uint64_t(e.parameter2) + e.parameter1;
  if (!g_dispatcher || end > model->bytePool.size() || e.parameter1 == 0) return;
  g_dispatcher(model->bytePool.data() + e.parameter2, e.parameter1, eventOwner);
}

// `a->events[i]` turns a place in the mask into an index into the definition's events. Each event
// is marked as soon as it has been dispatched and the hits are cleared at the end, so a second
// call without a new collection sends nothing.
void Z_ModelInstance::FireEvents(const Z_Animation* a, Z_BitArray& hit, Z_BitArray& fired) {
  if (!eventsEnabled || !changed || !a) return;
  const uint32_t n = uint32_t(a->events.size());
  for (uint32_t i = 0; i < n && i < hit.BitCount(); ++i)
    if (hit.Test(i) && !fired.Test(i)) {
      Dispatch(a->events[i]);
      fired.Set(i, true);
    }
  hit.ClearAll();
  changed = false;
}

// Jumps to a position instead of stepping there. Timelines, element clocks and sub-models are set
// to the clamped value; events between the old position and the new one go straight to Dispatch,
// without reading or setting the fired marks. With `skipKeepers`, sub-models that keep their own
// animation stay where they are.
void Z_ModelInstance::SetAnimationPosition(float position, bool skipKeepers, bool fireEvents) {
  if (!model) return;
  const float p = Clamp01(position);
  previousPosition = GetAnimationPosition();
  if (skeleton) skeleton->SetPosition(p);
  for (uint32_t i = 0; i < meshCount; ++i)
    if (MeshDrawnAnimated(i)) {
      meshes[i]->GetPhaseTimeline().SetPosition(p);
      meshes[i]->GetKeyTimeline().SetPosition(p);
    }
  for (int kind = 0; kind < kClockKinds; ++kind)
    for (uint32_t i = 0; i < clockCounts[kind]; ++i) clocks[kind][i].SetPosition(p);
  if (instanceClockA.keyCount) instanceClockA.SetPosition(p);
  if (instanceClockB.keyCount) instanceClockB.SetPosition(p);
  for (uint32_t i = 0; i < subModelCount; ++i)
    if (!skipKeepers || !model->subModels[i].keepsOwnAnimation) subModels[i].SetAnimationPosition(p, true, true);
  if (fireEvents && eventsEnabled && animation) {
    const float now = GetAnimationPosition();
    for (uint32_t idx : animation->events)
      if (model->events[idx].IsInWindow(previousPosition, now, speed < 0.0f, true)) Dispatch(idx);
  }
}

void Z_ModelInstance::SetAnimationTimeAndPosition(uint32_t time, float position) {
  if (!model) return;
  struct Args {
    uint32_t t;
    float p;
  } args{time, position};
  ForEachClock(
      [](Z_AnimationTimeline& c, void* u) {
        auto* a = static_cast<Args*>(u);
        // Set together with the position, so that the next update measures its step from the given
        // time and not from the last real update.
        c.lastUpdateTime = a->t;
        c.SetPosition(a->p);
      },
      &args);
  for (uint32_t i = 0; i < subModelCount; ++i)
    if (!model->subModels[i].keepsOwnAnimation) subModels[i].SetAnimationTimeAndPosition(time, position);
}

void Z_ModelInstance::SetAnimationSpeed(float s, bool skipKeepers) {
  if (!model) return;
  // Stored as well as handed out: clocks made later start with it, and its sign tells WillEndAt
  // which end to look for and CollectEvents which way the window runs.
  speed = s;
  ForEachClock([](Z_AnimationTimeline& c, void* u) { c.SetSpeed(*static_cast<float*>(u)); }, &s);
  for (uint32_t i = 0; i < subModelCount; ++i)
    if (!skipKeepers || !model->subModels[i].keepsOwnAnimation) subModels[i].SetAnimationSpeed(s, skipKeepers);
}

// Starts the timelines of the current animation again at `time` without choosing another variant.
// Masks, event marks, colours and attachment states go back to what they are at the start of a
// pass. A mesh animation is set again at the position its phase timeline has, so a caller that
// wants another position sets it afterwards, as Apply does.
void Z_ModelInstance::RestartAnimation(uint32_t time, bool skipKeepers) {
  if (!model || !animation) return;
  ReapplyMasks();
  eventsFired.ClearAll();
  eventsFiredNext.ClearAll();
  ResetColors();
  ResetAttachmentStates();
  if (skeleton) {
    skeleton->SetAnimation(animation->skeletalAnimation, time, false, -1, false);
    skeleton->StartTimelines(time, looping);
  }
  for (uint32_t i = 0; i < meshCount; ++i)
    if (MeshDrawnAnimated(i)) {
      const int32_t a = animation->GetMeshAnimationIndex(i);
      meshes[i]->SetAnimation(uint32_t(a), time, meshes[i]->GetPhaseTimeline().position, false);
      meshes[i]->StartTimelines(time, looping);
    }
  for (uint32_t i = 0; i < subModelCount; ++i)
    if (!skipKeepers || !model->subModels[i].keepsOwnAnimation) subModels[i].RestartAnimation(time, skipKeepers);
  for (int kind = 0; kind < kClockKinds; ++kind)
    for (uint32_t i = 0; i < clockCounts[kind]; ++i) clocks[kind][i].Start(time, looping);
  instanceClockA.Start(time, looping);
  instanceClockB.Start(time, looping);
}

// Stops the clocks but keeps `animation`, the set and the variant, which is what lets
// RestartAnimation start the same one again.
void Z_ModelInstance::StopAnimation(bool skipKeepers) {
  if (!model || !animation) return;
  ReapplyMasks();
  eventsFired.ClearAll();
  eventsFiredNext.ClearAll();
  ResetColors();
  ResetAttachmentStates();
  if (skeleton) skeleton->Stop();
  for (uint32_t i = 0; i < meshCount; ++i)
    if (MeshDrawnAnimated(i)) {
      meshes[i]->GetPhaseTimeline().Stop();
      meshes[i]->GetKeyTimeline().Stop();
    }
  for (uint32_t i = 0; i < subModelCount; ++i)
    if (!skipKeepers || !model->subModels[i].keepsOwnAnimation) subModels[i].StopAnimation(skipKeepers);
  for (int kind = 0; kind < kClockKinds; ++kind)
    for (uint32_t i = 0; i < clockCounts[kind]; ++i) clocks[kind][i].Stop();
  instanceClockA.Stop();
  instanceClockB.Stop();
}

void Z_ModelInstance::PauseAnimation(bool skipKeepers) {
  if (!model) return;
  ForEachClock(
      [](Z_AnimationTimeline& c, void*) {
        // A clock that is not playing is left alone; holding it would make a stopped animation
        // count as paused.
        if (c.playing) c.SetHeld(true);
      },
      nullptr);
  for (uint32_t i = 0; i < subModelCount; ++i)
    if (!skipKeepers || !model->subModels[i].keepsOwnAnimation) subModels[i].PauseAnimation(skipKeepers);
}

// Lets the animation run out instead of cutting it off. Both the instance's flag and the one in
// each clock must go: the first makes WillEndAt answer in place of WillWrapAt, the second makes
// IsAnimationStopping true while the main clock still plays.
void Z_ModelInstance::FinishAnimation(bool skipKeepers) {
  if (!model || !animation) return;
  looping = false;
  ForEachClock([](Z_AnimationTimeline& c, void*) { c.looping = 0; }, nullptr);
  for (uint32_t i = 0; i < subModelCount; ++i)
    if (!skipKeepers || !model->subModels[i].keepsOwnAnimation) subModels[i].FinishAnimation(skipKeepers);
}

bool Z_ModelInstance::IsAnimationStopping() const {
  const Z_AnimationTimeline* c = MainClock();
  return animation && c && c->playing && !c->looping;
}

// With a skeleton, channel A alone decides. Without one a single playing mesh is enough, and as
// hidden meshes do not count, hiding the last one makes the answer false.
bool Z_ModelInstance::IsAnimationPlaying() const {
  if (!model) return false;
  if (skeleton) return skeleton->GetChannelA().timeline.playing != 0;
  for (uint32_t i = 0; i < meshCount; ++i)
    if (MeshDrawnAnimated(i) && meshes[i]->GetPhaseTimeline().playing) return true;
  return false;
}

bool Z_ModelInstance::IsAnimationPaused() const {
  if (!model) return false;
  if (skeleton) return skeleton->GetChannelA().timeline.held != 0;
  for (uint32_t i = 0; i < meshCount; ++i)
    if (MeshDrawnAnimated(i) && meshes[i]->GetPhaseTimeline().held) return true;
  return false;
}

bool Z_ModelInstance::HasWrapped() const {
  const Z_AnimationTimeline* c = MainClock();
  return looping && c && c->wrapped;
}

bool Z_ModelInstance::IsAnimationAtEnd() const {
  const Z_AnimationTimeline* c = MainClock();
  if (!c || looping) return false;
  return c->IsAtEnd();
}

// Asks the clock where it would be at `time` without moving it; a wrap count other than 0 means
// that the loop point lies in between. UpdateAnimation needs the answer before it steps.
bool Z_ModelInstance::WillWrapAt(uint32_t time) const {
  const Z_AnimationTimeline* c = MainClock();
  if (!looping || !c) return false;
  int32_t wraps = 0;
  c->PredictPosition(time, wraps);
  return wraps != 0;
}

bool Z_ModelInstance::WillOverlayWrapAt(uint32_t time) const {
  const Z_AnimationTimeline* c = OverlayClock();
  if (!looping || !c) return false;
  int32_t wraps = 0;
  c->PredictPosition(time, wraps);
  return wraps != 0;
}

bool Z_ModelInstance::WillEndAt(uint32_t time) const {
  const Z_AnimationTimeline* c = MainClock();
  if (looping || !c) return false;
  int32_t wraps = 0;
  const float p = c->PredictPosition(time, wraps);
  // Playing backwards ends at 0 and forwards at 1, so with a speed of -1 a predicted 0.0 is the
  // end and 1.0 is not.
  return speed < 0.0f ? p <= 0.0f : p >= 1.0f;
}

float Z_ModelInstance::GetAnimationPosition() const {
  const Z_AnimationTimeline* c = MainClock();
  return animation && c ? c->position : 0.0f;
}

float Z_ModelInstance::GetOverlayPosition() const {
  const Z_AnimationTimeline* c = OverlayClock();
  return animation && c ? c->position : 0.0f;
}

float Z_ModelInstance::GetAnimationPositionAt(uint32_t time, int32_t& wraps) const {
  // Set before the clock is looked for, so that the caller finds 0 here when nothing can be
  // predicted.
  wraps = 0;
  const Z_AnimationTimeline* c = MainClock();
  return animation && c ? c->PredictPosition(time, wraps) : 0.0f;
}

float Z_ModelInstance::GetOverlayPositionAt(uint32_t time, int32_t& wraps) const {
  wraps = 0;
  const Z_AnimationTimeline* c = OverlayClock();
  return animation && c ? c->PredictPosition(time, wraps) : 0.0f;
}

// If there is a skeleton it decides the duration alone: an animation without a skeletal part gives
// 0, and the meshes are not asked. Without a skeleton, the first loaded mesh that has the
// animation gives its own duration.
float Z_ModelInstance::GetAnimationDuration(int32_t set, int32_t variant) const {
  if (!model || set < 0 || variant < 0) return 0.0f;
  const Z_AnimationSet* s = model->GetAnimationSet(uint32_t(set));
  const Z_Animation* a = s ? s->GetAnimation(uint32_t(variant)) : nullptr;
  if (!a) return 0.0f;
  if (skeleton && skeleton->GetSkeleton()) {
    const Z_SkeletonAnimation* sa =
        a->skeletalAnimation >= 0 ? skeleton->GetSkeleton()->GetAnimation(uint32_t(a->skeletalAnimation)) : nullptr;
    return sa ? sa->duration : 0.0f;
  }
  for (uint32_t i = 0; i < meshCount; ++i) {
    const int32_t m = a->GetMeshAnimationIndex(i);
    if (meshes[i] && meshes[i]->GetMesh() && m >= 0)
      if (const Z_MeshAnimation* ma = meshes[i]->GetMesh()->GetAnimation(uint32_t(m))) return ma->duration;
  }
  return 0.0f;
}

// The flag is kept here too, because the skeleton may not exist yet; InitCommon hands it over when
// it makes one.
void Z_ModelInstance::SetBlendEnabled(bool on) {
  blendEnabled = on;
  if (skeleton) skeleton->SetBlendEnabled(on);
}

// ---------------------------------------------------------------- masks

Z_BitArray& Z_ModelInstance::UserMask(int kind) {
  // These kinds are 0 for sub-models, 1 for effects and anything else for cloth. They are not the
  // clock kinds, where sub-models are 2.
  return kind == 0 ? subModelUserMask : kind == 1 ? effectUserMask : clothUserMask;
}
Z_BitArray& Z_ModelInstance::AnimMask(int kind) {
  return kind == 0 ? subModelAnimMask : kind == 1 ? effectAnimMask : clothAnimMask;
}

void Z_ModelInstance::SetMaskBit(Z_BitArray& mask, uint32_t i, bool value) {
  // An index past the end is ignored, so callers can pass an attachment number that this instance
  // does not have.
  if (i < mask.BitCount()) mask.Set(i, value);
}

// The user's choice and the animation's are kept apart, so that an animation switch cannot undo
// what was set by the user; a mesh shows when both are on. With `apply`, the cloth that belongs to
// the mesh is brought in line at once.
void Z_ModelInstance::SetMeshVisible(uint32_t i, bool value, bool user, bool apply) {
  if (i >= kMaxMeshes) return;
  (user ? meshUserVisible : meshAnimVisible)[i] = value ? 1 : 0;
  if (apply) ApplyMeshClothVisibility(i);
}

void Z_ModelInstance::SetAllMeshesVisible(bool user, bool value, bool recursive) {
  if (recursive)
    for (uint32_t i = 0; i < subModelCount; ++i) subModels[i].SetAllMeshesVisible(user, value, true);
  for (uint32_t i = 0; i < meshCount; ++i) SetMeshVisible(i, value, user, true);
}

void Z_ModelInstance::SetMeshVisibleRecursive(bool user, uint32_t i, bool value, bool recursive) {
  if (recursive)
    for (uint32_t s = 0; s < subModelCount; ++s) subModels[s].SetMeshVisibleRecursive(user, i, value, true);
  if (i < meshCount) SetMeshVisible(i, value, user, true);
}

void Z_ModelInstance::SetAllSubModelsVisible(bool user, bool value, bool recursive) {
  if (recursive)
    for (uint32_t i = 0; i < subModelCount; ++i) subModels[i].SetAllSubModelsVisible(user, value, true);
  for (uint32_t i = 0; i < subModelCount; ++i) SetMaskBit(user ? subModelUserMask : subModelAnimMask, i, value);
}

void Z_ModelInstance::SetSubModelsVisibleByFlags(bool user, uint32_t a, uint32_t b, bool value, bool recursive) {
  if (recursive)
    for (uint32_t i = 0; i < subModelCount; ++i) subModels[i].SetSubModelsVisibleByFlags(user, a, b, value, true);
  for (uint32_t i = 0; i < subModelCount; ++i) {
    const Z_AttachmentHead& h = model->subModels[i].head;
    // Each word must contain all the bits asked for: with a = 6, an attachment whose mask1 is 7
    // matches and one whose mask1 is 2 does not. A value of 0 asks for nothing, so 0 for both
    // words selects each attachment.
    if ((h.mask1 & a) == a && (h.mask2 & b) == b) SetMaskBit(user ? subModelUserMask : subModelAnimMask, i, value);
  }
}

void Z_ModelInstance::SetSubModelVisible(bool user, uint32_t i, bool value, bool recursive) {
  if (recursive)
    for (uint32_t s = 0; s < subModelCount; ++s) subModels[s].SetSubModelVisible(user, i, value, true);
  if (i < subModelCount) SetMaskBit(user ? subModelUserMask : subModelAnimMask, i, value);
}

// Has no `recursive` switch: sub-models are included on each call, since effects can hang on them
// as well.
void Z_ModelInstance::SetAllEffectAttachmentsEnabled(bool user, bool value) {
  for (uint32_t i = 0; i < subModelCount; ++i) subModels[i].SetAllEffectAttachmentsEnabled(user, value);
  for (uint32_t i = 0; i < effectCount; ++i) SetMaskBit(user ? effectUserMask : effectAnimMask, i, value);
}

void Z_ModelInstance::SetEffectAttachmentsEnabledByFlags(bool user, uint32_t a, uint32_t b, bool value) {
  for (uint32_t i = 0; i < subModelCount; ++i) subModels[i].SetEffectAttachmentsEnabledByFlags(user, a, b, value);
  for (uint32_t i = 0; i < effectCount; ++i) {
    const Z_AttachmentHead& h = model->effects[i].head;
    if ((h.mask1 & a) == a && (h.mask2 & b) == b) SetMaskBit(user ? effectUserMask : effectAnimMask, i, value);
  }
}

void Z_ModelInstance::SetEffectAttachmentEnabled(bool user, uint32_t i, bool value) {
  SetMaskBit(user ? effectUserMask : effectAnimMask, i, value);
}

void Z_ModelInstance::SetAllClothAttachmentsEnabled(bool user, bool value) {
  for (uint32_t i = 0; i < subModelCount; ++i) subModels[i].SetAllClothAttachmentsEnabled(user, value);
  for (uint32_t i = 0; i < clothCount; ++i) SetMaskBit(user ? clothUserMask : clothAnimMask, i, value);
}

void Z_ModelInstance::SetClothAttachmentEnabled(bool user, uint32_t i, bool value) {
  SetMaskBit(user ? clothUserMask : clothAnimMask, i, value);
}

bool Z_ModelInstance::IsMeshVisible(uint32_t i) const {
  return i < kMaxMeshes && meshUserVisible[i] && meshAnimVisible[i];
}

namespace {
bool Both(const Z_BitArray& u, const Z_BitArray& a, uint32_t i) {
  // An index past either mask counts as off, so a part whose masks were not allocated is not
  // shown.
  return i < u.BitCount() && i < a.BitCount() && u.Test(i) && a.Test(i);
}
}  // namespace

bool Z_ModelInstance::IsSubModelVisible(uint32_t i) const { return Both(subModelUserMask, subModelAnimMask, i); }
bool Z_ModelInstance::IsEffectAttachmentEnabled(uint32_t i) const { return Both(effectUserMask, effectAnimMask, i); }
bool Z_ModelInstance::IsClothAttachmentEnabled(uint32_t i) const { return Both(clothUserMask, clothAnimMask, i); }

bool Z_ModelInstance::IsSubModelPresent(uint32_t i) const {
  // Present means that the definition lists the attachment for the current detail level; below
  // level 0 nothing is. This is a separate question from visibility, which the masks answer, and
  // the updates and Render ask both.
  return model && i < subModelCount && detailLevel >= 0 && model->subModels[i].head.bits.Test(uint32_t(detailLevel));
}

bool Z_ModelInstance::IsEffectPresent(uint32_t i) const {
  return model && i < effectCount && detailLevel >= 0 && model->effects[i].head.bits.Test(uint32_t(detailLevel));
}

namespace {
void CopyModelBits(const Z_ModelBits& from, Z_BitArray& to) {
  // The instance's mask sets the number of bits copied, one per attachment.
  for (uint32_t i = 0; i < to.BitCount(); ++i) to.Set(i, from.Test(i));
}
}  // namespace

void Z_ModelInstance::ApplyAnimationSubModelMask() {
  if (!subModelCount || !animation) return;
  CopyModelBits(animation->masks[Z_Animation::kSubModelMask], subModelAnimMask);
}

void Z_ModelInstance::ApplyAnimationEffectMask() {
  if (!effectCount || !animation) return;
  CopyModelBits(animation->masks[Z_Animation::kEffectMask], effectAnimMask);
}

void Z_ModelInstance::ApplyAnimationClothMask() {
  if (!clothCount || !animation) return;
  CopyModelBits(animation->masks[Z_Animation::kClothMask], clothAnimMask);
}

void Z_ModelInstance::ResetAttachmentStates() {
  for (uint32_t i = 0; i < subModelCount; ++i) {
    // A part that a key had dropped passes its 0 on to `shownBefore`, and PlaceAttachment then
    // blends it from where it lay back to its bone. One that was shown gets 1 and follows the bone
    // directly.
    subModelShownBefore[i] = subModelShown[i];
    subModelShown[i] = 1;
    subModelKeyTime[i] = -1.0f;
  }
  for (uint32_t i = 0; i < effectCount; ++i) {
    effectShownBefore[i] = effectShown[i];
    effectShown[i] = 1;
    effectKeyTime[i] = -1.0f;
  }
}

void Z_ModelInstance::StopEffectAttachment(uint32_t i) {
  if (i >= effectCount || !effectIds[i]) return;
  // The render context keeps it until its particles have played out; one
  // still running (the model goes) stops each emitter where it is.
  if (context) {
    if (Z_EffectSystemBase* fx = context->GetEffectSystem(); fx && fx->IsEffectRunning(effectIds[i]))
      fx->KillEffect(effectIds[i]);
    context->AddEffect(effectIds[i]);
  }
  // With the id at 0, UpdateEffectAttachments creates a new effect if the attachment is still or
  // again enabled.
  effectIds[i] = 0;
}

void Z_ModelInstance::StopEffectAttachments(bool recursive) {
  if (recursive)
    for (uint32_t i = 0; i < subModelCount; ++i) subModels[i].StopEffectAttachments(true);
  for (uint32_t i = 0; i < effectCount; ++i) StopEffectAttachment(i);
}

// With a skeleton, just the meshes that have weights are bound; the rest keep what they had. A
// null skeleton unbinds each loaded mesh, and Release depends on that before it deletes the
// skeleton. With `recursive`, the same skeleton is passed to the sub-models, not their own.
void Z_ModelInstance::BindMeshesToSkeleton(Z_SkeletonInstance* s, bool recursive) {
  if (recursive)
    for (uint32_t i = 0; i < subModelCount; ++i) subModels[i].BindMeshesToSkeleton(s, true);
  for (uint32_t i = 0; i < kMaxMeshes; ++i) {
    if (!meshes[i]) continue;
    if (s && weights[i]) meshes[i]->BindSkeleton(s, weights[i], meshSkinFlag);
    else if (!s) meshes[i]->BindSkeleton(nullptr, nullptr, false);
  }
}

void Z_ModelInstance::SetLockRootTranslation(bool on) {
  if (skeleton) skeleton->SetLockRootTranslation(on);
}

// ---------------------------------------------------------------- colours

namespace {

// Bakes one colour word into every vertex of a mesh's per-vertex override
// (the diffuse one or the specular one) and turns that override on.
void BakeVertexColour(Z_SkinnedMesh& mesh, bool specular, uint32_t word) {
  if (specular) mesh.EnableSpecularOverride();
  else mesh.EnableDiffuseOverride();
  uint32_t* v = specular ? mesh.GetSpecularOverride() : mesh.GetDiffuseOverride();
  if (!v) return;
  // One word per vertex. The override is switched on after the loop, so that it is complete when
  // drawing begins to use it; without a buffer it is not switched on at all.
  for (uint32_t k = 0; k < mesh.GetMesh()->GetVertexCount(); ++k) v[k] = word;
  if (specular) mesh.SetSpecularOverrideOn(true);
  else mesh.SetDiffuseOverrideOn(true);
}

}  // namespace

// Shared by the three colour setters: channel 0 is diffuse, 1 ambient and 2 specular. Sub-models
// and cloths are reached only with `recursive`. The mesh overrides are written for empty slots
// too, as they belong to the instance and outlive a change of meshes.
void Z_ModelInstance::SetChannelColour(uint32_t channel, int32_t mode, const Z_ColorFloat& c, bool recursive) {
  if (recursive) {
    for (uint32_t i = 0; i < subModelCount; ++i) subModels[i].SetChannelColour(channel, mode, c, true);
    ForEachCloth([&](Z_Cloth& cl) {
      if (channel == 0) cl.SetDiffuse(c, uint32_t(mode));
      else if (channel == 1) cl.SetAmbient(c, uint32_t(mode));
      else cl.SetSpecular(c, uint32_t(mode));
    });
  }
  // Diffuse mode 1 bakes the colour into the vertex colours; ambient mode 2
  // into the second (specular) vertex colour. The rest stay in the override.
  const bool bake = (channel == 0 && mode == 1) || (channel == 1 && mode == 2);
  for (uint32_t i = 0; i < meshCount; ++i) {
    colorOverrides[i].modes[channel] = mode;
    colorOverrides[i].colours[channel] = c;
    if (bake && meshes[i]) BakeVertexColour(*meshes[i], channel == 1, c.ToColor());
  }
}

void Z_ModelInstance::SetDiffuseColor(int32_t mode, const Z_ColorFloat& c, bool recursive) {
  SetChannelColour(0, mode, c, recursive);
}

void Z_ModelInstance::SetAmbientColor(int32_t mode, const Z_ColorFloat& c, bool recursive) {
  SetChannelColour(1, mode, c, recursive);
}

void Z_ModelInstance::SetSpecularColor(int32_t mode, const Z_ColorFloat& c, bool recursive) {
  SetChannelColour(2, mode, c, recursive);
}

void Z_ModelInstance::SetOpacity(int32_t mode, float alpha, bool recursive) {
  if (recursive)
    for (uint32_t i = 0; i < subModelCount; ++i) subModels[i].SetOpacity(mode, alpha, true);
  if (recursive) ForEachCloth([&](Z_Cloth& cl) { cl.SetAlpha(alpha); });
  for (uint32_t i = 0; i < meshCount; ++i) {
    colorOverrides[i].modes[0] = mode;
    colorOverrides[i].colours[0].a = alpha;
    if (mode == 1 && meshes[i]) {
      // Asked before EnableDiffuseOverride can make the buffer. A buffer that was already there
      // keeps its colours and gets a new alpha; a new one has no colours to keep and is filled
      // with white.
      const bool had = meshes[i]->GetDiffuseOverride() != nullptr;
      meshes[i]->EnableDiffuseOverride();
      if (uint32_t* v = meshes[i]->GetDiffuseOverride()) {
        // The alpha is clamped and cut down to a byte: 0.5 * 255 = 127.5 becomes 127, which gives
        // 0x7F000000.
        const uint32_t a = uint32_t(Clamp01(alpha) * 255.0f) << 24;
        for (uint32_t k = 0; k < meshes[i]->GetMesh()->GetVertexCount(); ++k)
          v[k] = had ? ((v[k] & 0x00FFFFFFu) | a) : (0x00FFFFFFu | a);
        meshes[i]->SetDiffuseOverrideOn(true);
      }
    }
  }
}

void Z_ModelInstance::SetTintColor(Z_Color c, bool recursive) {
  if (recursive)
    for (uint32_t i = 0; i < subModelCount; ++i) subModels[i].SetTintColor(c, true);
  if (recursive) ForEachCloth([&](Z_Cloth& cl) { cl.SetTint(Z_ColorFloat(c)); });
  for (uint32_t i = 0; i < meshCount; ++i) colorOverrides[i].tint = c;
}

void Z_ModelInstance::SetTintAlpha(float alpha, bool recursive) {
  if (recursive)
    for (uint32_t i = 0; i < subModelCount; ++i) subModels[i].SetTintAlpha(alpha, true);
  if (recursive) ForEachCloth([&](Z_Cloth& cl) { cl.SetTintAlpha(alpha); });
  // An alpha of 0.25 gives 63.75, cut to 63 or 0x3F, so a tint of 0xFF8040C0 becomes 0x3F8040C0
  // and keeps its colour.
  const uint32_t a = uint32_t(Clamp01(alpha) * 255.0f);
  for (uint32_t i = 0; i < meshCount; ++i)
    colorOverrides[i].tint.argb = (colorOverrides[i].tint.argb & 0x00FFFFFFu) | (a << 24);
}

// Runs at each animation switch, restart and stop, so that colours left by the keys of the old
// pass do not stay on. Cloths get plain white and full alpha, and meshes have their multipliers
// reset.
void Z_ModelInstance::ResetColors() {
  for (uint32_t i = 0; i < subModelCount; ++i) subModels[i].ResetColors();
  const Z_ColorFloat white(1.0f, 1.0f, 1.0f, 1.0f);
  ForEachCloth([&](Z_Cloth& cl) {
    cl.SetDiffuse(white, 0);
    cl.SetAmbient(white, 0);
    cl.SetSpecular(white, 0);
    cl.SetTint(white);
    cl.SetAlpha(1.0f);
  });
  for (uint32_t i = 0; i < meshCount; ++i) colorOverrides[i].ResetMultipliers();
}

void Z_ModelInstance::SetFade(float value) {
  fade = Clamp01(value);
  // Sub-models get the value as it was given, and each clamps it for itself.
  for (uint32_t i = 0; i < subModelCount; ++i) subModels[i].SetFade(value);
  ForEachCloth([&](Z_Cloth& cl) { cl.SetFade(value); });
}

void Z_ModelInstance::ApplyMaterialColours() {
  // Without the material manager (or a material it knows) the overrides keep
  // what they hold.
  Z_ModelResources* res = Z_ModelResources::Get();
  const Z_Material* mat = res && overrideMaterial ? res->ResolveMaterial(overrideMaterial) : nullptr;
  if (!mat || !colorOverrides) return;
  for (uint32_t i = 0; i < meshCount; ++i) {
    Z_MeshColorOverride& o = colorOverrides[i];
    // The channel order is that of SetChannelColour, with emissive as the fourth. Colours and
    // modes set earlier are replaced, so a colour meant to last over a change of material set has
    // to be set again after it.
    o.colours[0] = mat->diffuse;
    o.colours[1] = mat->ambient;
    o.colours[2] = mat->specular;
    o.colours[3] = mat->emissive;
    o.power = mat->power;
    o.modes[0] = int32_t(mat->diffuseSource);
    o.modes[1] = int32_t(mat->ambientSource);
    o.modes[2] = int32_t(mat->specularSource);
    o.modes[3] = int32_t(mat->emissiveSource);
  }
}

// Changes the material that overrides those of the meshes; -1 means none. The same index is
// ignored unless `force` is given. The old handle is released before the new one is loaded, and
// the index is recorded even when nothing can be loaded for it, so that SetDetailLevel can try
// again at another level.
void Z_ModelInstance::SetMaterialSet(int32_t index, bool force, bool recursive) {
  if (!model) return;
  if (recursive)
    for (uint32_t i = 0; i < subModelCount; ++i) subModels[i].SetMaterialSet(index, force, true);
  if (index == materialSet && !force) return;
  if (index != -1 && (index < 0 || size_t(index) >= model->materialSets.size())) return;
  if (overrideMaterial && g_resources) g_resources->ReleaseMaterial(overrideMaterial);
  overrideMaterial = 0;
  materialSet = index;
  if (index == -1 || detailLevel == -1) return;
  const Z_ResourceRefList& l = model->materialSets[size_t(index)];
  const int32_t r = l.GetLevelReference(uint32_t(detailLevel));
  if (r < 0 || !g_resources) return;
  overrideMaterial = g_resources->LoadMaterial(l.byEntry, l.refs[r].entry, l.refs[r].path);
  ApplyMaterialColours();
}

// Expects an id that SetTexture has checked and a slot that is already empty, as the handle is
// overwritten without a release. If the record has no reference for the current level, the slot
// stays at 0 but keeps its id, and a later detail change tries it again.
void Z_ModelInstance::LoadTextureSlot(uint32_t slot) {
  const int32_t id = textureIds[slot];
  if (id == -1 || detailLevel == -1 || !g_resources) return;
  const Z_ResourceRefList& l = model->textures[size_t(id)].textures;
  const int32_t r = l.GetLevelReference(uint32_t(detailLevel));
  if (r < 0) return;
  textures[slot] = g_resources->LoadTexture(l.byEntry, l.refs[r].entry, l.refs[r].path);
}

void Z_ModelInstance::SetTexture(int32_t id, uint32_t slot, bool force, bool recursive) {
  if (!model || slot >= kTextureSlots) return;
  if (recursive)
    for (uint32_t i = 0; i < subModelCount; ++i) subModels[i].SetTexture(id, slot, force, true);
  if (id == textureIds[slot] && !force) return;
  if (id != -1 && (id < 0 || size_t(id) >= model->textures.size())) return;
  if (textures[slot] && !textureBorrowed[slot] && g_resources) g_resources->ReleaseTexture(textures[slot]);
  // Cleared before the load, so that a load that brings nothing leaves 0 in the slot and not a
  // handle already released. The slot also stops being borrowed, as what comes next is loaded
  // here.
  textures[slot] = 0;
  textureBorrowed[slot] = 0;
  textureIds[slot] = id;
  LoadTextureSlot(slot);
}

void Z_ModelInstance::SetTextureEntry(int32_t id, bool force, bool recursive) {
  if (!model || id < 0 || size_t(id) >= model->textures.size()) return;
  for (uint32_t s = 0; s < kTextureSlots; ++s)
    if (model->textures[size_t(id)].HasSlot(s)) {
      // A record may fit several slots; the lowest one takes it and the search ends.
      SetTexture(id, s, force, recursive);
      return;
    }
}

void Z_ModelInstance::SetTexturesMatching(uint32_t keyA, uint32_t keyB, bool force, bool recursive) {
  if (!model) return;
  if (recursive)
    for (uint32_t i = 0; i < subModelCount; ++i) subModels[i].SetTexturesMatching(keyA, keyB, force, false);
  for (uint32_t s = 0; s < kTextureSlots; ++s)
    for (size_t t = 0; t < model->textures.size(); ++t) {
      const Z_ModelTextureRecord& r = model->textures[t];
      // The first record that fits wins the slot, and the search goes on with the next slot. If
      // records 0 and 2 both fit slot 1, it gets record 0.
      if (r.HasSlot(s) && r.textures.MatchesFlags(keyA, keyB)) {
        SetTexture(int32_t(t), s, force, false);
        break;
      }
    }
}

void Z_ModelInstance::SetTextureHandle(uint32_t handle, uint32_t slot) {
  if (slot >= kTextureSlots) return;
  if (textures[slot] && !textureBorrowed[slot] && g_resources) g_resources->ReleaseTexture(textures[slot]);
  textures[slot] = handle;
  // A borrowed handle is not released here, and SetDetailLevel does not reload its slot.
  // `textureIds` still names the earlier record, so going back to that one through SetTexture
  // needs `force`.
  textureBorrowed[slot] = 1;
}

void Z_ModelInstance::SetTextureParam(uint32_t slot, int32_t value) {
  if (slot < kTextureSlots) textureParams[slot] = value;
}

void Z_ModelInstance::SetStageScroll(uint32_t stage, float u, float v) {
  if (stage >= kStages) return;
  stageScrollU[stage] = u;
  stageScrollV[stage] = v;
}

// Rebuilds what depends on the detail level while the definition, the skeleton and the playback
// state stay. Cloths on the meshes go first, then meshes and weights are replaced, materials and
// textures reloaded, and the meshes bound again; cloth and timelines follow, since both need the
// new meshes. What the old meshes alone knew, whether they played or were paused, is noted before
// they are deleted.
void Z_ModelInstance::SetDetailLevel(int32_t level, uint32_t time, bool restoreAnimation, bool keepClothVisibility) {
  if (!model) return;
  for (uint32_t i = 0; i < subModelCount; ++i) subModels[i].SetDetailLevel(level, time, restoreAnimation, true);
  detailLevel = level;
  bool wasPlaying[kMaxMeshes] = {}, wasPaused[kMaxMeshes] = {};
  if (restoreAnimation)
    for (uint32_t i = 0; i < meshCount; ++i)
      if (MeshDrawnAnimated(i)) {
        wasPlaying[i] = meshes[i]->GetPhaseTimeline().playing != 0;
        wasPaused[i] = meshes[i]->GetPhaseTimeline().held != 0;
      }
  uint8_t user[kMaxMeshes], anim[kMaxMeshes];
  std::memcpy(user, meshUserVisible, sizeof user);
  std::memcpy(anim, meshAnimVisible, sizeof anim);
  // The per-mesh cloths hang on the meshes about to be rebuilt.
  uint8_t clothEnabled[kMaxMeshes];
  for (uint32_t i = 0; i < kMaxMeshes; ++i) clothEnabled[i] = meshClothLinks[i] ? meshClothLinks[i]->enabled : 1;
  RemoveMeshCloths();
  ReleaseMeshes();
  ReleaseWeights();
  // ReleaseMeshes leaves the count alone, but BuildMeshes may set it afresh. It is 0 here if Init
  // skipped the meshes, and then the newly found count stands.
  const uint32_t keepCount = meshCount;
  BuildMeshes();
  BuildWeights();
  meshCount = keepCount ? keepCount : meshCount;
  std::memcpy(meshUserVisible, user, sizeof user);
  std::memcpy(meshAnimVisible, anim, sizeof anim);
  // `force` is needed here and for the textures below. The index has not changed, and without it
  // the setters would return before they load the references of the new level. Borrowed textures
  // do not depend on the level and are left in place.
  SetMaterialSet(materialSet, true, false);
  for (uint32_t s = 0; s < kTextureSlots; ++s)
    if (!textureBorrowed[s]) SetTexture(textureIds[s], s, true, false);
  BindMeshesToSkeleton(skeleton, false);
  if (meshClothSet) {
    CreateMeshCloths();
    for (uint32_t i = 0; i < kMaxMeshes; ++i)
      if (meshClothLinks[i]) meshClothLinks[i]->enabled = clothEnabled[i];
    if (!keepClothVisibility)
      for (uint32_t i = 0; i < meshCount; ++i) ApplyMeshClothVisibility(i);
  }
  for (MeshClothAttachment::Link* link : meshClothLinks)
    if (link) MeshClothAttachment::SetScale(link, scale.z);
  RefreshSubModelClothVisibility();
  if (restoreAnimation && animation)
    for (uint32_t i = 0; i < meshCount; ++i) {
      if (!MeshDrawnAnimated(i)) continue;
      const int32_t a = animation->GetMeshAnimationIndex(i);
      if (uint32_t(a) >= meshes[i]->GetMesh()->GetAnimationCount()) continue;
      // The new mesh has fresh timelines. They are set to the overlay position from before the
      // last step, then started and held again as those of the old mesh were.
      meshes[i]->SetAnimation(uint32_t(a), time, overlayPreviousPosition, false);
      if (wasPlaying[i]) meshes[i]->StartTimelines(time, looping);
      if (wasPaused[i]) {
        meshes[i]->GetPhaseTimeline().SetHeld(true);
        meshes[i]->GetKeyTimeline().SetHeld(true);
      }
    }
}

// ---------------------------------------------------------------- update

void Z_ModelInstance::ApplyMeshKey(uint32_t i) {
  const Z_AnimationTimeline& c = clocks[kMeshClocks][i];
  const Z_MeshKey* keys = animation->GetMeshKeys(i);
  if (!keys || c.keyCount == 0) return;
  const Z_MeshKey& k = keys[c.currentKey];
  const Z_MeshKey& n = keys[c.nextKey];
  // Visibility steps: it comes from the current key alone and goes into the animation mask, so the
  // user mask can still hide the mesh. Colours run from the current key to the next by
  // `keyFraction`.
  if (k.setsVisibility) SetMeshVisible(i, k.visible != 0, false, true);
  if (k.animatesColor && colorOverrides) {
    Z_MeshColorOverride& o = colorOverrides[i];
    Z_Color* targets[5] = {&o.multipliers[0], &o.multipliers[1], &o.multipliers[2], &o.multipliers[3], &o.packed};
    // The flags lie in pairs: colour j uses flag 2j for the whole colour and flag 2j + 1 for alpha
    // alone, so the fifth colour uses 8 and 9. Flag 10 belongs to the scalar, where 10 and 20 at a
    // fraction of 0.25 give 12.5. A colour with neither flag keeps its present value.
    for (int j = 0; j < 5; ++j)
      KeyColour(k.colors.blend[2 * j], k.colors.blend[2 * j + 1], k.colors.colors[j], n.colors.colors[j],
                c.keyFraction, *targets[j]);
    if (k.colors.blend[10]) o.power = k.colors.scalar + (n.colors.scalar - k.colors.scalar) * c.keyFraction;
  }
}

void Z_ModelInstance::ApplyClothKey(uint32_t i) {
  const Z_AnimationTimeline& c = clocks[kClothClocks][i];
  const Z_MeshKey* keys = animation->GetClothKeys(i);
  if (!keys || c.keyCount == 0) return;
  const Z_MeshKey& k = keys[c.currentKey];
  const Z_MeshKey& n = keys[c.nextKey];
  if (k.setsVisibility) SetMaskBit(clothAnimMask, i, k.visible != 0);
  Z_Cloth* cloth = i < clothCount && cloths ? cloths[i] : nullptr;
  if (!k.animatesColor || !cloth) return;
  // A cloth draws with one colour of its own: the key's draw colour (the
  // fifth, which multiplies a mesh's whole colour) becomes its tint.
  Z_Color colour(Z_MeshColorOverride::kWhite);
  if (KeyColour(k.colors.blend[8], k.colors.blend[9], k.colors.colors[4], n.colors.colors[4], c.keyFraction, colour))
    cloth->SetTint(Z_ColorFloat(colour));
}

void Z_ModelInstance::ApplySubModelKey(uint32_t i) {
  const Z_AnimationTimeline& c = clocks[kSubModelClocks][i];
  const Z_SubModelKey* keys = animation->GetSubModelKeys(i);
  if (!keys || c.keyCount == 0) return;
  const Z_SubModelKey& k = keys[c.currentKey];
  const Z_SubModelKey& n = keys[c.nextKey];
  if (k.setsVisibility) SetMaskBit(subModelAnimMask, i, k.visible != 0);
  if (k.syncsAnimation) {
    const bool drop = k.continuesRun != 0;
    // A key with `continuesRun` drops the sub-model where it was. The drop happened at the first
    // key of an unbroken run of such keys, and a long step may have jumped past that one. With
    // drop keys 2, 3 and 4 at 0.4, 0.5 and 0.6 and key 4 current, the walk back stops at key 2 and
    // gives 0.4.
    uint32_t first = c.currentKey;
    if (drop)
      while (first > 0 && keys[first - 1].syncsAnimation && keys[first - 1].continuesRun) --first;
    // Stored only on the change from shown to dropped. PlaceAttachment uses the time once to fix
    // the place, and later updates in the same run must not fix it anew.
    if (subModelShown[i] && drop) subModelKeyTime[i] = c.keyTimes ? c.keyTimes[first] : 0.0f;
    subModelShown[i] = drop ? 0 : 1;
  }
  if (k.animatesColor) {
    Z_ModelInstance& sub = subModels[i];
    for (uint32_t m = 0; m < sub.meshCount; ++m) {
      // The key writes into the overrides of the sub-model's own meshes. Its scalar goes into
      // `powerMultiplier` and not `power`, which the sub-model's material and its own mesh keys
      // write.
      Z_MeshColorOverride& o = sub.colorOverrides[m];
      Z_Color* targets[5] = {&o.multipliers[0], &o.multipliers[1], &o.multipliers[2], &o.multipliers[3], &o.packed};
      for (int j = 0; j < 5; ++j)
        KeyColour(k.colors.blend[2 * j], k.colors.blend[2 * j + 1], k.colors.colors[j], n.colors.colors[j],
                  c.keyFraction, *targets[j]);
      if (k.colors.blend[10])
        o.powerMultiplier = k.colors.scalar + (n.colors.scalar - k.colors.scalar) * c.keyFraction;
    }
  }
}

void Z_ModelInstance::ApplyEffectKey(uint32_t i) {
  const Z_AnimationTimeline& c = clocks[kEffectClocks][i];
  const Z_EffectKey* keys = animation->GetEffectKeys(i);
  if (!keys || c.keyCount == 0) return;
  const Z_EffectKey& k = keys[c.currentKey];
  if (k.setsEnabled) SetMaskBit(effectAnimMask, i, k.enabled != 0);
  if (k.syncsAnimation) {
    // Drops work as in ApplySubModelKey: the time of the first key in the run is kept, and only on
    // the change from shown to dropped.
    const bool drop = k.continuesRun != 0;
    uint32_t first = c.currentKey;
    if (drop)
      while (first > 0 && keys[first - 1].syncsAnimation && keys[first - 1].continuesRun) --first;
    if (effectShown[i] && drop) effectKeyTime[i] = c.keyTimes ? c.keyTimes[first] : 0.0f;
    effectShown[i] = drop ? 0 : 1;
  }
  Z_EffectSystemBase* fx = context ? context->GetEffectSystem() : nullptr;
  if (!k.animatesColor || !effectIds[i] || !fx) return;
  const Z_EffectKey& n = keys[c.nextKey];
  // An effect has two colours, with flags 0 to 3 in pairs, and flag 4 for its opacity. They can be
  // sent only to an effect that exists, so one that UpdateEffectAttachments creates later in this
  // update gets them at the next.
  for (uint32_t j = 0; j < 2; ++j) {
    Z_Color colour(Z_ColorKeyBlock::kWhite);
    if (KeyColour(k.colors.blend[2 * j], k.colors.blend[2 * j + 1], k.colors.colors[j], n.colors.colors[j],
                  c.keyFraction, colour))
      fx->SetEffectColour(effectIds[i], j, colour.argb);
  }
  if (k.colors.blend[4])
    fx->SetEffectOpacity(effectIds[i],
                         Clamp01(k.colors.opacity + (n.colors.opacity - k.colors.opacity) * c.keyFraction));
}

void Z_ModelInstance::ApplyInstanceKeys(bool material) {
  if (material) {
    const auto& keys = animation->materialKeys.keys;
    if (instanceClockA.currentKey < keys.size()) {
      // These keys step and are not interpolated. The setters are called without `force`, so as
      // long as the same key stays current they return without loading again.
      const Z_MaterialVariantKey& k = keys[instanceClockA.currentKey];
      SetMaterialSet(k.variant, false, k.recursive != 0);
    }
    return;
  }
  const auto& keys = animation->textureKeys.keys;
  if (instanceClockB.currentKey < keys.size()) {
    const Z_TextureVariantKey& k = keys[instanceClockB.currentKey];
    for (uint32_t s = 0; s < kTextureSlots; ++s)
      if (k.enabled[s]) SetTexture(k.variant[s], s, false, k.recursive[s] != 0);
  }
}

// Steps the overlay clock, the mesh timelines and the events with `flag2`. If `time` was already
// reached, by UpdateAnimation or by the last Update, it just resets the overlay root step, so that
// GetOverlayRootMotion does not hand out the same movement twice. `force` runs the step all the
// same.
void Z_ModelInstance::OverlayStep(uint32_t time, bool force) {
  const uint32_t later = animationTime > updateTime ? animationTime : updateTime;
  if (!force && time == later) {
    rootOffset2 = Z_Vector{0, 0, 0, 1};
    rootRotation2 = Z_Quaternion{};
    return;
  }
  const bool wrap = WillOverlayWrapAt(time);
  if (wrap) {
    eventsFired.ClearAll();
    eventsFiredNext.ClearAll();
    ReapplyMasks();
  }
  const Z_AnimationSet* s = CurrentSet();
  // On a wrap the overlay moves on to the queued variant but makes no draw of its own. Drawing the
  // next one and changing `animation` and `animationVariant` are left to UpdateAnimation.
  const bool chained = wrap && s && (s->flags & 2) && queuedVariant != animationVariant && queuedVariant >= 0;
  const Z_Animation* queued = chained ? s->GetAnimation(uint32_t(queuedVariant)) : nullptr;
  bool interrupt = false;
  const bool foundB = queued && CollectEvents(queued, eventsHitNext, eventsFiredNext, 0.0f, time, false, true,
                                              interrupt, OverlayClock());
  const bool foundA = CollectEvents(animation, eventsHit, eventsFired, overlayPreviousPosition, time, !chained, true,
                                    interrupt, OverlayClock());
  if (skeleton) {
    if (queued) {
      skeleton->SetAnimationB(queued->skeletalAnimation, time, false, -1, false);
      skeleton->GetTimelineB().Start(time, looping);
    } else {
      skeleton->UpdateB(time, force);
    }
    rootOffset2 = skeleton->GetChannelB().rootStepPosition;
    rootRotation2 = skeleton->GetChannelB().rootStepRotation;
  }
  for (uint32_t i = 0; i < meshCount; ++i)
    if (MeshDrawnAnimated(i)) meshes[i]->Update(time);
  // Events fire only if the overlay position changed. Hits left behind by an early return are
  // cleared when CollectEvents next fills the mask.
  if (GetOverlayPosition() == overlayPreviousPosition) return;
  changed = true;
  if (foundA) FireEvents(animation, eventsHit, eventsFired);
  changed = true;
  if (foundB) FireEvents(queued, eventsHitNext, eventsFiredNext);
}

// A light form of Update: the overlay clock and its events move on, while the world matrix, the
// keys and the attachments are left alone.
void Z_ModelInstance::AdvanceTo(uint32_t time, bool force) {
  if (!model) return;
  overlayPreviousPosition = GetOverlayPosition();
  if (animation) OverlayStep(time, force);
  updateTime = time;
}

bool Z_ModelInstance::BonePose(uint32_t bone, Z_Matrix& out) const {
  if (!skeleton || bone >= skeleton->GetBoneCount()) return false;
  out = skeleton->GetBoneMatrix(bone);
  return true;
}

// Gives the place of an attachment in the parent's model space. A position below 0 takes the pose
// as it stands; otherwise the skeleton's current animation is sampled there, which PlaceAttachment
// needs for drops. An attachment without a usable bone starts from the identity.
void Z_ModelInstance::AttachmentTransformAt(bool subModel, uint32_t i, float position, Z_Matrix& out) const {
  const Z_AttachmentHead& h = subModel ? model->subModels[i].head : model->effects[i].head;
  Z_Matrix a = Identity();
  if (h.bone >= 0 && skeleton && skeleton->GetSkeleton() && uint32_t(h.bone) < skeleton->GetBoneCount()) {
    Z_Matrix pose;
    if (position < 0.0f) pose = skeleton->GetBoneMatrix(uint32_t(h.bone));
    else skeleton->GetBoneMatrixAt(uint32_t(h.bone), skeleton->GetAnimation(), position, pose);
    // Translation sits in row 3, so products apply from left to right: the bone's reference
    // rotation first, then its pose. The scale comes last, because the pose does not contain the
    // instance's scale.
    Z_Matrix ref(skeleton->GetSkeleton()->GetSecondRotation(uint32_t(h.bone)));
    Z_Matrix::Multiply(a, ref, pose);
    a.ScaleBy(scale);
  }
  if (subModel) {
    const Z_SubModelAttachment& rec = model->subModels[i];
    const Z_ModelInstance& sub = subModels[i];
    // A sub-model can hang by a bone of its own. The inverse of that bone's transform brings it to
    // the origin, and the parent's transform then carries it to the parent's bone, so the two meet
    // whatever pose the sub-model is in.
    Z_Matrix b = Identity();
    if (rec.subBone >= 0 && sub.skeleton && sub.skeleton->GetSkeleton() &&
        uint32_t(rec.subBone) < sub.skeleton->GetBoneCount()) {
      Z_Matrix ref(sub.skeleton->GetSkeleton()->GetSecondRotation(uint32_t(rec.subBone)));
      Z_Matrix::Multiply(b, ref, sub.skeleton->GetBoneMatrix(uint32_t(rec.subBone)));
      b.ScaleBy(sub.scale);
      b.Invert();
    }
    Z_Matrix::Multiply(out, b, a);
  } else {
    Z_Matrix local(h.offset, h.rotation);
    Z_Matrix::Multiply(out, local, a);
  }
}

void Z_ModelInstance::AttachmentTransform(bool subModel, uint32_t i, Z_Matrix& out) const {
  AttachmentTransformAt(subModel, i, -1.0f, out);
}

// Shown: attachment transform x world, blended with the stored transform on
// first showing; dropped by a key: frozen where the object was at the key's
// position.
void Z_ModelInstance::PlaceAttachment(bool subModel, uint32_t i, Z_Matrix& stored, uint8_t& shownBefore,
                                      uint8_t shown, float& keyTime, Z_Matrix& out) {
  if (shown) {
    Z_Matrix t;
    AttachmentTransform(subModel, i, t);
    Z_Matrix::Multiply(out, t, world);
    // After a drop ends, the object returns from `stored` to its bone as the skeleton's blend
    // weight rises; at 0.25 it is a quarter of the way. `stored` is not renewed until the weight
    // reaches 1, so each frame blends from the same start. Without a skeleton the weight is 1 and
    // there is no blend.
    const float w = skeleton ? skeleton->GetBlendWeight() : 1.0f;
    if (!shownBefore && w != 1.0f) Z_Matrix::Interpolate(stored, out, out, w);
    else shownBefore = 1;
    if (shownBefore) stored = out;
    return;
  }
  // Runs once per drop. `keyTime` goes back to -1 below, and from then on the stored matrix is
  // used as it is while the parent moves away.
  if (keyTime != -1.0f) {
    Z_Matrix t;
    AttachmentTransformAt(subModel, i, keyTime, t);
    const float now = GetOverlayPosition();
    // The skeleton's overlay clock follows the main clock, so when the
    // overlay did not move in this update the step was made by this frame's
    // UpdateAnimation: measure it from the main clock's previous position.
    const float from = now != overlayPreviousPosition ? overlayPreviousPosition : previousPosition;
    Z_Matrix w = world;
    // The world matrix changed during the step too, so its value at the key is taken between the
    // two. For a step from 0.2 to 0.6 with the key at 0.3, the fraction is 0.1 / 0.4 = 0.25. The
    // test keeps a step of no length from dividing by 0.
    if (now != from) Z_Matrix::Interpolate(previousWorld, world, w, (keyTime - from) / (now - from));
    Z_Matrix::Multiply(stored, t, w);
    keyTime = -1.0f;
  }
  out = stored;
}

void Z_ModelInstance::UpdateEffectAttachments(uint32_t time) {
  Z_EffectSystemBase* fx = context ? context->GetEffectSystem() : nullptr;
  for (uint32_t i = 0; i < effectCount; ++i) {
    // An effect exists only while its attachment is present and enabled. One that is lacking is
    // created and started here. A finished one is let go, which sets its id to 0, so it starts
    // anew at the next update if the attachment is still enabled.
    if (IsEffectPresent(i) && IsEffectAttachmentEnabled(i)) {
      if (!effectIds[i] && fx) {
        effectIds[i] = fx->CreateEffect(int32_t(model->effects[i].head.ref.entry), false);
        if (effectIds[i]) fx->StartEffect(effectIds[i], time);
      }
      if (!effectIds[i]) continue;
      if (fx->IsEffectFinished(effectIds[i])) {
        StopEffectAttachment(i);
        continue;
      }
      Z_Matrix t;
      PlaceAttachment(false, i, effectTransforms[i], effectShownBefore[i], effectShown[i], effectKeyTime[i], t);
      Z_Quaternion q;
      Z_Matrix::GetRotation(t, q);
      fx->SetEffectPlacement(effectIds[i], Z_Vector{t.m[3][0], t.m[3][1], t.m[3][2], 1.0f}, q);
    } else if (effectIds[i]) {
      // StopEffect goes first, so that StopEffectAttachment kills the effect only if it still runs
      // after that. The id is then passed to the render context.
      if (fx && fx->IsEffectRunning(effectIds[i])) fx->StopEffect(effectIds[i], time);
      StopEffectAttachment(i);
    }
  }
}

void Z_ModelInstance::UpdateSubModels(uint32_t time) {
  for (uint32_t i = 0; i < subModelCount; ++i) {
    // The placed transform becomes the sub-model's world matrix, so a tree of models is placed
    // from the top down. A hidden sub-model is not updated; its effects and those below it are
    // stopped, since nothing would move them any more.
    if (IsSubModelPresent(i) && IsSubModelVisible(i)) {
      Z_Matrix t;
      PlaceAttachment(true, i, subModelTransforms[i], subModelShownBefore[i], subModelShown[i], subModelKeyTime[i],
                      t);
      subModels[i].Update(time, t, false);
    } else {
      subModels[i].StopEffectAttachments(true);
    }
  }
}

// The step for display. The overlay position and the old world matrix are saved first, because
// PlaceAttachment needs both ends of the step. Then the overlay clock moves and the element clocks
// apply their keys; effects, sub-models and cloth come last, since the keys decide whether they
// are shown, dropped or coloured. Without an animation the attachments are not updated, and just
// the matrices, the shadow transform and the time change.
void Z_ModelInstance::Update(uint32_t time, const Z_Matrix& worldMatrix, bool force) {
  if (!model) return;
  changed = false;
  overlayPreviousPosition = GetOverlayPosition();
  previousWorld = world;
  world = worldMatrix;
  if (animation) {
    OverlayStep(time, force);
    for (int kind = 0; kind < kClockKinds; ++kind)
      for (uint32_t i = 0; i < clockCounts[kind]; ++i) {
        Z_AnimationTimeline& c = clocks[kind][i];
        if (!c.keyCount) continue;
        // Track 1 clocks are advanced like the others, but no key is applied for them here.
        c.Update(time, true);
        if (kind == kMeshClocks) ApplyMeshKey(i);
        else if (kind == kSubModelClocks) ApplySubModelKey(i);
        else if (kind == kEffectClocks) ApplyEffectKey(i);
        else if (kind == kClothClocks) ApplyClothKey(i);
      }
    if (instanceClockA.keyCount) {
      instanceClockA.Update(time, true);
      ApplyInstanceKeys(true);
    }
    if (instanceClockB.keyCount) {
      instanceClockB.Update(time, true);
      ApplyInstanceKeys(false);
    }
    UpdateEffectAttachments(time);
    UpdateSubModels(time);
    UpdateClothAttachments(time);
    UpdateMeshCloths();
  }
  ForwardShadowTransform();
  updateTime = time;
}

void Z_ModelInstance::PrefetchForRender() const {
  // The fields Render reads lead the instance.
  const char* from = reinterpret_cast<const char*>(this);
  // This is the address just past the mesh array and ends the range. A member that Render reads
  // has to be declared before that point to be covered. The loop steps by 64 bytes, the size of a
  // cache line on common processors.
  const char* to = reinterpret_cast<const char*>(&meshes[kMaxMeshes]);
  for (const char* p = from; p < to; p += 64) __builtin_prefetch(p);
}

// The three prefetch functions build on each other. PrefetchForRender asks for the instance, this
// one follows the pointers found there and asks for the sub-models, and PrefetchSubModelParts then
// does the same one level down. Each reads what the one before has requested, so time between the
// calls is what makes them pay.
void Z_ModelInstance::PrefetchRenderParts() const {
  for (uint32_t i = 0; i < meshCount && i < kMaxMeshes; ++i) {
    if (meshes[i]) meshes[i]->PrefetchForDraw();
    if (colorOverrides) {
      __builtin_prefetch(&colorOverrides[i].tint);
      __builtin_prefetch(&colorOverrides[i].packed);
    }
  }
  if (!subModelCount) return;
  __builtin_prefetch(subModelUserMask.Data());
  __builtin_prefetch(subModelAnimMask.Data());
  for (uint32_t i = 0; i < subModelCount; ++i) subModels[i].PrefetchForRender();
}

void Z_ModelInstance::PrefetchSubModelParts() const {
  for (uint32_t i = 0; i < subModelCount; ++i) subModels[i].PrefetchRenderParts();
}

void Z_ModelInstance::Render(uint32_t material) {
  if (!model) return;
  // A frame draws its models long after it updated them, so what the draw
  // reads beyond the instance (its meshes, colour overrides, shadow casters,
  // sub-model masks: separate allocations) has left the cache: ask for it
  // all at once rather than waiting on one miss after another.
  for (uint32_t i = 0; i < meshCount && i < kMaxMeshes; ++i) {
    if (meshes[i]) meshes[i]->PrefetchForDraw();
    if (colorOverrides) {
      __builtin_prefetch(&colorOverrides[i].tint);
      __builtin_prefetch(&colorOverrides[i].packed);
    }
  }
  for (uint32_t k = 0; k < shadowCasterCount && k < kMaxShadowCasters; ++k)
    if (shadowCasters[k].caster) __builtin_prefetch(shadowCasters[k].caster);
  if (subModelCount) {
    __builtin_prefetch(subModelUserMask.Data());
    __builtin_prefetch(subModelAnimMask.Data());
  }
  // `visible` governs the instance's own meshes and its shadow casters. Sub-models and cloths go
  // by their own masks and are drawn even when it is off.
  if (visible) MarkShadowCastersDrawn();
  // Scaled in a copy: attachments, Save and the next update use `world` without the scale.
  Z_Matrix m = world;
  m.ScaleBy(scale);
  if (visible) {
    for (uint32_t i = 0; i < meshCount; ++i) {
      Z_SkinnedMesh* mesh = meshes[i];
      if (!mesh || !mesh->GetMesh() || !IsMeshVisible(i)) continue;
      if (animation && !animation->IsMeshAnimated(i)) continue;
      if (mesh->GetMesh()->GetFlags() & kMeshHidden) continue;
      const Z_MeshColorOverride& o = colorOverrides[i];
      // A material from the caller comes before the instance's own override. With neither, Draw
      // gets a null material.
      uint32_t use = material;
      if (!use && overrideMaterial && g_resources)
        use = g_resources->PrepareDrawMaterial(overrideMaterial, textures, textureParams, stageScrollU, stageScrollV, o);
      const Z_Color a = o.packed, b = o.tint;
      // Multiplies two bytes as fractions of 255 without a division. Adding 255 first makes white
      // neutral: 255 * 255 + 255 = 65280, which shifted by 8 is 255. In the same way 128 with 255
      // gives 128, and 0 stays 0.
      auto ch = [](uint32_t x, uint32_t y) { return (x * y + 255u) >> 8; };
      const uint32_t tint = (ch(a.Alpha(), b.Alpha()) << 24) | (ch(a.Red(), b.Red()) << 16) |
                            (ch(a.Green(), b.Green()) << 8) | ch(a.Blue(), b.Blue());
      mesh->Draw(m, use && g_resources ? g_resources->ResolveMaterial(use) : nullptr, fade, tint,
                 meshDrawFlags[i] != 0);
    }
  }
  for (uint32_t i = 0; i < subModelCount; ++i)
    if (IsSubModelPresent(i) && IsSubModelVisible(i)) subModels[i].Render(material);
  // Cloth particles are in world space; they queue and draw after the models.
  for (uint32_t i = 0; i < clothCount; ++i)
    if (cloths[i] && IsClothPresent(i) && IsClothAttachmentEnabled(i)) Z_ClothSystem::QueueForDrawing(cloths[i]);
}

void Z_ModelInstance::GetRootMotion(Z_Vector& offset, Z_Quaternion& rotation, bool scaled) const {
  // Gives the movement of the last main step, not a sum over steps. The animation step does not
  // move `world` by it, so the same value comes back until the next step.
  offset = rootOffset;
  rotation = rootRotation;
  if (scaled) offset.x *= scale.x, offset.y *= scale.y, offset.z *= scale.z;
}

void Z_ModelInstance::GetOverlayRootMotion(Z_Vector& offset, Z_Quaternion& rotation, bool scaled) const {
  offset = rootOffset2;
  rotation = rootRotation2;
  if (scaled) offset.x *= scale.x, offset.y *= scale.y, offset.z *= scale.z;
}

// ---------------------------------------------------------------- bones

uint32_t Z_ModelInstance::GetBoneCount() const {
  // 0 without a loaded skeleton, which is why the bone queries below can test the index alone
  // before they use `skeleton`.
  return skeleton && skeleton->GetSkeleton() ? skeleton->GetSkeleton()->GetBoneCount() : 0;
}

int32_t Z_ModelInstance::FindBoneByFlags(uint32_t mask) const {
  // All bits of the mask must be set, and the lowest such bone wins. A mask of 0 gives bone 0 if
  // there is one.
  for (uint32_t i = 0; i < GetBoneCount(); ++i)
    if ((skeleton->GetSkeleton()->GetBone(i).flags & mask) == mask) return int32_t(i);
  return -1;
}

uint32_t Z_ModelInstance::GetBoneFlags(uint32_t i) const {
  return i < GetBoneCount() ? skeleton->GetSkeleton()->GetBone(i).flags : 0;
}

Z_Vector Z_ModelInstance::GetBoneReferencePosition(uint32_t i, bool scaled) const {
  Z_Vector v{0, 0, 0, 1};
  if (i >= GetBoneCount()) return v;
  const Z_Vector& r = skeleton->GetSkeleton()->GetSecondTranslation(i);
  v.x = r.x, v.y = r.y, v.z = r.z;
  if (scaled) v.x *= scale.x, v.y *= scale.y, v.z *= scale.z;
  return v;
}

Z_Quaternion Z_ModelInstance::GetBoneReferenceRotation(uint32_t i) const {
  return i < GetBoneCount() ? skeleton->GetSkeleton()->GetSecondRotation(i) : Z_Quaternion{};
}

Z_Vector Z_ModelInstance::GetBonePosition(uint32_t i, bool scaled) const {
  Z_Matrix m;
  if (!BonePose(i, m)) return Z_Vector{0, 0, 0, 1};
  // Row 3 of the matrix holds the translation. The result is in the model's own space, without
  // `world`, and an unknown bone gives the origin.
  Z_Vector v{m.m[3][0], m.m[3][1], m.m[3][2], 1.0f};
  if (scaled) v.x *= scale.x, v.y *= scale.y, v.z *= scale.z;
  return v;
}

Z_Quaternion Z_ModelInstance::GetBoneRotation(uint32_t i) const {
  Z_Matrix m;
  Z_Quaternion q;
  if (BonePose(i, m)) Z_Matrix::GetRotation(m, q);
  return q;
}

Z_Matrix Z_ModelInstance::GetBoneMatrix(uint32_t i, bool scaled) const {
  Z_Matrix m;
  if (!BonePose(i, m)) return Identity();
  if (scaled) m.ScaleBy(scale);
  return m;
}

void Z_ModelInstance::SetBoneCallback(BoneCallback callback, void* userData) {
  if (skeleton) skeleton->SetBoneCallback(callback, userData);
}

// Points of kind 1 ride on a bone: the stored box is moved by the bone's position and, if the
// point's `flags` are not 0, turned with its rotation as well. Other points stay where the
// definition puts them. The bone position is taken unscaled because the finished box is scaled as
// a whole at the end; scaling both would apply the factor twice.
bool Z_ModelInstance::GetAttachmentPoint(uint32_t set, uint32_t point, Z_OrientedBox& box, bool scaled,
                                         bool fast) const {
  if (!model) return false;
  const Z_AttachmentPoint* p = model->attachmentPoints.Get(set, point);
  if (!p) return false;
  box.halfExtents = p->halfExtents;
  box.centre = p->centre;
  box.orientation = p->orientation;
  if (p->kind == 1 && p->bone != -1) {
    Z_Matrix m;
    const Z_Vector pos = GetBonePosition(uint32_t(p->bone), false);
    if (p->flags) m = Z_Matrix(pos, GetBoneRotation(uint32_t(p->bone)));
    else m = Z_Matrix(pos);
    if (fast) box.TransformFast(m);
    else box.Transform(m);
  }
  if (scaled) box.Scale(scale);
  return true;
}

int32_t Z_ModelInstance::FindAttachmentPointByFlags(uint32_t flags) const {
  if (!model) return -1;
  // Just set 0 is searched, and the lowest point that has all the bits asked for wins.
  const uint32_t n = model->attachmentPoints.GetPointCount(0);
  for (uint32_t i = 0; i < n; ++i)
    if ((model->attachmentPoints.Get(0, i)->flags & flags) == flags) return int32_t(i);
  return -1;
}

bool Z_ModelInstance::GetMeshOrientedBox(uint32_t mesh, Z_OrientedBox& box) const {
  if (mesh >= meshCount || !meshes[mesh] || !meshes[mesh]->GetMesh()) return false;
  // The box follows the mesh's own axes, so its orientation is the default one. Bounds of -1 and 3
  // on an axis give a centre of 1 and a half extent of 2.
  Z_Vector lo{0, 0, 0, 1}, hi{0, 0, 0, 1};
  meshes[mesh]->GetMesh()->GetBounds(lo, hi);
  box.centre = Z_Vector{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f, 1.0f};
  box.halfExtents = Z_Vector{(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f, 1.0f};
  box.orientation = Z_Quaternion{};
  return true;
}

bool Z_ModelInstance::GetAnimationProperty(int32_t key, Z_AnimationProperty& out) const {
  // The animation holds indexes into the definition's shared property list, and the first entry
  // with the key wins. On a miss `out` is filled as well, with key -1 and value 0, so it never
  // keeps an older result.
  if (model && animation)
    for (uint32_t p : animation->properties)
      if (model->properties[p].key == key) {
        out = model->properties[p];
        return true;
      }
  out.key = -1;
  out.value = 0;
  return false;
}

void Z_ModelInstance::GetCurrentRootTranslation(Z_Vector& v, bool scaled) const {
  v = Z_Vector{0, 0, 0, 1};
  if (!skeleton || !skeleton->GetSkeleton()) return;
  // Asks the skeleton which animation it runs, not `animationSet`. If it runs none, the result
  // stays at zero.
  const int32_t a = skeleton->GetAnimation();
  if (const Z_SkeletonAnimation* sa = a >= 0 ? skeleton->GetSkeleton()->GetAnimation(uint32_t(a)) : nullptr)
    sa->GetRootDelta(0, v);
  if (scaled) v.x *= scale.x, v.y *= scale.y, v.z *= scale.z;
}

// The set and variant need not be the ones playing, so a caller can ask before it starts an
// animation. `v` is zero when the skeleton, the set, the variant or its skeletal part does not
// exist.
void Z_ModelInstance::GetRootTranslation(int32_t set, int32_t variant, Z_Vector& v, bool scaled) const {
  v = Z_Vector{0, 0, 0, 1};
  if (!model || !skeleton || !skeleton->GetSkeleton() || set < 0 || variant < 0) return;
  const Z_AnimationSet* s = model->GetAnimationSet(uint32_t(set));
  const Z_Animation* a = s ? s->GetAnimation(uint32_t(variant)) : nullptr;
  if (!a || a->skeletalAnimation < 0) return;
  if (const Z_SkeletonAnimation* sa = skeleton->GetSkeleton()->GetAnimation(uint32_t(a->skeletalAnimation)))
    sa->GetRootDelta(0, v);
  if (scaled) v.x *= scale.x, v.y *= scale.y, v.z *= scale.z;
}

// The exact comparison just saves work when the same scale is set again; Apply passes `force` to
// have it handed on regardless. Cloths and colliders take a single number, the z scale, while
// sub-models get the whole vector.
void Z_ModelInstance::SetScale(const Z_Vector& s, bool force) {
  if (!force && s.x == scale.x && s.y == scale.y && s.z == scale.z && s.w == scale.w) return;
  scale = s;
  ForwardShadowTransform();
  for (MeshClothAttachment::Link* link : meshClothLinks)
    if (link) MeshClothAttachment::SetScale(link, s.z);
  for (uint32_t i = 0; i < colliderCount; ++i)
    if (colliders[i].collider) colliders[i].collider->SetScale(s.z);
  for (uint32_t i = 0; i < subModelCount; ++i) subModels[i].SetScale(s, false);
  ForEachCloth([&](Z_Cloth& cl) { cl.SetScale(s.z); });
}

// ---------------------------------------------------------------- saving

bool Z_ModelInstance::Save(Z_ByteWriter& w) const {
  // The order and widths here are the stored format and must match Read: version, seven flag
  // bytes, position and times, set and variant, speed, the state of the main clock, three user
  // masks, then rotation, translation and scale. The animation masks are not stored, because Apply
  // plays the animation again and that copies them from the definition.
  w.WriteU32(kSavedVersion);
  for (bool f : {blendEnabled, autoChain, useGameRandom, eventsEnabled, meshSkinFlag, visible, hold})
    w.WriteU8(f ? 1 : 0);
  w.WriteF32(previousPosition);
  w.WriteU32(animationTime);
  w.WriteU32(updateTime);
  w.WriteI32(animationSet);
  w.WriteI32(animationVariant);
  w.WriteF32(speed);
  w.WriteF32(GetAnimationPosition());
  w.WriteU8(IsAnimationPlaying() ? 1 : 0);
  w.WriteU8(IsAnimationPaused() ? 1 : 0);
  subModelUserMask.Save(w);
  effectUserMask.Save(w);
  clothUserMask.Save(w);
  Z_Quaternion q;
  Z_Matrix::GetRotation(world, q);
  // A quaternion taken back out of a matrix may differ in its last bits from the one that made it.
  // While the world matrix is still exactly the one Apply built, the loaded rotation is written
  // instead, so that loading and saving again does not make it drift.
  if (hasLoadedRotation_ && std::memcmp(&loadedWorld_, &world, sizeof world) == 0)
    q = Z_Quaternion{loadedRotation_[0], loadedRotation_[1], loadedRotation_[2], loadedRotation_[3]};
  for (float f : {q.w, q.x, q.y, q.z}) w.WriteF32(f);
  for (float f : {world.m[3][0], world.m[3][1], world.m[3][2], 1.0f}) w.WriteF32(f);
  for (float f : {scale.x, scale.y, scale.z, scale.w}) w.WriteF32(f);
  return true;
}

bool Z_ModelInstance::Read(Z_ByteReader& r, Saved& out) {
  uint32_t version = 0;
  if (!r.ReadU32(version) || version == 0 || version > kSavedVersion) return false;
  for (auto& f : out.flags)
    if (!r.ReadU8(f)) return false;
  if (!r.ReadF32(out.previousPosition) || !r.ReadU32(out.animationTime)) return false;
  // Version 1 has no update time. The flag tells Apply to keep the instance's present one.
  out.hasUpdateTime = version >= 2;
  if (out.hasUpdateTime && !r.ReadU32(out.updateTime)) return false;
  if (!r.ReadI32(out.set) || !r.ReadI32(out.variant) || !r.ReadF32(out.speed) || !r.ReadF32(out.position) ||
      !r.ReadU8(out.playing) || !r.ReadU8(out.paused))
    return false;
  for (Z_BitArray& mask : out.masks)
    if (!mask.Load(r)) return false;
  for (float* arr : {out.rotation, out.translation, out.scale})
    for (int k = 0; k < 4; ++k)
      if (!r.ReadF32(arr[k])) return false;
  return true;
}

bool Z_ModelInstance::Load(Z_ByteReader& r) {
  Saved saved;
  // Read fills a local, so a short or refused save leaves the instance as it was.
  if (!Read(r, saved)) return false;
  Apply(saved);
  return true;
}

// Puts a saved state onto an instance that is already built. Plain members, masks and placement
// come first; then the animation is played by force, moved to the saved position and posed once,
// and last its clocks are restarted, paused or stopped. Without a model just the first part is
// done.
void Z_ModelInstance::Apply(const Saved& saved) {
  const uint8_t* flags = saved.flags;
  const float prev = saved.previousPosition, savedSpeed = saved.speed, position = saved.position;
  const int32_t set = saved.set, variant = saved.variant;
  const uint8_t playing = saved.playing, paused = saved.paused;
  const Z_BitArray* masks = saved.masks;
  const float *rot = saved.rotation, *tr = saved.translation, *sc = saved.scale;
  Z_BitArray* own[3] = {&subModelUserMask, &effectUserMask, &clothUserMask};
  const uint32_t counts[3] = {subModelCount, effectCount, clothCount};
  // Everything read: now apply.
  blendEnabled = flags[0];
  autoChain = flags[1];
  useGameRandom = flags[2];
  eventsEnabled = flags[3];
  meshSkinFlag = flags[4];
  visible = flags[5];
  const bool savedHold = flags[6];
  previousPosition = prev;
  animationTime = saved.animationTime;
  if (saved.hasUpdateTime) updateTime = saved.updateTime;
  speed = savedSpeed;
  for (int k = 0; k < 3; ++k) {
    own[k]->Resize(counts[k], true);
    // The present instance decides the number of bits. Saved bits beyond it are dropped, and where
    // the save has fewer, the bits past its end are not written from it.
    for (uint32_t i = 0; i < counts[k] && i < masks[k].BitCount(); ++i) own[k]->Set(i, masks[k].Test(i));
  }
  world = Z_Matrix(Z_Vector{tr[0], tr[1], tr[2], 1.0f}, Z_Quaternion{rot[0], rot[1], rot[2], rot[3]});
  loadedWorld_ = world;
  for (int k = 0; k < 4; ++k) loadedRotation_[k] = rot[k];
  // From now on Save may compare `world` with the matrix kept above and reuse the stored rotation.
  hasLoadedRotation_ = true;
  SetScale(Z_Vector{sc[0], sc[1], sc[2], sc[3]}, true);
  if (!model) return;
  SetAnimationSpeed(savedSpeed, false);
  // `force` makes the switch happen even if the same variant already plays. `skipKeepers` leaves
  // out the sub-models that keep their own animation.
  if (set >= 0 && variant >= 0) PlayAnimation(set, variant, animationTime, false, savedHold, true, true);
  // Set again because PlayAnimation is not called when the save names no set or variant.
  hold = savedHold;
  SetAnimationPosition(position, true, false);
  // Blending would mix the loaded pose with what the skeleton showed before, so it is off for this
  // one update. Putting it back also hands the loaded flag to the skeleton, which the plain
  // assignment above did not do.
  const bool keepBlend = blendEnabled;
  SetBlendEnabled(false);
  UpdateAnimation(animationTime, false, false, -1, false);
  SetBlendEnabled(keepBlend);
  if (playing) {
    // The clocks go on from the later of the last update and the last
    // advance: a model only ever updated (the simulation's) has no advance
    // time, and its clocks restarted at 0 would step the whole game time at
    // its next update (a wrap and events the saved battle never had).
    RestartAnimation(animationTime > updateTime ? animationTime : updateTime, true);
    if (paused) PauseAnimation(true);
  } else {
    StopAnimation(true);
  }
  // Set once more after the clocks were restarted or stopped, so that the saved position is what
  // they end with.
  SetAnimationPosition(position, true, false);
  // The update above steps from the stored position: the next step must
  // start where the saved one would have.
  previousPosition = prev;
}
