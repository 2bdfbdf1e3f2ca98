/*
 * Checks how projectile types are read from their binary form and how a table shares them between
 * users. The reader tests fill a description, turn it into bytes with BuildProjectile, sometimes
 * overwrite or cut those bytes, and pass them to ProjectileType::Read through ReadBytes. Keys then
 * flattens a key track into a list so that times and values can be compared by position. The table
 * test packs such files into an archive and counts acquires and releases, which needs Init before
 * the first load and ends with Shutdown.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "effects/ProjectileType.h"
#include "effects/ProjectileTypeTable.h"
#include "foundation/Z_ByteReader.h"
#include "tests/render/KitArchiveFile.h"
#include "tools/kit/KitProjectile.h"
#include "tools/kit/QvxWriter.h"

namespace {

using namespace kit;

// A type that uses every record form: each motion mode, a version-1 and a
// version-2 visual key with six slots, two transform keys, impact records
// of every response mode and events of every trigger kind.
ProjectileDesc Rich(float version) {
  ProjectileDesc d;
  d.version = version;
  d.lifetime = 5000;
  for (uint32_t mode = 0; mode < 5; ++mode) {
    // Each key gets its own time and speeds, so a record read at the wrong offset shows up: mode 3
    // has time 300 and speeds 13 and 1.5.
    ProjectileMotionDesc m;
    m.time = 100.0f * float(mode);
    m.mode = mode;
    m.speed[0] = 10.0f + float(mode);
    m.speed[1] = 0.5f * float(mode);
    m.fixedAngle = 1;
    m.spread = 0.25f;
    m.unused[0] = 7;
    m.unused[1] = 8;
    m.turnRate = 90;
    d.motion.push_back(m);
  }
  // The key version also sets the values: version 1 gives kind 0, resource 41 at time 0, and
  // version 2 gives kind 1, resource 42 at time 700.
  for (uint32_t kv : {1u, 2u}) {
    ProjectileVisualDesc v;
    v.time = kv == 1 ? 0.0f : 700.0f;
    v.keyVersion = kv;
    v.kind = int32_t(kv) - 1;
    v.resource = 40 + int32_t(kv);
    // Set for both keys, although the reader can return it for the version-2 key alone.
    v.alwaysVisible = 1;
    v.scale[0] = 1.5f;
    v.scale[1] = 0.25f;
    // Slot s holds effect type 10 + s, joint s - 1 and a flag that is 1 for odd s, so slot 0 has
    // joint -1 and slot 3 has 12, 2 and 1.
    for (int32_t s = 0; s < 6; ++s) v.slots.push_back({10 + s, s - 1, uint8_t(s & 1)});
    d.visual.push_back(v);
  }
  // A key left at its description defaults, which reads back with kind and resource -1.
  ProjectileVisualDesc none;
  none.time = 900.0f;
  d.visual.push_back(none);
  for (int i = 0; i < 2; ++i) {
    ProjectileTransformDesc t;
    t.time = 1000.0f * float(i);
    t.align = uint8_t(i);
    t.spinASpeed[0] = 90.0f + float(i);
    t.spinBSpeed[1] = 3.0f;
    t.offset[1] = 0.5f;
    t.orientation[0] = 0.5f;
    t.wobbleRate[0] = 360;
    t.wobbleDirection[1] = -5;
    t.swayWavelength[0] = 2.0f + float(i);
    d.transform.push_back(t);
  }
  d.shape = 1;
  d.box[0] = 1.0f;
  d.box[1] = 2.0f;
  d.box[2] = 3.0f;
  d.useJoint = 1;
  d.joint = 5;
  d.reservedByte = 9;
  d.hitLimit[0] = 3;
  d.hitLimit[1] = 1;
  d.reserved[2] = 77;
  // These two flags are the opposite of what the older layouts give for them, so the test can tell
  // flags taken from the file from flags filled in by the reader.
  d.hits[0] = 0;
  d.hits[4] = 1;
  d.defaultImpact.mode = 1;
  d.defaultImpact.damping[0] = 0.5f;
  d.defaultImpact.angle[0] = 30;
  d.defaultImpact.drop[1] = 2.5f;
  d.defaultImpact.soundId = 4;
  d.defaultImpact.linger[0] = 1.5f;
  d.defaultImpact.fade[1] = 0.5f;
  d.defaultImpact.stoppedHook = 1;
  for (uint32_t mode = 0; mode < 5; ++mode) {
    ProjectileImpactDesc r;
    r.surface = int32_t(mode) + 1;
    r.mode = mode;
    r.eventSwitch = mode == 1 ? -1 : int32_t(mode);
    // Five bytes, a length that is not a multiple of four, so the fields after them start
    // unaligned. The last byte tells the records apart.
    r.eventBytes = {1, 0, 0, 0, uint8_t(mode)};
    r.effectType = 20 + int32_t(mode);
    r.impactEventId = 30 + int32_t(mode);
    r.bounceLimit[0] = 4;
    r.angle[0] = 45 + mode;
    r.angle[1] = 5;
    r.handOff = 11;
    r.linger[1] = 0.75f;
    r.reservedBytes[4] = 6;
    d.impacts.push_back(r);
  }
  for (uint32_t kind = 0; kind < 4; ++kind) {
    ProjectileEventDesc e;
    e.eventSwitch = int32_t(kind);
    e.eventBytes = {2, 0, 0, 0, uint8_t(kind), 9};
    e.trigger = kind;
    // Both the time and the distance pairs are set for each trigger kind; the kind decides which
    // pair the test looks at.
    e.seconds[0] = 2;
    e.seconds[1] = 1;
    e.distance[0] = 6.5f;
    e.distance[1] = 0.5f;
    d.events.push_back(e);
  }
  return d;
}

bool ReadBytes(const std::vector<uint8_t>& bytes, ProjectileType& type) {
  // The result is what Read returns. Bytes left over after a successful read are not looked at
  // here.
  Z_ByteReader in(bytes.data(), bytes.size());
  return type.Read(in);
}

template <typename Key>
std::vector<std::pair<float, const Key*>> Keys(const Z_KeySet<Key>& set) {
  std::vector<std::pair<float, const Key*>> out;
  // Follows the track's links from the first node, so the output has the track's order. The key
  // pointers are the ones held by the set and are good only while the type keeps those keys.
  for (const Z_KeyTrack::Node* n = set.track.First(); n; n = n->next) out.emplace_back(n->time, static_cast<const Key*>(n->value));
  return out;
}

TEST(ProjectileTypeFile, EveryVersionReadsBackFieldForField) {
  // One description is written in six layouts, and the expectations switch on the version: 2
  // brings event bytes and the second value of the trigger pairs, 3 the joint, 4 the hit flags, 5
  // linger and fade, 6 the stopped hook and the reserved bytes. A field that a layout lacks is
  // expected to read as zero or as its older default.
  for (int version = 1; version <= 6; ++version) {
    SCOPED_TRACE(version);
    const ProjectileDesc d = Rich(float(version));
    ProjectileType t;
    ASSERT_TRUE(ReadBytes(BuildProjectile(d), t));
    EXPECT_EQ(t.lifetime, 5000u);

    const auto motion = Keys(t.motion);
    // The size has to be an ASSERT, because the loop below indexes five entries and would run past
    // the end of a shorter list.
    ASSERT_EQ(motion.size(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
      EXPECT_EQ(motion[i].first, 100.0f * float(i));
      EXPECT_EQ(motion[i].second->mode, i);
      EXPECT_EQ(motion[i].second->speed[0], 10.0f + float(i));
      EXPECT_EQ(motion[i].second->speed[1], 0.5f * float(i));
    }
    EXPECT_EQ(motion[0].second->fixedAngle, 1);
    EXPECT_EQ(motion[0].second->spread, 0.25f);
    EXPECT_EQ(motion[3].second->unused[1], 8u);
    EXPECT_EQ(motion[4].second->turnRate, 90u);

    const auto visual = Keys(t.visual);
    ASSERT_EQ(visual.size(), 3u);
    const ProjectileVisualKey& v1 = *visual[0].second;
    const ProjectileVisualKey& v2 = *visual[1].second;
    EXPECT_EQ(v1.kind, 0);
    EXPECT_EQ(v1.resource, 41);
    EXPECT_EQ(v1.alwaysVisible, 0);  // a version-1 key has no such byte
    EXPECT_EQ(v2.kind, 1);
    EXPECT_EQ(v2.alwaysVisible, 1);
    EXPECT_EQ(v2.scale[1], 0.25f);
    // Six slots: the first four are kept, the other two skipped whole.
    for (int32_t s = 0; s < 4; ++s) {
      EXPECT_EQ(v1.slots[s].effectType, 10 + s);
      EXPECT_EQ(v2.slots[s].joint, s - 1);
      EXPECT_EQ(v2.slots[s].alwaysVisible, uint8_t(s & 1));
      EXPECT_EQ(v1.slots[s].alwaysVisible, 0);
    }
    EXPECT_EQ(visual[2].second->kind, -1);
    EXPECT_EQ(visual[2].second->resource, -1);

    const auto transform = Keys(t.transform);
    ASSERT_EQ(transform.size(), 2u);
    EXPECT_EQ(transform[1].second->align, 1);
    EXPECT_EQ(transform[1].second->spinASpeed[0], 91.0f);
    EXPECT_EQ(transform[1].second->spinBSpeed[1], 3.0f);
    EXPECT_EQ(transform[1].second->offset.y, 0.5f);
    // The first of the stored orientation floats lands in w, not in x.
    EXPECT_EQ(transform[1].second->orientation.w, 0.5f);
    EXPECT_EQ(transform[1].second->wobbleRate[0], 360);
    EXPECT_EQ(transform[1].second->wobbleDirection[1], -5);
    EXPECT_EQ(transform[1].second->swayWavelength[0], 3.0f);

    // The box keeps the first float of each 12-byte vector, in every version.
    const ProjectileCollision& c = t.collision;
    EXPECT_EQ(c.shape, 1u);
    EXPECT_EQ(c.box[0], 1.0f);
    EXPECT_EQ(c.box[1], 2.0f);
    EXPECT_EQ(c.box[2], 3.0f);
    EXPECT_EQ(c.useJoint, version >= 3 ? 1 : 0);
    EXPECT_EQ(c.joint, version >= 3 ? 5u : 0u);
    EXPECT_EQ(c.reservedByte, 9);
    EXPECT_EQ(c.hitLimit[0], 3u);
    EXPECT_EQ(c.hitLimit[1], 1u);
    EXPECT_EQ(c.reserved[2], 77u);
    // Below version 4 the flags in the description have no effect and the reader supplies 1, 1, 1,
    // 1, 0.
    const uint8_t oldFlags[5] = {1, 1, 1, 1, 0}, newFlags[5] = {0, 1, 1, 1, 1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c.hits[i], version >= 4 ? newFlags[i] : oldFlags[i]);

    const ProjectileImpactRecord& di = c.defaultImpact;
    EXPECT_EQ(di.mode, 1u);
    EXPECT_EQ(di.damping[0], 0.5f);
    EXPECT_EQ(di.angle[0], 30u);
    EXPECT_EQ(di.drop[1], 2.5f);
    EXPECT_EQ(di.soundId, 4);
    EXPECT_EQ(di.linger[0], version >= 5 ? 1.5f : 0.0f);
    EXPECT_EQ(di.fade[1], version >= 5 ? 0.5f : 0.0f);
    EXPECT_EQ(di.stoppedHook, version >= 6 ? 1 : 0);

    ASSERT_EQ(t.impacts.size(), 5u);
    for (uint32_t mode = 0; mode < 5; ++mode) {
      const ProjectileImpactRecord& r = t.impacts[mode];
      EXPECT_EQ(r.surface, int32_t(mode) + 1);
      EXPECT_EQ(r.mode, mode);
      EXPECT_EQ(r.effectType, 20 + int32_t(mode));
      EXPECT_EQ(r.impactEventId, 30 + int32_t(mode));
      EXPECT_EQ(r.eventBytes.size(), version >= 2 ? 5u : 0u);
      EXPECT_EQ(r.linger[1], version >= 5 ? 0.75f : 0.0f);
      EXPECT_EQ(r.reservedBytes[4], version >= 6 ? 6 : 0);
    }
    EXPECT_EQ(t.impacts[0].bounceLimit[0], 4u);
    // The angle was written as 45 + mode, so mode 1 gives 46 and mode 3 gives 48.
    EXPECT_EQ(t.impacts[1].angle[0], 46u);
    EXPECT_EQ(t.impacts[2].handOff, 11);
    EXPECT_EQ(t.impacts[3].angle[0], 48u);
    EXPECT_EQ(t.impacts[3].angle[1], 5u);
    // Mode 4 has no parameters: the defaults stay.
    EXPECT_EQ(t.impacts[4].handOff, -1);

    ASSERT_EQ(t.events.size(), 4u);
    EXPECT_EQ(t.events[0].seconds[0], 2u);
    EXPECT_EQ(t.events[1].seconds[1], version >= 2 ? 1u : 0u);
    EXPECT_EQ(t.events[2].distance[0], 6.5f);
    EXPECT_EQ(t.events[2].distance[1], version >= 2 ? 0.5f : 0.0f);
    EXPECT_EQ(t.events[3].trigger, 3u);
    EXPECT_EQ(t.events[3].eventBytes.size(), version >= 2 ? 6u : 0u);
  }
}

TEST(ProjectileTypeFile, CompactDefaultRecordOfVersionOne) {
  ProjectileDesc d;
  d.version = 1.0f;
  d.defaultImpact.mode = 0;
  d.defaultImpact.damping[0] = 0.7f;
  d.defaultImpact.bounceLimit[0] = 2;
  d.defaultImpact.surface = 3;
  ProjectileType t;
  ASSERT_TRUE(ReadBytes(BuildProjectile(d), t));
  EXPECT_EQ(t.collision.defaultImpact.surface, 3);
  EXPECT_EQ(t.collision.defaultImpact.damping[0], 0.7f);
  EXPECT_EQ(t.collision.defaultImpact.bounceLimit[0], 2u);
  // Fourteen words whatever the mode: a hand-off record spends all six parameter words.
  d.defaultImpact.mode = 2;
  d.defaultImpact.handOff = 9;
  ProjectileImpactDesc r;
  r.surface = 8;
  // The record behind the default one is the real check on its length: had the default record been
  // read too short or too long, surface 8 would not come out here.
  d.impacts = {r};
  ASSERT_TRUE(ReadBytes(BuildProjectile(d), t));
  EXPECT_EQ(t.collision.defaultImpact.handOff, 9);
  ASSERT_EQ(t.impacts.size(), 1u);
  EXPECT_EQ(t.impacts[0].surface, 8);
  // Addresses are compared, not values: the lookup returns the stored record itself, and a surface
  // without a record, such as 5, falls back to the default impact.
  EXPECT_EQ(&t.FindImpactRecord(8), &t.impacts[0]);
  EXPECT_EQ(&t.FindImpactRecord(5), &t.collision.defaultImpact);
}

TEST(ProjectileTypeFile, VersionsAreTruncatedAndBounded) {
  // The fraction is dropped before the range check, so 6.9 counts as 6 and 0.5 as 0, which is
  // refused. Converting NaN or 1e30 to an integer is undefined in C++, so the reader must turn
  // these down without relying on that conversion.
  const struct {
    float version;
    bool ok;
  } cases[] = {{6.9f, true}, {6.0f, true}, {0.5f, false}, {7.0f, false}, {-1.0f, false},
               {std::numeric_limits<float>::quiet_NaN(), false}, {1e30f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    ProjectileDesc d = Rich(6.0f);
    std::vector<uint8_t> bytes = BuildProjectile(d);
    // The version is the float at byte 8, behind the two words at 0 and 4. Patching it after the
    // build leaves the body in the version-6 layout.
    std::memcpy(bytes.data() + 8, &c.version, 4);
    ProjectileType t;
    EXPECT_EQ(ReadBytes(bytes, t), c.ok);
    if (c.ok) {
      EXPECT_EQ(t.impacts.size(), 5u);  // read with the version-6 layout
    }
  }
}

TEST(ProjectileTypeFile, KeyTimesAreClampedAndDuplicatesDropped) {
  ProjectileDesc d;
  d.lifetime = 1000;
  // Key a keeps its default speed of 10, which identifies it among the surviving keys.
  ProjectileMotionDesc a, b, c;
  a.time = 0.0f;
  b.time = 5000.0f;  // beyond the lifetime
  b.speed[0] = 2.0f;
  c.time = 0.0f;     // the same time as a: dropped
  c.speed[0] = 3.0f;
  d.motion = {a, b, c};
  ProjectileType t;
  ASSERT_TRUE(ReadBytes(BuildProjectile(d), t));
  const auto keys = Keys(t.motion);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].second->speed[0], 10.0f);
  EXPECT_EQ(keys[1].first, 1000.0f);
  EXPECT_EQ(keys[1].second->speed[0], 2.0f);
}

// Overwrites four bytes in place without checking the range, so the caller must keep at + 4 within
// the buffer. Copying with memcpy allows offsets that are not aligned.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

TEST(ProjectileTypeFile, DamagedFilesAreRefused) {
  const std::vector<uint8_t> good = BuildProjectile(Rich(6.0f));
  ProjectileType t;
  ASSERT_TRUE(ReadBytes(good, t));
  // Every truncation fails and leaves the reset type.
  for (size_t n = 0; n < good.size(); n += 7) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
    ASSERT_FALSE(ReadBytes(cut, t)) << n;
    // The type was filled by the good read above, so these checks also show that a failed read
    // does not leave old contents behind.
    EXPECT_EQ(t.lifetime, ProjectileType::kDefaultLifetime);
    EXPECT_TRUE(t.impacts.empty());
    EXPECT_EQ(t.motion.count, 0u);
  }
  struct Damage {
    const char* what;
    size_t at;
    uint32_t value;
  };
  // Offsets in a file with no keys and no records (version 6, sphere).
  ProjectileDesc plain;
  const std::vector<uint8_t> base = BuildProjectile(plain);
  // The sum is 71, which puts the event byte count at 79. A change to the layout before the
  // default record must be carried over here, or the damage lands in another field.
  const size_t defaultRecord = 12 + 4 + 12 + 4 + 4 + 1 + 4 + 1 + 8 + 16 + 5;
  const size_t eventCountAt = defaultRecord + 8;  // surface, switch, then the event byte count
  const Damage damages[] = {
      {"magic", 0, 0x12345678u},
      {"tag", 4, 0x4A4F5251u},
      {"lifetime 0", 12, 0},
      {"motion count beyond the bytes left", 16, 0x10000000u},
      {"visual count", 20, 0xFFFFFFFFu},
      {"transform count", 24, 2},
      {"event byte count beyond the file", eventCountAt, 1000},
      {"impact record count", base.size() - 8, 0x7FFFFFFFu},
      {"event record count", base.size() - 4, 3},
  };
  // The undamaged file must load first; otherwise the refusals below would prove nothing about the
  // patched field.
  ASSERT_TRUE(ReadBytes(base, t));
  for (const Damage& d : damages) {
    // Each case starts from a new copy, so one damage does not carry over to the next.
    std::vector<uint8_t> bytes = base;
    Put32(bytes, d.at, d.value);
    EXPECT_FALSE(ReadBytes(bytes, t)) << d.what;
  }
  // Event bytes that are all there but more than an event may hold.
  for (size_t n : {size_t(1024), size_t(1025)}) {
    ProjectileDesc big;
    big.defaultImpact.eventBytes.assign(n, 1);
    ProjectileEventDesc e;
    e.eventBytes.assign(n, 2);
    big.events = {e};
    EXPECT_EQ(ReadBytes(BuildProjectile(big), t), n == 1024) << n;
    // With the default record's bytes gone, the limit has to be caught in the event record alone:
    // 1024 still loads and 1025 does not.
    big.defaultImpact.eventBytes.clear();
    EXPECT_EQ(ReadBytes(BuildProjectile(big), t), n == 1024) << n;
  }
  // A slot count a key cannot hold, and a wrong key version.
  ProjectileDesc slots;
  ProjectileVisualDesc v;
  slots.visual = {v};
  std::vector<uint8_t> bytes = BuildProjectile(slots);
  // This comes to 44. The visual count is at 20, so the first key starts at 24 and has its version
  // at 28.
  const size_t slotCountAt = 12 + 4 + 4 + 4 + 4 + 4 + 4 + 8;
  ASSERT_TRUE(ReadBytes(bytes, t));
  Put32(bytes, slotCountAt, 0x40000000u);
  EXPECT_FALSE(ReadBytes(bytes, t));
  // The slot count goes back to 0 first, so that the key version is the one thing left to refuse.
  Put32(bytes, slotCountAt, 0);
  Put32(bytes, 12 + 4 + 4 + 4 + 4, 3);  // the key version
  EXPECT_FALSE(ReadBytes(bytes, t));
}

TEST(ProjectileTypeTable, LoadsOnFirstUseAndFreesOnLastRelease) {
  QvxWriter w;
  w.Add(u"", u"a.proj", BuildProjectile(Rich(5.0f)), true);
  std::vector<uint8_t> broken = BuildProjectile(Rich(5.0f));
  // Entry 1 is cut to half its length, so it exists in the archive but fails to read.
  broken.resize(broken.size() / 2);
  w.Add(u"", u"b.proj", broken, false);
  KitArchiveFile archive(w);
  ASSERT_NE(archive.Get(), nullptr);

  EXPECT_EQ(ProjectileTypeTable::Acquire(0), nullptr);  // not set up
  ProjectileTypeTable::Init(ProjectileTypeTable::kTypeCount, archive.Get());
  // Later counts are compared with this baseline instead of with zero.
  const uint32_t before = ProjectileTypeTable::TypesInUse();
  ProjectileType* a = ProjectileTypeTable::Acquire(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->index, 0);
  // A second acquire returns the same object and raises its count, so each successful acquire
  // needs its own release.
  EXPECT_EQ(ProjectileTypeTable::Acquire(0), a);
  EXPECT_EQ(ProjectileTypeTable::UseCount(0), 2u);
  // A failed load leaves the slot empty and gives the type back.
  EXPECT_EQ(ProjectileTypeTable::Acquire(1), nullptr);
  EXPECT_EQ(ProjectileTypeTable::Get(1), nullptr);
  EXPECT_EQ(ProjectileTypeTable::Acquire(2), nullptr);   // no such entry
  EXPECT_EQ(ProjectileTypeTable::Acquire(37), nullptr);  // beyond the table
  EXPECT_EQ(ProjectileTypeTable::Acquire(-1), nullptr);
  EXPECT_EQ(ProjectileTypeTable::TypesInUse(), before + 1);

  // With two uses held, the first release keeps the type loaded and the second frees it; after
  // that the pointer must not be followed.
  ProjectileTypeTable::Release(a);
  EXPECT_EQ(ProjectileTypeTable::Get(0), a);
  ProjectileTypeTable::Release(a);
  EXPECT_EQ(ProjectileTypeTable::Get(0), nullptr);
  EXPECT_EQ(ProjectileTypeTable::UseCount(0), 0u);
  EXPECT_EQ(ProjectileTypeTable::TypesInUse(), before);
  // The next acquire reads the file again.
  a = ProjectileTypeTable::Acquire(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->impacts.size(), 5u);
  // Shutdown gives the type back although one use is still held, and leaves the table refusing
  // acquires as it did before Init.
  ProjectileTypeTable::Shutdown();
  EXPECT_EQ(ProjectileTypeTable::TypesInUse(), before);
  EXPECT_EQ(ProjectileTypeTable::Acquire(0), nullptr);
}

}  // namespace
