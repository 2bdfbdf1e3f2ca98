/*
 * Turns the bytes of one projectile file into a filled ProjectileType and gives up on the whole
 * file at the first value it cannot read or accept. LoadFromArchive brings the entry into memory,
 * Read makes sure a failure leaves a reset type, and ReadBody walks the parts in their fixed
 * order: header, lifetime, three key tracks, collision block, impact records, events. The parts
 * follow each other without offsets, so a helper that takes one byte too many or too few for its
 * version shifts everything after it.
 */
#include "effects/ProjectileType.h"

#include <bit>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_File.h"
#include "foundation/Z_FileHeader.h"

namespace {

constexpr uint32_t kTag = Z_FileTag("PROJ");
// Entries larger than this are not projectile files.
constexpr uint64_t kMaxFileSize = 64u << 20;

// Smallest encodings, used to refuse counts the bytes left cannot hold
// before anything is allocated.
constexpr uint64_t kMotionKeyMin = 4 + 16;     // time, version, mode, speed pair
constexpr uint64_t kVisualKeyMin = 4 + 20;     // time, version, kind, scale pair, slot count
// After the time and version, 185 is one align byte, four vector-and-speed groups of 20, two
// quaternions of 16, two offset vectors of 16 and ten 4-byte wobble and sway values: 1 + 80 + 32 +
// 32 + 40. These minimums have to follow the readers below; one set too high would refuse good
// files.
constexpr uint64_t kTransformKeyMin = 4 + 4 + 185;
// Eight 4-byte words: surface, event switch, two reserved, sound, effect, event id and mode. A
// mode above 3 reads no parameters, so a record can really be this short.
constexpr uint64_t kImpactMin = 32;            // the version-1 form without parameters
constexpr uint64_t kEventMin = 8;              // the version-1 form without a trigger value

bool ReadVector(Z_ByteReader& in, Z_Vector& v) {
  return in.ReadF32(v.x) && in.ReadF32(v.y) && in.ReadF32(v.z) && in.ReadF32(v.w);
}

// The file stores w first here, while vectors end with it.
bool ReadQuaternion(Z_ByteReader& in, Z_Quaternion& q) {
  return in.ReadF32(q.w) && in.ReadF32(q.x) && in.ReadF32(q.y) && in.ReadF32(q.z);
}

bool ReadEventBytes(Z_ByteReader& in, std::vector<uint8_t>& bytes) {
  uint32_t count = 0;
  // The length is held to the limit and to the bytes left before the buffer is sized by it. A
  // length of 0 is valid and gives an empty event.
  if (!in.ReadU32(count) || count > ProjectileType::kMaxEventBytes || !in.CanRead(count)) return false;
  bytes.resize(count);
  return count == 0 || in.ReadBytes(bytes.data(), count);
}

// The mode's parameter words; each is 4 bytes whose meaning the mode gives.
bool ReadModeParameters(Z_ByteReader& in, ProjectileImpactRecord& r, uint32_t words) {
  // Six words fit the largest mode, the ricochet. The loop cannot pass the end, since it reads
  // either the mode's need (at most 6) or the 6 the compact record asks for.
  uint32_t w[6] = {};
  uint32_t need = 0;
  switch (r.mode) {
    case ProjectileImpactRecord::kBounce: need = 4; break;
    case ProjectileImpactRecord::kRicochet: need = 6; break;
    case ProjectileImpactRecord::kHandOff: need = 1; break;
    case ProjectileImpactRecord::kDeflect: need = 2; break;
    default: break;
  }
  // The compact record always spends its six words.
  const uint32_t read = words ? words : need;
  for (uint32_t i = 0; i < read; ++i)
    if (!in.ReadU32(w[i])) return false;
  // The words were read raw and get their type only here: 0x3F800000 becomes 1.0 as a damping, and
  // 0xFFFFFFFF becomes -1 as a hand-off. Fields of other modes keep what Reset gave them, so a
  // ricochet still holds the bounce limit {4, 0}.
  switch (r.mode) {
    case ProjectileImpactRecord::kBounce:
      r.damping[0] = std::bit_cast<float>(w[0]);
      r.damping[1] = std::bit_cast<float>(w[1]);
      r.bounceLimit[0] = w[2];
      r.bounceLimit[1] = w[3];
      break;
    case ProjectileImpactRecord::kRicochet:
      r.damping[0] = std::bit_cast<float>(w[0]);
      r.damping[1] = std::bit_cast<float>(w[1]);
      r.angle[0] = w[2];
      r.angle[1] = w[3];
      r.drop[0] = std::bit_cast<float>(w[4]);
      r.drop[1] = std::bit_cast<float>(w[5]);
      break;
    case ProjectileImpactRecord::kHandOff: r.handOff = int32_t(w[0]); break;
    case ProjectileImpactRecord::kDeflect:
      r.angle[0] = w[0];
      r.angle[1] = w[1];
      break;
    default: break;
  }
  return true;
}

// form: 1 (no event bytes), 2 (event bytes), 5 (+ linger and fade), 6 (+ stopped-hook and reserved bytes).
bool ReadImpact(Z_ByteReader& in, ProjectileImpactRecord& r, int form) {
  // Starting from the defaults gives a known value to fields an older form does not store: linger
  // and fade stay 0 in forms 1 and 2.
  r.Reset();
  bool ok = in.ReadI32(r.surface) && in.ReadI32(r.eventSwitch);
  if (ok && form >= 2) ok = ReadEventBytes(in, r.eventBytes);
  ok = ok && in.ReadU32(r.reserved[0]) && in.ReadU32(r.reserved[1]) && in.ReadI32(r.soundId) &&
       in.ReadI32(r.effectType) && in.ReadI32(r.impactEventId);
  if (ok && form >= 5)
    ok = in.ReadF32(r.linger[0]) && in.ReadF32(r.linger[1]) && in.ReadF32(r.fade[0]) && in.ReadF32(r.fade[1]);
  if (ok && form >= 6) {
    ok = in.ReadU8(r.stoppedHook);
    for (uint8_t& b : r.reservedBytes) ok = ok && in.ReadU8(b);
  }
  // The mode and its parameters close the record in every form, so fields added by a form are read
  // before them. The 0 asks for just the words this mode needs.
  return ok && in.ReadU32(r.mode) && ReadModeParameters(in, r, 0);
}

// The version-1 default record: fourteen words, no event bytes, no linger or fade.
bool ReadCompactImpact(Z_ByteReader& in, ProjectileImpactRecord& r) {
  r.Reset();
  // Always 8 x 4 + 6 x 4 = 56 bytes. A bounce uses the first four parameter words; the last two
  // are read and dropped so that the impact list after it starts at the right byte.
  return in.ReadI32(r.surface) && in.ReadI32(r.eventSwitch) && in.ReadU32(r.reserved[0]) &&
         in.ReadU32(r.reserved[1]) && in.ReadI32(r.soundId) && in.ReadI32(r.effectType) &&
         in.ReadI32(r.impactEventId) && in.ReadU32(r.mode) && ReadModeParameters(in, r, 6);
}

bool ReadEvent(Z_ByteReader& in, ProjectileEventRecord& r, int form) {
  bool ok = in.ReadI32(r.eventSwitch);
  if (ok && form >= 2) ok = ReadEventBytes(in, r.eventBytes);
  ok = ok && in.ReadU32(r.trigger);
  if (!ok) return false;
  // Form 1 stores only the base of the pair, which leaves the variation at its default of 0. A
  // trigger above 2 is accepted and has no value after it.
  if (r.trigger == ProjectileEventRecord::kNearTarget)
    return in.ReadF32(r.distance[0]) && (form < 2 || in.ReadF32(r.distance[1]));
  if (r.trigger <= ProjectileEventRecord::kInterval)
    return in.ReadU32(r.seconds[0]) && (form < 2 || in.ReadU32(r.seconds[1]));
  return true;
}

bool ReadMotionKey(Z_ByteReader& in, ProjectileMotionKey& k) {
  uint32_t version = 0;
  if (!in.ReadU32(version) || version != 1) return false;
  if (!in.ReadU32(k.mode) || !in.ReadF32(k.speed[0]) || !in.ReadF32(k.speed[1])) return false;
  // Straight and ground motion, like any mode not named here, end with the speed pair.
  switch (k.mode) {
    case ProjectileMotionKey::kBallistic: return in.ReadU8(k.fixedAngle) && in.ReadF32(k.spread);
    case ProjectileMotionKey::kHalfCircle: return in.ReadU32(k.unused[0]) && in.ReadU32(k.unused[1]);
    case ProjectileMotionKey::kHoming: return in.ReadU32(k.turnRate);
    default: return true;
  }
}

bool ReadVisualKey(Z_ByteReader& in, ProjectileVisualKey& k) {
  uint32_t version = 0;
  if (!in.ReadU32(version) || (version != 1 && version != 2) || !in.ReadI32(k.kind)) return false;
  // Only models and effects store a resource id; for another kind the scale pair follows at once.
  if (k.kind == ProjectileVisualKey::kModel || k.kind == ProjectileVisualKey::kEffect) {
    if (!in.ReadI32(k.resource)) return false;
    if (version == 2 && k.kind == ProjectileVisualKey::kEffect && !in.ReadU8(k.alwaysVisible)) return false;
  }
  uint32_t slots = 0;
  if (!in.ReadF32(k.scale[0]) || !in.ReadF32(k.scale[1]) || !in.ReadU32(slots)) return false;
  // Version 2 adds a visibility byte to each slot: 4 + 4 + 1 = 9. With 6 such slots the loop reads
  // four and the Skip at the end passes over 2 x 9 = 18 bytes, so the next key is read from its
  // own start.
  const uint64_t slotSize = version == 2 ? 9 : 8;
  if (!in.CanRead(slots, slotSize)) return false;
  for (uint32_t i = 0; i < slots && i < ProjectileVisualKey::kSlots; ++i) {
    ProjectileVisualKey::Slot& s = k.slots[i];
    if (!in.ReadI32(s.effectType) || !in.ReadI32(s.joint)) return false;
    if (version == 2 && !in.ReadU8(s.alwaysVisible)) return false;
  }
  // Slots past the fourth have no place in the key.
  return slots <= ProjectileVisualKey::kSlots || in.Skip(uint64_t(slots - ProjectileVisualKey::kSlots) * slotSize);
}

bool ReadTransformKey(Z_ByteReader& in, ProjectileTransformKey& k) {
  uint32_t version = 0;
  if (!in.ReadU32(version) || version != 1) return false;
  return in.ReadU8(k.align) && ReadVector(in, k.spinAAxis) && in.ReadF32(k.spinASpeed[0]) &&
         ReadVector(in, k.spinAAxisScatter) && in.ReadF32(k.spinASpeed[1]) && ReadQuaternion(in, k.orientation) &&
         ReadQuaternion(in, k.orientationScatter) && ReadVector(in, k.spinBAxis) && in.ReadF32(k.spinBSpeed[0]) &&
         ReadVector(in, k.spinBAxisScatter) && in.ReadF32(k.spinBSpeed[1]) && ReadVector(in, k.offset) &&
         ReadVector(in, k.offsetScatter) && in.ReadF32(k.wobbleAmplitude[0]) && in.ReadF32(k.wobbleAmplitude[1]) &&
         in.ReadI32(k.wobbleRate[0]) && in.ReadI32(k.wobbleRate[1]) && in.ReadI32(k.wobbleDirection[0]) &&
         in.ReadI32(k.wobbleDirection[1]) && in.ReadF32(k.swayAmplitude[0]) && in.ReadF32(k.swayAmplitude[1]) &&
         in.ReadF32(k.swayWavelength[0]) && in.ReadF32(k.swayWavelength[1]);
}

// Reads a track of count keys; a key whose time another key already holds
// is dropped by the track (its record stays unused in the array).
template <typename Key, typename ReadKey>
bool ReadTrack(Z_ByteReader& in, Z_KeySet<Key>& set, float length, uint64_t smallest, ReadKey read) {
  uint32_t count = 0;
  // Prepare comes last so that a count the file cannot back never reaches it: 10 motion keys need
  // at least 10 x 20 = 200 bytes left. It has to succeed before the loop, which fills set.keys in
  // place.
  if (!in.ReadU32(count) || !in.CanRead(count, smallest) || !set.Prepare(count, length)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    float time = 0.0f;
    if (!in.ReadF32(time) || !read(in, set.keys[i])) return false;
    (void)set.track.Insert(&set.keys[i], time);
  }
  return true;
}

bool ReadCollision(Z_ByteReader& in, ProjectileCollision& c, int version) {
  // A point has no size data, and neither has a shape value outside the enum: the joint or the
  // reserved byte follows directly.
  if (!in.ReadU32(c.shape)) return false;
  if (c.shape == ProjectileCollision::kSphere) {
    if (!in.ReadF32(c.radius)) return false;
  } else if (c.shape == ProjectileCollision::kBox) {
    // Three 12-byte vectors; the first float of each is the size along x, y, z.
    for (float& size : c.box)
      if (!in.ReadF32(size) || !in.Skip(8)) return false;
  }
  // Versions 1 and 2 store no joint, so both fields are settled here before the version test.
  c.joint = 0;
  c.useJoint = 0;
  if (version >= 3 && (!in.ReadU8(c.useJoint) || !in.ReadU32(c.joint))) return false;
  if (!in.ReadU8(c.reservedByte) || !in.ReadU32(c.hitLimit[0]) || !in.ReadU32(c.hitLimit[1])) return false;
  for (uint32_t& w : c.reserved)
    if (!in.ReadU32(w)) return false;
  if (version >= 4) {
    for (uint8_t& f : c.hits)
      if (!in.ReadU8(f)) return false;
  } else {
    // Before version 4 the file has no hit flags. The projectile then strikes ground, buildings,
    // objects and units and is not limited to its target.
    c.hits[0] = c.hits[1] = c.hits[2] = c.hits[3] = 1;
    c.hits[4] = 0;
  }
  // Only the default impact of version 1 is compact; the surface list of that version goes through
  // ReadImpact with form 1. Versions 2 to 4 share form 2.
  if (version == 1) return ReadCompactImpact(in, c.defaultImpact);
  return ReadImpact(in, c.defaultImpact, version <= 4 ? 2 : version);
}

template <typename Record, typename ReadRecord>
bool ReadRecords(Z_ByteReader& in, std::vector<Record>& out, uint64_t smallest, ReadRecord read) {
  uint32_t count = 0;
  if (!in.ReadU32(count) || !in.CanRead(count, smallest)) return false;
  // The records are created with their defaults and filled in place. If one fails, the partly
  // filled list remains until Read resets the type.
  out.resize(count);
  for (Record& r : out)
    if (!read(r)) return false;
  return true;
}

}  // namespace

ProjectileType::ProjectileType() { Reset(); }

void ProjectileType::Reset() {
  lifetime = kDefaultLifetime;
  index = -1;
  motion.Free();
  visual.Free();
  transform.Free();
  collision = ProjectileCollision();
  impacts.clear();
  // Clearing alone would keep the capacity, and a reset type can wait in the type table's pool for
  // a long time.
  impacts.shrink_to_fit();
  events.clear();
  events.shrink_to_fit();
}

bool ProjectileType::LoadFromArchive(int32_t entry, Z_Archive* archive) {
  Reset();
  if (!archive || entry < 0) return false;
  Z_File file;
  if (!file.OpenArchiveEntry(entry, archive)) return false;
  uint64_t size = 0;
  std::vector<uint8_t> bytes;
  // The size test comes first, so at most 64 MiB is allocated and the cast to 32 bits loses
  // nothing. The comma operator places the resize between that test and the read that needs the
  // buffer.
  const bool ok = file.GetSize(size) && size <= kMaxFileSize &&
                  (bytes.resize(size), size == 0 || file.Read(bytes.data(), uint32_t(size), 1));
  file.Close();
  if (!ok) return false;
  Z_ByteReader in(bytes.data(), bytes.size());
  if (!Read(in)) return false;
  // This must come after Read, whose Reset puts the index back to -1. The type table finds the
  // slot of a type through this value.
  index = entry;
  return true;
}

bool ProjectileType::Read(Z_ByteReader& in) {
  Reset();
  // ReadBody writes straight into the members and can stop halfway, so the second Reset drops
  // whatever it had stored.
  if (ReadBody(in)) return true;
  Reset();
  return false;
}

bool ProjectileType::ReadBody(Z_ByteReader& in) {
  Z_FileHeader header;
  if (!header.ReadFrom(in) || !CheckFileHeader(header, kTag)) return false;
  // Versions are whole numbers stored as floats: 6.9 reads as 6; NaN and
  // anything outside 1..6 are refused before the conversion.
  if (!(header.version >= 1.0f && header.version < 7.0f)) return false;
  const int version = int(header.version);
  // The lifetime becomes the length of all three tracks, so 0 is refused before any of them is
  // prepared.
  if (!in.ReadU32(lifetime) || lifetime == 0) return false;
  const float length = float(lifetime);
  if (!ReadTrack(in, motion, length, kMotionKeyMin, ReadMotionKey)) return false;
  if (!ReadTrack(in, visual, length, kVisualKeyMin, ReadVisualKey)) return false;
  if (!ReadTrack(in, transform, length, kTransformKeyMin, ReadTransformKey)) return false;
  if (!ReadCollision(in, collision, version)) return false;
  // Version 1 gives form 1, versions 2 to 4 give form 2, and 5 and 6 give their own number. Events
  // changed only once, so versions 2 to 6 share their form 2.
  const int impactForm = version == 1 ? 1 : version <= 4 ? 2 : version;
  if (!ReadRecords(in, impacts, kImpactMin, [&](ProjectileImpactRecord& r) { return ReadImpact(in, r, impactForm); }))
    return false;
  const int eventForm = version == 1 ? 1 : 2;
  return ReadRecords(in, events, kEventMin, [&](ProjectileEventRecord& r) { return ReadEvent(in, r, eventForm); });
}

// The reference points into this type and holds only until the type is reset or read again.
const ProjectileImpactRecord& ProjectileType::FindImpactRecord(int32_t surface) const {
  for (const ProjectileImpactRecord& r : impacts)
    if (r.surface == surface) return r;
  return collision.defaultImpact;
}
