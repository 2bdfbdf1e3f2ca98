/*
 * Parses a "0ZMD" model definition into arrays of references, animation sets, attachments,
 * colliders and events. Load and LoadFromArchive fetch the bytes and hand them to LoadFromMemory,
 * which empties the object, runs Read, and empties it again when Read refuses, keeping only the
 * reason. Read walks the file strictly in order: the counts at the front size the arrays that
 * follow, and a last pass checks indexes between sections. Indexes into a skeleton or a mesh
 * cannot be judged from this file alone, so CheckSkeleton and CheckMeshAnimations test them
 * against the loaded resource. Effect definitions come from hooks shared by all models.
 */
#include "render/Z_ModelData.h"

#include <cstring>
#include <type_traits>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_String.h"
#include "render/Z_ModelFile.h"
#include "render/Z_Skeleton.h"

namespace {
// Smallest file size of each record, so a count is refused before anything
// is allocated for it when the rest of the file cannot hold that many.
constexpr uint64_t kMinRefList = 21, kMinIndexSet = 12, kMinAnimationSet = 20, kMinAnimation = 48,
                   kMinHead = 34, kMinCollider = 53, kMinPoint = 61;
// These sizes leave out the key's time, for which ReadTrack adds 4 bytes. Cloth tracks use the
// mesh key size.
constexpr uint64_t kMeshKeyBytes = 50, kTrack1KeyBytes = 10, kSubModelKeyBytes = 56, kEffectKeyBytes = 38,
                   kMaterialKeyBytes = 13, kTextureKeyBytes = 12;

// -1 means "none" and passes whatever the count; other negative values are refused. With a count
// of 0 only -1 passes.
bool IndexOrNone(int32_t i, size_t count) { return i == -1 || (i >= 0 && uint64_t(i) < count); }

Z_ModelData::EffectDefinitionHooks g_effectHooks;
}  // namespace

// Definitions are released through the hooks installed at that moment, not those that acquired
// them, so exchange hooks only while no model holds definitions.
void Z_ModelData::SetEffectDefinitionHooks(const EffectDefinitionHooks& hooks) { g_effectHooks = hooks; }

void Z_ModelData::ResolveEffectDefinitions() {
  // One slot per effect, at the same index. The old pointers are overwritten without a release, so
  // ReleaseEffectDefinitions must have run before; Read relies on the Reset in LoadFromMemory for
  // that.
  effectDefinitions.assign(effects.size(), nullptr);
  // Set before anything is acquired, so that a refusal later in the file still gives the
  // definitions back through Reset.
  effectReferences_.owns = true;
  for (size_t i = 0; i < effects.size(); ++i) {
    const Z_AttachmentHead& h = effects[i].head;
    if (h.byEntry) effectDefinitions[i] = g_effectHooks.acquireByEntry ? g_effectHooks.acquireByEntry(h.ref.entry) : nullptr;
    // A path names no effect the cache can load: the attachment gets an empty one.
    else effectDefinitions[i] = g_effectHooks.createForPath ? g_effectHooks.createForPath() : nullptr;
  }
}

// Can be called repeatedly: once ownership is dropped and the array is empty, another call
// releases nothing. Pointers held without ownership are forgotten, not released.
void Z_ModelData::ReleaseEffectDefinitions() {
  if (effectReferences_.owns)
    for (void* d : effectDefinitions)
      if (d && g_effectHooks.release) g_effectHooks.release(d);
  effectReferences_.owns = false;
  effectDefinitions.clear();
}

// Keeps the first reason, which is the one closest to the cause, and returns false so that callers
// can return its result directly.
bool Z_ModelData::Fail(const char* reason) {
  if (error_.empty()) error_ = reason;
  return false;
}

// Leaves error_ alone, because LoadFromMemory calls this after a failed Read and the reason must
// outlive the contents.
void Z_ModelData::Reset() {
  byEntry = secondFlag = 0;
  identifier = 0xFFFFFFFFu;
  std::memset(defaultMeshVisibility, 0, sizeof defaultMeshVisibility);
  // The index defaults are -1 rather than 0, since 0 would name a real record and -1 passes the
  // index checks as "none".
  defaultMaterialSet = -1;
  for (auto& t : defaultTextures) t = -1;
  furtherIndex = -1;
  std::memset(slotValues, 0, sizeof slotValues);
  bytePoolSize = 0;
  animationSets.clear();
  skeletons.clear();
  boneSets.clear();
  plainRecords.clear();
  meshes.clear();
  materialSets.clear();
  textures.clear();
  extraLists.clear();
  subModels.clear();
  effects.clear();
  // Works from effectDefinitions, not from the effects cleared just above, so the order of these
  // two steps does not matter.
  ReleaseEffectDefinitions();
  cloths.clear();
  colliders.clear();
  colliderSets.clear();
  properties.clear();
  events.clear();
  bytePool.clear();
  attachmentPoints.Clear();
  remap.clear();
  version_ = 0.0f;
}

bool Z_ModelData::LoadFromMemory(const void* data, uint64_t size) {
  Reset();
  error_.clear();
  Z_ByteReader r(data, size);
  if (!Read(r)) {
    // Plain reader calls fail without giving a reason; such a refusal is reported as a short read.
    if (error_.empty()) error_ = "short read";
    // Drops the sections read before the failure, so callers never see a half-filled definition.
    Reset();
    return false;
  }
  return true;
}

// The flag chooses the encoding: a 32-bit entry number or a path string. Clearing the reference
// first leaves the member not read at its default.
bool Z_ModelData::ReadRef(Z_ByteReader& r, bool entry, Z_ResourceRef& ref) {
  ref = Z_ResourceRef();
  return entry ? r.ReadU32(ref.entry) : Z_ModelFile::ReadString(r, ref.path);
}

bool Z_ModelData::ReadRefList(Z_ByteReader& r, Z_ResourceRefList& list) {
  uint32_t version = 0, levels = 0, refs = 0;
  if (!r.ReadU32(version)) return false;
  if (version != 102) return Fail("reference list version not 102");
  if (!r.ReadU8(list.byEntry) || !r.ReadU32(levels) || !r.ReadU32(refs)) return false;
  // Both counts are held against the bytes left before either array is resized, so a damaged count
  // cannot trigger a huge allocation.
  if (!r.CanRead(levels, 4) || !r.CanRead(refs, 4)) return false;
  list.levels.resize(levels);
  for (auto& l : list.levels) {
    if (!r.ReadI32(l)) return false;
    // The levels precede the references in the file, but the reference count is already known, so
    // they can be checked here. With 3 references a level may be -1, 0, 1 or 2.
    if (!IndexOrNone(l, refs)) return Fail("detail level names a missing reference");
  }
  list.refs.resize(refs);
  for (auto& ref : list.refs)
    if (!ReadRef(r, list.byEntry, ref)) return false;
  return r.ReadU32(list.mask1) && r.ReadU32(list.mask2);
}

bool Z_ModelData::ReadIndexSet(Z_ByteReader& r, Z_IndexSet& set) {
  float version = 0.0f;
  if (!r.ReadF32(version)) return false;
  // A leading 2.0 is only a marker, and the version that counts follows it: the floats 2.0, 1.1
  // are read as version 1.1.
  if (version == 2.0f && !r.ReadF32(version)) return false;
  // Written as a negated range so that a NaN, which fails both comparisons, is refused too.
  if (!(version >= 1.0f && version <= 1.1f)) return Fail("index set version outside 1.0..1.1");
  uint32_t n = 0;
  if (!r.ReadU32(n) || !Z_ModelFile::ReadU32s(r, n, set.indexes)) return false;
  if (version >= 1.1f) {
    if (!Z_ModelFile::ReadString(r, set.name) || !r.ReadBytes(set.extra, 8)) return false;
    // The whole name has been read by now, so cutting it to 31 characters does not disturb the
    // reader's position.
    if (set.name.size() > 31) set.name.resize(31);
  }
  return true;
}

bool Z_ModelData::ReadBits(Z_ByteReader& r, Z_ModelBits& bits) {
  if (!r.ReadU32(bits.setCount) || !r.ReadU32(bits.bitCount)) return false;
  // Rounds up to whole 32-bit words: 33 bits take (33 + 31) / 32 = 2 words. The sum is made in 64
  // bits because in 32 bits a count of 0xFFFFFFFF would wrap to 30 and give no words at all.
  return Z_ModelFile::ReadU32s(r, uint32_t((uint64_t(bits.bitCount) + 31) / 32), bits.words);
}

bool Z_ModelData::ReadHead(Z_ByteReader& r, Z_AttachmentHead& h) {
  uint32_t version = 0;
  if (!r.ReadU32(version)) return false;
  if (version < 105 || version > 106) return Fail("attachment head version outside 105..106");
  if (!r.ReadU8(h.byEntry) || !ReadRef(r, h.byEntry, h.ref) || !r.ReadU32(h.placement) || !r.ReadI32(h.bone) ||
      !r.ReadU8(h.flag) || !ReadBits(r, h.bits) || !r.ReadU32(h.mask1) || !r.ReadU32(h.mask2))
    return false;
  // Version 105 heads end before this point and keep the default rotation and offset.
  if (version == 106 && (!Z_ModelFile::ReadQuaternion(r, h.rotation) || !Z_ModelFile::ReadVector(r, h.offset)))
    return false;
  return true;
}

// Reads a count, then that many pairs of time and key, into two arrays that share an index. The
// times are validated once the whole track is in.
template <typename Key>
bool Z_ModelData::ReadTrack(Z_ByteReader& r, Z_AnimationTrack<Key>& track, uint64_t minKeyBytes) {
  uint32_t n = 0;
  if (!r.ReadU32(n)) return false;
  // 100 mesh keys, for example, need at least 100 * (4 + 50) = 5400 remaining bytes.
  if (!r.CanRead(n, 4 + minKeyBytes)) return false;
  track.times.resize(n);
  track.keys.resize(n);
  for (uint32_t k = 0; k < n; ++k) {
    if (!r.ReadF32(track.times[k])) return false;
    bool ok;
    if constexpr (std::is_same_v<Key, Z_TextureVariantKey>) ok = track.keys[k].ReadVersioned(r);
    else ok = track.keys[k].Read(r);
    // A key can fail because the data ran out or because its version is unknown. The reader's
    // state tells the two apart, and only the second gets a reason here.
    if (!ok) return r.Ok() ? Fail("key record version refused") : false;
  }
  if (!Z_ModelFile::KeyTimesValid(track.times.data(), n)) return Fail("key times not 0..1");
  return true;
}

bool Z_ModelData::ReadAnimation(Z_ByteReader& r, Z_Animation& a) {
  uint32_t version = 0, m = 0, v = 0, q = 0;
  if (!r.ReadU32(version)) return false;
  if (version < 1 || version > 2) return Fail("animation version outside 1..2");
  if (!r.ReadU32(a.weight) || !r.ReadU32(m) || !r.ReadU32(v) || !r.ReadU32(q) || !r.ReadI32(a.skeletalAnimation))
    return false;
  // One check covers the three index arrays that follow. The sum is widened to 64 bits so that
  // large counts cannot wrap to a small one.
  if (!r.CanRead(uint64_t(m) + v + q, 4)) return false;
  a.meshAnimations.resize(m);
  for (auto& i : a.meshAnimations)
    if (!r.ReadI32(i)) return false;
  if (!Z_ModelFile::ReadU32s(r, v, a.events) || !Z_ModelFile::ReadU32s(r, q, a.properties)) return false;
  if (!ReadBits(r, a.masks[Z_Animation::kSubModelMask]) || !ReadBits(r, a.masks[Z_Animation::kEffectMask]) ||
      !ReadBits(r, a.masks[Z_Animation::kClothMask]))
    return false;
  // Version 1 ends after the three masks; its tracks stay empty.
  if (version < 2) return true;
  if (!ReadBits(r, a.masks[Z_Animation::kTrack1Mask])) return false;

  // Reads one track per element behind a presence byte; a zero byte leaves the array empty and
  // nothing more is read for it. Each track takes at least its 4-byte key count, hence the 4 in
  // the check.
  auto readElements = [&](auto& tracks, uint32_t count, uint64_t keyBytes) -> bool {
    uint8_t present = 0;
    if (!r.ReadU8(present)) return false;
    if (!present) return true;
    if (!r.CanRead(count, 4)) return false;
    tracks.resize(count);
    for (auto& t : tracks)
      if (!ReadTrack(r, t, keyBytes)) return false;
    return true;
  };
  // The && chain follows the file's order and stops at the first failure, so the terms must not be
  // rearranged. Mesh tracks number the same as the mesh animations, the next four groups are sized
  // by their masks, and the material and texture keys are single tracks without a presence byte.
  return readElements(a.meshTrack, m, kMeshKeyBytes) &&
         readElements(a.track1, a.masks[Z_Animation::kTrack1Mask].bitCount, kTrack1KeyBytes) &&
         readElements(a.subModelTrack, a.masks[Z_Animation::kSubModelMask].bitCount, kSubModelKeyBytes) &&
         readElements(a.effectTrack, a.masks[Z_Animation::kEffectMask].bitCount, kEffectKeyBytes) &&
         readElements(a.clothTrack, a.masks[Z_Animation::kClothMask].bitCount, kMeshKeyBytes) &&
         ReadTrack(r, a.materialKeys, kMaterialKeyBytes) && ReadTrack(r, a.textureKeys, kTextureKeyBytes);
}

bool Z_ModelData::Read(Z_ByteReader& r) {
  if (!Z_ModelFile::ReadHeader(r, "0ZMD", version_, error_)) return false;
  const float v = version_;
  if (!(v >= 1.0f && v <= 1.7f)) return Fail("model definition version outside 1.0..1.7");
  if (!r.ReadU32(identifier) || !r.ReadU8(byEntry) || !r.ReadU8(secondFlag)) return false;

  // Counts that an older version lacks stay 0, so their sections below read no records. A 1.3
  // file, for instance, has nListA but neither colliders, collider sets nor plain records.
  uint32_t nSets = 0, nSkeletons = 0, nMeshes = 0, nMaterialSets = 0, nTextures = 0, nExtra = 0, nSub = 0,
           nEffects = 0, nCloths = 0, nProps = 0, nEvents = 0, nListA = 0, nColliders = 0, nListB = 0, nPlain = 0;
  uint32_t ignored = 0;
  if (!r.ReadU32(nSets) || !r.ReadU32(nSkeletons) || !r.ReadU32(nMeshes) || !r.ReadU32(nMaterialSets) ||
      !r.ReadU32(nTextures) || !r.ReadU32(nExtra) || !r.ReadU32(nSub) || !r.ReadU32(nEffects) ||
      !r.ReadU32(nCloths) || !r.ReadU32(bytePoolSize) || !r.ReadU32(nProps) || !r.ReadU32(nEvents))
    return false;
  // Files before 1.7 carry one more word here. Its value is unused, but it has to be consumed or
  // the later counts would shift by four bytes.
  if (v < 1.7f && !r.ReadU32(ignored)) return false;
  if (v >= 1.3f && !r.ReadU32(nListA)) return false;
  if (v >= 1.4f && (!r.ReadU32(nColliders) || !r.ReadU32(nListB))) return false;
  if (v >= 1.5f && !r.ReadU32(nPlain)) return false;

  // Skeleton references.
  if (!r.CanRead(nSkeletons, 4)) return false;
  skeletons.resize(nSkeletons);
  for (auto& s : skeletons)
    if (!ReadRef(r, byEntry, s)) return false;

  // Bone sets (list A).
  if (!r.CanRead(nListA, kMinIndexSet)) return false;
  boneSets.resize(nListA);
  for (auto& s : boneSets)
    if (!ReadIndexSet(r, s)) return false;

  // Plain records.
  if (!r.CanRead(nPlain, 20)) return false;
  plainRecords.resize(nPlain);
  for (auto& p : plainRecords) {
    float pv = 0.0f;
    if (!r.ReadF32(pv)) return false;
    if (pv != 1.0f) return Fail("plain record version not 1.0");
    for (auto& w : p.values)
      if (!r.ReadU32(w)) return false;
  }

  // Meshes with their skin-weight references.
  if (!r.CanRead(nMeshes, kMinRefList + 4)) return false;
  meshes.resize(nMeshes);
  for (auto& m : meshes) {
    uint32_t rv = 0;
    if (!ReadRefList(r, m.meshes) || !r.ReadU32(rv)) return false;
    if (rv != 100) return Fail("mesh entry version not 100");
    // The file stores no count for the weights: there is one per mesh reference, in the same order
    // and with the same entry-or-path encoding.
    m.weights.resize(m.meshes.refs.size());
    for (auto& w : m.weights)
      if (!ReadRef(r, m.meshes.byEntry, w)) return false;
  }

  // Shared by the material sets and the extra lists, whose records have the same layout: a
  // reference list followed by a version of 100.
  auto readLists = [&](std::vector<Z_ResourceRefList>& lists, uint32_t n, const char* what) -> bool {
    if (!r.CanRead(n, kMinRefList + 4)) return false;
    lists.resize(n);
    for (auto& l : lists) {
      uint32_t rv = 0;
      if (!ReadRefList(r, l) || !r.ReadU32(rv)) return false;
      if (rv != 100) return Fail(what);
    }
    return true;
  };
  // Version 1.0 files hold no material set records even if their count is nonzero. The array then
  // stays empty, and later only -1 passes as a material set index.
  if (v >= 1.1f && !readLists(materialSets, nMaterialSets, "material set version not 100")) return false;

  if (!r.CanRead(nTextures, kMinRefList + 4)) return false;
  textures.resize(nTextures);
  for (auto& t : textures) {
    uint32_t tv = 0, n = 0;
    if (!ReadRefList(r, t.textures) || !r.ReadU32(tv)) return false;
    if (tv != 100 && tv != 101) return Fail("texture record version outside 100..101");
    if (tv == 101) {
      if (!r.ReadU32(n)) return false;
      // Takes all n bytes but keeps the first 16, so with n = 20 the last four are skipped and the
      // reader still stands at the next record.
      const uint8_t* p = r.Take(n);
      if (!p) return false;
      for (uint32_t i = 0; i < n && i < 16; ++i) t.slots[i] = p[i];
    }
  }
  if (!readLists(extraLists, nExtra, "reference list version not 100")) return false;

  // Animation sets and the remap table.
  if (!r.CanRead(nSets, kMinAnimationSet)) return false;
  animationSets.resize(nSets);
  for (auto& s : animationSets) {
    uint32_t sv = 0, variants = 0;
    if (!r.ReadU32(sv)) return false;
    if (sv != 100) return Fail("animation set version not 100");
    if (!r.ReadU32(s.identifier) || !r.ReadU32(s.totalWeight) || !r.ReadU32(variants) || !r.ReadU32(s.flags))
      return false;
    if (!r.CanRead(variants, kMinAnimation)) return false;
    s.variants.resize(variants);
    for (auto& a : s.variants)
      if (!ReadAnimation(r, a)) return false;
  }
  uint32_t remapCount = 0;
  if (!r.ReadU32(remapCount) || !r.CanRead(remapCount, 4)) return false;
  remap.resize(remapCount);
  for (auto& e : remap) {
    if (!r.ReadI32(e)) return false;
    // GetAnimationSet indexes animationSets without a bounds check of its own and depends on this
    // one.
    if (!IndexOrNone(e, animationSets.size())) return Fail("remap entry names a missing animation set");
  }

  // Attachments.
  if (!r.CanRead(nSub, kMinHead + 18)) return false;
  subModels.resize(nSub);
  for (auto& s : subModels) {
    uint32_t sv = 0;
    if (!ReadHead(r, s.head) || !r.ReadU32(sv)) return false;
    if (sv < 100 || sv > 101) return Fail("sub-model attachment version outside 100..101");
    if (!r.ReadU32(s.subPlacement) || !r.ReadI32(s.subBone) || !r.ReadI32(s.initialSet) ||
        !r.ReadU8(s.keepsOwnAnimation) || !r.ReadU8(s.copiedByte))
      return false;
    // Version 100 lacks this byte and keeps the member's default.
    if (sv == 101 && !r.ReadU8(s.sharesSkeleton)) return false;
  }
  if (!r.CanRead(nEffects, kMinHead + 4)) return false;
  effects.resize(nEffects);
  for (auto& e : effects) {
    uint32_t ev = 0;
    if (!ReadHead(r, e.head) || !r.ReadU32(ev)) return false;
    if (ev != 100) return Fail("effect attachment version not 100");
  }
  // Runs once the effects are read, although later sections can still fail; Reset then releases
  // what was acquired.
  ResolveEffectDefinitions();
  if (!r.CanRead(nCloths, kMinHead + 4)) return false;
  cloths.resize(nCloths);
  for (auto& c : cloths) {
    uint32_t cv = 0;
    if (!ReadHead(r, c.head) || !r.ReadU32(cv)) return false;
    if (cv < 100 || cv > 101) return Fail("cloth attachment version outside 100..101");
    // The collider sets come later in the file, so this index is checked in the final pass.
    if (cv == 101 && !r.ReadI32(c.colliderSet)) return false;
  }

  // Attachment points.
  uint32_t tv = 0, setCount = 0;
  if (!r.ReadU32(tv)) return false;
  if (tv != 100) return Fail("attachment point table version not 100");
  if (!r.ReadU32(setCount) || !r.CanRead(setCount, 4)) return false;
  // The point counts of all sets stand together ahead of the first point, so they are held here
  // while the points are read set by set.
  std::vector<uint32_t> pointCounts;
  if (!Z_ModelFile::ReadU32s(r, setCount, pointCounts)) return false;
  auto& sets = attachmentPoints.Sets();
  sets.resize(setCount);
  for (uint32_t s = 0; s < setCount; ++s) {
    if (!r.CanRead(pointCounts[s], kMinPoint)) return false;
    sets[s].resize(pointCounts[s]);
    for (auto& p : sets[s]) {
      uint32_t pv = 0;
      if (!r.ReadU32(pv)) return false;
      if (pv != 101) return Fail("attachment point version not 101");
      if (!r.ReadI32(p.kind) || !r.ReadI32(p.bone) || !r.ReadU8(p.flags) ||
          !Z_ModelFile::ReadVector(r, p.halfExtents) || !Z_ModelFile::ReadVector(r, p.centre) ||
          !Z_ModelFile::ReadQuaternion(r, p.orientation))
        return false;
    }
  }

  // Cloth colliders and collider sets (list B).
  if (!r.CanRead(nColliders, kMinCollider)) return false;
  colliders.resize(nColliders);
  for (auto& c : colliders)
    if (!c.Read(r)) return r.Ok() ? Fail("bad cloth collider") : false;
  if (!r.CanRead(nListB, kMinIndexSet + 4)) return false;
  colliderSets.resize(nListB);
  for (auto& s : colliderSets) {
    float sv = 0.0f;
    if (!ReadIndexSet(r, s) || !r.ReadF32(sv)) return false;
    if (sv != 1.0f) return Fail("collider set version not 1.0");
  }

  // Properties and events with their byte pool.
  if (!r.CanRead(nProps, 12)) return false;
  properties.resize(nProps);
  for (auto& p : properties) {
    uint32_t pv = 0;
    if (!r.ReadU32(pv)) return false;
    if (pv != 100) return Fail("animation property version not 100");
    if (!r.ReadI32(p.key) || !r.ReadI32(p.value)) return false;
  }
  if (!r.CanRead(nEvents, 22)) return false;
  events.resize(nEvents);
  for (auto& e : events)
    if (!e.Read(r)) return false;
  // The pool is present only when there are events, though its size is among the front counts.
  // Without events nothing is taken and bytePool stays empty.
  if (nEvents > 0) {
    if (bytePoolSize == 0) return Fail("events without a byte pool");
    const uint8_t* p = r.Take(bytePoolSize);
    if (!p) return false;
    bytePool.assign(p, p + bytePoolSize);
  }

  // Tail.
  if (v > 1.1f) {
    // Files up to version 1.1 have no tail and keep the defaults that Reset gave these members.
    const uint8_t* vis = r.Take(nMeshes);
    if (!vis) return false;
    // All nMeshes bytes were consumed, but only the first 12 have a place; fewer meshes leave the
    // remaining entries at 0.
    for (uint32_t i = 0; i < nMeshes && i < 12; ++i) defaultMeshVisibility[i] = vis[i];
    uint32_t n = 0;
    if (!r.ReadI32(defaultMaterialSet) || !r.ReadU32(n) || !r.CanRead(n, 4)) return false;
    for (uint32_t i = 0; i < n; ++i) {
      int32_t t = 0;
      if (!r.ReadI32(t)) return false;
      // Entries past the sixteenth are still read, to keep the position right, and then dropped.
      if (i < 16) defaultTextures[i] = t;
    }
    if (!r.ReadI32(furtherIndex)) return false;
    if (v >= 1.6f) {
      if (!r.ReadU32(n) || !r.CanRead(n, 4)) return false;
      for (uint32_t i = 0; i < n; ++i) {
        uint32_t s = 0;
        if (!r.ReadU32(s)) return false;
        if (i < 16) slotValues[i] = s;
      }
    }
  }
  if (!r.Ok()) return false;

  // Every index the file holds must name something in the file.
  for (const auto& e : events)
    if (uint64_t(e.parameter2) + e.parameter1 > bytePool.size())
      return Fail("event parameters outside the byte pool");
  for (const auto& s : colliderSets)
    for (uint32_t i : s.indexes)
      if (i >= colliders.size()) return Fail("collider set names a missing collider");
  // A cloth's bone field names a bone set, not a single bone, so it is checked here and not in
  // CheckSkeleton.
  for (const auto& c : cloths) {
    if (!IndexOrNone(c.head.bone, boneSets.size())) return Fail("cloth names a missing bone set");
    if (!IndexOrNone(c.colliderSet, colliderSets.size())) return Fail("cloth names a missing collider set");
  }
  if (!IndexOrNone(defaultMaterialSet, materialSets.size())) return Fail("default material set missing");
  for (int32_t t : defaultTextures)
    if (!IndexOrNone(t, textures.size())) return Fail("default texture record missing");
  for (const auto& s : animationSets)
    for (const auto& a : s.variants) {
      // An animation may cover fewer meshes than the model has, but not more. Its mesh tracks, if
      // present, have the same count and are bounded by this as well.
      if (a.meshAnimations.size() > meshes.size()) return Fail("animation has more meshes than the model");
      // Masks may likewise be shorter than the attachment arrays. Since the tracks are sized by
      // these bit counts, a track index that passes here also names an attachment.
      if (a.masks[Z_Animation::kSubModelMask].bitCount > subModels.size() ||
          a.masks[Z_Animation::kEffectMask].bitCount > effects.size() ||
          a.masks[Z_Animation::kClothMask].bitCount > cloths.size())
        return Fail("animation mask longer than its attachments");
      for (uint32_t e : a.events)
        if (e >= events.size()) return Fail("animation names a missing event");
      for (uint32_t p : a.properties)
        if (p >= properties.size()) return Fail("animation names a missing property");
      // A key may hold -1 for no material set; anything else must name one of the sets read above.
      for (const auto& k : a.materialKeys.keys)
        if (!IndexOrNone(k.variant, materialSets.size())) return Fail("material key names a missing set");
      for (const auto& k : a.textureKeys.keys)
        for (int32_t t : k.variant)
          if (!IndexOrNone(t, textures.size())) return Fail("texture key names a missing record");
    }
  return true;
}

// Meant for when the mesh is loaded and its animation count is known. With a count of 3, each
// variant must give -1, 0, 1 or 2 for this mesh. The reason is written only on failure.
bool Z_ModelData::CheckMeshAnimations(uint32_t mesh, uint32_t meshAnimationCount, std::string& reason) const {
  for (const auto& s : animationSets)
    for (const auto& a : s.variants)
      if (!IndexOrNone(a.GetMeshAnimationIndex(mesh), meshAnimationCount)) {
        reason = "animation names a missing mesh animation";
        return false;
      }
  return true;
}

// Stops at the first index the skeleton cannot satisfy and names its kind in reason, which stays
// untouched on success.
bool Z_ModelData::CheckSkeleton(const Z_Skeleton& skeleton, std::string& reason) const {
  const uint32_t bones = skeleton.GetBoneCount();
  for (const auto& s : animationSets)
    for (const auto& a : s.variants)
      if (!IndexOrNone(a.skeletalAnimation, skeleton.GetAnimationCount())) {
        reason = "animation names a missing skeletal animation";
        return false;
      }
  // Attachments and points may have bone -1, meaning none.
  auto boneOk = [&](int32_t b) { return IndexOrNone(b, bones); };
  for (const auto& s : subModels)
    if (!boneOk(s.head.bone)) return reason = "sub-model on a missing bone", false;
  for (const auto& e : effects)
    if (!boneOk(e.head.bone)) return reason = "effect on a missing bone", false;
  // Bone set indexes are unsigned and have no "none" value, so they are compared directly and
  // 0xFFFFFFFF is refused.
  for (const auto& set : boneSets)
    for (uint32_t b : set.indexes)
      if (b >= bones) return reason = "bone set names a missing bone", false;
  for (uint32_t s = 0; s < attachmentPoints.GetSetCount(); ++s)
    for (uint32_t p = 0; p < attachmentPoints.GetPointCount(s); ++p)
      if (!boneOk(attachmentPoints.Get(s, p)->bone)) return reason = "attachment point on a missing bone", false;
  return true;
}

// Translates an animation number through the remap table: with remap {2, -1, 0}, number 0 gives
// set 2, number 1 gives null and number 3 lies past the end and gives null. The pointer refers
// into animationSets and is invalid after the next load or Reset.
const Z_AnimationSet* Z_ModelData::GetAnimationSet(uint32_t number) const {
  if (number >= remap.size() || remap[number] == -1) return nullptr;
  return &animationSets[uint32_t(remap[number])];
}

bool Z_ModelData::HasAnimation(uint32_t number) const { return number < remap.size() && remap[number] != -1; }

// Returns the animation number, not the index of its set: remap {-1, -1, 0} gives 2. An empty or
// wholly unused table gives -1.
int32_t Z_ModelData::GetFirstAnimation() const {
  for (size_t i = 0; i < remap.size(); ++i)
    if (remap[i] != -1) return int32_t(i);
  return -1;
}

bool Z_ModelData::Load(const Z_String& path) {
  std::vector<uint8_t> bytes;
  // When the file cannot be read, LoadFromMemory is not reached, so the contents of an earlier
  // load remain and only error_ changes.
  if (!Z_ModelFile::Files().ReadPath(std::u16string(path.GetWide(), size_t(path.GetLength())), bytes)) {
    error_ = "cannot read the file";
    return false;
  }
  return LoadFromMemory(bytes.data(), bytes.size());
}

bool Z_ModelData::LoadFromArchive(Z_Archive* archive, uint32_t n) {
  std::vector<uint8_t> bytes;
  // As with Load, a failed read leaves the earlier contents in place.
  if (!Z_ModelFile::Files().ReadEntry(archive, n, bytes)) {
    error_ = "cannot read the archive entry";
    return false;
  }
  return LoadFromMemory(bytes.data(), bytes.size());
}
