/*
 * Serialises mesh, skeleton, weight and model descriptions into little binary files held in
 * memory. Each of the four file writers builds its own Z_ByteWriter, puts a tagged and versioned
 * header first and returns the finished bytes, so no state outlives a call. Nearly all array
 * lengths go out ahead of the arrays they size, so the order of the writes is the format itself
 * and moving one shifts whatever follows. The version fields of the description or of
 * ModelWriteOptions decide which blocks appear. In the mesh and skeleton writers many short arrays
 * are padded to the length already written instead of being rejected.
 */
#include "tools/kit/KitModelFiles.h"

#include <algorithm>

#include "foundation/Z_ByteWriter.h"

namespace kit {

// The array type makes the compiler insist on a four-character tag; its terminator is not written.
// The header is always 12 bytes: four, four and the float.
void WriteEngineHeader(Z_ByteWriter& w, const char (&tag)[5], float version) {
  w.WriteBytes("ZRVK", 4);
  w.WriteBytes(tag, 4);
  w.WriteF32(version);
}

// Writes a zero byte, a length in 16-bit units that counts the terminator, then the text and its
// terminator. An empty string has length 0 and no terminator. For example, "box" writes length 4
// and takes 1 + 4 + 8 = 13 bytes.
void WriteEngineString(Z_ByteWriter& w, const std::u16string& s) {
  w.WriteU8(0);
  if (s.empty()) {
    w.WriteU32(0);
    return;
  }
  w.WriteU32(uint32_t(s.size() + 1));
  w.WriteChar16(s.data(), s.size());
  w.WriteU16(0);
}

namespace {

// Component order is x, y, z, w here, while WriteQuat puts w first; the two are not
// interchangeable although both write 16 bytes.
void WriteVec(Z_ByteWriter& w, const Vec4& v) {
  w.WriteF32(v.x);
  w.WriteF32(v.y);
  w.WriteF32(v.z);
  w.WriteF32(v.w);
}
void WriteQuat(Z_ByteWriter& w, const Quat& q) {
  w.WriteF32(q.w);
  w.WriteF32(q.x);
  w.WriteF32(q.y);
  w.WriteF32(q.z);
}

// Streams 0 to 3 are the fixed ones, and stream 4 + n is set n, stored as flat floats. A set
// counts whole tuples: 8 floats of dimension 2 give 4, and an incomplete last tuple is dropped. A
// missing or zero dimension gives 0, which also avoids dividing by zero.
uint32_t StreamCount(const MeshArrays& a, int s, const std::vector<uint32_t>& dims) {
  switch (s) {
    case 0: return uint32_t(a.positions.size());
    case 1: return uint32_t(a.normals.size());
    case 2: return uint32_t(a.diffuse.size());
    case 3: return uint32_t(a.specular.size());
    default: {
      const size_t set = size_t(s - 4);
      return set < dims.size() && dims[set] ? uint32_t(a.sets[set].size() / dims[set]) : 0;
    }
  }
}

// Writes `count` values of stream s from the arrays, zero-padded.
void WriteStream(Z_ByteWriter& w, const MeshArrays& a, int s, uint32_t count, const std::vector<uint32_t>& dims) {
  // The count passed in rules, not the array's length, because the reader sizes the stream by the
  // count written earlier. Surplus values are cut off.
  for (uint32_t i = 0; i < count; ++i) {
    switch (s) {
      case 0: WriteVec(w, i < a.positions.size() ? a.positions[i] : Vec4{}); break;
      case 1: WriteVec(w, i < a.normals.size() ? a.normals[i] : Vec4{}); break;
      case 2: w.WriteU32(i < a.diffuse.size() ? a.diffuse[i] : 0); break;
      case 3: w.WriteU32(i < a.specular.size() ? a.specular[i] : 0); break;
      default: {
        // Needs a dimension for this set. StreamCount gives 0 for a set without one, so a count
        // taken from there never reaches this line.
        const uint32_t d = dims[size_t(s - 4)];
        const auto& v = a.sets[s - 4];
        for (uint32_t c = 0; c < d; ++c) {
          const size_t at = size_t(i) * d + c;
          w.WriteF32(at < v.size() ? v[at] : 0.0f);
        }
      }
    }
  }
}

// The per-record count of a stream: its replacement array, else its first key's.
uint32_t AnimationCount(const MeshAnimationDesc& a, int s, const std::vector<uint32_t>& dims) {
  // One count serves the replacement array and every key of the animation. The replacement's
  // length wins whenever it is not zero, and WriteStream then pads or cuts the keys to it.
  uint32_t n = StreamCount(a.replacement, s, dims);
  if (n == 0 && !a.keys.empty()) n = StreamCount(a.keys[0], s, dims);
  return n;
}

}  // namespace

// Counts are gathered before any data is written, because the value counts, and in old versions
// the animation counts too, stand ahead of all arrays. At most eight sets fit: the count tables
// have 12 slots, four of them for the fixed streams.
std::vector<uint8_t> WriteMesh(const MeshDesc& d) {
  Z_ByteWriter w;
  // Below version 2 all animations share one count per stream, stored in the header; from 2 on
  // each animation carries its own.
  const bool old = d.version < 2.0f;
  const uint32_t e = uint32_t(d.setDims.size());
  const auto& dims = d.setDims;
  std::vector<MeshAnimationDesc> anims = d.animations;
  // A mesh without animations still gets one default entry, so the animation count written below
  // is at least 1.
  if (anims.empty()) anims.push_back(MeshAnimationDesc{});
  WriteEngineHeader(w, "0ZMS", d.version);
  w.WriteU32(uint32_t(anims.size()));
  w.WriteU32(uint32_t(d.indices.size() / 3));
  w.WriteU32(d.vertexCount);
  w.WriteU32(d.flags);
  w.WriteU32(e);
  for (uint32_t dim : dims) w.WriteU32(dim);
  WriteEngineString(w, d.name);

  // The shared count is the first non-zero one found over the animations. With animations of 0, 8
  // and 6 positions it is 8, and the last one is padded to fit.
  uint32_t counts[12] = {}, legacy[12] = {};
  for (int s = 0; s < 4 + int(e); ++s) {
    counts[s] = StreamCount(d.values, s, dims);
    for (const auto& a : anims)
      if (!legacy[s]) legacy[s] = AnimationCount(a, s, dims);
  }
  for (int s = 0; s < 4; ++s) w.WriteU32(counts[s]);
  if (old)
    for (int s = 0; s < 4; ++s) w.WriteU32(legacy[s]);
  // The layout changes here: the fixed streams write four counts and then four shared counts, but
  // each set writes its two counts side by side.
  for (uint32_t i = 0; i < e; ++i) {
    w.WriteU32(counts[4 + i]);
    if (old) w.WriteU32(legacy[4 + i]);
  }
  for (int s = 0; s < 4 + int(e); ++s) WriteStream(w, d.values, s, counts[s], dims);

  for (uint16_t i : d.indices) w.WriteU16(i);
  // Only streams that have values get an index list, one entry for each vertex, with 0 for those
  // not supplied. Slots past the last set hold count 0 and are skipped.
  for (int s = 0; s < 12; ++s)
    if (counts[s])
      for (uint32_t v = 0; v < d.vertexCount; ++v)
        w.WriteU32(v < d.vertexIndex[s].size() ? d.vertexIndex[s][v] : 0);
  for (int s = 0; s < 12; ++s) {
    if (!counts[s]) continue;
    std::vector<uint32_t> sc = d.scatterCounts[s], sl = d.scatterList[s];
    // With no scatter data given, the reverse of the vertex index is built: how many vertices use
    // each value, then those vertices grouped by value. For stream 4 of the box mesh the index is
    // 0,1,2,3,0,1,2,3, which gives counts 2,2,2,2 and the list 0,4,1,5,2,6,3,7. Indices outside
    // the value range are left out.
    if (sc.empty() && sl.empty()) {
      sc.assign(counts[s], 0);
      for (uint32_t v = 0; v < d.vertexCount && v < d.vertexIndex[s].size(); ++v)
        if (d.vertexIndex[s][v] < counts[s]) ++sc[d.vertexIndex[s][v]];
      for (uint32_t value = 0; value < counts[s]; ++value)
        for (uint32_t v = 0; v < d.vertexCount && v < d.vertexIndex[s].size(); ++v)
          if (d.vertexIndex[s][v] == value) sl.push_back(v);
    }
    // Forces both lists to the lengths the header implies, whether they were supplied or derived.
    // Missing entries become 0.
    sc.resize(counts[s]);
    sl.resize(d.vertexCount);
    for (uint32_t c : sc) w.WriteU32(c);
    for (uint32_t v : sl) w.WriteU32(v);
  }

  for (const auto& a : anims) {
    WriteEngineString(w, a.name);
    w.WriteU32(uint32_t(a.times.size()));
    w.WriteU32(a.flags);
    w.WriteF32(a.duration);
    for (float t : a.times) w.WriteF32(t);
    uint32_t rc[12] = {};
    // Old files must reuse the shared counts, since the header has already announced them and no
    // count is written per animation.
    for (int s = 0; s < 4 + int(e); ++s) rc[s] = old ? legacy[s] : AnimationCount(a, s, dims);
    if (!old) {
      for (int s = 0; s < 4; ++s) w.WriteU32(rc[s]);
      for (uint32_t i = 0; i < e; ++i) w.WriteU32(rc[4 + i]);
    }
    // A fixed stream depends on its own flag bit, while a single bit covers all the sets, of which
    // those with a zero count are skipped. A flag set on an empty fixed stream writes nothing, as
    // its count is 0.
    auto writeArrays = [&](const MeshArrays& arr, uint32_t pos, uint32_t nor, uint32_t dif, uint32_t spec,
                           uint32_t set) {
      const uint32_t bits[4] = {pos, nor, dif, spec};
      for (int s = 0; s < 4; ++s)
        if (a.flags & bits[s]) WriteStream(w, arr, s, rc[s], dims);
      if (a.flags & set)
        for (uint32_t i = 0; i < e; ++i)
          if (rc[4 + i]) WriteStream(w, arr, 4 + int(i), rc[4 + i], dims);
    };
    // The bits do not follow the stream order: the specular bit lies above the one for the sets,
    // here and in the key flags below, so the last two arguments look swapped but match the
    // lambda's parameters.
    writeArrays(a.replacement, 0x10000, 0x20000, 0x40000, 0x100000, 0x80000);
    // 0x1F joins the five key bits. The first time has no key array, so three times write keys[0]
    // and keys[1]; a single time writes none. A key that was not supplied is written as zeros.
    if (a.flags & 0x1F)
      for (size_t k = 1; k < a.times.size(); ++k)
        writeArrays(k - 1 < a.keys.size() ? a.keys[k - 1] : MeshArrays{}, 0x1, 0x2, 0x4, 0x10, 0x8);
  }
  // The presence byte exists only from version 1.1. The values carry no count and are not padded,
  // so the list's length must already be right.
  if (d.version >= 1.1f) {
    w.WriteU8(d.triangleValues.empty() ? 0 : 1);
    for (uint32_t v : d.triangleValues) w.WriteU32(v);
  }
  return w.Bytes();
}

// The second vector is the half size, so the box reaches from c - h to c + h.
MeshDesc MakeBoxMesh(Vec4 c, Vec4 h, uint32_t colour) {
  MeshDesc d;
  d.name = u"box";
  d.setDims = {2};
  d.vertexCount = 8;
  for (int i = 0; i < 8; ++i) {
    // The bits of i choose the corner: 1 for x, 2 for y, 4 for z. Corner 5 is therefore at +x, -y,
    // +z.
    d.values.positions.push_back({c.x + ((i & 1) ? h.x : -h.x), c.y + ((i & 2) ? h.y : -h.y),
                                  c.z + ((i & 4) ? h.z : -h.z), 1.0f});
    d.vertexIndex[0].push_back(uint32_t(i));
    d.vertexIndex[1].push_back(0);
    d.vertexIndex[2].push_back(0);
    // Dropping the z bit lets corners that differ only in z share a coordinate pair: 1 and 5 both
    // use entry 1, which is (1, 0).
    d.vertexIndex[4].push_back(uint32_t(i & 3));
  }
  d.values.normals = {{0, 0, 1, 0}};
  d.values.diffuse = {colour};
  d.values.sets[0] = {0, 0, 1, 0, 0, 1, 1, 1};
  // Six faces, two triangles each, wound consistently outward.
  const uint16_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : faces) {
    // Splits the quad along the diagonal from its first to its third corner and keeps its winding.
    // Face {0, 2, 3, 1} becomes 0,2,3 and 0,3,1; the six faces give 36 indices.
    const uint16_t tri[6] = {f[0], f[1], f[2], f[0], f[2], f[3]};
    d.indices.insert(d.indices.end(), tri, tri + 6);
  }
  return d;
}

// Versions below 1.1 have a count of discarded words between the bone and animation counts, then
// the check word and those words. Newer files go straight to the bones.
std::vector<uint8_t> WriteSkeleton(const SkeletonDesc& d) {
  Z_ByteWriter w;
  WriteEngineHeader(w, "0ZSK", d.version);
  const bool old = d.version < 1.1f;
  w.WriteU32(uint32_t(d.bones.size()));
  if (old) w.WriteU32(uint32_t(d.discarded.size()));
  w.WriteU32(uint32_t(d.animations.size()));
  if (old) {
    w.WriteU32(d.checkWord);
    for (uint32_t v : d.discarded) w.WriteU32(v);
  }
  // Bone transforms are stored by field, not by bone: all rests, then all second translations,
  // then all second rotations. Names, flags and parents follow as one record per bone.
  for (const auto& b : d.bones) WriteVec(w, b.rest);
  for (const auto& b : d.bones) WriteVec(w, b.secondTranslation);
  for (const auto& b : d.bones) WriteQuat(w, b.secondRotation);
  for (const auto& b : d.bones) {
    WriteEngineString(w, b.name);
    w.WriteU32(b.flags);
    w.WriteI32(b.parent);
    w.WriteU32(b.reserved1);
    w.WriteU32(b.reserved2);
  }
  for (const auto& a : d.animations) {
    WriteEngineString(w, a.name);
    w.WriteF32(a.duration);
    // Every animation writes one track for each bone, in bone order and without a bone index. A
    // bone without a track must still write its zero count and two zero flags, or the later tracks
    // would be read for the wrong bones.
    for (size_t b = 0; b < d.bones.size(); ++b) {
      const BoneTrackDesc t = b < a.tracks.size() ? a.tracks[b] : BoneTrackDesc{};
      const uint32_t n = uint32_t(t.times.size());
      w.WriteU32(n);
      w.WriteU8(t.positions.empty() ? 0 : 1);
      w.WriteU8(t.rotations.empty() ? 0 : 1);
      if (n == 0) continue;
      for (float time : t.times) w.WriteF32(time);
      // The key count comes from the times, and shorter position or rotation lists are filled with
      // default values up to it.
      if (!t.positions.empty())
        for (uint32_t k = 0; k < n; ++k) WriteVec(w, k < t.positions.size() ? t.positions[k] : Vec4{});
      if (!t.rotations.empty())
        for (uint32_t k = 0; k < n; ++k) WriteQuat(w, k < t.rotations.size() ? t.rotations[k] : Quat{});
    }
  }
  return w.Bytes();
}

// The three counts come first, then the lists in the same order. Nothing is checked or padded, so
// the ranges and pairs must already agree.
std::vector<uint8_t> WriteWeights(const WeightsDesc& d) {
  Z_ByteWriter w;
  WriteEngineHeader(w, "0ZWT", d.version);
  w.WriteU32(uint32_t(d.ranges.size()));
  w.WriteU32(uint32_t(d.pairs.size()));
  w.WriteU32(uint32_t(d.bindPositions.size()));
  for (const auto& r : d.ranges) {
    w.WriteI32(r.first);
    w.WriteI32(r.second);
  }
  for (const auto& p : d.pairs) {
    w.WriteI32(p.first);
    w.WriteF32(p.second);
  }
  for (const auto& b : d.bindPositions) WriteVec(w, b);
  return w.Bytes();
}

// ---- model definitions ----
namespace {

void WriteSVec(Z_ByteWriter& w, const Z_Vector& v) { WriteVec(w, Vec4{v.x, v.y, v.z, v.w}); }
void WriteSQuat(Z_ByteWriter& w, const Z_Quaternion& q) { WriteQuat(w, Quat{q.w, q.x, q.y, q.z}); }

// Nothing in the reference itself tells which form was used, so callers write the byEntry flag
// earlier in the file.
void WriteRef(Z_ByteWriter& w, bool byEntry, const Z_ResourceRef& r) {
  if (byEntry) w.WriteU32(r.entry);
  else WriteEngineString(w, r.path);
}

// Both counts precede both arrays, and one byEntry flag holds for all references in the list.
void WriteRefList(Z_ByteWriter& w, const Z_ResourceRefList& l) {
  w.WriteU32(102);
  w.WriteU8(l.byEntry);
  w.WriteU32(uint32_t(l.levels.size()));
  w.WriteU32(uint32_t(l.refs.size()));
  for (int32_t v : l.levels) w.WriteI32(v);
  for (const auto& r : l.refs) WriteRef(w, l.byEntry, r);
  w.WriteU32(l.mask1);
  w.WriteU32(l.mask2);
}

// The optional wrapper is an extra float ahead of the set's own version. The name and the eight
// extra bytes exist only from set version 1.1.
void WriteIndexSet(Z_ByteWriter& w, const Z_IndexSet& s, const ModelWriteOptions& o) {
  if (o.indexSetWrapper) w.WriteF32(2.0f);
  w.WriteF32(o.indexSetVersion);
  w.WriteU32(uint32_t(s.indexes.size()));
  for (uint32_t i : s.indexes) w.WriteU32(i);
  if (o.indexSetVersion >= 1.1f) {
    WriteEngineString(w, s.name);
    w.WriteBytes(s.extra, 8);
  }
}

void WriteBits(Z_ByteWriter& w, const Z_ModelBits& b) {
  w.WriteU32(b.setCount);
  w.WriteU32(b.bitCount);
  // Rounds up to whole 32-bit words: 0 bits write none, 32 write one and 33 write two. The sum is
  // done in 64 bits so that a bit count near the 32-bit limit cannot wrap to a tiny number.
  // Missing words become 0.
  for (uint32_t i = 0; i < (uint64_t(b.bitCount) + 31) / 32; ++i) w.WriteU32(i < b.words.size() ? b.words[i] : 0);
}

void WriteHead(Z_ByteWriter& w, const Z_AttachmentHead& h, const ModelWriteOptions& o) {
  w.WriteU32(o.headVersion);
  w.WriteU8(h.byEntry);
  WriteRef(w, h.byEntry, h.ref);
  w.WriteU32(h.placement);
  w.WriteI32(h.bone);
  w.WriteU8(h.flag);
  WriteBits(w, h.bits);
  w.WriteU32(h.mask1);
  w.WriteU32(h.mask2);
  // Head versions below 106 end at the masks, so the rotation and offset are lost there.
  if (o.headVersion >= 106) {
    WriteSQuat(w, h.rotation);
    WriteSVec(w, h.offset);
  }
}

// Has 11 blend bytes where the effect block has 5, so each key type must keep to its own block.
void WriteColorBlock(Z_ByteWriter& w, const Z_ColorKeyBlock& b) {
  w.WriteU32(1);
  w.WriteBytes(b.blend, 11);
  for (uint32_t c : b.colors) w.WriteU32(c);
  w.WriteF32(b.scalar);
}
void WriteEffectBlock(Z_ByteWriter& w, const Z_EffectColorKeyBlock& b) {
  w.WriteU32(1);
  w.WriteBytes(b.blend, 5);
  for (uint32_t c : b.colors) w.WriteU32(c);
  w.WriteF32(b.opacity);
}
void WriteVersioned(Z_ByteWriter& w, uint8_t b) {
  w.WriteU32(1);
  w.WriteU8(b);
}

// WriteTrack picks among these overloads by key type. Flags only accompany the values: each field
// is written whatever they say, which keeps the record size the same for all keys of a type.
void WriteKey(Z_ByteWriter& w, const Z_MeshKey& k) {
  w.WriteU32(1);
  w.WriteU8(k.setsVisibility);
  w.WriteU8(k.animatesColor);
  WriteVersioned(w, k.visible);
  WriteColorBlock(w, k.colors);
}
void WriteKey(Z_ByteWriter& w, const Z_Track1Key& k) {
  w.WriteU32(1);
  w.WriteU8(k.flag);
  WriteVersioned(w, k.value);
}
void WriteKey(Z_ByteWriter& w, const Z_SubModelKey& k) {
  w.WriteU32(1);
  w.WriteU8(k.setsVisibility);
  w.WriteU8(k.syncsAnimation);
  w.WriteU8(k.animatesColor);
  WriteVersioned(w, k.visible);
  WriteVersioned(w, k.continuesRun);
  WriteColorBlock(w, k.colors);
}
void WriteKey(Z_ByteWriter& w, const Z_EffectKey& k) {
  w.WriteU32(1);
  w.WriteU8(k.setsEnabled);
  w.WriteU8(k.syncsAnimation);
  w.WriteU8(k.animatesColor);
  WriteVersioned(w, k.enabled);
  WriteVersioned(w, k.continuesRun);
  WriteEffectBlock(w, k.colors);
}
void WriteKey(Z_ByteWriter& w, const Z_MaterialVariantKey& k) {
  w.WriteU32(1);
  w.WriteU32(1);
  w.WriteI32(k.variant);
  w.WriteU8(k.recursive);
}
void WriteKey(Z_ByteWriter& w, const Z_TextureVariantKey& k) {
  w.WriteU32(1);
  w.WriteU32(1);
  // The 16 is the slot count for the three arrays that follow, so it has to change together with
  // their lengths.
  w.WriteU32(16);
  w.WriteBytes(k.enabled, 16);
  for (int32_t v : k.variant) w.WriteI32(v);
  w.WriteBytes(k.recursive, 16);
}

// Each key is preceded by its time. A key without a time gets 0, but the keys themselves must
// reach Count().
template <typename Key>
void WriteTrack(Z_ByteWriter& w, const Z_AnimationTrack<Key>& t) {
  w.WriteU32(t.Count());
  for (uint32_t k = 0; k < t.Count(); ++k) {
    w.WriteF32(k < t.times.size() ? t.times[k] : 0.0f);
    WriteKey(w, t.keys[k]);
  }
}

// Only a presence byte is written, not the number of tracks; that number is one the animation has
// already stored. With a count of 3 and one track given, the byte 1, that track and two default
// tracks are written; tracks beyond the count are dropped.
template <typename Key>
void WriteElements(Z_ByteWriter& w, const std::vector<Z_AnimationTrack<Key>>& tracks, uint32_t count) {
  w.WriteU8(tracks.empty() ? 0 : 1);
  if (tracks.empty()) return;
  for (uint32_t e = 0; e < count; ++e) WriteTrack(w, e < tracks.size() ? tracks[e] : Z_AnimationTrack<Key>{});
}

void WriteAnimation(Z_ByteWriter& w, const Z_Animation& a, const ModelWriteOptions& o) {
  w.WriteU32(o.animationVersion);
  w.WriteU32(a.weight);
  w.WriteU32(uint32_t(a.meshAnimations.size()));
  w.WriteU32(uint32_t(a.events.size()));
  w.WriteU32(uint32_t(a.properties.size()));
  w.WriteI32(a.skeletalAnimation);
  for (int32_t i : a.meshAnimations) w.WriteI32(i);
  for (uint32_t i : a.events) w.WriteU32(i);
  for (uint32_t i : a.properties) w.WriteU32(i);
  // These masks must precede the tracks, because their bit counts say how many sub-model, effect
  // and cloth tracks follow.
  WriteBits(w, a.masks[Z_Animation::kSubModelMask]);
  WriteBits(w, a.masks[Z_Animation::kEffectMask]);
  WriteBits(w, a.masks[Z_Animation::kClothMask]);
  // Animation versions below 2 end here, and whatever tracks the animation holds are not written.
  if (o.animationVersion < 2) return;
  WriteBits(w, a.masks[Z_Animation::kTrack1Mask]);
  WriteElements(w, a.meshTrack, uint32_t(a.meshAnimations.size()));
  WriteElements(w, a.track1, a.masks[Z_Animation::kTrack1Mask].bitCount);
  WriteElements(w, a.subModelTrack, a.masks[Z_Animation::kSubModelMask].bitCount);
  WriteElements(w, a.effectTrack, a.masks[Z_Animation::kEffectMask].bitCount);
  WriteElements(w, a.clothTrack, a.masks[Z_Animation::kClothMask].bitCount);
  // These two are single tracks, so they have no presence byte; an empty one shows as a zero key
  // count.
  WriteTrack(w, a.materialKeys);
  WriteTrack(w, a.textureKeys);
}

void WriteColliderData(Z_ByteWriter& w, const Z_ClothColliderDef& c) {
  if (c.kind == Z_ClothColliderDef::kNone) return;
  // Ready-made data is copied unchanged and must be complete, including its leading blocks.
  if (!c.colliderData.empty()) {
    w.WriteBytes(c.colliderData.data(), c.colliderData.size());
    return;
  }
  // Default shapes: base block, then the shape block.
  w.WriteU32(100);
  w.WriteF32(0.95f);
  w.WriteU32(uint32_t(c.kind));
  w.WriteU8(1);
  w.WriteU32(100);
  // The fields above take 4 + 4 + 4 + 1 bytes for the base block and 4 for the start of the shape
  // block, 17 in all. Zeros fill the rest, so a kind of 49 bytes would get 32 of them.
  const uint32_t size = Z_ClothColliderDef::ColliderDataSize(c.kind);
  if (size > 17) w.WriteZeros(size - 17);
}

}  // namespace

// The counts come in one run at the start, but the bodies follow in another order: animation sets
// are counted first and written only after the extra lists. A new block needs both places kept in
// step.
std::vector<uint8_t> WriteModel(const Z_ModelData& d, const ModelWriteOptions& o) {
  Z_ByteWriter w;
  const float v = o.version;
  WriteEngineHeader(w, "0ZMD", v);
  w.WriteU32(d.identifier);
  w.WriteU8(d.byEntry);
  w.WriteU8(d.secondFlag);
  w.WriteU32(uint32_t(d.animationSets.size()));
  w.WriteU32(uint32_t(d.skeletons.size()));
  w.WriteU32(uint32_t(d.meshes.size()));
  w.WriteU32(uint32_t(d.materialSets.size()));
  w.WriteU32(uint32_t(d.textures.size()));
  w.WriteU32(uint32_t(d.extraLists.size()));
  w.WriteU32(uint32_t(d.subModels.size()));
  w.WriteU32(uint32_t(d.effects.size()));
  w.WriteU32(uint32_t(d.cloths.size()));
  w.WriteU32(uint32_t(d.bytePool.size()));
  w.WriteU32(uint32_t(d.properties.size()));
  w.WriteU32(uint32_t(d.events.size()));
  if (v < 1.7f) w.WriteU32(0);
  // Version limits are float literals on purpose of comparison with a float: 1.3f is slightly
  // below the double 1.3, so a plain 1.3 here would leave the block out of a 1.3 file.
  if (v >= 1.3f) w.WriteU32(uint32_t(d.boneSets.size()));
  if (v >= 1.4f) {
    w.WriteU32(uint32_t(d.colliders.size()));
    w.WriteU32(uint32_t(d.colliderSets.size()));
  }
  if (v >= 1.5f) w.WriteU32(uint32_t(d.plainRecords.size()));

  for (const auto& s : d.skeletons) WriteRef(w, d.byEntry, s);
  if (v >= 1.3f)
    for (const auto& s : d.boneSets) WriteIndexSet(w, s, o);
  if (v >= 1.5f)
    for (const auto& p : d.plainRecords) {
      w.WriteF32(1.0f);
      for (uint32_t x : p.values) w.WriteU32(x);
    }
  for (const auto& m : d.meshes) {
    WriteRefList(w, m.meshes);
    w.WriteU32(100);
    // Weights have no count or flag of their own. There is one for each mesh reference, in the
    // same form as the meshes, and a missing one is written as a default reference.
    for (size_t i = 0; i < m.meshes.refs.size(); ++i)
      WriteRef(w, m.meshes.byEntry, i < m.weights.size() ? m.weights[i] : Z_ResourceRef{});
  }
  if (v >= 1.1f)
    for (const auto& l : d.materialSets) {
      WriteRefList(w, l);
      w.WriteU32(100);
    }
  for (const auto& t : d.textures) {
    WriteRefList(w, t.textures);
    w.WriteU32(o.textureVersion);
    // The slot bytes belong to texture version 101 exactly, not to any higher number.
    if (o.textureVersion == 101) {
      w.WriteU32(16);
      w.WriteBytes(t.slots, 16);
    }
  }
  for (const auto& l : d.extraLists) {
    WriteRefList(w, l);
    w.WriteU32(100);
  }
  for (const auto& s : d.animationSets) {
    w.WriteU32(100);
    w.WriteU32(s.identifier);
    // The total is written as given and is not summed from the variants, so the caller must keep
    // it in step with their weights.
    w.WriteU32(s.totalWeight);
    w.WriteU32(uint32_t(s.variants.size()));
    w.WriteU32(s.flags);
    for (const auto& a : s.variants) WriteAnimation(w, a, o);
  }
  // The remap length stands here, directly before its entries, and not among the counts at the
  // start.
  w.WriteU32(uint32_t(d.remap.size()));
  for (int32_t r : d.remap) w.WriteI32(r);
  for (const auto& s : d.subModels) {
    WriteHead(w, s.head, o);
    w.WriteU32(o.subModelVersion);
    w.WriteU32(s.subPlacement);
    w.WriteI32(s.subBone);
    w.WriteI32(s.initialSet);
    w.WriteU8(s.keepsOwnAnimation);
    w.WriteU8(s.copiedByte);
    if (o.subModelVersion >= 101) w.WriteU8(s.sharesSkeleton);
  }
  for (const auto& e : d.effects) {
    WriteHead(w, e.head, o);
    w.WriteU32(100);
  }
  for (const auto& c : d.cloths) {
    WriteHead(w, c.head, o);
    w.WriteU32(o.clothVersion);
    if (o.clothVersion >= 101) w.WriteI32(c.colliderSet);
  }
  Z_AttachmentPointTable table = d.attachmentPoints;
  w.WriteU32(100);
  w.WriteU32(table.GetSetCount());
  // All point counts are written before the first point. Two sets of 2 and 3 points give 2, 2, 3
  // and then five records.
  for (uint32_t s = 0; s < table.GetSetCount(); ++s) w.WriteU32(table.GetPointCount(s));
  for (uint32_t s = 0; s < table.GetSetCount(); ++s)
    for (uint32_t p = 0; p < table.GetPointCount(s); ++p) {
      const Z_AttachmentPoint& pt = *table.Get(s, p);
      w.WriteU32(101);
      w.WriteI32(pt.kind);
      w.WriteI32(pt.bone);
      w.WriteU8(pt.flags);
      WriteSVec(w, pt.halfExtents);
      WriteSVec(w, pt.centre);
      WriteSQuat(w, pt.orientation);
    }
  if (v >= 1.4f) {
    for (const auto& c : d.colliders) {
      w.WriteF32(1.0f);
      w.WriteU32(uint32_t(c.kind));
      WriteEngineString(w, c.name);
      WriteSVec(w, c.position);
      WriteSQuat(w, c.rotation);
      w.WriteI32(c.index1);
      w.WriteI32(c.index2);
      WriteColliderData(w, c);
    }
    // Each collider set is an index set followed by a further float of its own, which the bone
    // sets do not have.
    for (const auto& s : d.colliderSets) {
      WriteIndexSet(w, s, o);
      w.WriteF32(1.0f);
    }
  }
  for (const auto& p : d.properties) {
    w.WriteU32(100);
    w.WriteI32(p.key);
    w.WriteI32(p.value);
  }
  for (const auto& e : d.events) {
    w.WriteU32(100);
    w.WriteI32(e.command);
    w.WriteF32(e.time);
    w.WriteU32(e.parameter1);
    w.WriteU32(e.parameter2);
    w.WriteU8(e.flag1);
    w.WriteU8(e.flag2);
  }
  // The pool's bytes carry no length here; it is the count near the start. They are written only
  // when there are events.
  if (!d.events.empty()) w.WriteBytes(d.bytePool.data(), d.bytePool.size());
  // The comparison is strict, so a 1.1 file ends before these defaults. Visibility is one byte per
  // mesh, and meshes past the twelfth get 0.
  if (v > 1.1f) {
    for (size_t i = 0; i < d.meshes.size(); ++i) w.WriteU8(i < 12 ? d.defaultMeshVisibility[i] : 0);
    w.WriteI32(d.defaultMaterialSet);
    // The count covers the 16 stored defaults plus the optional extra entries, so both loops below
    // must write exactly that many.
    w.WriteU32(16 + o.extraDefaultTextures);
    for (int32_t t : d.defaultTextures) w.WriteI32(t);
    for (uint32_t i = 0; i < o.extraDefaultTextures; ++i) w.WriteI32(7);
    w.WriteI32(d.furtherIndex);
    if (v >= 1.6f) {
      w.WriteU32(16);
      for (uint32_t s : d.slotValues) w.WriteU32(s);
    }
  }
  return w.Bytes();
}

}  // namespace kit
