/*
 * Plays a shared mesh for one model instance, writing the vertex components that change into its
 * own dynamic buffers. A draw picks a buffer for each component, then a refill copies key or
 * static values out to the vertices, copies the overrides and, if a skeleton applies, skins the
 * positions. Keyed positions that need skinning pass through an array in the mesh cache, which
 * other instances can overwrite, so fill and skinning must run back to back. The buffers stay
 * locked across both passes and are unlocked together at the end. Freezing runs the same passes
 * once and then stops further pose writes.
 */
#include "render/Z_SkinnedMesh.h"

#include <algorithm>
#include <cstring>

#include "foundation/Z_Color.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Vector.h"
#include "render/Z_Mesh.h"
#include "render/Z_MeshCache.h"
#include "render/Z_MeshDrawTarget.h"
#include "render/Z_SkeletonInstance.h"
#include "render/Z_SkinWeights.h"
#include "render/Z_SkinWeightsRef.h"
#include "render/Z_VertexFormat.h"

namespace {

constexpr uint32_t kFvfPosition = 0x2, kFvfNormal = 0x10, kFvfDiffuse = 0x40, kFvfSpecular = 0x80;

// Per-key and interpolation bits of a mesh animation, by slot.
uint32_t KeyBit(int slot) {
  static const uint32_t bits[4] = {Z_Mesh::kKeyPositions, Z_Mesh::kKeyNormals, Z_Mesh::kKeyDiffuse,
                                   Z_Mesh::kKeySpecular};
  // Slots from 4 up are the texture coordinate sets, which all share one flag.
  return slot < 4 ? bits[slot] : Z_Mesh::kKeySets;
}
uint32_t InterpolationBit(int slot) {
  // The shared bit of the texture coordinate sets, 0x800, lies between those of diffuse and
  // specular, so these bits cannot be computed by shifting with the slot.
  static const uint32_t bits[4] = {0x100, 0x200, 0x400, 0x1000};
  return slot < 4 ? bits[slot] : 0x800;
}

float Clamp01(float f) { return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f); }

}  // namespace

Z_SkinnedMesh::Z_SkinnedMesh() {
  Reset();
  initialised_ = 0;
}

Z_SkinnedMesh::~Z_SkinnedMesh() { Release(); }

// Only forgets pointers and buffer handles; it frees nothing. An initialised instance must go
// through Release, which returns the resources before calling this.
void Z_SkinnedMesh::Reset() {
  cache_ = nullptr;
  mesh_ = nullptr;
  currentAnimation_ = 0;
  for (Z_AnimationTimeline* t : {&phase_, &key_}) {
    t->Reset();
    t->SetSpeed(1.0f);
  }
  diffuseOverride_.clear();
  specularOverride_.clear();
  for (auto& s : setOverride_) s.clear();
  std::memset(setOverrideOn_, 0, sizeof setOverrideOn_);
  diffuseOverrideOn_ = specularOverrideOn_ = 0;
  poseFrozen_ = 0;
  skinningEnabled_ = 1;
  initialised_ = 0;
  skeleton_ = nullptr;
  weights_ = nullptr;
  std::memset(buffers_, 0, sizeof buffers_);
  std::memset(locked_, 0, sizeof locked_);
  std::memset(scratch_, 0, sizeof scratch_);
}

bool Z_SkinnedMesh::Init(const std::u16string& path, Z_MeshCache* cache) {
  if (initialised_) Release();
  return Attach(cache ? cache->Acquire(path) : nullptr, cache);
}

bool Z_SkinnedMesh::InitFromArchive(uint32_t entry, Z_MeshCache* cache, Z_Archive* archive) {
  if (initialised_) Release();
  return Attach(cache ? cache->AcquireByIndex(archive, entry) : nullptr, cache);
}

// A null mesh, from a missing cache or a failed acquire, ends in the reset state. Otherwise cache_
// and mesh_ must be set before the rest, because CurrentRecord, Format and CreateBuffer read them.
bool Z_SkinnedMesh::Attach(Z_Mesh* mesh, Z_MeshCache* cache) {
  if (!mesh) {
    Reset();
    return false;
  }
  cache_ = cache;
  mesh_ = mesh;
  if (const Z_MeshAnimation* a = CurrentRecord())
    for (Z_AnimationTimeline* t : {&phase_, &key_}) t->Init(a->keyCount, a->duration, a->keyTimes.data());
  // Own buffers for the components the format has and the mesh does not share.
  const uint32_t fvf = Format();
  // One bit per slot marks the components whose buffer the mesh itself provides. With a mask of
  // 0x1 the positions come from the mesh and get no buffer here, while normals get one if the
  // format has them.
  const uint32_t shared = mesh->GetBufferMask();
  auto missing = [&](int slot) { return !(shared & (1u << slot)); };
  if (missing(kPositions)) buffers_[kPositions] = CreateBuffer(kPositions);
  if ((fvf & kFvfNormal) && missing(kNormals)) buffers_[kNormals] = CreateBuffer(kNormals);
  if ((fvf & kFvfDiffuse) && missing(kDiffuse)) buffers_[kDiffuse] = CreateBuffer(kDiffuse);
  if ((fvf & kFvfSpecular) && missing(kSpecular)) buffers_[kSpecular] = CreateBuffer(kSpecular);
  for (uint32_t i = 0; i < 8; ++i)
    if (SetDimension(i) && missing(kSet0 + int(i))) buffers_[kSet0 + i] = CreateBuffer(kSet0 + int(i));
  initialised_ = 1;
  return true;
}

// The order matters: locked buffers are unlocked before they are deleted, and both steps reach the
// draw target through cache_, which Reset clears at the end.
void Z_SkinnedMesh::Release() {
  UnlockAll();
  if (Z_MeshDrawTarget* target = Target())
    for (uint32_t& b : buffers_)
      if (b) target->DeleteVertexBuffer(b);
  if (cache_ && mesh_) cache_->Release(mesh_);
  Reset();
}

Z_MeshDrawTarget* Z_SkinnedMesh::Target() const { return cache_ ? cache_->GetDrawTarget() : nullptr; }

uint32_t Z_SkinnedMesh::Format() const { return cache_ ? cache_->GetFormat() : 0; }

uint32_t Z_SkinnedMesh::SetDimension(uint32_t set) const { return Z_Mesh::FormatSetDimension(Format(), set); }

// Each component has a buffer of its own with one tightly packed element per mesh vertex. A return
// of 0 means no buffer, and the filling code then skips the slot.
uint32_t Z_SkinnedMesh::CreateBuffer(int slot) {
  Z_MeshDrawTarget* target = Target();
  if (!target || !mesh_) return 0;
  uint32_t fvf = 0, stride = 0;
  switch (slot) {
    case kPositions: fvf = kFvfPosition, stride = 12; break;
    case kNormals: fvf = kFvfNormal, stride = 12; break;
    case kDiffuse: fvf = kFvfDiffuse, stride = 4; break;
    case kSpecular: fvf = kFvfSpecular, stride = 4; break;
    default: {
      const Z_VertexFormat vf(Format());
      fvf = vf.GetTexCoordFormat(slot - kSet0);
      stride = uint32_t(vf.GetTexCoordSize(slot - kSet0));
    }
  }
  return target->CreateDynamicVertexBuffer(fvf, stride, mesh_->GetVertexCount(), true);
}

const Z_MeshAnimation* Z_SkinnedMesh::CurrentRecord() const {
  return mesh_ ? mesh_->GetAnimation(currentAnimation_) : nullptr;
}

// ---- animation ----

void Z_SkinnedMesh::SetAnimation(uint32_t animation, uint32_t time, float position, bool reset) {
  // Asking for the current animation changes nothing, not even the position; an unknown index also
  // leaves the old animation running.
  if (!mesh_ || animation == currentAnimation_) return;
  const Z_MeshAnimation* a = mesh_->GetAnimation(animation);
  if (!a) return;
  float p = position;
  // An animation with this flag takes over the phase that the running one would have at the given
  // time, so both position and reset are ignored. Without it, reset forces 0 and otherwise the
  // caller's position is used.
  if (a->flag) {
    int32_t wraps = 0;
    p = phase_.PredictPosition(time, wraps);  // keep the running phase
  } else if (reset) {
    p = 0.0f;
  }
  currentAnimation_ = animation;
  for (Z_AnimationTimeline* t : {&phase_, &key_}) {
    t->Init(a->keyCount, a->duration, a->keyTimes.data());
    if (t->position != p) t->SetPosition(p);
  }
}

void Z_SkinnedMesh::StartTimelines(uint32_t time, bool looping) {
  phase_.Start(time, looping);
  key_.Start(time, looping);
}

void Z_SkinnedMesh::RequestStop() {
  for (Z_AnimationTimeline* t : {&phase_, &key_})
    if (t->playing) t->SetHeld(true);
}

// Moves only key_, from which the fills take their keys and fraction. phase_, which SetAnimation
// uses to carry the phase over, moves in AdvanceTimelines.
void Z_SkinnedMesh::Update(uint32_t time) { key_.Update(time, true); }

void Z_SkinnedMesh::AdvanceTimelines(uint32_t time) {
  phase_.Update(time, true);
  key_.Update(time, true);
}

// Both pointers are borrowed and must stay valid while bound. Release drops them, so a binding has
// to be made again after the mesh is replaced.
void Z_SkinnedMesh::BindSkeleton(const Z_SkeletonInstance* skeleton, const Z_SkinWeightsRef* weights, bool enabled) {
  skeleton_ = skeleton;
  weights_ = weights;
  skinningEnabled_ = enabled && skeleton && weights;
}

// A frozen pose is excluded because its buffer already holds skinned positions. FreezePose can
// still use this test, since it sets the flag only after skinning.
bool Z_SkinnedMesh::SkinningApplies() const {
  return mesh_ && (mesh_->GetFlags() & Z_Mesh::kSkinned) && skeleton_ && weights_ && weights_->Get() &&
         skinningEnabled_ && !poseFrozen_;
}

// ---- overrides ----

void Z_SkinnedMesh::EnableDiffuseOverride() {
  // The array is made once, filled with zeros, and has no effect until SetDiffuseOverrideOn
  // switches it on. Later calls keep its contents.
  if (!mesh_ || !diffuseOverride_.empty() || !(Format() & kFvfDiffuse)) return;
  diffuseOverride_.assign(mesh_->GetVertexCount(), 0);
  // If the mesh shares its diffuse buffer, Attach made none here, but the override needs a private
  // one to be copied into.
  if (!buffers_[kDiffuse]) buffers_[kDiffuse] = CreateBuffer(kDiffuse);
}

void Z_SkinnedMesh::EnableSpecularOverride() {
  if (!mesh_ || !specularOverride_.empty() || !(Format() & kFvfSpecular)) return;
  specularOverride_.assign(mesh_->GetVertexCount(), 0);
  if (!buffers_[kSpecular]) buffers_[kSpecular] = CreateBuffer(kSpecular);
}

void Z_SkinnedMesh::EnableTexCoordOverride(uint32_t set) {
  if (!mesh_ || set >= 8 || !setOverride_[set].empty() || !SetDimension(set)) return;
  // Sized by the format's dimension, not the mesh's: 100 vertices with a two-component set take
  // 200 floats.
  setOverride_[set].assign(uint64_t(mesh_->GetVertexCount()) * SetDimension(set), 0.0f);
  if (!buffers_[kSet0 + set]) buffers_[kSet0 + set] = CreateBuffer(kSet0 + int(set));
}

bool Z_SkinnedMesh::SetDiffuseOverrideOn(bool on) {
  // Switching on without an array is ignored, so the enabling call must come first. The returned
  // value is the state before the call in either case.
  const bool previous = diffuseOverrideOn_ != 0;
  if (!diffuseOverride_.empty()) diffuseOverrideOn_ = on;
  return previous;
}

bool Z_SkinnedMesh::SetSpecularOverrideOn(bool on) {
  const bool previous = specularOverrideOn_ != 0;
  if (!specularOverride_.empty()) specularOverrideOn_ = on;
  return previous;
}

bool Z_SkinnedMesh::SetTexCoordOverrideOn(uint32_t set, bool on) {
  if (set >= 8) return false;
  const bool previous = setOverrideOn_[set] != 0;
  if (!setOverride_[set].empty()) setOverrideOn_[set] = on;
  return previous;
}

// ---- filling ----

void* Z_SkinnedMesh::LockSlot(int slot) {
  // A slot is locked once per fill and the pointer reused. Skinning asks for the positions again
  // after the fill, and a second discarding lock could lose what was just written.
  if (locked_[slot]) return locked_[slot];
  Z_MeshDrawTarget* target = Target();
  if (!target || !buffers_[slot]) return nullptr;
  locked_[slot] = target->LockVertexBuffer(buffers_[slot], kLockDiscard);
  return locked_[slot];
}

void Z_SkinnedMesh::UnlockAll() {
  Z_MeshDrawTarget* target = Target();
  for (int s = 0; s < kSlotCount; ++s) {
    if (locked_[s] && target) target->UnlockVertexBuffer(buffers_[s]);
    locked_[s] = nullptr;
  }
}

void Z_SkinnedMesh::FillStream(int slot) {
  const Z_MeshAnimation* a = CurrentRecord();
  const uint32_t n = mesh_->GetValueCount(slot);
  if (!a || n == 0) return;
  // Values below c come from the animation and the rest from the mesh. With 100 values and a count
  // of 60, values 0 to 59 are keyed and 60 to 99 are static.
  const uint32_t c = std::min(a->counts[slot], n);
  const bool perKey = (a->flags & KeyBit(slot)) != 0;
  const bool interpolate = perKey && (a->flags & InterpolationBit(slot));
  // Keyed positions that will be skinned go to the cache's array instead of the buffer, so the
  // positions are not locked here and dest stays null.
  const bool toScratch = slot == kPositions && perKey && SkinningApplies();
  uint8_t* dest = nullptr;
  if (toScratch) {
    scratch_[kPositions] = 1;
  } else {
    dest = static_cast<uint8_t*>(LockSlot(slot));
    if (!dest) return;  // a failed lock skips the component for this frame
  }
  const uint32_t set = slot >= kSet0 ? uint32_t(slot - kSet0) : 0;
  const uint32_t meshDim = slot >= kSet0 ? mesh_->GetSetDimension(set) : 0;
  const uint32_t formatDim = slot >= kSet0 ? SetDimension(set) : 0;
  const uint32_t stride = slot <= kNormals ? 12 : slot <= kSpecular ? 4 : 4 * formatDim;
  const float f = key_.keyFraction;
  uint32_t count0 = 0, count1 = 0;
  const void* d0 = mesh_->GetStreamData(currentAnimation_, key_.currentKey, slot, count0);
  const void* d1 = mesh_->GetStreamData(currentAnimation_, key_.nextKey, slot, count1);
  uint32_t ownCount = 0;
  // Index -1 stands for the mesh's own values, used where the animation supplies none.
  const void* own = mesh_->GetStreamData(uint32_t(-1), 0, slot, ownCount);
  const auto& counts = mesh_->GetScatterCounts(slot);
  const auto& list = mesh_->GetScatterList(slot);
  const bool skinned = slot == kPositions && SkinningApplies();

  // Room for the largest element, four floats of a texture coordinate.
  uint8_t value[16];
  uint64_t at = 0;
  // v counts distinct values, not vertices. counts[v] tells how many vertices share a value, and
  // list holds their indices back to back. With counts 2, 1 and list 0, 3, 1, value 0 goes to
  // vertices 0 and 3 and value 1 to vertex 1. Each path that skips a value must still add its
  // spread to at, or all later values land on wrong vertices.
  for (uint32_t v = 0; v < n; ++v) {
    const uint32_t spread = counts[v];
    const bool keyed = v < c && v < count0;
    if (!keyed && slot == kPositions && (toScratch || skinned)) {
      at += spread;  // the skinning pass writes these
      continue;
    }
    const void* src0 = keyed ? d0 : own;
    // Where the next key has no such value, both ends are the same and interpolation returns the
    // current key's value.
    const void* src1 = keyed && v < count1 ? d1 : src0;
    if (!keyed && v >= ownCount) {
      at += spread;
      continue;
    }
    uint32_t bytes = stride;
    if (slot <= kNormals) {
      const Z_Vector& p0 = static_cast<const Z_Vector*>(src0)[v];
      Z_Vector out = p0;
      if (keyed && interpolate) VectorLerpClamped(p0, static_cast<const Z_Vector*>(src1)[v], out, f);
      if (toScratch) {
        for (uint32_t k = 0; k < spread; ++k) cache_->positions[list[at + k]] = Z_Vector{out.x, out.y, out.z, 1.0f};
        at += spread;
        continue;
      }
      std::memcpy(value, &out.x, 12);
    } else if (slot <= kSpecular) {
      Z_Color colour(static_cast<const uint32_t*>(src0)[v]);
      if (keyed && interpolate) {
        Z_Color out;
        // Colours are blended with the fraction held to 0 to 1, as positions are in
        // VectorLerpClamped; texture coordinates below use it as it is.
        Z_Color::Lerp(colour, Z_Color(static_cast<const uint32_t*>(src1)[v]), out, Clamp01(f));
        colour = out;
      }
      std::memcpy(value, &colour.argb, 4);
    } else {
      const float* s0 = static_cast<const float*>(src0) + uint64_t(v) * meshDim;
      const float* s1 = static_cast<const float*>(src1) + uint64_t(v) * meshDim;
      float floats[4] = {};
      // A set narrower in the mesh than in the format leaves the rest 0.
      for (uint32_t j = 0; j < meshDim && j < formatDim; ++j)
        floats[j] = keyed && interpolate ? s0[j] + f * (s1[j] - s0[j]) : s0[j];
      std::memcpy(value, floats, 4 * formatDim);
      bytes = 4 * formatDim;
    }
    for (uint32_t k = 0; k < spread; ++k) std::memcpy(dest + uint64_t(list[at + k]) * stride, value, bytes);
    at += spread;
  }
}

void Z_SkinnedMesh::CopyOverrides() {
  const uint32_t vc = mesh_->GetVertexCount();
  if (diffuseOverrideOn_)
    if (void* p = LockSlot(kDiffuse)) std::memcpy(p, diffuseOverride_.data(), uint64_t(vc) * 4);
  if (specularOverrideOn_)
    if (void* p = LockSlot(kSpecular)) std::memcpy(p, specularOverride_.data(), uint64_t(vc) * 4);
  for (uint32_t i = 0; i < 8; ++i)
    if (setOverrideOn_[i])
      if (void* p = LockSlot(kSet0 + int(i)))
        // The array and the buffer are both sized by the format's dimension.
        std::memcpy(p, setOverride_[i].data(), setOverride_[i].size() * sizeof(float));
}

void Z_SkinnedMesh::FillStreams() {
  FillStreamsLocked();
  UnlockAll();
}

// The fill of Draw and FreezePose: the locks stay until the skinning pass
// has written the positions.
void Z_SkinnedMesh::FillStreamsLocked() {
  if (!mesh_) return;
  // The flags describe this fill alone. Skin reads them to tell whether keyed positions are
  // waiting in the cache's array.
  std::memset(scratch_, 0, sizeof scratch_);
  const uint32_t fvf = Format();
  const uint32_t shared = mesh_->GetBufferMask();
  auto serves = [&](int slot) { return buffers_[slot] && !(shared & (1u << slot)); };
  // A frozen pose, or a mesh without kRewritten, keeps what its buffers already hold.
  if (!poseFrozen_ && (mesh_->GetFlags() & Z_Mesh::kRewritten)) {
    if (serves(kPositions)) FillStream(kPositions);
    if ((fvf & kFvfNormal) && serves(kNormals)) FillStream(kNormals);
    // A component whose override is on is left out, because CopyOverrides writes its whole buffer
    // below.
    if ((fvf & kFvfDiffuse) && serves(kDiffuse) && !diffuseOverrideOn_) FillStream(kDiffuse);
    if ((fvf & kFvfSpecular) && serves(kSpecular) && !specularOverrideOn_) FillStream(kSpecular);
    const Z_MeshAnimation* a = CurrentRecord();
    for (uint32_t i = 0; i < 8; ++i) {
      const int slot = kSet0 + int(i);
      const bool hasValues = mesh_->GetValueCount(slot) != 0 || (a && a->counts[slot] != 0);
      if (hasValues && SetDimension(i) && serves(slot) && !setOverrideOn_[i]) FillStream(slot);
    }
  }
  // Outside the test above, so overrides still reach the buffers of a frozen or unchanging mesh.
  CopyOverrides();
}

void Z_SkinnedMesh::SkinPoint(const Z_Vector& p, uint32_t distinct, float out[3]) const {
  // The result is a plain weighted sum that starts at the origin. Weights 0.25 and 0.75 on
  // transformed x values 4 and 8 give 7. The weights are not normalised, and an empty or invalid
  // range yields the origin.
  out[0] = out[1] = out[2] = 0.0f;
  const Z_SkinWeights* w = weights_->Get();
  const Z_SkinWeights::Range& range = w->GetRange(distinct);
  const uint32_t pairCount = w->GetPairCount();
  if (range.count <= 0 || range.first < 0 || uint64_t(range.first) + uint64_t(range.count) > pairCount) return;
  // A bone must exist in the pose and have a bind position.
  const uint32_t bones = std::min(skeleton_->GetBoneCount(), w->GetBindCount());
  const Z_Matrix* matrices = skeleton_->GetBoneMatrices();
  for (int32_t k = 0; k < range.count; ++k) {
    const Z_SkinWeights::Pair& pair = w->GetPair(uint32_t(range.first + k));
    // A skipped bone adds nothing, and the remaining weights are not scaled up to make good its
    // share.
    if (pair.bone < 0 || uint32_t(pair.bone) >= bones) continue;
    const Z_Vector& bind = w->GetBindPosition(uint32_t(pair.bone));
    // The point is taken relative to the bone's bind position before the bone's matrix places it.
    // With p.x 5, bind.x 3, no rotation and a bone at x 10, the result is 12.
    const float x = p.x - bind.x, y = p.y - bind.y, z = p.z - bind.z;
    // Z_Matrix::TransformPoint's sums, in its order, kept inline for speed.
    const auto& m = matrices[pair.bone].m;
    const float tx = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
    const float ty = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
    const float tz = x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2];
    if (range.count == 1) {  // one influence: its weight is not used
      out[0] = tx;
      out[1] = ty;
      out[2] = tz;
      return;
    }
    out[0] = out[0] + pair.weight * tx;
    out[1] = out[1] + pair.weight * ty;
    out[2] = out[2] + pair.weight * tz;
  }
}

// Needs SkinningApplies to hold and dest to be the locked position buffer, after the fill of the
// same frame. Positions beyond the last weight range are not written.
void Z_SkinnedMesh::Skin(uint8_t* dest, uint32_t stride) {
  const Z_MeshAnimation* a = CurrentRecord();
  const uint32_t meshCount = mesh_->GetValueCount(kPositions);
  const uint32_t n = std::min(weights_->Get()->GetRangeCount(), meshCount);
  const uint32_t c = a ? std::min(a->counts[kPositions], meshCount) : 0;
  const auto& counts = mesh_->GetScatterCounts(kPositions);
  const auto& list = mesh_->GetScatterList(kPositions);
  const auto& own = mesh_->GetPositions();
  uint64_t at = 0;
  // at advances in the loop header, so each continue below keeps it in step with list.
  for (uint32_t i = 0; i < n; at += counts[i], ++i) {
    if (counts[i] == 0) continue;
    Z_Vector p;
    if (i < c) {
      // Without the flag, the fill wrote the keyed positions straight to the buffer, and they stay
      // unskinned.
      if (!scratch_[kPositions]) continue;  // keeps what the fill wrote
      // The fill stored the value under each vertex that shares it, so the first of them is
      // enough. The zero count check above guarantees that there is one.
      p = cache_->positions[list[at]];
    } else {
      if (i >= own.size()) continue;
      p = own[i];
    }
    float r[3];
    SkinPoint(p, i, r);
    for (uint32_t k = 0; k < counts[i]; ++k) std::memcpy(dest + uint64_t(list[at + k]) * stride, r, 12);
  }
}

// ---- drawing ----

void Z_SkinnedMesh::Draw(const Z_Matrix& world, const Z_Material* material, float fogScale, uint32_t textureFactor,
                         bool refill) {
  Z_MeshDrawTarget* target = Target();
  if (!mesh_ || !target) return;
  Z_StreamSet* set = target->AddDraw(mesh_->GetTriangleCount(), fogScale, &textureFactor, material, world, *mesh_, 4);
  if (!set) return;
  const Z_VertexFormat vf(Format());
  const uint32_t shared = mesh_->GetBufferMask();
  // Gives 0 for a component the mesh does not share.
  auto meshBuffer = [&](int slot) { return (shared & (1u << slot)) ? target->MeshVertexBuffer(*mesh_, slot) : 0u; };
  auto assign = [&](int32_t element, uint32_t buffer) {
    if (element >= 0 && element < 16) set->streams[element] = buffer;
  };
  // The own buffer is chosen if the mesh shares none or the override is on. A buffer made for an
  // override that is now off is passed over for the mesh's.
  auto pick = [&](int slot, bool overrideOn) {
    return buffers_[slot] && (overrideOn || !(shared & (1u << slot))) ? buffers_[slot] : meshBuffer(slot);
  };
  // Positions and normals have no override, so an own buffer exists only where the mesh shares
  // none and can be taken directly.
  assign(vf.positionElement, buffers_[kPositions] ? buffers_[kPositions] : meshBuffer(kPositions));
  assign(vf.normalElement, buffers_[kNormals] ? buffers_[kNormals] : meshBuffer(kNormals));
  assign(vf.diffuseElement, pick(kDiffuse, diffuseOverrideOn_));
  assign(vf.specularElement, pick(kSpecular, specularOverrideOn_));
  for (int i = 0; i < 8; ++i) assign(vf.texCoordElement[i], pick(kSet0 + i, setOverrideOn_[i]));
  assign(int32_t(vf.elementCount), 0);
  // Without a refill the draw uses what the buffers last received. With one, the skinning pass
  // gets the same pointer from LockSlot that the fill used, so the unlock has to come after both.
  if (refill) {
    FillStreamsLocked();
    if (SkinningApplies())
      if (void* p = LockSlot(kPositions)) Skin(static_cast<uint8_t*>(p), 12);
    UnlockAll();
  }
}

void Z_SkinnedMesh::FreezePose() {
  if (!mesh_ || poseFrozen_ || !(mesh_->GetFlags() & Z_Mesh::kRewritten)) return;
  FillStreamsLocked();
  if (SkinningApplies())
    if (void* p = LockSlot(kPositions)) Skin(static_cast<uint8_t*>(p), 12);
  UnlockAll();
  // Set last, because both the fill and SkinningApplies do nothing to the pose once it is set.
  poseFrozen_ = 1;
}

// Writes one entry per distinct position value, not per vertex, so out needs room for the mesh's
// position value count. It touches neither vertex buffers nor the cache's array.
void Z_SkinnedMesh::ComputePositions(Z_Vector* out) {
  if (!mesh_ || !out) return;
  scratch_[kPositions] = 0;
  const Z_MeshAnimation* a = CurrentRecord();
  const uint32_t meshCount = mesh_->GetValueCount(kPositions);
  const uint32_t c = a ? std::min(a->counts[kPositions], meshCount) : 0;
  const bool interpolate = a && (a->flags & Z_Mesh::kKeyPositions) && (a->flags & InterpolationBit(kPositions));
  uint32_t count0 = 0, count1 = 0;
  const auto* d0 = static_cast<const Z_Vector*>(
      mesh_->GetStreamData(currentAnimation_, key_.currentKey, kPositions, count0));
  const auto* d1 =
      static_cast<const Z_Vector*>(mesh_->GetStreamData(currentAnimation_, key_.nextKey, kPositions, count1));
  const auto& own = mesh_->GetPositions();
  for (uint32_t i = 0; i < c; ++i) {
    // A value missing from the current key falls back to the mesh's own position, then to the
    // origin. Interpolation below needs the value in both keys; otherwise the current key's
    // stands.
    Z_Vector p = i < count0 ? d0[i] : (i < own.size() ? own[i] : Z_Vector{0, 0, 0, 1});
    if (interpolate && i < count0 && i < count1) VectorLerpClamped(d0[i], d1[i], p, key_.keyFraction);
    out[i] = Z_Vector{p.x, p.y, p.z, 1.0f};
  }
  // Skinning here ignores the frozen flag: callers want the live pose.
  const bool skin = (mesh_->GetFlags() & Z_Mesh::kSkinned) && skeleton_ && weights_ && weights_->Get() &&
                    skinningEnabled_;
  if (!skin) {
    for (uint32_t i = c; i < meshCount && i < own.size(); ++i) out[i] = Z_Vector{own[i].x, own[i].y, own[i].z, 1.0f};
    return;
  }
  const uint32_t n = std::min(weights_->Get()->GetRangeCount(), meshCount);
  // Entries past the weight ranges or the mesh's own positions keep what the caller had in out.
  for (uint32_t i = c; i < n && i < own.size(); ++i) {
    float r[3];
    SkinPoint(own[i], i, r);
    out[i] = Z_Vector{r[0], r[1], r[2], 1.0f};
  }
}
